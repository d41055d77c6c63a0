/*
 * Keeps the table of pattern cells and the board in step as cells are decided and undecided.
 * CollectNeighbours counts a reference on each cell around a slot and allocates the absent ones;
 * ReleaseNeighbours drops those references and frees the generation-0 cells left with none.
 * UsedSet alone says which slots are live, so lookups test it before trusting a record.
 */
#include "records/CellTable.h"

namespace tovrel {

void CellTable::ClearCells() {
  for (auto& cell : Cells) cell.State = StateFree;
  ValueSet = FixedSet = UsedSet = SlotSet{};
  OnCount = OffCount = Gen0Count = 0;
  for (auto& column : Board)
    for (auto& b : column) b = StateFree;
}

// Does not reserve the slot: until the caller sets it in UsedSet, the next call returns the same
// one.
int CellTable::FindFreeCell() {
  for (int s = 0; s < SlotCount; ++s)
    if (!UsedSet.Test(s)) return s;
  if (!MessageShown) {
    MessageShown = true;
    if (showMessage_ && *showMessage_) (*showMessage_)(TableFullMessage);
  }
  return -1;
}

int CellTable::FindCell(int col, int row) const {
  for (int s = 0; s < SlotCount; ++s)
    if (UsedSet.Test(s) && Cells[s].X == col && Cells[s].Y == row) return s;
  return -1;
}

void CellTable::CollectNeighbours(int c) {
  const int x = Cells[c].X, y = Cells[c].Y;
  NeighbourCount = 0;
  // The limit of 8 leaves room for the centre, which follows the known neighbours at index
  // KnownCount.
  for (int k = 0; k < SlotCount && NeighbourCount < 8; ++k) {
    if (k == c || !UsedSet.Test(k)) continue;
    if (Cells[k].X >= x - 1 && Cells[k].X <= x + 1 && Cells[k].Y >= y - 1 && Cells[k].Y <= y + 1) {
      Neighbours[NeighbourCount++] = uint8_t(k);
      ++Cells[k].RefCount;
    }
  }
  KnownCount = NeighbourCount;
  Neighbours[NeighbourCount++] = uint8_t(c);
  MessageShown = false;

  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) {
      if (i == x && j == y) continue;
      bool known = false;
      for (int m = 0; m < KnownCount; ++m)
        if (Cells[Neighbours[m]].X == i && Cells[Neighbours[m]].Y == j) known = true;
      if (known) continue;
      int s = FindFreeCell();
      if (s < 0) continue;
      Cells[s] = TCellRec{i, j, 1, StateGen0};
      ++Gen0Count;
      Neighbours[NeighbourCount++] = uint8_t(s);
      // ReleaseNeighbours leaves these two bits alone, so a reused slot could still carry those of
      // its former cell.
      ValueSet.Reset(s);
      FixedSet.Reset(s);
      UsedSet.Set(s);
      SetBoard(i, j, StateGen0);
    }
  }
}

void CellTable::ReleaseNeighbours(int c) {
  const int x = Cells[c].X, y = Cells[c].Y;
  NeighbourCount = 0;
  for (int k = 0; k < SlotCount && NeighbourCount < 9; ++k) {
    if (!UsedSet.Test(k)) continue;
    if (Cells[k].X >= x - 1 && Cells[k].X <= x + 1 && Cells[k].Y >= y - 1 && Cells[k].Y <= y + 1) {
      Neighbours[NeighbourCount++] = uint8_t(k);
      // Mirrors the count taken by CollectNeighbours. A cell shared by two blocks goes from 2 to 1
      // at the first release and stays; the second brings it to 0 and frees it.
      if (k != c) --Cells[k].RefCount;
    }
  }
  for (int m = 0; m < NeighbourCount; ++m) {
    const int s = Neighbours[m];
    if (Cells[s].RefCount == 0 && Cells[s].State == StateGen0) {
      Cells[s].State = StateFree;
      --Gen0Count;
      UsedSet.Reset(s);
      SetBoard(Cells[s].X, Cells[s].Y, StateFree);
    }
  }
}

}  // namespace tovrel
