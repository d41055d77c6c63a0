// Decisions, undo and flip, slot order, cells on the board's edge, the table
// running full, re-entrant calls from the progress hook and the work-directory
// lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "BruteForce.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "records/TovrelEngine.h"

namespace tovrel::test {
namespace {

// The parent count of the decided cells, by trying every generation-0
// assignment: the patterns here are small enough.
int64_t BruteCount(const std::vector<Decision>& ds) {
  std::vector<Target> targets;
  for (const Decision& d : ds) targets.push_back({d.col, d.row, d.value});
  return BruteForceParents(targets);
}

// ---------------------------------------------------------------- no parent left

// Once the decided cells are an orphan, every later decision leaves no parent:
// a new cell, a promoted neighbour, a flip and an undo of the latest. The
// lists the expansions write hold nothing, however much they held before.
TEST(NoParentLeft, LaterDecisionsKeepTheCountAtZero) {
  TempDir dir;
  auto e = MakeEngine(dir);
  const OrphanBox orphan = Orphan7x17();
  for (int col = 0; col < orphan.width; ++col)
    for (int row = 0; row < orphan.height; ++row)
      ASSERT_EQ(e->SetCell(5 + col, 5 + row, orphan.values[size_t(row * orphan.width + col)]),
                Outcome::Decided);
  ASSERT_EQ(e->ParentCount(), 0);
  const Decision later[] = {{35, 35, 1}, {36, 35, 1}, {36, 35, 0}, {36, 35, 0}, {35, 36, 0}};
  for (const Decision& d : later) {
    e->SetCell(d.col, d.row, d.value);
    EXPECT_EQ(e->ParentCount(), 0) << d.col << ", " << d.row << " " << d.value;
  }
}

// ---------------------------------------------------------------- first decisions

// A decision's value and the parent and other counts after it.
struct CountCase {
  int value;
  int64_t parents, others;
};
class FirstDecision : public ::testing::TestWithParam<CountCase> {};

TEST_P(FirstDecision, CentreCellExpandsTheEmptyParentInto512) {
  const CountCase c = GetParam();
  TempDir dir;
  auto e = MakeEngine(dir);
  EXPECT_FALSE(e->ParentCountKnown());
  ASSERT_EQ(e->SetCell(21, 21, c.value), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), c.parents);
  EXPECT_EQ(e->OtherCount(), c.others);
  EXPECT_FALSE(e->PreviousCount().has_value());
  EXPECT_TRUE(e->ParentCountKnown());
  EXPECT_EQ(e->Table().Gen0Count, 9);
  EXPECT_EQ(e->Table().OnCount, c.value);
  EXPECT_EQ(e->Table().OffCount, 1 - c.value);
}
INSTANTIATE_TEST_SUITE_P(Values, FirstDecision,
                         ::testing::Values(CountCase{1, 140, 372}, CountCase{0, 372, 140}));

class SecondDecision : public ::testing::TestWithParam<CountCase> {};

TEST_P(SecondDecision, PromotedNeighbourEnumeratesOnlyTheNewColumn) {
  const CountCase c = GetParam();
  TempDir dir;
  auto e = MakeEngine(dir);
  ASSERT_EQ(e->SetCell(21, 21, 1), Outcome::Decided);
  ASSERT_EQ(e->SetCell(22, 21, c.value), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), c.parents);
  EXPECT_EQ(e->OtherCount(), c.others);
  EXPECT_EQ(e->PreviousCount(), std::optional<int64_t>(140));
  EXPECT_EQ(e->KnownCount(), 6);
  EXPECT_EQ(e->ParentCount() + e->OtherCount(), 140 * 8);
  EXPECT_EQ(e->Table().Gen0Count, 12);
}
INSTANTIATE_TEST_SUITE_P(Values, SecondDecision,
                         ::testing::Values(CountCase{1, 417, 703}, CountCase{0, 703, 417}));

