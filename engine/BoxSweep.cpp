#include "BoxSweep.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "SweepSupport.h"

namespace tovrel {

namespace {

// Index bits below LineBits are in every block, so a block is read and written
// in whole cache lines. WindowBits more bits make a block of 2^15 counts: at
// most 512 KiB, half of a core's second-level cache.
constexpr int LineBits = 2;
constexpr int WindowBits = 13;
constexpr size_t Ahead = 8;  // lines prefetched ahead when a block is read or written

// Generation-0 cell n of the sweep: the box cell whose block it completes and
// the frontier bits its step touches.
struct SweepStep {
  size_t n = 0;
  int bit = 0;           // the index bit shared by the added and the dropped cell
  bool decides = false;  // whether a box cell's block is complete
  int value = 0;         // that box cell's demanded value
  int centre = 0;        // bit of the box cell itself in generation 0
  int others[6] = {};    // bits of its neighbours other than the added and dropped cells
  bool wantSum = false;  // whether the total after this step is asked for
};

// Which (dropped, added) value pairs keep the box cell's demanded value, given
// the centre and the live count of its other six neighbours: bit (added * 2 +
// dropped).
unsigned ValidPairs(int centre, int otherLive, int value) {
  unsigned pairs = 0;
  for (int added = 0; added < 2; ++added)
    for (int dropped = 0; dropped < 2; ++dropped) {
      const int n = otherLive + added + dropped;
      const int next = (n == 3 || (centre && n == 2)) ? 1 : 0;
      if (next == value) pairs |= 1u << (added * 2 + dropped);
    }
  return pairs;
}

// Live cells among the bits of a block index.
int LiveCount(size_t bits) {
  int n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
}

constexpr unsigned AllPairs = 0xF;
constexpr unsigned KeepPairs = 0x9;  // each value of the added cell inherits the dropped one's

[[noreturn]] void Overflow() {
  throw CountOverflow("the parent count exceeds 128 bits");
}

using Group = StepGroup<SweepStep, LineBits>;

// One pass over the states applying a group of steps, with counts of type
// Count: 64 bits while no count can exceed them, 128 after. `Checked` adds
// test every sum for overflow, needed only when more than 127 cells are summed
// out.
template <class Count, bool Checked>
class Pass {
 public:
  Pass(Count* states, int frontierBits, const Group& group) : states_(states), group_(group) {
    for (int b = 0; b < frontierBits; ++b)
      if (group.LocalBit(b) < 0) outerBits_.push_back(b);
    for (auto& s : sums_) s.assign(group.steps.size(), 0);
  }

  // Applies the group to every block, on two threads when there are blocks
  // enough. Returns false when a count overflowed.
  bool Run() {
    const size_t blocks = size_t(1) << outerBits_.size();
    RunBlocksOnTwoThreads(blocks,
                          [this](int thread, size_t from, size_t to) { Blocks(thread, from, to); });
    return !overflow_[0] && !overflow_[1];
  }

  // The total after step k of the group, when it was asked for.
  ParentTotal Sum(size_t k, bool& overflow) const {
    const ParentTotal s = sums_[0][k] + sums_[1][k];
    overflow |= s < sums_[0][k];
    return s;
  }

 private:
  size_t BlockSize() const { return size_t(1) << (LineBits + group_.windowBits); }

  void Blocks(int thread, size_t from, size_t to) {
    std::vector<Count> block(BlockSize());
    bool overflow = false;
    for (size_t o = from; o < to; ++o) {
      const size_t base = BlockBase(o);
      // A block with no parents stays without: nothing to apply or write back.
      if (!Gather(base, block.data())) continue;
      for (size_t k = 0; k < group_.steps.size(); ++k) {
        Apply(group_.steps[k], base, block.data(), overflow);
        if (group_.steps[k].wantSum) sums_[thread][k] = AddUp(sums_[thread][k], block, overflow);
      }
      Scatter(base, block.data());
    }
    overflow_[thread] = overflow;
  }

  // The index of the first state of block o: its bits spread over the bits
  // fixed per block.
  size_t BlockBase(size_t o) const {
    size_t base = 0;
    for (size_t k = 0; k < outerBits_.size(); ++k)
      if (o >> k & 1) base |= size_t(1) << outerBits_[k];
    return base;
  }

  // `sum` plus the block's counts.
  static ParentTotal AddUp(ParentTotal sum, const std::vector<Count>& block, bool& overflow) {
    for (const Count v : block) {
      const ParentTotal t = sum + v;
      overflow |= t < sum;
      sum = t;
    }
    return sum;
  }

  // Reads the block and tells whether it holds any parents.
  bool Gather(size_t base, Count* block) const {
    const size_t lines = size_t(1) << group_.windowBits;
    Count any = 0;
    for (size_t e = 0; e < lines; ++e) {
      const Count* src = states_ + base + (e << group_.window);
      // The lines are far apart: ask for a few ahead.
      if (e + Ahead < lines) __builtin_prefetch(src + (Ahead << group_.window));
      for (int l = 0; l < 1 << LineBits; ++l) {
        block[(e << LineBits) | l] = src[l];
        any |= src[l];
      }
    }
    return any != 0;
  }

