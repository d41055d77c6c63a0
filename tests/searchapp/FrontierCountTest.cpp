// `morvane count` with the frontier counter: the same count as the record
// engine after every decision of a pattern in both orders, the same trace, the
// boxes beyond the cell table that only the frontier counter takes, and the
// error for a count beyond 128 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "commands/CountCommand.h"
#include "counters/ExactCount.h"

namespace tovrel {
namespace {

using test::TempDir;

// A W x H pattern with about `percent` % live cells, fixed by the seed.
Pattern RandomPattern(int w, int h, int percent, unsigned seed) {
  // The size is mixed into the seed, so a 4 x 3 pattern with seed 5 starts from 5043 and other
  // shapes with that seed get other cells. The generator's sequence is fixed by the C++ standard,
  // and taking the remainder directly, without a library distribution, keeps the patterns the same
  // on every platform.
  std::mt19937 rng(seed * 1000 + w * 10 + h);
  Pattern p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.live.push_back(int(rng() % 100) < percent);
  return p;
}

// Writes each cell as its own letter without run counts, which RLE allows. A 2 x 2 pattern with
// just its first cell live becomes "ob$", then "bb!", under the size line.
std::string Rle(const Pattern& p) {
  std::string text = "x = " + std::to_string(p.width) + ", y = " + std::to_string(p.height) + "\n";
  for (int row = 0; row < p.height; ++row) {
    for (int col = 0; col < p.width; ++col) text += p.At(col, row) ? 'o' : 'b';
    text += row + 1 < p.height ? "$\n" : "!\n";
  }
  return text;
}

struct PatternCase {
  int w, h, percent;
  unsigned seed;
  DecisionOrder order;
};

// The test framework accepts letters, digits and underscores here and needs unique names, so the
// order is part of the name: the 5 x 5 pattern with seed 3 appears in both orders. An example is
// 3x6_70pc_seed1_spiral.
std::string Name(const PatternCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + std::to_string(c.percent) +
         "pc_seed" + std::to_string(c.seed) +
         (c.order == DecisionOrder::Rows ? "_rows" : "_spiral");
}

class FrontierAgainstRecords : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FrontierAgainstRecords, GiveTheSameCountAfterEveryDecision) {
  const PatternCase c = GetParam();
  const std::vector<Decision> ds =
      PatternDecisions(RandomPattern(c.w, c.h, c.percent, c.seed), c.order, "p");
  std::vector<ParentTotal> frontier;
  // The counter runs through the whole pattern first and reports after each decision, so
  // frontier[i] is the count once decision i + 1 is made. Having all counts in advance lets the
  // size check below run before the record engine stores anything.
  CountParents(ds, [&](size_t, ParentTotal n) { frontier.push_back(n); });
  // The record engine stores every parent: keep its lists small.
  for (ParentTotal n : frontier) ASSERT_LE(n, ParentTotal(3000000)) << "pattern too loose";

