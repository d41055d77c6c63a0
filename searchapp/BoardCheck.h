// Whether the decided cells of the search window's board have a parent: the
// smallest box that holds them is asked about, the undecided cells inside it
// free, so the answer comes even when the parent lists would be too large to
// count.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CellTable.h"
#include "PredecessorSolver.h"

namespace tovrel {

struct BoardQuestion {
  int left = 0, top = 0;       // the box's first column and row on the board
  int width = 0, height = 0;   // the box's size
  std::vector<int8_t> target;  // row by row: 0, 1 or CellFree (undecided)

  bool operator==(const BoardQuestion&) const = default;
};

// The question for the decided cells of `table`; a box of no cells while no
// cell is decided.
BoardQuestion DecidedCellsQuestion(const CellTable& table);

// The answer as PredecessorSolver gives it, Unknown when `stop` returned true
// first. A parent found is stepped and checked against every decided cell
// before it is given: its (width + 2) x (height + 2) cells start one column
// left of and one row above the box. Throws std::logic_error when that check
// fails.
PredecessorSearch AskBoard(const BoardQuestion& question, const std::function<bool()>& stop = {});

}  // namespace tovrel
