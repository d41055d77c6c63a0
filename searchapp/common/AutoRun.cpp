/*
 * Plays runs cell by cell along the spiral and compares the parent count after each step with the
 * lowest counts of earlier logged runs. Start guards against nesting and loops over PlayRun, which
 * drives the engine and lets the host process events between decisions. Those events can change
 * the settings, request a stop or call Start again, so the stop flag is tested after they run.
 * Orphan and complete runs go on to the log, and to the reference curve if limits are active.
 */
#include "common/AutoRun.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/RunLog.h"

namespace tovrel {

int64_t RunLimit(int64_t best, double factor, int32_t addMember) {
  // Best 5 with factor 0.5 gives 2.5, which rounds to the even 2; an addMember of 3 makes the
  // limit 5.
  const long double product = std::nearbyintl((long double)best * (long double)factor);
  // 2^63 is exact in extended precision; anything from there on is beyond int64.
  if (!(product < 9223372036854775808.0L)) return INT64_MAX;
  if (product < -9223372036854775808.0L) return INT64_MIN;
  const int64_t rounded = int64_t(product);
  int64_t sum;
  if (__builtin_add_overflow(rounded, int64_t(addMember), &sum))
    return addMember > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

AutoRun::AutoRun(RunEngine& engine, Random& random, AutoRunHost& host, std::string logFileName)
    : engine_(engine), random_(random), host_(host), logFileName_(std::move(logFileName)) {
  BestCounts.fill(-1);
  RunCounts.fill(-1);
}

RunResult AutoRun::Start() {
  // Reached when a host callback calls Start from inside PlayRun. Only a request is left here; the
  // outer call's loop plays the new run after the current one returns, so runs never nest.
  if (running_) {
    restartRequested_ = true;
    engine_.ClearSearch();
    RunResult deferred;
    deferred.end = RunEnd::Stopped;
    return deferred;
  }
  if (engine_.Busy()) {
    RunResult refused;
    refused.end = RunEnd::Busy;
    return refused;
  }
  running_ = true;
  RunResult result;
  do {
    restartRequested_ = false;
    result = PlayRun();
  } while (restartRequested_);
  running_ = false;
  return result;
}

RunResult AutoRun::PlayRun() {
  host_.Clear();
  // Lowered after the Clear, so that a stop request pending by then does not end the new run at
  // its first check.
  engine_.LowerStopRequested();
  RunResult result;
  RunSettings settings = host_.Settings();
  // Fixed for the whole run, unlike the other settings, which are read again at each cell. A cells
  // value of 0 still plays one cell.
  const int last = std::clamp(settings.cells, 1, SpiralLength) - 1;
  auto stopped = [&] {
    if (!engine_.StopRequested()) return false;
    result.end = RunEnd::Stopped;
    return true;
  };
  // The Busy returned after an exception is only a filler: callers must test result.end for Failed
  // before using the outcome.
  auto decide = [&](BoardPos cell, int value) {
    try {
      return engine_.SetCell(cell.col, cell.row, value);
    } catch (const std::exception& e) {
      // The engine has rolled the decision back: the counters show its
      // counts from before it, not the last progress report of the decision.
      host_.ShowCounters();
      host_.ShowError("The run stopped at step " + std::to_string(result.step) + ": " + e.what());
      result.end = RunEnd::Failed;
      return Outcome::Busy;
    }
  };
  // After a decision: the counters are shown and pending events run; true when
  // the run must end there (Clear meanwhile).
  auto settle = [&](Outcome outcome) {
    host_.ShowCounters();
    host_.ProcessEvents();
    return outcome == Outcome::Cancelled || stopped();
  };

  for (int i = 0; i <= last; ++i) {
    result.step = i;
    const BoardPos cell = SpiralOrder[i];
    host_.SelectCell(cell);
    host_.ProcessEvents();
    if (stopped()) return result;
    settings = host_.Settings();

    const int v = random_.R(100) < settings.odds ? 1 : 0;
    Outcome outcome = decide(cell, v);
    if (result.end == RunEnd::Failed || settle(outcome)) return result;

    if (settings.autoCorrect) {
      // A colour equal to that of v keeps v; any other, or no colour at all, selects the opposite
      // value. The blunder chance then flips whichever was chosen.
      int w = engine_.IndicatorColour() == CellColours[v] ? v : 1 - v;
      if (random_.R(100) < settings.blunder) w = 1 - w;
      if (w != v) {
        outcome = decide(cell, w);
        if (result.end == RunEnd::Failed) return result;
      }
      if (settle(outcome)) return result;
    }

    const int64_t parents = engine_.ParentCount();
    RunCounts[i] = parents;
    result.parentCount = parents;
    if (parents == 0) {
      result.end = RunEnd::Orphan;
      break;
    }
    // Best 1000, factor 1.5 and addMember 10 allow 1510 parents; 1511 abandons the run. A step
    // without a reference (-1) skips this test, while maxParents applies regardless.
    const bool overLimit =
        (settings.LimitsActive() && BestCounts[i] >= 0 &&
         RunLimit(BestCounts[i], settings.factor, settings.addMember) < parents) ||
        (settings.maxParents && parents > *settings.maxParents);
    if (overLimit) {
      result.end = RunEnd::Abandoned;
      break;
    }
    // Set before the stop check, which overwrites it: a run stopped on its last cell counts as
    // Stopped and is not logged.
    if (i == last) result.end = RunEnd::Complete;
    if (stopped()) return result;
  }

  if (result.end == RunEnd::Orphan || result.end == RunEnd::Complete) {
    LogRun(result, settings);
    if (settings.LimitsActive()) UpdateReferenceCurve(result.step);
  }
  // Stopped and failed runs have returned earlier with restart false. Start does not act on this
  // flag; it is left to the caller.
  result.restart = settings.autoRestart;
  return result;
}

void AutoRun::LogRun(RunResult& result, const RunSettings& settings) {
  LogLineInputs inputs{settings.autoCorrect, settings.randCorrect,   settings.from,
                       settings.odds,        engine_.DecidedCells(), engine_.ParentCount(),
                       engine_.ValueSet()};
  if (logFileName_.empty()) {
    result.logLine = BuildLogLine(inputs, LocalNow());
    return;
  }
  try {
    AppendRunLog(logFileName_, [&] {
      // Built inside the callback so that the time is taken when the line is asked for.
      result.logLine = BuildLogLine(inputs, LocalNow());
      return result.logLine;
    });
    result.logged = true;
  } catch (const RunLogError& e) {
    result.logLine = e.Line();
    std::string line = e.Line();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    host_.ShowError(std::string(e.what()) + "\nThe run's line was:\n" + line);
  }
}

void AutoRun::UpdateReferenceCurve(int lastStep) {
  for (int i = 0; i <= lastStep; ++i) {
    // Keeps the minimum per step: best {-1, 50} and run {8, 70} give {8, 50}. Entries past
    // lastStep may be left from a longer earlier run, so they are not read.
    if (RunCounts[i] < BestCounts[i] || BestCounts[i] < 0) BestCounts[i] = RunCounts[i];
    if (RunCounts[i] == 0) break;
  }
}

}  // namespace tovrel
