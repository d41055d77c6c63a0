// Morvane: the orphan search tool. Without a sub-command it opens the search
// window; the sub-commands run without a window or a display.
#include <QApplication>
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "CountCommand.h"
#include "HuntCommand.h"
#include "MainWindow.h"
#include "SearchCommand.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    QApplication app(argc, argv);
    tovrel::TForm1 window;
    window.show();
    return app.exec();
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "count") return tovrel::RunCount(rest, std::cout, std::cerr);
  if (args[0] == "search") return tovrel::RunSearch(rest, std::cout, std::cerr);
  if (args[0] == "hunt") return tovrel::RunHunt(rest, std::cout, std::cerr);
  std::cerr << "usage: morvane                     (opens the search window)\n"
               "       morvane count [--engine frontier|records] [--order rows|spiral] [--trace]\n"
               "                     [--workdir DIR] FILE\n"
               "       morvane search [options]   (morvane search --help lists them)\n"
               "       morvane hunt --height H [options]   (morvane hunt --help lists them)\n";
  return 2;
}
