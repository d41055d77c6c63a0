/*
 * Tests AutoRun with a scripted engine and a scripted host in place of the real search and window.
 * A test fills in the host's settings, hands Play the parent count for each new cell, and checks
 * the returned end and step, the log file and the reference curve. Control can also come back
 * through the host's onEvents hook, which lets a test clear the search or call Start in the middle
 * of a run. Engine, host and run live for a whole test, so a later Play sees the curve, log lines
 * and recorded calls of earlier ones. The last tests check the limit arithmetic by itself.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestSupport.h"
#include "common/AutoRun.h"

namespace tovrel {
namespace {

using test::TempDir;

// An engine whose parent count after the decision at step i is counts[i].
// Every new cell takes the next slot; the indicator recommends `recommend`.
class StandInEngine : public RunEngine {
 public:
  std::vector<int64_t> counts;
  int recommend = StateOn;
  // Grows across runs, because ClearSearch empties the cells but not this record. Tests of a later
  // run must clear it themselves.
  std::vector<Decision> calls;

  std::optional<size_t> failAtCall;  // this SetCell throws a work-file error

  Outcome SetCell(int col, int row, int value) override {
    // Throws before the call is recorded, so calls.size() stays the same and each further call
    // fails too until failAtCall is reset.
    if (failAtCall && calls.size() == *failAtCall)
      throw WorkFileError("workfile1.tmp", "write", ENOSPC);
    calls.push_back({col, row, value});
    // A cell already decided keeps its slot and takes the new value. The parent count stays as it
    // was and no entry of counts is used up.
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i].col == col && cells_[i].row == row) {
        cells_[i].value = value;
        return Outcome::Flipped;
      }
    }
    cells_.push_back({col, row, value});
    // The first cell reads counts[0], the second counts[1]. A list shorter than the run makes at()
    // throw.
    parents_ = counts.at(cells_.size() - 1);
    return Outcome::Decided;
  }
  int64_t ParentCount() const override { return parents_; }
  bool StopRequested() const override { return stop_; }
  void LowerStopRequested() override { stop_ = false; }
  // Clearing also raises the stop request, which stays up until LowerStopRequested. This is how a
  // clear in the middle of a run becomes visible to it.
  void ClearSearch() override {
    stop_ = true;
    cells_.clear();
    parents_ = 1;
    ++clears;
  }
  bool Busy() const override { return false; }
  int32_t DecidedCells() const override { return int32_t(cells_.size()); }
  // The bit number is the slot, that is, the order in which cells were first decided, not their
  // place on the board.
  SlotSet ValueSet() const override {
    SlotSet on;
    for (size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i].value) on.Set(int(i));
    return on;
  }
  std::optional<uint32_t> IndicatorColour() const override { return CellColours[recommend]; }
  int clears = 0;

 private:
  std::vector<Decision> cells_;
  int64_t parents_ = 1;
  bool stop_ = false;
};

class StandInHost : public AutoRunHost {
 public:
  explicit StandInHost(RunEngine& engine) : engine_(engine) {}
  RunSettings settings;
  std::function<void(int step)> onEvents;  // runs inside ProcessEvents
  std::vector<std::string> errors;

  RunSettings Settings() override { return settings; }
  void Clear() override { engine_.ClearSearch(); }
  // Turns the board position back into its step number, which ProcessEvents passes to onEvents.
  // The search has no bound, so the cell must be in SpiralOrder.
  void SelectCell(BoardPos cell) override {
    step_ = 0;
    while (SpiralOrder[step_] != cell) ++step_;
  }
  void ShowCounters() override {}
  void ProcessEvents() override {
    if (onEvents) onEvents(step_);
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }

 private:
  RunEngine& engine_;
  int step_ = 0;
};

class AutoRunFlow : public ::testing::Test {
 protected:
  // The locale belongs to the whole process, so it is set before each test rather than taken as
  // another test left it.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
  // A log that was never created gives no lines, so an empty result also covers runs that wrote
  // nothing.
  std::vector<std::string> LogLines() {
    std::ifstream in(dir.File("runs.log"), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  RunResult Play(std::vector<int64_t> counts) {
    engine.counts = std::move(counts);
    return run.Start();
  }

  // The order matters: host refers to engine, and run refers to the engine, random, host and log
  // path built before it.
  TempDir dir;
  Random random{5};
  StandInEngine engine;
  StandInHost host{engine};
  AutoRun run{engine, random, host, dir.File("runs.log")};
};

TEST_F(AutoRunFlow, AnOrphanEndsTheRunAndIsLoggedWithItsStepCount) {
  host.settings.cells = 5;
  const RunResult r = Play({100, 50, 0, 7, 7});
  EXPECT_EQ(r.end, RunEnd::Orphan);
  EXPECT_EQ(r.step, 2);
  EXPECT_EQ(engine.calls.size(), 3u);
  ASSERT_EQ(LogLines().size(), 1u);
  // Step 2 counts from zero, so the log shows 3 decided cells, followed by the parent count 0.
  EXPECT_NE(LogLines()[0].find(" 3 0 "), std::string::npos) << LogLines()[0];
}

TEST_F(AutoRunFlow, ARunIsCompleteAfterItsLastCell) {
  host.settings.cells = 4;
  host.settings.odds = 100;  // every cell ON
  const RunResult r = Play({3, 5, 8, 13});
  EXPECT_EQ(r.end, RunEnd::Complete);
  EXPECT_EQ(r.step, 3);
  ASSERT_EQ(LogLines().size(), 1u);
  // Four cells, 13 parents, then the value set, whose first four slots are all ON and give the
  // digit F.
  EXPECT_NE(LogLines()[0].find(" 4 13 F000"), std::string::npos) << LogLines()[0];
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(engine.calls[i].col, SpiralOrder[i].col);
    EXPECT_EQ(engine.calls[i].row, SpiralOrder[i].row);
  }
}

TEST_F(AutoRunFlow, LimitsAbandonRunsWorseThanTheReferenceCurve) {
  host.settings.cells = 3;
  host.settings.factor = 1;
  EXPECT_EQ(Play({10, 20, 30}).end, RunEnd::Complete);
  EXPECT_EQ(run.BestCounts[0], 10);
  EXPECT_EQ(run.BestCounts[2], 30);

  // The first run set the curve to 10, 20, 30. Here 10 equals its limit and passes, while 21
  // exceeds 20 and ends the run at step 1.
  RunResult r = Play({10, 21, 5});
  EXPECT_EQ(r.end, RunEnd::Abandoned);
  EXPECT_EQ(r.step, 1);
  EXPECT_EQ(Play({9, 15, 31}).end, RunEnd::Abandoned);  // over the limit at the last step
  EXPECT_EQ(Play({9, 15, 25}).end, RunEnd::Complete);
  EXPECT_EQ(run.BestCounts[0], 9);
  EXPECT_EQ(run.BestCounts[1], 15);
  EXPECT_EQ(run.BestCounts[2], 25);
  // The two complete runs are logged, the two abandoned ones are not.
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(AutoRunFlow, AnOrphanIsLoggedEvenOverTheLimitAndUpdatesTheCurveUpToItsStep) {
  host.settings.cells = 3;
  host.settings.factor = 1;
  host.settings.addMember = 1;  // limit 11 at step 0
  Play({10, 10, 10});
  EXPECT_EQ(Play({11, 0, 0}).end, RunEnd::Orphan);
  // The curve keeps the lower count of each step: 11 does not replace 10, the orphan's 0 replaces
  // 10, and step 2 was not reached.
  EXPECT_EQ(run.BestCounts[0], 10);
  EXPECT_EQ(run.BestCounts[1], 0);
  EXPECT_EQ(run.BestCounts[2], 10);
}

TEST_F(AutoRunFlow, WithoutLimitsTheCurveIsNeverTouched) {
  host.settings.cells = 2;
  Play({4, 2});
  Play({9, 9});
  // An entry no run has touched holds -1. Had either run been recorded, the first entry would be 4
  // or 9.
  for (int64_t best : run.BestCounts) ASSERT_EQ(best, -1);
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(AutoRunFlow, MaxParentsAbandonsARun) {
  host.settings.cells = 4;
  host.settings.maxParents = 100;
  // A count equal to maxParents still passes: 100 goes on, 101 ends the run at step 2.
  const RunResult r = Play({50, 100, 101, 3});
  EXPECT_EQ(r.end, RunEnd::Abandoned);
  EXPECT_EQ(r.step, 2);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AutoRunFlow, AWorkFileFailureAbandonsTheRunWithAMessage) {
  host.settings.cells = 5;
  // Counted from zero: two calls succeed and the third, at step 2, throws.
  engine.failAtCall = 2;
  const RunResult r = Play({9, 9, 9, 9, 9});
  EXPECT_EQ(r.end, RunEnd::Failed);
  EXPECT_EQ(r.step, 2);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("workfile1.tmp"), std::string::npos) << host.errors[0];
  EXPECT_TRUE(LogLines().empty());
  engine.failAtCall.reset();
  engine.calls.clear();
  EXPECT_EQ(Play({9, 9, 9, 9, 9}).end, RunEnd::Complete);  // the next run goes on
}

TEST_F(AutoRunFlow, ClearDuringARunEndsItWithoutLogOrRestart) {
  host.settings.cells = 6;
  host.settings.autoRestart = true;
  host.onEvents = [&](int step) {
    if (step == 2) engine.ClearSearch();
  };
  const RunResult r = Play({9, 9, 9, 9, 9, 9});
  EXPECT_EQ(r.end, RunEnd::Stopped);
  EXPECT_FALSE(r.restart);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AutoRunFlow, AutoRestartIsDueAfterLoggedAndAbandonedRuns) {
  host.settings.cells = 2;
  host.settings.autoRestart = true;
  EXPECT_TRUE(Play({5, 5}).restart);
  // Both counts of 5 are now over the maximum, so this run is abandoned at its first cell and
  // still asks for a restart.
  host.settings.maxParents = 1;
  EXPECT_TRUE(Play({5, 5}).restart);
  host.settings.autoRestart = false;
  EXPECT_FALSE(Play({5, 5}).restart);
}

TEST_F(AutoRunFlow, StartDuringARunEndsItAndStartsAgain) {
  host.settings.cells = 3;
  int nested = 0;
  host.onEvents = [&](int step) {
    // Asks for a new start once. Without the counter the restarted run would ask again each time
    // it reached step 1.
    if (step == 1 && nested++ == 0) {
      // The inner call returns Stopped at once, and the outer Start plays the new run and returns
      // its result.
      EXPECT_EQ(run.Start().end, RunEnd::Stopped);
    }
  };
  const RunResult r = Play({7, 7, 7});
  EXPECT_EQ(r.end, RunEnd::Complete);
  EXPECT_EQ(LogLines().size(), 1u);  // only the second run
  EXPECT_FALSE(run.Running());
}

struct CorrectionCase {
  const char* name;
  int odds;  // 100: always ON first, 0: always OFF
  int recommend;
  int blunder;                      // 0: never, 100: always
  std::vector<int> expectedValues;  // values passed to SetCell at step 0
};

// Takes the parameter through WithParamInterface because AutoRunFlow already derives from Test,
// and TestWithParam would bring in a second Test base.
class AutoCorrect : public AutoRunFlow, public ::testing::WithParamInterface<CorrectionCase> {};

// With one cell, the recorded calls are the first draw and, if the value was changed, the flip:
// {1} means ON was kept, {1, 0} that it was turned OFF.
TEST_P(AutoCorrect, FollowsTheIndicatorUnlessItBlunders) {
  const CorrectionCase& c = GetParam();
  host.settings.cells = 1;
  host.settings.autoCorrect = true;
  host.settings.odds = c.odds;
  host.settings.blunder = c.blunder;
  engine.recommend = c.recommend;
  Play({3});
  std::vector<int> values;
  for (const Decision& d : engine.calls) values.push_back(d.value);
  EXPECT_EQ(values, c.expectedValues);
}

// A blunder reverses the choice to keep or flip: OFF drawn and OFF recommended gives {0, 1}.
// StateGen0 is neither ON nor OFF, so it agrees with no drawn value and leads to a flip.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoCorrect,
    ::testing::Values(CorrectionCase{"AgreesKeepsOn", 100, StateOn, 0, {1}},
                      CorrectionCase{"DisagreesFlipsToOff", 100, StateOff, 0, {1, 0}},
                      CorrectionCase{"DisagreesFlipsToOn", 0, StateOn, 0, {0, 1}},
                      CorrectionCase{"BlunderKeepsWrongValue", 100, StateOff, 100, {1}},
                      CorrectionCase{"BlunderFlipsRightValue", 0, StateOff, 100, {0, 1}},
                      CorrectionCase{"NoRecommendationFlips", 0, StateGen0, 0, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  int64_t best;
  double factor;
  int32_t addMember;
  int64_t expected;
};

class Limit : public ::testing::TestWithParam<LimitCase> {};

// The product is rounded before addMember is added: 3 * 0.5 = 1.5 becomes 2, and adding 7 gives 9.
TEST_P(Limit, RoundsHalfToEvenInExtendedPrecisionAndSaturates) {
  const LimitCase& c = GetParam();
  EXPECT_EQ(RunLimit(c.best, c.factor, c.addMember), c.expected);
}

// 2^62 + 1 needs 63 significant bits, more than a double's 53, so a product computed in double
// would lose the 1. The INT64_MAX cases overflow in the product or, with INT64_MAX - 10 plus 1000,
// in the sum.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Limit,
    ::testing::Values(LimitCase{10, 1.0, 0, 10}, LimitCase{5, 0.5, 0, 2},  // 2.5 -> 2
                      LimitCase{7, 0.5, 0, 4},                             // 3.5 -> 4
                      LimitCase{3, 0.5, 7, 9},                             // 1.5 -> 2, + 7
                      LimitCase{1000, 1.2345, 0, 1234},                    // 1234.5 - ulp
                      LimitCase{(int64_t{1} << 62) + 1, 1.0, 0, (int64_t{1} << 62) + 1},
                      LimitCase{INT64_MAX, 2.0, 0, INT64_MAX},
                      LimitCase{1000000000000000000, 100.0, 0, INT64_MAX},
                      LimitCase{INT64_MAX - 10, 1.0, 1000, INT64_MAX}, LimitCase{10, 0.0, 5, 5}));

}  // namespace
}  // namespace tovrel
