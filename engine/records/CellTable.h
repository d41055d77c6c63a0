// The search's picture of the pattern: a table of at most 256 cells (the
// decided cells and the generation-0 cells of the 3 x 3 blocks around them)
// and the 42 x 42 board that displays it. Parent records address cells by
// their slot in this table.
#pragma once

#include <array>
#include <cstdint>

#include "records/FArray.h"
#include "records/Global.h"
#include "records/SlotSet.h"

namespace tovrel {

struct TCellRec {
  int32_t X = 0;         // column; may be -1 or 42 around a decided cell on the edge
  int32_t Y = 0;         // row
  uint8_t RefCount = 0;  // decided cells other than this one whose block holds it
  uint8_t State = StateFree;
};

class CellTable {
 public:
  explicit CellTable(const MessageHook* showMessage = nullptr) : showMessage_(showMessage) {
    ClearCells();
  }

  void ClearCells();
  // Lowest free slot, or -1 (with "More than 256 cells in gen 0" shown once
  // per neighbourhood collection) when all are in use.
  int FindFreeCell();
  // Gathers the 3 x 3 block around slot c into Neighbours, allocating the
  // missing cells; with too few free slots the block stays incomplete.
  void CollectNeighbours(int c);
  // Gives the block around slot c back: generation-0 cells no decided cell
  // uses any more are freed.
  void ReleaseNeighbours(int c);
  // First allocated slot at (col, row), or -1.
  int FindCell(int col, int row) const;

  // Board cells outside the 42 x 42 board have no storage: reads give free,
  // writes are dropped.
  uint8_t BoardAt(int col, int row) const {
    return OnBoard(col, row) ? Board[col][row] : uint8_t(StateFree);
  }
  void SetBoard(int col, int row, uint8_t state) {
    if (OnBoard(col, row)) Board[col][row] = state;
  }
  static bool OnBoard(int col, int row) {
    return col >= 0 && col < BoardSize && row >= 0 && row < BoardSize;
  }
  bool BlockComplete() const { return NeighbourCount == 9; }

  std::array<TCellRec, SlotCount> Cells{};
  uint8_t Board[BoardSize][BoardSize];
  SlotSet ValueSet;  // decided ON
  SlotSet FixedSet;  // decided
  SlotSet UsedSet;   // allocated
  int32_t OnCount = 0;
  int32_t OffCount = 0;
  int32_t Gen0Count = 0;
  // The block of the cell being decided: already allocated neighbours in slot
  // order, the centre, then the newly allocated cells in visiting order.
  std::array<uint8_t, 9> Neighbours{};
  int NeighbourCount = 0;
  int32_t KnownCount = 0;  // leading Neighbours allocated before the decision
  // Set when the table-full message has been shown during the current
  // collection; not part of the table's content.
  bool MessageShown = false;

 private:
  const MessageHook* showMessage_;
};

constexpr const char* TableFullMessage = "More than 256 cells in gen 0";

}  // namespace tovrel
