// The exact finish of a column hunt: every sequence of the next few target
// columns tried on a set of column pairs, for one that empties it.
//
// A kill table holds, for every single pair, one bit per sequence of `depth`
// target columns: set when the sequence leaves nothing of that pair. A set is
// emptied by a sequence exactly when each of its pairs is, so the sequences
// that empty a set are the AND of its pairs' rows. Above the table, a
// depth-first search over the first columns, with the exact set step, makes
// the finish deeper than the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "hunts/ColumnSets.h"

namespace tovrel {

// The target column that generation-0 columns a, b and c (H + 2 cells each,
// bit i = row i from the top) give at b on rows 1 .. H (bit r - 1 = row r).
uint32_t NextColumn(uint32_t a, uint32_t b, uint32_t c, int height);

class KillTable {
 public:
  // Throws std::invalid_argument for a height outside MinColumnHeight ..
  // MaxColumnHeight or a depth whose table would pass MaxKillTableBits.
  KillTable(int height, int depth);

  int Height() const { return height_; }
  // The first sequence of `depth` target columns (in the order read) after
  // which nothing of `set` is left, or nullopt. An empty set gives columns too.
  std::optional<std::vector<uint32_t>> Killer(const ColumnSet& set) const;

 private:
  const uint64_t* Row(uint64_t pair) const { return rows_.data() + pair * rowWords_; }

  int height_;
  int depth_;
  size_t rowWords_;
  std::vector<uint64_t> rows_;  // by pair index older << (H + 2) | newer
  mutable std::vector<uint64_t> acc_;
};

// The deepest kill table of a height that fits MaxKillTableBits; 0 when not
// even one column does.
int KillTableDepth(int height);

// Exhaustive search of the columns after a set: `searchDepth` columns by the
// set step, then the kill table's. Keeps one stepper per level of the search.
class ExactFinish {
 public:
  // With the deepest table that fits, or one of `tableDepth` columns (0: none).
  explicit ExactFinish(int height);
  ExactFinish(int height, int tableDepth);

  int Height() const { return height_; }
  // Columns, at most searchDepth plus the table's depth, after which `set` is
  // empty, or nullopt when there are none or `stop()` returned true.
  std::optional<std::vector<uint32_t>> Finish(const ColumnSet& set, int searchDepth,
                                              const std::function<bool()>& stop);
  // Set steps taken by the searches so far.
  uint64_t Steps() const { return steps_; }

 private:
  bool Search(const ColumnSet& set, int level, int depth, std::vector<uint32_t>& path,
              const std::function<bool()>& stop);
  ColumnStepper& StepperAt(int level);

  int height_;
  std::unique_ptr<KillTable> table_;
  std::vector<std::unique_ptr<ColumnStepper>> steppers_;
  uint64_t steps_ = 0;
};

}  // namespace tovrel
