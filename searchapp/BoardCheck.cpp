/*
 * Reduces a table's decided cells to their bounding box, puts that box to the predecessor solver
 * and steps any parent found forward once to compare it. Cells in the box that are neither on nor
 * off constrain nothing.
 */
#include "BoardCheck.h"

#include <algorithm>
#include <stdexcept>

#include "Global.h"
#include "OrphanCommand.h"

namespace tovrel {

BoardQuestion DecidedCellsQuestion(const CellTable& table) {
  // The bounds start inverted, so the first decided cell sets all four, and right stays -1 only
  // when there is none. Decided columns 3 and 5 give a width of 5 - 3 + 1 = 3.
  int left = BoardSize, top = BoardSize, right = -1, bottom = -1;
  for (int col = 0; col < BoardSize; ++col)
    for (int row = 0; row < BoardSize; ++row) {
      const uint8_t state = table.BoardAt(col, row);
      if (state != StateOn && state != StateOff) continue;
      left = std::min(left, col);
      right = std::max(right, col);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  if (right < 0) return {};
  BoardQuestion question{left, top, right - left + 1, bottom - top + 1, {}};
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      const uint8_t state = table.BoardAt(col, row);
      question.target.push_back(state == StateOn    ? int8_t(1)
                                : state == StateOff ? int8_t(0)
                                                    : CellFree);
    }
  return question;
}

PredecessorSearch AskBoard(const BoardQuestion& question, const std::function<bool()>& stop) {
  PredecessorSearch search =
      FindPredecessor(question.width, question.height, question.target, stop);
  if (search.answer != PredecessorSolver::Answer::Parent) return search;
  const std::vector<uint8_t> next =
      BoxNextGeneration(question.width, question.height, search.witness);
  // One index pairs next with target, both being row by row over the box; free cells may come out
  // either way.
  for (size_t i = 0; i < next.size(); ++i)
    if (question.target[i] != CellFree && next[i] != question.target[i])
      throw std::logic_error("the parent found does not give the decided cells");
  return search;
}

}  // namespace tovrel
