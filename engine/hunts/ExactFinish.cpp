#include "hunts/ExactFinish.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>

#include "records/Global.h"

namespace tovrel {
namespace {

// The next state of a cell from its 3 x 3 block: bits 0-2 the left column's
// rows, 3-5 the middle column's, 6-8 the right column's, from the top.
constexpr std::array<uint8_t, 512> BlockNext() {
  std::array<uint8_t, 512> next{};
  for (int block = 0; block < 512; ++block) {
    int around = 0;
    for (int bit = 0; bit < 9; ++bit)
      if (bit != 4) around += (block >> bit) & 1;
    const bool alive = (block >> 4) & 1;
    next[size_t(block)] = uint8_t(alive ? InSurviveSet(around) : InBirthSet(around));
  }
  return next;
}

constexpr std::array<uint8_t, 512> NextOfBlock = BlockNext();

// Bits of a kill table row of one height and depth: one per sequence.
uint64_t RowBits(int height, int depth) {
  return uint64_t{1} << (height * depth);
}

uint64_t TableBits(int height, int depth) {
  return (uint64_t{1} << (2 * (height + 2))) * RowBits(height, depth);
}

// The pair's index in the table (older << (H + 2) | newer) from its index in
// a set of either packing.
uint64_t TablePair(const ColumnSet& set, uint64_t index) {
  if (set.NewerLow()) return index;
  const int shift = set.Height() + 2;
  const uint64_t low = (uint64_t{1} << shift) - 1;
  return ((index & low) << shift) | (index >> shift);
}

}  // namespace

uint32_t NextColumn(uint32_t a, uint32_t b, uint32_t c, int height) {
  uint32_t next = 0;
  for (int r = 0; r < height; ++r) {
    const uint32_t block = ((a >> r) & 7) | (((b >> r) & 7) << 3) | (((c >> r) & 7) << 6);
    next |= uint32_t(NextOfBlock[block]) << r;
  }
  return next;
}

int KillTableDepth(int height) {
  int depth = 0;
  while (TableBits(height, depth + 1) <= MaxKillTableBits) ++depth;
  return depth;
}

// Row of depth d for the pair (a, b): the block of target t holds, for every
// sequence s of d - 1 columns, whether every column c that turns b into t
// leaves a pair (b, c) that s empties. A target no c gives empties the pair
// at once, under every s.
KillTable::KillTable(int height, int depth) : height_(height), depth_(depth) {
  if (height < MinColumnHeight || height > MaxColumnHeight)
    throw std::invalid_argument("kill tables take heights from " + std::to_string(MinColumnHeight) +
                                " to " + std::to_string(MaxColumnHeight) + ", not " +
                                std::to_string(height));
  if (depth < 1 || TableBits(height, depth) > MaxKillTableBits)
    throw std::invalid_argument(
        "a kill table of height " + std::to_string(height) + " takes depths from 1 to " +
        std::to_string(KillTableDepth(height)) + ", not " + std::to_string(depth));
  const int columnBits = height + 2;
  const uint32_t columns = 1u << columnBits;
  const uint64_t pairs = uint64_t{1} << (2 * columnBits);
  const uint32_t targets = 1u << height;

  std::vector<uint64_t> previous;  // the rows of depth d - 1, none for d = 1
  for (int d = 1; d <= depth; ++d) {
    const uint64_t blockBits = RowBits(height, d - 1);
    const size_t rowWords = size_t((RowBits(height, d) + 63) / 64);
    const size_t prevWords = size_t((blockBits + 63) / 64);
    std::vector<uint64_t> rows(size_t(pairs) * rowWords, 0);
    std::vector<uint64_t> acc(size_t(targets) * prevWords);
    std::vector<uint8_t> seen(targets);
    const uint64_t blockMask = blockBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << blockBits) - 1;
    for (uint32_t a = 0; a < columns; ++a)
      for (uint32_t b = 0; b < columns; ++b) {
        std::fill(acc.begin(), acc.end(), ~uint64_t{0});
        std::fill(seen.begin(), seen.end(), 0);
        for (uint32_t c = 0; c < columns; ++c) {
          const uint32_t t = NextColumn(a, b, c, height);
          seen[t] = 1;
          if (d == 1) continue;
          const uint64_t* next = previous.data() + ((uint64_t(b) << columnBits) | c) * prevWords;
          uint64_t* block = acc.data() + size_t(t) * prevWords;
          for (size_t w = 0; w < prevWords; ++w) block[w] &= next[w];
        }
        uint64_t* row = rows.data() + ((uint64_t(a) << columnBits) | b) * rowWords;
        for (uint32_t t = 0; t < targets; ++t) {
          const uint64_t* block = acc.data() + size_t(t) * prevWords;
          if (d == 1) {
            if (!seen[t]) row[t / 64] |= uint64_t{1} << (t % 64);
          } else if (blockBits >= 64) {
            for (size_t w = 0; w < prevWords; ++w)
              row[t * prevWords + w] = seen[t] ? block[w] : ~uint64_t{0};
          } else {
            const uint64_t bits = seen[t] ? block[0] & blockMask : blockMask;
            const uint64_t offset = uint64_t(t) * blockBits;
            row[offset / 64] |= bits << (offset % 64);
          }
        }
      }
    previous = std::move(rows);
  }
  rows_ = std::move(previous);
  rowWords_ = size_t((RowBits(height, depth) + 63) / 64);
  acc_.resize(rowWords_);
}

