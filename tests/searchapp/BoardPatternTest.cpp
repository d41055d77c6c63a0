// Patterns onto the search window's board and off it: where a pattern goes,
// the order its cells are decided in, the patterns refused with the board
// left as it was, and the decided cells written as RLE that reads back as the
// same cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/BoardPattern.h"

namespace tovrel {
namespace {

using test::TempDir;

// A pattern from picture rows, 'O' live and '.' dead.
Pattern FromPicture(const std::vector<std::string>& rows) {
  Pattern p{int(rows[0].size()), int(rows.size()), {}, {}};
  for (const std::string& row : rows)
    for (const char c : row) p.live.push_back(c == 'O');
  return p;
}

// Decisions as "col,row,value" words, in order.
std::vector<std::string> Words(const std::vector<Decision>& decisions) {
  std::vector<std::string> words;
  for (const Decision& d : decisions)
    words.push_back(std::to_string(d.col) + "," + std::to_string(d.row) + "," +
                    std::to_string(d.value));
  return words;
}

struct PlanCase {
  const char* name;
  std::vector<std::string> picture;
  BoardPos corner;
  int left, top;                     // where the box goes
  std::vector<std::string> ordered;  // the decisions; empty: not listed
};
class PastePlacement : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PastePlacement, PutsTheBoxThereAndDecidesAlongItsShorterSide) {
  const PlanCase& c = GetParam();
  const CellTable empty;
  const PastePlan plan = PlanPaste(FromPicture(c.picture), c.corner, empty, "pattern");
  EXPECT_EQ(plan.left, c.left);
  EXPECT_EQ(plan.top, c.top);
  EXPECT_EQ(plan.decisions.size(), c.picture.size() * c.picture[0].size());
  if (!c.ordered.empty()) {
    EXPECT_EQ(Words(plan.decisions), c.ordered);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PastePlacement,
    ::testing::Values(
        PlanCase{"WiderThanHighColumnByColumn",
                 {"O.O", ".OO"},
                 {5, 7},
                 5,
                 7,
                 {"5,7,1", "5,8,0", "6,7,0", "6,8,1", "7,7,1", "7,8,1"}},
        PlanCase{"HigherThanWideRowByRow",
                 {"O.", ".O", "OO"},
                 {10, 3},
                 10,
                 3,
                 {"10,3,1", "11,3,0", "10,4,0", "11,4,1", "10,5,1", "11,5,1"}},
        PlanCase{
            "SquareRowByRow", {"OO", ".."}, {0, 0}, 0, 0, {"0,0,1", "1,0,1", "0,1,0", "1,1,0"}},
        PlanCase{"ToTheBoardsEdge", {"O.", ".O"}, {40, 40}, 40, 40, {}},
        PlanCase{"CentredWhenItRunsOffTheRight", {"OOOO", "...."}, {40, 3}, 19, 20, {}},
        PlanCase{"CentredWhenItRunsOffTheBottom", {"O", ".", "O"}, {3, 40}, 20, 19, {}},
        PlanCase{"AsWideAsTheBoard", {std::string(42, 'O')}, {9, 9}, 0, 20, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One message naming the source and what does not fit; the board keeps every
// cell as it was.
struct RefusalCase {
  const char* name;
  int width, height;
  std::vector<Decision> before;  // decided first
  std::vector<std::string> mentions;
};
class PasteRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PasteRefusal, NamesTheSourceAndLeavesTheBoard) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  auto engine = test::MakeEngine(dir);
  for (const Decision& d : c.before) engine->SetCell(d.col, d.row, d.value);
  const CellTable before = engine->Table();
  const Pattern pattern{c.width, c.height, std::vector<bool>(size_t(c.width * c.height), true), {}};
  try {
    PlanPaste(pattern, {0, 0}, engine->Table(), "the clipboard");
    FAIL() << "no error";
  } catch (const PatternError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("the clipboard: ")) << message;
    for (const std::string& m : c.mentions)
      EXPECT_NE(message.find(m), std::string::npos) << message;
  }
  EXPECT_EQ(engine->Table().UsedSet, before.UsedSet);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PasteRefusal,
    ::testing::Values(
        RefusalCase{"WiderThanTheBoard", 43, 1, {}, {"43 x 1", "larger than the 42 x 42 board"}},
        RefusalCase{"HigherThanTheBoard", 2, 50, {}, {"2 x 50", "larger than the 42 x 42 board"}},
        // 17 x 17 = 289 generation-0 cells.
        RefusalCase{"MoreGeneration0CellsThanTheSearchHolds", 15, 15, {}, {"289", "256"}},
        // 14 x 14 needs exactly the 256 cells, and the cell decided far from
        // it nine more.
        RefusalCase{"WithTheCellsAlreadyOnTheBoard", 14, 14, {{35, 35, 1}}, {"265", "256"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PastePlan, TakesTheWholeTableWhenTheBoardIsEmpty) {
  const CellTable empty;
  const Pattern pattern{14, 14, std::vector<bool>(14 * 14, false), {}};
  EXPECT_EQ(PlanPaste(pattern, {0, 0}, empty, "p").decisions.size(), size_t(14 * 14));
}

// A core's free cells are left undecided, whatever the board holds there;
// the box goes column by column, being wider than high.
TEST(PastePlan, LeavesACoresFreeCellsUndecided) {
  TempDir dir;
  auto engine = test::MakeEngine(dir);
  engine->SetCell(6, 5, 1);
  const PastePlan plan =
      PlanPaste(ParsePattern("x = 3, y = 2, rule = LifeHistory\nA.B$.A!", "core"), {5, 5},
                engine->Table(), "core");
  EXPECT_EQ(Words(plan.decisions), (std::vector<std::string>{"5,5,1", "6,6,1", "7,5,0"}));
}

// A cell already decided with its pasted value is left alone (deciding it
// again would undo it); one decided with the other value is flipped.
TEST(PastePlan, LeavesCellsDecidedAlikeAndFlipsTheOthers) {
  TempDir dir;
  auto engine = test::MakeEngine(dir);
  engine->SetCell(5, 5, 1);
  engine->SetCell(6, 5, 1);
  const PastePlan plan = PlanPaste(FromPicture({"O.O"}), {5, 5}, engine->Table(), "p");
  EXPECT_EQ(Words(plan.decisions), (std::vector<std::string>{"6,5,0", "7,5,1"}));
}

// The decided cells' box comes back as the same cells, after the parent
// count; a pasted pattern, copied, is the pattern.
TEST(DecidedCellsRle, ReadsBackAsTheCellsPastedWithTheirCount) {
  TempDir dir;
  auto engine = test::MakeEngine(dir);
  const Pattern glider = FromPicture({".O..", "..O.", "OOO.", "...."});
  for (const Decision& d : PlanPaste(glider, {12, 30}, engine->Table(), "p").decisions)
    ASSERT_EQ(engine->SetCell(d.col, d.row, d.value), Outcome::Decided);
  const BoardQuestion decided = DecidedCellsQuestion(engine->Table());
  const std::string text = DecidedCellsRle(decided, engine->ParentCount());
  EXPECT_TRUE(text.starts_with("#C parents: " + std::to_string(engine->ParentCount()) + "\n"))
      << text;
  const Pattern copied = ParsePattern(text, "copy");
  EXPECT_EQ(copied.width, glider.width);
  EXPECT_EQ(copied.height, glider.height);
  EXPECT_EQ(copied.live, glider.live);
}

// Cells inside the box that are not decided are written as dead and counted
// in a comment, so that the reader knows the box says more than the board.
TEST(DecidedCellsRle, CountsTheUndecidedCellsItWritesAsDead) {
  TempDir dir;
  auto engine = test::MakeEngine(dir);
  engine->SetCell(10, 10, 1);
  engine->SetCell(12, 11, 0);
  const std::string text = DecidedCellsRle(DecidedCellsQuestion(engine->Table()), std::nullopt);
  EXPECT_EQ(text,
            "#C 4 of the box's 6 cells are undecided and written as dead\n"
            "x = 3, y = 2, rule = B3/S23\no!\n");
  EXPECT_EQ(DecidedCellsRle(BoardQuestion{}, 1), "");
}

}  // namespace
}  // namespace tovrel
