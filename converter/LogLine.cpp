#include "LogLine.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quibbet {

const std::array<SlotOffset, SlotTotal> SlotOffsets = {{
    {0, 0},   {-1, -1}, {-1, 0},  {-1, 1},  {0, -1},  {0, 1},   {1, -1},  {1, 0},   {1, 1},
    {2, -1},  {2, 0},   {2, 1},   {0, -2},  {1, -2},  {2, -2},  {-1, -2}, {-2, -2}, {-2, -1},
    {-2, 0},  {-2, 1},  {-2, 2},  {-1, 2},  {0, 2},   {1, 2},   {2, 2},   {3, 0},   {3, 1},
    {3, 2},   {3, -1},  {3, -2},  {1, -3},  {2, -3},  {3, -3},  {0, -3},  {-1, -3}, {-2, -3},
    {-3, -3}, {-3, -2}, {-3, -1}, {-3, 0},  {-3, 1},  {-3, 2},  {-3, 3},  {-2, 3},  {-1, 3},
    {0, 3},   {1, 3},   {2, 3},   {3, 3},   {4, 1},   {4, 2},   {4, 3},   {4, 0},   {4, -1},
    {4, -2},  {4, -3},  {2, -4},  {3, -4},  {4, -4},  {1, -4},  {0, -4},  {-1, -4}, {-2, -4},
    {-3, -4}, {-4, -4}, {-4, -3}, {-4, -2}, {-4, -1}, {-4, 0},  {-4, 1},  {-4, 2},  {-4, 3},
    {-4, 4},  {-3, 4},  {-2, 4},  {-1, 4},  {0, 4},   {1, 4},   {2, 4},   {3, 4},   {4, 4},
    {5, 2},   {5, 3},   {5, 4},   {5, 1},   {5, 0},   {5, -1},  {5, -2},  {5, -3},  {5, -4},
    {3, -5},  {4, -5},  {5, -5},  {2, -5},  {1, -5},  {0, -5},  {-1, -5}, {-2, -5}, {-3, -5},
    {-4, -5}, {-5, -5}, {-5, -4}, {-5, -3}, {-5, -2}, {-5, -1}, {-5, 0},  {-5, 1},  {-5, 2},
    {-5, 3},  {-5, 4},  {-5, 5},  {-4, 5},  {-3, 5},  {-2, 5},  {-1, 5},  {0, 5},   {1, 5},
    {2, 5},   {3, 5},   {4, 5},   {5, 5},   {6, 3},   {6, 4},   {6, 5},   {6, 2},   {6, 1},
    {6, 0},   {6, -1},  {6, -2},  {6, -3},  {6, -4},  {6, -5},  {4, -6},  {5, -6},  {6, -6},
    {3, -6},  {2, -6},  {1, -6},  {0, -6},  {-1, -6}, {-2, -6}, {-3, -6}, {-4, -6}, {-5, -6},
    {-6, -6}, {-6, -5}, {-6, -4}, {-6, -3}, {-6, -2}, {-6, -1}, {-6, 0},  {-6, 1},  {-6, 2},
    {-6, 3},  {-6, 4},  {-6, 5},  {-6, 6},  {-5, 6},  {-4, 6},  {-3, 6},  {-2, 6},  {-1, 6},
    {0, 6},   {1, 6},   {2, 6},   {3, 6},   {4, 6},   {5, 6},   {6, 6},   {7, 4},   {7, 5},
    {7, 6},   {7, 3},   {7, 2},   {7, 1},   {7, 0},   {7, -1},  {7, -2},  {7, -3},  {7, -4},
    {7, -5},  {7, -6},  {5, -7},  {6, -7},  {7, -7},  {4, -7},  {3, -7},  {2, -7},  {1, -7},
    {0, -7},  {-1, -7}, {-2, -7}, {-3, -7}, {-4, -7}, {-5, -7}, {-6, -7},
}};

BoxShape BoxFor(int cells) {
  // Grows alternately in width and height, so the box keeps the shape of the
  // first cells of the spiral (196 cells give 14 x 14).
  int w = 1, h = 1;
  while (w * h < cells) {
    if (w == h)
      ++w;
    else
      ++h;
  }
  return {w, h, (w + 1) / 2 - 1, h / 2};
}

