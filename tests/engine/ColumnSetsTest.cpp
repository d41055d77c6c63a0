// The column-pair sets against a direct transfer over std::set, and the
// orphan answer against the brute-force parent count.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "BruteForce.h"
#include "ColumnSets.h"

namespace tovrel {
namespace {

using Pairs = std::set<std::pair<uint32_t, uint32_t>>;

// Next generation of the middle cell of a 3 x 3 block.
bool NextCell(int around, bool alive) {
  return around == 3 || (alive && around == 2);
}

// Whether the middle column b of generation-0 columns a, b, c (H + 2 rows)
// becomes `target` on rows 1 .. H.
bool ColumnMatches(uint32_t a, uint32_t b, uint32_t c, uint32_t target, int height) {
  for (int r = 1; r <= height; ++r) {
    int around = 0;
    for (int d = -1; d <= 1; ++d) around += int((a >> (r + d)) & 1) + int((c >> (r + d)) & 1);
    around += int((b >> (r - 1)) & 1) + int((b >> (r + 1)) & 1);
    if (NextCell(around, (b >> r) & 1) != bool((target >> (r - 1)) & 1)) return false;
  }
  return true;
}

Pairs TransferDirectly(const Pairs& in, uint32_t target, int height) {
  Pairs out;
  const uint32_t columns = 1u << (height + 2);
  for (const auto& [a, b] : in)
    for (uint32_t c = 0; c < columns; ++c)
      if (ColumnMatches(a, b, c, target, height)) out.emplace(b, c);
  return out;
}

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
