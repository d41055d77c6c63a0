/*
 * Validates a sweep's input box and provides its state array from the C heap, rounded up to whole
 * 2 MiB pages. The array comes back uninitialized, so the caller must fill it before reading.
 */
#include "counters/SweepSupport.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace tovrel {

namespace {

constexpr size_t LargePage = size_t(2) << 20;

}  // namespace

std::vector<uint8_t> CheckedBoxValues(int width, int height, std::vector<uint8_t> values,
                                      int maxWidth, const std::string& what) {
  if (width < 1 || height < 1 || width > maxWidth)
    throw std::invalid_argument(what + " is 1 to " + std::to_string(maxWidth) +
                                " cells wide and at least 1 high, not " + std::to_string(width) +
                                " x " + std::to_string(height));
  if (values.size() != size_t(width) * size_t(height))
    throw std::invalid_argument("a " + std::to_string(width) + " x " + std::to_string(height) +
                                " box has " + std::to_string(size_t(width) * size_t(height)) +
                                " values, not " + std::to_string(values.size()));
  // Any nonzero value counts as 1, so later code can use the values directly as bits.
  for (uint8_t& v : values) v = v ? 1 : 0;
  return values;
}

void* AllocateLargeArray(size_t bytes) {
  // aligned_alloc is given a multiple of the alignment: 3 MiB becomes 4 MiB, and an exact 2 MiB
  // stays as it is.
  const size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
  void* memory = std::aligned_alloc(LargePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only a hint, so its result is ignored: the memory works with small pages too.
  madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void FreeLargeArray(void* memory) {
  std::free(memory);
}

}  // namespace tovrel
