// Orphan cores: the core found leaves no parent by the frontier counter and
// by the cadical program on a CNF of its own, and freeing any one of its
// cells gives a parent by the counter; the solver's failed cells alone leave
// no parent either.
#include <gtest/gtest.h>

#include "DirectCnf.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "counters/ExactCount.h"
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

struct CoreCase {
  const char* name;
  test::OrphanBox box;
};
class Cores : public ::testing::TestWithParam<CoreCase> {};

TEST_P(Cores, LeaveNoParentAndEveryCellIsNeeded) {
  const test::OrphanBox& box = GetParam().box;
  CoreSearch search(box.width, box.height, TargetOf(box));
  ASSERT_TRUE(search.Next());
  const std::vector<int8_t> core = search.Smallest();
  ASSERT_EQ(core.size(), box.values.size());
  for (size_t i = 0; i < core.size(); ++i)
    if (core[i] != CellFree) {
      ASSERT_EQ(core[i], box.values[i]) << "cell " << i;
    }
  EXPECT_EQ(Parents(box.width, core), 0);
  test::TempDir dir;
  EXPECT_EQ(test::CadicalSatisfiable(test::DirectCnf(box.width, box.height, core), dir.Path()),
            std::optional<bool>(false));
  for (size_t i = 0; i < core.size(); ++i) {
    if (core[i] == CellFree) continue;
    std::vector<int8_t> freed = core;
    freed[i] = CellFree;
    EXPECT_GT(Parents(box.width, freed), 0) << "cell " << i << " is not needed";
  }
}

INSTANTIATE_TEST_SUITE_P(Orphans, Cores,
                         ::testing::Values(CoreCase{"Orphan7x17", test::Orphan7x17()},
                                           CoreCase{"Orphan6x22", test::Orphan6x22()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoreSearch, AMinimalCoreIsItsOwnCore) {
  const test::OrphanBox box = test::Orphan10x10Rot90();
  CoreSearch first(box.width, box.height, TargetOf(box));
  ASSERT_TRUE(first.Next());
  CoreSearch again(box.width, box.height, first.Smallest());
  ASSERT_TRUE(again.Next());
  EXPECT_EQ(again.Smallest(), first.Smallest());
}

TEST(CoreSearch, LaterTriesKeepTheSmallestAndAStopKeepsWhatLeavesNoParent) {
  const test::OrphanBox box = test::Orphan10x10Rot90();
  CoreSearch search(box.width, box.height, TargetOf(box), 7);
  ASSERT_TRUE(search.Next());
  const CoreSize first = SizeOfCore(search.Smallest());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(search.Next());
  EXPECT_EQ(search.Tries(), 4u);
  EXPECT_LE(SizeOfCore(search.Smallest()).Cells(), first.Cells());
  // Stopped part way: the cells left are fewer than the box's and still an
  // orphan's, and the smallest core is kept.
  const std::vector<int8_t> smallest = search.Smallest();
  int polls = 0;
  EXPECT_FALSE(search.Next([&] { return ++polls > 40; }));
  EXPECT_EQ(search.Smallest(), smallest);
  EXPECT_LT(SizeOfCore(search.Reached()).Cells(), box.values.size());
  EXPECT_EQ(Parents(box.width, search.Reached()), 0);
}

TEST(CoreSearch, RefusesATargetWithAParent) {
  CoreSearch search(4, 4, std::vector<int8_t>(16, 0));
  EXPECT_THROW(search.Next(), std::invalid_argument);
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

}  // namespace
}  // namespace tovrel
