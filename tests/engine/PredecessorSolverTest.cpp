// The SAT predecessor search against brute force, the yes/no sweep and the
// `cadical` program: one incremental solver per box size answers a stream of
// targets, free cells included, as the one-shot search does, for boxes with
// parents and orphans alike; every parent it gives is stepped and checked;
// and a stop request ends a solve without spoiling the solver.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "DirectCnf.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "TestSupport.h"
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
// and orphans are checked against the sweep and the `cadical` program below.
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

// What a row's boxes must show besides the agreement of the answers. Random
// boxes of these sizes all have parents; the rows built on a known orphan
// make sure the other answer is asked too.
enum class Expect { Agreement, OnlyOrphans, BothAnswers };

void ExpectAnswers(Expect expect, int orphans, int rounds) {
  if (expect == Expect::OnlyOrphans) {
    EXPECT_EQ(orphans, rounds);
  }
  if (expect == Expect::BothAnswers) {
    EXPECT_GT(orphans, 0);
    EXPECT_LT(orphans, rounds);
  }
}

// The orphan copied into `values`, a box `width` wide, with its top-left
// cell at (left, top). Returns the box's indexes of the orphan's cells, row
// by row.
std::vector<size_t> Place(const test::OrphanBox& orphan, int width, int left, int top,
                          std::vector<uint8_t>& values) {
  std::vector<size_t> cells;
  for (int row = 0; row < orphan.height; ++row)
    for (int col = 0; col < orphan.width; ++col) {
      cells.push_back(size_t((row + top) * width + col + left));
      values[cells.back()] = orphan.values[size_t(row * orphan.width + col)];
    }
  return cells;
}

struct SweepCase {
  const char* name;
  int width, height, onPercent;           // the box, random cells at this density
  std::optional<test::OrphanBox> orphan;  // placed at random among them
  int flipEvery;  // when not 0, round r flips the orphan's cell r * flipEvery
  int rounds;
  Expect expect;
};

class PredecessorSolverAgainstSweep : public ::testing::TestWithParam<SweepCase> {};

// Boxes too large for brute force, fully decided, against the bitset pass.
TEST_P(PredecessorSolverAgainstSweep, AgreesOnFullyDecidedBoxes) {
  const SweepCase& c = GetParam();
  PredecessorSolver solver(c.width, c.height);
  std::mt19937 rng(unsigned(c.width * 1000 + c.height * 10 + c.onPercent));
  int orphans = 0;
  for (int round = 0; round < c.rounds; ++round) {
    const std::vector<int8_t> random = RandomTarget(c.width, c.height, c.onPercent, 0, rng);
    std::vector<uint8_t> values(random.begin(), random.end());
    if (c.orphan) {
      const int left = int(rng() % unsigned(c.width - c.orphan->width + 1));
      const int top = int(rng() % unsigned(c.height - c.orphan->height + 1));
      const std::vector<size_t> cells = Place(*c.orphan, c.width, left, top, values);
      if (c.flipEvery > 0) values[cells[size_t(round * c.flipEvery)]] ^= 1;
    }
    const bool hasParent = BoxHasParent(c.width, c.height, values);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(AskBoth(solver, Decided(values)), hasParent ? Answer::Parent : Answer::Orphan);
    orphans += hasParent ? 0 : 1;
  }
  ExpectAnswers(c.expect, orphans, c.rounds);
}
INSTANTIATE_TEST_SUITE_P(
    Boxes, PredecessorSolverAgainstSweep,
    ::testing::Values(SweepCase{"5x5_85pc", 5, 5, 85, {}, 0, 8, Expect::Agreement},
                      SweepCase{"8x8_50pc", 8, 8, 50, {}, 0, 8, Expect::Agreement},
                      SweepCase{"8x8_90pc", 8, 8, 90, {}, 0, 8, Expect::Agreement},
                      SweepCase{"10x4_70pc", 10, 4, 70, {}, 0, 8, Expect::Agreement},
                      SweepCase{"7x11_95pc", 7, 11, 95, {}, 0, 8, Expect::Agreement},
                      SweepCase{"20x5_50pc", 20, 5, 50, {}, 0, 8, Expect::Agreement},
                      // A box holding an orphan has no parent, whatever its other cells.
                      SweepCase{"Orphan7x17In20x9", 20, 9, 50, test::Orphan7x17(), 0, 3,
                                Expect::OnlyOrphans},
                      // One cell flipped: the orphan needs most of its cells' values, but
                      // not all (cell 104 is one it does without).
                      SweepCase{"Orphan6x26OneFlipped", 26, 6, 0, test::Orphan6x26(), 13, 12,
                                Expect::BothAnswers}),
    [](const auto& info) { return std::string(info.param.name); });

