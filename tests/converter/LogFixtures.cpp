/*
 * Turns a RunLine into log text and reads RLE text back into cells. The spiral order drives the
 * slot order, which in turn decides the bit each ON cell gets in the pattern field, so a change to
 * SpiralCells moves bits in every line LogLineText builds.
 */
#include "LogFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace quibbet::testing {

std::vector<Cell> SpiralCells(int count) {
  // Rows grow downward, so up is -1.
  const int dc[4] = {1, 0, -1, 0}, dr[4] = {0, -1, 0, 1};
  std::vector<Cell> cells{{21, 21}};
  Cell p{21, 21};
  // Leg lengths run 1, 1, 2, 2, 3, 3; both loops test the size so the spiral can stop in the
  // middle of a leg.
  for (int leg = 0; static_cast<int>(cells.size()) < count; ++leg)
    for (int s = 0; s < leg / 2 + 1 && static_cast<int>(cells.size()) < count; ++s) {
      p.first += dc[leg % 4];
      p.second += dr[leg % 4];
      cells.push_back(p);
    }
  // Matters only for a count of 0, where the starting cell must go; count must not be negative.
  cells.resize(count);
  return cells;
}

std::vector<Cell> SimulatedSlotCells() {
  std::vector<Cell> slots;
  auto allocated = [&](Cell c) { return std::find(slots.begin(), slots.end(), c) != slots.end(); };
  for (const Cell& d : SpiralCells(196)) {
    // The centre goes first, so slot 0 is (21, 21), slot 1 is (20, 20) and slot 7 is (22, 21).
    if (!allocated(d)) slots.push_back(d);
    for (int c = d.first - 1; c <= d.first + 1; ++c)
      for (int r = d.second - 1; r <= d.second + 1; ++r)
        if (!allocated({c, r})) slots.push_back({c, r});
  }
  // The blocks of the first 144 cells already fill the 14 x 14 box, so this drops just the 60
  // cells of the ring around it.
  slots.resize(196);
  return slots;
}

std::string PatternField(const std::set<Cell>& on) {
  // Built once, since the replay searches the whole list for each cell.
  static const std::vector<Cell> slots = SimulatedSlotCells();
  std::string field;
  for (int i = 0; i < 49; ++i) {
    // Slot 4 * i + j is bit j of digit i, lowest bit first. The nine-cell run sets slots 0, 1 and
    // 7, so its field starts with 38. ON cells outside the slots are ignored.
    int d = 0;
    for (int j = 0; j < 4; ++j)
      if (on.count(slots[4 * i + j])) d |= 1 << j;
    field += "0123456789ABCDEF"[d];
  }
  return field;
}

std::string LogLineText(const RunLine& run) {
  // Fixed-width mode pieces: " A" or two blanks, then "R" or one blank.
  std::ostringstream line;
  line << run.dateTime << (run.autoCorrect ? " A" : "  ") << (run.randCorrect ? "R" : " ") << ' '
       << run.from << ' ' << run.to << ' ' << run.cells << ' ' << run.parents << ' '
       << PatternField(run.on);
  return line.str();
}

std::string NineCellLine() {
  RunLine run;
  run.randCorrect = false;
  run.cells = 9;
  run.parents = 12;
  run.on = {{21, 21}, {22, 21}, {20, 20}};
  return LogLineText(run);
}

// The box of nine spiral cells runs from (20, 20) to (22, 22).
const char* const NineCellLif =
    "#Life 1.05\r\n"
    "#C Uncomplete Garden of Tovrel. Found 05.01.2024 22:15:03.\r\n"
    "#C Checked modes: Auto correction\r\n"
    "#C White odds: 60\r\n"
    "#C Amount of substantial cells: 9\r\n"
    "#C Amount of ON cells: 3\r\n"
    "#r B3/S23\r\n"
    "#P 0 0\r\n"
    "*..\r\n"
    ".**\r\n"
    "...\r\n";

Cell BoxOrigin(int count) {
  // Starts above any spiral column or row, so the first cell replaces both values.
  Cell origin{99, 99};
  for (const Cell& c : SpiralCells(count)) {
    origin.first = std::min(origin.first, c.first);
    origin.second = std::min(origin.second, c.second);
  }
  return origin;
}

RleFile ReadRle(const std::string& text) {
  RleFile rle;
  std::istringstream in(text);
  std::string line, body;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("x", 0) == 0) {
      EXPECT_EQ(2, std::sscanf(line.c_str(), "x = %d, y = %d", &rle.w, &rle.h)) << line;
      continue;
    }
    // Lines are joined before parsing, so a run count split by a line wrap still reads as one
    // number.
    body += line;
  }
  int x = 0, y = 0, count = 0;
  bool ended = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      count = count * 10 + (c - '0');
      continue;
    }
    // A missing count means 1, so b2o is one dead cell and two live ones.
    const int n = count > 0 ? count : 1;
    count = 0;
    if (c == 'b') {
      x += n;
    } else if (c == 'o') {
      for (int i = 0; i < n; ++i) rle.live.insert({x++, y});
    } else if (c == '$') {
      y += n;
      x = 0;
    } else if (c == '!') {
      ended = true;
      break;
    } else {
      ADD_FAILURE() << "unexpected character in RLE body: " << c;
    }
  }
  EXPECT_TRUE(ended) << "RLE body has no '!'";
  return rle;
}

}  // namespace quibbet::testing