  void Scatter(size_t base, const Count* block) const {
    const size_t lines = size_t(1) << group_.windowBits;
    for (size_t e = 0; e < lines; ++e) {
      Count* dst = states_ + base + (e << group_.window);
      if (e + Ahead < lines) __builtin_prefetch(dst + (Ahead << group_.window), 1);
      for (int l = 0; l < 1 << LineBits; ++l) dst[l] = block[(e << LineBits) | l];
    }
  }

  // Where the cells that decide a step's pairs are for one block: masks of
  // those inside it, and the values of those outside, which are fixed.
  struct Neighbours {
    size_t insideMask = 0, centreMask = 0;
    int outsideLive = 0, outsideCentre = 0;
  };

  Neighbours Locate(const SweepStep& step, size_t base) const {
    Neighbours at;
    for (const int b : step.others) {
      const int local = group_.LocalBit(b);
      if (local >= 0)
        at.insideMask |= size_t(1) << local;
      else
        at.outsideLive += int(base >> b & 1);
    }
    const int local = group_.LocalBit(step.centre);
    if (local >= 0)
      at.centreMask = size_t(1) << local;
    else
      at.outsideCentre = int(base >> step.centre & 1);
    return at;
  }

  // One step on a block. The valid pairs depend only on the centre and the
  // other six neighbours; those outside the block are fixed for it. The step
  // goes through the values of the neighbour bits inside the block, and for
  // each through the other bits: below the lowest neighbour bit (or the
  // step's own bit) in contiguous runs.
  void Apply(const SweepStep& step, size_t base, Count* block, bool& overflow) const {
    const size_t all = BlockSize() - 1;
    const size_t half = size_t(1) << group_.LocalBit(step.bit);
    const Neighbours at = step.decides ? Locate(step, base) : Neighbours();
    const size_t fixed = at.insideMask | at.centreMask;
    const size_t run = size_t(1) << std::countr_zero(fixed | half);
    const size_t free = all & ~(fixed | half) & ~(run - 1);
    size_t c = 0;
    do {
      unsigned pairs = AllPairs;
      if (step.decides)
        pairs = ValidPairs((c & at.centreMask) ? 1 : at.outsideCentre,
                           at.outsideLive + LiveCount(c & at.insideMask), step.value);
      if (pairs != KeepPairs) Combine(block + c, half, run, free, pairs, overflow);
      c = (c - fixed) & fixed;
    } while (c != 0);
  }

  // For every run start f among the subsets of `free`, entries x = at[f + i]
  // (dropped cell dead) and y = at[f + i + half] (dropped cell live), i below
  // `run`, become the counts for the added cell dead and live, keeping the
  // valid pairs only.
  static void Combine(Count* at, size_t half, size_t run, size_t free, unsigned pairs,
                      bool& overflow) {
    static constexpr auto ByPairs = CombineTable(std::make_integer_sequence<unsigned, 16>{});
    ByPairs[pairs](at, half, run, free, overflow);
  }

  // CombinePairs for each value of `pairs`.
  template <unsigned... P>
  static constexpr auto CombineTable(std::integer_sequence<unsigned, P...>) {
    return std::array{&CombinePairs<P>...};
  }

  // One value of `pairs` spelled out, so each loop is a few plain moves and adds.
  template <unsigned Pairs>
  static void CombinePairs(Count* at, size_t half, size_t run, size_t free, bool& overflow) {
    bool carry = false;
    auto pick = [&](Count a, Count b, bool useA, bool useB) -> Count {
      if (useA && useB) {
        const Count s = a + b;
        if constexpr (Checked) carry |= s < a;
        return s;
      }
      if (useA) return a;
      if (useB) return b;
      return 0;
    };
    auto pair = [&](Count* x) {
      Count* y = x + half;
      const Count a = *x, b = *y;
      *x = pick(a, b, Pairs & 1, Pairs & 2);
      *y = pick(a, b, Pairs & 4, Pairs & 8);
    };
    size_t f = 0;
    if (run == 1) {
      do {
        pair(at + f);
        f = (f - free) & free;
      } while (f != 0);
    } else {
      do {
        for (size_t i = 0; i < run; ++i) pair(at + f + i);
        f = (f - free) & free;
      } while (f != 0);
    }
    overflow |= carry;
  }

