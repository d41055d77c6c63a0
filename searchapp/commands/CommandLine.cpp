/*
 * Looks for help before version anywhere in the argument list, so `--help --version` prints the
 * usage alone; with neither word present, nothing comes back and the command goes on to parse its
 * options.
 */
#include "commands/CommandLine.h"

#include <algorithm>
#include <ostream>

namespace tovrel {

const char* MorvaneVersion() {
  return MORVANE_VERSION;
}

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       const std::string& usage, std::ostream& out) {
  auto given = [&](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (given("--help") || given("-h")) {
    out << usage << "\n";
    return 0;
  }
  if (given("--version")) {
    out << "morvane " << MorvaneVersion() << "\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace tovrel
