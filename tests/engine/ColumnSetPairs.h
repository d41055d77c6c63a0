// The column pairs of a ColumnSet read from its words, as the packing is
// laid out: one column in the low H + 2 index bits, the other above, the
// newer one low when NewerLow(); and a set made to hold a single pair.
#pragma once

#include <bit>
#include <cstdint>

#include "ColumnTransfer.h"
#include "hunts/ColumnSets.h"

namespace tovrel::test {

inline ColumnPairs PairsOf(const ColumnSet& set) {
  const int shift = set.Height() + 2;
  const uint64_t low = (uint64_t{1} << shift) - 1;
  ColumnPairs pairs;
  const std::vector<uint64_t>& words = set.Words();
  for (size_t w = 0; w < words.size(); ++w)
    for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
      const uint64_t index = w * 64 + uint64_t(std::countr_zero(bits));
      const auto first = uint32_t(index & low), second = uint32_t(index >> shift);
      pairs.emplace(set.NewerLow() ? second : first, set.NewerLow() ? first : second);
    }
  return pairs;
}

// A set holding exactly the pair (older, newer), in the given packing.
inline ColumnSet OnePair(int height, bool newerLow, uint32_t older, uint32_t newer) {
  ColumnSet set(height, newerLow);
  const int shift = height + 2;
  const uint64_t index =
      newerLow ? newer | (uint64_t(older) << shift) : older | (uint64_t(newer) << shift);
  set.Words()[index >> 6] |= uint64_t{1} << (index & 63);
  return set;
}

}  // namespace tovrel::test
