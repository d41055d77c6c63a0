// What the two box sweeps share: the check of the box they are given and the
// memory of their state arrays, one block of up to a gigabyte that is read a
// cache line at a time from far apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "records/Global.h"

namespace tovrel {

// Checks a box of `values` given row by row for a sweep that takes boxes 1 to
// `maxWidth` cells wide (`what` names such a box in the message) and returns
// the values as 0 or 1; throws std::invalid_argument for an empty or too wide
// box or a value count that does not match.
std::vector<uint8_t> CheckedBoxValues(int width, int height, std::vector<uint8_t> values,
                                      int maxWidth, const std::string& what);

// `bytes` of memory aligned to a large page and marked for large pages, which
// spare most of the address translations; throws std::bad_alloc when the
// system refuses. Release with FreeLargeArray.
void* AllocateLargeArray(size_t bytes);
void FreeLargeArray(void* memory);

// A run of a sweep's steps whose bits all lie in the bits of one block: the
// `LineBits` lowest and the window's from `window` up. The other bits are
// fixed per block, so a pass over the blocks applies the whole run.
template <class Step, int LineBits>
struct StepGroup {
  int window = 0;
  int windowBits = 0;
  std::vector<Step> steps;

  // Whether the group can take one more step on this bit. A long run of steps
  // on a small set is cut into groups of at most MaxGroupSteps, so that the
  // steps held at once do not grow with the length of the box.
  bool Takes(int bit) const { return steps.size() < MaxGroupSteps && LocalBit(bit) >= 0; }

  // The bit's place in a block, or -1 for a bit fixed per block.
  int LocalBit(int bit) const {
    if (bit < LineBits) return bit;
    if (bit >= window && bit < window + windowBits) return LineBits + bit - window;
    return -1;
  }
};

// Runs `run(thread, from, to)` over blocks 0 .. blocks - 1: on this thread
// alone when they are few, otherwise the upper half on a second thread.
template <class Run>
void RunBlocksOnTwoThreads(size_t blocks, Run&& run) {
  if (blocks < 4) {
    run(0, size_t(0), blocks);
    return;
  }
  std::thread second([&] { run(1, blocks / 2, blocks); });
  run(0, size_t(0), blocks / 2);
  second.join();
}

}  // namespace tovrel
