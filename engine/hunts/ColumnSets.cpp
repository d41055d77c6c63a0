#include "hunts/ColumnSets.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace tovrel {
namespace {

// Index bit of each cell of the intermediate states. The two generation-0
// columns of the incoming set keep their places; the new column's first two
// rows take two spare bits and every later row takes the bit of the old
// column's row that has just been summed out, so the state width never grows.
struct Packing {
  int height;
  bool newerLow;  // the incoming set's packing, which fixes everything else
  int OldCol(int row) const { return newerLow ? height + 4 + row : row; }
  int MidCol(int row) const { return newerLow ? row : height + 4 + row; }
  int NewCol(int row) const { return newerLow ? height + 2 + row : row + 2; }
  // Processing order: downwards for one packing, upwards for the other.
  int RowAt(int k) const { return newerLow ? k + 1 : height - k; }
  // The old-column row summed out and the new-column row added at a row step.
  int Forgotten(int row) const { return newerLow ? row - 1 : row + 1; }
  int Added(int row) const { return newerLow ? row + 1 : row - 1; }
};

// Keeps bits 0, 4, 8, ... of x and packs them into the low 16 bits.
uint64_t GatherEveryFourth(uint64_t x) {
  x &= 0x1111111111111111ULL;
  x = (x | (x >> 3)) & 0x0303030303030303ULL;
  x = (x | (x >> 6)) & 0x000F000F000F000FULL;
  x = (x | (x >> 12)) & 0x000000FF000000FFULL;
  x = (x | (x >> 24)) & 0xFFFFULL;
  return x;
}

// Positions within a word whose bit `bit` is 0.
constexpr uint64_t LowHalfMask(int bit) {
  constexpr uint64_t masks[6] = {0x5555555555555555ULL, 0x3333333333333333ULL,
                                 0x0F0F0F0F0F0F0F0FULL, 0x00FF00FF00FF00FFULL,
                                 0x0000FFFF0000FFFFULL, 0x00000000FFFFFFFFULL};
  return masks[bit];
}

}  // namespace

bool IsPalindromic(uint32_t column, int height) {
  for (int r = 0; r < height / 2; ++r)
    if (((column >> r) & 1) != ((column >> (height - 1 - r)) & 1)) return false;
  return true;
}

uint32_t ReversedColumn(uint32_t column, int rows) {
  uint32_t reversed = 0;
  for (int r = 0; r < rows; ++r) reversed |= ((column >> r) & 1) << (rows - 1 - r);
  return reversed;
}

ColumnSet::ColumnSet(int height, bool newerLow)
    : height_(height), newerLow_(newerLow), words_(size_t{1} << (2 * height - 2), 0) {}

void ColumnSet::Reset(int height, bool newerLow) {
  height_ = height;
  newerLow_ = newerLow;
  words_.assign(size_t{1} << (2 * height - 2), 0);
}

bool ColumnSet::Contains(uint32_t older, uint32_t newer) const {
  const int shift = height_ + 2;
  const uint64_t index =
      newerLow_ ? newer | (uint64_t(older) << shift) : older | (uint64_t(newer) << shift);
  return (words_[index >> 6] >> (index & 63)) & 1;
}

size_t ColumnSet::Count() const {
  size_t n = 0;
  for (uint64_t w : words_) n += size_t(std::popcount(w));
  return n;
}

bool ColumnSet::Empty() const {
  return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
}

uint64_t ColumnSet::Hash() const {
  uint64_t h = 0x243F6A8885A308D3ULL ^ uint64_t(newerLow_);
  for (uint64_t w : words_) {
    h ^= w + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDULL;
  }
  return h ^ (h >> 29);
}

bool ColumnSet::SubsetOf(const ColumnSet& other) const {
  for (size_t i = 0; i < words_.size(); ++i)
    if (words_[i] & ~other.words_[i]) return false;
  return true;
}

SelfJoin::SelfJoin(int height, PairImage image)
    : height_(height), image_(image), reversed_(size_t{1} << (height + 2)) {
  for (uint32_t c = 0; c < reversed_.size(); ++c) reversed_[c] = ReversedColumn(c, height + 2);
}

size_t SelfJoin::Count(const ColumnSet& pairs, const ColumnSet& images, size_t limit) const {
  if (pairs.Height() != height_ || images.Height() != height_)
    throw std::invalid_argument("column set of another height");
  const int shift = height_ + 2;
  const uint64_t low = (uint64_t{1} << shift) - 1;
  size_t n = 0;
  const std::vector<uint64_t>& words = pairs.Words();
  for (size_t w = 0; w < words.size(); ++w)
    for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
      const uint64_t index = w * 64 + uint64_t(std::countr_zero(bits));
      uint32_t older = uint32_t(index >> shift), newer = uint32_t(index & low);
      if (!pairs.NewerLow()) std::swap(older, newer);
      const bool joined = image_ == PairImage::Mirror
                              ? images.Contains(newer, older)
                              : images.Contains(reversed_[newer], reversed_[older]);
      if (joined && ++n >= limit) return n;
    }
  return n;
}

