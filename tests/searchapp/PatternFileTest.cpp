// Pattern files for `morvane count`: RLE, plain text, Life 1.05 and Life 1.06
// in the variants that real files use give the box and its live cells; other
// rules, boxes too large, malformed files and anything but a regular file are
// refused naming the file and the problem.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "commands/CountCommand.h"
#include "common/PatternFile.h"
#include "records/Global.h"

namespace tovrel {
namespace {

using test::TempDir;

// The box as picture rows, 'O' live and '.' dead.
std::vector<std::string> Picture(const Pattern& p) {
  // Both dimensions show in the result: one string for each row and one character for each column.
  // Comparing it with an expected picture therefore checks the size of the box as well as its
  // cells, so a missing dead row or column at the edge fails too.
  std::vector<std::string> rows;
  for (int row = 0; row < p.height; ++row) {
    std::string line;
    // At takes the column before the row; swapping the two would transpose the picture and index
    // wrongly in any box that is not square.
    for (int col = 0; col < p.width; ++col) line += p.At(col, row) ? 'O' : '.';
    rows.push_back(line);
  }
  return rows;
}

// One well-formed file and the box it must read to. An empty picture does not mean an empty box:
// it marks a box too large to write out, which the test checks by its live cells instead.
struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::string> picture;
};
class ParseValid : public ::testing::TestWithParam<ParseCase> {};

// The text goes through a real file, so opening and reading are covered along with parsing.
TEST_P(ParseValid, GivesTheDeclaredBoxAndItsLiveCells) {
  const ParseCase& c = GetParam();
  TempDir dir;
  dir.Write("pattern", c.text);
  const Pattern p = ReadPatternFile(dir.File("pattern"));
  // This is fatal on failure because the checks below index the cells by width and height. The
  // cast makes the product a size_t before it is compared.
  ASSERT_EQ(p.live.size(), size_t(p.width) * p.height);
  // Without this branch a case with no picture would have to match a list of no rows, which no box
  // with a height above zero can do.
  if (!c.picture.empty()) {
    EXPECT_EQ(Picture(p), c.picture);
    return;
  }
  // Too large for a picture: one live cell, in the last column of the last row.
  EXPECT_EQ(std::count(p.live.begin(), p.live.end(), true), 1);
  // Together with the count of one, this pins the cell exactly. In "15$999999bo!" the 15 row ends
  // lead to row 15, the dead run fills columns 0 to 999998, and the live cell lands in column
  // 999999, the last of a 1000000 x 16 box.
  EXPECT_TRUE(p.At(p.width - 1, p.height - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ParseValid,
    ::testing::Values(
        ParseCase{"RleGlider",
                  "#N Glider\n#C a comment\nx = 3, y = 3, rule = B3/S23\nbob$2bo$3o!\n",
                  {".O.", "..O", "OOO"}},
        ParseCase{"RleRunsAcrossLines", "x = 4, y = 3\n2o$\n$3bo!\n", {"OO..", "....", "...O"}},
        ParseCase{"RleRowRun", "x = 2, y = 4\no2$o!", {"O.", "..", "O.", ".."}},
        ParseCase{"RleBoxLargerThanCells", "x = 5, y = 2\no!", {"O....", "....."}},
        ParseCase{"RleSpacesAndCase", "  X=2 , Y=1 , rule = b3/s23\nb o !", {".O"}},
        ParseCase{"RleCommentBetweenLines", "x = 3, y = 2\no$\n#C note\n2bo!", {"O..", "..O"}},
        ParseCase{"PlainTextGlider", "!Name: Glider\n!\n.O\n..O\nOOO\n", {".O.", "..O", "OOO"}},
        ParseCase{"PlainTextBlankRow", "O\n\n.O\n\n", {"O.", "..", ".O"}},
        ParseCase{"PlainTextCrLf", "!x\r\nOO\r\nO.\r\n", {"OO", "O."}},
        // Blank lines before the first row are not rows of the box.
        ParseCase{"PlainTextLeadingBlankLines",
                  "\n\n!Name: Acorn\n\n.O.....\n...O...\nOO..OOO\n",
                  {".O.....", "...O...", "OO..OOO"}},
        // Rows of dots are part of the box, blank lines inside it are dead rows.
        ParseCase{"PlainTextDeadRows", "...\n\nO\n...\n\n", {"...", "...", "O..", "..."}},
        ParseCase{"Life105Glider",
                  "#Life 1.05\n#D glider\n#N\n#P -1 -1\n.*.\n..*\n***\n",
                  {".O.", "..O", "OOO"}},
        ParseCase{"Life105TwoBlocks", "#Life 1.05\n#P 0 0\n*\n#P 2 1\n**\n", {"O...", "..OO"}},
        ParseCase{"Life105WithoutP", "#Life 1.05\n**\n.*\n", {"OO", ".O"}},
        // Blocks may overlap; the box covers every written row.
        ParseCase{"Life105OverlappingBlocks",
                  "#Life 1.05\n#P 0 0\n*..\n#P 1 0\n.*\n..\n",
                  {"O.O", "..."}},
        ParseCase{"Life106Cells", "#Life 1.06\n3 -2\n0 0\n", {"...O", "....", "O..."}},
        // RLE without a header line, as Life programs take it from the
        // clipboard: the box is the rows written, as wide as the longest,
        // dead cells written at a row's end included.
        ParseCase{
            "RleWithoutHeaderRowsOfOtherLengths", "3o$o$b2o3b!", {"OOO...", "O.....", ".OO..."}},
        ParseCase{"RleWithoutHeaderAllDead", "3b$b!", {"...", "..."}},
        ParseCase{"RleWithoutHeaderRowsAcrossLines",
                  "#C made by hand\n2o2$\n3bo!\n",
                  {"OO..", "....", "...O"}},
        // Plain text without a name line, in '.' and 'o' or '*' rows of the
        // lengths Life 1.05 writes (a row ends at its last live cell).
        ParseCase{"PlainTextStarRowsOfOtherLengths",
                  "*...***\n***..*\n.*\n",
                  {"O...OOO", "OOO..O.", ".O....."}},
        ParseCase{"PlainTextLowerCaseO", ".o\n\no.o\n", {".O.", "...", "O.O"}},
        // A large box keeps its far cell exactly where it was written.
        ParseCase{"RleAtTheLargestSide", "x = 1000000, y = 16\n15$999999bo!", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One glider written in every variant that real files use; each must read to
// the same 3 x 3 box.
struct VariantCase {
  // This becomes the last part of the test's name, so it must be unique within the suite and hold
  // just letters, digits and underscores.
  const char* name;
  // A std::string rather than a pointer, because some cases are joined at run time from the byte
  // order mark and a literal.
  std::string text;
};
class Variant : public ::testing::TestWithParam<VariantCase> {};

// Comparing pictures leaves out where the file places the glider, so variants with different
// offsets can share one answer. In the case with several blocks at (5, 7), (7, 8) and (5, 9), the
// smallest column 5 and row 7 become the origin: the live cell at (6, 7) moves to (1, 0) and the
// one at (7, 8) to (2, 1).
TEST_P(Variant, ReadsToTheSameGlider) {
  TempDir dir;
  dir.Write("glider", GetParam().text);
  EXPECT_EQ(Picture(ReadPatternFile(dir.File("glider"))),
            (std::vector<std::string>{".O.", "..O", "OOO"}));
}

// The UTF-8 byte order mark. As a std::string it can be put before a literal with +, which two
// literals would not allow.
const std::string Bom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Files, Variant,
    ::testing::Values(
        // Life 1.05
        VariantCase{"Life105BareP", "#Life 1.05\n#D Glider\n#N\n#P\n.*.\n..*\n***\n"},
        VariantCase{"Life105LowerCaseHeader", "#life 1.05\n#P -1 -1\n.*.\n..*\n***\n"},
        VariantCase{"Life105CrLfAndTrailingBlanks",
                    "#Life 1.05  \r\n#C c\r\n#P 0 0  \r\n.*. \r\n..*\t\r\n***\r\n\r\n"},
        VariantCase{"Life105CrOnly", "#Life 1.05\r#P\r.*.\r..*\r***\r"},
        VariantCase{"Life105SeveralBlocks",
                    "#Life 1.05\n#D split\n#P 5 7\n.*\n#P 7 8\n*\n#P 5 9\n***\n"},
        VariantCase{"Life105RuleLines", "#Life 1.05\n#R 23/3\n#r B3/S23\n#P\n.*.\n..*\n***\n"},
        VariantCase{"Life105ByteOrderMark", Bom + "#Life 1.05\n#P\n.*.\n..*\n***\n"},
        // The converter's files as written now, and as written before they
        // had a header line and used 'o' for live cells.
        VariantCase{"ConverterLif",
                    "#Life 1.05\r\n#C Garden of Tovrel. Found 15.12.2026.\r\n"
                    "#C Checked modes:None\r\n#r B3/S23\r\n#P 0 0\r\n.*.\r\n..*\r\n***\r\n"},
        VariantCase{"ConverterLifOfOlderVersions",
                    "#C Garden of Tovrel. Found 15.12.2026.\r\n#C Checked modes:None\r\n"
                    "#r B3/S23\r\n#P 0 0\r\n.o.\r\n..o\r\nooo\r\n"},
        // Life 1.06
        VariantCase{"Life106", "#Life 1.06\n#D glider\n1 0\n2 1\n0 2\n1 2\n2 2\n"},
        VariantCase{"Life106NegativeCrLf",
                    "#Life 1.06\r\n0 -1\r\n 1\t0 \r\n\r\n-1 1\r\n0 1\r\n1 1\r\n"},
        // RLE
        VariantCase{"RleEveryCommentKind",
                    "#N Glider\n#O someone\n#C found 1970\n#c lower\n#R -1 -1\n#r B3/S23\n"
                    "#CXRLE Pos=-1,-1 Gen=0\nx = 3, y = 3, rule = B3/S23\nbob$2bo$3o!\n"},
        VariantCase{"RleHeaderWithoutBlanks", "x=3,y=3,rule=b3/s23\nbob$2bo$3o!"},
        VariantCase{"RleRuleWithoutSlash", "x = 3, y = 3, rule = B3S23\nbob$2bo$3o!"},
        VariantCase{"RleRuleSurvivalFirst", "x = 3, y = 3, rule = S23/B3\nbob$2bo$3o!"},
        VariantCase{"RleRuleDigitsOnly", "x = 3, y = 3, rule = 23/3\nbob$2bo$3o!"},
        VariantCase{"RleRuleWithBlanks", "x = 3, y = 3, rule = b3 / S 32 \nbob$2bo$3o!"},
        VariantCase{"RleTextAfterEnd", "x = 3, y = 3\nbob$2bo$3o! found by hand\nmore text $$\n"},
        VariantCase{"RleByteOrderMark", Bom + "x = 3, y = 3\nbob$2bo$3o!\n"},
        VariantCase{"RleBlankLineBeforeHeader",
                    "#N Glider\n#C big\n\n  \nx = 3, y = 3\nbob$2bo$3o!"},
        VariantCase{"RleCrOnly", "#N Glider\rx = 3, y = 3\rbob$2bo$\r3o!\r"},
        VariantCase{"RleCrLf", "#N Glider\r\nx = 3, y = 3\r\nbob$\r\n2bo$3o!\r\n"},
        VariantCase{"RleWithoutHeader", "bob$2bo$3o!"},
        VariantCase{"RleWithoutHeaderAfterComments",
                    "#N Glider\n#C from a Life program's clipboard\r\nbob$2bo$\r\n3o!\r\n"},
        // Plain text
        VariantCase{"PlainText", "!Name: Glider\n!\n.O\n..O\nOOO\n"},
        VariantCase{"PlainTextWithoutNameLine", ".O.\n..O\nOOO\n"},
        VariantCase{"PlainTextLowerCaseWithoutNameLine", ".o.\n..o\nooo\n"},
        VariantCase{"PlainTextStarsWithoutNameLine", ".*.\n..*\n***\n"},
        VariantCase{"PlainTextByteOrderMarkCrOnly", Bom + "!Name: Glider\r.O.\r..O\rOOO\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that must be refused, with the piece of the message that tells this refusal from the
// others. Matching a piece leaves the rest of the wording free to change.
struct BadCase {
  const char* name;
  // Needs to be a std::string: two cases contain NUL bytes and give their length explicitly, and a
  // plain C string would end at the first NUL.
  std::string text;
  const char* problem;  // part of the message
};
class ParseMalformed : public ::testing::TestWithParam<BadCase> {};

// Just PatternError is caught here, so an exception of another type leaves the test body and fails
// the test.
TEST_P(ParseMalformed, IsRefusedNamingTheFileAndTheProblem) {
  const BadCase& c = GetParam();
  TempDir dir;
  dir.Write("bad.pat", c.text);
  const std::string path = dir.File("bad.pat");
  try {
    ReadPatternFile(path);
    // FAIL records the failure and returns from the test. Without it, a malformed file that was
    // accepted would pass unnoticed.
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    const std::string what = e.what();
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the message begins with the path, not merely whether it contains it.
    EXPECT_EQ(what.rfind(path, 0), 0u) << what;
    EXPECT_NE(what.find(c.problem), std::string::npos) << what;
    // One line of printable text: input bytes are quoted escaped.
    EXPECT_TRUE(std::all_of(what.begin(), what.end(), [](char ch) {
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned, they fail the second. Line breaks and other control characters fail as
      // well, which is what keeps the message to one line.
      return ch >= 0x20 && ch < 0x7F;
    })) << what;
  }
}

// A row number that used to overflow: runs of a million row ends, 2,148 times.
std::string RowOverflow() {
  // The declared box is just 3 rows high, so the cell after all the row ends is far below it and
  // must be refused.
  std::string text = "x = 3, y = 3\n";
  for (int i = 0; i < 2148; ++i) text += "1000000$";
  return text + "o!\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseMalformed,
    ::testing::Values(
        BadCase{"Empty", "", "empty"}, BadCase{"OnlyBlankLines", "\n  \n", "empty"},
        BadCase{"UnknownFormat", "hello world\n", "unknown pattern format"},
        BadCase{"PlainTextStrayCharacter", ".O.\n.X.\n", "line 2: unexpected character 'X'"},
        BadCase{"RleWithoutEnd", "x = 2, y = 1\n2o\n", "does not end with '!'"},
        BadCase{"RleWithoutHeaderOrEnd", "bob$2bo$3o\n", "does not end with '!'"},
        BadCase{"RleWithoutHeaderTooWide", "999999o2o!", "1000001 x 1 box is too large"},
        BadCase{"RleBeyondWidth", "x = 2, y = 1\n3o!", "beyond the declared 2 x 1 box"},
        BadCase{"RleBeyondHeight", "x = 2, y = 1\no$o!", "beyond the declared 2 x 1 box"},
        BadCase{"RleStrayCharacter", "x = 2, y = 2\nbz!", "unexpected character 'z'"},
        BadCase{"RleBadHeader", "x = two, y = 1\no!", "malformed RLE header"},
        BadCase{"RleEmptyBox", "x = 0, y = 3\n!", "empty box"},
        BadCase{"RleOtherRule", "x = 1, y = 1, rule = B36/S23\no!", "is not B3/S23"},
        BadCase{"RleHugeBox", "x = 99999999, y = 1\no!", "too large"},
        BadCase{"Life105StrayCharacter", "#Life 1.05\n.*.\n.x.\n", "unexpected character 'x'"},
        BadCase{"Life105BadPosition", "#Life 1.05\n#P x 1\n*\n", "malformed #P line"},
        BadCase{"Life105NoCells", "#Life 1.05\n#D nothing\n", "no cells"},
        BadCase{"PlainTextNoCells", "!Name: nothing\n", "no cells"},
        // Rules: only B3/S23 is read, however it is spelled.
        BadCase{"Life105OtherRule", "#Life 1.05\n#R 34/34\n#P\n*\n", "rule '34/34' is not B3/S23"},
        BadCase{"Life106OtherRule", "#Life 1.06\n#R 23/36\n0 0\n", "rule '23/36' is not B3/S23"},
        BadCase{"RleCommentRule", "#r B36/S23\nx = 1, y = 1\no!", "rule 'B36/S23' is not"},
        BadCase{"RleRuleWithExtraDigit", "x = 1, y = 1, rule = B3/S234\no!", "is not B3/S23"},
        BadCase{"RleRuleByName", "x = 1, y = 1, rule = HighLife\no!", "rule 'HighLife' is not"},
        BadCase{"RleEmptyRule", "x = 1, y = 1, rule =\no!", "line 1: the rule is empty"},
        BadCase{"RleBoundedGrid", "x = 1, y = 1, rule = B3/S23:T10,10\no!", "bounded grid"},
        // Sizes and numbers.
        BadCase{"RleTooManyCells", "x = 5000, y = 4000\no!", "5000 x 4000 box is too large"},
        BadCase{"RleSideTooLong", "x = 1000001, y = 1\no!", "1000001 x 1 box is too large"},
        BadCase{"RleHeaderNumberOverflows", "x = 99999999999999999999, y = 1\no!", "too large"},
        BadCase{"RleRunCountOverflows", "x = 1, y = 1\n99999999999999999999o!", "run count over"},
        BadCase{"RleRowNumberOverflows", RowOverflow(), "line 2: cells beyond the declared 3 x 3"},
        BadCase{"RleUnknownHeaderField", "x = 1, y = 1, z = 3\no!", "unknown field 'Z'"},
        BadCase{"RleNulByte", std::string("x = 1, y = 1\n\0!", 15), "character '\\x00'"},
        BadCase{"Life105HugeX", "#Life 1.05\n#P 99999999999 0\n*\n", "out of range"},
        BadCase{"Life105X4294967296", "#Life 1.05\n#P 4294967296 0\n*\n", "out of range"},
        BadCase{"Life105HugeY", "#Life 1.05\n#P 0 -99999999999999999999999\n*\n", "out of range"},
        BadCase{"Life105OneCoordinate", "#Life 1.05\n#P 3\n*\n", "malformed #P line '#P 3'"},
        BadCase{"Life105BlocksFarApart", "#Life 1.05\n#P -600000000 0\n*\n#P 600000000 0\n*\n",
                "1200000001 x 1 box is too large"},
        BadCase{"Life106SpreadTooFar", "#Life 1.06\n0 0\n1000000 0\n", "1000001 x 1 box"},
        BadCase{"Life106HugeCell", "#Life 1.06\n0 4294967296\n", "out of range"},
        BadCase{"Life106NotACell", "#Life 1.06\n1 2 3\n", "line 2: expected a cell 'x y'"},
        BadCase{"Life106NoCells", "#Life 1.06\n#D none\n", "no cells"},
        // Other formats, said plainly.
        BadCase{"Macrocell", "[M2] (v1)\n#R B3/S23\n$$*$.*$\n",
                "macrocell files are not supported"},
        BadCase{"Gzip", std::string("\x1F\x8B\x08\0\0\0", 6), "gzip-compressed"},
        BadCase{"OtherLifeVersion", "#Life 1.02\n*\n", "version '#Life 1.02' is not supported"},
        BadCase{"CommentsOnly", "#C nothing but comments\n#N\n", "no RLE header or #P line"},
        // Cores: LifeHistory with its three states only.
        BadCase{"CoreOtherState", "x = 3, y = 1, rule = LifeHistory\nA.C!",
                "line 2: LifeHistory state 'C' in a core; only A (required ON), B (required "
                "OFF) and . (free) are read"},
        BadCase{"CoreStrayCharacter", "x = 2, y = 1, rule = LifeHistory\nA$z!",
                "unexpected character 'z'"},
        BadCase{"CoreBeyondWidth", "x = 2, y = 1, rule = LifeHistory\n2AB!",
                "beyond the declared 2 x 1 box"},
        BadCase{"CoreWithoutEnd", "x = 2, y = 1, rule = LifeHistory\nAB\n",
                "does not end with '!'"},
        BadCase{"CoreBoundedGrid", "x = 1, y = 1, rule = LifeHistory:T10,10\nA!", "is not B3/S23"}),
    [](const auto& info) { return std::string(info.param.name); });

// The temporary directory is new, so the name cannot exist by chance. The message must carry both
// the path and the reason.
TEST(ReadPatternFile, MissingFileIsReportedWithItsName) {
  TempDir dir;
  const std::string path = dir.File("absent.rle");
  try {
    ReadPatternFile(path);
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot read"), std::string::npos) << e.what();
  }
}

// Reading a FIFO or a device could block or never end, and a directory is no
// pattern: all are refused before they are read.
struct KindCase {
  const char* name;
  // Also selects what the test puts at the path, so a new kind needs its own branch there as well
  // as an entry in the list.
  const char* kind;  // part of the message
};
class NotARegularFile : public ::testing::TestWithParam<KindCase> {};

// A reader that opened these paths first might hang here instead of failing: opening a FIFO for
// reading normally waits for a writer, and none ever comes.
TEST_P(NotARegularFile, IsRefusedWithoutReading) {
  TempDir dir;
  std::string path = dir.File("p");
  // Copied into a std::string so that the comparisons below look at the text and not at pointers.
  const std::string kind = GetParam().kind;
  if (kind == "directory") std::filesystem::create_directory(path);
  if (kind == "FIFO") {
    // Must succeed, or the path would not exist and the refusal would be about a missing file.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  // An existing device is used because creating one normally needs special privileges. This one
  // never reaches an end of file, so reading it whole would not finish.
  if (kind == "character device") path = "/dev/zero";
  try {
    ReadPatternFile(path);
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    // The whole message is compared, for example the path followed by ": a FIFO, not a regular
    // file".
    EXPECT_EQ(std::string(e.what()), path + ": a " + kind + ", not a regular file");
  }
}
INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(KindCase{"Directory", "directory"},
                                           KindCase{"Fifo", "FIFO"},
                                           KindCase{"Device", "character device"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The content is a well-formed pattern, so the refusal has to come from the size.
TEST(ReadPatternFile, FileLargerThanTheLimitIsRefusedNamingItsSize) {
  TempDir dir;
  dir.Write("big.rle", "x = 1, y = 1\no!\n");
  // Growing the file fills it with zero bytes without the test having to write them. One byte over
  // the limit is the smallest size that must be refused.
  std::filesystem::resize_file(dir.File("big.rle"), MaxPatternFileBytes + 1);
  try {
    ReadPatternFile(dir.File("big.rle"));
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    // The size expected is that of the file, one more than the limit, so a message that gave just
    // the limit would not match.
    EXPECT_NE(std::string(e.what()).find(std::to_string(MaxPatternFileBytes + 1) + " bytes"),
              std::string::npos)
        << e.what();
  }
}

// The text is passed in directly and no file is created; "g.txt" is just the name handed over with
// it.
TEST(ParsePattern, QuotesOnlyAShortPieceOfALongLine) {
  const std::string garbage(5000, 'z');
  try {
    ParsePattern(garbage + "\n", "g.txt");
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("unknown pattern format"), std::string::npos) << what;
    // The opening quote before the letters shows that a piece of the line is really quoted, so
    // leaving the line out altogether would not pass.
    EXPECT_NE(what.find("'zzz"), std::string::npos) << what;
    // The line alone has 5000 characters, so quoting it in full would go far over this bound.
    EXPECT_LT(what.size(), 200u) << what;
  }
}

// Every prefix of well-formed files, and each with one byte replaced by
// characters that matter to the formats, either reads to a consistent box or
// is refused with a PatternError; nothing else escapes.
TEST(ParsePattern, DamagedFilesReadOrAreRefusedButNeverFail) {
  // One small file for each format, and a last one with a #P line but no header, which takes a
  // different way into the parser.
  const std::vector<std::string> files = {
      "#N g\nx = 3, y = 3, rule = B3/S23\nbob$2bo$3o!\n",
      "#Life 1.05\n#P -1 -1\n.*.\n..*\n***\n#P 4 2\n**\n",
      "#Life 1.06\n1 0\n2 1\n-3 2\n",
      "!Name\n.O.\n..O\nOOO\n",
      "#C c\n#r B3/S23\n#P 0 0\n.o.\nooo\n",
  };
  const std::string bytes = std::string("9-$!#P\n\r\0 o*.O=,x", 19);
  int read = 0, refused = 0;
  // Either outcome is accepted and counted, and the text is printed when a box is inconsistent.
  // The counters are captured by reference so that the totals survive the calls.
  auto check = [&](const std::string& text) {
    try {
      const Pattern p = ParsePattern(text, "f");
      EXPECT_GT(p.width, 0) << text;
      EXPECT_GT(p.height, 0) << text;
      EXPECT_EQ(p.live.size(), size_t(p.width) * p.height) << text;
      ++read;
    } catch (const PatternError&) {
      ++refused;
    }
  };
  for (const std::string& f : files)
    for (size_t i = 0; i < f.size(); ++i) {
      // Cuts the file before position i, from the empty text up to all but the last character.
      check(f.substr(0, i));
      for (char b : bytes) check(f.substr(0, i) + b + f.substr(i + 1));
      // Inserts a number too large for 32 bits without removing anything. Next to a digit it joins
      // it: "x = 3" becomes "x = 999999999993". This reaches sizes, run counts and coordinates in
      // turn.
      check(f.substr(0, i) + "99999999999" + f.substr(i));
    }
  // Guards the loop itself: if everything were refused, or everything accepted, the checks above
  // would prove little.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// A core as rows: 'A' required ON, 'B' required OFF, '.' free.
std::vector<int8_t> CoreOf(const std::vector<std::string>& rows) {
  std::vector<int8_t> target;
  for (const std::string& row : rows)
    for (const char c : row) target.push_back(c == 'A' ? 1 : c == 'B' ? 0 : CellFree);
  return target;
}

struct CoreTextCase {
  const char* name;
  std::vector<std::string> rows;
};
class CoreText : public ::testing::TestWithParam<CoreTextCase> {};

TEST_P(CoreText, ReadsBackAsWritten) {
  const std::vector<std::string>& rows = GetParam().rows;
  const int width = int(rows[0].size()), height = int(rows.size());
  const std::vector<int8_t> core = CoreOf(rows);
  const std::string text = CoreRleText(width, height, core);
  EXPECT_EQ(text.rfind("x = " + std::to_string(width) + ", y = " + std::to_string(height) +
                           ", rule = LifeHistory\n",
                       0),
            0u)
      << text;
  const Pattern p = ParsePattern(text, "core");
  ASSERT_EQ(p.width, width);
  ASSERT_EQ(p.height, height);
  EXPECT_EQ(PatternTarget(p), core) << text;
  // Free cells are never live, and the hunt reads them open.
  for (size_t i = 0; i < core.size(); ++i)
    if (core[i] == CellFree) {
      EXPECT_FALSE(p.live[i]);
    }
  EXPECT_EQ(ParseHuntTemplate(text, "core").cells, core);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, CoreText,
    ::testing::Values(CoreTextCase{"Mixed", {"AB.", ".BA", "A.B"}},
                      CoreTextCase{"FreeEndsAndFreeRows", {"..A..", ".....", "B....", "....."}},
                      CoreTextCase{"AllFree", {"...", "..."}},
                      CoreTextCase{"LongRowsWrap",
                                   {std::string(40, 'A') + std::string(40, 'B') + "AB.BA",
                                    "AB" + std::string(83, '.')}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cores as other Life programs write them: the rule on a #r line, in other
// case, 'o' and 'b' for the first two states, blanks between runs.
struct CoreVariantCase {
  const char* name;
  const char* text;
};
class CoreVariant : public ::testing::TestWithParam<CoreVariantCase> {};

TEST_P(CoreVariant, ReadsToTheSameCore) {
  EXPECT_EQ(PatternTarget(ParsePattern(GetParam().text, "core")), CoreOf({"AB.", "..A"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoreVariant,
    ::testing::Values(CoreVariantCase{"Header", "x = 3, y = 2, rule = LifeHistory\nAB$2.A!\n"},
                      CoreVariantCase{"RuleLine",
                                      "#C a core\n#r LifeHistory\nx = 3, y = 2\nAB$2.A!"},
                      CoreVariantCase{"LowerCaseRule", "x = 3, y = 2, rule = lifehistory\nAB$2.A!"},
                      CoreVariantCase{"TwoStateTags", "x = 3, y = 2, rule = LifeHistory\noBb$2bo!"},
                      CoreVariantCase{"BlanksAndCrLf",
                                      "x = 3, y = 2, rule = LifeHistory\r\nA B $\r\n 2. A !\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParsePattern, ConwayRleHasNoFreeCells) {
  EXPECT_TRUE(ParsePattern("x = 3, y = 1\nobo!", "p").open.empty());
  EXPECT_EQ(ParseHuntTemplate("#C a pattern\nx = 3, y = 1\nobo!", "p").cells,
            (std::vector<int8_t>{1, 0, 1}));
}

}  // namespace
}  // namespace tovrel
