// Helpers that build run-log lines the way the search tool writes them, from
// board cells, and read back an RLE file; worked out here independently of the
// converter so the tests compare two derivations.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quibbet::testing {

using Cell = std::pair<int, int>;  // (col, row) on the search tool's board

// The first `count` cells an automatic run decides: a square spiral from
// (21, 21), legs right, up, left, down, leg n having n / 2 + 1 steps.
std::vector<Cell> SpiralCells(int count);

// Board cell of every slot 0..195 after a full run, found by replaying the
// search tool's allocation: each decided cell takes the missing cells of its
// 3 x 3 block, column by column, lowest free slot first.
std::vector<Cell> SimulatedSlotCells();

// The 49-digit pattern field of a run whose ON cells are `on`.
std::string PatternField(const std::set<Cell>& on);

struct RunLine {
  std::string dateTime = "05.01.2024 22:15:03";
  bool autoCorrect = true;
  bool randCorrect = true;
  int from = 30;
  int to = 60;
  int cells = 196;
  long long parents = 0;
  std::set<Cell> on;
};

// The line exactly as the run log holds it, without its CR LF.
std::string LogLineText(const RunLine& run);

// An unfinished nine-cell run with AutoCorrect only, To 60 and the ON cells
// (21, 21), (22, 21) and (20, 20), and the Life 1.05 file of its line,
// written out by hand.
std::string NineCellLine();
extern const char* const NineCellLif;

// Top-left board cell of the box of the first `count` spiral cells.
Cell BoxOrigin(int count);

struct RleFile {
  int w = -1;
  int h = -1;
  std::set<Cell> live;  // (x, y) inside the box
};
// A small RLE reader; fails the current test on malformed input.
RleFile ReadRle(const std::string& text);

}  // namespace quibbet::testing
