// Morvane: the orphan search tool. Without a sub-command it opens the search
// window; the sub-commands run without a window or a display.
#include <QApplication>
#include <QDialog>
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "CountCommand.h"
#include "HuntCommand.h"
#include "MainWindow.h"
#include "OrphanCommand.h"
#include "PlayCommand.h"
#include "SearchCommand.h"
#include "WindowEnd.h"

namespace {

constexpr const char* Usage =
    "usage: morvane                     (opens the search window)\n"
    "       morvane count [--engine frontier|records] [--order rows|spiral] [--trace]\n"
    "                     [--workdir DIR] [--disk-reserve MIB] FILE\n"
    "       morvane orphan FILE [--witness OUT.rle]\n"
    "       morvane search [options]   (morvane search --help lists them)\n"
    "       morvane play [options] [FILE]  (morvane play --help tells more)\n"
    "       morvane hunt --height H [options]   (morvane hunt --help lists them)\n"
    "       morvane --help | --version";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    QApplication app(argc, argv);
    // A termination signal or the native window destroyed by another client
    // ends the window as Close does; the program ends once it has closed, and
    // the window (with its engine and work files) is destroyed on the way out.
    // Signals are caught from before the window exists: one that arrives while
    // start-up shows a message box dismisses it and ends the program there.
    tovrel::EndSignals endSignals;
    int signalled = 0;
    QObject::connect(&endSignals, &tovrel::EndSignals::Raised, &app, [&](int signal) {
      signalled = signal;
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
    });
    tovrel::TForm1 window;
    if (signalled) return 128 + signalled;
    QObject::connect(&endSignals, &tovrel::EndSignals::Raised, &window, &tovrel::TForm1::End);
    QObject::connect(&window, &tovrel::TForm1::Closed, &app, &QCoreApplication::quit);
    window.show();
    tovrel::NativeWindowWatch watch(window.winId());
    QObject::connect(&watch, &tovrel::NativeWindowWatch::Destroyed, &window, &tovrel::TForm1::End);
    const int status = app.exec();
    return signalled ? 128 + signalled : status;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "count") return tovrel::RunCount(rest, std::cout, std::cerr);
  if (args[0] == "orphan") return tovrel::RunOrphan(rest, std::cout, std::cerr);
  if (args[0] == "search") return tovrel::RunSearch(rest, std::cout, std::cerr);
  if (args[0] == "hunt") return tovrel::RunHunt(rest, std::cout, std::cerr);
  if (args[0] == "play") return tovrel::RunPlay(rest, std::cin, std::cout, std::cerr);
  if (args.size() == 1)
    if (auto status = tovrel::AnswerHelpOrVersion(args, Usage, std::cout)) return *status;
  std::cerr << Usage << "\n";
  return 2;
}
