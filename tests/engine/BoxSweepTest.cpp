// The box sweep against the merged frontier states at every decision (boxes in
// one block and in several, on one thread and two, with 64-bit counts, with
// the switch to 128 bits and with checked sums), the overflow error, the
// choice CountParents makes between the two counters, and the counts of
// every prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Orphans.h"
#include "RandomBoxes.h"
#include "counters/BoxSweep.h"
#include "counters/ExactCount.h"

namespace tovrel {
namespace {

using test::BoxCase;
using test::Name;
using test::RandomValues;

// The box's decisions row by row, or column by column.
std::vector<Decision> BoxDecisions(int width, int height, const std::vector<uint8_t>& values,
                                   bool byColumns = false) {
  std::vector<Decision> ds;
  for (int i = 0; i < width * height; ++i) {
    const int col = byColumns ? i / height : i % width, row = byColumns ? i % height : i / width;
    ds.push_back({15 + col, 3 + row, values[size_t(row * width + col)]});
  }
  return ds;
}

std::vector<ParentTotal> StateCounts(const std::vector<Decision>& ds) {
  FrontierCounter counter(ds);
  std::vector<ParentTotal> counts;
  while (!counter.Done()) counts.push_back(counter.Step());
  return counts;
}

std::vector<std::string> Decimals(const std::vector<ParentTotal>& counts) {
  std::vector<std::string> d;
  for (ParentTotal c : counts) d.push_back(ToDecimal(c));
  return d;
}

class SweepAgainstStates : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SweepAgainstStates, GiveTheSameCountAfterEveryDecision) {
  const BoxCase c = GetParam();
  const std::vector<uint8_t> values = RandomValues(c);
  const std::vector<ParentTotal> expected = StateCounts(BoxDecisions(c.width, c.height, values));

