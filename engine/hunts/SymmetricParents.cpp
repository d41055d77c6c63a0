#include "hunts/SymmetricParents.h"

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>

namespace tovrel {
namespace {

// Neighbours of a box cell that lie in one generation-0 ring, as a mask over
// that ring's orbits; an orbit holding several of them counts `weight` times.
struct Group {
  int ring;  // 0, 1, 2: the ring outside the cell's step ring, that ring, the one inside
  uint64_t mask;
  int weight;
};

// How to decide one box cell from the orbits of three rings.
struct CellRule {
  std::vector<Group> groups;
  int centreRing;  // as Group::ring
  int centreBit;
};

// One orbit of box cells. Where the parent is symmetric around them, its
// first cell stands for all of them; next to the open centre each cell is
// decided, and the orbit holds only when they agree.
struct TargetOrbit {
  std::vector<CellRule> cells;
  int8_t value;  // 0 or 1 for a fixed cell, CellFree for a free orbit
  int leafBit;   // for a free orbit: its bit among the free orbits of its step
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
// The innermost generation-0 rings are left open (each cell on its own)
// while they hold this many cells at most: the central 2 x 2 or 3 x 3.
// Patterns whose centre a symmetric parent cannot make (an odd rot90 box's
// centre cell, for one) often have a parent symmetric around its centre.
constexpr int OpenCentreCells = 9;

size_t SetWords(int bits) {
  return bits >= 6 ? size_t(1) << (bits - 6) : 1;
}

class LayoutBuilder {
 public:
  explicit LayoutBuilder(const PatternSpace& space)
      : space_(space), w_(space.Width() + 2), h_(space.Height() + 2) {}

  RingLayout Build() {
    const int rings = (std::min(w_, h_) + 1) / 2;
    layout_.orbits.assign(size_t(rings), 0);
    std::vector<int> cells(size_t(rings), 0);
    for (int index = 0; index < w_ * h_; ++index) ++cells[size_t(RingOf(index))];
    openFrom_ = rings;
    for (int open = 0; openFrom_ > 1 && open + cells[size_t(openFrom_ - 1)] <= OpenCentreCells;)
      open += cells[size_t(--openFrom_)];
    NumberOrbits();
    layout_.tooLarge =
        *std::max_element(layout_.orbits.begin(), layout_.orbits.end()) > MaxRingOrbits;
    if (!layout_.tooLarge) AddTargets();
    return std::move(layout_);
  }

 private:
  int RingOf(int index) const {
    const int col = index % w_, row = index / w_;
    return std::min({col, row, w_ - 1 - col, h_ - 1 - row});
  }
  bool Open(int index) const { return RingOf(index) >= openFrom_; }

  // Each orbit (each cell of the open centre) gets a bit of its ring.
  void NumberOrbits() {
    bitOf_.assign(size_t(w_) * size_t(h_), -1);
    for (int index = 0; index < w_ * h_; ++index) {
      if (bitOf_[size_t(index)] >= 0) continue;
      const int bit = layout_.orbits[size_t(RingOf(index))]++;
      int col = index % w_, row = index / w_;
      while (bitOf_[size_t(row * w_ + col)] < 0) {
        bitOf_[size_t(row * w_ + col)] = bit;
        if (Open(index)) break;
        std::tie(col, row) = SymmetryImage(space_.GetSymmetry(), w_, h_, col, row);
      }
    }
  }

  // The rule for box cell (gc - 1, gr - 1), relative to the rings of a step
  // whose first ring is `base`.
  CellRule Rule(int gc, int gr, int base) const {
    std::map<std::pair<int, int>, int> counts;  // (ring, bit) -> neighbours
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int index = (gr + dr) * w_ + gc + dc;
        if (dr != 0 || dc != 0) ++counts[{RingOf(index) - base, bitOf_[size_t(index)]}];
      }
    CellRule rule{{}, RingOf(gr * w_ + gc) - base, bitOf_[size_t(gr * w_ + gc)]};
    for (const auto& [key, weight] : counts) {
      auto same = std::find_if(rule.groups.begin(), rule.groups.end(), [&](const Group& g) {
        return g.ring == key.first && g.weight == weight;
      });
      if (same == rule.groups.end())
        rule.groups.push_back({key.first, uint64_t(1) << key.second, weight});
      else
        same->mask |= uint64_t(1) << key.second;
    }
    return rule;
  }

