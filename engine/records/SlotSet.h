// A set of table slots 0..255 held as 256 bits: bit s lives in byte s div 8 at
// weight 2^(s mod 8). A parent record is one such set (bit s set = the
// generation-0 cell in slot s is alive), 32 bytes, stored in work files as is.
#pragma once

#include <bit>
#include <cstdint>

namespace tovrel {

struct SlotSet {
  uint64_t w[4] = {0, 0, 0, 0};

  bool Test(int s) const { return (w[s >> 6] >> (s & 63)) & 1; }
  void Set(int s) { w[s >> 6] |= uint64_t{1} << (s & 63); }
  void Reset(int s) { w[s >> 6] &= ~(uint64_t{1} << (s & 63)); }
  bool Empty() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  int CountCommon(const SlotSet& o) const {
    return std::popcount(w[0] & o.w[0]) + std::popcount(w[1] & o.w[1]) +
           std::popcount(w[2] & o.w[2]) + std::popcount(w[3] & o.w[3]);
  }
  SlotSet operator|(const SlotSet& o) const {
    return {{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2], w[3] | o.w[3]}};
  }
  bool operator==(const SlotSet&) const = default;
};
static_assert(sizeof(SlotSet) == 32);

using TParentRec = SlotSet;

}  // namespace tovrel
