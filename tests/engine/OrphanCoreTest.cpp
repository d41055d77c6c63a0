// Orphan cores: the core found leaves no parent by the frontier counter and
// by the cadical program on a CNF of its own, and freeing any one of its
// cells gives a parent by the counter; the solver's failed cells alone leave
// no parent either. The core of the fewest cells agrees with brute force over
// the sets of cells that can be freed, is found from a larger minimal core,
// and is claimed the fewest only once proved. The hitting sets agree with
// brute force on random families.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "DirectCnf.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "counters/ExactCount.h"
#include "orphans/HittingSets.h"
#include "orphans/OrphanCore.h"
#include "records/Global.h"

namespace tovrel {
namespace {

std::vector<int8_t> TargetOf(const test::OrphanBox& box) {
  return {box.values.begin(), box.values.end()};
}

// The parents of a target's required cells by the frontier counter, column by
// column when the box is wider than high.
ParentTotal Parents(int width, const std::vector<int8_t>& target) {
  std::vector<Decision> decisions;
  for (size_t i = 0; i < target.size(); ++i)
    if (target[i] != CellFree)
      decisions.push_back({int(i % size_t(width)), int(i / size_t(width)), target[i]});
  return CountParents(decisions);
}

// Checks that `core` holds only cells of `target` with their values, leaves
// no parent by the frontier counter and by the cadical program, and that
// freeing any one of its cells gives a parent by the counter.
void ExpectMinimalCore(int width, int height, const std::vector<int8_t>& target,
                       const std::vector<int8_t>& core) {
  ASSERT_EQ(core.size(), target.size());
  for (size_t i = 0; i < core.size(); ++i)
    if (core[i] != CellFree) {
      ASSERT_EQ(core[i], target[i]) << "cell " << i;
    }
  EXPECT_EQ(Parents(width, core), 0);
  test::TempDir dir;
  EXPECT_EQ(test::CadicalSatisfiable(test::DirectCnf(width, height, core), dir.Path()),
            std::optional<bool>(false));
  for (size_t i = 0; i < core.size(); ++i) {
    if (core[i] == CellFree) continue;
    std::vector<int8_t> freed = core;
    freed[i] = CellFree;
    EXPECT_GT(Parents(width, freed), 0) << "cell " << i << " is not needed";
  }
}

// The fewest cells of a core of `target` by brute force, asked of the
// one-question solver: a set of cells that can be freed together can lose
// any of them, so every such set is one of the cells that can be freed alone
// grown one cell at a time, and the sets are enumerated so.
size_t FewestByBruteForce(int width, const std::vector<int8_t>& target) {
  const int height = int(target.size() / size_t(width));
  auto orphan = [&](const std::vector<int8_t>& t) {
    return FindPredecessor(width, height, t).answer == PredecessorSolver::Answer::Orphan;
  };
  std::vector<size_t> alone;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == CellFree) continue;
    std::vector<int8_t> freed = target;
    freed[i] = CellFree;
    if (orphan(freed)) alone.push_back(i);
  }
  EXPECT_LE(alone.size(), 12u) << "too many subsets to enumerate";
  size_t most = 0;
  std::vector<uint32_t> level = {0};  // sets of `alone`, as bits, that can be freed
  for (size_t size = 1; !level.empty() && size <= alone.size(); ++size) {
    most = size - 1;
    std::vector<uint32_t> next;
    for (const uint32_t set : level)
      for (size_t k = 0; k < alone.size(); ++k) {
        // Each set once: grown only by cells after its last.
        if (set >> k != 0) continue;
        std::vector<int8_t> freed = target;
        for (size_t j = 0; j <= k; ++j)
          if ((set | 1u << k) >> j & 1) freed[alone[j]] = CellFree;
        if (orphan(freed)) next.push_back(set | 1u << k);
      }
    level = std::move(next);
    if (!level.empty()) most = size;
  }
  return SizeOfCore(target).Cells() - most;
}

class Cores : public ::testing::TestWithParam<test::NamedOrphan> {};

