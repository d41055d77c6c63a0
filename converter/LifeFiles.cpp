#include "LifeFiles.h"

#include <stdexcept>

namespace quibbet {

namespace {

constexpr const char* LineEnd = "\r\n";

void RequireDecoded(const LogDecoder& decoded) {
  if (!decoded.HasDecodedLine()) throw std::invalid_argument("no log line is decoded");
}

bool Has(const std::string& text, char c) {
  return text.find(c) != std::string::npos;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + LineEnd;
  return text;
}

}  // namespace

std::vector<std::string> RunComments(const LogDecoder& decoded) {
  RequireDecoded(decoded);
  const std::vector<std::string>& f = decoded.Fields;
  std::string found = "#C ";
  if (f[FieldParents] != "0") found += "Uncomplete ";
  found += "Garden of Tovrel. Found " + f[FieldDate];
  if (!f[FieldTime].empty()) found += " " + f[FieldTime];
  found += ".";

  const bool autoCorrect = Has(f[FieldModes], 'A'), randCorrect = Has(f[FieldModes], 'R');
  std::string modes;
  if (autoCorrect) modes = " Auto correction";
  if (randCorrect) modes += modes.empty() ? " Random threshold" : " + Random threshold";
  if (modes.empty()) modes = "None";

  std::string odds = "#C White odds: ";
  if (randCorrect) odds += f[FieldFrom] + " - ";
  odds += f[FieldTo];

  return {found, "#C Checked modes:" + modes, odds,
          "#C Amount of substantial cells: " + f[FieldCells],
          "#C Amount of ON cells: " + std::to_string(decoded.OnCells)};
}

std::string BuildLif(const LogDecoder& decoded) {
  // The format's own first line and its live-cell character: without the
  // line other Life programs take the file for RLE and read its cells as one
  // row, and they read an "o" as a dead cell.
  std::vector<std::string> lines = {"#Life 1.05"};
  const std::vector<std::string> comments = RunComments(decoded);
  lines.insert(lines.end(), comments.begin(), comments.end());
  lines.push_back("#r B3/S23");
  lines.push_back("#P 0 0");
  for (int row = 0; row < decoded.BoxH; ++row) {
    std::string cells;
    for (int col = 0; col < decoded.BoxW; ++col) cells += decoded.PreviewGrid[col][row] ? '*' : '.';
    lines.push_back(cells);
  }
  return Joined(lines);
}

std::string BuildRle(const LogDecoder& decoded) {
  std::vector<std::string> lines = RunComments(decoded);
  lines.push_back("x = " + std::to_string(decoded.BoxW) + ", y = " + std::to_string(decoded.BoxH) +
                  ", rule = B3/S23");

  // Tokens of the encoding: runs of dead ("b") and live ("o") cells, row ends
  // ("$", several empty rows merged into one count) and the final "!". Dead
  // cells at the end of a row and empty rows at the end are left out.
  std::vector<std::string> tokens;
  auto run = [](int count, char tag) {
    return (count > 1 ? std::to_string(count) : std::string()) + tag;
  };
  int pendingRowEnds = 0;
  for (int row = 0; row < decoded.BoxH; ++row) {
    if (row > 0) ++pendingRowEnds;
    int lastOn = -1;
    for (int col = 0; col < decoded.BoxW; ++col)
      if (decoded.PreviewGrid[col][row]) lastOn = col;
    if (lastOn < 0) continue;
    if (pendingRowEnds > 0) tokens.push_back(run(pendingRowEnds, '$'));
    pendingRowEnds = 0;
    for (int col = 0; col <= lastOn;) {
      const uint8_t state = decoded.PreviewGrid[col][row];
      int count = 0;
      while (col <= lastOn && decoded.PreviewGrid[col][row] == state) ++col, ++count;
      tokens.push_back(run(count, state ? 'o' : 'b'));
    }
  }
  tokens.push_back("!");

  // Tokens are never split, so every line stays within the limit.
  std::string current;
  for (const std::string& token : tokens) {
    if (current.size() + token.size() > RleLineLimit) {
      lines.push_back(current);
      current.clear();
    }
    current += token;
  }
  lines.push_back(current);
  return Joined(lines);
}

std::string SuggestedFileStem(const LogDecoder& decoded) {
  RequireDecoded(decoded);
  const std::vector<std::string>& f = decoded.Fields;
  const std::string text = std::to_string(decoded.BoxW) + "x" + std::to_string(decoded.BoxH) + "-" +
                           f[FieldDate] + "-" + f[FieldTime];
  std::string stem;
  for (const char c : text) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '.' || c == '-';
    if (kept || (!stem.empty() && stem.back() != '-')) stem += kept ? c : '-';
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem;
}

std::string BuildLifeFile(const LogDecoder& decoded, LifeFormat format) {
  return format == LifeFormat::Rle ? BuildRle(decoded) : BuildLif(decoded);
}

}  // namespace quibbet
