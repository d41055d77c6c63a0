/*
 * Checks the Life 1.05 and RLE texts, the #C comment lines and the file name built from one
 * run-log line. Input lines come from the fixtures or a literal, are parsed by a LogDecoder, and
 * the decoder is then handed to the builder under test. Expected texts are written out by hand
 * down to the CR LF, so a change in wording, line order or wrapping has to be made here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "LifeFiles.h"
#include "LogFixtures.h"

namespace quibbet {
namespace {

using testing::Cell;
using testing::RunLine;

// An orphan run that decided all 196 cells, ON in a checkerboard.
LogDecoder FullCheckerboard() {
  // The defaults already describe a full run with 196 cells, 0 parents and both modes on, so only
  // the ON set is filled.
  RunLine run;
  // The 196 spiral cells fill columns 15 to 28 and rows 14 to 27, so subtracting 15 and 14 gives
  // box coordinates. The top-left cell yields 0 and is ON.
  for (const Cell& c : testing::SpiralCells(196))
    if ((c.first - 15 + c.second - 14) % 2 == 0) run.on.insert(c);
  LogDecoder d;
  d.ParseLogLine(testing::LogLineText(run));
  return d;
}

// The unfinished nine-cell run with AutoCorrect only and three ON cells.
LogDecoder PartialNine() {
  LogDecoder d;
  d.ParseLogLine(testing::NineCellLine());
  return d;
}

TEST(LifFileTest, FullOrphanRun) {
  std::string expected =
      "#Life 1.05\r\n"
      "#C Garden of Tovrel. Found 05.01.2024 22:15:03.\r\n"
      "#C Checked modes: Auto correction + Random threshold\r\n"
      "#C White odds: 30 - 60\r\n"
      "#C Amount of substantial cells: 196\r\n"
      "#C Amount of ON cells: 98\r\n"
      "#r B3/S23\r\n"
      "#P 0 0\r\n";
  // Unlike RLE, this format keeps the dead cell at the end of a row as a dot.
  for (int row = 0; row < 14; ++row)
    expected += row % 2 == 0 ? "*.*.*.*.*.*.*.\r\n" : ".*.*.*.*.*.*.*\r\n";
  EXPECT_EQ(BuildLif(FullCheckerboard()), expected);
}

TEST(LifFileTest, PartialRun) {
  EXPECT_EQ(BuildLif(PartialNine()), testing::NineCellLif);
}

// Even rows take 14 characters with their $, since the dead last cell is dropped, and odd rows
// take 15. Four rows make 58, so the first line reaches 70 after 12 characters of the fifth row
// and the wrap falls inside that row.
TEST(RleFileTest, FullOrphanRunWrapsAtSeventyCharacters) {
  EXPECT_EQ(BuildRle(FullCheckerboard()),
            "#C Garden of Tovrel. Found 05.01.2024 22:15:03.\r\n"
            "#C Checked modes: Auto correction + Random threshold\r\n"
            "#C White odds: 30 - 60\r\n"
            "#C Amount of substantial cells: 196\r\n"
            "#C Amount of ON cells: 98\r\n"
            "x = 14, y = 14, rule = B3/S23\r\n"
            "obobobobobobo$bobobobobobobo$obobobobobobo$bobobobobobobo$obobobobobob\r\n"
            "o$bobobobobobobo$obobobobobobo$bobobobobobobo$obobobobobobo$bobobobobo\r\n"
            "bobo$obobobobobobo$bobobobobobobo$obobobobobobo$bobobobobobobo!\r\n");
}

// The empty third row leaves nothing before the !, yet the header keeps y = 3 because the size
// follows the box, not the ON cells.
TEST(RleFileTest, PartialRun) {
  EXPECT_EQ(BuildRle(PartialNine()),
            "#C Uncomplete Garden of Tovrel. Found 05.01.2024 22:15:03.\r\n"
            "#C Checked modes: Auto correction\r\n"
            "#C White odds: 60\r\n"
            "#C Amount of substantial cells: 9\r\n"
            "#C Amount of ON cells: 3\r\n"
            "x = 3, y = 3, rule = B3/S23\r\n"
            "o$b2o!\r\n");
}

TEST(RleFileTest, MergesEmptyRowsAndDropsTrailingDeadCells) {
  // 16 cells: a 4 x 4 box from board (20, 19); ON at its top-left and
  // bottom-right corners only.
  RunLine run;
  run.cells = 16;
  // In box coordinates these are (0, 0) and (3, 3), so one row end and two empty rows merge into
  // 3$.
  run.on = {{20, 19}, {23, 22}};
  LogDecoder d;
  d.ParseLogLine(testing::LogLineText(run));
  const std::string rle = BuildRle(d);
  EXPECT_NE(rle.find("\r\nx = 4, y = 4, rule = B3/S23\r\no3$3bo!\r\n"), std::string::npos) << rle;

  // The same decoder parses again, so cells left over from the first line would show up in the
  // body.
  run.on.clear();
  d.ParseLogLine(testing::LogLineText(run));
  EXPECT_NE(BuildRle(d).find("rule = B3/S23\r\n!\r\n"), std::string::npos);
}

struct ModesCase {
  bool autoCorrect, randCorrect;
  const char* modesLine;
  const char* oddsLine;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModesCase.
void PrintTo(const ModesCase& c, std::ostream* os) {
  *os << (c.autoCorrect ? "A" : "") << (c.randCorrect ? "R" : "");
}

class ModesTest : public ::testing::TestWithParam<ModesCase> {};

TEST_P(ModesTest, DescribeTheCheckedModesAndOdds) {
  RunLine run;
  run.autoCorrect = GetParam().autoCorrect;
  run.randCorrect = GetParam().randCorrect;
  // Differs from the default 30, so an expected 25 must come from this line. With the random
  // threshold off, the odds line shows only the upper value, 60.
  run.from = 25;
  run.cells = 4;
  LogDecoder d;
  d.ParseLogLine(testing::LogLineText(run));
  const auto comments = RunComments(d);
  // Stops the test here, because the indexing below would read past the end of a shorter list.
  ASSERT_EQ(comments.size(), 5u);
  EXPECT_EQ(comments[1], GetParam().modesLine);
  EXPECT_EQ(comments[2], GetParam().oddsLine);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModesTest,
    ::testing::Values(
        ModesCase{true, true, "#C Checked modes: Auto correction + Random threshold",
                  "#C White odds: 25 - 60"},
        ModesCase{true, false, "#C Checked modes: Auto correction", "#C White odds: 60"},
        ModesCase{false, true, "#C Checked modes: Random threshold", "#C White odds: 25 - 60"},
        ModesCase{false, false, "#C Checked modes:None", "#C White odds: 60"}));

TEST(LifeFilesTest, LineWithoutTimeHasNoDanglingBlank) {
  LogDecoder d;
  // One cell, 0 parents, then 49 digits whose leading 1 turns slot 0 ON. The title has no
  // "Uncomplete" although one cell was decided; the nine-cell line with 12 parents has it.
  d.ParseLogLine("05.01.2024 AR 30 60 1 0 1" + std::string(48, '0'));
  EXPECT_EQ(RunComments(d)[0], "#C Garden of Tovrel. Found 05.01.2024.");
}

TEST(LifeFilesTest, NothingDecodedIsRefused) {
  LogDecoder d;
  EXPECT_THROW(BuildLif(d), std::invalid_argument);
  EXPECT_THROW(BuildRle(d), std::invalid_argument);
  EXPECT_THROW(SuggestedFileStem(d), std::invalid_argument);
}

// The name offered for a saved file: the box and the time, with nothing of
// the log's text that could name a folder, a hidden file or an odd character.
struct StemCase {
  const char* dateTime;
  const char* stem;
};

class SuggestedStemTest : public ::testing::TestWithParam<StemCase> {};

TEST_P(SuggestedStemTest, NamesTheBoxAndTheTime) {
  RunLine run;
  run.dateTime = GetParam().dateTime;
  // Nine decided cells give the 3x3 prefix even though a single cell is ON.
  run.cells = 9;
  run.on = {{21, 21}};
  LogDecoder d;
  d.ParseLogLine(testing::LogLineText(run));
  EXPECT_EQ(SuggestedFileStem(d), GetParam().stem);
}

// Slashes, backslashes, colons and blanks become hyphens while dots stay. In the last case the
// three non-ASCII bytes and their slash add nothing beyond the hyphen after 3x3.
INSTANTIATE_TEST_SUITE_P(
    DateTimes, SuggestedStemTest,
    ::testing::Values(StemCase{"05.01.2024 22:15:03", "3x3-05.01.2024-22-15-03"},
                      StemCase{"1/5/2024 10:15:07 PM", "3x3-1-5-2024-10-15-07-PM"},
                      StemCase{"05.01.2024", "3x3-05.01.2024"},
                      StemCase{"../..\\x 22:15:03", "3x3-..-..-x-22-15-03"},
                      StemCase{"\xE4\xB8\x80/2024 22:15", "3x3-2024-22-15"}));

}  // namespace
}  // namespace quibbet