  bool NearOpenCentre(int gc, int gr) const {
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc)
        if (Open((gr + dr) * w_ + gc + dc)) return true;
    return false;
  }

  void AddTargets() {
    const int bw = space_.Width(), bh = space_.Height(), rings = layout_.Rings();
    std::vector<int> leafOf(size_t(bw) * size_t(bh), -1);
    for (int i = 0; i < space_.FreeOrbits(); ++i)
      for (const int cell : space_.Orbit(i)) leafOf[size_t(cell)] = i;
    layout_.targets.resize(size_t(rings));
    layout_.leafBits.assign(size_t(rings), 0);
    std::vector<bool> seen(leafOf.size(), false);
    for (int index = 0; index < bw * bh; ++index) {
      if (seen[size_t(index)]) continue;
      std::vector<int> orbit;
      for (int col = index % bw, row = index / bw; !seen[size_t(row * bw + col)];
           std::tie(col, row) = SymmetryImage(space_.GetSymmetry(), bw, bh, col, row)) {
        seen[size_t(row * bw + col)] = true;
        orbit.push_back(row * bw + col);
      }
      const int ring = RingOf((index / bw + 1) * w_ + index % bw + 1);
      // The last step decides the two innermost rings, from one ring further out.
      const int base = std::min(ring, rings - 2) - 1;
      const bool each = std::any_of(orbit.begin(), orbit.end(), [&](int cell) {
        return NearOpenCentre(cell % bw + 1, cell / bw + 1);
      });
      TargetOrbit target{{}, space_.Template().cells[size_t(index)], 0};
      for (size_t i = 0; i < (each ? orbit.size() : 1); ++i)
        target.cells.push_back(Rule(orbit[i] % bw + 1, orbit[i] / bw + 1, base));
      if (target.value == CellFree) {
        target.leafBit = leafOf[size_t(index)];
        ++layout_.leafBits[size_t(ring)];
      }
      layout_.targets[size_t(ring)].push_back(std::move(target));
    }
    // The space numbers its free orbits ring by ring, so each step's are a
    // run; the last step's run covers its two rings.
    for (int ring = 0; ring < rings; ++ring)
      for (TargetOrbit& target : layout_.targets[size_t(ring)])
        if (target.value == CellFree)
          target.leafBit -= layout_.LeafBitsBefore(std::min(ring, rings - 2));
  }

  const PatternSpace& space_;
  int w_, h_;
  int openFrom_ = 0;  // the first open ring
  std::vector<int> bitOf_;
  RingLayout layout_;
};

// Bytes of the sets held once ring `ring` is placed, keyed by the orbits of
// rings `ring` - 1 and `ring`; nothing when beyond 2^62.
std::optional<size_t> LayerBytes(const RingLayout& layout, int ring) {
  const int keyBits = layout.Orbits(ring - 1) + layout.Orbits(ring);
  const int setBits = layout.LeafBitsBefore(ring);
  const int wordBits = setBits >= 6 ? setBits - 6 : 0;
  if (keyBits + wordBits + 3 > 62) return std::nullopt;
  return size_t(8) << (keyBits + wordBits);
}

// One ring inwards: the sets keyed by the orbits of rings k - 1 and k become
// sets keyed by rings k and k + 1, the cells of ring k being decided on the
// way. The last step places the innermost ring and decides both rings, into
// one set over every free orbit.
class RingStep {
 public:
  RingStep(const RingLayout& layout, int ring)
      : last_(ring + 2 == layout.Rings()),
        before_(layout.Orbits(ring - 1)),
        own_(layout.Orbits(ring)),
        after_(layout.Orbits(ring + 1)),
        oldBits_(layout.LeafBitsBefore(ring)),
        oldWords_(SetWords(oldBits_)),
        newWords_(SetWords(layout.LeafBitsBefore(last_ ? ring + 2 : ring + 1))) {
    for (int r = ring; r <= (last_ ? ring + 1 : ring); ++r)
      targets_.insert(targets_.end(), layout.targets[size_t(r)].begin(),
                      layout.targets[size_t(r)].end());
    for (const TargetOrbit& target : targets_) cells_ += target.cells.size();
    counts_.resize(cells_);
  }

