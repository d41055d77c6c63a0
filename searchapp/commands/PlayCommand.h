// `morvane play`: manual play without a window. Each click read from a script
// goes through the same engine call as a click on the board, and one line
// tells what it did, so a manual search can be scripted and replayed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tovrel {

// Reads the clicks from the file named in `args`, or from `in` when none is
// named. Returns 0 when every line ran, 2 for a bad option, a script that
// cannot be read or a bad line (no line after it runs; a line has at most
// MaxScriptLineBytes), 1 when the engine's work files failed, and 128 + the
// signal's number when SIGINT, SIGTERM or SIGHUP ended it.
int RunPlay(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);
// The same, with standard input read from its descriptor, so that an ending
// signal also ends a wait for its next line.
int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
