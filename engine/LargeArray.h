// Memory for the sweeps' state arrays: one block of up to a gigabyte that is
// read a cache line at a time from far apart.
#pragma once

#include <cstddef>

namespace tovrel {

// `bytes` of memory aligned to a large page and marked for large pages, which
// spare most of the address translations; throws std::bad_alloc when the
// system refuses. Release with FreeLargeArray.
void* AllocateLargeArray(size_t bytes);
void FreeLargeArray(void* memory);

}  // namespace tovrel