TEST_P(Cores, AMinimalCoreAndTheFewestAgreeWithBruteForce) {
  const test::OrphanBox& box = GetParam().box;
  const std::vector<int8_t> target = TargetOf(box);
  CoreSearch search(box.width, box.height, target);
  ASSERT_TRUE(search.Find());
  ExpectMinimalCore(box.width, box.height, target, search.Reached());
  MinimumCoreSearch fewest(box.width, box.height, target, search.Reached());
  ASSERT_TRUE(fewest.Run());
  EXPECT_TRUE(fewest.Proved());
  if (fewest.Smallest() != search.Reached())
    ExpectMinimalCore(box.width, box.height, target, fewest.Smallest());
  EXPECT_EQ(SizeOfCore(fewest.Smallest()).Cells(), FewestByBruteForce(box.width, target));
  EXPECT_EQ(fewest.LowerBound(), SizeOfCore(fewest.Smallest()).Cells());
}

INSTANTIATE_TEST_SUITE_P(Orphans, Cores,
                         ::testing::Values(test::NamedOrphan{"Orphan7x17", test::Orphan7x17()},
                                           test::NamedOrphan{"Orphan6x22", test::Orphan6x22()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoreSearch, AMinimalCoreIsItsOwnCore) {
  const test::OrphanBox box = test::Orphan10x10Rot90();
  CoreSearch first(box.width, box.height, TargetOf(box));
  ASSERT_TRUE(first.Find());
  CoreSearch again(box.width, box.height, first.Reached());
  ASSERT_TRUE(again.Find());
  EXPECT_EQ(again.Reached(), first.Reached());
}

TEST(CoreSearch, AStopKeepsWhatLeavesNoParent) {
  const test::OrphanBox box = test::Orphan10x10Rot90();
  // Stopped half way through the polls of a whole search.
  int polls = 0;
  ASSERT_TRUE(CoreSearch(box.width, box.height, TargetOf(box)).Find([&] { return !++polls; }));
  CoreSearch search(box.width, box.height, TargetOf(box));
  const int half = polls / 2;
  polls = 0;
  EXPECT_FALSE(search.Find([&] { return ++polls > half; }));
  EXPECT_LT(SizeOfCore(search.Reached()).Cells(), box.values.size());
  EXPECT_EQ(Parents(box.width, search.Reached()), 0);
}

// Two orphans in one box 11 wide, the 11 x 9 above the 10 x 10 with two free
// rows between, so that their parents' cells never meet: the box's cores are
// those of either, and its fewest cells the 10 x 10's 92 (proved on its own
// by the search, and below 98, the 11 x 9's fewest).
struct TwoOrphans {
  static constexpr int Width = 11, Height = 21, Below = 11;
  std::vector<int8_t> target = std::vector<int8_t>(Width * Height, CellFree);
  std::vector<int8_t> upperCore = target;

  TwoOrphans() {
    const test::OrphanBox upper = test::Orphan9x11(), lower = test::Orphan10x10Rot90();
    Place(upper, 0, TargetOf(upper), target);
    Place(lower, Below, TargetOf(lower), target);
    Place(upper, 0, CoreOf(upper), upperCore);
  }
  static std::vector<int8_t> CoreOf(const test::OrphanBox& box) {
    CoreSearch search(box.width, box.height, TargetOf(box));
    EXPECT_TRUE(search.Find());
    return search.Reached();
  }
  static void Place(const test::OrphanBox& box, int top, const std::vector<int8_t>& cells,
                    std::vector<int8_t>& into) {
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x)
        into[size_t((top + y) * Width + x)] = cells[size_t(y * box.width + x)];
  }
};

// From the larger minimal core, a search cut short at several points finds
// a core of the smaller orphan once it has run long enough; it never claims the fewest
// cells without a core of 92 cells, nor a bound above 92, and its core always
// leaves no parent. (The proof itself takes long on such a box: its sets are
// pairs, one cell of each orphan, and the hitting sets of many pairs are hard
// for the solver.)
TEST(MinimumCoreSearch, FindsASmallerCoreAndClaimsTheFewestOnlyWhenProved) {
  const TwoOrphans two;
  ASSERT_EQ(SizeOfCore(two.upperCore).Cells(), 98u);
  for (const int most : {1, 300, 3000, 100000}) {
    MinimumCoreSearch fewest(TwoOrphans::Width, TwoOrphans::Height, two.target, two.upperCore);
    int polls = 0;
    const bool done = fewest.Run([&] { return ++polls > most; });
    const size_t cells = SizeOfCore(fewest.Smallest()).Cells();
    EXPECT_LE(fewest.LowerBound(), 92u) << most;
    EXPECT_EQ(fewest.Proved(), fewest.LowerBound() == cells) << most;
    EXPECT_TRUE(!fewest.Proved() || cells == 92u) << most;
    EXPECT_TRUE(!done || fewest.Proved()) << most;
    EXPECT_TRUE(most > 1 || (!fewest.Proved() && cells == 98u)) << most;
    EXPECT_TRUE(most < 100000 || cells == 92u) << most;
    for (size_t i = 0; i < size_t(TwoOrphans::Below * TwoOrphans::Width) && cells < 98u; ++i)
      EXPECT_TRUE(fewest.Smallest()[i] == CellFree) << "cell " << i << " of the upper orphan";
    EXPECT_EQ(Parents(TwoOrphans::Width, fewest.Smallest()), 0) << most;
  }
}

TEST(CoreSearch, RefusesATargetWithAParent) {
  CoreSearch search(4, 4, std::vector<int8_t>(16, 0));
  EXPECT_THROW(search.Find(), std::invalid_argument);
}

TEST(PredecessorSolverFailedCells, AloneLeaveNoParentAndAreNoneAfterAParent) {
  const test::OrphanBox box = test::Orphan7x17();
  PredecessorSolver solver(box.width, box.height);
  std::vector<int8_t> target = TargetOf(box);
  ASSERT_EQ(solver.Solve(target), PredecessorSolver::Answer::Orphan);
  std::vector<int8_t> failed(target.size(), CellFree);
  for (const size_t i : solver.FailedCells()) failed[i] = target[i];
  EXPECT_EQ(Parents(box.width, failed), 0);
  ASSERT_EQ(solver.Solve(std::vector<int8_t>(target.size(), CellFree)),
            PredecessorSolver::Answer::Parent);
  EXPECT_TRUE(solver.FailedCells().empty());
}

// The smallest hitting set of `sets` over `elements` by trying every subset.
size_t FewestHitting(size_t elements, const std::vector<std::vector<size_t>>& sets) {
  size_t fewest = elements;
  for (uint32_t chosen = 0; chosen < 1u << elements; ++chosen) {
    bool hits = true;
    for (const auto& set : sets) {
      bool hit = false;
      for (const size_t e : set) hit = hit || (chosen >> e & 1);
      hits = hits && hit;
    }
    if (hits) fewest = std::min(fewest, size_t(std::popcount(chosen)));
  }
  return fewest;
}

// Random families, added a set at a time, so that single-element sets come
// both before and after the first question: after each, the smallest hitting
// set found has the brute-force size, hits every set, and none is smaller;
// the lower bound of disjoint sets is never above that size.
TEST(HittingSets, AgreeWithBruteForceOnRandomFamilies) {
  struct Family {
    size_t elements, sets, widest;
  };
  for (const Family family : {Family{6, 10, 2}, Family{10, 14, 3}, Family{12, 24, 4}}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::mt19937 random(seed);
      HittingSets hitting(family.elements);
      std::vector<std::vector<size_t>> sets;
      for (size_t n = 0; n < family.sets; ++n) {
        std::vector<size_t> set;
        const size_t size = 1 + random() % family.widest;
        for (size_t k = 0; k < size; ++k) set.push_back(random() % family.elements);
        hitting.Add(set);
        sets.push_back(set);
        const size_t fewest = FewestHitting(family.elements, sets);
        std::vector<size_t> found;
        ASSERT_EQ(hitting.Find(fewest, found), HittingSets::Answer::Found) << seed;
        EXPECT_LE(found.size(), fewest);
        for (const auto& s : sets)
          EXPECT_TRUE(std::find_first_of(s.begin(), s.end(), found.begin(), found.end()) !=
                      s.end());
        EXPECT_EQ(hitting.Find(fewest - 1, found), HittingSets::Answer::None) << seed;
        EXPECT_LE(hitting.LowerBound(), fewest) << seed;
      }
    }
  }
}

TEST(HittingSets, RefuseAnEmptySetElementsOutOfRangeAndTooManyToCount) {
  HittingSets hitting(3);
  EXPECT_THROW(hitting.Add({}), std::invalid_argument);
  EXPECT_THROW(hitting.Add({1, 3}), std::invalid_argument);
  std::vector<size_t> found;
  EXPECT_EQ(hitting.Find(0, found), HittingSets::Answer::Found);
  EXPECT_TRUE(found.empty());
  // Too many open elements to count: no answer, rather than the memory.
  HittingSets wide(HittingSetsMaxOpen + 1);
  wide.Add({0, 1});
  EXPECT_EQ(wide.Find(HittingSetsMaxOpen, found), HittingSets::Answer::Unknown);
}

}  // namespace
}  // namespace tovrel
