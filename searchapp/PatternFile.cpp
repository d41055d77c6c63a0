/*
 * Turns the text of one Life pattern file into a box of live and dead cells. ReadPatternFile loads
 * the bytes and hands them to ParsePattern, which splits them into lines and picks one of three
 * parsers by what the lines look like. The two picture formats collect rows as pairs of position
 * and text and let FromRows size and fill the box, while the RLE parser takes the size from the
 * header and fills the cells itself. Problems the parsers notice leave through Fail as a
 * PatternError that starts with the given name.
 */
#include "PatternFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace tovrel {
namespace {

// Pattern boxes larger than this cannot lie on the 42 x 42 board anyway.
constexpr int MaxDimension = 1000;

// Accepts LF and CR LF endings: one trailing CR is dropped from each line. A final newline adds no
// empty line, while blank lines inside the text are kept, since the picture formats count them as
// rows.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

[[noreturn]] void Fail(const std::string& name, const std::string& problem) {
  throw PatternError(name + ": " + problem);
}

// Sizes the box from the data: the width is the longest line, trailing dots included, and the
// height is the greatest row number plus one. Cells that no line covers stay dead, so short lines
// and missing rows need no padding. Rows must not be negative, since they index the cells
// directly.
Pattern FromRows(const std::vector<std::pair<int, std::string>>& rows, char liveChar,
                 const std::string& name) {
  // rows: (top row, picture line) pairs; columns start at 0.
  Pattern p;
  for (const auto& [top, line] : rows) {
    p.width = std::max(p.width, int(line.size()));
    p.height = std::max(p.height, top + 1);
  }
  if (p.width > MaxDimension || p.height > MaxDimension) Fail(name, "the pattern is too large");
  p.live.assign(size_t(p.width) * p.height, false);
  for (const auto& [top, line] : rows)
    for (size_t col = 0; col < line.size(); ++col)
      if (line[col] == liveChar) p.live[size_t(top) * p.width + col] = true;
  return p;
}

// A line starting with ! takes no row, but a blank line does: O, blank, O gives a box of height 3.
// Blank rows at the end are dropped; a row of dots is not blank and still counts.
Pattern ParsePlainText(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::pair<int, std::string>> rows;
  int row = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '!') continue;
    std::string line = TrimRight(lines[i]);
    for (char ch : line)
      if (ch != '.' && ch != 'O')
        Fail(name, "line " + std::to_string(i + 1) + ": unexpected character '" +
                       std::string(1, ch) + "' in a plain-text pattern");
    rows.emplace_back(row++, line);
  }
  while (!rows.empty() && rows.back().second.empty()) rows.pop_back();
  if (rows.empty()) Fail(name, "the pattern has no cells");
  return FromRows(rows, 'O', name);
}

Pattern ParseLife105(const std::vector<std::string>& lines, const std::string& name) {
  // Blocks are placed by "#P x y"; the box is the union of the blocks' pictures.
  struct Block {
    int x, y;
    std::vector<std::string> rows;
  };
  std::vector<Block> blocks;
  static const std::regex position(R"(#P\s+(-?\d+)\s+(-?\d+)\s*)");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = TrimRight(lines[i]);
    std::smatch m;
    if (line.rfind("#P", 0) == 0) {
      if (!std::regex_match(line, m, position))
        Fail(name, "line " + std::to_string(i + 1) + ": malformed #P line");
      blocks.push_back({std::stoi(m[1]), std::stoi(m[2]), {}});
      continue;
    }
    if (!line.empty() && line[0] == '#') continue;
    for (char ch : line)
      if (ch != '.' && ch != '*')
        Fail(name, "line " + std::to_string(i + 1) + ": unexpected character '" +
                       std::string(1, ch) + "' in a Life 1.05 pattern");
    if (blocks.empty()) blocks.push_back({0, 0, {}});
    blocks.back().rows.push_back(line);
  }
  for (Block& b : blocks)
    while (!b.rows.empty() && b.rows.back().empty()) b.rows.pop_back();
  // Blocks without rows go before the corner is taken, or a lone #P far away would stretch the
  // box.
  std::erase_if(blocks, [](const Block& b) { return b.rows.empty(); });
  if (blocks.empty()) Fail(name, "the pattern has no cells");
  int left = INT32_MAX, top = INT32_MAX;
  for (const Block& b : blocks) {
    left = std::min(left, b.x);
    top = std::min(top, b.y);
  }
  std::vector<std::pair<int, std::string>> rows;
  for (const Block& b : blocks) {
    // The difference is taken in 64 bits because the corners may have opposite signs, and before
    // the padding below builds strings of that length. Blocks at x -2 and 3 give left = -2, so the
    // second block's lines get 5 dots in front.
    if (int64_t(b.x) - left > MaxDimension || int64_t(b.y) - top > MaxDimension)
      Fail(name, "the pattern is too large");
    for (size_t r = 0; r < b.rows.size(); ++r)
      rows.emplace_back(b.y - top + int(r), std::string(size_t(b.x - left), '.') + b.rows[r]);
  }
  // Overlapping blocks: merge live cells row by row.
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int, std::string>> merged;
  // Equal rows are neighbours after the sort, and a cell is live when any block has it live, so
  // their order among themselves does not matter: *. and .* merge to **.
  for (auto& [r, line] : rows) {
    if (!merged.empty() && merged.back().first == r) {
      std::string& m = merged.back().second;
      if (m.size() < line.size()) m.resize(line.size(), '.');
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '*') m[i] = '*';
    } else {
      merged.emplace_back(r, line);
    }
  }
  return FromRows(merged, '*', name);
}