struct FreeCellsCase {
  const char* name;
  test::OrphanBox orphan;
  int ring;       // free cells around the orphan on every side
  int freeEvery;  // when not 0, round r frees the orphan's cell r * freeEvery
  int rounds;
  Expect expect;
};

class PredecessorSolverAgainstCadical : public ::testing::TestWithParam<FreeCellsCase> {};

// Targets with free cells, too large for brute force and beyond the bitset
// pass, against the `cadical` program on a CNF of the tests' own.
TEST_P(PredecessorSolverAgainstCadical, AgreesOnTargetsWithFreeCells) {
  const FreeCellsCase& c = GetParam();
  const int w = c.orphan.width + 2 * c.ring, h = c.orphan.height + 2 * c.ring;
  PredecessorSolver solver(w, h);
  test::TempDir dir;
  int orphans = 0;
  for (int round = 0; round < c.rounds; ++round) {
    std::vector<uint8_t> values(size_t(w * h), 0);
    const std::vector<size_t> cells = Place(c.orphan, w, c.ring, c.ring, values);
    std::vector<int8_t> target(size_t(w * h), CellFree);
    for (const size_t cell : cells) target[cell] = int8_t(values[cell]);
    if (c.freeEvery > 0) target[cells[size_t(round * c.freeEvery)]] = CellFree;
    const std::optional<bool> sat =
        test::CadicalSatisfiable(test::DirectCnf(w, h, target), dir.Path());
    ASSERT_TRUE(sat.has_value()) << "the cadical program is needed";
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(AskBoth(solver, target), *sat ? Answer::Parent : Answer::Orphan);
    orphans += *sat ? 0 : 1;
  }
  ExpectAnswers(c.expect, orphans, c.rounds);
}
// One cell free: the orphan does without a few of its cells (its corners 0
// and 9 among them), not without the others.
INSTANTIATE_TEST_SUITE_P(Orphans, PredecessorSolverAgainstCadical,
                         ::testing::Values(
                             // The requirements of the orphan's own cells already leave no parent.
                             FreeCellsCase{"Orphan6x26InAFreeRing", test::Orphan6x26(), 1, 0, 1,
                                           Expect::OnlyOrphans},
                             FreeCellsCase{"Orphan10x10Rot90OneCellFree", test::Orphan10x10Rot90(),
                                           0, 9, 6, Expect::BothAnswers}),
                         [](const auto& info) { return std::string(info.param.name); });

// The known orphans, alone and among random cells.
TEST(PredecessorSolver, FindsNoParentForTheKnownOrphans) {
  const test::OrphanBox orphans[] = {
      test::Orphan6x31(), test::Orphan6x26(),
      test::Orphan7x17(), test::Orphan8x15(),
      test::Orphan5x55(), test::Orphan5x60(),
      test::Orphan5x45(), test::Orphan6x22(),
      test::Orphan9x11(), test::Embedded(test::Orphan6x26(), 4, 2, 3, 5, 7)};
  for (const test::OrphanBox& box : orphans) {
    SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
    PredecessorSolver solver(box.width, box.height);
    EXPECT_EQ(AskBoth(solver, Decided(box.values)), Answer::Orphan);
  }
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
    PredecessorSolver solver(10000, 10000);
    FAIL() << "a solver of 10^8 cells was taken";
  } catch (const SolverTooLarge& e) {
    const std::string message = e.what();
    for (const char* part : {"the 10000 x 10000 box needs about ", " MiB for the SAT solver",
                             " MiB a search may take ("})
      EXPECT_NE(message.find(part), std::string::npos) << part << " not in: " << message;
  }
}

}  // namespace
}  // namespace tovrel
