/*
 * Turns a parsed pattern into an ordered list of board decisions, and decided cells back into RLE
 * text. Planning settles the box's position first, then checks capacity, and only then collects
 * decisions. The table is only read here, so a plan takes effect only when the caller applies it.
 */
#include "common/BoardPattern.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tovrel {
namespace {

// The generation-0 cells the table holds once every cell of the box at
// (left, top) is decided: those in use now and the box with its ring.
int Gen0CellsAfterPaste(const CellTable& table, int left, int top, int width, int height) {
  // A set, because cells in use may overlap the box or its ring and must count once: a 3 x 3 box
  // on an empty table gives 5 x 5 = 25.
  std::set<std::pair<int, int>> cells;
  for (int s = 0; s < SlotCount; ++s)
    if (table.UsedSet.Test(s)) cells.emplace(table.Cells[s].X, table.Cells[s].Y);
  for (int col = left - 1; col <= left + width; ++col)
    for (int row = top - 1; row <= top + height; ++row) cells.emplace(col, row);
  return int(cells.size());
}

std::string Size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

PastePlan PlanPaste(const Pattern& pattern, BoardPos corner, const CellTable& table,
                    const std::string& name) {
  const int w = pattern.width, h = pattern.height;
  if (w > BoardSize || h > BoardSize)
    throw PatternError(name + ": the pattern's " + Size(w, h) + " box is larger than the " +
                       Size(BoardSize, BoardSize) + " board");
  PastePlan plan{corner.col, corner.row, w, h, {}};
  // Overrunning one edge recentres both axes; the size check above keeps the halved differences
  // from going negative.
  if (plan.left + w > BoardSize || plan.top + h > BoardSize) {
    plan.left = (BoardSize - w) / 2;
    plan.top = (BoardSize - h) / 2;
  }
  // Counted after any centring, since the position decides which cells overlap.
  const int gen0 = Gen0CellsAfterPaste(table, plan.left, plan.top, w, h);
  if (gen0 > SlotCount)
    throw PatternError(name + ": the pattern's " + Size(w, h) + " box needs " +
                       std::to_string(gen0) +
                       " generation-0 cells with its ring and the cells already on the board, "
                       "more than the " +
                       std::to_string(SlotCount) + " the search holds");
  auto add = [&](int x, int y) {
    if (pattern.Open(x, y)) return;  // a core's free cell stays undecided
    const int value = pattern.At(x, y) ? 1 : 0;
    const int col = plan.left + x, row = plan.top + y;
    // A cell already decided with the opposite value is still listed.
    if (table.BoardAt(col, row) != value) plan.decisions.push_back({col, row, value});
  };
  // A 3 x 2 box goes (0,0), (0,1), (1,0) and so on; a square one goes by rows.
  if (w > h) {
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) add(x, y);
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) add(x, y);
  }
  return plan;
}

std::string DecidedCellsRle(const BoardQuestion& decided, std::optional<int64_t> parents) {
  if (decided.target.empty()) return {};
  std::vector<uint8_t> cells;
  size_t undecided = 0;
  for (const int8_t value : decided.target) {
    cells.push_back(value == 1 ? 1 : 0);
    undecided += value == CellFree;
  }
  std::string text;
  // A known count of 0 is still written; only an absent one drops the line.
  if (parents) text += "#C parents: " + std::to_string(*parents) + "\n";
  if (undecided > 0)
    text += "#C " + std::to_string(undecided) + " of the box's " + std::to_string(cells.size()) +
            " cells are undecided and written as dead\n";
  return text + RleText(decided.width, decided.height, cells);
}

}  // namespace tovrel