TEST(SlotOrder, FirstCellsTakeSlotsInVisitingOrder) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  e->SetCell(22, 21, 1);
  const CellTable& t = e->Table();
  const BoardPos expected[12] = {{21, 21}, {20, 20}, {20, 21}, {20, 22}, {21, 20}, {21, 22},
                                 {22, 20}, {22, 21}, {22, 22}, {23, 20}, {23, 21}, {23, 22}};
  for (int s = 0; s < 12; ++s) {
    EXPECT_TRUE(t.UsedSet.Test(s)) << s;
    EXPECT_EQ(t.Cells[s].X, expected[s].col) << "slot " << s;
    EXPECT_EQ(t.Cells[s].Y, expected[s].row) << "slot " << s;
  }
  EXPECT_FALSE(t.UsedSet.Test(12));
  EXPECT_EQ(t.Cells[0].State, StateOn);
  EXPECT_EQ(t.Cells[7].State, StateOn);
  EXPECT_EQ(t.Cells[1].State, StateGen0);
  EXPECT_TRUE(t.FixedSet.Test(0) && t.FixedSet.Test(7) && !t.FixedSet.Test(1));
  EXPECT_EQ(t.BoardAt(22, 21), StateOn);
  EXPECT_EQ(t.BoardAt(23, 22), StateGen0);
  EXPECT_EQ(t.BoardAt(24, 21), StateFree);
}

TEST(SlotOrder, RefCountIsTheNumberOfOtherDecidedCellsAround) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  e->SetCell(22, 21, 0);
  const CellTable& t = e->Table();
  auto ref = [&](int col, int row) { return int(t.Cells[t.FindCell(col, row)].RefCount); };
  EXPECT_EQ(ref(21, 20), 2);  // shared by both blocks
  EXPECT_EQ(ref(22, 22), 2);
  EXPECT_EQ(ref(20, 21), 1);
  EXPECT_EQ(ref(23, 21), 1);
  EXPECT_EQ(ref(21, 21), 1);  // lies in the block of (22, 21)
  EXPECT_EQ(ref(22, 21), 1);  // lies in the block of (21, 21)
}

// ---------------------------------------------------------------- undo and flip

TEST(UndoLatest, FirstCellRestoresTheEmptyParentAndFreesItsBlock) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  ASSERT_EQ(e->SetCell(21, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 1);
  EXPECT_TRUE(e->ParentCountKnown());
  EXPECT_EQ(e->Table().Gen0Count, 0);
  EXPECT_TRUE(e->Table().UsedSet.Empty());
  EXPECT_EQ(e->Table().OnCount, 0);
  for (int col = 20; col <= 22; ++col)
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(e->Table().BoardAt(col, row), StateFree);
  int64_t records = 0;
  TempDir fresh;
  auto f = MakeEngine(fresh);
  EXPECT_EQ(MatchDigest(*e, &records), MatchDigest(*f));
  EXPECT_EQ(records, 1);
  // The lists carry on from the empty parent.
  ASSERT_EQ(e->SetCell(21, 21, 0), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), 372);
}

TEST(UndoLatest, PromotedCellKeepsTheCellsOtherDecisionsStillUse) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  e->SetCell(22, 21, 1);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
  const CellTable& t = e->Table();
  EXPECT_EQ(t.Gen0Count, 9);
  for (int s = 9; s < 12; ++s) EXPECT_FALSE(t.UsedSet.Test(s)) << s;
  EXPECT_EQ(t.Cells[7].State, StateGen0);
  EXPECT_EQ(t.Cells[7].RefCount, 1);
  EXPECT_EQ(t.Cells[6].RefCount, 1);
  EXPECT_EQ(t.BoardAt(22, 21), StateGen0);
  EXPECT_EQ(t.BoardAt(23, 21), StateFree);
  TempDir fresh;
  auto f = MakeEngine(fresh);
  f->SetCell(21, 21, 1);
  EXPECT_EQ(MatchDigest(*e), MatchDigest(*f));
}

TEST(FlipLatest, ExchangesCountsAndHoldsTheParentsOfTheOtherValue) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  ASSERT_EQ(e->SetCell(21, 21, 0), Outcome::Flipped);
  EXPECT_EQ(e->ParentCount(), 372);
  EXPECT_EQ(e->OtherCount(), 140);
  EXPECT_EQ(e->Table().OnCount, 0);
  EXPECT_EQ(e->Table().OffCount, 1);
  EXPECT_FALSE(e->Table().ValueSet.Test(0));
  EXPECT_EQ(e->Table().BoardAt(21, 21), StateOff);
  TempDir fresh;
  auto f = MakeEngine(fresh);
  f->SetCell(21, 21, 0);
  EXPECT_EQ(MatchDigest(*e), MatchDigest(*f));
  // The flipped parents extend like freshly decided ones.
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), BruteCount({{21, 21, 0}, {22, 21, 1}}));
}

