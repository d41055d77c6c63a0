// `morvane count`: where a pattern's box lands on the board, the order of its
// decisions, the boxes it refuses, and the command's output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "BruteForce.h"
#include "TestSupport.h"
#include "commands/CountCommand.h"

namespace tovrel {
namespace {

using test::TempDir;

// A W x H box with an irregular mix of live and dead cells.
Pattern Box(int w, int h) {
  Pattern p;
  p.width = w;
  p.height = h;
  // The formula is fixed, so a given size gives the same cells on each run. For 3 x 3 the live
  // indices are 0, 5 and 7: index 5 gives (35 + 1) % 5 = 1, below 2, while index 4 gives (28 + 1)
  // % 5 = 4 and is dead.
  for (int i = 0; i < w * h; ++i) p.live.push_back((i * 7 + i / 3) % 5 < 2);
  return p;
}

struct PlacementCase {
  int w, h;
  int left, top;  // board position of the box's top-left cell
};
class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsTheBoxReferenceCellOnTheCentreAndDecidesRowByRow) {
  const PlacementCase c = GetParam();
  const Pattern p = Box(c.w, c.h);
  const std::vector<Decision> ds = PatternDecisions(p, DecisionOrder::Rows, "box");
  // The loop below runs over what was returned, so a short list would pass it unnoticed without
  // this check.
  ASSERT_EQ(ds.size(), size_t(c.w) * c.h);
  // Cell ((W + 1) div 2 - 1, H div 2) of the box lies on (21, 21).
  EXPECT_EQ(c.left + (c.w + 1) / 2 - 1, 21);
  // This pair of checks tests the table rather than the program: a 14 x 14 box at left 15, top 14
  // gives 15 + 7 - 1 = 21 and 14 + 7 = 21.
  EXPECT_EQ(c.top + c.h / 2, 21);
  for (int i = 0; i < int(ds.size()); ++i) {
    // Decision i maps back to a box cell by remainder and quotient. In the 4 x 2 box at (20, 20),
    // i = 5 is column 1, row 1, so it must be board cell (21, 21).
    const int col = i % c.w, row = i / c.w;
    EXPECT_EQ(ds[i].col, c.left + col) << i;
    EXPECT_EQ(ds[i].row, c.top + row) << i;
    EXPECT_EQ(ds[i].value, p.At(col, row) ? 1 : 0) << i;
  }
}
// Even sizes matter here because the reference cell is then off the middle: a width of 4 covers
// columns 20 to 23, with the centre left of the middle, and a height of 2 covers rows 20 and 21,
// with the centre in the lower row.
INSTANTIATE_TEST_SUITE_P(Boxes, Placement,
                         ::testing::Values(PlacementCase{1, 1, 21, 21}, PlacementCase{2, 1, 21, 21},
                                           PlacementCase{3, 3, 20, 20}, PlacementCase{4, 2, 20, 20},
                                           PlacementCase{5, 4, 19, 19},
                                           PlacementCase{14, 14, 15, 14},
                                           PlacementCase{1, 14, 21, 14},
                                           PlacementCase{13, 2, 15, 20},
                                           PlacementCase{40, 4, 2, 19}));

class SpiralPlacement : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SpiralPlacement, DecidesTheBoxInTheRunsSpiralOrder) {
  const auto [w, h] = GetParam();
  const Pattern p = Box(w, h);
  const std::vector<Decision> rows = PatternDecisions(p, DecisionOrder::Rows, "box");
  const std::vector<Decision> spiral = PatternDecisions(p, DecisionOrder::Spiral, "box");
  // The same cells with the same values...
  auto key = [](const Decision& d) { return std::make_tuple(d.col, d.row, d.value); };
  // Sets drop the order, so the two lists can be compared as cells with values. They would also
  // hide a cell decided twice, which the size comparison after them catches.
  std::set<std::tuple<int, int, int>> a, b;
  for (const Decision& d : rows) a.insert(key(d));
  for (const Decision& d : spiral) b.insert(key(d));
  EXPECT_EQ(a, b);
  ASSERT_EQ(spiral.size(), rows.size());
  // ...in the order they take in the spiral, which starts at the centre.
  EXPECT_EQ(spiral[0].col, 21);
  EXPECT_EQ(spiral[0].row, 21);
  int last = -1;
  for (const Decision& d : spiral) {
    // A cell that is not in the spiral leaves this at -1, which can't exceed `last` and so fails
    // the assertion.
    int at = -1;
    for (int i = 0; i < SpiralLength; ++i)
      if (SpiralOrder[i] == BoardPos{d.col, d.row}) at = i;
    // Positions must rise strictly but may skip, since a box that is not square leaves out spiral
    // cells that lie outside it.
    ASSERT_GT(at, last) << d.col << "," << d.row;
    last = at;
  }
}
INSTANTIATE_TEST_SUITE_P(Boxes, SpiralPlacement,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{5, 3},
                                           std::pair{3, 7}, std::pair{14, 14}, std::pair{14, 1}));

