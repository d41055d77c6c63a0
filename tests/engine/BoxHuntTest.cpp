// Box hunts over templates made from a known orphan: the finds are exactly
// the orphans among the completions (as the yes/no sweep says, and the
// `cadical` program on a CNF of its own for each find), shards split the
// positions without gaps or overlaps and their finds add up to one run's, and
// a hunt stopped and taken up again from its checkpoint ends as an unbroken
// one.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <tuple>

#include "DirectCnf.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "hunts/BoxHunt.h"
#include "hunts/HuntCheckpoint.h"
#include "orphans/BitSweep.h"

namespace tovrel {
namespace {

using test::TempDir;

// The orphan with the given cells (column, row) and their images under the
// symmetry left open.
BoxTemplate OrphanTemplate(const test::OrphanBox& orphan,
                           const std::vector<std::pair<int, int>>& open,
                           Symmetry symmetry = Symmetry::None) {
  BoxTemplate t{orphan.width, orphan.height, {}};
  for (const uint8_t v : orphan.values) t.cells.push_back(int8_t(v));
  for (auto [col, row] : open)
    for (int turn = 0; turn < 4; ++turn) {
      t.cells[size_t(row * t.width + col)] = CellFree;
      std::tie(col, row) = SymmetryImage(symmetry, t.width, t.height, col, row);
    }
  return t;
}

// The 6 x 26 orphan with the given cells left open.
BoxTemplate OrphanTemplate(const std::vector<std::pair<int, int>>& open) {
  return OrphanTemplate(test::Orphan6x26(), open);
}

// Open cells at both ends, where the orphan does not need its values, and
// two inside, where it does. The inner ones are the high orbits, so the
// node that fixes them and leaves the end cells open is an orphan.
const std::vector<std::pair<int, int>> MixedCells = {{0, 4},  {0, 5},  {25, 4},
                                                     {25, 5}, {12, 2}, {13, 3}};

struct Outcome {
  HuntState state;
  std::vector<OrphanFind> finds;
};

class Hunter {
 public:
  explicit Hunter(const PatternSpace& space) : space_(space) {}

  // Hunts on from `state` in chunks of `chunk` positions, stopping after
  // `checks` parent checks.
  Outcome Run(HuntState state, int jobs = 1, uint64_t checks = UINT64_MAX,
              uint64_t chunk = HuntChunkPositions) {
    std::atomic<uint64_t> asked{0};
    auto make = [&]() -> ParentCheck {
      return [&, check = BoxParentCheck(space_.Width(), space_.Height())](
                 const std::vector<int8_t>& target, const std::function<bool()>& stop) {
        ++asked;
        return check(target, stop);
      };
    };
    Outcome outcome;
    BoxHunt hunt(space_, std::move(state), jobs, make, chunk);
    outcome.state = hunt.Run([&] { return asked >= checks; },
                             [&](const OrphanFind& f) {
                               outcome.finds.push_back(f);
                               return true;
                             },
                             [](const HuntState&) {});
    return outcome;
  }
  Outcome Whole(int jobs = 1, uint64_t chunk = HuntChunkPositions) {
    return Run(HuntState{{{0, space_.Total()}}}, jobs, UINT64_MAX, chunk);
  }

