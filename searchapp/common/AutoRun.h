// The automatic run: decides the cells of the spiral one by one with random,
// biased values, optionally corrected towards the recommendation, abandons
// runs that do worse than the reference curve of earlier runs and logs every
// finished run. It knows no window: the owner supplies the engine and the
// host callbacks, so the window and the command line drive the same code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "records/Global.h"
#include "records/Random.h"
#include "records/Recommendation.h"
#include "records/SlotSet.h"
#include "records/TovrelEngine.h"

namespace tovrel {

// What a run reads of the controls, at each use.
struct RunSettings {
  int odds = 0;     // To: chance in percent of choosing ON
  int from = 0;     // From: lower end of the random bias
  int blunder = 0;  // chance in percent of going against a correction
  bool autoCorrect = false;
  bool randCorrect = false;
  bool autoRestart = false;
  double factor = 0;  // limit = round(best x factor) + addMember
  int32_t addMember = 0;
  int cells = SpiralLength;           // a run is complete after this many cells
  std::optional<int64_t> maxParents;  // abandon a run with more parents than this
  bool LimitsActive() const { return factor != 0 || addMember != 0; }
};

// What a run needs of the engine; the parent-count engine in practice, a
// stand-in with scripted counts in tests.
class RunEngine {
 public:
  virtual ~RunEngine() = default;
  virtual Outcome SetCell(int col, int row, int value) = 0;
  virtual int64_t ParentCount() const = 0;
  virtual bool StopRequested() const = 0;
  virtual void LowerStopRequested() = 0;
  virtual void ClearSearch() = 0;
  virtual bool Busy() const = 0;
  virtual int32_t DecidedCells() const = 0;
  virtual SlotSet ValueSet() const = 0;
  // The recommendation indicator's colour after the latest decision.
  virtual std::optional<uint32_t> IndicatorColour() const = 0;
};

// The parent-count engine with its recommendation.
class EngineRunAdapter : public RunEngine {
 public:
  EngineRunAdapter(TovrelEngine& engine, const Recommendation& recommendation)
      : engine_(engine), recommendation_(recommendation) {}
  Outcome SetCell(int col, int row, int value) override { return engine_.SetCell(col, row, value); }
  int64_t ParentCount() const override { return engine_.ParentCount(); }
  bool StopRequested() const override { return engine_.StopRequested(); }
  void LowerStopRequested() override { engine_.LowerStopRequested(); }
  void ClearSearch() override { engine_.ClearSearch(); }
  bool Busy() const override { return engine_.Busy(); }
  int32_t DecidedCells() const override {
    return engine_.Table().OnCount + engine_.Table().OffCount;
  }
  SlotSet ValueSet() const override { return engine_.Table().ValueSet; }
  std::optional<uint32_t> IndicatorColour() const override { return recommendation_.Colour(); }

 private:
  TovrelEngine& engine_;
  const Recommendation& recommendation_;
};

// The owner's side of a run.
class AutoRunHost {
 public:
  virtual ~AutoRunHost() = default;
  virtual RunSettings Settings() = 0;
  // The Clear command: clears the search and the counters.
  virtual void Clear() = 0;
  virtual void SelectCell(BoardPos cell) = 0;
  virtual void ShowCounters() = 0;
  virtual void ProcessEvents() = 0;
  // A failure the user must see (work files, run log); the run goes on or ends
  // as the result says.
  virtual void ShowError(const std::string& message) = 0;
};

enum class RunEnd {
  Orphan,     // parent count 0 at `step`: logged
  Complete,   // every cell decided: logged
  Abandoned,  // over the limit at `step`: not logged
  Stopped,    // Clear during the run: not logged, no restart
  Failed,     // a work file failed at `step`: not logged
  Busy,       // another engine operation is in progress: nothing played
};

struct RunResult {
  RunEnd end = RunEnd::Stopped;
  int step = -1;            // the last step played
  int64_t parentCount = 0;  // after that step
  std::string logLine;      // the line appended (or that could not be), CR LF included
  bool logged = false;      // the line is in the run log
  bool restart = false;     // AutoRestart is due
};

// Limit on the parent count after a step: round(best x factor), formed in
// extended precision and rounded half to even, plus addMember; saturates at
// the largest 64-bit value instead of overflowing.
int64_t RunLimit(int64_t best, double factor, int32_t addMember);

class AutoRun {
 public:
  AutoRun(RunEngine& engine, Random& random, AutoRunHost& host, std::string logFileName);

  // Start: plays one run. Called while a run is playing, it ends that run (as
  // Clear would, no log line) and the new run starts once it has unwound.
  RunResult Start();
  bool Running() const { return running_; }
  // Every reference entry back to -1 (no reference yet).
  void ResetReferenceCurve() { BestCounts.fill(-1); }
  // An empty name: finished runs are not logged.
  void SetLogFileName(std::string name) { logFileName_ = std::move(name); }

  std::array<int64_t, SpiralLength> BestCounts;
  std::array<int64_t, SpiralLength> RunCounts;

 private:
  RunResult PlayRun();
  void LogRun(RunResult& result, const RunSettings& settings);
  void UpdateReferenceCurve(int lastStep);

  RunEngine& engine_;
  Random& random_;
  AutoRunHost& host_;
  std::string logFileName_;
  bool running_ = false;
  bool restartRequested_ = false;
};

}  // namespace tovrel