  BoxSweep sweep(c.width, c.height, values);
  std::vector<ParentTotal> got(expected.size(), 0);
  std::vector<bool> seen(expected.size(), false);
  const ParentTotal total = sweep.Run([&](size_t i, ParentTotal count) {
    ASSERT_LT(i, got.size());
    ASSERT_FALSE(seen[i]) << "decision " << i << " reported twice";
    seen[i] = true;
    got[i] = count;
  });
  EXPECT_EQ(Decimals(got), Decimals(expected));
  EXPECT_EQ(ToDecimal(total), ToDecimal(expected.back()));
  EXPECT_EQ(ToDecimal(BoxSweep(c.width, c.height, values).Run()), ToDecimal(expected.back()));
}
// Widths up to 4 fit one block; from 5 the states span blocks on two threads.
// 2 x 20 and 1 x 40 pass 64 bits and widen; 1 x 40 also sums out more than 127
// cells, so its sums are checked.
INSTANTIATE_TEST_SUITE_P(Boxes, SweepAgainstStates,
                         ::testing::Values(BoxCase{1, 1, 50, 1}, BoxCase{1, 1, 0, 1},
                                           BoxCase{2, 3, 50, 2}, BoxCase{3, 1, 100, 3},
                                           BoxCase{3, 3, 50, 4}, BoxCase{4, 5, 30, 5},
                                           BoxCase{5, 4, 70, 6}, BoxCase{5, 5, 0, 7},
                                           BoxCase{6, 6, 50, 8}, BoxCase{6, 6, 90, 9},
                                           BoxCase{6, 3, 100, 10}, BoxCase{8, 3, 40, 11},
                                           BoxCase{2, 20, 20, 12}, BoxCase{1, 40, 10, 13}),
                         [](const auto& info) { return Name(info.param); });

TEST(BoxSweep, ACountBeyond128BitsIsAnErrorNotAWrap) {
  // 3 x 62 cells in generation 0, nearly all free: far more than 2^128 parents.
  const std::vector<uint8_t> dead(60, 0);
  EXPECT_THROW(StateCounts(BoxDecisions(1, 60, dead)), CountOverflow);
  BoxSweep sweep(1, 60, dead);
  EXPECT_THROW(sweep.Run(), CountOverflow);
}

TEST(BoxSweep, RefusesBoxesItCannotHold) {
  EXPECT_THROW(BoxSweep(BoxSweep::MaxWidth + 1, 2, std::vector<uint8_t>(22)),
               std::invalid_argument);
  EXPECT_THROW(BoxSweep(0, 2, {}), std::invalid_argument);
  EXPECT_THROW(BoxSweep(2, 2, std::vector<uint8_t>(3)), std::invalid_argument);
}

struct SwitchCase {
  const char* name;
  size_t sweepAbove;  // states
};

class CountParentsSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Whenever the sweep takes over (at once, after the tenth of 30 decisions, or
// never), the steps already reported are not reported again and the rest
// carry the same counts.
TEST_P(CountParentsSwitch, ReportsEveryDecisionOnceWithTheSameCount) {
  const BoxCase c{6, 5, 40, 21};
  const std::vector<Decision> ds = BoxDecisions(c.width, c.height, RandomValues(c));
  const std::vector<ParentTotal> expected = StateCounts(ds);
  std::vector<ParentTotal> got;
  const ParentTotal total = CountParents(
      ds,
      [&](size_t i, ParentTotal count) {
        ASSERT_EQ(i, got.size());
        got.push_back(count);
      },
      GetParam().sweepAbove);
  EXPECT_EQ(Decimals(got), Decimals(expected));
  EXPECT_EQ(ToDecimal(total), ToDecimal(expected.back()));
}
INSTANTIATE_TEST_SUITE_P(Thresholds, CountParentsSwitch,
                         ::testing::Values(SwitchCase{"AtOnce", 0}, SwitchCase{"MidWay", 100000},
                                           SwitchCase{"Never", size_t(1) << 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without reports any order serves: a box decided column by column, and one
// wider than the sweep takes, which is swept on its side.
TEST(CountParents, SweepsAnyWholeBoxForTheFinalCount) {
  for (const BoxCase& c : {BoxCase{5, 4, 50, 31}, BoxCase{12, 2, 60, 32}}) {
    const std::vector<Decision> ds = BoxDecisions(c.width, c.height, RandomValues(c), true);
    EXPECT_EQ(ToDecimal(CountParents(ds, {}, 0)), ToDecimal(StateCounts(ds).back())) << Name(c);
  }
}

TEST(CountParents, CountsDecisionsThatAreNoWholeBox) {
  const std::vector<Decision> ds = {{20, 20, 1}, {22, 20, 0}, {21, 21, 1}};
  EXPECT_EQ(ToDecimal(CountParents(ds, {}, 0)), ToDecimal(StateCounts(ds).back()));
}

// The prefixes of an orphan's decisions, with a column more after it: each
// count is the one the merged states reach at that decision, and the
// reports end at the first count of 0, which every later prefix has too.
TEST(CountPrefixes, EndAtTheFirstCountOfZero) {
  const test::OrphanBox orphan = test::Orphan6x22();
  std::vector<Decision> ds = BoxDecisions(orphan.width, orphan.height, orphan.values, true);
  for (int row = 0; row < orphan.height; ++row) ds.push_back({15 + orphan.width, 3 + row, 0});
  std::vector<std::string> expected = Decimals(StateCounts(ds));
  const auto zero = std::find(expected.begin(), expected.end(), "0");
  ASSERT_NE(zero, expected.end());
  ASSERT_LT(zero - expected.begin(), orphan.width * orphan.height);
  expected.erase(zero + 1, expected.end());
  std::vector<ParentTotal> got;
  CountPrefixes(ds, [&](size_t i, ParentTotal count) {
    ASSERT_EQ(i, got.size());
    got.push_back(count);
  });
  EXPECT_EQ(Decimals(got), expected);
}

}  // namespace
}  // namespace tovrel