TEST(FlipLatest, FlipBackAndUndoAfterAFlip) {
  TempDir dir;
  auto e = MakeEngine(dir);
  e->SetCell(21, 21, 1);
  e->SetCell(22, 21, 1);
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Flipped);
  EXPECT_EQ(e->ParentCount(), 703);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Flipped);
  EXPECT_EQ(e->ParentCount(), 417);
  EXPECT_EQ(e->OtherCount(), 703);
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Flipped);
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
  EXPECT_EQ(e->Table().Gen0Count, 9);
}

// Undo or flip of anything but the latest expanded decision must still give the
// exact count of the pattern left on the board.
const std::vector<Decision> kFour = {{21, 21, 1}, {22, 21, 0}, {21, 22, 1}, {23, 22, 0}};

class UndoEarlier : public ::testing::TestWithParam<int> {};

TEST_P(UndoEarlier, GivesTheCountOfTheRemainingCells) {
  const int index = GetParam();
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, kFour);
  const Decision d = kFour[index];
  ASSERT_EQ(e->SetCell(d.col, d.row, d.value), Outcome::Undone);
  std::vector<Decision> rest = kFour;
  rest.erase(rest.begin() + index);
  EXPECT_EQ(e->ParentCount(), BruteCount(rest));
  ASSERT_EQ(e->Decisions().size(), rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(e->Decisions()[i].col, rest[i].col);
    EXPECT_EQ(e->Decisions()[i].row, rest[i].row);
  }
  // The undone cell stays only as a generation-0 cell of a remaining block.
  const uint8_t board = e->Table().BoardAt(d.col, d.row);
  EXPECT_TRUE(board == StateGen0 || board == StateFree) << int(board);
  // The lists are consistent with the board: a further decision, its undo and
  // its flip all count right.
  ASSERT_EQ(e->SetCell(20, 22, 1), Outcome::Decided);
  rest.push_back({20, 22, 1});
  EXPECT_EQ(e->ParentCount(), BruteCount(rest));
  ASSERT_EQ(e->SetCell(20, 22, 0), Outcome::Flipped);
  rest.back().value = 0;
  EXPECT_EQ(e->ParentCount(), BruteCount(rest));
  ASSERT_EQ(e->SetCell(20, 22, 0), Outcome::Undone);
  rest.pop_back();
  EXPECT_EQ(e->ParentCount(), BruteCount(rest));
}
INSTANTIATE_TEST_SUITE_P(Index, UndoEarlier, ::testing::Values(0, 1, 2));

class FlipEarlier : public ::testing::TestWithParam<int> {};

TEST_P(FlipEarlier, GivesTheCountOfThePatternWithTheNewValue) {
  const int index = GetParam();
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, kFour);
  Decision d = kFour[index];
  ASSERT_EQ(e->SetCell(d.col, d.row, 1 - d.value), Outcome::Flipped);
  std::vector<Decision> now = kFour;
  now[index].value = 1 - d.value;
  EXPECT_EQ(e->ParentCount(), BruteCount(now));
  EXPECT_EQ(e->Table().BoardAt(d.col, d.row), 1 - d.value);
  // Undoing the latest decision afterwards is exact too.
  ASSERT_EQ(e->SetCell(23, 22, now.back().value), Outcome::Undone);
  now.pop_back();
  EXPECT_EQ(e->ParentCount(), BruteCount(now));
}
INSTANTIATE_TEST_SUITE_P(Index, FlipEarlier, ::testing::Values(0, 1, 2));

