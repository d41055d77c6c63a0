// The two programs meet only in the run log: lines written by `morvane search`
// open in the converter, and its exports describe the run's decided ON cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "LoggedRuns.h"
#include "TestSupport.h"
#include "common/PatternFile.h"

namespace tovrel {
namespace {

using test::ParseLine;
using test::RunCommand;
using test::TempDir;

// The live cells of an RLE file, as board cells of a box placed like a run's
// box: its cell ((W + 1) div 2 - 1, H div 2) on the centre.
std::vector<BoardPos> ReadRleOnBoard(const std::string& path) {
  std::vector<BoardPos> cells;
  int width = -1, height = -1, x = 0, y = 0, run = 0;
  std::vector<BoardPos> raw;
  for (const std::string& line : test::ReadLines(path)) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    if (width < 0) {
      static const std::regex header(R"(x = (\d+), y = (\d+), rule = B3/S23\r?)");
      EXPECT_TRUE(std::regex_match(line, m, header)) << line;
      width = std::stoi(m[1]);
      height = std::stoi(m[2]);
      continue;
    }
    EXPECT_LE(line.size(), 71u) << line;  // 70 characters and the CR
    for (char ch : line) {
      if (ch >= '0' && ch <= '9') {
        run = run * 10 + (ch - '0');
        continue;
      }
      const int n = run ? run : 1;
      run = 0;
      if (ch == 'o')
        for (int k = 0; k < n; ++k) raw.push_back({x++, y});
      else if (ch == 'b')
        x += n;
      else if (ch == '$')
        y += n, x = 0;
    }
  }
  for (const BoardPos& p : raw) {
    EXPECT_LT(p.col, width);
    EXPECT_LT(p.row, height);
    cells.push_back({p.col + CentreCol - ((width + 1) / 2 - 1), p.row + CentreRow - height / 2});
  }
  return cells;
}

bool ByPosition(const BoardPos& a, const BoardPos& b) {
  return a.row != b.row ? a.row < b.row : a.col < b.col;
}

std::vector<BoardPos> LiveCells(const Pattern& p) {
  std::vector<BoardPos> cells;
  for (int row = 0; row < p.height; ++row)
    for (int col = 0; col < p.width; ++col)
      if (p.At(col, row)) cells.push_back({col, row});
  return cells;
}

// The cells moved so that the leftmost and the topmost touch 0, in order.
std::vector<BoardPos> Normalised(std::vector<BoardPos> cells) {
  int left = INT32_MAX, top = INT32_MAX;
  for (const BoardPos& p : cells) left = std::min(left, p.col), top = std::min(top, p.row);
  for (BoardPos& p : cells) p = {p.col - left, p.row - top};
  std::sort(cells.begin(), cells.end(), ByPosition);
  return cells;
}

TEST(ConverterRoundTrip, SearchLogLinesExportAsTheirDecidedOnCells) {
  TempDir dir;
  const std::string log = dir.File("runs.log");
  std::string output;
  ASSERT_EQ(RunCommand(std::string(MORVANE_EXE) + " search --runs 4 --cells 16 --odds 60 --seed 9" +
                           " --log " + log + " --workdir " + dir.Str(),
                       output),
            0)
      << output;
  const std::vector<std::string> lines = test::ReadLines(log);
  ASSERT_FALSE(lines.empty()) << output;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string rle = dir.File("line" + std::to_string(k + 1) + ".rle");
    std::string exported;
    ASSERT_EQ(RunCommand(std::string(QUIBBET_EXE) + " export " + log + " --line " +
                             std::to_string(k + 1) + " --format rle -o " + rle,
                         exported),
              0)
        << exported;
    std::vector<BoardPos> expected;
    for (const Decision& d : test::LoggedDecisions(ParseLine(lines[k])))
      if (d.value) expected.push_back({d.col, d.row});
    std::vector<BoardPos> actual = ReadRleOnBoard(rle);
    std::sort(expected.begin(), expected.end(), ByPosition);
    std::sort(actual.begin(), actual.end(), ByPosition);
    EXPECT_EQ(actual, expected) << lines[k];

    // The same line as a .lif file, read back by this program's pattern reader.
    const std::string lif = dir.File("line" + std::to_string(k + 1) + ".lif");
    ASSERT_EQ(RunCommand(std::string(QUIBBET_EXE) + " export " + log + " --line " +
                             std::to_string(k + 1) + " -o " + lif,
                         exported),
              0)
        << exported;
    EXPECT_EQ(Normalised(LiveCells(ReadPatternFile(lif))), Normalised(actual)) << lines[k];
  }
}

}  // namespace
}  // namespace tovrel