  Count* states_;
  const Group& group_;
  std::vector<int> outerBits_;
  std::vector<ParentTotal> sums_[2];
  bool overflow_[2] = {false, false};
};

// Runs a group with the arithmetic its counts need.
template <class Count>
bool RunGroup(Count* states, int frontier, const Group& group, bool checked,
              std::vector<ParentTotal>& sums) {
  auto run = [&](auto& pass) {
    if (!pass.Run()) return false;
    bool overflow = false;
    sums.assign(group.steps.size(), 0);
    for (size_t k = 0; k < group.steps.size(); ++k)
      if (group.steps[k].wantSum) sums[k] = pass.Sum(k, overflow);
    return !overflow;
  };
  if (checked) {
    Pass<Count, true> pass(states, frontier, group);
    return run(pass);
  }
  Pass<Count, false> pass(states, frontier, group);
  return run(pass);
}

}  // namespace

BoxSweep::BoxSweep(int width, int height, std::vector<uint8_t> values)
    : width_(width),
      height_(height),
      values_(CheckedBoxValues(width, height, std::move(values), MaxWidth, "a swept box")) {
  const size_t bytes = StateBytes(width);
  stateCount_ = bytes / sizeof(ParentTotal);
  states_ = static_cast<ParentTotal*>(AllocateLargeArray(bytes));
}

BoxSweep::~BoxSweep() {
  FreeLargeArray(states_);
}

size_t BoxSweep::StateBytes(int width) {
  return sizeof(ParentTotal) << (2 * (width + 2) + 2);
}

ParentTotal BoxSweep::Run(const std::function<void(size_t, ParentTotal)>& onStep) {
  const int g = width_ + 2;        // generation-0 columns
  const int frontier = 2 * g + 2;  // frontier cells, one index bit each
  const size_t cells = size_t(height_ + 2) * size_t(g);
  // After step n, n + 1 - frontier cells are summed out and no count exceeds
  // 2 to that number: 64-bit counts serve up to the step that sums out the
  // 64th cell.
  const size_t narrowEnd = std::min(cells, size_t(frontier) + 63);
  const bool checked = cells - size_t(frontier) >= 128;
  // The first `frontier` cells complete no block: every assignment of them is
  // one parent-to-be.
  uint64_t* narrow = reinterpret_cast<uint64_t*>(states_);
  std::fill(narrow, narrow + stateCount_, uint64_t(1));

  auto bitOf = [&](size_t cell) { return int(cell % size_t(frontier)); };
  auto makeStep = [&](size_t n) {
    SweepStep s;
    s.n = n;
    s.bit = bitOf(n);
    const size_t i = n / size_t(g), j = n % size_t(g);
    s.decides = i >= 2 && j >= 2;
    if (s.decides) {
      s.value = values_[(i - 2) * size_t(width_) + (j - 2)];
      s.centre = bitOf(n - size_t(g) - 1);
      const size_t back[6] = {1, 2, size_t(g), size_t(g) + 2, 2 * size_t(g), 2 * size_t(g) + 1};
      for (int k = 0; k < 6; ++k) s.others[k] = bitOf(n - back[k]);
      s.wantSum = bool(onStep) || n + 1 == cells;
    }
    return s;
  };

  ParentTotal total = 0;
  std::vector<ParentTotal> sums;
  bool wide = false;
  for (size_t n = frontier; n < cells;) {
    if (!wide && n >= narrowEnd) {
      // Widen in place from the top down: entry i moves from byte 8i to 16i,
      // over entries already moved. Byte copies keep the two views apart.
      auto* bytes = reinterpret_cast<unsigned char*>(states_);
      for (size_t i = stateCount_; i-- > 0;) {
        uint64_t v;
        std::memcpy(&v, bytes + i * sizeof v, sizeof v);
        const ParentTotal w = v;
        std::memcpy(bytes + i * sizeof w, &w, sizeof w);
      }
      wide = true;
    }
    Group group;
    group.windowBits = std::min(WindowBits, frontier - LineBits);
    const int first = bitOf(n);
    group.window = first < LineBits ? LineBits : std::min(first, frontier - group.windowBits);
    const size_t end = wide ? cells : narrowEnd;
    for (; n < end && group.Takes(bitOf(n)); ++n) group.steps.push_back(makeStep(n));
    const bool ok = wide ? RunGroup(states_, frontier, group, checked, sums)
                         : RunGroup(narrow, frontier, group, false, sums);
    if (!ok) Overflow();
    for (size_t k = 0; k < group.steps.size(); ++k) {
      const SweepStep& s = group.steps[k];
      if (!s.wantSum) continue;
      total = sums[k];
      if (onStep) {
        // Box cell (r, c), both from 1, completes with generation-0 cell
        // (r + 1, c + 1). In the first box row the cells of generation-0 rows
        // 0 and 1 right of column c + 1 are in no decided block yet: each has
        // doubled the total.
        const size_t r = s.n / size_t(g) - 1, c = s.n % size_t(g) - 1;
        const ParentTotal parents = r == 1 ? total >> (2 * (size_t(width_) - c)) : total;
        onStep((r - 1) * size_t(width_) + (c - 1), parents);
      }
    }
  }
  return total;
}

}  // namespace tovrel