Pattern ParseRle(const std::vector<std::string>& lines, size_t headerIndex,
                 const std::string& name) {
  static const std::regex header(
      R"(\s*x\s*=\s*(\d+)\s*,\s*y\s*=\s*(\d+)\s*(,\s*rule\s*=\s*([^\s]*))?\s*)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(lines[headerIndex], m, header))
    Fail(name, "line " + std::to_string(headerIndex + 1) + ": malformed RLE header");
  // At most six digits, so std::stoi cannot overflow.
  if (m[1].length() > 6 || m[2].length() > 6) Fail(name, "the pattern is too large");
  Pattern p;
  p.width = std::stoi(m[1]);
  p.height = std::stoi(m[2]);
  if (p.width > MaxDimension || p.height > MaxDimension) Fail(name, "the pattern is too large");
  if (p.width == 0 || p.height == 0) Fail(name, "the RLE header declares an empty box");
  if (m[4].matched) {
    std::string rule = m[4];
    std::transform(rule.begin(), rule.end(), rule.begin(), ::toupper);
    if (rule != "B3/S23" && rule != "23/3")
      Fail(name, "rule " + std::string(m[4]) + " is not B3/S23");
  }
  p.live.assign(size_t(p.width) * p.height, false);

  int col = 0, row = 0;
  // The count read so far, 0 when none. It is declared outside the line loop, so a number may be
  // split by a line break.
  int64_t run = 0;
  bool ended = false;
  for (size_t i = headerIndex + 1; i < lines.size() && !ended; ++i) {
    if (!lines[i].empty() && lines[i][0] == '#') continue;
    for (char ch : lines[i]) {
      auto where = [&] { return "line " + std::to_string(i + 1) + ": "; };
      if (ch == ' ' || ch == '\t') continue;
      if (ch >= '0' && ch <= '9') {
        run = run * 10 + (ch - '0');
        if (run > MaxDimension * int64_t(MaxDimension)) Fail(name, where() + "run count too large");
        continue;
      }
      const int64_t n = run == 0 ? 1 : run;
      run = 0;
      if (ch == 'b' || ch == 'o') {
        // The box is tested only where cells are written, so $ may run past the last row as long
        // as no cell follows there. With x = 3, y = 2, bo$3o! sets column 1 of row 0 and columns 0
        // to 2 of row 1.
        if (col + n > p.width || row >= p.height)
          Fail(name, where() + "cells beyond the declared " + std::to_string(p.width) + " x " +
                         std::to_string(p.height) + " box");
        for (int64_t k = 0; k < n; ++k, ++col)
          if (ch == 'o') p.live[size_t(row) * p.width + col] = true;
      } else if (ch == '$') {
        row += int(n);
        col = 0;
      } else if (ch == '!') {
        ended = true;
        break;
      } else {
        Fail(name, where() + "unexpected character '" + std::string(1, ch) + "' in RLE data");
      }
    }
  }
  if (!ended) Fail(name, "RLE data does not end with '!'");
  return p;
}

}  // namespace

Pattern ParsePattern(const std::string& text, const std::string& name) {
  const std::vector<std::string> lines = SplitLines(text);
  size_t first = 0;
  while (first < lines.size() && TrimRight(lines[first]).empty()) ++first;
  if (first == lines.size()) Fail(name, "the file is empty");
  if (lines[first].rfind("#Life 1.05", 0) == 0)
    return ParseLife105(std::vector<std::string>(lines.begin() + first, lines.end()), name);
  // The first line from here that does not start with # decides: a leading x and an = make it the
  // RLE header, anything else ends the search.
  for (size_t i = first; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '#') continue;
    size_t j = lines[i].find_first_not_of(" \t");
    if (j != std::string::npos && (lines[i][j] == 'x' || lines[i][j] == 'X') &&
        lines[i].find('=') != std::string::npos)
      return ParseRle(lines, i, name);
    break;
  }
  bool plain = std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
    return (!l.empty() && l[0] == '!') || TrimRight(l).find_first_not_of(".O") == std::string::npos;
  });
  if (plain) return ParsePlainText(lines, name);
  Fail(name, "unknown pattern format (expected RLE, plain text or Life 1.05)");
}

Pattern ReadPatternFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, std::string("cannot read: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Fail(path, std::string("cannot read: ") + std::strerror(errno));
  return ParsePattern(text.str(), path);
}

}  // namespace tovrel
