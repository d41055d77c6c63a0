// The column-pair sets against a direct transfer over std::set, also for
// the orphan answer at a height where orphans exist.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "ColumnSetPairs.h"
#include "ColumnTransfer.h"
#include "Orphans.h"
#include "hunts/ColumnSets.h"

namespace tovrel {
namespace {

using Pairs = test::ColumnPairs;
using test::TransferDirectly;

struct StepCase {
  int height;
  int density;  // percent of pairs in the random starting set
  int columns;  // steps applied in a row, which alternates the packing
  uint32_t seed;
};

class ColumnStepTest : public ::testing::TestWithParam<StepCase> {};

// Several steps from a random set, each checked against the direct transfer
// from the previous set, so both packings and every row position are covered.
TEST_P(ColumnStepTest, MatchesDirectTransfer) {
  const StepCase c = GetParam();
  std::mt19937 rng(c.seed);
  ColumnStepper stepper(c.height);
  ColumnSet set = stepper.Full();
  for (uint64_t& w : set.Words()) {
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= uint64_t(int(rng() % 100) < c.density) << i;
    w = bits;
  }
  for (int k = 0; k < c.columns; ++k) {
    const uint32_t target = uint32_t(rng()) & ((1u << c.height) - 1);
    const Pairs expected = TransferDirectly(test::PairsOf(set), target, c.height);
    set = stepper.Step(set, target);
    ASSERT_EQ(test::PairsOf(set), expected) << "column " << k << " target " << target;
    ASSERT_EQ(set.Count(), expected.size());
    if (expected.empty()) break;
  }
}

// A random set of the case's height, in the packing of an even number of
// columns read or, for an odd one, of the other.
ColumnSet RandomSet(ColumnStepper& stepper, const StepCase& c) {
  std::mt19937 rng(c.seed);
  ColumnSet set = stepper.Full();
  for (uint64_t& w : set.Words()) w = uint64_t(rng()) | (uint64_t(rng()) << 32);
  if (c.columns % 2) set = stepper.Step(set, uint32_t(rng()) & ((1u << c.height) - 1));
  return set;
}

// Every column visited once, each giving the set a single step gives.
TEST_P(ColumnStepTest, SteppingUnderEveryColumnMatchesSingleSteps) {
  const StepCase c = GetParam();
  ColumnStepper stepper(c.height);
  const ColumnSet set = RandomSet(stepper, c);
  std::vector<ColumnSet> expected;
  for (uint32_t column = 0; column < (1u << c.height); ++column)
    expected.push_back(stepper.Step(set, column));
  std::vector<int> visits(expected.size(), 0);
  stepper.StepAll(set, [&](uint32_t column, const ColumnSet& out) {
    ++visits[column];
    EXPECT_TRUE(out == expected[column]) << "column " << column;
    return true;
  });
  EXPECT_EQ(visits, std::vector<int>(expected.size(), 1));
}

// With palindromic letters, exactly the columns that read the same from the
// top and from the bottom are visited, once each and with the single step's
// set, whichever packing the set is in.
TEST_P(ColumnStepTest, SteppingUnderPalindromicColumnsMatchesSingleSteps) {
  const StepCase c = GetParam();
  ColumnStepper stepper(c.height);
  const ColumnSet set = RandomSet(stepper, c);
  std::vector<int> visits(size_t{1} << c.height, 0);
  stepper.StepAll(
      set,
      [&](uint32_t column, const ColumnSet& out) {
        ++visits[column];
        EXPECT_TRUE(out == stepper.Step(set, column)) << "column " << column;
        return true;
      },
      ColumnLetters::Palindromic);
  int palindromes = 0;
  for (uint32_t column = 0; column < visits.size(); ++column) {
    bool same = true;
    for (int r = 0; r < c.height; ++r)
      same = same && ((column >> r) & 1) == ((column >> (c.height - 1 - r)) & 1);
    EXPECT_EQ(visits[column], same ? 1 : 0) << "column " << column;
    EXPECT_EQ(IsPalindromic(column, c.height), same) << "column " << column;
    palindromes += same;
  }
  EXPECT_EQ(palindromes, 1 << ((c.height + 1) / 2));
}

INSTANTIATE_TEST_SUITE_P(Heights, ColumnStepTest,
                         ::testing::Values(StepCase{4, 50, 4, 1}, StepCase{4, 5, 4, 2},
                                           StepCase{5, 30, 3, 3}, StepCase{5, 90, 3, 4},
                                           StepCase{6, 2, 2, 5}, StepCase{7, 1, 2, 6}));

// At a height where orphans exist, the orphan answer against the direct
// transfer: for an orphan, for it without its last column, and for it with
// single cells flipped, which leaves some of them orphans and not others.
class OrphanAnswer : public ::testing::TestWithParam<test::OrphanBox> {};

TEST_P(OrphanAnswer, AgreesWithTheDirectTransfer) {
  const test::OrphanBox& box = GetParam();
  std::vector<uint32_t> columns(size_t(box.width), 0);
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col)
      columns[size_t(col)] |= uint32_t(box.values[size_t(row * box.width + col)]) << row;
  std::vector<std::vector<uint32_t>> patterns = {columns, {columns.begin(), columns.end() - 1}};
  std::mt19937 rng(uint32_t(box.width));
  for (int flip = 0; flip < 3; ++flip) {
    patterns.push_back(columns);
    patterns.back()[rng() % columns.size()] ^= 1u << (rng() % uint32_t(box.height));
  }
  ColumnStepper stepper(box.height);
  std::set<bool> answers;
  for (const std::vector<uint32_t>& pattern : patterns) {
    const bool orphan = test::IsOrphanDirectly(box.height, pattern);
    EXPECT_EQ(stepper.IsOrphan(pattern), orphan) << ::testing::PrintToString(pattern);
    answers.insert(orphan);
  }
  EXPECT_EQ(answers.size(), 2u) << "the cases should take both answers";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OrphanAnswer,
                         ::testing::Values(test::Orphan6x31(), test::Orphan6x26(),
                                           test::Orphan6x26Sparse()));

TEST(ColumnSetsTest, RejectsHeightsOutOfRange) {
  EXPECT_THROW(ColumnStepper(MinColumnHeight - 1), std::invalid_argument);
  EXPECT_THROW(ColumnStepper(MaxColumnHeight + 1), std::invalid_argument);
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// The column with its H rows reversed.
uint32_t Reversed(uint32_t column, int height) {
  uint32_t out = 0;
  for (int r = 0; r < height; ++r) out |= ((column >> r) & 1) << (height - 1 - r);
  return out;
}

struct JoinCase {
  PairImage image;
  int height;
  int half;  // columns of Q
  bool middle;
};

class SelfJoinTest : public ::testing::TestWithParam<JoinCase> {};

// The pattern Q, a middle column or none, then Q's image, read whole by the
// direct transfer from a random set S of starting pairs: it has a parent that
// starts with a pair of S and ends with the image of one exactly when some
// pair of the final set has its image in S. The self-join of the set after Q
// must give the same answer, over random patterns and starting sets, and
// both answers must come up.
TEST_P(SelfJoinTest, AgreesWithTheWholePatternReadDirectly) {
  const JoinCase c = GetParam();
  const int shift = c.height + 2;
  const uint32_t columns = 1u << shift;
  ColumnStepper stepper(c.height);
  const SelfJoin join(c.height, c.image);
  std::mt19937 rng(uint32_t(c.height * 100 + c.half * 10 + c.middle));
  const auto image = [&](uint32_t a, uint32_t b) {
    if (c.image == PairImage::Mirror) return std::pair{b, a};
    return std::pair{Reversed(b, shift), Reversed(a, shift)};
  };
  int answers[2] = {0, 0};
  for (int trial = 0; trial < 40; ++trial) {
    Pairs start;
    ColumnSet set(c.height, true);
    const int size = 1 + trial % 8;  // a few pairs, so that both answers come up
    while (int(start.size()) < size) {
      const uint32_t a = uint32_t(rng()) % columns, b = uint32_t(rng()) % columns;
      start.emplace(a, b);
      const uint64_t index = b | (uint64_t(a) << shift);
      set.Words()[index >> 6] |= uint64_t{1} << (index & 63);
    }
    std::vector<uint32_t> q;
    for (int k = 0; k < c.half; ++k) q.push_back(uint32_t(rng()) & ((1u << c.height) - 1));
    std::vector<uint32_t> pattern = q;
    uint32_t mid = uint32_t(rng()) & ((1u << c.height) - 1);
    if (c.image == PairImage::HalfTurn)
      mid = (mid & ((1u << (c.height / 2)) - 1)) |
            (Reversed(mid, c.height) & ~((1u << ((c.height + 1) / 2)) - 1));
    if (c.middle) pattern.push_back(mid);
    for (auto it = q.rbegin(); it != q.rend(); ++it)
      pattern.push_back(c.image == PairImage::Mirror ? *it : Reversed(*it, c.height));

    Pairs whole = start;
    for (uint32_t target : pattern) whole = TransferDirectly(whole, target, c.height);
    const bool direct = std::any_of(whole.begin(), whole.end(), [&](const auto& p) {
      return start.count(image(p.first, p.second)) > 0;
    });

    for (uint32_t target : q) set = stepper.Step(set, target);
    const ColumnSet pairs = c.middle ? stepper.Step(set, mid) : set;
    EXPECT_EQ(join.Any(pairs, set), direct) << "trial " << trial;
    EXPECT_EQ(join.Count(pairs, set) > 0, direct) << "trial " << trial;
    ++answers[direct];
  }
  EXPECT_GT(answers[0], 0);
  EXPECT_GT(answers[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Images, SelfJoinTest,
                         ::testing::Values(JoinCase{PairImage::Mirror, 4, 1, false},
                                           JoinCase{PairImage::Mirror, 4, 2, true},
                                           JoinCase{PairImage::Mirror, 5, 2, false},
                                           JoinCase{PairImage::Mirror, 5, 1, true},
                                           JoinCase{PairImage::HalfTurn, 4, 2, false},
                                           JoinCase{PairImage::HalfTurn, 4, 1, true},
                                           JoinCase{PairImage::HalfTurn, 5, 2, false},
                                           JoinCase{PairImage::HalfTurn, 5, 2, true}));

}  // namespace
}  // namespace tovrel
