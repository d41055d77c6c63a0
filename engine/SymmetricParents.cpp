#include "SymmetricParents.h"

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>

namespace tovrel {
namespace {

// Neighbours of a box cell that lie in one generation-0 ring, as a mask over
// that ring's orbits; an orbit holding several of them counts `weight` times.
struct Group {
  int ring;  // 0, 1, 2: the ring outside the cell's, its own, the one inside
  uint64_t mask;
  int weight;
};

// One orbit of box cells, read at its first cell: with a symmetric parent
// every cell of the orbit has the same next generation.
struct TargetOrbit {
  std::vector<Group> groups;
  int centre;    // orbit bit of the cell itself, in its own ring
  int8_t value;  // 0 or 1 for a fixed cell, CellFree for a free orbit
  int leafBit;   // for a free orbit: its bit among its ring's free orbits
};

struct RingLayout {
  bool tooLarge = false;                          // a ring with more orbits than a key can hold
  std::vector<int> orbits;                        // generation-0 orbits per ring
  std::vector<std::vector<TargetOrbit>> targets;  // box orbits per generation-0 ring
  std::vector<int> leafBits;                      // free orbits per generation-0 ring

  int Rings() const { return int(orbits.size()); }
  int Orbits(int ring) const { return ring >= 0 && ring < Rings() ? orbits[size_t(ring)] : 0; }
  // Free orbits in the rings before `ring`: the bits of the sets held once
  // ring `ring` has been placed.
  int LeafBitsBefore(int ring) const {
    int n = 0;
    for (int k = 0; k < ring && k < Rings(); ++k) n += leafBits[size_t(k)];
    return n;
  }
};

// Orbits of one ring beyond which the keys of two rings would not fit a word.
constexpr int MaxRingOrbits = 30;

size_t SetWords(int bits) {
  return bits >= 6 ? size_t(1) << (bits - 6) : 1;
}

RingLayout Layout(const PatternSpace& space) {
  const int w = space.Width() + 2, h = space.Height() + 2;
  const Symmetry symmetry = space.GetSymmetry();
  auto ringOf = [&](int col, int row) { return std::min({col, row, w - 1 - col, h - 1 - row}); };
  RingLayout layout;
  layout.orbits.assign(size_t((std::min(w, h) + 1) / 2), 0);
  std::vector<int> bitOf(size_t(w) * size_t(h), -1);
  for (int index = 0; index < w * h; ++index) {
    if (bitOf[size_t(index)] >= 0) continue;
    int col = index % w, row = index / w;
    const int bit = layout.orbits[size_t(ringOf(col, row))]++;
    while (bitOf[size_t(row * w + col)] < 0) {
      bitOf[size_t(row * w + col)] = bit;
      std::tie(col, row) = SymmetryImage(symmetry, w, h, col, row);
    }
  }
  layout.tooLarge = *std::max_element(layout.orbits.begin(), layout.orbits.end()) > MaxRingOrbits;
  if (layout.tooLarge) return layout;

  const int bw = space.Width(), bh = space.Height();
  std::vector<int> leafOf(size_t(bw) * size_t(bh), -1);
  for (int i = 0; i < space.FreeOrbits(); ++i)
    for (const int cell : space.Orbit(i)) leafOf[size_t(cell)] = i;
  layout.targets.resize(layout.orbits.size());
  layout.leafBits.assign(layout.orbits.size(), 0);
  std::vector<bool> seen(leafOf.size(), false);
  for (int index = 0; index < bw * bh; ++index) {
    if (seen[size_t(index)]) continue;
    for (int col = index % bw, row = index / bw; !seen[size_t(row * bw + col)];
         std::tie(col, row) = SymmetryImage(symmetry, bw, bh, col, row))
      seen[size_t(row * bw + col)] = true;
    const int gc = index % bw + 1, gr = index / bw + 1, ring = ringOf(gc, gr);
    std::map<std::pair<int, int>, int> counts;  // (ring offset, bit) -> neighbours
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc)
        if (dr != 0 || dc != 0)
          ++counts[{ringOf(gc + dc, gr + dr) - ring + 1, bitOf[size_t((gr + dr) * w + gc + dc)]}];
    TargetOrbit target{{}, bitOf[size_t(gr * w + gc)], space.Template().cells[size_t(index)], 0};
    for (const auto& [key, weight] : counts) {
      auto same = std::find_if(target.groups.begin(), target.groups.end(), [&](const Group& g) {
        return g.ring == key.first && g.weight == weight;
      });
      if (same == target.groups.end())
        target.groups.push_back({key.first, uint64_t(1) << key.second, weight});
      else
        same->mask |= uint64_t(1) << key.second;
    }
    if (target.value == CellFree) {
      target.leafBit = leafOf[size_t(index)];
      ++layout.leafBits[size_t(ring)];
    }
    layout.targets[size_t(ring)].push_back(std::move(target));
  }
  // The space numbers its free orbits ring by ring, so each ring's are a run.
  for (int ring = 0; ring < layout.Rings(); ++ring)
    for (TargetOrbit& target : layout.targets[size_t(ring)])
      if (target.value == CellFree) target.leafBit -= layout.LeafBitsBefore(ring);
  return layout;
}

// Bytes of the sets held once ring `ring` is placed (`ring` == Rings(): the
// last sets, each over every free orbit); nothing when beyond 2^62.
std::optional<size_t> LayerBytes(const RingLayout& layout, int ring) {
  const int keyBits = layout.Orbits(ring - 1) + layout.Orbits(ring);
  const int setBits = layout.LeafBitsBefore(ring);
  const int wordBits = setBits >= 6 ? setBits - 6 : 0;
  if (keyBits + wordBits + 3 > 62) return std::nullopt;
  return size_t(8) << (keyBits + wordBits);
}

// One ring inwards: the sets keyed by the orbits of rings k - 1 and k become
// sets keyed by rings k and k + 1, the cells of ring k being decided on the
// way.
class RingStep {
 public:
  RingStep(const RingLayout& layout, int ring)
      : targets_(layout.targets[size_t(ring)]),
        before_(layout.Orbits(ring - 1)),
        own_(layout.Orbits(ring)),
        after_(layout.Orbits(ring + 1)),
        oldBits_(layout.LeafBitsBefore(ring)),
        oldWords_(SetWords(oldBits_)),
        newWords_(SetWords(oldBits_ + layout.leafBits[size_t(ring)])),
        counts_(targets_.size()),
        centres_(targets_.size()) {}