TEST(UndoTwice, SecondUndoInARowGivesTheExactCount) {
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, kFour);
  ASSERT_EQ(e->SetCell(23, 22, 0), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), BruteCount({kFour[0], kFour[1], kFour[2]}));
  ASSERT_EQ(e->SetCell(21, 22, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), BruteCount({kFour[0], kFour[1]}));
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
  ASSERT_EQ(e->SetCell(21, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 1);
  EXPECT_TRUE(e->ParentCountKnown());
  EXPECT_EQ(e->Table().Gen0Count, 0);
  ASSERT_EQ(e->SetCell(21, 21, 1), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), 140);
}

// ---------------------------------------------------------------- board edge

struct EdgeCase {
  int col, row;    // the first decided cell, on the edge
  int dcol, drow;  // step inwards to the second one
};
class EdgeCells : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCells, PositionsOffTheBoardAreOrdinaryGenerationZeroCells) {
  const EdgeCase c = GetParam();
  TempDir dir, centreDir;
  auto e = MakeEngine(dir);
  auto centre = MakeEngine(centreDir);
  const std::vector<std::pair<int, int>> shape = {{0, 0}, {1, 0}, {1, 1}};
  int values[3] = {1, 0, 1};
  for (int i = 0; i < 3; ++i) {
    // Step i follows the inward direction so every cell stays on the board.
    const int dc = shape[i].first * c.dcol + shape[i].second * c.drow;
    const int dr = shape[i].first * c.drow + shape[i].second * c.dcol;
    ASSERT_EQ(e->SetCell(c.col + dc, c.row + dr, values[i]), Outcome::Decided);
    ASSERT_EQ(centre->SetCell(21 + dc, 21 + dr, values[i]), Outcome::Decided);
    EXPECT_EQ(e->ParentCount(), centre->ParentCount()) << "decision " << i;
    EXPECT_EQ(e->OtherCount(), centre->OtherCount()) << "decision " << i;
    EXPECT_EQ(e->Table().Gen0Count, centre->Table().Gen0Count) << "decision " << i;
  }
  const CellTable& t = e->Table();
  EXPECT_GE(t.FindCell(c.col - c.dcol, c.row - c.drow), 0);  // off the board
  EXPECT_EQ(t.BoardAt(c.col, c.row), StateOn);
  // Undo everything: the whole block goes, off-board positions included.
  for (int i = 2; i >= 0; --i) {
    const int dc = shape[i].first * c.dcol + shape[i].second * c.drow;
    const int dr = shape[i].first * c.drow + shape[i].second * c.dcol;
    ASSERT_EQ(e->SetCell(c.col + dc, c.row + dr, values[i]), Outcome::Undone);
  }
  EXPECT_EQ(t.Gen0Count, 0);
  EXPECT_TRUE(t.UsedSet.Empty());
  EXPECT_EQ(e->ParentCount(), 1);
}
INSTANTIATE_TEST_SUITE_P(Corners, EdgeCells,
                         ::testing::Values(EdgeCase{0, 0, 1, 0}, EdgeCase{41, 41, -1, 0},
                                           EdgeCase{0, 21, 1, 0}, EdgeCase{21, 0, 0, 1},
                                           EdgeCase{41, 5, -1, 0}, EdgeCase{7, 41, 0, -1}));

TEST(EdgeCells, CornerCellCountsItsOffBoardBlockInGen0Count) {
  TempDir dir;
  auto e = MakeEngine(dir);
  ASSERT_EQ(e->SetCell(41, 0, 1), Outcome::Decided);
  const CellTable& t = e->Table();
  EXPECT_EQ(t.Gen0Count, 9);
  EXPECT_EQ(e->ParentCount(), 140);
  EXPECT_GE(t.FindCell(42, -1), 0);
  EXPECT_GE(t.FindCell(42, 1), 0);
  EXPECT_GE(t.FindCell(40, -1), 0);
  EXPECT_EQ(t.BoardAt(40, 1), StateGen0);
  EXPECT_EQ(t.BoardAt(40, 0), StateGen0);
}

TEST(SetCellArguments, RejectsPositionsOffTheBoardAndOtherValues) {
  TempDir dir;
  auto e = MakeEngine(dir);
  EXPECT_THROW(e->SetCell(-1, 5, 1), std::invalid_argument);
  EXPECT_THROW(e->SetCell(5, 42, 1), std::invalid_argument);
  EXPECT_THROW(e->SetCell(5, 5, 2), std::invalid_argument);
  EXPECT_EQ(e->Table().Gen0Count, 0);
}

