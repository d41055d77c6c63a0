// What every sub-command of the command line shares: --help and --version.
#pragma once

#include <charconv>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/Global.h"

namespace tovrel {

// The program's version, as the build declares it.
const char* MorvaneVersion();

// When `args` hold --help (or -h), prints `usage` to `out`; when they hold
// --version, prints the program's name and version. Returns the exit status
// (0) in both cases, nothing when the command should run.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       const std::string& usage, std::ostream& out);

// The whole number `text` given to `option`, within low..high; throws
// std::invalid_argument naming the option, the value and the range otherwise.
template <typename T>
T ParseInteger(const std::string& option, const std::string& text, T low, T high) {
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
    throw std::invalid_argument(option + " takes a whole number, not " + QuotedText(text));
  if (value < low || value > high)
    throw std::invalid_argument(option + " takes a value from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not " + QuotedText(text));
  return value;
}

// --disk-reserve MIB: the free space the work files leave on their file system.
inline int64_t ParseDiskReserve(const std::string& option, const std::string& text) {
  return ParseInteger<int64_t>(option, text, 0, MaxDiskReserveMiB);
}

// A word of a command line that takes pattern files: an option no branch
// knew, or one more file. Throws std::invalid_argument for an unknown option.
inline void TakePatternFiles(const std::string& word, std::vector<std::string>& files) {
  if (!word.empty() && word[0] == '-' && word != "-")
    throw std::invalid_argument("unknown option " + word);
  files.push_back(word);
}

// Throws std::invalid_argument when the command line gave no pattern file.
inline void RequirePatternFiles(const std::vector<std::string>& files) {
  if (files.empty()) throw std::invalid_argument("no pattern file given");
}

}  // namespace tovrel
