#include "orphans/BitSweep.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "counters/SweepSupport.h"
#include "records/Global.h"

namespace tovrel {

namespace {

// Index bits below WordBits select a bit of a 64-bit word; those below
// LineBits a bit of a 64-byte cache line, which every block holds whole, and
// whose neighbour bits a step reads through tables. A block of 2^BlockBits
// states (256 KiB) fits the core's second-level cache. A frontier narrower
// than a line gets index bits of no cell: copies of the set that evolve alike.
constexpr int WordBits = 6;
constexpr int LineBits = 9;
constexpr int BlockBits = 21;
// The most steps the walk back searches at once: at most 2^WalkSteps choices.
constexpr size_t WalkSteps = 20;

constexpr int LineWords = 1 << (LineBits - WordBits);

bool NextAlive(int centre, int live) {
  return live == 3 || (centre != 0 && live == 2);
}

}  // namespace

// By the centre and the live count of the neighbours held outside the cache
// line: per word of the line and position in the word, whether (added,
// dropped) = (a, d) keeps the demanded value, at [a * 2 + d][word]. For a step
// on a bit inside the line, only the states where that bit is 0 are set.
struct BitSweep::StepTable {
  uint64_t keeps[2][7][4][LineWords] = {};
};

namespace {

// Generation-0 cell n of the sweep: the index bits its step reads, and its
// table.
struct BitStep {
  size_t n = 0;
  int bit = 0;         // shared by the added and the dropped cell
  int centre = 0;      // bit of the box cell itself in generation 0
  int others[6] = {};  // its neighbours other than the added and dropped cells
  const BitSweep::StepTable* table = nullptr;
};

// `value` is the demanded value of the box cell whose block the step
// completes, or -1 when it completes none.
void BuildKeeps(const BitStep& s, int value, BitSweep::StepTable& t) {
  const int inLine = LineBits;
  for (int outCentre = 0; outCentre < 2; ++outCentre)
    for (int outLive = 0; outLive < 7; ++outLive)
      for (int state = 0; state < 1 << inLine; ++state) {
        if (s.bit < inLine && (state >> s.bit & 1) != 0) continue;
        int live = outLive;
        for (const int o : s.others)
          if (o < inLine) live += state >> o & 1;
        const int centre = s.centre < inLine ? state >> s.centre & 1 : outCentre;
        for (int a = 0; a < 2; ++a)
          for (int d = 0; d < 2; ++d)
            if (value < 0 || int(NextAlive(centre, live + a + d)) == value)
              t.keeps[outCentre][outLive][a * 2 + d][state >> WordBits] |= uint64_t(1)
                                                                           << (state & 63);
      }
}

using Group = StepGroup<BitStep, LineBits>;

// One pass over the set applying a group of steps, block by block.
class Pass {
 public:
  Pass(uint64_t* words, int indexBits, const Group& group) : words_(words), group_(group) {
    for (int b = LineBits; b < indexBits; ++b)
      if (group.LocalBit(b) < 0) outerBits_.push_back(b);
    for (auto& f : kept_) f.assign(group.steps.size(), 0);
  }

  // Applies the group to every block, on two threads when there are blocks
  // enough. Returns per step whether any state is left after it.
  std::vector<bool> Run() {
    const size_t blocks = size_t(1) << outerBits_.size();
    RunBlocksOnTwoThreads(blocks,
                          [this](int thread, size_t from, size_t to) { Blocks(thread, from, to); });
    std::vector<bool> any(group_.steps.size());
    for (size_t k = 0; k < any.size(); ++k) any[k] = kept_[0][k] || kept_[1][k];
    return any;
  }

 private:
  void Blocks(int thread, size_t from, size_t to) {
    std::vector<uint64_t> block((size_t(LineWords) << group_.windowBits));
    for (size_t o = from; o < to; ++o) {
      const size_t base = BlockBase(o);
      // An empty block stays empty: nothing to apply or write back.
      if (!Gather(base, block.data())) continue;
      for (size_t k = 0; k < group_.steps.size(); ++k) {
        if (!Apply(group_.steps[k], base, block.data())) break;  // all zero now
        kept_[thread][k] = 1;
      }
      Scatter(base, block.data());
    }
  }

  // The word index of block o's first line: its bits spread over the index
  // bits fixed per block.
  size_t BlockBase(size_t o) const {
    size_t base = 0;
    for (size_t k = 0; k < outerBits_.size(); ++k)
      if (o >> k & 1) base |= size_t(1) << (outerBits_[k] - WordBits);
    return base;
  }

