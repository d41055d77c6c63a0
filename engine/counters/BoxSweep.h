// An exact parent counter for a whole rectangular box decided row by row, with
// one count per possible frontier state held in a flat array.
//
// Generation 0 of a w x h box is (w + 2) x (h + 2) cells, taken in row order.
// Adding cell n completes the block of the box cell up and to the left of it,
// and the cell 2(w + 2) + 2 places earlier is then read by no later box cell,
// so the frontier is always the latest 2(w + 2) + 2 cells. Each of them owns a
// bit of the array index, and the cell that is added takes the bit of the one
// summed out: every step is a 2 x 2 update of pairs of entries that differ in
// that bit only. Runs of steps whose bits lie in one group of index bits are
// applied together to blocks that fit the core's cache, on both cores, so a
// pass over the array serves a dozen steps.
//
// Where many frontier states occur (patterns with many dead cells) this is far
// faster than merging sorted states; memory is fixed at 16 bytes per possible
// state, 1 GiB for a box 10 cells wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "counters/FrontierCounter.h"

namespace tovrel {

class BoxSweep {
 public:
  // The widest box swept: 2^26 states of 16 bytes.
  static constexpr int MaxWidth = 10;

  // `values` holds the box row by row, 0 or 1 each. Throws
  // std::invalid_argument for an empty box, a width above MaxWidth or a value
  // count that does not match, and std::bad_alloc when the states do not fit.
  BoxSweep(int width, int height, std::vector<uint8_t> values);
  ~BoxSweep();
  BoxSweep(const BoxSweep&) = delete;
  BoxSweep& operator=(const BoxSweep&) = delete;

  // Bytes of state memory a box of this width needs.
  static size_t StateBytes(int width);

  // Decides every cell of the box and returns the parent count. When `onStep`
  // is given it is called after every decision, in row order, with the
  // decision's index and the count after it, as FrontierCounter::Step gives
  // them. Throws CountOverflow when a count exceeds 128 bits.
  ParentTotal Run(const std::function<void(size_t, ParentTotal)>& onStep = {});

 private:
  int width_, height_;
  std::vector<uint8_t> values_;
  ParentTotal* states_ = nullptr;
  size_t stateCount_ = 0;
};

}  // namespace tovrel
