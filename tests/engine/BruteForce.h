// An independent parent count for small patterns: every assignment of the
// generation-0 cells under and around the decided cells is tried directly and
// kept when its next generation under B3/S23 gives every decided cell its
// value.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovrel::test {

struct Target {
  int col, row, value;
};

// Number of generation-0 cells the decided cells involve (the union of their
// 3 x 3 blocks).
inline int InvolvedCells(const std::vector<Target>& targets) {
  std::map<std::pair<int, int>, int> cells;
  for (const Target& t : targets)
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) cells.emplace(std::make_pair(t.col + dx, t.row + dy), 0);
  return int(cells.size());
}

// The most generation-0 cells a brute-force count takes.
constexpr int BruteForceLimit = 26;

inline int64_t BruteForceParents(const std::vector<Target>& targets) {
  std::map<std::pair<int, int>, int> index;
  for (const Target& t : targets)
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        auto key = std::make_pair(t.col + dx, t.row + dy);
        if (!index.count(key)) {
          const int next = int(index.size());
          index[key] = next;
        }
      }
  const int n = int(index.size());
  if (n > BruteForceLimit) throw std::invalid_argument("too many cells for a brute-force count");

  struct Check {
    uint32_t around;  // the eight cells around the decided one
    uint32_t self;
    bool value;
  };
  std::vector<Check> checks;
  for (const Target& t : targets) {
    Check c{0, 0, t.value == 1};
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const uint32_t bit = uint32_t{1} << index.at({t.col + dx, t.row + dy});
        if (dx == 0 && dy == 0)
          c.self = bit;
        else
          c.around |= bit;
      }
    checks.push_back(c);
  }

  int64_t count = 0;
  const uint32_t end = n == 32 ? 0 : uint32_t{1} << n;
  for (uint32_t a = 0; a < end; ++a) {
    bool ok = true;
    for (const Check& c : checks) {
      const int live = std::popcount(a & c.around);
      const bool next = live == 3 || (live == 2 && (a & c.self));
      if (next != c.value) {
        ok = false;
        break;
      }
    }
    count += ok;
  }
  return count;
}

}  // namespace tovrel::test
