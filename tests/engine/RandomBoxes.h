// Random boxes for the sweep tests: a width, height, share of live cells and
// seed, the values they give row by row, and a test name for them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tovrel::test {

struct BoxCase {
  int width, height, percent;
  unsigned seed;
};

inline std::string Name(const BoxCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
         std::to_string(c.percent) + "pc_seed" + std::to_string(c.seed);
}

// width x height values, each 1 with `percent` % chance.
inline std::vector<uint8_t> RandomValues(int width, int height, int percent, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> values;
  for (int i = 0; i < width * height; ++i) values.push_back(int(rng() % 100) < percent);
  return values;
}

inline std::vector<uint8_t> RandomValues(const BoxCase& c) {
  return RandomValues(c.width, c.height, c.percent, c.seed);
}

// Random cells at 40 %, 40 x 40: an orphan that took the solver 33 s of CPU
// to prove (82 s on a busy two-core machine), so that a test which stops or
// limits its search acts while the search runs, on a machine many times
// faster too.
constexpr int HardSide = 40;
inline std::vector<uint8_t> HardOrphanValues() {
  return RandomValues(HardSide, HardSide, 40, 1);
}

}  // namespace tovrel::test
