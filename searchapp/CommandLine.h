// What every sub-command of the command line shares: --help and --version.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tovrel {

// The program's version, as the build declares it.
const char* MorvaneVersion();

// When `args` hold --help (or -h), prints `usage` to `out`; when they hold
// --version, prints the program's name and version. Returns the exit status
// (0) in both cases, nothing when the command should run.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       const std::string& usage, std::ostream& out);

}  // namespace tovrel
