// Decoding of one line of the search tool's run log: the text fields of the
// run and the decided pattern, placed in a box of at most 14 x 14 cells.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quibbet {

constexpr int GridSize = 14;
constexpr int SlotTotal = 196;
constexpr int PatternDigits = 49;  // four slots per hexadecimal digit

struct SlotOffset {
  int dx;
  int dy;
};

// Offset from the search centre of the cell that the search tool puts in each
// slot during an automatic run along its spiral: the order in which it
// allocates cells, which is also the bit order of a log line's pattern field.
extern const std::array<SlotOffset, SlotTotal> SlotOffsets;

// Raised for a line that is not a run-log line; the message names the problem
// (the caller adds the file and line number).
class LogLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Index of the text fields of a decoded line.
enum FieldIndex {
  FieldDate = 0,
  FieldTime = 1,
  FieldModes = 2,
  FieldFrom = 3,
  FieldTo = 4,
  FieldCells = 5,
  FieldParents = 6,
  FieldCount = 7
};

// The decoder's state: the fields and pattern of the line decoded last.
class LogDecoder {
 public:
  // Text fields 0 date, 1 time, 2 modes, 3 From, 4 To, 5 decided cells,
  // 6 parent count; empty when no line is decoded. The time is empty for a
  // line written without one, the modes are empty when neither was checked.
  std::vector<std::string> Fields;
  // [col][row], 1 = ON cell.
  std::array<std::array<uint8_t, GridSize>, GridSize> PreviewGrid{};
  // [col][row], 1 = a decided cell (ON or OFF); the others of the box are
  // undecided.
  std::array<std::array<uint8_t, GridSize>, GridSize> DecidedGrid{};
  int32_t CellsNeeded = 0;  // decided cells; 0 when no line is decoded
  int32_t BoxW = 0;         // box that holds the decided cells
  int32_t BoxH = 0;
  int32_t OnCells = 0;  // ON cells decoded

  // Decodes one line. A blank line clears the fields, the grids and the counts
  // (the box keeps its size). A line that is not a run-log line raises
  // LogLineError and leaves the state as it was.
  void ParseLogLine(std::string_view line);

  bool HasDecodedLine() const { return !Fields.empty(); }
};

// Width and height of the near-square box that holds the first `cells` cells
// of the spiral, and the box position of the search centre.
struct BoxShape {
  int w;
  int h;
  int centreX;
  int centreY;
};
BoxShape BoxFor(int cells);

// Longest quoted piece of a bad field or argument in an error message.
constexpr size_t QuotedPieceLimit = 40;

// Longest quoted file name in a message: the longest path the system takes.
constexpr size_t QuotedPathLimit = 4096;

// `text` in double quotes for an error message: control bytes, bytes beyond
// ASCII, quotes and backslashes escaped, and cut after `limit` characters
// with "..." so that a huge field cannot flood the message.
std::string QuotedPiece(std::string_view text, size_t limit = QuotedPieceLimit);

}  // namespace quibbet