namespace {

// The first `cells` cells an automatic run decides, as offsets from the
// search centre: a square spiral from the centre in legs right, up, left and
// down, leg n taking n / 2 + 1 steps.
std::vector<SlotOffset> SpiralCells(int cells) {
  constexpr SlotOffset Steps[] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  std::vector<SlotOffset> spiral{{0, 0}};
  SlotOffset at{0, 0};
  for (int leg = 0; int(spiral.size()) < cells; ++leg)
    for (int step = 0; step < leg / 2 + 1 && int(spiral.size()) < cells; ++step) {
      at.dx += Steps[leg % 4].dx;
      at.dy += Steps[leg % 4].dy;
      spiral.push_back(at);
    }
  return spiral;
}

// Splits at every run of blanks and control characters.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    const size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

template <typename Int>
bool ParseInt(std::string_view text, Int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsModesToken(std::string_view t) {
  return t == "A" || t == "R" || t == "AR";
}

// An optional minus sign and decimal digits, of any length.
bool IsWholeNumber(std::string_view t) {
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// The date-time text is the platform's date and time, which never holds four
// whole numbers in a row. A line whose date-time text does holds the From, To,
// decided-cell and parent counts of another run, so the start of another
// pattern field follows them: a line cut short and glued to the next line.
bool HoldsAnotherRun(const std::vector<std::string_view>& dateTime) {
  int numbersInARow = 0;
  for (std::string_view t : dateTime) {
    numbersInARow = IsWholeNumber(t) ? numbersInARow + 1 : 0;
    if (numbersInARow == 4) return true;
  }
  return false;
}

// Whether `t` is a box size followed by a comma, as "6x31,".
bool IsBoxToken(std::string_view t) {
  if (t.size() < 5 || t.back() != ',') return false;
  t.remove_suffix(1);
  const size_t x = t.find('x');
  return x != std::string_view::npos && IsWholeNumber(t.substr(0, x)) &&
         IsWholeNumber(t.substr(x + 1)) && t[0] != '-' && t[x + 1] != '-';
}

// A line of the search tool's hunt log (or its output), which names an orphan
// found and the file it was written to:
//   [date time UTC | job K:] orphan HxW, N ON cells, seed S, found after T s: PATH
// Returns the box and the file, or nothing for any other line.
std::optional<std::pair<std::string_view, std::string_view>> HuntFind(
    std::string_view line, const std::vector<std::string_view>& tokens) {
  for (size_t i = 0; i + 5 < tokens.size(); ++i) {
    if (tokens[i] != "orphan" || !IsBoxToken(tokens[i + 1]) || tokens[i + 3] != "ON" ||
        tokens[i + 4] != "cells," || tokens[i + 5] != "seed")
      continue;
    const size_t found = line.find("found after ", size_t(tokens[i].data() - line.data()));
    const size_t colon = found == std::string_view::npos ? found : line.find(": ", found);
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view path = line.substr(colon + 2);
    while (!path.empty() && static_cast<unsigned char>(path.back()) <= 32) path.remove_suffix(1);
    std::string_view box = tokens[i + 1];
    box.remove_suffix(1);
    return std::make_pair(box, path);
  }
  return std::nullopt;
}

std::string EscapedByte(unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  if (c == '"' || c == '\\') return std::string{'\\', static_cast<char>(c)};
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  return std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
}

}  // namespace

std::string QuotedPiece(std::string_view text, size_t limit) {
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string escaped = EscapedByte(static_cast<unsigned char>(text[i]));
    if (piece.size() + escaped.size() > limit) {
      piece += "...";
      break;
    }
    piece += escaped;
  }
  return "\"" + piece + "\"";
}

void LogDecoder::ParseLogLine(std::string_view line) {
  const std::vector<std::string_view> tokens = Tokens(line);
  if (tokens.empty()) {
    Fields.clear();
    PreviewGrid = {};
    DecidedGrid = {};
    CellsNeeded = 0;
    OnCells = 0;
    return;
  }
  if (const auto hunt = HuntFind(line, tokens))
    throw LogLineError("this is a line of the hunt log, not of the run log: its " +
                       std::string(hunt->first) + " orphan is in the file " +
                       QuotedPiece(hunt->second, QuotedPathLimit));
  // The line is read from its end: pattern, parent count, decided cells, To,
  // From, then the modes token when a mode was checked; the rest is the
  // date-time text, whose blanks depend on the writer's locale.
  const size_t n = tokens.size();
  if (n < 6)
    throw LogLineError("has " + std::to_string(n) +
                       " fields, but a run-log line holds a date, the From and To values, the "
                       "decided-cell count, the parent count and the pattern");
  const std::string_view pattern = tokens[n - 1], parents = tokens[n - 2], cells = tokens[n - 3],
                         to = tokens[n - 4], from = tokens[n - 5];
  size_t last = n - 6;  // last token of the date-time text
  std::string_view modes;
  if (last >= 1 && IsModesToken(tokens[last])) modes = tokens[last--];
  if (HoldsAnotherRun({tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(last) + 1}))
    throw LogLineError(
        "the line holds more than one pattern field: another run's line stands before this "
        "run's date, as when a line cut short is glued to the next one");

  if (pattern.size() != PatternDigits)
    throw LogLineError("the pattern field has " + std::to_string(pattern.size()) +
                       " characters instead of " + std::to_string(PatternDigits) +
                       " hexadecimal digits");
  for (char c : pattern)
    if (HexValue(c) < 0)
      throw LogLineError("the pattern field holds " + QuotedPiece(std::string_view(&c, 1)) +
                         ", which is not a hexadecimal digit");
  // Digits that do not parse can only be a count too large for 64 bits.
  int64_t parentCount = 0;
  const bool digitsOnly =
      !parents.empty() && parents.find_first_not_of("0123456789") == std::string_view::npos;
  if (!ParseInt(parents, parentCount) || parentCount < 0)
    throw LogLineError("the parent count " + QuotedPiece(parents) +
                       (digitsOnly ? " is too large: more than " + std::to_string(INT64_MAX)
                                   : std::string(" is not a whole number of 0 or more")));
  int32_t cellCount = 0;
  if (!ParseInt(cells, cellCount) || cellCount < 1 || cellCount > SlotTotal)
    throw LogLineError("the decided-cell count " + QuotedPiece(cells) +
                       " is not a whole number from 1 to " + std::to_string(SlotTotal));
  int32_t odds = 0;
  if (!ParseInt(from, odds))
    throw LogLineError("the From value " + QuotedPiece(from) + " is not a whole number");
  if (!ParseInt(to, odds))
    throw LogLineError("the To value " + QuotedPiece(to) + " is not a whole number");

  // Every digit is decoded: a bit is set only for a decided ON cell, and each
  // of them must lie in the box of the decided cells.
  const BoxShape box = BoxFor(cellCount);
  std::array<std::array<uint8_t, GridSize>, GridSize> grid{};
  int32_t onCells = 0;
  for (int i = 0; i < PatternDigits; ++i) {
    const int d = HexValue(pattern[i]);
    for (int j = 0; j < 4; ++j) {
      if (!(d & (1 << j))) continue;
      const int k = 4 * i + j;
      const int x = SlotOffsets[k].dx + box.centreX, y = SlotOffsets[k].dy + box.centreY;
      if (x < 0 || x >= box.w || y < 0 || y >= box.h)
        throw LogLineError("the pattern sets slot " + std::to_string(k) +
                           ", whose cell lies outside the " + std::to_string(box.w) + "x" +
                           std::to_string(box.h) + " box of " + std::to_string(cellCount) +
                           " decided cells");
      grid[x][y] = 1;
      ++onCells;
    }
  }

  std::array<std::array<uint8_t, GridSize>, GridSize> decided{};
  for (const SlotOffset& cell : SpiralCells(cellCount))
    decided[cell.dx + box.centreX][cell.dy + box.centreY] = 1;

  std::string time;
  for (size_t t = 1; t <= last; ++t) {
    if (!time.empty()) time += ' ';
    time += tokens[t];
  }
  Fields = {std::string(tokens[0]), time,
            std::string(modes),     std::string(from),
            std::string(to),        std::string(cells),
            std::string(parents)};
  PreviewGrid = grid;
  DecidedGrid = decided;
  CellsNeeded = cellCount;
  BoxW = box.w;
  BoxH = box.h;
  OnCells = onCells;
}

}  // namespace quibbet
