// The check of a whole box: narrow boxes, where the bitset pass answers
// (alone on long ones, raced against the solver on small ones), and wide
// ones, where the solver answers alone, give the same answers as the pass and
// parents that step to the box; a stop request ends each kind with Unknown.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "NextGeneration.h"
#include "Orphans.h"
#include "RandomBoxes.h"
#include "orphans/BitSweep.h"
#include "orphans/BoxCheck.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

// The next generation of random cells: a box with a parent.
test::OrphanBox ChildBox(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(height + 2));
  for (uint8_t& cell : gen0) cell = rng() % 2;
  return {width, height, test::NextGeneration(width, height, gen0)};
}

struct CheckCase {
  const char* name;
  test::OrphanBox box;
  bool orphan;
};

class BoxChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(BoxChecks, AnswerAsThePassDoesAndGiveARealParent) {
  const auto& [name, box, orphan] = GetParam();
  EXPECT_EQ(CheckBox(box.width, box.height, box.values, false).answer,
            orphan ? Answer::Orphan : Answer::Parent);
  const PredecessorSearch found = CheckBox(box.width, box.height, box.values, true);
  ASSERT_EQ(found.answer, orphan ? Answer::Orphan : Answer::Parent);
  if (orphan) {
    EXPECT_TRUE(found.witness.empty());
  } else {
    EXPECT_EQ(test::NextGeneration(box.width, box.height, found.witness), box.values);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxChecks,
    ::testing::Values(
        // Raced: the smaller side is at most 8, the box small.
        CheckCase{"Orphan6x26", test::Orphan6x26(), true},
        CheckCase{"Orphan8x15OnItsSide", test::Orphan8x15(), true},
        CheckCase{"Random40x5", {40, 5, test::RandomValues(40, 5, 40, 3)}, false},
        // The pass alone: long narrow boxes.
        CheckCase{"Orphan6x26InALongBox", test::Embedded(test::Orphan6x26(), 150, 0, 90, 0, 6),
                  true},
        CheckCase{"Child8x400", ChildBox(8, 400, 7), false},
        // The solver alone.
        CheckCase{"OrphanIn21x12", test::Embedded(test::Orphan8x15(), 3, 2, 3, 2, 4), true},
        CheckCase{"Random16x16", {16, 16, test::RandomValues(16, 16, 30, 5)}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Long narrow boxes go to the pass alone, small ones to the race, wider ones
// to the solver; a stop ends each.
TEST(BoxCheck, StopsWhenAskedWhetherRacedOrNot) {
  for (const test::OrphanBox& box : {test::OrphanBox{8, 3000, test::RandomValues(8, 3000, 40, 2)},
                                     test::OrphanBox{8, 100, test::RandomValues(8, 100, 40, 2)},
                                     test::Embedded(test::Orphan7x17(), 2, 2, 2, 2, 9)}) {
    SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
    const PredecessorSearch stopped =
        CheckBox(box.width, box.height, box.values, true, [] { return true; });
    EXPECT_EQ(stopped.answer, Answer::Unknown);
    EXPECT_TRUE(stopped.witness.empty());
  }
}

}  // namespace
}  // namespace tovrel
