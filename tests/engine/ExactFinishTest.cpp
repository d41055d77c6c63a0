// The exact finish against brute force: the direct transfer of the column
// pairs tried under every sequence of target columns.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "ColumnTransfer.h"
#include "Orphans.h"
#include "hunts/ExactFinish.h"

namespace tovrel {
namespace {

using test::ColumnPairs;
using test::TransferDirectly;

// A random set of `size` pairs, as a column set and as the direct transfer's.
std::pair<ColumnSet, ColumnPairs> RandomPairs(ColumnStepper& stepper, int size, bool newerLow,
                                              std::mt19937& rng) {
  const int h = stepper.Height();
  ColumnSet set = stepper.Full();
  if (!newerLow) set = stepper.Step(set, 0);  // the other packing
  std::fill(set.Words().begin(), set.Words().end(), 0);
  ColumnPairs pairs;
  const uint32_t columns = 1u << (h + 2);
  while (int(pairs.size()) < size) pairs.emplace(rng() % columns, rng() % columns);
  for (const auto& [older, newer] : pairs) {
    const uint64_t index =
        newerLow ? newer | (uint64_t(older) << (h + 2)) : older | (uint64_t(newer) << (h + 2));
    set.Words()[index / 64] |= uint64_t{1} << (index % 64);
  }
  return {set, pairs};
}

// Every sequence of `depth` columns in the order of their values, the first
// column most significant, sharing the steps of a common beginning, by the
// set step (which ColumnSetsTest checks against the direct transfer).
bool FirstKillerFrom(ColumnStepper& stepper, const ColumnSet& set, int depth,
                     std::vector<uint32_t>& columns) {
  if (int(columns.size()) == depth) return set.Empty();
  for (uint32_t c = 0; c < (1u << stepper.Height()); ++c) {
    columns.push_back(c);
    if (FirstKillerFrom(stepper, stepper.Step(set, c), depth, columns)) return true;
    columns.pop_back();
  }
  return false;
}

std::optional<std::vector<uint32_t>> FirstKillerDirectly(ColumnStepper& stepper,
                                                         const ColumnSet& set, int depth) {
  std::vector<uint32_t> columns;
  if (FirstKillerFrom(stepper, set, depth, columns)) return columns;
  return std::nullopt;
}

TEST(NextColumnTest, GivesTheColumnTheDirectRuleMatches) {
  const int h = 4;
  for (uint32_t a = 0; a < 64; ++a)
    for (uint32_t b = 0; b < 64; ++b)
      for (uint32_t c = 0; c < 64; c += 7) {
        const uint32_t next = NextColumn(a, b, c, h);
        ASSERT_TRUE(test::ColumnMatches(a, b, c, next, h)) << a << " " << b << " " << c;
        ASSERT_FALSE(test::ColumnMatches(a, b, c, next ^ 5u, h));
      }
}

struct KillCase {
  int height, depth, size;
  bool newerLow;
  int trials;
};

class KillTableTest : public ::testing::TestWithParam<KillCase> {};

// Sets of a few pairs, some emptied by a sequence and some not: the table
// names the same first sequence as the brute force, or none when it has none.
TEST_P(KillTableTest, NamesTheFirstSequenceTheBruteForceFinds) {
  const KillCase c = GetParam();
  ColumnStepper stepper(c.height);
  const KillTable table(c.height, c.depth);
  std::mt19937 rng(uint32_t(c.height * 100 + c.depth * 10 + c.size));
  int killed = 0, kept = 0;
  for (int trial = 0; trial < c.trials; ++trial) {
    const ColumnSet set = RandomPairs(stepper, c.size, c.newerLow, rng).first;
    const std::optional<std::vector<uint32_t>> expected =
        FirstKillerDirectly(stepper, set, c.depth);
    EXPECT_EQ(table.Killer(set), expected) << "trial " << trial;
    ++(expected ? killed : kept);
  }
  // Each row's sets must fall on both sides, or it tests one answer only.
  EXPECT_GT(killed, 0);
  EXPECT_GT(kept, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KillTableTest,
    ::testing::Values(KillCase{4, 1, 3, true, 12}, KillCase{4, 2, 6, false, 12},
                      KillCase{4, 3, 12, true, 12}, KillCase{5, 1, 6, false, 12},
                      KillCase{5, 2, 12, true, 12}, KillCase{5, 3, 24, false, 5}));

TEST(KillTableTest, TableDepthsFitTheirLimit) {
  EXPECT_EQ(KillTableDepth(5), 3);
  EXPECT_EQ(KillTableDepth(6), 2);
  EXPECT_EQ(KillTableDepth(8), 1);
  EXPECT_EQ(KillTableDepth(9), 0);
  EXPECT_THROW(KillTable(9, 1), std::invalid_argument);
}

class ExactFinishTest : public ::testing::TestWithParam<int> {};

// Searching two columns above a one-column table finds a finish exactly when
// some sequence of at most three columns empties the set, and its columns
// do empty it.
TEST_P(ExactFinishTest, FindsAFinishExactlyWhenOneExists) {
  const int size = GetParam();
  const int h = 4;
  ColumnStepper stepper(h);
  ExactFinish finish(h, 1);
  std::mt19937 rng{uint32_t(size)};
  int found = 0, none = 0;
  for (int trial = 0; trial < 8; ++trial) {
    const auto [set, pairs] = RandomPairs(stepper, size, trial % 2 == 0, rng);
    const std::optional<std::vector<uint32_t>> columns =
        finish.Finish(set, 2, [] { return false; });
    const bool exists = FirstKillerDirectly(stepper, set, 3).has_value();
    ASSERT_EQ(columns.has_value(), exists) << "trial " << trial;
    if (!columns) {
      ++none;
      continue;
    }
    ++found;
    EXPECT_LE(columns->size(), 3u);
    ColumnPairs left = pairs;
    for (uint32_t column : *columns) left = TransferDirectly(left, column, h);
    EXPECT_TRUE(left.empty());
  }
  EXPECT_GT(found, 0);
  EXPECT_GT(none, 0);
}

INSTANTIATE_TEST_SUITE_P(SetSizes, ExactFinishTest, ::testing::Values(10, 14));

// The 5 x 71 orphan's set after 67 columns still holds 37 pairs; the finish
// ends it within four columns, one searched and three from the table.
TEST(ExactFinishTest, EndsTheSetOfAKnownOrphanNearItsEnd) {
  const test::OrphanBox box = test::Orphan5x71();
  std::vector<uint32_t> columns(size_t(box.width), 0);
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col)
      if (box.values[size_t(row * box.width + col)]) columns[size_t(col)] |= 1u << row;
  ColumnStepper stepper(5);
  ColumnSet set = stepper.Full();
  for (int col = 0; col < 67; ++col) set = stepper.Step(set, columns[size_t(col)]);
  ASSERT_FALSE(set.Empty());

  ExactFinish finish(5);
  const std::optional<std::vector<uint32_t>> end = finish.Finish(set, 1, [] { return false; });
  ASSERT_TRUE(end.has_value());
  EXPECT_LE(end->size(), 4u);
  for (uint32_t c : *end) set = stepper.Step(set, c);
  EXPECT_TRUE(set.Empty());
  EXPECT_FALSE(finish.Finish(stepper.Full(), 1, [] { return false; }).has_value());
}

// A search of 32 x 32 steps that is told to stop after its third takes
// hardly more.
TEST(ExactFinishTest, StopsWhenAsked) {
  ColumnStepper stepper(5);
  ExactFinish finish(5, 1);
  int asked = 0;
  EXPECT_FALSE(finish.Finish(stepper.Full(), 2, [&] { return ++asked >= 3; }).has_value());
  EXPECT_LE(finish.Steps(), 8u);
}

}  // namespace
}  // namespace tovrel
