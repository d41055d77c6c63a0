// An independent orphan check for patterns read by columns: the set of
// generation-0 column pairs kept as a std::set and carried across each target
// column by trying every next column directly.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tovrel::test {

using ColumnPairs = std::set<std::pair<uint32_t, uint32_t>>;

// Whether the middle column b of generation-0 columns a, b, c (H + 2 rows,
// bit i = row i) becomes `target` (bit r - 1 = row r) on rows 1 .. H.
inline bool ColumnMatches(uint32_t a, uint32_t b, uint32_t c, uint32_t target, int height) {
  for (int r = 1; r <= height; ++r) {
    int around = 0;
    for (int d = -1; d <= 1; ++d) around += int((a >> (r + d)) & 1) + int((c >> (r + d)) & 1);
    around += int((b >> (r - 1)) & 1) + int((b >> (r + 1)) & 1);
    const bool next = around == 3 || (((b >> r) & 1) && around == 2);
    if (next != bool((target >> (r - 1)) & 1)) return false;
  }
  return true;
}

inline ColumnPairs TransferDirectly(const ColumnPairs& in, uint32_t target, int height) {
  std::map<uint32_t, std::vector<uint32_t>> leftOf;  // b -> every a with (a, b) in the set
  for (const auto& [a, b] : in) leftOf[b].push_back(a);
  ColumnPairs out;
  const uint32_t columns = 1u << (height + 2);
  for (const auto& [b, as] : leftOf)
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t a : as)
        if (ColumnMatches(a, b, c, target, height)) {
          out.emplace(b, c);
          break;
        }
  return out;
}

// Whether the pattern (bit r of a column = row r from the top) has no parent.
inline bool IsOrphanDirectly(int height, const std::vector<uint32_t>& columns) {
  ColumnPairs set;
  const uint32_t n = 1u << (height + 2);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t b = 0; b < n; ++b) set.emplace_hint(set.end(), a, b);
  for (uint32_t target : columns) {
    set = TransferDirectly(set, target, height);
    if (set.empty()) return true;
  }
  return false;
}

}  // namespace tovrel::test