  bool Gather(size_t base, uint64_t* block) const {
    const size_t lines = size_t(1) << group_.windowBits;
    uint64_t any = 0;
    for (size_t e = 0; e < lines; ++e) {
      const uint64_t* src = words_ + base + (e << (group_.window - WordBits));
      for (int l = 0; l < LineWords; ++l) {
        block[e * LineWords + l] = src[l];
        any |= src[l];
      }
    }
    return any != 0;
  }

  void Scatter(size_t base, const uint64_t* block) const {
    const size_t lines = size_t(1) << group_.windowBits;
    for (size_t e = 0; e < lines; ++e) {
      uint64_t* dst = words_ + base + (e << (group_.window - WordBits));
      for (int l = 0; l < LineWords; ++l) dst[l] = block[e * LineWords + l];
    }
  }

  // Where the cells that decide a step's kept pairs are for one block, in
  // words of the block: masks of those in the window, and the values of those
  // outside the block, which are fixed. Cells inside a line are in the step's
  // tables.
  struct Neighbours {
    size_t inside = 0, centreMask = 0;
    int outLive = 0, outCentre = 0;
  };

  Neighbours Locate(const BitStep& step, size_t base) const {
    Neighbours at;
    auto place = [&](int bit, size_t& mask, int& outside) {
      if (bit < LineBits) return;
      const int l = group_.LocalBit(bit);
      if (l >= 0)
        mask |= size_t(1) << (l - WordBits);
      else
        outside += int(base >> (bit - WordBits) & 1);
    };
    for (const int o : step.others) place(o, at.inside, at.outLive);
    place(step.centre, at.centreMask, at.outCentre);
    return at;
  }

  // One step on a block; returns whether any state is left in it. The kept
  // pairs depend on the centre and the other six neighbours: those inside a
  // line are in the step's tables, those outside the block are fixed for it.
  // The step goes through the values of the neighbour bits in the window, and
  // for each through the other lines: below the lowest such bit (or the
  // step's own) in contiguous runs.
  bool Apply(const BitStep& step, size_t base, uint64_t* block) const {
    const int local = group_.LocalBit(step.bit);
    const size_t half = size_t(1) << std::max(0, local - WordBits);
    const Neighbours at = Locate(step, base);
    const size_t words = (size_t(LineWords) << group_.windowBits);
    const size_t fixed = at.inside | at.centreMask, span = fixed | (local >= LineBits ? half : 0);
    const size_t run = span != 0 ? size_t(1) << std::countr_zero(span) : words;
    const size_t free = (words - 1) & ~span & ~(run - 1);
    uint64_t any = 0;
    size_t c = 0;
    do {
      const int live = at.outLive + std::popcount(c & at.inside);
      const int centre = at.centreMask != 0 ? int((c & at.centreMask) != 0) : at.outCentre;
      any |= Update(local, block + c, half, run, free, step.table->keeps[centre][live]);
      c = (c - fixed) & fixed;
    } while (c != 0);
    return any != 0;
  }

  // The update for where the step's pair lies: in two lines, in one line or in
  // one word. Returns the states left, or'ed together.
  static uint64_t Update(int local, uint64_t* at, size_t half, size_t run, size_t free,
                         const uint64_t (&keep)[4][LineWords]) {
    if (local >= LineBits) return Pairs(at, half, run, free, keep);
    if (local >= WordBits) return InLine(at, int(half), run, free, keep);
    return InWord(at, 1 << local, run, free, keep);
  }

  // The three updates below are the sweep's inner loops: each has a copy for
  // 256-bit vectors, chosen at run time where the processor has them. Each
  // goes through the run starts f among the subsets of `free` and the `run`
  // words from each, a whole number of lines.

  // Applies `line` to the first word of every such line and ors what it
  // returns.
  template <class Line>
  [[gnu::always_inline]] static uint64_t EachLine(size_t run, size_t free, Line&& line) {
    uint64_t any = 0;
    size_t f = 0;
    do {
      for (size_t i = f; i < f + run; i += LineWords) any |= line(i);
      f = (f - free) & free;
    } while (f != 0);
    return any;
  }