  TempDir work;
  auto engine = test::MakeEngine(work, test::Unlimited());
  // Comparing after each step, and stopping at the first difference, names the decision where the
  // two counters part. A check of the final count alone could not show that.
  for (size_t i = 0; i < ds.size(); ++i) {
    ASSERT_EQ(engine->SetCell(ds[i].col, ds[i].row, ds[i].value), Outcome::Decided);
    // Both counts are turned into decimal text, so their differing integer types compare by value
    // and a failure prints readable numbers.
    ASSERT_EQ(ToDecimal(frontier[i]), std::to_string(engine->ParentCount()))
        << "decision " << i + 1 << " (" << ds[i].col << ", " << ds[i].row << ")";
  }
}
// The 6 x 6 boxes are mostly live to keep the lists under the cap: a single ON cell has 140
// parents, an OFF cell 372. A new case has to stay within the cap after every decision, not just
// at the end.
INSTANTIATE_TEST_SUITE_P(Patterns, FrontierAgainstRecords,
                         ::testing::Values(PatternCase{1, 1, 50, 1, DecisionOrder::Rows},
                                           PatternCase{2, 3, 50, 1, DecisionOrder::Spiral},
                                           PatternCase{3, 3, 50, 2, DecisionOrder::Rows},
                                           PatternCase{3, 6, 70, 1, DecisionOrder::Spiral},
                                           PatternCase{4, 4, 70, 2, DecisionOrder::Rows},
                                           PatternCase{4, 4, 50, 3, DecisionOrder::Spiral},
                                           PatternCase{5, 4, 50, 3, DecisionOrder::Rows},
                                           PatternCase{4, 5, 70, 3, DecisionOrder::Spiral},
                                           PatternCase{5, 5, 70, 3, DecisionOrder::Rows},
                                           PatternCase{5, 5, 70, 3, DecisionOrder::Spiral},
                                           PatternCase{6, 4, 70, 1, DecisionOrder::Spiral},
                                           PatternCase{6, 5, 70, 3, DecisionOrder::Rows},
                                           PatternCase{6, 6, 90, 2, DecisionOrder::Rows},
                                           PatternCase{6, 6, 90, 2, DecisionOrder::Spiral},
                                           PatternCase{6, 6, 80, 4, DecisionOrder::Spiral}),
                         [](const auto& info) { return Name(info.param); });

struct CountRun {
  int status;
  std::string out, err;
};

CountRun Count(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCount(args, out, err);
  return {status, out.str(), err.str()};
}

class FrontierTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(FrontierTrace, PrintsTheRecordEnginesLines) {
  TempDir files, work;
  files.Write("p.rle", Rle(RandomPattern(4, 3, 50, 5)));
  const std::vector<std::string> common = {"--trace",   "--order",  GetParam(),
                                           "--workdir", work.Str(), files.File("p.rle")};
  // The engine option goes in front, so both runs share the remaining arguments and the pattern
  // file stays last.
  std::vector<std::string> records = {"--engine", "records"};
  records.insert(records.end(), common.begin(), common.end());
  const CountRun byRecords = Count(records);
  const CountRun byDefault = Count(common);
  ASSERT_EQ(byRecords.status, 0) << byRecords.err;
  EXPECT_EQ(byDefault.status, 0) << byDefault.err;
  EXPECT_EQ(byDefault.out, byRecords.out);
  EXPECT_EQ(byDefault.err, "");
  // A 4 x 3 box gives 12 trace lines, and the final count makes 13. This also rules out two runs
  // that agree because both printed nothing.
  EXPECT_EQ(std::count(byDefault.out.begin(), byDefault.out.end(), '\n'), 13);
}
INSTANTIATE_TEST_SUITE_P(Orders, FrontierTrace, ::testing::Values("rows", "spiral"));

// A 5 x 40 box needs 7 x 42 = 294 generation-0 cells: more than the record
// engine's table, well within the board.
TEST(FrontierBoxes, OnlyTheFrontierCounterTakesBoxesBeyondTheCellTable) {
  const Pattern tall = RandomPattern(5, 40, 50, 1);
  EXPECT_EQ(PatternDecisions(tall, DecisionOrder::Rows, "tall", CountEngine::Frontier).size(),
            200u);
  EXPECT_THROW(PatternDecisions(tall, DecisionOrder::Rows, "tall", CountEngine::Records),
               PatternError);
  // The board limits only the record engine, the spiral both.
  const Pattern wide = RandomPattern(43, 1, 50, 1);
  const std::vector<Decision> ds =
      PatternDecisions(wide, DecisionOrder::Rows, "wide", CountEngine::Frontier);
  ASSERT_EQ(ds.size(), 43u);
  // The reference column of a 43-wide box is 44 div 2 - 1 = 21, so the box reaches equally far to
  // both sides, from column 0 to 42. It needs 45 x 3 = 135 parent cells, well under the table's
  // limit, which leaves the board as the reason for the records refusal below.
  EXPECT_EQ(ds[0].col, CentreCol - 21);
  EXPECT_EQ(ds[42].col, CentreCol + 21);
  EXPECT_THROW(PatternDecisions(wide, DecisionOrder::Rows, "wide", CountEngine::Records),
               PatternError);
  // Only the width is too large here: the spiral takes boxes up to 14 x 14, whichever engine
  // counts.
  EXPECT_THROW(PatternDecisions(RandomPattern(15, 1, 50, 1), DecisionOrder::Spiral, "long",
                                CountEngine::Frontier),
               PatternError);
}

// Starts from a copy to get the size, then overwrites each cell. Values are read from p and not
// from m, since cells already overwritten would otherwise be mirrored back. With width 5, column 0
// takes its value from column 4.
Pattern Mirrored(const Pattern& p, bool leftRight) {
  Pattern m = p;
  for (int row = 0; row < p.height; ++row)
    for (int col = 0; col < p.width; ++col)
      m.live[size_t(row) * p.width + col] =
          leftRight ? p.At(p.width - 1 - col, row) : p.At(col, p.height - 1 - row);
  return m;
}

// The Life rule has the symmetries of the square, so a pattern and its
// mirror images have as many parents, though the counter meets their cells in
// another order.
TEST(FrontierBoxes, ATallBoxCountsAsItsMirrorImages) {
  TempDir files;
  const Pattern tall = RandomPattern(5, 40, 50, 2);
  files.Write("tall.rle", Rle(tall));
  files.Write("updown.rle", Rle(Mirrored(tall, false)));
  files.Write("leftright.rle", Rle(Mirrored(tall, true)));
  const CountRun r = Count({files.File("tall.rle")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Makes sure the first run printed a real count; otherwise runs that failed alike would compare
  // equal below.
  ASSERT_EQ(r.out.rfind("parents: ", 0), 0u) << r.out;
  EXPECT_EQ(Count({files.File("updown.rle")}).out, r.out);
  EXPECT_EQ(Count({files.File("leftright.rle")}).out, r.out);
}

TEST(FrontierBoxes, ACountBeyond128BitsIsAnErrorWithoutACount) {
  TempDir files;
  // With 5 x 42 = 210 parent cells there are 2^210 grids to count among, far beyond the 2^128
  // values that 128 bits can hold.
  files.Write("empty.rle", "x = 3, y = 40\n!\n");  // all 120 cells OFF, 210 cells below
  // The trace can print lines for decisions whose counts still fit, so the test looks for the
  // missing "parents:" line and does not expect empty output. The input is valid, hence status 1.
  const CountRun r = Count({"--trace", files.File("empty.rle")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("parents:"), std::string::npos);
  EXPECT_NE(r.err.find("128 bits"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
}  // namespace tovrel
