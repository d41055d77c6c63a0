/*
 * Feeds run-log lines to LogDecoder::ParseLogLine and checks what the decoder then holds: the text
 * fields, the preview grid, the box size and the cell counts. Expected values come from the
 * fixtures, which work in board cells, so a result is compared after moving the box's top-left
 * cell to (0, 0). The table of slot offsets is checked against a replay of the allocation, since
 * decoding a pattern bit depends on it. The remaining tests cover accepted line forms, blank
 * lines, and rejected lines, which must raise LogLineError and leave the earlier result in place.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LogFixtures.h"
#include "LogLine.h"

namespace quibbet {
namespace {

using testing::Cell;
using testing::RunLine;

// The grid is indexed column first. The whole GridSize square is scanned, not just BoxW by BoxH,
// so a cell wrongly set outside the box shows up as a difference.
std::set<Cell> OnCellsOf(const LogDecoder& d) {
  std::set<Cell> on;
  for (int col = 0; col < GridSize; ++col)
    for (int row = 0; row < GridSize; ++row)
      if (d.PreviewGrid[col][row]) on.insert({col, row});
  return on;
}

// The box of the first nine spiral cells starts at (20, 20), so these ON cells decode to (1, 1),
// (2, 1) and (0, 0) when the line's count is 9.
const std::string Pattern9 = testing::PatternField({{21, 21}, {22, 21}, {20, 20}});

TEST(SlotOffsetsTest, FollowTheSearchToolsAllocationAlongTheSpiral) {
  const std::vector<Cell> slots = testing::SimulatedSlotCells();
  // Offsets are relative to the spiral's start (21, 21): slot 1 holds board cell (20, 20), so its
  // entry must be dx = -1, dy = -1.
  for (int k = 0; k < SlotTotal; ++k) {
    EXPECT_EQ(SlotOffsets[k].dx, slots[k].first - 21) << "slot " << k;
    EXPECT_EQ(SlotOffsets[k].dy, slots[k].second - 21) << "slot " << k;
  }
  // The spiral has 196 different cells and there are 196 slots, so equal sets mean that no cell
  // has two slots and none is left without one.
  const std::vector<Cell> spiral = testing::SpiralCells(196);
  EXPECT_EQ(std::set<Cell>(slots.begin(), slots.end()),
            std::set<Cell>(spiral.begin(), spiral.end()));
}

// The expected fields run in line order: date, time, mode, From, To, decided-cell count, parent
// count. A missing time or mode stays in the list as an empty string, so later positions do not
// shift.
struct FieldsCase {
  const char* name;
  std::string line;
  std::vector<std::string> fields;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; a failure
// then shows the case's name instead of a dump of the struct.
void PrintTo(const FieldsCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldsTest : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(FieldsTest, SplitsTheLineFromBothEnds) {
  LogDecoder d;
  d.ParseLogLine(GetParam().line);
  // The pattern field is not part of Fields. Each case ends in Pattern9 with a count of 9, so the
  // grid must come out the same however the front of the line is written.
  EXPECT_EQ(d.Fields, GetParam().fields);
  EXPECT_EQ(d.CellsNeeded, 9);
  EXPECT_EQ(OnCellsOf(d), (std::set<Cell>{{0, 0}, {1, 1}, {2, 1}}));
  EXPECT_EQ(d.OnCells, 3);
}

// The mode column is two characters wide with a blank on either side, so a line with neither mode
// has four blanks before the From value. When the date itself holds blanks, the first field ends
// at the first blank and the rest goes to the time: "5. 1. 2024 22:15:03" gives "5." and "1. 2024
// 22:15:03". The largest parent count here is the greatest signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    LineForms, FieldsTest,
    ::testing::Values(FieldsCase{"BothModes",
                                 "05.01.2024 22:15:03 AR 30 60 9 12 " + Pattern9,
                                 {"05.01.2024", "22:15:03", "AR", "30", "60", "9", "12"}},
                      FieldsCase{"AutoCorrectOnly",
                                 "05.01.2024 22:15:03 A  30 60 9 12 " + Pattern9,
                                 {"05.01.2024", "22:15:03", "A", "30", "60", "9", "12"}},
                      FieldsCase{"RandCorrectOnly",
                                 "05.01.2024 22:15:03  R 30 60 9 12 " + Pattern9,
                                 {"05.01.2024", "22:15:03", "R", "30", "60", "9", "12"}},
                      FieldsCase{"NeitherMode",
                                 "05.01.2024 22:15:03    30 60 9 12 " + Pattern9,
                                 {"05.01.2024", "22:15:03", "", "30", "60", "9", "12"}},
                      FieldsCase{"DayHalfMarker",
                                 "1/5/2024 10:15:03 PM AR 30 60 9 12 " + Pattern9,
                                 {"1/5/2024", "10:15:03 PM", "AR", "30", "60", "9", "12"}},
                      FieldsCase{"DayHalfMarkerNeitherMode",
                                 "1/5/2024 10:15:03 PM    30 60 9 12 " + Pattern9,
                                 {"1/5/2024", "10:15:03 PM", "", "30", "60", "9", "12"}},
                      FieldsCase{"DateWithBlanks",
                                 "5. 1. 2024 22:15:03 AR 30 60 9 12 " + Pattern9,
                                 {"5.", "1. 2024 22:15:03", "AR", "30", "60", "9", "12"}},
                      FieldsCase{"MidnightWithoutTime",
                                 "05.01.2024 AR 30 60 9 0 " + Pattern9,
                                 {"05.01.2024", "", "AR", "30", "60", "9", "0"}},
                      FieldsCase{"MidnightNeitherMode",
                                 "05.01.2024    -5 60 9 0 " + Pattern9,
                                 {"05.01.2024", "", "", "-5", "60", "9", "0"}},
                      FieldsCase{"TabsAndCarriageReturn",
                                 "05.01.2024\t22:15:03 AR 30 60 9 12 " + Pattern9 + "\r",
                                 {"05.01.2024", "22:15:03", "AR", "30", "60", "9", "12"}},
                      FieldsCase{"HugeParentCount",
                                 "05.01.2024 22:15:03 AR 30 60 9 9223372036854775807 " + Pattern9,
                                 {"05.01.2024", "22:15:03", "AR", "30", "60", "9",
                                  "9223372036854775807"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogDecoderTest, LowerCaseDigitsDecodeLikeUpperCase) {
  RunLine run;
  // An uneven scatter of ON cells over the full spiral gives the pattern field varied digits
  // instead of one repeated value.
  for (const Cell& c : testing::SpiralCells(196))
    if ((c.first * 3 + c.second) % 5 < 3) run.on.insert(c);
  const std::string upper = testing::LogLineText(run);
  std::string lower = upper;
  // The cast matters because std::tolower is undefined for a negative char. The mode letters are
  // lowered too, so the test compares grids and counts and leaves Fields out.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, lower);
  LogDecoder a, b;
  a.ParseLogLine(upper);
  b.ParseLogLine(lower);
  EXPECT_EQ(a.PreviewGrid, b.PreviewGrid);
  EXPECT_EQ(a.OnCells, b.OnCells);
  // Comparing with the fixture's own set catches the case where both spellings decode alike but
  // wrongly.
  EXPECT_EQ(a.OnCells, static_cast<int>(run.on.size()));
}

// The centre is where the spiral's start (21, 21) lands in the box, that is 21 minus the box's
// first column and 21 minus its first row.
struct BoxCase {
  int cells, w, h, centreX, centreY;
};
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.cells << " cells";
}

class BoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, PlacesTheCentreCellInTheBox) {
  const BoxCase& c = GetParam();
  RunLine run;
  run.cells = c.cells;
  // With just the start cell ON, the decoded grid shows directly where the box's origin was
  // placed.
  run.on = {{21, 21}};
  LogDecoder d;
  d.ParseLogLine(testing::LogLineText(run));
  EXPECT_EQ(d.BoxW, c.w);
  EXPECT_EQ(d.BoxH, c.h);
  EXPECT_EQ(OnCellsOf(d), (std::set<Cell>{{c.centreX, c.centreY}}));
}

// After 31 cells the spiral spans columns 19 to 24 and rows 18 to 23: a 6 x 6 box with the start
// at (21 - 19, 21 - 18) = (2, 3). Counts 1 and 2 cover the smallest boxes, where width and height
// can differ.
INSTANTIATE_TEST_SUITE_P(Counts, BoxTest,
                         ::testing::Values(BoxCase{1, 1, 1, 0, 0}, BoxCase{2, 2, 1, 0, 0},
                                           BoxCase{9, 3, 3, 1, 1}, BoxCase{31, 6, 6, 2, 3},
                                           BoxCase{196, 14, 14, 6, 7}));

// A run that set every decided cell ON must show all of them, for every
// length of run; this includes the counts whose last ON cell sits in a slot
// far beyond the count (2, 31, 92, 184 ...).
TEST(LogDecoderTest, ShowsEveryDecidedOnCellForEveryCount) {
  for (int n = 1; n <= 196; ++n) {
    RunLine run;
    run.cells = n;
    const std::vector<Cell> decided = testing::SpiralCells(n);
    run.on = {decided.begin(), decided.end()};
    const Cell origin = testing::BoxOrigin(n);
    // Board cells are moved by the box origin to match the grid. For n = 2 the origin is (21, 21),
    // so (22, 21) becomes (1, 0).
    std::set<Cell> expected;
    for (const Cell& c : decided)
      expected.insert({c.first - origin.first, c.second - origin.second});

    LogDecoder d;
    d.ParseLogLine(testing::LogLineText(run));
    EXPECT_EQ(d.OnCells, n) << "count " << n;
    EXPECT_EQ(OnCellsOf(d), expected) << "count " << n;
  }
}

TEST(LogDecoderTest, BlankLineClearsFieldsGridAndCounts) {
  for (const char* blank : {"", " \t \r"}) {
    LogDecoder d;
    // A good line is decoded first, so that the checks below prove clearing and not just the state
    // of a new decoder.
    d.ParseLogLine("05.01.2024 22:15:03 AR 30 60 9 12 " + Pattern9);
    d.ParseLogLine(blank);
    EXPECT_TRUE(d.Fields.empty());
    EXPECT_FALSE(d.HasDecodedLine());
    EXPECT_EQ(d.CellsNeeded, 0);
    EXPECT_EQ(d.OnCells, 0);
    EXPECT_TRUE(OnCellsOf(d).empty());
  }
}

struct RejectCase {
  const char* name;
  std::string line;
  std::string problem;  // part of the message
};
void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << c.name;
}

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, NamesTheProblemAndKeepsThePreviousLine) {
  LogDecoder d;
  d.ParseLogLine("05.01.2024 22:15:03 AR 30 60 9 12 " + Pattern9);
  // The copy is taken after a successful decode, so a rejected line that changes any compared
  // member, even to an empty value, is noticed.
  const LogDecoder before = d;
  try {
    d.ParseLogLine(GetParam().line);
    // FAIL returns from the test at once, so the state checks below run only after the expected
    // exception.
    FAIL() << "accepted: " << GetParam().line;
  } catch (const LogLineError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().problem), std::string::npos) << e.what();
    // The message must stay short whatever the line holds; one case has a field of more than a
    // million characters.
    EXPECT_LT(std::string(e.what()).size(), 200u) << e.what();
  }
  EXPECT_EQ(d.Fields, before.Fields);
  EXPECT_EQ(d.PreviewGrid, before.PreviewGrid);
  EXPECT_EQ(d.CellsNeeded, before.CellsNeeded);
  EXPECT_EQ(d.BoxW, before.BoxW);
  EXPECT_EQ(d.BoxH, before.BoxH);
  EXPECT_EQ(d.OnCells, before.OnCells);
}

// Ends with a blank after the To value, so a case goes on directly with the decided-cell count.
const std::string Head = "05.01.2024 22:15:03 AR 30 60 ";

// A line of the next run, glued onto a line that was cut short.
std::string GluedOnto(const std::string& fragment) {
  // No separator is put between the two parts, so the fragment's last characters run straight into
  // the next line's date.
  RunLine next;
  next.dateTime = "05.01.2024 22:15:09";
  next.cells = 196;
  next.on = {{21, 21}};
  return fragment + testing::LogLineText(next);
}
const std::string GluedMessage = "holds more than one pattern field";

// Each case spoils one thing and expects a piece of the message naming it. Limits are tried just
// past the edge: 48 and 50 pattern digits, a count of 0 and of 197, a parent count one above the
// signed 64-bit maximum. Quoted values are cut to 40 characters plus "...", and bytes outside
// printable ASCII appear as \xNN. In the last case the digit 2 sets bit 1 of the first digit,
// which is slot 1.
INSTANTIATE_TEST_SUITE_P(
    NotRunLogLines, RejectTest,
    ::testing::Values(
        RejectCase{"Prose", "this is not a log", "has 5 fields"},
        RejectCase{"MissingDate", "30 60 9 12 " + Pattern9, "has 5 fields"},
        RejectCase{"ShortPattern", Head + "9 12 " + Pattern9.substr(1),
                   "48 characters instead of 49"},
        RejectCase{"LongPattern", Head + "9 12 " + Pattern9 + "0", "50 characters instead of 49"},
        RejectCase{"NonHexDigit", Head + "9 12 " + Pattern9.substr(0, 48) + "G",
                   "\"G\", which is not a hexadecimal digit"},
        RejectCase{"CountTooLarge", Head + "197 12 " + Pattern9, "decided-cell count \"197\""},
        RejectCase{"CountZero", Head + "0 12 " + Pattern9, "decided-cell count \"0\""},
        RejectCase{"CountNotANumber", Head + "9x 12 " + Pattern9, "decided-cell count \"9x\""},
        RejectCase{"NegativeParents", Head + "9 -1 " + Pattern9, "parent count \"-1\""},
        RejectCase{"ParentsOverflow", Head + "9 99999999999999999999 " + Pattern9,
                   "the parent count \"99999999999999999999\" is too large: more than "
                   "9223372036854775807"},
        RejectCase{"ParentsJustOver64Bits", Head + "9 9223372036854775808 " + Pattern9,
                   "parent count \"9223372036854775808\" is too large"},
        RejectCase{"FromNotANumber", "05.01.2024 22:15:03 AR x 60 9 12 " + Pattern9,
                   "From value \"x\""},
        RejectCase{"ToNotANumber", "05.01.2024 22:15:03 AR 30 6.0 9 12 " + Pattern9,
                   "To value \"6.0\""},
        RejectCase{"HugeFieldIsCutAndQuoted",
                   "05.01.2024 22:15:03 AR 30 " + std::string(1000000, '7') + "x 9 12 " + Pattern9,
                   "the To value \"" + std::string(40, '7') + "...\" is not a whole number"},
        RejectCase{"ControlByteIsEscaped",
                   "05.01.2024 22:15:03 AR 3\x7F\xC3\xA4 60 9 12 " + Pattern9,
                   "the From value \"3\\x7F\\xC3\\xA4\" is not"},
        RejectCase{"EightBitPatternDigit", Head + "9 12 " + Pattern9.substr(0, 48) + "\xE4",
                   "\"\\xE4\", which is not a hexadecimal digit"},
        // The writer ran out of space inside the pattern field, inside the
        // parent count's trailing blank, or wrote a whole line without its
        // line break; the next run's line follows at once.
        RejectCase{"GluedAfterPartOfThePattern",
                   GluedOnto("05.01.2024 22:15:03 AR 30 60 196 0 0123456789ABCDEF012"),
                   GluedMessage},
        RejectCase{"GluedAfterTheParentCount", GluedOnto("05.01.2024 22:15:03 AR 30 60 9 12 "),
                   GluedMessage},
        RejectCase{"GluedNeitherMode", GluedOnto("05.01.2024 22:15:03    -5 0 31 4077 00"),
                   GluedMessage},
        RejectCase{"GluedWholeLine", GluedOnto(Head + "9 12 " + Pattern9), GluedMessage},
        // Lines of the hunt log, or of a hunt's output, name the file that
        // holds their orphan.
        RejectCase{"HuntLogLine",
                   "2026-12-15 18:00:00 UTC orphan 6x31, 121 ON cells, seed 6, found after 3.1 s: "
                   "finds/orphan-6x31-1.rle\r",
                   "hunt log, not of the run log: its 6x31 orphan is in the file "
                   "\"finds/orphan-6x31-1.rle\""},
        RejectCase{"HuntJobOutput",
                   "job 2: orphan 7x17, 80 ON cells, seed 3, found after 12.0 s: /h/my finds/"
                   "orphan-7x17-4.rle",
                   "its 7x17 orphan is in the file \"/h/my finds/orphan-7x17-4.rle\""},
        // Slot 1 is (20, 20), outside the 2 x 1 box of a two-cell run.
        RejectCase{"BitOutsideTheBox", Head + "2 12 2" + std::string(48, '0'),
                   "slot 1, whose cell lies outside the 2x1 box of 2 decided cells"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quibbet
