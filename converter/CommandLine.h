// The converter's sub-commands, which run without a window:
//   quibbet export LOG --line N [--format lif|rle] -o FILE|-
//   quibbet show LOG --line N
//   quibbet help | --help | --version
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quibbet {

// True when the first argument asks for a sub-command rather than the window.
bool IsCommandLine(const std::vector<std::string>& args);

// The log that a lone argument, naming no sub-command but a file that is
// there, asks the window to open.
std::optional<std::string> WindowLog(const std::vector<std::string>& args);

// Runs a sub-command; `args` excludes the program name. Returns the exit
// status: 0 done, 1 the output (a file or `out`) could not be written, 2 bad
// input.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The three texts the window shows beside its preview.
std::string BoundsText(int boxW, int boxH);
std::string CellsCountText(int cells);
std::string OnCountText(int onCells);

}  // namespace quibbet
