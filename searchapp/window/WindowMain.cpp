#include "window/WindowMain.h"

#include <QApplication>
#include <QDialog>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "window/MainWindow.h"
#include "window/WindowEnd.h"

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

int MorvaneWindowMain(int& argc, char** argv, const char* patternFile) {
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
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  tovrel::WindowOptions options;
  options.patternFile = patternFile;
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