ColumnStepper::ColumnStepper(int height) : height_(height) {
  if (height < MinColumnHeight || height > MaxColumnHeight)
    throw std::invalid_argument("column sets take heights from " + std::to_string(MinColumnHeight) +
                                " to " + std::to_string(MaxColumnHeight) + ", not " +
                                std::to_string(height));
  work_.assign(size_t{1} << (2 * height), 0);
  BuildCellSteps();
}

void ColumnStepper::BuildCellSteps() {
  for (int packing = 0; packing < 2; ++packing) {
    const Packing p{height_, packing == 1};
    for (int k = 0; k < height_; ++k)
      steps_[packing].push_back(BuildCellStep(p.newerLow, p.RowAt(k)));
  }
}

ColumnStepper::CellStep ColumnStepper::BuildCellStep(bool newerLow, int row) const {
  const Packing p{height_, newerLow};
  CellStep step{};
  step.swapBit = p.OldCol(p.Forgotten(row));

  // The bits above the word offset that the cell reads, gathered into a key.
  std::vector<int> high;
  for (int d = -1; d <= 1; ++d)
    for (int bit : {p.OldCol(row + d), p.MidCol(row + d), p.NewCol(row + d)})
      if (bit >= 6 && bit != step.swapBit) high.push_back(bit);
  std::sort(high.begin(), high.end());
  int keyBits = 0;
  for (size_t i = 0; i < high.size();) {
    size_t j = i + 1;
    while (j < high.size() && high[j] == high[j - 1] + 1) ++j;
    if (step.runCount == 3) throw std::logic_error("column step key needs more than three runs");
    step.runShift[step.runCount] = high[i] - 6;
    step.runBits[step.runCount] = int(j - i);
    step.runDest[step.runCount] = keyBits;
    keyBits += int(j - i);
    ++step.runCount;
    i = j;
  }

  for (auto& m : step.masks) m.assign((size_t{1} << keyBits) * 4, 0);
  for (uint64_t key = 0; key < (uint64_t{1} << keyBits); ++key) {
    uint64_t wordIndex = 0;
    for (int r = 0; r < step.runCount; ++r)
      wordIndex |= ((key >> step.runDest[r]) & ((uint64_t{1} << step.runBits[r]) - 1))
                   << step.runShift[r];
    for (int old = 0; old < 2; ++old)
      for (int added = 0; added < 2; ++added)
        for (int i = 0; i < 64; ++i) {
          if (step.swapBit < 6 && ((i >> step.swapBit) & 1)) continue;
          const uint64_t index = (wordIndex << 6) | uint64_t(i);
          auto bit = [&](int b) { return int((index >> b) & 1); };
          auto oldCell = [&](int r) { return r == p.Forgotten(row) ? old : bit(p.OldCol(r)); };
          auto newCell = [&](int r) { return r == p.Added(row) ? added : bit(p.NewCol(r)); };
          int around = bit(p.MidCol(row - 1)) + bit(p.MidCol(row + 1));
          for (int d = -1; d <= 1; ++d) around += oldCell(row + d) + newCell(row + d);
          const int alive = bit(p.MidCol(row));
          const int next = alive ? InSurviveSet(around) : InBirthSet(around);
          step.masks[next][key * 4 + size_t(old * 2 + added)] |= uint64_t{1} << i;
        }
  }
  return step;
}

ColumnSet ColumnStepper::Full() const {
  ColumnSet set(height_, true);
  std::fill(set.Words().begin(), set.Words().end(), ~uint64_t{0});
  return set;
}

// Copies the set into the intermediate states, with the new column's two spare
// bits (index bits H + 2 and H + 3) free.
void ColumnStepper::Expand(const ColumnSet& in, std::vector<uint64_t>& work) const {
  const uint64_t lowMask = (uint64_t{1} << (height_ - 4)) - 1;
  const std::vector<uint64_t>& src = in.Words();
  for (uint64_t w = 0; w < work.size(); ++w) work[w] = src[(w & lowMask) | ((w >> 2) & ~lowMask)];
}