 private:
  const PatternSpace& space_;
};

std::set<uint64_t> Values(const std::vector<OrphanFind>& finds) {
  std::set<uint64_t> values;
  for (const OrphanFind& f : finds)
    for (uint64_t i = 0; i < f.count; ++i) values.insert(f.value | i);
  return values;
}

std::set<std::tuple<uint64_t, int, uint64_t>> Keys(const std::vector<OrphanFind>& finds) {
  std::set<std::tuple<uint64_t, int, uint64_t>> keys;
  for (const OrphanFind& f : finds) EXPECT_TRUE(keys.insert({f.value, f.depth, f.first}).second);
  return keys;
}

struct TemplateCase {
  const char* name;
  BoxTemplate box;
  Symmetry symmetry;
  // A find's block saves more checks than finding its node costs.
  bool fewerChecksThanPatterns;
};

class TemplateFinds : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateFinds, AreExactlyTheOrphansAmongItsCompletions) {
  const PatternSpace space(GetParam().box, GetParam().symmetry);
  ASSERT_EQ(space.Total(), GetParam().symmetry == Symmetry::None ? 64u : 32u);
  const Outcome outcome = Hunter(space).Whole();
  std::set<uint64_t> orphans;
  std::vector<uint64_t> parents;
  for (uint64_t v = 0; v < space.Total(); ++v) {
    const std::vector<int8_t> target = space.Target(v);
    const bool parent = BoxHasParent(space.Width(), space.Height(), {target.begin(), target.end()});
    if (parent)
      parents.push_back(v);
    else
      orphans.insert(v);
  }
  ASSERT_GT(orphans.size(), 1u);
  ASSERT_FALSE(parents.empty());
  // Once more by the `cadical` program: each find with its open cells free
  // has no parent, so neither has any of its completions; and four patterns
  // spread over those with a parent have one.
  TempDir dir;
  auto satisfiable = [&](const std::vector<int8_t>& target) {
    const std::optional<bool> sat = test::CadicalSatisfiable(
        test::DirectCnf(space.Width(), space.Height(), target), dir.Path());
    EXPECT_TRUE(sat.has_value()) << "the cadical program is needed";
    return sat;
  };
  for (const OrphanFind& f : outcome.finds)
    EXPECT_EQ(satisfiable(space.Node(f.value, f.depth)), false) << "find at value " << f.value;
  for (size_t quarter = 0; quarter < 4; ++quarter) {
    const uint64_t v = parents[quarter * parents.size() / 4];
    EXPECT_EQ(satisfiable(space.Target(v)), true) << "value " << v;
  }
  EXPECT_EQ(Values(outcome.finds), orphans);
  EXPECT_EQ(outcome.state.searched, space.Total());
  EXPECT_EQ(outcome.state.orphans, orphans.size());
  EXPECT_EQ(outcome.state.finds, outcome.finds.size());
  EXPECT_TRUE(outcome.state.pending.empty());
  // Some find is a node with open cells: its orphans came without a check each.
  EXPECT_LT(outcome.finds.size(), orphans.size());
  if (GetParam().fewerChecksThanPatterns) {
    EXPECT_LT(outcome.state.checks, space.Total());
  }
}

// The 6 x 26 orphan; and the 10 x 10 one with five orbits open under its
// quarter-turn symmetry (its corners, a cell whose two settings are both
// orphans, and three that matter).
INSTANTIATE_TEST_SUITE_P(
    Orphans, TemplateFinds,
    ::testing::Values(TemplateCase{"Open6x26", OrphanTemplate(MixedCells), Symmetry::None, true},
                      TemplateCase{
                          "Rot90_10x10",
                          OrphanTemplate(test::Orphan10x10Rot90(),
                                         {{0, 0}, {8, 0}, {5, 0}, {1, 4}, {3, 2}}, Symmetry::Rot90),
                          Symmetry::Rot90, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Open cells that the orphan does not need: the template alone is one.
TEST(BoxHuntTest, ATemplateThatIsAnOrphanIsOneFindHoldingEveryCompletion) {
  const PatternSpace space(OrphanTemplate({{0, 4}, {0, 5}, {25, 4}, {25, 5}}), Symmetry::None);
  const Outcome outcome = Hunter(space).Whole();
  ASSERT_EQ(outcome.finds.size(), 1u);
  EXPECT_EQ(outcome.finds[0].depth, 0);
  EXPECT_EQ(outcome.finds[0].count, space.Total());
  EXPECT_EQ(outcome.state.orphans, space.Total());
}

TEST(ShardTest, PartsAreDisjointAndCoverEveryPosition) {
  for (const uint64_t total : {uint64_t(1), uint64_t(7), uint64_t(1) << 25, uint64_t(1) << 63})
    for (const uint64_t shards : {uint64_t(1), uint64_t(3), uint64_t(4), uint64_t(1000)}) {
      uint64_t at = 0;
      for (uint64_t k = 1; k <= shards; ++k) {
        const Interval part = ShardInterval(total, k, shards);
        EXPECT_EQ(part.begin, at) << total << " " << k << "/" << shards;
        EXPECT_LE(part.Size(), total / shards + 1);
        at = part.end;
      }
      EXPECT_EQ(at, total);
    }
}

TEST(ShardTest, ShardsTogetherFindWhatOneRunFinds) {
  const PatternSpace space(OrphanTemplate(MixedCells), Symmetry::None);
  Hunter hunter(space);
  const Outcome whole = hunter.Whole();
  bool crossed = false;  // some find's block reaches over a shard's start
  for (const uint64_t shards : {3u, 4u, 7u}) {
    std::vector<OrphanFind> finds;
    uint64_t searched = 0, orphans = 0;
    for (uint64_t k = 1; k <= shards; ++k) {
      const Interval part = ShardInterval(space.Total(), k, shards);
      const Outcome outcome = hunter.Run(HuntState{{part}});
      for (const OrphanFind& f : whole.finds)
        crossed |= f.first < part.begin && f.first + f.count > part.begin;
      EXPECT_EQ(outcome.state.searched, part.Size());
      finds.insert(finds.end(), outcome.finds.begin(), outcome.finds.end());
      searched += outcome.state.searched;
      orphans += outcome.state.orphans;
    }
    EXPECT_EQ(Keys(finds), Keys(whole.finds)) << shards << " shards";
    EXPECT_EQ(searched, space.Total());
    EXPECT_EQ(orphans, whole.state.orphans);
  }
  EXPECT_TRUE(crossed);
}

// Two jobs taking five positions at a time, so chunks end inside finds.
TEST(BoxHuntJobsTest, TwoJobsFindWhatOneFinds) {
  const PatternSpace space(OrphanTemplate(MixedCells), Symmetry::None);
  Hunter hunter(space);
  const Outcome one = hunter.Whole(1), two = hunter.Whole(2, 5);
  EXPECT_EQ(Keys(two.finds), Keys(one.finds));
  EXPECT_EQ(two.state.searched, one.state.searched);
  EXPECT_EQ(two.state.orphans, one.state.orphans);
}

struct Resumption {
  const char* name;
  uint64_t checks;  // the first run stops after this many parent checks
  int jobsBefore;   // jobs of the first run
  int jobsAfter;    // and of the run taken up from its checkpoint
  uint64_t chunk;   // positions a job takes at a time
};

class StopAndResume : public ::testing::TestWithParam<Resumption> {};

// Stopped after some checks, written to a checkpoint and read back, the hunt
// goes on to the same end as an unbroken one, writing no find twice, whatever
// jobs either run has: the small chunks of several jobs leave several runs
// of positions pending.
TEST_P(StopAndResume, EndsAsAnUnbrokenHunt) {
  const Resumption& r = GetParam();
  const PatternSpace space(OrphanTemplate(MixedCells), Symmetry::None);
  Hunter hunter(space);
  const Interval shard = ShardInterval(space.Total(), 2, 3);
  const Outcome unbroken = hunter.Run(HuntState{{shard}});
  const Outcome first = hunter.Run(HuntState{{shard}}, r.jobsBefore, r.checks, r.chunk);
  EXPECT_LT(first.state.searched, shard.Size());
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(space, 2, 3);
  WriteHuntCheckpoint(dir.File("hunt.checkpoint"), id, first.state);
  const std::optional<HuntState> saved = ReadHuntCheckpoint(dir.File("hunt.checkpoint"), id, shard);
  ASSERT_TRUE(saved.has_value());
  HuntState expected = first.state;
  expected.checks = 0;
  EXPECT_EQ(*saved, expected);
  const Outcome second = hunter.Run(*saved, r.jobsAfter, UINT64_MAX, r.chunk);
  std::vector<OrphanFind> finds = first.finds;
  finds.insert(finds.end(), second.finds.begin(), second.finds.end());
  EXPECT_EQ(Keys(finds), Keys(unbroken.finds));
  EXPECT_EQ(second.state.searched, unbroken.state.searched);
  EXPECT_EQ(second.state.orphans, unbroken.state.orphans);
  EXPECT_EQ(second.state.finds, unbroken.state.finds);
  EXPECT_TRUE(second.state.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(AfterChecks, StopAndResume,
                         ::testing::Values(Resumption{"OneJobAfter1", 1, 1, 1, HuntChunkPositions},
                                           Resumption{"OneJobAfter2", 2, 1, 1, HuntChunkPositions},
                                           Resumption{"OneJobAfter4", 4, 1, 1, HuntChunkPositions},
                                           Resumption{"OneJobAfter8", 8, 1, 1, HuntChunkPositions},
                                           Resumption{"TwoJobsThenOne", 4, 2, 1, 3},
                                           Resumption{"OneJobThenThree", 4, 1, 3, 3},
                                           Resumption{"ThreeJobsThenTwo", 6, 3, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A symmetric space: the symmetric-parent pass settles most patterns, the
// checks go to the others only.
TEST(BoxHuntTest, SymmetricSpaceChecksOnlyWhatThePassLeaves) {
  const PatternSpace space(BoxTemplate::Open(8, 8), Symmetry::Rot90);
  const Outcome outcome = Hunter(space).Whole(2);
  EXPECT_EQ(outcome.state.searched, space.Total());
  EXPECT_EQ(outcome.state.orphans, 0u);
  EXPECT_GT(outcome.state.checks, 0u);
  EXPECT_LT(outcome.state.checks, space.Total() / 50);
}

}  // namespace
}  // namespace tovrel
