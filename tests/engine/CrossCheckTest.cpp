// The engine's counts against a brute-force count on random small patterns
// (with random undos and flips in between), and list spilling with small
// buffers against lists that never leave memory.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "BruteForce.h"
#include "TestSupport.h"

namespace tovrel::test {
namespace {

// ---------------------------------------------------------------- brute force

struct RandomCase {
  unsigned seed;
  // Both coordinates stay at most 37, so that left + 4 and top + 4 are still on the board, whose
  // last index is 41.
  int left, top;  // the 5 x 5 window the cells are chosen from
  bool tinyBuffers;
};

// The seed differs in each case, which keeps the names unique as gtest demands; only letters,
// digits and underscores are used.
std::string RandomName(const ::testing::TestParamInfo<RandomCase>& info) {
  const RandomCase& c = info.param;
  return "Seed" + std::to_string(c.seed) + "At" + std::to_string(c.left) + "_" +
         std::to_string(c.top) + (c.tinyBuffers ? "Tiny" : "");
}

class BruteForceCheck : public ::testing::TestWithParam<RandomCase> {};

TEST_P(BruteForceCheck, ParentCountEqualsDirectEnumeration) {
  const RandomCase c = GetParam();
  // The brute force tries every assignment of the involved cells, so 21 cells cap one count at
  // 2^21, about two million assignments.
  constexpr int kMaxCells = 21;
  std::mt19937 rng(c.seed);
  // The raw generator output is reduced by hand because the standard distributions may give
  // different numbers on different libraries; this way a seed replays the same steps everywhere.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };

  // Declared before the engine and therefore destroyed after it, so the directory object outlives
  // its user.
  TempDir dir;
  auto e = MakeEngine(dir, c.tinyBuffers ? Buffers(16, 64) : BufferSettings{});
  std::vector<Target> pattern;  // decided cells in the order they were decided
  auto find = [&](int col, int row) {
    for (size_t i = 0; i < pattern.size(); ++i)
      if (pattern[i].col == col && pattern[i].row == row) return int(i);
    return -1;
  };

  for (int step = 0; step < 14; ++step) {
    std::string what;
    Outcome outcome;
    const int roll = pick(10);
    // Rolls 0 to 5 decide, 6 and 7 undo, 8 and 9 flip. An empty pattern has nothing to undo or
    // flip, so it forces a decision.
    if (pattern.empty() || roll < 6) {
      // A new decision that keeps the brute force small.
      int col = 0, row = 0, tries = 0;
      std::vector<Target> next;
      // Draws until the cell is undecided and the enlarged pattern is small enough. An already
      // decided cell must be rejected, since SetCell would undo or flip it instead. Each rejection
      // raises tries, so 50 means that all draws failed; the step is then skipped with pattern
      // untouched, as only the copy was changed.
      do {
        col = c.left + pick(5);
        row = c.top + pick(5);
        next = pattern;
        next.push_back({col, row, pick(2)});
      } while ((find(col, row) >= 0 || InvolvedCells(next) > kMaxCells) && ++tries < 50);
      if (tries == 50) continue;
      pattern = next;
      what = "decide (" + std::to_string(col) + ", " + std::to_string(row) +
             ") = " + std::to_string(pattern.back().value);
      outcome = e->SetCell(col, row, pattern.back().value);
      ASSERT_EQ(outcome, Outcome::Decided) << what;
      // The other list holds the parents for the other value of the latest cell.
      std::vector<Target> flipped = pattern;
      flipped.back().value = 1 - flipped.back().value;
      EXPECT_EQ(e->OtherCount(), BruteForceParents(flipped)) << what;
    } else {
      const int i = pick(int(pattern.size()));
      const Target t = pattern[i];
      if (roll < 8) {
        what = "undo (" + std::to_string(t.col) + ", " + std::to_string(t.row) + ")";
        outcome = e->SetCell(t.col, t.row, t.value);
        ASSERT_EQ(outcome, Outcome::Undone) << what;
        pattern.erase(pattern.begin() + i);
      } else {
        what = "flip (" + std::to_string(t.col) + ", " + std::to_string(t.row) + ")";
        // The entry keeps its place in pattern, because a flip changes the value and not the order
        // of decisions.
        outcome = e->SetCell(t.col, t.row, 1 - t.value);
        ASSERT_EQ(outcome, Outcome::Flipped) << what;
        pattern[i].value = 1 - t.value;
      }
    }
    // Runs after every kind of step, so an undo or flip of an earlier cell is checked as strictly
    // as a new decision. It asserts because later steps build on this state.
    ASSERT_EQ(e->ParentCount(), BruteForceParents(pattern)) << "step " << step << ": " << what;
    const CellTable& table = e->Table();
    EXPECT_EQ(table.Gen0Count, pattern.empty() ? 0 : InvolvedCells(pattern)) << what;
    int on = 0;
    for (const Target& t : pattern) {
      on += t.value;
      const int s = table.FindCell(t.col, t.row);
      ASSERT_GE(s, 0) << what;
      EXPECT_EQ(table.Cells[s].State, t.value) << what;
    }
    EXPECT_EQ(table.OnCount, on) << what;
    EXPECT_EQ(table.OffCount, int(pattern.size()) - on) << what;
  }
}

std::vector<RandomCase> RandomCases() {
  std::vector<RandomCase> cases;
  // The centre, three corners and the top edge. Windows touching the edge make blocks reach
  // positions off the board.
  const std::pair<int, int> windows[] = {{19, 19}, {0, 0}, {37, 37}, {0, 37}, {18, 0}};
  unsigned seed = 1;
  for (const auto& [left, top] : windows)
    for (int i = 0; i < 4; ++i, ++seed) cases.push_back({seed, left, top, seed % 3 == 0});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Random, BruteForceCheck, ::testing::ValuesIn(RandomCases()), RandomName);

TEST(BruteForce, AgreesWithTheFirstCountsByHand) {
  // The brute force itself, on the counts known for the first decisions.
  EXPECT_EQ(BruteForceParents({{21, 21, 1}}), 140);
  // Each assignment of the nine cells gives either ON or OFF, so the two counts add up to 2^9: 140
  // + 372 = 512.
  EXPECT_EQ(BruteForceParents({{21, 21, 0}}), 372);
  EXPECT_EQ(BruteForceParents({{21, 21, 1}, {22, 21, 1}}), 417);
  // The second cell adds three new cells, so 417 + 703 = 140 * 8 = 1120.
  EXPECT_EQ(BruteForceParents({{21, 21, 1}, {22, 21, 0}}), 703);
  EXPECT_EQ(BruteForceParents({}), 1);
}

// ---------------------------------------------------------------- spilling

// A sequence of SetCell calls: deciding, and undoing or flipping (a value
// equal to or different from the cell's current one).
struct SpillPattern {
  const char* name;
  std::vector<Decision> calls;
};

// Repeating a cell is what makes a call an undo or flip. In RowWithSwaps, (22, 21) goes from 0 to
// 1 as a flip, then (23, 21) is decided, undone by the same value and decided again with 0. In
// EarlierUndoAndFlip the fifth and sixth calls flip and undo cells that are not the latest.
const SpillPattern kPatterns[] = {
    {"Square", {{21, 21, 1}, {22, 21, 1}, {21, 22, 0}, {22, 22, 1}, {20, 21, 0}}},
    {"RowWithSwaps",
     {{20, 21, 0}, {21, 21, 1}, {22, 21, 0}, {22, 21, 1}, {23, 21, 1}, {23, 21, 1}, {23, 21, 0}}},
    {"Promotions", {{21, 21, 0}, {23, 21, 0}, {22, 21, 1}, {22, 20, 0}, {22, 22, 0}}},
    {"EarlierUndoAndFlip",
     {{21, 21, 1}, {22, 21, 0}, {21, 22, 1}, {22, 22, 0}, {21, 21, 0}, {22, 21, 0}, {20, 20, 1}}},
};

struct SpillCase {
  BufferSettings buffers;
  int pattern;
};

std::string SpillName(const ::testing::TestParamInfo<SpillCase>& info) {
  const SpillCase& c = info.param;
  return std::string(kPatterns[c.pattern].name) + "Disk" + std::to_string(c.buffers.DiskBuffer) +
         "Memory" + std::to_string(c.buffers.MemoryBuffer);
}

class SpillingLists : public ::testing::TestWithParam<SpillCase> {};

TEST_P(SpillingLists, GiveTheSameCountsAndParentsAsAnUnlimitedBuffer) {
  const SpillCase c = GetParam();
  // Two directories, because a second engine on the same one is refused by the lock.
  TempDir dir, refDir;
  auto e = MakeEngine(dir, c.buffers);
  auto ref = MakeEngine(refDir, Unlimited());
  int64_t largest = 0;
  for (const Decision& d : kPatterns[c.pattern].calls) {
    const Outcome got = e->SetCell(d.col, d.row, d.value);
    ASSERT_EQ(got, ref->SetCell(d.col, d.row, d.value));
    ASSERT_EQ(e->ParentCount(), ref->ParentCount()) << d.col << "," << d.row;
    ASSERT_EQ(e->OtherCount(), ref->OtherCount()) << d.col << "," << d.row;
    ASSERT_EQ(e->PreviousCount(), ref->PreviousCount());
    int64_t records = 0;
    ASSERT_EQ(MatchDigest(*e, &records), MatchDigest(*ref)) << d.col << "," << d.row;
    ASSERT_EQ(records, e->ParentCount());
    // Shows that the reference stayed in memory; otherwise two spilled lists would be compared
    // with each other.
    ASSERT_FALSE(ref->Lists().MatchList().HasFile() || ref->Lists().SourceList().HasFile() ||
                 ref->Lists().OtherList().HasFile());
    // The maximum over all calls is kept because an undo or flip can shrink the list again.
    largest = std::max(largest, records);
  }
  // The lists did outgrow the small buffers.
  EXPECT_GT(largest, c.buffers.Capacity());
}

std::vector<SpillCase> SpillCases() {
  // No two entries may share both sizes, since SpillName builds the test name from them.
  const BufferSettings settings[] = {Buffers(1, 0),   Buffers(4, 8), Buffers(4, 11),
                                     Buffers(16, 16), Buffers(2, 7), BufferSettings{}};
  std::vector<SpillCase> cases;
  for (int p = 0; p < int(std::size(kPatterns)); ++p)
    for (const BufferSettings& b : settings) cases.push_back({b, p});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Settings, SpillingLists, ::testing::ValuesIn(SpillCases()), SpillName);

}  // namespace
}  // namespace tovrel::test
