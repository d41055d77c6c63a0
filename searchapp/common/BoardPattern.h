// Patterns in and out of the search window's board: where a pattern read from
// a file or the clipboard goes and the order its cells are decided in, and the
// decided cells written out as RLE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/BoardCheck.h"
#include "common/PatternFile.h"
#include "records/CellTable.h"
#include "records/TovrelEngine.h"

namespace tovrel {

struct PastePlan {
  int left = 0, top = 0;  // the board cell of the pattern's top-left corner
  int width = 0, height = 0;
  // The decisions still to make, in order: every cell of the box that is not
  // already decided with its value.
  std::vector<Decision> decisions;
};

// Places `pattern` with its top-left corner on `corner`, or centred on the
// board when it does not fit there, and decides every cell of its box: ON for
// live cells, OFF for the others. A box wider than high is decided column by
// column, any other row by row, so that the cells being extended stay along
// the shorter side and the parent lists stay small. Throws PatternError,
// naming `name`, for a box larger than the board or one whose cells, with
// their ring and the cells already on the board, need more generation-0 cells
// than the table holds; the board is then left as it is.
PastePlan PlanPaste(const Pattern& pattern, BoardPos corner, const CellTable& table,
                    const std::string& name);

// The decided cells' box as RLE, after a "#C" line with the parent count (when
// known) and one that counts the undecided cells inside the box, which are
// written as dead. Empty when no cell is decided.
std::string DecidedCellsRle(const BoardQuestion& decided, std::optional<int64_t> parents);

}  // namespace tovrel
