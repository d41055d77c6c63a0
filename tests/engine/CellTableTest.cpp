// The cell table on its own: clearing, lowest-free allocation with the
// table-full message, and the release of shared neighbourhoods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/CellTable.h"

namespace tovrel {
namespace {

class CellTableTest : public ::testing::Test {
 protected:
  CellTableTest() : table(&hook) {}

  // Decides (col, row) the way the engine does: a new cell takes the lowest
  // free slot, a generation-0 cell is promoted; then its block is collected.
  int Decide(int col, int row, int value) {
    int s = table.FindCell(col, row);
    if (s < 0) {
      s = table.FindFreeCell();
      if (s < 0) return -1;
      table.Cells[s] = TCellRec{col, row, 0, uint8_t(value)};
      table.UsedSet.Set(s);
      ++table.Gen0Count;
    }
    table.Cells[s].State = uint8_t(value);
    table.FixedSet.Set(s);
    table.SetBoard(col, row, uint8_t(value));
    table.CollectNeighbours(s);
    return s;
  }
  // Undoes a decided cell: back to generation 0, then its block is released.
  void Undo(int col, int row) {
    const int s = table.FindCell(col, row);
    table.Cells[s].State = StateGen0;
    table.FixedSet.Reset(s);
    table.ValueSet.Reset(s);
    table.SetBoard(col, row, StateGen0);
    table.ReleaseNeighbours(s);
  }
  int Ref(int col, int row) const { return table.Cells[table.FindCell(col, row)].RefCount; }

