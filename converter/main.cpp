// Quibbet, the log converter: with a sub-command it works on the command line
// without a display, otherwise it opens its window.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "MainU.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (quibbet::IsCommandLine(args)) return quibbet::RunCommandLine(args, std::cout, std::cerr);
  QApplication app(argc, argv);
  quibbet::TForm1 form;
  form.show();
  return app.exec();
}
