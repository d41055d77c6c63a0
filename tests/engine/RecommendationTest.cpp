/*
 * Checks which state the recommendation indicator paints after a sequence of clicks, and the
 * random numbers behind its bias. The parameterized tests connect a Recommendation to an engine
 * through the ShowRecommendation hook, replay clicks with SetCell and compare the colour left at
 * the end. Fixed cases state the expected colour, while the flip cases work it out from
 * brute-force parent counts. The remaining tests call the threshold and total arithmetic directly
 * and check the range and repeatability of Random.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BruteForce.h"
#include "TestSupport.h"
#include "records/Recommendation.h"

namespace tovrel {
namespace {

using test::MakeEngine;
using test::TempDir;

// One decision sequence, a bias percentage and the state it recommends.
struct RecommendationCase {
  const char* name;
  // Clicks in order; repeating a cell with the value it already holds undoes it.
  std::vector<Decision> decisions;
  // Percentage of the total by which OFF must exceed ON for ON to be painted. With a total of 1120
  // and a diff of 286, 25 gives a threshold of 280 and ON, 26 gives 291 and OFF.
  int p;
  // A state constant, used as an index into CellColours.
  int expected;
};

class RecommendationCases : public ::testing::TestWithParam<RecommendationCase> {};

TEST_P(RecommendationCases, PaintsTheValueThatLeavesFewerParents) {
  const RecommendationCase& c = GetParam();
  TempDir dir;
  Random random(1);
  auto engine = MakeEngine(dir);
  Recommendation rec(*engine, random, [&] { return BiasSettings{c.p, 0, false}; });
  // Connected before the first click, since the colour read below comes from the Show calls that
  // the clicks cause.
  engine->Hooks().ShowRecommendation = [&](int v) { rec.Show(v); };
  for (const Decision& d : c.decisions) engine->SetCell(d.col, d.row, d.value);
  ASSERT_TRUE(rec.Colour().has_value());
  EXPECT_EQ(*rec.Colour(), CellColours[c.expected]);
}

// After (21,21) ON: total 512, 140 parents, diff 232. After (22,21) ON as well:
// total 1120, 417 parents, diff 286.
INSTANTIATE_TEST_SUITE_P(
    Recommendation, RecommendationCases,
    ::testing::Values(RecommendationCase{"FirstOnP0", {{21, 21, 1}}, 0, StateOn},
                      RecommendationCase{"FirstOnP50", {{21, 21, 1}}, 50, StateOff},
                      RecommendationCase{"FirstOffP0", {{21, 21, 0}}, 0, StateOn},
                      RecommendationCase{"FirstOffP50", {{21, 21, 0}}, 50, StateOff},
                      RecommendationCase{"SecondP25", {{21, 21, 1}, {22, 21, 1}}, 25, StateOn},
                      RecommendationCase{"SecondP26", {{21, 21, 1}, {22, 21, 1}}, 26, StateOff},
                      RecommendationCase{"SecondPMinus1", {{21, 21, 1}, {22, 21, 1}}, -1, StateOn},
                      RecommendationCase{"UndoIsSilver", {{21, 21, 1}, {21, 21, 1}}, 0, StateGen0},
                      RecommendationCase{"UndoIsSilverWhatever",
                                         {{21, 21, 1}, {22, 21, 0}, {22, 21, 0}},
                                         99,
                                         StateGen0}),
    [](const auto& info) { return std::string(info.param.name); });

// A click sequence whose last click flips or undoes a cell, with a bias.
struct FlipCase {
  const char* name;
  std::vector<Decision> clicks;
  int p;
};

class RecommendationAfterFlip : public ::testing::TestWithParam<FlipCase> {};

// The decided cells after each click, the way a click changes them.
std::vector<test::Target> PatternAfter(const std::vector<Decision>& clicks) {
  std::vector<test::Target> cells;
  for (const Decision& d : clicks) {
    // Three outcomes: a new cell is added, the same value again removes the cell, the other value
    // replaces it. So (21,21) ON, (22,21) ON, (21,21) OFF leaves two cells, the first now OFF.
    auto it = std::find_if(cells.begin(), cells.end(),
                           [&](const test::Target& t) { return t.col == d.col && t.row == d.row; });
    if (it == cells.end())
      cells.push_back({d.col, d.row, d.value});
    else if (it->value == d.value)
      cells.erase(it);
    else
      it->value = d.value;
  }
  return cells;
}

// After a flip the indicator weighs the flipped cell's two values with every
// other decision unchanged: the counts before and after the click, counted
// here by brute force.
TEST_P(RecommendationAfterFlip, ComparesTheFlippedCellsTwoCounts) {
  const FlipCase& c = GetParam();
  TempDir dir;
  Random random(1);
  auto engine = MakeEngine(dir);
  Recommendation rec(*engine, random, [&] { return BiasSettings{c.p, 0, false}; });
  engine->Hooks().ShowRecommendation = [&](int v) { rec.Show(v); };
  // Neither Undone nor Flipped, so only a real click can satisfy the checks below.
  Outcome last = Outcome::Busy;
  for (const Decision& d : c.clicks) last = engine->SetCell(d.col, d.row, d.value);
  ASSERT_TRUE(rec.Colour().has_value());

  // Dropping the last click gives the pattern with the cell's previous value; the list must hold
  // at least one click.
  const std::vector<Decision> earlier(c.clicks.begin(), c.clicks.end() - 1);
  const int64_t before = test::BruteForceParents(PatternAfter(earlier));
  const int64_t after = test::BruteForceParents(PatternAfter(c.clicks));
  // An undo leaves the cell undecided, so there are no two values to weigh and the indicator turns
  // silver.
  if (last == Outcome::Undone) {
    EXPECT_EQ(*rec.Colour(), CellColours[StateGen0]);
    return;
  }
  // A sequence ending on a newly decided cell fails here: its earlier count would not belong to
  // the cell's opposite value.
  ASSERT_EQ(last, Outcome::Flipped);
  ASSERT_EQ(engine->ParentCount(), after);
  const int v = c.clicks.back().value;
  // The last click's value says which count is which. In FirstOfTwoToOff it is OFF, so before
  // (417) is the ON count and after (703) the OFF count. Their diff of 286 reaches the threshold
  // at p = 0, but not the 336 that p = 30 asks for.
  const int64_t on = v == 1 ? after : before, off = v == 1 ? before : after;
  // ON unless OFF leaves fewer parents by at least p percent of both counts.
  const bool recommendOn = off - on >= (on + off) * c.p / 100;
  EXPECT_EQ(*rec.Colour(), CellColours[recommendOn ? StateOn : StateOff])
      << "ON leaves " << on << ", OFF leaves " << off;
}

// No expected colours are listed because the test derives them. Each sequence ends on an already
// decided cell. In AfterRebuildOfEarlier the fourth click removes (21,21), and the fifth then
// flips (22,21) with only (21,22) beside it.
INSTANTIATE_TEST_SUITE_P(
    Clicks, RecommendationAfterFlip,
    ::testing::Values(
        // ON leaves 417, OFF 703.
        FlipCase{"FirstOfTwoToOff", {{21, 21, 1}, {22, 21, 1}, {21, 21, 0}}, 0},
        FlipCase{"FirstOfTwoToOffBiased", {{21, 21, 1}, {22, 21, 1}, {21, 21, 0}}, 30},
        FlipCase{"FirstOfTwoToOn", {{21, 21, 0}, {22, 21, 1}, {21, 21, 1}}, 0},
        FlipCase{"FirstOfThree", {{21, 21, 1}, {22, 21, 0}, {21, 22, 1}, {21, 21, 0}}, 0},
        FlipCase{"MiddleOfThree", {{21, 21, 1}, {22, 21, 1}, {21, 22, 0}, {22, 21, 0}}, 0},
        FlipCase{"MiddleOfThreeBiased", {{21, 21, 1}, {22, 21, 1}, {21, 22, 0}, {22, 21, 0}}, -20},
        FlipCase{"Latest", {{21, 21, 1}, {22, 21, 1}, {22, 21, 0}}, 0},
        FlipCase{"LatestTwice", {{21, 21, 1}, {22, 21, 1}, {22, 21, 0}, {22, 21, 1}}, 0},
        FlipCase{"AfterUndoOfLatest",
                 {{21, 21, 1}, {22, 21, 1}, {23, 21, 0}, {23, 21, 0}, {21, 21, 0}},
                 0},
        FlipCase{"AfterRebuildOfEarlier",
                 {{21, 21, 1}, {22, 21, 1}, {21, 22, 1}, {21, 21, 1}, {22, 21, 0}},
                 0},
        FlipCase{"LatestAfterRebuild",
                 {{21, 21, 1}, {22, 21, 1}, {21, 22, 1}, {21, 21, 1}, {21, 22, 0}},
                 0},
        FlipCase{"TwoEarlierFlipsInARow",
                 {{21, 21, 1}, {22, 21, 1}, {21, 22, 0}, {21, 21, 0}, {22, 21, 0}},
                 0},
        FlipCase{"UndoOfEarlierIsSilver", {{21, 21, 1}, {22, 21, 1}, {21, 21, 1}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recommendation, ThresholdTruncatesTowardsZero) {
  // total 1120, p = -1: the threshold is -11, not -12, so a diff of -12 is below it.
  const int64_t parentsForDiffMinus12 = 566;
  // 566 parents with ON leave 554 with OFF, a diff of -12. One parent fewer gives 565 and 555, a
  // diff of -10, which passes.
  EXPECT_EQ(RecommendedState(1, 1120, parentsForDiffMinus12, -1), StateOff);
  EXPECT_EQ(RecommendedState(1, 1120, parentsForDiffMinus12 - 1, -1), StateOn);
}

TEST(Recommendation, ExtensionTotalDoublesPerEnumeratedCell) {
  EXPECT_EQ(ExtensionTotal(std::nullopt, 0), 512);
  // Six of the nine neighbourhood cells are already enumerated, so the three new ones give 140 *
  // 2^3 = 1120. With all nine enumerated the total stays 140.
  EXPECT_EQ(ExtensionTotal(140, 6), 1120);
  EXPECT_EQ(ExtensionTotal(140, 9), 140);
}

TEST(Recommendation, DrawsOneRandomNumberPerShowWhenRandCorrectIsChecked) {
  TempDir dir;
  Random random(42), reference(42);
  auto engine = MakeEngine(dir);
  Recommendation rec(*engine, random, [] { return BiasSettings{60, 10, true}; });
  engine->Hooks().ShowRecommendation = [&](int v) { rec.Show(v); };
  engine->SetCell(21, 21, 1);  // a decision
  engine->SetCell(21, 21, 1);  // an undo: silver, but still one draw
  // Mirrors the two Show calls, with 50 being the distance between the settings 60 and 10.
  reference.R(50);
  reference.R(50);
  // Equal next numbers show both generators are at the same point; a skipped or extra draw would
  // put them out of step.
  EXPECT_EQ(random.R(1000000), reference.R(1000000));
}

TEST(Random, RangesAndEdges) {
  Random r(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int x = r.R(10);
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 10);
    seen.insert(x);
  }
  // All ten values from 0 to 9 must turn up, so a range that stops short of 9 fails.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(r.R(0), 0);
  for (int i = 0; i < 200; ++i) {
    const int x = r.R(-5);  // From > To: the bias still falls between them
    ASSERT_LE(x, 0);
    ASSERT_GT(x, -5);
  }
}

// The draw-counting test above relies on this to compare two generators.
TEST(Random, SameSeedSameSequence) {
  Random a(123), b(123);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.R(100), b.R(100));
}

}  // namespace
}  // namespace tovrel
