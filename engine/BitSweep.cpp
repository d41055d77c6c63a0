#include "BitSweep.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace tovrel {

namespace {

// Index bits below WordBits select a bit of a 64-bit word; those below
// LineBits a bit of a 64-byte cache line, which every block holds whole. A
// block of 2^BlockBits states (256 KiB) fits the core's second-level cache.
constexpr int WordBits = 6;
constexpr int LineBits = 9;
constexpr int BlockBits = 21;
// The most steps the walk back searches at once: at most 2^WalkSteps choices.
constexpr size_t WalkSteps = 20;
constexpr size_t HugePage = size_t(2) << 20;

// Per bit of a word index: the positions whose bit is 0.
constexpr uint64_t LowerHalf[WordBits] = {0x5555555555555555u, 0x3333333333333333u,
                                          0x0F0F0F0F0F0F0F0Fu, 0x00FF00FF00FF00FFu,
                                          0x0000FFFF0000FFFFu, 0x00000000FFFFFFFFu};

bool NextAlive(int centre, int live) {
  return live == 3 || (centre != 0 && live == 2);
}

// Generation-0 cell n of the sweep: the box cell whose block it completes and
// the index bits its step reads.
struct BitStep {
  size_t n = 0;
  int bit = 0;           // shared by the added and the dropped cell
  bool decides = false;  // whether a box cell's block is complete
  int centre = 0;        // bit of the box cell itself in generation 0
  int others[6] = {};    // its neighbours other than the added and dropped cells
  // By the centre and the live count of the neighbours held outside the word:
  // per word position, whether (added, dropped) = (a, d) keeps the demanded
  // value, at [a * 2 + d]. For a step on a bit inside the word, only the
  // positions where that bit is 0 are set.
  uint64_t keeps[2][7][4] = {};
};

void BuildKeeps(BitStep& s, int value) {
  const bool centreInWord = s.centre < WordBits;
  const uint64_t positions = s.bit < WordBits ? LowerHalf[s.bit] : ~uint64_t(0);
  for (int outCentre = 0; outCentre < 2; ++outCentre)
    for (int outLive = 0; outLive < 7; ++outLive)
      for (int p = 0; p < 64; ++p) {
        int live = outLive;
        for (const int o : s.others)
          if (o < WordBits) live += p >> o & 1;
        const int centre = centreInWord ? p >> s.centre & 1 : outCentre;
        for (int a = 0; a < 2; ++a)
          for (int d = 0; d < 2; ++d)
            if (!s.decides || int(NextAlive(centre, live + a + d)) == value)
              s.keeps[outCentre][outLive][a * 2 + d] |= uint64_t(1) << p;
      }
  for (auto& byCentre : s.keeps)
    for (auto& byLive : byCentre)
      for (uint64_t& k : byLive) k &= positions;
}

// A run of steps whose bits all lie in the block bits: the lowest `line` and
// the window's from `window` up.
struct Group {
  int line = LineBits;
  int window = 0;
  int windowBits = 0;
  std::vector<BitStep> steps;

  // The bit's place in a block's states, or -1 for a bit fixed per block.
  int LocalBit(int bit) const {
    if (bit < line) return bit;
    if (bit >= window && bit < window + windowBits) return line + bit - window;
    return -1;
  }
  size_t BlockWords() const { return size_t(1) << (line - WordBits + windowBits); }
};

// One pass over the set applying a group of steps, block by block.
class Pass {
 public:
  Pass(uint64_t* words, int frontier, const Group& group) : words_(words), group_(group) {
    for (int b = group.line; b < frontier; ++b)
      if (group.LocalBit(b) < 0) outerBits_.push_back(b);
    for (auto& f : kept_) f.assign(group.steps.size(), 0);
  }

  // Applies the group to every block, on two threads when there are blocks
  // enough. Returns per step whether any state is left after it.
  std::vector<bool> Run() {
    const size_t blocks = size_t(1) << outerBits_.size();
    if (blocks < 4) {
      Blocks(0, 0, blocks);
    } else {
      std::thread second([&] { Blocks(1, blocks / 2, blocks); });
      Blocks(0, 0, blocks / 2);
      second.join();
    }
    std::vector<bool> any(group_.steps.size());
    for (size_t k = 0; k < any.size(); ++k) any[k] = kept_[0][k] || kept_[1][k];
    return any;
  }

 private:
  void Blocks(int thread, size_t from, size_t to) {
    std::vector<uint64_t> block(group_.BlockWords());
    for (size_t o = from; o < to; ++o) {
      size_t base = 0;  // word index of the block's first line
      for (size_t k = 0; k < outerBits_.size(); ++k)
        if (o >> k & 1) base |= size_t(1) << (outerBits_[k] - WordBits);
      // An empty block stays empty: nothing to apply or write back.
      if (!Gather(base, block.data())) continue;
      for (size_t k = 0; k < group_.steps.size(); ++k) {
        if (!Apply(group_.steps[k], base, block.data())) break;  // all zero now
        kept_[thread][k] = 1;
      }
      Scatter(base, block.data());
    }
  }

  size_t LineWords() const { return size_t(1) << (group_.line - WordBits); }

