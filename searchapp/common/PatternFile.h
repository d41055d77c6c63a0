// Reading one Life pattern: RLE (also without its header line), plain text
// (.cells, also without comment lines and with 'o' or '*' for live cells),
// Life 1.05 (also the converter's `.lif` files, which have no header line) or
// Life 1.06. The result is the pattern's box with its live cells: the declared
// box for RLE, the rows written for RLE without a header, plain text and Life
// 1.05, the live cells' bounding box for Life 1.06. Only patterns of Conway's
// Life (B3/S23) are read, and orphan cores: RLE in the LifeHistory rule, 'A' a
// required ON cell, 'B' a required OFF cell and '.' a free cell, one that may
// take either value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hunts/PatternSpace.h"

namespace tovrel {

// The largest box read: a side of at most a million cells and at most 2^24
// cells in all, so a pattern never takes more than a few MiB.
constexpr int64_t MaxPatternSide = 1'000'000;
constexpr int64_t MaxPatternCells = int64_t(1) << 24;
// Positions in Life 1.05 and 1.06 files lie within +- this value.
constexpr int64_t MaxPatternCoordinate = 1'000'000'000;
// Larger files are refused before they are read.
constexpr int64_t MaxPatternFileBytes = int64_t(32) << 20;

class PatternError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Pattern {
  int width = 0;
  int height = 0;
  std::vector<bool> live;  // row-major, width * height
  // Empty, or row-major as `live`: the free cells of a core, which are
  // neither ON nor OFF (never live).
  std::vector<bool> open;
  bool At(int col, int row) const { return live[size_t(row) * width + col]; }
  bool Open(int col, int row) const { return !open.empty() && open[size_t(row) * width + col]; }
};

// The file name that stands for standard input (and for standard output where
// a command writes a pattern), and the name messages give standard input.
constexpr const char* StandardInputPath = "-";
constexpr const char* StandardInputName = "standard input";

// The name messages give a pattern file: "standard input" for "-".
std::string InputName(const std::string& path);

// Whether a line is an RLE header ("x = ...").
bool IsRleHeader(std::string_view line);
// Whether a line, the first that is no comment, starts RLE data without a
// header: only runs ('b', 'o', '$', '!' and counts), with at least one that
// is no live run, so that a row of 'o's stays plain text.
bool IsHeaderlessRle(std::string_view line);

// Parses the text of a pattern file; `name` is used in error messages.
Pattern ParsePattern(const std::string& text, const std::string& name);
// Reads and parses a regular file, or standard input for "-" (a file named
// "-" is "./-"); throws PatternError naming the file and the problem.
// Directories, devices and FIFOs given by name are refused without being read.
Pattern ReadPatternFile(const std::string& path);

// The pattern's cells row by row as a predecessor search's target: 1 live, 0
// dead, and a core's free cells CellFree.
std::vector<int8_t> PatternTarget(const Pattern& pattern);

// "W x H box", for messages.
std::string BoxName(const Pattern& pattern);

// A hunt template: one row a line, 'o', 'O' or '*' for ON, '.' for OFF and
// '?' for an open cell; lines starting with '!' or '#' are comments. Every row
// has the same width; the rows make the box (at most MaxHuntBoxSide a side).
// An RLE file is read as a pattern, a core's free cells open. Throws
// PatternError naming the file, the line and the problem.
BoxTemplate ParseHuntTemplate(const std::string& text, const std::string& name);
// Reads a template file, or standard input for "-", as ReadPatternFile does.
BoxTemplate ReadHuntTemplate(const std::string& path);

// A pattern as RLE with the header "x = W, y = H, rule = B3/S23".
std::string RleText(int width, int height, const std::vector<uint8_t>& cells);
// A core, `target` holding 0, 1 or CellFree per cell row by row, as RLE with
// the header "x = W, y = H, rule = LifeHistory": 'A' ON, 'B' OFF, '.' free.
std::string CoreRleText(int width, int height, const std::vector<int8_t>& target);

}  // namespace tovrel