// ---------------------------------------------------------------- table full

// Occupies every free slot but `leave` with generation-0 cells far from the
// board, as if other decisions had used them. These cells are never alive in
// a parent, so they do not change any count.
void FillTable(TovrelEngine& e, int leave) {
  CellTable& t = const_cast<CellTable&>(e.Table());
  int free = SlotCount - t.Gen0Count;
  for (int s = SlotCount - 1; s >= 0 && free > leave; --s) {
    if (t.UsedSet.Test(s)) continue;
    t.Cells[s] = TCellRec{1000 + s, 1000, 1, StateGen0};
    t.UsedSet.Set(s);
    ++t.Gen0Count;
    --free;
  }
}

struct FullCase {
  int col, row;  // the refused decision, after (21, 21) ON and (22, 21) ON
  int freeSlots;
};
class TableFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(TableFull, DecisionIsRefusedWholeWithTheMessageOnce) {
  const FullCase c = GetParam();
  TempDir dir;
  std::vector<std::string> messages;
  EngineHooks hooks;
  hooks.ShowMessage = [&](const std::string& m) { messages.push_back(m); };
  auto e = MakeEngine(dir, BufferSettings{}, nullptr, hooks);
  e->SetCell(21, 21, 1);
  e->SetCell(22, 21, 1);
  FillTable(*e, c.freeSlots);
  const EngineState before = StateOf(*e);

  EXPECT_EQ(e->SetCell(c.col, c.row, 1), Outcome::TableFull);
  EXPECT_EQ(StateOf(*e), before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "More than 256 cells in gen 0");
  // The lists were not rotated: undoing the latest decision is still the swap.
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
}
INSTANTIATE_TEST_SUITE_P(Cases, TableFull,
                         ::testing::Values(FullCase{24, 21, 5},  // new cell, needs 6
                                           FullCase{24, 21, 1},  // new cell, needs 6
                                           FullCase{24, 21, 0},  // new cell, no slot at all
                                           FullCase{23, 21, 2},  // promotion, needs 3
                                           FullCase{23, 21, 0}));

TEST(TableFull, DecisionFitsAgainOnceSlotsAreFree) {
  TempDir dir;
  int shown = 0;
  EngineHooks hooks;
  hooks.ShowMessage = [&](const std::string&) { ++shown; };
  auto e = MakeEngine(dir, BufferSettings{}, nullptr, hooks);
  e->SetCell(21, 21, 1);
  FillTable(*e, 5);
  EXPECT_EQ(e->SetCell(23, 21, 1), Outcome::TableFull);
  EXPECT_EQ(e->SetCell(23, 21, 1), Outcome::TableFull);  // each attempt reports once
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Decided);  // promotion needs 3
  EXPECT_EQ(e->ParentCount(), 417);
}

// ---------------------------------------------------------------- re-entrancy

// Cells whose last decision reads more than ProgressInterval source parents but
// enumerates no cell: (22, 21) lies in the complete blocks of the two others.
const std::vector<Decision> kLongPass = {{21, 21, 0}, {23, 21, 0}, {22, 21, 1}};

TEST(Reentrancy, DecisionFromTheProgressHookIsRefusedAsBusy) {
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, {kLongPass[0], kLongPass[1]});
  ASSERT_GT(e->ParentCount(), ProgressInterval);
  std::vector<Outcome> nested;
  e->Hooks().Progress = [&](int64_t) { nested.push_back(e->SetCell(5, 5, 1)); };
  ASSERT_EQ(e->SetCell(kLongPass[2].col, kLongPass[2].row, kLongPass[2].value), Outcome::Decided);
  ASSERT_FALSE(nested.empty());
  for (Outcome o : nested) EXPECT_EQ(o, Outcome::Busy);
  EXPECT_EQ(e->Table().FindCell(5, 5), -1);
  EXPECT_EQ(e->ParentCount(), BruteCount(kLongPass));
  EXPECT_FALSE(e->Busy());
}

