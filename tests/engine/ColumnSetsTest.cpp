// The column-pair sets against a direct transfer over std::set, and the
// orphan answer against the brute-force parent count.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "BruteForce.h"
#include "ColumnSets.h"
#include "ColumnTransfer.h"

namespace tovrel {
namespace {

using Pairs = test::ColumnPairs;
using test::TransferDirectly;

Pairs Members(const ColumnSet& set) {
  Pairs out;
  const uint32_t columns = 1u << (set.Height() + 2);
  for (uint32_t a = 0; a < columns; ++a)
    for (uint32_t b = 0; b < columns; ++b)
      if (set.Contains(a, b)) out.emplace(a, b);
  return out;
}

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
    const Pairs expected = TransferDirectly(Members(set), target, c.height);
    set = stepper.Step(set, target);
    ASSERT_EQ(Members(set), expected) << "column " << k << " target " << target;
    ASSERT_EQ(set.Count(), expected.size());
    if (expected.empty()) break;
  }
}

// Every column visited once, each giving the set a single step gives.
TEST_P(ColumnStepTest, SteppingUnderEveryColumnMatchesSingleSteps) {
  const StepCase c = GetParam();
  std::mt19937 rng(c.seed);
  ColumnStepper stepper(c.height);
  ColumnSet set = stepper.Full();
  for (uint64_t& w : set.Words()) w = uint64_t(rng()) | (uint64_t(rng()) << 32);
  if (c.columns % 2) set = stepper.Step(set, uint32_t(rng()) & ((1u << c.height) - 1));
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

INSTANTIATE_TEST_SUITE_P(Heights, ColumnStepTest,
                         ::testing::Values(StepCase{4, 50, 4, 1}, StepCase{4, 5, 4, 2},
                                           StepCase{5, 30, 3, 3}, StepCase{5, 90, 3, 4},
                                           StepCase{6, 2, 2, 5}, StepCase{7, 1, 2, 6}));

// A 4-high pattern two columns wide against the brute-force parent count:
// the set empties exactly when no parent exists.
TEST(ColumnSetsTest, OrphanAnswerAgreesWithBruteForce) {
  std::mt19937 rng(11);
  ColumnStepper stepper(4);
  for (int trial = 0; trial < 4; ++trial) {
    const std::vector<uint32_t> columns = {uint32_t(rng() & 15u), uint32_t(rng() & 15u)};
    std::vector<test::Target> targets;
    for (int col = 0; col < 2; ++col)
      for (int row = 0; row < 4; ++row)
        targets.push_back({col, row, int((columns[size_t(col)] >> row) & 1)});
    EXPECT_EQ(stepper.IsOrphan(columns), test::BruteForceParents(targets) == 0)
        << columns[0] << " " << columns[1];
  }
}

TEST(ColumnSetsTest, RejectsHeightsOutOfRange) {
  EXPECT_THROW(ColumnStepper(MinColumnHeight - 1), std::invalid_argument);
  EXPECT_THROW(ColumnStepper(MaxColumnHeight + 1), std::invalid_argument);
}

}  // namespace
}  // namespace tovrel
