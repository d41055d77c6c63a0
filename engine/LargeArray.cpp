/*
 * Takes big blocks from the C heap, aligned and sized in 2 MiB units.
 */
#include "LargeArray.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace tovrel {

namespace {

constexpr size_t LargePage = size_t(2) << 20;

}  // namespace

void* AllocateLargeArray(size_t bytes) {
  // Rounds up, 3 MiB to 4, since aligned_alloc expects a multiple of the alignment.
  const size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
  void* memory = std::aligned_alloc(LargePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void FreeLargeArray(void* memory) {
  std::free(memory);
}

}  // namespace tovrel
