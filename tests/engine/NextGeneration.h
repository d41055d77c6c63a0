// The next generation of a box under B3/S23, written independently of the
// engine, to check the parents the engine finds.
#pragma once

#include <cstdint>
#include <vector>

namespace tovrel::test {

// The box cells' next generation, from a generation 0 that covers the box and
// its one-cell ring, row by row.
inline std::vector<uint8_t> NextGeneration(int width, int height,
                                           const std::vector<uint8_t>& gen0) {
  const int g = width + 2;
  std::vector<uint8_t> next;
  for (int row = 1; row <= height; ++row)
    for (int col = 1; col <= width; ++col) {
      int live = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if (dr != 0 || dc != 0) live += gen0[size_t((row + dr) * g + col + dc)];
      const bool alive = gen0[size_t(row * g + col)] != 0;
      next.push_back(live == 3 || (alive && live == 2) ? 1 : 0);
    }
  return next;
}

}  // namespace tovrel::test
