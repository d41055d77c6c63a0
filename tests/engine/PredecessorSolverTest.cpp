// The SAT predecessor search against brute force and the yes/no sweep: one
// incremental solver per box size answers a stream of targets, free cells
// included, as the one-shot search does; every parent it gives is stepped and
// checked; the known orphans stay orphans, also with their ring left free;
// and a stop request ends a solve without spoiling the solver.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "orphans/BitSweep.h"
#include "orphans/PredecessorSolver.h"
#include "records/Global.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

// Each cell free with `freePercent` % chance, else ON with `onPercent` %.
std::vector<int8_t> RandomTarget(int width, int height, int onPercent, int freePercent,
                                 std::mt19937& rng) {
  std::vector<int8_t> target;
  for (int i = 0; i < width * height; ++i) {
    if (int(rng() % 100) < freePercent)
      target.push_back(CellFree);
    else
      target.push_back(int(rng() % 100) < onPercent ? 1 : 0);
  }
  return target;
}

std::vector<int8_t> Decided(const std::vector<uint8_t>& values) {
  return std::vector<int8_t>(values.begin(), values.end());
}

// The witness has the area's size and its next generation meets every
// requirement of the target.
void ExpectWitness(int width, int height, const std::vector<int8_t>& target,
                   const std::vector<uint8_t>& witness) {
  ASSERT_EQ(witness.size(), size_t(width + 2) * size_t(height + 2));
  const std::vector<uint8_t> next = test::NextGeneration(width, height, witness);
  for (size_t i = 0; i < target.size(); ++i)
    if (target[i] != CellFree) {
      EXPECT_EQ(next[i], target[i]) << "box cell " << i;
    }
}

// Asks both the incremental solver and the one-shot search, checks that they
// agree and that a parent is one, and returns the answer.
Answer AskBoth(PredecessorSolver& solver, const std::vector<int8_t>& target) {
  const int w = solver.Width(), h = solver.Height();
  const Answer answer = solver.Solve(target);
  const PredecessorSearch once = FindPredecessor(w, h, target);
  EXPECT_EQ(once.answer, answer);
  if (answer == Answer::Parent) {
    ExpectWitness(w, h, target, solver.Witness());
    ExpectWitness(w, h, target, once.witness);
  } else {
    EXPECT_TRUE(solver.Witness().empty());
    EXPECT_TRUE(once.witness.empty());
  }
  return answer;
}

struct Size {
  int width, height;
};

class PredecessorSolverAgainstBruteForce : public ::testing::TestWithParam<Size> {};

