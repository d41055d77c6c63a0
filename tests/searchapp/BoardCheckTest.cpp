// The window's check of its decided cells: the smallest box holding them is
// asked about with its undecided cells free, wherever it lies on the board.
// Orphans stay orphans whatever undecided cells surround them, and a parent
// found steps to every decided cell.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BoardCheck.h"
#include "NextGeneration.h"
#include "Orphans.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

struct Cell {
  int col, row;
  uint8_t state;
};

struct PlacedCase {
  const char* name;
  test::OrphanBox box;  // decided cells, placed at `left`, `top`
  int left, top;
  int undecidedPercent;     // share of the box's cells left undecided
  std::vector<Cell> extra;  // further cells decided elsewhere on the board
  Answer answer;
};

// The next generation of a random generation 0: it has a parent.
test::OrphanBox StepOfSoup(int width, int height, unsigned seed) {
  const std::vector<uint8_t> gen0 = test::RandomValues(width + 2, height + 2, 40, seed);
  return {width, height, test::NextGeneration(width, height, gen0)};
}

// The board of a case, undecided cells marked as generation-0 cells as the
// search leaves them around decided ones.
CellTable Board(const PlacedCase& c) {
  CellTable table;
  std::mt19937 rng(7);
  for (int row = 0; row < c.box.height; ++row)
    for (int col = 0; col < c.box.width; ++col) {
      const bool undecided = int(rng() % 100) < c.undecidedPercent;
      const uint8_t value = c.box.values[size_t(row * c.box.width + col)];
      table.SetBoard(c.left + col, c.top + row, undecided ? uint8_t(StateGen0) : value);
    }
  for (const Cell& cell : c.extra) table.SetBoard(cell.col, cell.row, cell.state);
  return table;
}

class PlacedPatterns : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedPatterns, AnswerForTheDecidedCellsWithAParentThatStepsToThem) {
  const PlacedCase& c = GetParam();
  const CellTable table = Board(c);
  const BoardQuestion question = DecidedCellsQuestion(table);
  const PredecessorSearch search = AskBoard(question);
  ASSERT_EQ(search.answer, c.answer);
  if (c.answer == Answer::Orphan) return;
  ASSERT_EQ(search.witness.size(), size_t(question.width + 2) * size_t(question.height + 2));
  const std::vector<uint8_t> next =
      test::NextGeneration(question.width, question.height, search.witness);
  int decided = 0;
  for (int row = 0; row < BoardSize; ++row)
    for (int col = 0; col < BoardSize; ++col) {
      const uint8_t state = table.BoardAt(col, row);
      if (state != StateOn && state != StateOff) continue;
      ++decided;
      ASSERT_GE(col, question.left);
      ASSERT_LT(col, question.left + question.width);
      ASSERT_GE(row, question.top);
      ASSERT_LT(row, question.top + question.height);
      EXPECT_EQ(next[size_t((row - question.top) * question.width + col - question.left)], state)
          << col << ", " << row;
    }
  EXPECT_GT(decided, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Board, PlacedPatterns,
    ::testing::Values(
        PlacedCase{"OrphanInTheTopLeftCorner", test::Orphan7x17(), 0, 0, 0, {}, Answer::Orphan},
        PlacedCase{
            "OrphanAtTheBottomRightEdges", test::Orphan8x15(), 27, 34, 0, {}, Answer::Orphan},
        // The far cell widens the box to 36 x 36, nearly all of it undecided.
        PlacedCase{
            "OrphanWithAFarCell", test::Orphan7x17(), 5, 5, 0, {{40, 40, StateOn}}, Answer::Orphan},
        PlacedCase{"SoupFullyDecided", StepOfSoup(20, 20, 3), 10, 11, 0, {}, Answer::Parent},
        PlacedCase{"SoupWithUndecidedCellsAtTheEdge",
                   StepOfSoup(20, 30, 4),
                   0,
                   12,
                   30,
                   {},
                   Answer::Parent},
        PlacedCase{"TwoCellsApart",
                   test::OrphanBox{1, 1, {1}},
                   3,
                   40,
                   0,
                   {{38, 2, StateOff}},
                   Answer::Parent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecidedCellsQuestion, BoxOfTheDecidedCellsWithTheOthersFree) {
  CellTable table;
  EXPECT_TRUE(DecidedCellsQuestion(table).target.empty());
  table.SetBoard(5, 7, StateOn);
  table.SetBoard(7, 8, StateOff);
  table.SetBoard(6, 7, StateGen0);
  const BoardQuestion question = DecidedCellsQuestion(table);
  EXPECT_EQ(question, (BoardQuestion{5, 7, 3, 2, {1, CellFree, CellFree, CellFree, CellFree, 0}}));
}

}  // namespace
}  // namespace tovrel
