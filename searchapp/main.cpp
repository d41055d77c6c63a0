// Morvane: the orphan search tool. Sub-commands run without a window.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "CountCommand.h"
#include "SearchCommand.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  if (!args.empty() && args[0] == "count") return tovrel::RunCount(rest, std::cout, std::cerr);
  if (!args.empty() && args[0] == "search") return tovrel::RunSearch(rest, std::cout, std::cerr);
  std::cerr << "usage: morvane count [--order rows|spiral] [--trace] [--workdir DIR] FILE\n"
               "       morvane search [options]   (morvane search --help lists them)\n";
  return 2;
}