  bool Gather(size_t base, uint64_t* block) const {
    const size_t lines = size_t(1) << group_.windowBits, width = LineWords();
    uint64_t any = 0;
    for (size_t e = 0; e < lines; ++e) {
      const uint64_t* src = words_ + base + (e << (group_.window - WordBits));
      for (size_t l = 0; l < width; ++l) {
        block[e * width + l] = src[l];
        any |= src[l];
      }
    }
    return any != 0;
  }

  void Scatter(size_t base, const uint64_t* block) const {
    const size_t lines = size_t(1) << group_.windowBits, width = LineWords();
    for (size_t e = 0; e < lines; ++e) {
      uint64_t* dst = words_ + base + (e << (group_.window - WordBits));
      for (size_t l = 0; l < width; ++l) dst[l] = block[e * width + l];
    }
  }

  // One step on a block; returns whether any state is left in it. The kept
  // pairs depend on the centre and the other six neighbours: those inside a
  // word are in the step's masks, those outside the block are fixed for it.
  // The step goes through the values of the neighbour bits that select words
  // of the block, and for each through the other words: below the lowest such
  // bit (or the step's own) in contiguous runs.
  bool Apply(const BitStep& step, size_t base, uint64_t* block) const {
    const int local = group_.LocalBit(step.bit);
    const size_t half = local >= WordBits ? size_t(1) << (local - WordBits) : 0;
    size_t inside = 0, centreMask = 0;
    int outLive = 0, outCentre = 0;
    auto place = [&](int bit, size_t& mask, int& outside) {
      if (bit < WordBits) return;
      const int l = group_.LocalBit(bit);
      if (l >= 0)
        mask |= size_t(1) << (l - WordBits);
      else
        outside += int(base >> (bit - WordBits) & 1);
    };
    for (const int o : step.others) place(o, inside, outLive);
    place(step.centre, centreMask, outCentre);

    const size_t words = group_.BlockWords();
    const size_t fixed = inside | centreMask, span = fixed | half;
    const size_t run = span != 0 ? size_t(1) << std::countr_zero(span) : words;
    const size_t free = (words - 1) & ~span & ~(run - 1);
    const int shift = step.bit < WordBits ? 1 << step.bit : 0;
    uint64_t any = 0;
    size_t c = 0;
    do {
      const int live = outLive + std::popcount(c & inside);
      const int centre = centreMask != 0 ? int((c & centreMask) != 0) : outCentre;
      const uint64_t* keep = step.keeps[centre][live];
      size_t f = 0;
      do {
        any |= half != 0 ? Pairs(block + c + f, half, run, keep)
                         : InWord(block + c + f, shift, run, keep);
        f = (f - free) & free;
      } while (f != 0);
      c = (c - fixed) & fixed;
    } while (c != 0);
    return any != 0;
  }

  // Words x = at[i] (dropped cell dead) and y = at[i + half] (dropped cell
  // live) become the states with the added cell dead and live.
  static uint64_t Pairs(uint64_t* at, size_t half, size_t run, const uint64_t* keep) {
    const uint64_t k0 = keep[0], k1 = keep[1], k2 = keep[2], k3 = keep[3];
    uint64_t any = 0;
    for (size_t i = 0; i < run; ++i) {
      const uint64_t x = at[i], y = at[i + half];
      const uint64_t dead = (x & k0) | (y & k1), alive = (x & k2) | (y & k3);
      at[i] = dead;
      at[i + half] = alive;
      any |= dead | alive;
    }
    return any;
  }

  // The same with the pair inside each word: positions `shift` apart.
  static uint64_t InWord(uint64_t* at, int shift, size_t run, const uint64_t* keep) {
    const uint64_t k0 = keep[0], k1 = keep[1], k2 = keep[2], k3 = keep[3];
    uint64_t any = 0;
    for (size_t i = 0; i < run; ++i) {
      const uint64_t x = at[i], y = at[i] >> shift;
      const uint64_t w = (x & k0) | (y & k1) | (((x & k2) | (y & k3)) << shift);
      at[i] = w;
      any |= w;
    }
    return any;
  }

  uint64_t* words_;
  const Group& group_;
  std::vector<int> outerBits_;
  std::vector<char> kept_[2];
};

}  // namespace