// Small boxes, where every generation 0 can be tried. None of them is an
// orphan (no pattern four rows high or less is), so this catches encodings
// that lose parents; parents that are not ones are caught by the witnesses,
// and orphans are checked against the sweep below.
TEST_P(PredecessorSolverAgainstBruteForce, AnswersAStreamOfTargetsWithFreeCells) {
  const auto [w, h] = GetParam();
  PredecessorSolver solver(w, h);
  std::mt19937 rng(unsigned(w * 100 + h));
  for (int round = 0; round < 24; ++round) {
    const std::vector<int8_t> target = RandomTarget(w, h, 40 + round % 6 * 12, round % 4 * 15, rng);
    std::vector<test::Target> decided;
    for (int i = 0; i < w * h; ++i)
      if (target[size_t(i)] != CellFree) decided.push_back({i % w, i / w, target[size_t(i)]});
    const bool hasParent = test::BruteForceParents(decided) > 0;
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(AskBoth(solver, target), hasParent ? Answer::Parent : Answer::Orphan);
  }
}
INSTANTIATE_TEST_SUITE_P(Sizes, PredecessorSolverAgainstBruteForce,
                         ::testing::Values(Size{1, 1}, Size{2, 1}, Size{1, 4}, Size{2, 2},
                                           Size{3, 2}, Size{5, 1}, Size{3, 3}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

struct SweepCase {
  int width, height, onPercent;
};

class PredecessorSolverAgainstSweep : public ::testing::TestWithParam<SweepCase> {};

// Boxes too large for brute force, fully decided, against the bitset pass.
TEST_P(PredecessorSolverAgainstSweep, AgreesOnFullyDecidedBoxes) {
  const auto [w, h, on] = GetParam();
  PredecessorSolver solver(w, h);
  std::mt19937 rng(unsigned(w * 1000 + h * 10 + on));
  for (int round = 0; round < 8; ++round) {
    const std::vector<int8_t> target = RandomTarget(w, h, on, 0, rng);
    const std::vector<uint8_t> values(target.begin(), target.end());
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(AskBoth(solver, target),
              BoxHasParent(w, h, values) ? Answer::Parent : Answer::Orphan);
  }
}
INSTANTIATE_TEST_SUITE_P(Boxes, PredecessorSolverAgainstSweep,
                         ::testing::Values(SweepCase{5, 5, 85}, SweepCase{8, 8, 50},
                                           SweepCase{8, 8, 90}, SweepCase{10, 4, 70},
                                           SweepCase{7, 11, 95}, SweepCase{20, 5, 50}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) + "_" +
                                  std::to_string(info.param.onPercent) + "pc";
                         });

// Random boxes of these sizes all have parents; next to a known orphan, one
// flipped cell apart, some have and some have not.
TEST(PredecessorSolver, AgreesWithTheSweepNextToAnOrphan) {
  const test::OrphanBox box = test::Orphan6x26();
  PredecessorSolver solver(box.width, box.height);
  int orphans = 0, parents = 0;
  for (size_t flip = 0; flip < box.values.size(); flip += 5) {
    std::vector<uint8_t> values = box.values;
    values[flip] ^= 1;
    const bool hasParent = BoxHasParent(box.width, box.height, values);
    SCOPED_TRACE("cell " + std::to_string(flip) + " flipped");
    EXPECT_EQ(AskBoth(solver, Decided(values)), hasParent ? Answer::Parent : Answer::Orphan);
    (hasParent ? parents : orphans) += 1;
  }
  EXPECT_GT(orphans, 0);
  EXPECT_GT(parents, 0);
}

// The known orphans, alone, among random cells and with a free ring: the
// requirements of the orphan's own cells already leave no parent.
TEST(PredecessorSolver, FindsNoParentForTheKnownOrphans) {
  const test::OrphanBox orphans[] = {test::Orphan6x31(), test::Orphan6x26(), test::Orphan7x17(),
                                     test::Orphan8x15(),
                                     test::Embedded(test::Orphan6x26(), 4, 2, 3, 5, 7)};
  for (const test::OrphanBox& box : orphans) {
    SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
    PredecessorSolver solver(box.width, box.height);
    EXPECT_EQ(AskBoth(solver, Decided(box.values)), Answer::Orphan);
  }
  const test::OrphanBox inner = test::Orphan6x26();
  const int w = inner.width + 2, h = inner.height + 2;
  std::vector<int8_t> ringFree(size_t(w * h), CellFree);
  for (int row = 0; row < inner.height; ++row)
    for (int col = 0; col < inner.width; ++col)
      ringFree[size_t((row + 1) * w + col + 1)] =
          int8_t(inner.values[size_t(row * inner.width + col)]);
  PredecessorSolver solver(w, h);
  EXPECT_EQ(AskBoth(solver, ringFree), Answer::Orphan);
  // With its first cell free the orphan's remaining cells may have a parent or
  // not; either way the answers must agree and a parent must be real.
  ringFree[size_t(w + 1)] = CellFree;
  AskBoth(solver, ringFree);
}

TEST(PredecessorSolver, GivesAnyPatternForATargetWithoutRequirements) {
  PredecessorSolver solver(4, 3);
  const std::vector<int8_t> free(12, CellFree);
  EXPECT_EQ(AskBoth(solver, free), Answer::Parent);
}

// A stop request ends the solve with Unknown; the same solver still answers
// the question afterwards.
TEST(PredecessorSolver, StopsWhenAskedAndStaysUsable) {
  const test::OrphanBox box = test::Orphan6x31();
  const std::vector<int8_t> target = Decided(box.values);
  PredecessorSolver solver(box.width, box.height);
  int polls = 0;
  const auto stop = [&] { return ++polls > 0; };
  EXPECT_EQ(solver.Solve(target, stop), Answer::Unknown);
  EXPECT_GT(polls, 0);
  EXPECT_TRUE(solver.Witness().empty());
  EXPECT_EQ(FindPredecessor(box.width, box.height, target, stop).answer, Answer::Unknown);
  EXPECT_EQ(solver.Solve(target, [] { return false; }), Answer::Orphan);
}

TEST(PredecessorSolver, RefusesBadBoxesAndTargets) {
  EXPECT_THROW(PredecessorSolver(0, 3), std::invalid_argument);
  EXPECT_THROW(PredecessorSolver(3, -1), std::invalid_argument);
  EXPECT_THROW(FindPredecessor(50000, 50000, {}), std::invalid_argument);
  PredecessorSolver solver(3, 2);
  EXPECT_THROW(solver.Solve(std::vector<int8_t>(5, 0)), std::invalid_argument);
  std::vector<int8_t> target(6, 1);
  target[4] = 2;
  try {
    solver.Solve(target);
    FAIL() << "a target value of 2 was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("target cell 4"), std::string::npos) << e.what();
  }
  EXPECT_THROW(FindPredecessor(3, 2, target), std::invalid_argument);
}

// A box whose solver would not fit any machine's memory is refused before
// anything is built; the message names the box, the estimate and the limit.
TEST(PredecessorSolver, RefusesABoxTooLargeForTheMemory) {
  try {
    PredecessorSolver solver(30000, 30000);
    FAIL() << "a solver of 9 x 10^8 cells was taken";
  } catch (const SolverTooLarge& e) {
    const std::string message = e.what();
    for (const char* part : {"the 30000 x 30000 box needs about ", " MiB for the SAT solver",
                             " MiB a search may take ("})
      EXPECT_NE(message.find(part), std::string::npos) << part << " not in: " << message;
  }
}

}  // namespace
}  // namespace tovrel
