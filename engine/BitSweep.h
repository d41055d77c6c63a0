// A yes/no parent test for a rectangular box: one bit per possible frontier
// state, telling whether some partial parent ends in it.
//
// The box is taken row by row as BoxSweep does: generation 0 of a w x h box is
// (w + 2) x (h + 2) cells, the frontier is the latest 2(w + 2) + 2 of them, and
// each frontier cell owns a bit of the state index. Adding a cell replaces the
// one summed out in that bit, so every step maps pairs of states that differ
// in that bit only, here with AND and OR on 64-bit words instead of sums. The
// set holds 2^(2w + 6) bits: 8 MiB for a box 10 wide, 128 MiB for 12 wide. It
// is updated in cache-sized blocks, several steps per pass, on both cores.
//
// The box has a parent exactly when the set is not empty after the last cell.
// A parent itself is recovered by walking back from a surviving final state:
// the set before a stretch of steps is recomputed from the start, and the
// cells of the stretch are found by a search that checks each decision as
// soon as its block is complete. That needs no memory beyond the set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovrel {

class BitSweep {
 public:
  // The widest box swept: 2^30 states, one bit each.
  static constexpr int MaxWidth = 12;

  // `values` holds the box row by row, 0 or 1 each. Throws
  // std::invalid_argument for an empty box, a width above MaxWidth or a value
  // count that does not match, and std::bad_alloc when the set does not fit.
  BitSweep(int width, int height, std::vector<uint8_t> values);
  ~BitSweep();
  BitSweep(const BitSweep&) = delete;
  BitSweep& operator=(const BitSweep&) = delete;

  // Bytes of set memory a box of this width needs.
  static size_t StateBytes(int width);

  // Decides the box cell by cell in row order. Returns the row-major index of
  // the box cell whose decision left no state (the box is then an orphan), or
  // nothing when states remain after the last.
  std::optional<size_t> EmptiedAt();

  // One generation-0 pattern of (width + 2) x (height + 2) cells, row by row,
  // whose next generation matches every cell of the box; nothing for an orphan.
  std::optional<std::vector<uint8_t>> Predecessor();

 private:
  // Fills the set with every state of the first frontier and applies the steps
  // of generation-0 cells below `end`. Returns the first cell after which the
  // set is empty, where it stops.
  std::optional<size_t> Sweep(size_t end);
  bool Decides(size_t n) const;
  // Whether the next generation of cell n's completed block matches the box.
  bool Holds(size_t n, const std::vector<uint8_t>& cells) const;
  // Chooses cells `next` down to `from`, those above being given, so that the
  // decisions of the cells a frontier later hold and the set holds the state
  // that ends at cell from + frontier - 1.
  bool ChooseBack(size_t from, size_t next, std::vector<uint8_t>& cells) const;
  bool Has(size_t state) const;

  int width_, height_;
  int columns_, frontier_;
  int indexBits_;  // the frontier's, at least a cache line's
  size_t cells_;
  std::vector<uint8_t> values_;
  uint64_t* words_ = nullptr;
  size_t wordCount_ = 0;
};

// Whether a box of any height and width, the smaller side at most
// BitSweep::MaxWidth, has a parent: swept on its side when wider than high.
bool BoxHasParent(int width, int height, const std::vector<uint8_t>& values);

// A parent of such a box, (width + 2) x (height + 2) cells row by row, or
// nothing for an orphan.
std::optional<std::vector<uint8_t>> BoxPredecessor(int width, int height,
                                                   const std::vector<uint8_t>& values);

}  // namespace tovrel