  size_t NewSize() const { return newWords_ << (own_ + after_); }

  // Adds what the sets of `key` (before_ + own_ bits) give to `out`.
  void Apply(uint64_t key, const uint64_t* set, std::vector<uint64_t>& out) {
    const uint64_t words[2] = {key & ((uint64_t(1) << before_) - 1), key >> before_};
    for (size_t t = 0; t < targets_.size(); ++t) {
      int count = 0;
      for (const Group& g : targets_[t].groups)
        if (g.ring < 2) count += g.weight * std::popcount(words[g.ring] & g.mask);
      counts_[t] = count;
      centres_[t] = (words[1] >> targets_[t].centre) & 1;
    }
    for (uint64_t next = 0; next < (uint64_t(1) << after_); ++next) {
      uint64_t leaves = 0;
      if (!Decide(next, leaves)) continue;
      Merge(set, leaves, &out[(words[1] | next << own_) * newWords_]);
    }
  }

 private:
  // The ring's cells under `next`, the orbits of the ring inside; false when
  // a fixed cell comes out wrong.
  bool Decide(uint64_t next, uint64_t& leaves) const {
    for (size_t t = 0; t < targets_.size(); ++t) {
      const TargetOrbit& target = targets_[t];
      int count = counts_[t];
      for (const Group& g : target.groups)
        if (g.ring == 2) count += g.weight * std::popcount(next & g.mask);
      const int8_t alive = count == 3 || (count == 2 && centres_[t]);
      if (target.value == CellFree)
        leaves |= uint64_t(alive) << target.leafBit;
      else if (target.value != alive)
        return false;
    }
    return true;
  }

  // ORs the set into the part of `out` whose new leaf bits are `leaves`.
  void Merge(const uint64_t* set, uint64_t leaves, uint64_t* out) const {
    const uint64_t offset = leaves << oldBits_;
    if (oldBits_ >= 6) {
      uint64_t* dst = out + (offset >> 6);
      for (size_t i = 0; i < oldWords_; ++i) dst[i] |= set[i];
    } else {
      out[offset >> 6] |= set[0] << (offset & 63);
    }
  }

  const std::vector<TargetOrbit>& targets_;
  int before_, own_, after_;
  int oldBits_;
  size_t oldWords_, newWords_;
  std::vector<int> counts_;
  std::vector<int> centres_;
};

bool Empty(const uint64_t* set, size_t words) {
  return std::all_of(set, set + words, [](uint64_t word) { return word == 0; });
}

}  // namespace

std::optional<size_t> SymmetricParentBytes(const PatternSpace& space) {
  const RingLayout layout = Layout(space);
  if (layout.tooLarge) return std::nullopt;
  size_t peak = 0;
  for (int ring = 0; ring < layout.Rings(); ++ring) {
    const std::optional<size_t> held = LayerBytes(layout, ring);
    const std::optional<size_t> made = LayerBytes(layout, ring + 1);
    if (!held || !made) return std::nullopt;
    peak = std::max(peak, *held + *made);
  }
  const size_t result = SetWords(space.FreeOrbits()) * 8;
  return std::max(peak, *LayerBytes(layout, layout.Rings()) + result);
}

std::optional<std::vector<uint64_t>> SymmetricParentValues(const PatternSpace& space,
                                                           const std::function<bool()>& stop) {
  const std::optional<size_t> bytes = SymmetricParentBytes(space);
  if (!bytes || *bytes > MaxSymmetricParentBytes) return std::nullopt;
  const RingLayout layout = Layout(space);
  // Before any ring is decided, each value of the outer ring holds the one
  // empty choice of free orbits.
  std::vector<uint64_t> sets(size_t(1) << layout.Orbits(0), 1);
  for (int ring = 0; ring < layout.Rings(); ++ring) {
    RingStep step(layout, ring);
    const size_t words = SetWords(layout.LeafBitsBefore(ring));
    std::vector<uint64_t> next(step.NewSize(), 0);
    for (uint64_t key = 0; key * words < sets.size(); ++key) {
      if (key % 4096 == 0 && stop && stop()) return std::nullopt;
      const uint64_t* set = &sets[key * words];
      if (!Empty(set, words)) step.Apply(key, set, next);
    }
    sets = std::move(next);
  }
  // The last sets are keyed by the innermost ring alone; any of them will do.
  const size_t words = SetWords(space.FreeOrbits());
  std::vector<uint64_t> values(words, 0);
  for (size_t i = 0; i < sets.size(); ++i) values[i % words] |= sets[i];
  return values;
}

}  // namespace tovrel
