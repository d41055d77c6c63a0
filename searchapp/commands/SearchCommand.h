// `morvane search`: automatic runs without a window, each finished run
// appended to the run log, as Start with AutoRestart would play them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/AutoRun.h"

namespace tovrel {

struct SearchOptions {
  RunSettings run;
  int runs = 1;
  std::optional<uint64_t> seed;
  std::string logFile;  // empty: the executable's log
  std::string workDir = ".";
  std::string iniFile;                    // empty: the executable's settings file
  std::optional<int64_t> diskReserveMiB;  // empty: the settings file's reserve
  std::optional<int> cells;               // empty: the settings file's Cells
  std::optional<int64_t> maxParents;      // empty: the settings file's MaxParents
  int jobs = 1;                           // independent searches, each a process of its own
  bool quietSettings = false;             // the settings file's problems are not reported
};

// Throws std::invalid_argument with a one-line message for a bad option.
SearchOptions ParseSearchOptions(const std::vector<std::string>& args);

int RunSearch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
