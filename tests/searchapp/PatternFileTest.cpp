// Pattern files for `morvane count`: RLE, plain text and Life 1.05 give the
// declared box and its live cells; malformed files are refused naming the file.
#include <gtest/gtest.h>

#include "PatternFile.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

// The box as picture rows, 'O' live and '.' dead.
std::vector<std::string> Picture(const Pattern& p) {
  std::vector<std::string> rows;
  for (int row = 0; row < p.height; ++row) {
    std::string line;
    for (int col = 0; col < p.width; ++col) line += p.At(col, row) ? 'O' : '.';
    rows.push_back(line);
  }
  return rows;
}

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::string> picture;
};
class ParseValid : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValid, GivesTheDeclaredBoxAndItsLiveCells) {
  const ParseCase& c = GetParam();
  TempDir dir;
  dir.Write("pattern", c.text);
  const Pattern p = ReadPatternFile(dir.File("pattern"));
  ASSERT_EQ(p.live.size(), size_t(p.width) * p.height);
  EXPECT_EQ(Picture(p), c.picture);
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
        ParseCase{"Life105Glider",
                  "#Life 1.05\n#D glider\n#N\n#P -1 -1\n.*.\n..*\n***\n",
                  {".O.", "..O", "OOO"}},
        ParseCase{"Life105TwoBlocks", "#Life 1.05\n#P 0 0\n*\n#P 2 1\n**\n", {"O...", "..OO"}},
        ParseCase{"Life105WithoutP", "#Life 1.05\n**\n.*\n", {"OO", ".O"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  const char* problem;  // part of the message
};
class ParseMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseMalformed, IsRefusedNamingTheFileAndTheProblem) {
  const BadCase& c = GetParam();
  TempDir dir;
  dir.Write("bad.pat", c.text);
  const std::string path = dir.File("bad.pat");
  try {
    ReadPatternFile(path);
    FAIL() << "accepted";
  } catch (const PatternError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind(path, 0), 0u) << what;
    EXPECT_NE(what.find(c.problem), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseMalformed,
    ::testing::Values(
        BadCase{"Empty", "", "empty"}, BadCase{"OnlyBlankLines", "\n  \n", "empty"},
        BadCase{"UnknownFormat", "hello world\n", "unknown pattern format"},
        BadCase{"PlainTextStrayCharacter", ".O.\n.X.\n", "unknown pattern format"},
        BadCase{"RleWithoutEnd", "x = 2, y = 1\n2o\n", "does not end with '!'"},
        BadCase{"RleBeyondWidth", "x = 2, y = 1\n3o!", "beyond the declared 2 x 1 box"},
        BadCase{"RleBeyondHeight", "x = 2, y = 1\no$o!", "beyond the declared 2 x 1 box"},
        BadCase{"RleStrayCharacter", "x = 2, y = 2\nbz!", "unexpected character 'z'"},
        BadCase{"RleBadHeader", "x = two, y = 1\no!", "malformed RLE header"},
        BadCase{"RleEmptyBox", "x = 0, y = 3\n!", "empty box"},
        BadCase{"RleOtherRule", "x = 1, y = 1, rule = B36/S23\no!", "is not B3/S23"},
        BadCase{"RleHugeBox", "x = 99999999, y = 1\no!", "too large"},
        BadCase{"Life105StrayCharacter", "#Life 1.05\n.*.\n.o.\n", "unexpected character 'o'"},
        BadCase{"Life105BadPosition", "#Life 1.05\n#P x 1\n*\n", "malformed #P line"},
        BadCase{"Life105NoCells", "#Life 1.05\n#D nothing\n", "no cells"},
        BadCase{"PlainTextNoCells", "!Name: nothing\n", "no cells"}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace tovrel
