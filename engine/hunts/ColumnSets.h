// Sets of generation-0 column pairs for patterns of a fixed height, read column
// by column from left to right.
//
// A target pattern H cells high is read one column at a time. Its parents span
// H + 2 rows. After some target columns, the set holds every pair (a, b) of
// adjacent generation-0 columns of H + 2 cells that the partial parents of the
// columns read so far can end with. Before the first column every pair is
// possible; the pattern has no parent exactly when the set becomes empty.
//
// A step adds the generation-0 column c to the right of each pair (a, b), keeps
// (b, c) when the next generation of column b equals the target column on its H
// inner rows, and forgets a. It runs one target cell at a time over a bitset of
// every possible intermediate state, word by word with precomputed masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "records/Global.h"

namespace tovrel {

// One bit per column pair. Pairs are packed with one column in the low H + 2
// index bits and the other above; which one alternates with every step, so sets
// reached after the same number of columns always share the packing.
class ColumnSet {
 public:
  ColumnSet() = default;
  ColumnSet(int height, bool newerLow);

  int Height() const { return height_; }
  // True when the newer (right-hand) column sits in the low index bits.
  bool NewerLow() const { return newerLow_; }
  const std::vector<uint64_t>& Words() const { return words_; }
  std::vector<uint64_t>& Words() { return words_; }

  // Whether the pair with left column `older` and right column `newer` (bit i =
  // row i, rows 0 .. H + 1 from the top) is in the set.
  bool Contains(uint32_t older, uint32_t newer) const;
  size_t Count() const;
  bool Empty() const;
  uint64_t Hash() const;
  // Whether every pair of this set is also in `other` (same packing assumed).
  bool SubsetOf(const ColumnSet& other) const;
  bool operator==(const ColumnSet& other) const = default;
  // Empties the set and gives it a height and packing, keeping its storage.
  void Reset(int height, bool newerLow);

 private:
  int height_ = 0;
  bool newerLow_ = true;
  std::vector<uint64_t> words_;
};

// The target columns a step may take: every one, or only those that read the
// same from the top and from the bottom (row r equals row H - 1 - r), the
// columns of a pattern that is its own mirror image top to bottom.
enum class ColumnLetters { All, Palindromic };

// Whether `column` (bit r = row r of `height`) reads the same from either end.
bool IsPalindromic(uint32_t column, int height);

// `column` (bit r = row r of `rows`) with its rows in the opposite order.
uint32_t ReversedColumn(uint32_t column, int rows);

// The image of a column pair (a, b) under a left-right symmetry of the
// pattern, read from the other end: mirror (b, a), half turn (rev b, rev a)
// with each column's rows reversed.
enum class PairImage { Mirror, HalfTurn };

// Finds pairs whose images lie in another set, for patterns that are their
// own image. A pattern 2m wide whose right half is the image of its first m
// columns Q has a parent exactly when the set L after Q holds a pair whose
// image is in L too: the right half, read from its own end, gives L again.
// With a middle column c between the halves (its own image), the pairs are
// those of the set after Q c, their images those of L.
class SelfJoin {
 public:
  SelfJoin(int height, PairImage image);

  // The number of pairs of `pairs` whose image is in `images`, counting no
  // further than `limit`.
  size_t Count(const ColumnSet& pairs, const ColumnSet& images, size_t limit = SIZE_MAX) const;
  bool Any(const ColumnSet& pairs, const ColumnSet& images) const {
    return Count(pairs, images, 1) > 0;
  }

 private:
  int height_;
  PairImage image_;
  std::vector<uint32_t> reversed_;  // each generation-0 column with its rows reversed
};

class ColumnStepper {
 public:
  // Throws std::invalid_argument for a height outside MinColumnHeight ..
  // MaxColumnHeight.
  explicit ColumnStepper(int height);

  int Height() const { return height_; }
  // Every pair possible: the state before the first column.
  ColumnSet Full() const;
  // The set after target column `column` (bit r = target row r, rows 0 .. H - 1
  // from the top). `out` may not be `in`.
  void Step(const ColumnSet& in, uint32_t column, ColumnSet& out);
  ColumnSet Step(const ColumnSet& in, uint32_t column);
  // Steps `in` under every target column in turn, sharing the work of columns
  // that agree on the first rows processed, and calls `visit(column, out)`
  // for each; stops early when `visit` returns false. Returns false then.
  // With palindromic letters only those columns are stepped, at the cost of
  // half their rows.
  bool StepAll(const ColumnSet& in,
               const std::function<bool(uint32_t column, const ColumnSet& out)>& visit,
               ColumnLetters letters = ColumnLetters::All);
  // Whether the columns, read from the full set, leave it empty.
  bool IsOrphan(const std::vector<uint32_t>& columns);

 private:
  // The masks for one target cell of one packing.
  struct CellStep {
    int swapBit;  // index bit of the forgotten cell, reused for the new one
    int runShift[3], runBits[3], runDest[3];  // gathering the key from a word index
    int runCount;
    std::vector<uint64_t> masks[2];  // per target value: key * 4 + old * 2 + new
  };

  void BuildCellSteps();
  CellStep BuildCellStep(bool newerLow, int row) const;
  void Expand(const ColumnSet& in, std::vector<uint64_t>& work) const;
  void ApplyCell(const CellStep& step, int target, const std::vector<uint64_t>& src,
                 std::vector<uint64_t>& dst) const;
  void Collapse(bool newerLowIn, const std::vector<uint64_t>& work, ColumnSet& out) const;
  bool StepFrom(const ColumnSet& in, int k, uint32_t column, ColumnSet& out,
                const std::function<bool(uint32_t, const ColumnSet&)>& visit,
                ColumnLetters letters);

  int height_;
  std::vector<CellStep> steps_[2];             // [newerLow], in processing order
  std::vector<uint64_t> work_;                 // the intermediate states
  std::vector<std::vector<uint64_t>> levels_;  // StepAll's states after each row
};

}  // namespace tovrel