  // Words x (dropped cell dead) and y = x + half (dropped cell live) become
  // the states with the added cell dead and live.
  [[gnu::target_clones("avx2", "default")]] static uint64_t Pairs(
      uint64_t* at, size_t half, size_t run, size_t free, const uint64_t (&keep)[4][LineWords]) {
    return EachLine(run, free, [&](size_t i) {
      uint64_t* __restrict x = at + i;
      uint64_t* __restrict y = at + i + half;
      uint64_t any = 0;
      for (int l = 0; l < LineWords; ++l) {
        const uint64_t dead = (x[l] & keep[0][l]) | (y[l] & keep[1][l]);
        const uint64_t alive = (x[l] & keep[2][l]) | (y[l] & keep[3][l]);
        x[l] = dead;
        y[l] = alive;
        any |= dead | alive;
      }
      return any;
    });
  }

  // The same with the pair in one line, `half` words apart.
  [[gnu::target_clones("avx2", "default")]] static uint64_t InLine(
      uint64_t* at, int half, size_t run, size_t free, const uint64_t (&keep)[4][LineWords]) {
    return EachLine(run, free, [&](size_t i) {
      uint64_t* line = at + i;
      uint64_t any = 0;
      for (int l = 0; l < LineWords; ++l) {
        if ((l & half) != 0) continue;
        const uint64_t x = line[l], y = line[l + half];
        const uint64_t dead = (x & keep[0][l]) | (y & keep[1][l]);
        const uint64_t alive = (x & keep[2][l]) | (y & keep[3][l]);
        line[l] = dead;
        line[l + half] = alive;
        any |= dead | alive;
      }
      return any;
    });
  }

  // The same with the pair in one word, positions `shift` apart.
  [[gnu::target_clones("avx2", "default")]] static uint64_t InWord(
      uint64_t* at, int shift, size_t run, size_t free, const uint64_t (&keep)[4][LineWords]) {
    return EachLine(run, free, [&](size_t i) {
      uint64_t* line = at + i;
      uint64_t any = 0;
      for (int l = 0; l < LineWords; ++l) {
        const uint64_t x = line[l], y = line[l] >> shift;
        const uint64_t w =
            (x & keep[0][l]) | (y & keep[1][l]) | (((x & keep[2][l]) | (y & keep[3][l])) << shift);
        line[l] = w;
        any |= w;
      }
      return any;
    });
  }