  size_t NewSize() const { return last_ ? newWords_ : newWords_ << (own_ + after_); }

  // Adds what the set of `key` (before_ + own_ bits) gives to `out`.
  void Apply(uint64_t key, const uint64_t* set, std::vector<uint64_t>& out) {
    const uint64_t words[2] = {key & ((uint64_t(1) << before_) - 1), key >> before_};
    size_t c = 0;
    for (const TargetOrbit& target : targets_)
      for (const CellRule& rule : target.cells) {
        int count = 0;
        for (const Group& g : rule.groups)
          if (g.ring < 2) count += g.weight * std::popcount(words[g.ring] & g.mask);
        counts_[c++] = count;
      }
    for (uint64_t next = 0; next < (uint64_t(1) << after_); ++next) {
      uint64_t leaves = 0;
      if (!Decide(words, next, leaves)) continue;
      Merge(set, leaves, &out[last_ ? 0 : (words[1] | next << own_) * newWords_]);
    }
  }

 private:
  // The cells of the step under `next`, the orbits of the ring inside; false
  // when a fixed cell comes out wrong or an orbit's cells disagree.
  bool Decide(const uint64_t (&words)[2], uint64_t next, uint64_t& leaves) const {
    size_t c = 0;
    for (const TargetOrbit& target : targets_) {
      int alive = -1;
      for (const CellRule& rule : target.cells) {
        int count = counts_[c++];
        for (const Group& g : rule.groups)
          if (g.ring == 2) count += g.weight * std::popcount(next & g.mask);
        const uint64_t own = rule.centreRing < 2 ? words[rule.centreRing] : next;
        const int cell = count == 3 || (count == 2 && ((own >> rule.centreBit) & 1));
        if (alive >= 0 && cell != alive) return false;
        alive = cell;
      }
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

  bool last_;
  std::vector<TargetOrbit> targets_;
  int before_, own_, after_;
  int oldBits_;
  size_t oldWords_, newWords_;
  size_t cells_ = 0;
  std::vector<int> counts_;
};

bool Empty(const uint64_t* set, size_t words) {
  return std::all_of(set, set + words, [](uint64_t word) { return word == 0; });
}

}  // namespace

std::optional<size_t> SymmetricParentBytes(const PatternSpace& space) {
  const RingLayout layout = LayoutBuilder(space).Build();
  if (layout.tooLarge) return std::nullopt;
  const size_t result = SetWords(space.FreeOrbits()) * 8;
  size_t peak = 0;
  for (int ring = 0; ring + 1 < layout.Rings(); ++ring) {
    const std::optional<size_t> held = LayerBytes(layout, ring);
    const std::optional<size_t> made =
        ring + 2 == layout.Rings() ? result : LayerBytes(layout, ring + 1);
    if (!held || !made) return std::nullopt;
    peak = std::max(peak, *held + *made);
  }
  return peak;
}

std::optional<std::vector<uint64_t>> SymmetricParentValues(const PatternSpace& space,
                                                           const std::function<bool()>& stop) {
  const std::optional<size_t> bytes = SymmetricParentBytes(space);
  if (!bytes || *bytes > MaxSymmetricParentBytes) return std::nullopt;
  const RingLayout layout = LayoutBuilder(space).Build();
  // Before any ring is decided, each value of the outer ring holds the one
  // empty choice of free orbits.
  std::vector<uint64_t> sets(size_t(1) << layout.Orbits(0), 1);
  for (int ring = 0; ring + 1 < layout.Rings(); ++ring) {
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
  return sets;
}

}  // namespace tovrel