  std::vector<std::string> messages;
  MessageHook hook = [this](const std::string& m) { messages.push_back(m); };
  CellTable table;
};

TEST_F(CellTableTest, ClearCellsFreesEverySlotAndBoardCell) {
  Decide(21, 21, 1);
  Decide(0, 0, 0);
  table.ClearCells();
  EXPECT_TRUE(table.UsedSet.Empty());
  EXPECT_TRUE(table.FixedSet.Empty());
  EXPECT_TRUE(table.ValueSet.Empty());
  EXPECT_EQ(table.Gen0Count, 0);
  EXPECT_EQ(table.FindCell(21, 21), -1);
  for (int s = 0; s < SlotCount; ++s) EXPECT_EQ(table.Cells[s].State, StateFree);
  for (int col = 0; col < BoardSize; ++col)
    for (int row = 0; row < BoardSize; ++row) ASSERT_EQ(table.BoardAt(col, row), StateFree);
  EXPECT_EQ(table.FindFreeCell(), 0);
}

TEST_F(CellTableTest, CollectListsKnownNeighboursThenCentreThenNewCells) {
  Decide(21, 21, 1);
  EXPECT_EQ(table.KnownCount, 0);
  EXPECT_EQ(table.Gen0Count, 9);
  Decide(22, 22, 0);  // diagonal: its block holds (21, 21), (21, 22) and (22, 21)
  EXPECT_EQ(table.KnownCount, 3);
  ASSERT_TRUE(table.BlockComplete());
  // Already allocated neighbours in slot order, the centre, then new cells in
  // visiting order (column by column).
  const int centre = table.FindCell(22, 22);
  const std::vector<int> expected = {0, 5, 7, 8, 9, 10, 11, 12, 13};
  for (int m = 0; m < 9; ++m) EXPECT_EQ(table.Neighbours[m], expected[m]) << m;
  EXPECT_EQ(centre, 8);
  EXPECT_EQ(table.Cells[9].X, 21);
  EXPECT_EQ(table.Cells[9].Y, 23);
  EXPECT_EQ(table.Cells[10].X, 22);
  EXPECT_EQ(table.Cells[10].Y, 23);
  EXPECT_EQ(table.Cells[11].X, 23);
  EXPECT_EQ(table.Cells[11].Y, 21);
  EXPECT_EQ(Ref(21, 22), 2);
  EXPECT_EQ(Ref(22, 21), 2);
  EXPECT_EQ(Ref(21, 21), 1);
  EXPECT_EQ(Ref(22, 22), 1);
  EXPECT_EQ(Ref(20, 20), 1);
  EXPECT_EQ(Ref(23, 23), 1);
}

TEST_F(CellTableTest, SharedNeighbourSurvivesUntilItsLastUserGoes) {
  // (22, 21) is in the blocks of all three decided cells.
  Decide(21, 20, 1);
  Decide(21, 22, 1);
  Decide(23, 21, 0);
  EXPECT_EQ(Ref(22, 21), 3);
  const int gen0 = table.Gen0Count;
  Undo(21, 20);
  EXPECT_EQ(Ref(22, 21), 2);
  EXPECT_EQ(table.FindCell(21, 19), -1);  // used only by (21, 20)
  EXPECT_EQ(table.BoardAt(21, 19), StateFree);
  EXPECT_GE(table.FindCell(21, 21), 0);  // still in the block of (21, 22)
  EXPECT_LT(table.Gen0Count, gen0);
  Undo(21, 22);
  EXPECT_EQ(Ref(22, 21), 1);
  EXPECT_EQ(table.FindCell(21, 21), -1);
  EXPECT_EQ(table.FindCell(21, 20), -1);
  Undo(23, 21);
  EXPECT_TRUE(table.UsedSet.Empty());
  EXPECT_EQ(table.Gen0Count, 0);
}

TEST_F(CellTableTest, ReleaseFreesOnlyCellsNoOtherDecisionUses) {
  Decide(21, 21, 1);
  Decide(22, 21, 1);
  Undo(22, 21);
  // The new column of (22, 21) goes; its own cell stays as a generation-0 cell
  // of (21, 21), like the shared cells.
  EXPECT_EQ(table.Gen0Count, 9);
  for (int row = 20; row <= 22; ++row) EXPECT_EQ(table.FindCell(23, row), -1);
  const int s = table.FindCell(22, 21);
  ASSERT_EQ(s, 7);
  EXPECT_EQ(table.Cells[s].State, StateGen0);
  EXPECT_EQ(table.Cells[s].RefCount, 1);
  EXPECT_EQ(table.BoardAt(22, 21), StateGen0);
  EXPECT_EQ(Ref(22, 20), 1);
  // Slots are handed out lowest first again.
  EXPECT_EQ(table.FindFreeCell(), 9);
}

TEST_F(CellTableTest, FullTableShowsTheMessageOncePerCollection) {
  for (int s = 0; s < SlotCount; ++s) {
    ASSERT_EQ(table.FindFreeCell(), s);
    table.Cells[s] = TCellRec{100 + s, 100, 1, StateGen0};
    table.UsedSet.Set(s);
  }
  EXPECT_EQ(table.FindFreeCell(), -1);
  EXPECT_EQ(table.FindFreeCell(), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "More than 256 cells in gen 0");
  // A collection clears the flag; its failures show the message once more.
  table.Cells[0] = TCellRec{21, 21, 0, StateOn};
  table.CollectNeighbours(0);
  EXPECT_FALSE(table.BlockComplete());
  EXPECT_EQ(messages.size(), 2u);
  table.ClearCells();  // leaves the flag alone
  table.UsedSet = SlotSet{};
  for (int s = 0; s < SlotCount; ++s) table.UsedSet.Set(s);
  EXPECT_EQ(table.FindFreeCell(), -1);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(CellTableTest, IncompleteBlockKeepsTheCellsItCouldAllocate) {
  for (int s = 0; s < SlotCount - 4; ++s) {
    table.Cells[s] = TCellRec{100 + s, 100, 1, StateGen0};
    table.UsedSet.Set(s);
  }
  table.Gen0Count = SlotCount - 4;
  const int s = Decide(21, 21, 1);
  ASSERT_EQ(s, SlotCount - 4);
  EXPECT_EQ(table.NeighbourCount, 4);  // the centre and three new cells
  EXPECT_FALSE(table.BlockComplete());
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace tovrel
