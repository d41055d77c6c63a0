// Morvane: the orphan search tool. Sub-commands run without a window.
#include <iostream>
#include <string>
#include <vector>

#include "CountCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "count")
    return tovrel::RunCount({args.begin() + 1, args.end()}, std::cout, std::cerr);
  std::cerr << "usage: morvane count [--order rows|spiral] [--trace] [--workdir DIR] FILE\n";
  return 2;
}
