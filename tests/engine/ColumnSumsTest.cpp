// The cell rule over column sums against the rule itself: on a one-cell box
// every one of the 512 blocks is allowed exactly when its next generation is
// the cell's value, both through the clause table alone and through the
// clauses a solver is given, sums included.
#include <gtest/gtest.h>

#include <bit>
#include <cadical.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "NextGeneration.h"
#include "orphans/ColumnSums.h"

namespace tovrel {
namespace {

// The 3 x 3 cells of a block as a 9-bit number, row by row.
std::vector<uint8_t> BlockCells(unsigned block) {
  std::vector<uint8_t> cells;
  for (int k = 0; k < 9; ++k) cells.push_back(uint8_t(block >> k & 1));
  return cells;
}

int ColumnLive(unsigned block, int col) {
  return int(block >> col & 1) + int(block >> (col + 3) & 1) + int(block >> (col + 6) & 1);
}

bool RuledOutByTable(unsigned block, bool value) {
  const int centre = int(block >> 4 & 1);
  for (const SumClause& c : SumRule(value)) {
    bool inside = c.centre < 0 || c.centre == centre;
    for (int col = 0; col < 3; ++col) {
      const int live = ColumnLive(block, col);
      inside = inside && c.low[size_t(col)] <= live && live <= c.high[size_t(col)];
    }
    if (inside) return true;
  }
  return false;
}

TEST(ColumnSums, TheTableRulesOutExactlyTheBlocksOfTheOtherState) {
  for (const bool value : {false, true})
    for (unsigned block = 0; block < 512; ++block) {
      const bool next = test::NextGeneration(1, 1, BlockCells(block))[0] == 1;
      EXPECT_EQ(RuledOutByTable(block, value), next != value)
          << "block " << block << ", cell " << (value ? "ON" : "OFF");
    }
}

TEST(ColumnSums, ASolverGivenTheClausesAllowsExactlyTheBlocksOfTheState) {
  for (const bool value : {false, true}) {
    CaDiCaL::Solver solver;
    ColumnSumClauses(solver, 1, 1, 9).AddCell(0, 0, value);
    for (unsigned block = 0; block < 512; ++block) {
      for (int k = 0; k < 9; ++k) solver.assume(block >> k & 1 ? k + 1 : -(k + 1));
      const bool next = test::NextGeneration(1, 1, BlockCells(block))[0] == 1;
      // 10: satisfiable, 20: not.
      EXPECT_EQ(solver.solve(), next == value ? 10 : 20)
          << "block " << block << ", cell " << (value ? "ON" : "OFF");
    }
  }
}

// The clauses tied to a literal, as the incremental solver adds them: with
// the literal assumed true or false, a block is allowed exactly when its next
// generation is that value, and the same solver answers both ways.
TEST(ColumnSums, ACellTiedToALiteralTakesTheValueAssumed) {
  CaDiCaL::Solver solver;
  constexpr int Literal = 10;
  ColumnSumClauses(solver, 1, 1, Literal).AddCellTiedTo(0, 0, Literal);
  for (unsigned block = 0; block < 512; ++block)
    for (const bool value : {false, true}) {
      for (int k = 0; k < 9; ++k) solver.assume(block >> k & 1 ? k + 1 : -(k + 1));
      solver.assume(value ? Literal : -Literal);
      const bool next = test::NextGeneration(1, 1, BlockCells(block))[0] == 1;
      EXPECT_EQ(solver.solve(), next == value ? 10 : 20)
          << "block " << block << ", literal " << (value ? "true" : "false");
    }
}

// Two cells side by side share two of their three column sums, and two
// rows none: every 2 x 1 and 1 x 2 box's four targets against brute force
// over its 12 generation-0 cells.
TEST(ColumnSums, NeighbouringCellsSharingSumsAllowExactlyTheirParents) {
  struct Box {
    int width, height;
  };
  for (const Box box : {Box{2, 1}, Box{1, 2}})
    for (unsigned target = 0; target < 4; ++target) {
      CaDiCaL::Solver solver;
      ColumnSumClauses clauses(solver, box.width, box.height, 12);
      for (int i = 0; i < 2; ++i) clauses.AddCell(i % box.width, i / box.width, target >> i & 1);
      int parents = 0, expected = 0;
      for (unsigned gen0 = 0; gen0 < 4096; ++gen0) {
        std::vector<uint8_t> cells;
        for (int k = 0; k < 12; ++k) {
          cells.push_back(uint8_t(gen0 >> k & 1));
          solver.assume(gen0 >> k & 1 ? k + 1 : -(k + 1));
        }
        const std::vector<uint8_t> next = test::NextGeneration(box.width, box.height, cells);
        expected += next[0] == (target & 1) && next[1] == (target >> 1 & 1);
        parents += solver.solve() == 10;
      }
      EXPECT_EQ(parents, expected) << box.width << " x " << box.height << ", target " << target;
      EXPECT_GT(expected, 0);
    }
}

}  // namespace
}  // namespace tovrel