  uint64_t* words_;
  const Group& group_;
  std::vector<int> outerBits_;
  std::vector<char> kept_[2];
};

}  // namespace

BitSweep::BitSweep(int width, int height, std::vector<uint8_t> values, std::function<bool()> stop)
    : width_(width), height_(height), stop_(std::move(stop)) {
  {
    const std::vector<uint8_t> checked =
        CheckedBoxValues(width, height, std::move(values), MaxWidth, "a box tested for parents");
    values_.assign(checked.begin(), checked.end());
  }
  columns_ = width + 2;
  frontier_ = 2 * columns_ + 2;
  indexBits_ = std::max(frontier_, LineBits);
  cells_ = size_t(height + 2) * size_t(columns_);
  tables_.resize(size_t(frontier_) * 3);
  const size_t bytes = StateBytes(width);
  wordCount_ = bytes / sizeof(uint64_t);
  words_ = static_cast<uint64_t*>(AllocateLargeArray(bytes));
  Held(bytes);
}

BitSweep::~BitSweep() {
  FreeLargeArray(words_);
}

size_t BitSweep::StateBytes(int width) {
  return (size_t(1) << std::max(2 * (width + 2) + 2, LineBits)) / 8;
}

bool BitSweep::Decides(size_t n) const {
  return n % size_t(columns_) >= 2;
}

void BitSweep::Held(size_t bytes) {
  heldBytes_ += bytes;
  peakBytes_ = std::max(peakBytes_, heldBytes_);
}

const BitSweep::StepTable& BitSweep::TableOf(size_t n) {
  const size_t g = size_t(columns_), f = size_t(frontier_);
  const size_t i = n / g, j = n % g;
  const int value = Decides(n) ? int(values_[(i - 2) * size_t(width_) + (j - 2)]) : -1;
  std::unique_ptr<StepTable>& table = tables_[n % f * 3 + size_t(value + 1)];
  if (!table) {
    BitStep s;
    s.bit = int(n % f);
    s.centre = int((n - g - 1) % f);
    const size_t back[6] = {1, 2, g, g + 2, 2 * g, 2 * g + 1};
    for (int k = 0; k < 6; ++k) s.others[k] = int((n - back[k]) % f);
    table = std::make_unique<StepTable>();
    BuildKeeps(s, value, *table);
    Held(sizeof(StepTable));
  }
  return *table;
}

void BitSweep::Reset() {
  std::fill(words_, words_ + wordCount_, ~uint64_t(0));
  position_ = size_t(frontier_);
}

std::optional<size_t> BitSweep::Sweep(size_t end) {
  const size_t g = size_t(columns_);
  auto bitOf = [&](size_t cell) { return int(cell % size_t(frontier_)); };
  auto makeStep = [&](size_t n) {
    BitStep s;
    s.n = n;
    s.bit = bitOf(n);
    s.centre = bitOf(n - g - 1);
    const size_t back[6] = {1, 2, g, g + 2, 2 * g, 2 * g + 1};
    for (int k = 0; k < 6; ++k) s.others[k] = bitOf(n - back[k]);
    s.table = &TableOf(n);
    return s;
  };
  for (size_t& n = position_; n < end;) {
    if (stop_ && stop_()) throw SweepStopped();
    Group group;
    group.windowBits = std::min(BlockBits - LineBits, indexBits_ - LineBits);
    const int first = bitOf(n);
    group.window = first < LineBits ? LineBits : std::min(first, indexBits_ - group.windowBits);
    for (; n < end && group.Takes(bitOf(n)); ++n) group.steps.push_back(makeStep(n));
    const std::vector<bool> any = Pass(words_, indexBits_, group).Run();
    stepsApplied_ += group.steps.size();
    for (size_t k = 0; k < any.size(); ++k)
      if (!any[k]) return group.steps[k].n;
  }
  return std::nullopt;
}

std::optional<size_t> BitSweep::EmptiedAt() {
  Reset();
  const std::optional<size_t> n = Sweep(cells_);
  if (!n) return std::nullopt;
  const size_t g = size_t(columns_);
  return (*n / g - 2) * size_t(width_) + (*n % g - 2);
}

bool BitSweep::Holds(size_t n, const std::vector<bool>& cells) const {
  const size_t g = size_t(columns_);
  const size_t block[8] = {n - 2 * g - 2, n - 2 * g - 1, n - 2 * g, n - g - 2,
                           n - g,         n - 2,         n - 1,     n};
  int live = 0;
  for (const size_t b : block) live += cells[b];
  const size_t i = n / g, j = n % g;
  return int(NextAlive(cells[n - g - 1], live)) == int(values_[(i - 2) * size_t(width_) + (j - 2)]);
}

bool BitSweep::Has(size_t state) const {
  return (words_[state >> WordBits] >> (state & 63) & 1) != 0;
}

bool BitSweep::ChooseBack(size_t from, size_t next, std::vector<bool>& cells) const {
  const size_t f = size_t(frontier_);
  for (const bool v : {false, true}) {
    cells[next] = v;
    if (Decides(next + f) && !Holds(next + f, cells)) continue;
    if (next > from) {
      if (ChooseBack(from, next - 1, cells)) return true;
      continue;
    }
    size_t state = 0;
    for (size_t k = from; k < from + f; ++k) state |= size_t(cells[k]) << (k % f);
    if (Has(state)) return true;
  }
  return false;
}

std::vector<BitSweep::Stretch> BitSweep::WalkStretches() const {
  const size_t f = size_t(frontier_);
  std::vector<Stretch> walk;
  for (size_t last = cells_ - 1; last >= f;) {
    const size_t start = last >= f - 1 + WalkSteps ? last - WalkSteps : f - 1;
    walk.push_back({start + 1, last});
    last = start;
  }
  std::reverse(walk.begin(), walk.end());
  return walk;
}

size_t BitSweep::Parts(size_t n, size_t free) {
  // With d levels of k parts, a path keeps d (k - 1) copies and reaches k^d
  // stretches; the fewest levels mean the fewest passes.
  for (size_t d = 1; d <= free; ++d) {
    const size_t k = free / d + 1;
    size_t reach = 1;
    for (size_t level = 0; level < d && reach < n; ++level) reach *= k;
    if (reach >= n) return std::min(k, n);
  }
  return 2;
}

void BitSweep::Restore(const uint64_t* copy, size_t position) {
  if (position_ == position) return;
  if (copy == nullptr) {
    Reset();
  } else {
    std::copy(copy, copy + wordCount_, words_);
    position_ = position;
  }
}

std::vector<size_t> BitSweep::LayCopies(const std::vector<Stretch>& walk, size_t lo, size_t hi,
                                        size_t slot) {
  const size_t n = hi - lo, k = Parts(n, slots_ - slot);
  std::vector<size_t> bounds;
  for (size_t part = 0; part <= k; ++part) bounds.push_back(lo + n * part / k);
  for (size_t part = 1; part < k; ++part) {
    Sweep(walk[bounds[part]].position);
    std::copy(words_, words_ + wordCount_, Slot(slot + part - 1));
  }
  return bounds;
}

void BitSweep::WalkBack(const std::vector<Stretch>& walk, size_t lo, size_t hi,
                        const uint64_t* start, size_t slot, std::vector<bool>& cells) {
  const size_t f = size_t(frontier_);
  auto choose = [&](size_t at) {
    Sweep(walk[at].position);
    if (!ChooseBack(walk[at].position - f, walk[at].last - f, cells))
      throw std::logic_error("BitSweep: a surviving state has no way back");
  };
  if (hi - lo == 1 || slot == slots_) {
    // No room for copies: each stretch is reached from the start again.
    for (size_t at = hi; at-- > lo;) {
      Restore(start, walk[lo].position);
      choose(at);
    }
    return;
  }
  Restore(start, walk[lo].position);
  const std::vector<size_t> bounds = LayCopies(walk, lo, hi, slot);
  for (size_t part = bounds.size() - 1; part-- > 0;)
    WalkBack(walk, bounds[part], bounds[part + 1], part == 0 ? start : Slot(slot + part - 1),
             slot + part, cells);
}

std::optional<std::vector<uint8_t>> BitSweep::Predecessor() {
  const size_t f = size_t(frontier_);
  const std::vector<Stretch> walk = WalkStretches();
  // Copies of the set, no more than the walk can use.
  slots_ = std::min(WitnessCheckpointBytes / StateBytes(width_), walk.size());
  std::unique_ptr<void, void (*)(void*)> copies(
      slots_ == 0 ? nullptr : AllocateLargeArray(slots_ * StateBytes(width_)), FreeLargeArray);
  copies_ = static_cast<uint64_t*>(copies.get());
  Held(slots_ * StateBytes(width_));
  // The pass that finds the final set lays the first level of copies.
  Reset();
  const std::vector<size_t> bounds =
      slots_ == 0 ? std::vector<size_t>{0, walk.size()} : LayCopies(walk, 0, walk.size(), 0);
  if (Sweep(cells_)) return std::nullopt;
  size_t state = 0;
  while (words_[state >> WordBits] == 0) state += 64;
  state += size_t(std::countr_zero(words_[state >> WordBits]));
  std::vector<bool> cells(cells_, false);
  for (size_t k = cells_ - f; k < cells_; ++k) cells[k] = (state >> (k % f) & 1) != 0;
  for (size_t part = bounds.size() - 1; part-- > 0;)
    WalkBack(walk, bounds[part], bounds[part + 1], part == 0 ? nullptr : Slot(part - 1), part,
             cells);
  return std::vector<uint8_t>(cells.begin(), cells.end());
}

namespace {

void CheckSize(int width, int height, const std::vector<uint8_t>& values) {
  if (width < 1 || height < 1 || values.size() != size_t(width) * size_t(height))
    throw std::invalid_argument("a " + std::to_string(width) + " x " + std::to_string(height) +
                                " box cannot have " + std::to_string(values.size()) + " values");
}

std::vector<uint8_t> Transposed(int width, int height, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> t(values.size());
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      t[size_t(col) * size_t(height) + size_t(row)] =
          values[size_t(row) * size_t(width) + size_t(col)];
  return t;
}

}  // namespace

bool BoxHasParent(int width, int height, const std::vector<uint8_t>& values,
                  const std::function<bool()>& stop) {
  CheckSize(width, height, values);
  // The sweep keeps the values as bits: the transposed copy lives only while
  // it is built.
  if (width > height)
    return !BitSweep(height, width, Transposed(width, height, values), stop).EmptiedAt();
  return !BitSweep(width, height, values, stop).EmptiedAt();
}

std::optional<std::vector<uint8_t>> BoxPredecessor(int width, int height,
                                                   const std::vector<uint8_t>& values,
                                                   const std::function<bool()>& stop) {
  CheckSize(width, height, values);
  if (width > height) {
    std::optional<std::vector<uint8_t>> side =
        BitSweep(height, width, Transposed(width, height, values), stop).Predecessor();
    if (side) *side = Transposed(height + 2, width + 2, *side);
    return side;
  }
  return BitSweep(width, height, values, stop).Predecessor();
}

}  // namespace tovrel