// For every state, sums out the forgotten old cell and adds the new cell,
// keeping the states whose middle cell becomes `target`. Both cells share
// one index bit, so states pair up on that bit; `dst` may be `src`.
void ColumnStepper::ApplyCell(const CellStep& step, int target, const std::vector<uint64_t>& src,
                              std::vector<uint64_t>& dst) const {
  const uint64_t* masks = step.masks[target].data();
  auto keyOf = [&](uint64_t w) {
    uint64_t key = 0;
    for (int r = 0; r < step.runCount; ++r)
      key |= ((w >> step.runShift[r]) & ((uint64_t{1} << step.runBits[r]) - 1)) << step.runDest[r];
    return key;
  };
  const uint64_t n = src.size();
  if (step.swapBit >= 6) {
    const uint64_t half = uint64_t{1} << (step.swapBit - 6);
    for (uint64_t base = 0; base < n; base += 2 * half)
      for (uint64_t w0 = base; w0 < base + half; ++w0) {
        const uint64_t* m = masks + keyOf(w0) * 4;
        const uint64_t x0 = src[w0], x1 = src[w0 + half];
        dst[w0] = (x0 & m[0]) | (x1 & m[2]);
        dst[w0 + half] = (x0 & m[1]) | (x1 & m[3]);
      }
  } else {
    const int shift = 1 << step.swapBit;
    const uint64_t lowHalf = LowHalfMask(step.swapBit);
    for (uint64_t w = 0; w < n; ++w) {
      const uint64_t* m = masks + keyOf(w) * 4;
      const uint64_t x0 = src[w] & lowHalf, x1 = (src[w] >> shift) & lowHalf;
      dst[w] = ((x0 & m[0]) | (x1 & m[2])) | (((x0 & m[1]) | (x1 & m[3])) << shift);
    }
  }
}

// Sums out the old column's two remaining rows and packs the result.
void ColumnStepper::Collapse(bool newerLowIn, const std::vector<uint64_t>& work,
                             ColumnSet& out) const {
  out.Reset(height_, !newerLowIn);
  std::vector<uint64_t>& dst = out.Words();
  const uint64_t q = dst.size();
  if (newerLowIn) {
    // The old column's last rows are the two top index bits.
    for (uint64_t w = 0; w < q; ++w)
      dst[w] = work[w] | work[w + q] | work[w + 2 * q] | work[w + 3 * q];
  } else {
    // They are the two lowest index bits: keep every fourth bit.
    for (uint64_t w = 0; w < work.size(); ++w) {
      const uint64_t x = work[w];
      dst[w >> 2] |= GatherEveryFourth(x | (x >> 1) | (x >> 2) | (x >> 3)) << ((w & 3) * 16);
    }
  }
}

void ColumnStepper::Step(const ColumnSet& in, uint32_t column, ColumnSet& out) {
  if (in.Height() != height_) throw std::invalid_argument("column set of another height");
  Expand(in, work_);
  const Packing p{height_, in.NewerLow()};
  const std::vector<CellStep>& steps = steps_[in.NewerLow() ? 1 : 0];
  for (int k = 0; k < height_; ++k)
    ApplyCell(steps[size_t(k)], int((column >> (p.RowAt(k) - 1)) & 1), work_, work_);
  Collapse(in.NewerLow(), work_, out);
}

bool ColumnStepper::StepAll(const ColumnSet& in,
                            const std::function<bool(uint32_t, const ColumnSet&)>& visit,
                            ColumnLetters letters) {
  if (in.Height() != height_) throw std::invalid_argument("column set of another height");
  levels_.resize(size_t(height_) + 1);
  for (auto& level : levels_) level.resize(work_.size());
  Expand(in, levels_[0]);
  ColumnSet out;
  return StepFrom(in, 0, 0, out, visit, letters);
}

// Applies row step k under both target values to the states of level k, then
// goes on with each; after the last row every column has been visited. Rows
// are processed from one end, so the mirror row of step k is that of step
// H - 1 - k: for palindromic letters the second half of the rows copies the
// first.
bool ColumnStepper::StepFrom(const ColumnSet& in, int k, uint32_t column, ColumnSet& out,
                             const std::function<bool(uint32_t, const ColumnSet&)>& visit,
                             ColumnLetters letters) {
  if (k == height_) {
    Collapse(in.NewerLow(), levels_[size_t(k)], out);
    return visit(column, out);
  }
  const Packing p{height_, in.NewerLow()};
  const CellStep& step = steps_[in.NewerLow() ? 1 : 0][size_t(k)];
  const int row = p.RowAt(k) - 1;
  const bool copied = letters == ColumnLetters::Palindromic && k > height_ - 1 - k;
  const int mirrored = int((column >> (height_ - 1 - row)) & 1);
  for (int target = 0; target < 2; ++target) {
    if (copied && target != mirrored) continue;
    ApplyCell(step, target, levels_[size_t(k)], levels_[size_t(k) + 1]);
    if (!StepFrom(in, k + 1, column | (uint32_t(target) << row), out, visit, letters)) return false;
  }
  return true;
}

ColumnSet ColumnStepper::Step(const ColumnSet& in, uint32_t column) {
  ColumnSet out;
  Step(in, column, out);
  return out;
}

bool ColumnStepper::IsOrphan(const std::vector<uint32_t>& columns) {
  ColumnSet set = Full();
  ColumnSet next;
  for (uint32_t c : columns) {
    Step(set, c, next);
    std::swap(set, next);
    if (set.Empty()) return true;
  }
  return set.Empty();
}

}  // namespace tovrel