TEST(Reentrancy, ClearFromTheProgressHookCancelsAndClears) {
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, {kLongPass[0], kLongPass[1]});
  int reports = 0;
  e->Hooks().Progress = [&](int64_t) {
    ++reports;
    e->ClearSearch();
  };
  EXPECT_EQ(e->SetCell(kLongPass[2].col, kLongPass[2].row, kLongPass[2].value), Outcome::Cancelled);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(e->Busy());
  EXPECT_TRUE(e->StopRequested());
  EXPECT_FALSE(e->ParentCountKnown());
  EXPECT_TRUE(e->Table().UsedSet.Empty());
  EXPECT_EQ(e->Table().Gen0Count, 0);
  EXPECT_TRUE(e->Decisions().empty());
  for (int col = 0; col < BoardSize; ++col)
    for (int row = 0; row < BoardSize; ++row) ASSERT_EQ(e->Table().BoardAt(col, row), StateFree);
  e->Hooks().Progress = nullptr;
  ASSERT_EQ(e->SetCell(21, 21, 1), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), 140);
}

TEST(Reentrancy, ClearDuringARebuildCancelsIt) {
  TempDir dir;
  auto e = MakeEngine(dir);
  DecideAll(*e, kLongPass);
  DecideAll(*e, {{22, 20, 0}});
  e->Hooks().Progress = [&](int64_t) { e->ClearSearch(); };
  // Undoing (22, 21) replays the others; the last replayed decision reads
  // more than ProgressInterval parents.
  EXPECT_EQ(e->SetCell(22, 21, 1), Outcome::Cancelled);
  EXPECT_TRUE(e->Table().UsedSet.Empty());
  EXPECT_TRUE(e->Decisions().empty());
  e->Hooks().Progress = nullptr;
  ASSERT_EQ(e->SetCell(21, 21, 0), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), 372);
}

// ---------------------------------------------------------------- work directory lock

TEST(WorkDirectory, SecondEngineOnTheSameDirectoryIsRefused) {
  TempDir dir;
  auto first = MakeEngine(dir);
  try {
    MakeEngine(dir);
    FAIL() << "a second engine got the work directory";
  } catch (const WorkFileError& error) {
    EXPECT_NE(std::string(error.what()).find("workfiles.lock"), std::string::npos) << error.what();
  }
  first->SetCell(21, 21, 1);
  EXPECT_EQ(first->ParentCount(), 140);
  first.reset();
  auto again = MakeEngine(dir);
  again->SetCell(21, 21, 1);
  EXPECT_EQ(again->ParentCount(), 140);
}

TEST(WorkDirectory, TheLockFileGoesWithItsLock) {
  TempDir dir;
  MakeEngine(dir, Buffers(4, 8))->SetCell(21, 21, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("workfiles.lock")));
  // A lock file left by a process that ended without removing it is taken over.
  dir.Write("workfiles.lock", "");
  MakeEngine(dir)->SetCell(21, 21, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("workfiles.lock")));
}

// Locks taken and given up at once from several threads (each lock has its
// own open file, so they exclude each other as processes do): one that is
// taken while another releases it and removes its file must never share the
// directory with a third that creates the file anew.
TEST(WorkDirectory, RemovingTheLockFileNeverLetsTwoHoldTheDirectory) {
  TempDir dir;
  std::atomic<int> inside{0}, overlaps{0}, taken{0};
  auto contend = [&] {
    for (int i = 0; i < 3000; ++i) {
      try {
        WorkDirLock lock(dir.Str());
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++taken;
        std::this_thread::yield();
        inside.fetch_sub(1);
      } catch (const WorkFileError&) {
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(contend);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(taken.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("workfiles.lock")));
}

TEST(WorkDirectory, EnginesOnDifferentDirectoriesWorkSideBySide) {
  TempDir a, b;
  auto first = MakeEngine(a, Buffers(4, 8));
  auto second = MakeEngine(b, Buffers(4, 8));
  first->SetCell(21, 21, 1);
  second->SetCell(21, 21, 0);
  first->SetCell(22, 21, 1);
  second->SetCell(22, 21, 1);
  EXPECT_EQ(first->ParentCount(), 417);
  EXPECT_EQ(second->ParentCount(), BruteCount({{21, 21, 0}, {22, 21, 1}}));
}

}  // namespace
}  // namespace tovrel::test
