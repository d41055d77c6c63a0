// The cell rule written over column sums. A box cell's 3 x 3 block of
// generation 0 is three columns of three cells; each column's live cells are
// counted in three auxiliary variables (at least 1, 2 and 3 live), and the
// count of a column is shared by the three box cells of the row whose blocks
// hold it. A cell's next state then depends on three sums of 0..3 and its
// centre, and a few clauses over those (19 for OFF, 25 for ON, of 2 to 6
// literals) replace the 84 or 106 clauses of 4 to 8 cells each.
//
// Measured with the `cadical` program on the bench's boxes (squares 8 to 40,
// long boxes 9 to 12 high; next generations, random boxes, embedded orphans):
// the prime implicates in row, column or spiral order, cell by cell or rule
// by rule, were within each other's noise (geometric means 1.0 to 1.2 of the
// plain order); the column sums took 0.85 of their time, and 0.6 together
// with CaDiCaL's "sat" configuration, which took 0.76 on the prime
// implicates alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace CaDiCaL {
class Solver;
}

namespace tovrel {

// One clause over the column sums: it rules out every block whose left,
// middle and right column sums lie within [low, high] and whose centre is
// `centre` (-1: either).
struct SumClause {
  std::array<int8_t, 3> low, high;
  int8_t centre;
};

// The clauses that rule out every block whose next state under B3/S23 is not
// `value`: ranges of sums over which the next state is never `value`, taken
// greedily by the most blocks they rule out that no clause taken before does.
std::span<const SumClause> SumRule(bool value);

// Adds a box's cells to a solver as clauses over column sums. The
// generation-0 cells of the (width + 2) x (height + 2) area are variables 1
// and up, row by row, as in PredecessorSolver; the sums are numbered after
// `lastUsed`, the highest variable the caller numbers itself, as they are
// first used.
class ColumnSumClauses {
 public:
  ColumnSumClauses(CaDiCaL::Solver& solver, int width, int height, int lastUsed);

  // Adds the clauses that make box cell (col, row), from the box's top-left
  // corner, take `value` next generation.
  void AddCell(int col, int row, bool value);

  // Adds the clauses that make box cell (col, row) ON next generation where
  // `literal` is true and OFF where it is false: both tables, each clause
  // guarded by the literal, for a solver that assumes the cell's value.
  void AddCellTiedTo(int col, int row, int literal);

  // The most sum variables a box of this size takes.
  static int64_t SumVariables(int width, int height);

 private:
  // Adds the clauses of `SumRule(value)` for box cell (col, row), each with
  // `guard` too unless it is 0.
  void AddRule(int col, int row, bool value, int guard);

  // The variables "at least 1, 2, 3 live" of the generation-0 column `col`
  // of the area, rows `row` to `row + 2`, defined on first use.
  std::array<int, 3> Sum(int col, int row);

  CaDiCaL::Solver& solver_;
  int width_;
  int lastVariable_;
  std::vector<int> sums_;  // the first variable of each sum, 0 while unused
};

}  // namespace tovrel