BitSweep::BitSweep(int width, int height, std::vector<uint8_t> values)
    : width_(width), height_(height), values_(std::move(values)) {
  if (width < 1 || height < 1 || width > MaxWidth)
    throw std::invalid_argument("a box tested for parents is 1 to " + std::to_string(MaxWidth) +
                                " cells wide and at least 1 high, not " + std::to_string(width) +
                                " x " + std::to_string(height));
  if (values_.size() != size_t(width) * size_t(height))
    throw std::invalid_argument("a " + std::to_string(width) + " x " + std::to_string(height) +
                                " box has " + std::to_string(size_t(width) * size_t(height)) +
                                " values, not " + std::to_string(values_.size()));
  for (uint8_t& v : values_) v = v ? 1 : 0;
  columns_ = width + 2;
  frontier_ = 2 * columns_ + 2;
  cells_ = size_t(height + 2) * size_t(columns_);
  const size_t bytes = StateBytes(width);
  wordCount_ = bytes / sizeof(uint64_t);
  const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  words_ = static_cast<uint64_t*>(std::aligned_alloc(HugePage, rounded));
  if (words_ == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Blocks are read a cache line at a time from far apart: large pages spare
  // most of the address translations.
  madvise(words_, rounded, MADV_HUGEPAGE);
#endif
}

BitSweep::~BitSweep() {
  std::free(words_);
}

size_t BitSweep::StateBytes(int width) {
  return (size_t(1) << (2 * (width + 2) + 2)) / 8;
}

bool BitSweep::Decides(size_t n) const {
  return n % size_t(columns_) >= 2;
}

std::optional<size_t> BitSweep::Sweep(size_t end) {
  std::fill(words_, words_ + wordCount_, ~uint64_t(0));
  const size_t g = size_t(columns_);
  auto bitOf = [&](size_t cell) { return int(cell % size_t(frontier_)); };
  auto makeStep = [&](size_t n) {
    BitStep s;
    s.n = n;
    s.bit = bitOf(n);
    s.decides = Decides(n);
    s.centre = bitOf(n - g - 1);
    const size_t back[6] = {1, 2, g, g + 2, 2 * g, 2 * g + 1};
    for (int k = 0; k < 6; ++k) s.others[k] = bitOf(n - back[k]);
    const size_t i = n / g, j = n % g;
    BuildKeeps(s, s.decides ? values_[(i - 2) * size_t(width_) + (j - 2)] : 0);
    return s;
  };
  for (size_t n = size_t(frontier_); n < end;) {
    Group group;
    group.line = std::min(LineBits, frontier_);
    group.windowBits = std::min(BlockBits - LineBits, frontier_ - group.line);
    const int first = bitOf(n);
    group.window = first < group.line ? group.line : std::min(first, frontier_ - group.windowBits);
    for (; n < end && group.LocalBit(bitOf(n)) >= 0; ++n) group.steps.push_back(makeStep(n));
    const std::vector<bool> any = Pass(words_, frontier_, group).Run();
    for (size_t k = 0; k < any.size(); ++k)
      if (!any[k]) return group.steps[k].n;
  }
  return std::nullopt;
}

std::optional<size_t> BitSweep::EmptiedAt() {
  const std::optional<size_t> n = Sweep(cells_);
  if (!n) return std::nullopt;
  const size_t g = size_t(columns_);
  return (*n / g - 2) * size_t(width_) + (*n % g - 2);
}

bool BitSweep::Holds(size_t n, const std::vector<uint8_t>& cells) const {
  const size_t g = size_t(columns_);
  const size_t block[8] = {n - 2 * g - 2, n - 2 * g - 1, n - 2 * g, n - g - 2,
                           n - g,         n - 2,         n - 1,     n};
  int live = 0;
  for (const size_t b : block) live += cells[b];
  const size_t i = n / g, j = n % g;
  return int(NextAlive(cells[n - g - 1], live)) == values_[(i - 2) * size_t(width_) + (j - 2)];
}

bool BitSweep::Has(size_t state) const {
  return (words_[state >> WordBits] >> (state & 63) & 1) != 0;
}

bool BitSweep::ChooseBack(size_t from, size_t next, std::vector<uint8_t>& cells) const {
  const size_t f = size_t(frontier_);
  for (uint8_t v = 0; v < 2; ++v) {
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

std::optional<std::vector<uint8_t>> BitSweep::Predecessor() {
  if (Sweep(cells_)) return std::nullopt;
  const size_t f = size_t(frontier_);
  size_t state = 0;
  while (words_[state >> WordBits] == 0) state += 64;
  state += size_t(std::countr_zero(words_[state >> WordBits]));
  std::vector<uint8_t> cells(cells_, 0);
  // Known so far: the cells from `end` - f + 1 to `end`.
  size_t end = cells_ - 1;
  for (size_t k = end + 1 - f; k <= end; ++k) cells[k] = uint8_t(state >> (k % f) & 1);
  while (end >= f) {
    const size_t start = end >= f - 1 + WalkSteps ? end - WalkSteps : f - 1;
    Sweep(start + 1);
    if (!ChooseBack(start + 1 - f, end - f, cells))
      throw std::logic_error("BitSweep: a surviving state has no way back");
    end = start;
  }
  return cells;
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

bool BoxHasParent(int width, int height, const std::vector<uint8_t>& values) {
  CheckSize(width, height, values);
  if (width > height) return BoxHasParent(height, width, Transposed(width, height, values));
  return !BitSweep(width, height, values).EmptiedAt();
}

std::optional<std::vector<uint8_t>> BoxPredecessor(int width, int height,
                                                   const std::vector<uint8_t>& values) {
  CheckSize(width, height, values);
  if (width > height) {
    std::optional<std::vector<uint8_t>> side =
        BoxPredecessor(height, width, Transposed(width, height, values));
    if (side) *side = Transposed(height + 2, width + 2, *side);
    return side;
  }
  return BitSweep(width, height, values).Predecessor();
}

}  // namespace tovrel
