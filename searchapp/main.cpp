// Morvane: the orphan search tool. Without a sub-command it opens the search
// window; the sub-commands run without a window or a display.
#include <QApplication>
#include <QDialog>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/CommandLine.h"
#include "commands/CountCommand.h"
#include "commands/HuntCommand.h"
#include "commands/OrphanCommand.h"
#include "commands/PlayCommand.h"
#include "commands/SearchCommand.h"
#include "window/MainWindow.h"
#include "window/WindowEnd.h"

namespace {

constexpr const char* Usage =
    "usage: morvane [FILE]              (opens the search window, with the pattern of FILE)\n"
    "       morvane count [--engine frontier|records] [--order rows|spiral] [--trace]\n"
    "                     [--workdir DIR] [--disk-reserve MIB] FILE|-\n"
    "       morvane orphan FILE|- [--witness OUT.rle|-] [--core OUT.rle|-] [--seconds S]\n"
    "       morvane search [options]   (morvane search --help lists them)\n"
    "       morvane play [options] [FILE]  (morvane play --help tells more)\n"
    "       morvane hunt --height H [options]   (morvane hunt --help lists them)\n"
    "       morvane help [COMMAND] | --help | --version";

bool IsSubCommand(const std::string& name) {
  return name == "count" || name == "orphan" || name == "search" || name == "hunt" ||
         name == "play";
}

// The pattern file a lone word names, for the window to open: a word that is
// no sub-command, option or help and names something that is there.
std::optional<std::string> WindowPattern(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  const std::string& name = args[0];
  if (name.empty() || name[0] == '-' || name == "help" || IsSubCommand(name)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return std::nullopt;
  return name;
}

// A word that is no sub-command but looks like a path (it holds a '/' or a
// '.') is a file that is not there.
bool LooksLikePath(const std::string& word) {
  return word.find_first_of("/.") != std::string::npos;
}

int RunSubCommand(const std::string& name, const std::vector<std::string>& rest) {
  if (name == "count") return tovrel::RunCount(rest, std::cout, std::cerr);
  if (name == "orphan") return tovrel::RunOrphan(rest, std::cout, std::cerr);
  if (name == "search") return tovrel::RunSearch(rest, std::cout, std::cerr);
  if (name == "hunt") return tovrel::RunHunt(rest, std::cout, std::cerr);
  return tovrel::RunPlay(rest, std::cin, std::cout, std::cerr);
}

// The window toolkit ends the program with abort() when it finds no display.
// While it starts, its messages are held back; a fatal one is replaced by one
// line that says what to do, and the program exits with status 1.
std::vector<QString>* heldMessages = nullptr;

std::string NoDisplayReason() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "no display (DISPLAY is not set)";
  return std::string("cannot connect to the display ") + display;
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    heldMessages->push_back(qFormatLogMessage(type, context, text));
    return;
  }
  std::fprintf(stderr,
               "morvane: %s; the window needs one: run xvfb-run -a morvane, or use a sub-command: "
               "count, orphan, search, play, hunt (morvane --help)\n",
               NoDisplayReason().c_str());
  std::_Exit(1);
}

// Starts the window toolkit, or ends the program as above without a display.
std::unique_ptr<QApplication> StartWindowToolkit(int& argc, char** argv) {
  std::vector<QString> held;
  heldMessages = &held;
  qInstallMessageHandler(HoldStartMessage);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(nullptr);
  heldMessages = nullptr;
  for (const QString& message : held) std::fprintf(stderr, "%s\n", qPrintable(message));
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<std::string> pattern = WindowPattern(args);
  if (args.empty() || pattern) {
    const std::unique_ptr<QApplication> toolkit = StartWindowToolkit(argc, argv);
    QApplication& app = *toolkit;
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
    tovrel::WindowOptions options;
    options.patternFile = pattern.value_or("");
    tovrel::TForm1 window(options);
    if (signalled) return 128 + signalled;
    QObject::connect(&endSignals, &tovrel::EndSignals::Raised, &window, &tovrel::TForm1::End);
    QObject::connect(&window, &tovrel::TForm1::Closed, &app, &QCoreApplication::quit);
    window.show();
    tovrel::NativeWindowWatch watch(window.winId());
    QObject::connect(&watch, &tovrel::NativeWindowWatch::Destroyed, &window, &tovrel::TForm1::End);
    const int status = app.exec();
    return signalled ? 128 + signalled : status;
  }
  // Both programs answer help the same way: --help (-h) and --version anywhere,
  // and `help` or `help COMMAND` as the sub-command, print to standard output
  // with status 0; an unknown sub-command is bad input (status 2).
  if (args == std::vector<std::string>{"help"}) {
    std::cout << Usage << "\n";
    return 0;
  }
  if (args.size() == 2 && args[0] == "help" && IsSubCommand(args[1]))
    return RunSubCommand(args[1], {"--help"});
  if (IsSubCommand(args[0])) return RunSubCommand(args[0], {args.begin() + 1, args.end()});
  if (auto status = tovrel::AnswerHelpOrVersion(args, Usage, std::cout)) return *status;
  std::error_code ec;
  if (std::filesystem::exists(args[0], ec)) {
    std::cerr << "morvane: " << tovrel::QuotedText(args[0])
              << ": a pattern file opens the window when given alone (morvane FILE)\n";
    return 2;
  }
  if (LooksLikePath(args[0])) {
    std::cerr << "morvane: " << tovrel::QuotedText(args[0]) << ": no such file\n";
    return 2;
  }
  std::cerr << "morvane: unknown " << (args[0].starts_with("-") ? "option " : "sub-command ")
            << tovrel::QuotedText(args[0]) << "\n"
            << Usage << "\n";
  return 2;
}
