// The hunt and the shrinking of its finds, checked by the direct column-pair
// transfer written for the tests.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ColumnSetPairs.h"
#include "ColumnTransfer.h"
#include "hunts/OrphanHunt.h"

namespace tovrel {
namespace {

struct HuntCase {
  bool weighHardPairs;
  bool exactFinish;
};

// The hunts of these tests: height 6, and a narrower beam than the default,
// which finds an orphan sooner.
HuntSettings SixRowHunt(uint64_t seed, const HuntCase& c) {
  HuntSettings settings;
  settings.height = 6;
  settings.seed = seed;
  settings.beamWidth = 16;
  settings.weighHardPairs = c.weighHardPairs;
  settings.exactFinish = c.exactFinish;
  return settings;
}

// A seeded hunt at height 6 finds an orphan within a fixed number of column
// steps (a bound on work, not on time), scoring sets by size or by the
// hardness of their pairs, with or without the exact finish. Found once for
// every test.
const ColumnPattern& HuntedOrphan(const HuntCase& c) {
  static std::map<std::pair<bool, bool>, ColumnPattern> found;
  const std::pair<bool, bool> key{c.weighHardPairs, c.exactFinish};
  if (!found.contains(key)) {
    OrphanHunt hunt(SixRowHunt(1, c));
    const std::optional<ColumnPattern> f =
        hunt.Next([&] { return hunt.Stats().setsExplored > 200000; });
    if (!f) throw std::runtime_error("no orphan within the step budget");
    found[key] = *f;
  }
  return found[key];
}

// A hunt whose restarts go on from prefixes of its narrowest finds gets
// narrower than its first find within a fixed number of column steps, and
// each narrower find begins as one of the finds before it, read from either
// end, does: the branch it came from was seeded.
TEST(OrphanHuntTest, SeededRestartsFindNarrowerOrphansFromEarlierStarts) {
  HuntSettings settings = SixRowHunt(3, {true, true});
  settings.seedRestarts = true;
  OrphanHunt hunt(settings);
  const auto stop = [&] { return hunt.Stats().setsExplored > 600000; };
  std::vector<ColumnPattern> finds;
  int narrowest = INT32_MAX;
  bool narrowerFromASeed = false;
  while (const std::optional<ColumnPattern> f = hunt.Next(stop)) {
    ASSERT_TRUE(test::IsOrphanDirectly(f->height, f->columns));
    if (!finds.empty() && f->Width() < narrowest) {
      const auto sharesStart = [&](const ColumnPattern& before) {
        std::vector<uint32_t> mirrored(before.columns.rbegin(), before.columns.rend());
        return f->columns.front() == before.columns.front() ||
               f->columns.front() == mirrored.front();
      };
      narrowerFromASeed = narrowerFromASeed || std::any_of(finds.begin(), finds.end(), sharesStart);
    }
    narrowest = std::min(narrowest, f->Width());
    finds.push_back(*f);
  }
  ASSERT_FALSE(finds.empty());
  EXPECT_LT(narrowest, finds.front().Width());
  EXPECT_TRUE(narrowerFromASeed);
  EXPECT_GT(hunt.Stats().seededRestarts, 0u);
}

class SeededHunt : public ::testing::TestWithParam<HuntCase> {};

TEST_P(SeededHunt, FindsAnOrphanOfItsHeight) {
  const ColumnPattern& found = HuntedOrphan(GetParam());
  EXPECT_EQ(found.height, 6);
  EXPECT_TRUE(test::IsOrphanDirectly(found.height, found.columns));
  // Without its last column the set had not emptied yet.
  std::vector<uint32_t> shorter(found.columns.begin(), found.columns.end() - 1);
  EXPECT_FALSE(test::IsOrphanDirectly(found.height, shorter));
}
INSTANTIATE_TEST_SUITE_P(Scorings, SeededHunt,
                         ::testing::Values(HuntCase{false, false}, HuntCase{true, false},
                                           HuntCase{true, true}));

class WidthLimit : public ::testing::TestWithParam<int> {};

// The same hunt with its width limit at its find's width plus the
// parameter. At the find's width it meets the same find first: a find as
// wide as the limit is within it. One column narrower, none of its finds
// passes the limit: the exact finish reaches several columns ahead, and a
// finish beyond the limit is no find of this hunt.
TEST_P(WidthLimit, KeepsFindsUpToTheLimitAndNoneWider) {
  const ColumnPattern& wide = HuntedOrphan({true, true});
  HuntSettings settings = SixRowHunt(1, {true, true});
  settings.maxWidth = wide.Width() + GetParam();
  OrphanHunt hunt(settings);
  const auto stop = [&] { return hunt.Stats().setsExplored > 200000; };
  for (bool first = true; const std::optional<ColumnPattern> f = hunt.Next(stop); first = false) {
    EXPECT_LE(f->Width(), settings.maxWidth);
    if (first && GetParam() == 0) {
      EXPECT_EQ(f->columns, wide.columns);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(FindWidthPlus, WidthLimit, ::testing::Values(0, -1));

struct HardnessCase {
  bool recordedNewerLow, scoredNewerLow;
  uint32_t older, newer;
  double share;  // of recorded sets holding the scored pair
};

class PairHardnessScores : public ::testing::TestWithParam<HardnessCase> {};

// The pair (5, 66) is recorded once; a pair is the same pair in either
// packing, and its mirror image (66, 5) is another pair.
TEST_P(PairHardnessScores, ByPairWhateverThePacking) {
  const HardnessCase& c = GetParam();
  PairHardness hardness(5);
  const ColumnSet recorded = test::OnePair(5, c.recordedNewerLow, 5, 66);
  ASSERT_EQ(test::PairsOf(recorded), (test::ColumnPairs{{5, 66}}));
  hardness.Record(recorded);
  const ColumnSet scored = test::OnePair(5, c.scoredNewerLow, c.older, c.newer);
  ASSERT_EQ(test::PairsOf(scored), (test::ColumnPairs{{c.older, c.newer}}));
  EXPECT_DOUBLE_EQ(hardness.Score(scored), HardPairFloor + c.share);
}
INSTANTIATE_TEST_SUITE_P(Packings, PairHardnessScores,
                         ::testing::Values(HardnessCase{true, true, 5, 66, 1.0},
                                           HardnessCase{true, false, 5, 66, 1.0},
                                           HardnessCase{false, true, 5, 66, 1.0},
                                           HardnessCase{false, false, 5, 66, 1.0},
                                           HardnessCase{true, false, 66, 5, 0.0},
                                           HardnessCase{false, false, 66, 5, 0.0}));

TEST(PairHardnessTest, ShareFallsWithSetsWithoutThePair) {
  PairHardness hardness(5);
  const ColumnSet pair = test::OnePair(5, true, 5, 66);
  hardness.Record(pair);
  hardness.Record(test::OnePair(5, false, 7, 8));
  EXPECT_DOUBLE_EQ(hardness.Score(pair), HardPairFloor + 0.5);
  ColumnSet both = pair;
  const ColumnSet other = test::OnePair(5, true, 7, 8);
  for (size_t i = 0; i < both.Words().size(); ++i) both.Words()[i] |= other.Words()[i];
  EXPECT_DOUBLE_EQ(hardness.Score(both), 2 * HardPairFloor + 1.0);
}

// A hunt of patterns that are their own mirror image top to bottom finds an
// orphan at height 5 within a fixed number of column steps, and at height 6,
// where the symmetry leaves more letters out. Between the free columns of its
// start and the exact finish's columns at its end, every column of the find
// reads the same from the top and from the bottom.
class UpDownHunt : public ::testing::TestWithParam<int> {};

TEST_P(UpDownHunt, FindsAnOrphanOfPalindromicColumnsButItsEnds) {
  HuntSettings settings;
  settings.height = GetParam();
  settings.seed = 2;
  settings.beamWidth = 32;
  settings.weighHardPairs = true;
  settings.exactFinish = true;
  settings.symmetry = ColumnSymmetry::UpDown;
  settings.freeColumns = 2;
  OrphanHunt hunt(settings);
  const std::optional<ColumnPattern> f =
      hunt.Next([&] { return hunt.Stats().setsExplored > 400000; });
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(test::IsOrphanDirectly(f->height, f->columns));
  const int finish = settings.finishSearch + KillTableDepth(settings.height);
  ASSERT_GT(f->Width(), settings.freeColumns + finish);
  for (int col = settings.freeColumns; col < f->Width() - finish; ++col)
    EXPECT_TRUE(IsPalindromic(f->columns[size_t(col)], f->height)) << "column " << col;
}
INSTANTIATE_TEST_SUITE_P(Heights, UpDownHunt, ::testing::Values(5, 6));

// A hunt of patterns that are their own left-right mirror or half-turn
// image finds one within a fixed number of column steps: an orphan by the
// direct transfer, whose last columns are the image of its first ones.
class SelfJoinHunt : public ::testing::TestWithParam<ColumnSymmetry> {};

TEST_P(SelfJoinHunt, FindsAnOrphanThatIsItsOwnImage) {
  HuntSettings settings;
  settings.height = 6;
  settings.seed = 2;
  settings.beamWidth = 32;
  settings.symmetry = GetParam();
  OrphanHunt hunt(settings);
  const std::optional<ColumnPattern> f =
      hunt.Next([&] { return hunt.Stats().setsExplored > 400000; });
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(test::IsOrphanDirectly(f->height, f->columns));
  const size_t w = f->columns.size();
  for (size_t col = 0; col < w; ++col) {
    uint32_t image = f->columns[w - 1 - col];
    if (GetParam() == ColumnSymmetry::Rot180) {
      uint32_t reversed = 0;
      for (int r = 0; r < f->height; ++r) reversed |= ((image >> r) & 1) << (f->height - 1 - r);
      image = reversed;
    }
    EXPECT_EQ(f->columns[col], image) << "column " << col;
  }
}
INSTANTIATE_TEST_SUITE_P(Symmetries, SelfJoinHunt,
                         ::testing::Values(ColumnSymmetry::Mirror, ColumnSymmetry::Rot180),
                         [](const auto& info) { return ColumnSymmetryName(info.param); });

// An orphan padded with random cells is still an orphan; shrinking it may take
// another route than back to the original, but every step keeps an orphan.
TEST(OrphanHuntTest, ShrinkingKeepsAnOrphan) {
  const ColumnPattern& found = HuntedOrphan({false, false});
  std::mt19937 rng(3);
  ColumnPattern padded{found.height + 1, {}};
  auto randomColumn = [&] { return uint32_t(rng()) & ((1u << padded.height) - 1); };
  for (int i = 0; i < 2; ++i) padded.columns.push_back(randomColumn());
  for (uint32_t c : found.columns) padded.columns.push_back(c | (randomColumn() & (1u << 6)));
  padded.columns.push_back(randomColumn());

  OrphanCheck check;
  ASSERT_TRUE(check.IsOrphan(padded));
  const ColumnPattern small = ShrinkOrphan(padded, check);
  EXPECT_LE(small.height, padded.height);
  EXPECT_LT(small.Width(), padded.Width());
  EXPECT_LT(small.LiveCells(), padded.LiveCells());
  EXPECT_TRUE(test::IsOrphanDirectly(small.height, small.columns));
}

}  // namespace
}  // namespace tovrel