std::optional<std::vector<uint32_t>> KillTable::Killer(const ColumnSet& set) const {
  if (set.Height() != height_) throw std::invalid_argument("column set of another height");
  const uint64_t rowBits = RowBits(height_, depth_);
  std::fill(acc_.begin(), acc_.end(), ~uint64_t{0});
  if (rowBits < 64) acc_[0] = (uint64_t{1} << rowBits) - 1;
  const std::vector<uint64_t>& words = set.Words();
  for (size_t w = 0; w < words.size(); ++w)
    for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
      const uint64_t* row = Row(TablePair(set, w * 64 + uint64_t(std::countr_zero(bits))));
      uint64_t any = 0;
      for (size_t i = 0; i < rowWords_; ++i) any |= (acc_[i] &= row[i]);
      if (!any) return std::nullopt;
    }
  for (size_t i = 0; i < rowWords_; ++i)
    if (acc_[i]) {
      uint64_t sequence = i * 64 + uint64_t(std::countr_zero(acc_[i]));
      std::vector<uint32_t> columns(static_cast<size_t>(depth_));
      for (int k = depth_ - 1; k >= 0; --k) {
        columns[size_t(k)] = uint32_t(sequence & ((uint64_t{1} << height_) - 1));
        sequence >>= height_;
      }
      return columns;
    }
  return std::nullopt;
}

ExactFinish::ExactFinish(int height) : ExactFinish(height, KillTableDepth(height)) {}

ExactFinish::ExactFinish(int height, int tableDepth) : height_(height) {
  if (tableDepth > 0) table_ = std::make_unique<KillTable>(height, tableDepth);
}

ColumnStepper& ExactFinish::StepperAt(int level) {
  while (steppers_.size() <= size_t(level))
    steppers_.push_back(std::make_unique<ColumnStepper>(height_));
  return *steppers_[size_t(level)];
}

std::optional<std::vector<uint32_t>> ExactFinish::Finish(const ColumnSet& set, int searchDepth,
                                                         const std::function<bool()>& stop) {
  if (set.Height() != height_) throw std::invalid_argument("column set of another height");
  std::vector<uint32_t> path;
  if (set.Empty()) return path;
  if (Search(set, 0, searchDepth, path, stop)) return path;
  return std::nullopt;
}

// Depth first: every column under the set step while levels remain, the
// table below them. Leaves `path` holding the finish when it returns true.
bool ExactFinish::Search(const ColumnSet& set, int level, int depth, std::vector<uint32_t>& path,
                         const std::function<bool()>& stop) {
  if (level == depth) {
    if (!table_) return false;
    std::optional<std::vector<uint32_t>> rest = table_->Killer(set);
    if (!rest) return false;
    path.insert(path.end(), rest->begin(), rest->end());
    return true;
  }
  bool found = false;
  StepperAt(level).StepAll(set, [&](uint32_t column, const ColumnSet& child) {
    ++steps_;
    path.push_back(column);
    if (child.Empty() || Search(child, level + 1, depth, path, stop)) {
      found = true;
      return false;
    }
    path.pop_back();
    return !stop();
  });
  return found;
}

}  // namespace tovrel