// Rows count downwards, so up means a smaller row. The 2 x 2 box has its left column at 21 and its
// top row at 21 - 2 / 2 = 20, which puts the centre at its lower left.
TEST(SpiralPlacement, TwoByTwoBoxGoesRightUpLeft) {
  const std::vector<Decision> ds = PatternDecisions(Box(2, 2), DecisionOrder::Spiral, "box");
  const std::vector<BoardPos> expected = {{21, 21}, {22, 21}, {22, 20}, {21, 20}};
  ASSERT_EQ(ds.size(), expected.size());
  for (size_t i = 0; i < ds.size(); ++i) EXPECT_EQ((BoardPos{ds[i].col, ds[i].row}), expected[i]);
}

struct RefusedCase {
  int w, h;
  DecisionOrder order;
  // Text that must occur somewhere in the error message, so that a box refused for another reason
  // fails the test.
  const char* problem;
};
class RefusedBox : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBox, IsReportedNamingThePattern) {
  const RefusedCase c = GetParam();
  try {
    PatternDecisions(Box(c.w, c.h), c.order, "big.rle");
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with the pattern's name.
    EXPECT_EQ(std::string(e.what()).rfind("big.rle", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
  }
}
// The sizes agree with a limit on the box plus a border one cell wide: 14 x 15 gives 16 * 17 =
// 272, over 256, though the box itself has 210 cells. 62 x 2 gives exactly 64 * 4 = 256 and so
// reaches the check against the board.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RefusedBox,
    ::testing::Values(RefusedCase{15, 15, DecisionOrder::Rows, "more than 256"},
                      RefusedCase{14, 15, DecisionOrder::Rows, "more than 256"},
                      RefusedCase{255, 1, DecisionOrder::Rows, "more than 256"},
                      RefusedCase{62, 2, DecisionOrder::Rows, "does not fit"},
                      RefusedCase{15, 1, DecisionOrder::Spiral, "up to 14 x 14"}));

// With the border, 14 x 14 and 30 x 6 both come to exactly 256 cells (16 * 16 and 32 * 8), so
// these are the accepted side of the limit.
TEST(RefusedBox, LargestBoxesThatFitAreAccepted) {
  EXPECT_EQ(PatternDecisions(Box(14, 14), DecisionOrder::Rows, "b").size(), 196u);
  EXPECT_EQ(PatternDecisions(Box(30, 6), DecisionOrder::Rows, "b").size(), 180u);
  EXPECT_EQ(PatternDecisions(Box(14, 14), DecisionOrder::Spiral, "b").size(), 196u);
}

// ---------------------------------------------------------------- the command

struct CountRun {
  int status;
  std::string out, err;
};

// Calls the command in this process with string streams, so a test can check its status, output
// and error text separately.
CountRun Count(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCount(args, out, err);
  return {status, out.str(), err.str()};
}

class CountCommand : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    files.Write(name, text);
    return files.File(name);
  }
  // Separate directories keep the pattern files apart from whatever the command writes while it
  // works.
  TempDir files, work;
};

TEST_F(CountCommand, PrintsTheParentCountOfASingleCell) {
  const CountRun on = Count({"--workdir", work.Str(), Write("on.rle", "x = 1, y = 1\no!\n")});
  EXPECT_EQ(on.status, 0) << on.err;
  // A cell is ON after one step if it has 3 live neighbours, or is live with 2: 2 * 56 + 28 = 140
  // of the 512 blocks of 3 x 3.
  EXPECT_EQ(on.out, "parents: 140\n");
  EXPECT_EQ(on.err, "");
  EXPECT_FALSE(std::filesystem::exists(work.File("workfiles.lock")));  // no records by default
  const CountRun off = Count(
      {"--engine", "records", "--workdir", work.Str(), Write("off.rle", "x = 1, y = 1\nb!\n")});
  // The other blocks make the cell OFF: 512 - 140 = 372.
  EXPECT_EQ(off.out, "parents: 372\n");
  EXPECT_FALSE(std::filesystem::exists(work.File("workfiles.lock")));  // removed with its lock
}

