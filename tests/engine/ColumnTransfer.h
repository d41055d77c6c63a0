// An independent orphan check for patterns read by columns: the set of
// generation-0 column pairs kept as a std::set and carried across each target
// column by trying every next column directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tovrel::test {

using ColumnPairs = std::set<std::pair<uint32_t, uint32_t>>;

// The next state of row r of the middle column b of generation-0 columns a,
// b, c (bit i = row i).
inline bool NextCell(uint32_t a, uint32_t b, uint32_t c, int r) {
  int around = 0;
  for (int d = -1; d <= 1; ++d) around += int((a >> (r + d)) & 1) + int((c >> (r + d)) & 1);
  around += int((b >> (r - 1)) & 1) + int((b >> (r + 1)) & 1);
  return around == 3 || (((b >> r) & 1) && around == 2);
}

// Whether the middle column b of generation-0 columns a, b, c (H + 2 rows,
// bit i = row i) becomes `target` (bit r - 1 = row r) on rows 1 .. H.
inline bool ColumnMatches(uint32_t a, uint32_t b, uint32_t c, uint32_t target, int height) {
  for (int r = 1; r <= height; ++r)
    if (NextCell(a, b, c, r) != bool((target >> (r - 1)) & 1)) return false;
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

// The parents of the first 1, 2, ... columns of a pattern (bit r of a column =
// row r from the top), counted directly: every generation-0 column pair holds
// the number of ways it and the columns to its left become the target so far,
// and each target column carries those counts to the pairs one column on. The
// box's one-cell ring is counted with it. Heights up to 6 (a table of the next
// state of every column triple).
inline std::vector<unsigned __int128> CountParentsDirectly(int height,
                                                           const std::vector<uint32_t>& columns) {
  const uint32_t n = 1u << (height + 2);
  std::vector<uint8_t> nextColumn(size_t(n) * n * n);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t b = 0; b < n; ++b)
      for (uint32_t c = 0; c < n; ++c) {
        uint8_t& next = nextColumn[(size_t(a) * n + b) * n + c];
        for (int r = 1; r <= height; ++r) next = uint8_t(next | NextCell(a, b, c, r) << (r - 1));
      }
  std::vector<unsigned __int128> pairs(size_t(n) * n, 1), next(pairs.size());
  std::vector<unsigned __int128> totals;
  for (const uint32_t target : columns) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t ab = 0; ab < pairs.size(); ++ab) {
      if (pairs[ab] == 0) continue;
      const size_t bc = (ab % n) * n;
      for (uint32_t c = 0; c < n; ++c)
        if (nextColumn[ab * n + c] == target) next[bc + c] += pairs[ab];
    }
    pairs.swap(next);
    unsigned __int128 total = 0;
    for (const unsigned __int128 k : pairs) total += k;
    totals.push_back(total);
  }
  return totals;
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
