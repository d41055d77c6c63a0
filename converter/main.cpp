// Quibbet, the log converter: with a sub-command, --help or --version it works
// on the command line without a display, otherwise it opens its window.
#include <QApplication>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "MainU.h"

int main(int argc, char** argv) {
  // A reader that goes away (a closed pipe or FIFO) makes the write fail with
  // a message instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (quibbet::IsCommandLine(args)) return quibbet::RunCommandLine(args, std::cout, std::cerr);
  QApplication app(argc, argv);
  quibbet::TForm1 form;
  form.show();
  return app.exec();
}
