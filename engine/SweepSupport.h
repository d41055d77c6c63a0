// What the two box sweeps share: the check of the box they are given and the
// memory of their state arrays, one block of up to a gigabyte that is read a
// cache line at a time from far apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace tovrel