TEST_F(CountCommand, TracePrintsOneLinePerDecisionThenTheCount) {
  const CountRun r =
      Count({"--trace", "--workdir", work.Str(), Write("two.rle", "x = 2, y = 1\n2o!")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The last number of each trace line is the count with the decisions so far, so the final trace
  // line and the total must agree.
  EXPECT_EQ(r.out, "21 21 1 140\n22 21 1 417\nparents: 417\n");
  const CountRun s = Count(
      {"--workdir", work.Str(), "--trace", "--order", "spiral", Write("square.cells", "O.\n.O\n")});
  EXPECT_EQ(s.status, 0) << s.err;
  std::istringstream lines(s.out);
  std::string line;
  // Five characters keep the column and row of a trace line and drop its count; the closing line
  // is cut to "paren".
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line.substr(0, 5));
  EXPECT_EQ(got, (std::vector<std::string>{"21 21", "22 21", "22 20", "21 20", "paren"}));
}

TEST_F(CountCommand, FormatsAndOrdersAgreeWithADirectCount) {
  // A glider: the count does not depend on the file format or decision order,
  // and is the exact number of parents of its 3 x 3 box.
  std::vector<test::Target> targets;
  const char* picture[3] = {".O.", "..O", "OOO"};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) targets.push_back({col, row, picture[row][col] == 'O'});
  const std::string expected =
      "parents: " + std::to_string(test::BruteForceParents(targets)) + "\n";
  // The variants cover line ends with CR, a `#P` without coordinates, a file without a version
  // line, and a list of coordinates with negative values. All must yield the same 3 x 3 box.
  const std::string files[] = {
      Write("g.rle", "#N Glider\nx = 3, y = 3\nbob$2bo$3o!\n"),
      Write("g.cells", "!Name: Glider\n.O.\n..O\nOOO\n"),
      Write("g.lif", "#Life 1.05\n#P -1 -1\n.*.\n..*\n***\n"),
      Write("bare.lif", "#Life 1.05\r\n#D Glider\r\n#P\r\n.*.\r\n..*\r\n***\r\n"),
      Write("converter.lif", "#C Glider\r\n#r B3/S23\r\n#P 0 0\r\n.o.\r\n..o\r\nooo\r\n"),
      Write("g106.lif", "#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n"),
  };
  for (const std::string& f : files)
    for (const char* order : {"rows", "spiral"}) {
      const CountRun r = Count({"--order", order, "--workdir", work.Str(), f});
      EXPECT_EQ(r.status, 0) << f << " " << r.err;
      EXPECT_EQ(r.out, expected) << f << " " << order;
    }
}

struct BadInput {
  const char* name;
  const char* file;  // written to the temporary directory unless null
  const char* text;
  std::vector<std::string> args;  // "FILE" stands for the file's path
  // Whether the message must contain the file's path; it is false for mistakes in the command line
  // itself.
  bool namesFile;
};
class CountBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CountBadInput, ExitsWithStatus2AndOneErrorLineAndNoCount) {
  const BadInput& c = GetParam();
  TempDir files, work;
  // With no file to write, the path points at a name that is never created, which is what the
  // missing file case needs.
  const std::string path = files.File(c.file ? c.file : "missing.rle");
  if (c.file) files.Write(c.file, c.text);
  std::vector<std::string> args = {"--workdir", work.Str()};
  for (const std::string& a : c.args) args.push_back(a == "FILE" ? path : a);
  const CountRun r = Count(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.find("parents:"), std::string::npos) << r.out;
  // This must come first: for empty text, find gives npos and size() - 1 wraps to the same value,
  // so the next check would pass.
  ASSERT_FALSE(r.err.empty());
  // The first newline being the last character means exactly one line, properly ended.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  if (c.namesFile) {
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  }
}
// The two records cases fail differently. 15 x 15 with its border has 17 * 17 = 289 cells, over
// 256; 43 x 1 has only 45 * 3 = 135, but its left edge would fall at 21 - (22 - 1) = 0.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CountBadInput,
    ::testing::Values(
        BadInput{"MissingFile", nullptr, "", {"FILE"}, true},
        BadInput{"UnknownFormat", "p.txt", "hello\n", {"FILE"}, true},
        BadInput{"MalformedRle", "p.rle", "x = 2, y = 1\n3o!", {"FILE"}, true},
        BadInput{"BoxTooLargeForRecords",
                 "p.rle",
                 "x = 15, y = 15\no!",
                 {"--engine", "records", "FILE"},
                 true},
        BadInput{"BoxOffTheBoardForRecords",
                 "p.rle",
                 "x = 43, y = 1\no!",
                 {"--engine", "records", "FILE"},
                 true},
        BadInput{"OtherRule", "p.lif", "#Life 1.05\n#R 34/34\n#P\n**\n", {"FILE"}, true},
        BadInput{"UnknownEngine", "p.rle", "x = 1, y = 1\no!", {"--engine", "sat", "FILE"}, false},
        BadInput{
            "SpiralTooWide", "p.rle", "x = 15, y = 1\no!", {"--order", "spiral", "FILE"}, true},
        BadInput{"UnknownOption", "p.rle", "x = 1, y = 1\no!", {"--bogus", "FILE"}, false},
        BadInput{
            "UnknownOrder", "p.rle", "x = 1, y = 1\no!", {"--order", "diagonal", "FILE"}, false},
        BadInput{"NoFile", nullptr, "", {}, false},
        BadInput{
            "TraceOfTwoFiles", "p.rle", "x = 1, y = 1\no!", {"--trace", "FILE", "FILE"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CountCommand, RefusesADirectoryNamingIt) {
  const CountRun r = Count({"--workdir", work.Str(), files.Str()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "morvane count: " + files.Str() + ": a directory, not a regular file\n");
}

// The pattern is valid here, so the failure comes from the work directory and the status is 1, not
// the 2 of bad input.
TEST_F(CountCommand, EngineFailuresNameThePatternFile) {
  const std::string file = Write("one.rle", "x = 1, y = 1\no!\n");
  // The records engine is named because the default one keeps no records and might not touch the
  // directory.
  const CountRun r = Count({"--engine", "records", "--workdir", work.File("absent/deeper"), file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("morvane count: " + file + ": ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace tovrel
