// `morvane hunt`: searches for orphans of a fixed height with the column-pair
// sets, shrinks every find and writes it as an RLE file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hunts/OrphanHunt.h"

namespace tovrel {

struct HuntOptions {
  int height = 0;
  int maxWidth = 200;
  std::optional<int> beam;  // sets kept after each column; none: the height's default
  std::optional<ColumnSymmetry> symmetry;  // none given: the height's default
  std::optional<int> seconds;              // none: until Ctrl-C
  std::optional<uint64_t> maxSets;         // none: no limit on the sets explored
  std::optional<uint64_t> seed;
  std::string outDir = ".";
  int jobs = 1;
  std::string logFile;  // empty: no log
};

// Throws std::invalid_argument with a one-line message for a bad option.
HuntOptions ParseHuntOptions(const std::vector<std::string>& args);

// The settings of the hunt the options ask for: the height's defaults, with
// the options given in their place.
HuntSettings HuntSettingsFor(const HuntOptions& options);

// The RLE text of `pattern` with comment lines describing the find: its
// core, how it was found, the seed, when, and after how much time and
// processor time.
std::string OrphanRle(const ColumnPattern& pattern, const std::string& how, uint64_t seed,
                      const std::string& foundAt, double seconds, double processorSeconds);

// The parent count of `pattern` by the frontier counter, in decimal.
std::string FrontierParents(const ColumnPattern& pattern);

int RunHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
