// Quibbet, the log converter: with a sub-command, --help or --version it works
// on the command line without a display, otherwise it opens its window (with
// the log named alone on the command line).
#include <QApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "MainU.h"

namespace {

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
               "quibbet: %s; the window needs one: run xvfb-run -a quibbet, or use a sub-command: "
               "export, show (quibbet --help)\n",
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
  // A reader that goes away (a closed pipe or FIFO) makes the write fail with
  // a message instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (quibbet::IsCommandLine(args)) return quibbet::RunCommandLine(args, std::cout, std::cerr);
  const std::unique_ptr<QApplication> toolkit = StartWindowToolkit(argc, argv);
  QApplication& app = *toolkit;
  quibbet::TForm1 form;
  if (const auto log = quibbet::WindowLog(args))
    form.LoadLogWhenShown(QFile::decodeName(log->c_str()));
  form.show();
  return app.exec();
}
