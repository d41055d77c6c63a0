// The parent-count engine: every change of the target pattern goes through
// SetCell, which updates the cell table, rotates the parent lists and extends
// every stored parent over the cells the decision brings into play. The
// program that owns the engine supplies the hooks it calls back.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/CellTable.h"
#include "records/FArray.h"
#include "records/Global.h"
#include "records/WorkFile.h"

namespace tovrel {

// Source parents between two progress reports during an expansion.
constexpr int ProgressInterval = 10000;

struct EngineHooks {
  std::function<void()> Repaint;                // the board changed
  std::function<void(int64_t)> Progress;        // show a count, process pending events
  std::function<void(int)> ShowRecommendation;  // 0 OFF, 1 ON, 2 none
  MessageHook ShowMessage;                      // a plain message box
};

struct EngineConfig {
  std::string WorkDir = ".";
  BufferSettings Buffers;
  FileIO* IO = nullptr;  // the system's files when null
};

// What one decision's expansion appends for a source parent, by the number of
// live known neighbours (0..8) times two plus the centre's value in the parent:
// the cells each extension sets, for the match list and for the other list.
struct ExpansionPlan {
  SlotSet knownOthers;  // known cells of the block other than the centre
  std::array<std::vector<SlotSet>, 18> match, other;
};

// A second thread that runs one job at a time for its owner, which waits for
// it; the engine uses it to expand half of a chunk on the other core.
class SecondCore {
 public:
  SecondCore() = default;
  ~SecondCore();
  SecondCore(const SecondCore&) = delete;
  SecondCore& operator=(const SecondCore&) = delete;
  void Start(std::function<void()> job);
  void Wait();

 private:
  void Loop();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::function<void()> job_;
  bool pending_ = false;
  bool stop_ = false;
};

enum class Outcome {
  Decided,    // a new or promoted cell was decided and its parents expanded
  Undone,     // a decided cell was decided again with the same value
  Flipped,    // a decided cell took the other value
  TableFull,  // refused: its block needs more than 256 cells; nothing changed
  Busy,       // refused: another engine operation is in progress
  Cancelled,  // Clear was requested meanwhile: the decision was rolled back, then cleared
};

struct Decision {
  int col;
  int row;
  int value;
};

// Extensions produced by an expansion: the previous count (1 when blank)
// doubled once per enumerated cell.
int64_t ExtensionTotal(std::optional<int64_t> previousCount, int32_t knownCount);

class TovrelEngine {
 public:
  explicit TovrelEngine(EngineConfig config = {}, EngineHooks hooks = {});
  TovrelEngine(const TovrelEngine&) = delete;
  TovrelEngine& operator=(const TovrelEngine&) = delete;

  EngineHooks& Hooks() { return hooks_; }

  // Empties the table and leaves the single empty parent; raises StopRequested.
  // During an operation in progress it stops that operation at its next
  // progress point, rolls it back, then clears.
  void ClearSearch();

  // Decides (col, row) ON (1) or OFF (0): a new or generation-0 cell is decided,
  // a decided cell with the same value is undone, one with the other value is
  // flipped. Work-file failures throw WorkFileError after every change of the
  // decision has been rolled back.
  Outcome SetCell(int col, int row, int value);

  bool Busy() const { return busy_; }
  bool StopRequested() const { return stopRequested_; }
  void LowerStopRequested() { stopRequested_ = false; }

  const CellTable& Table() const { return table_; }
  int64_t ParentCount() const { return parentCount_; }
  int64_t OtherCount() const { return otherCount_; }
  std::optional<int64_t> PreviousCount() const { return previousCount_; }
  bool ParentCountKnown() const { return parentCountKnown_; }
  int32_t KnownCount() const { return table_.KnownCount; }
  // The two counts the latest decision chose between, added up: the extension
  // total of the latest expansion, or after a flip the count for the cell's new
  // value plus the count for its old one, every other decision unchanged.
  int64_t DecisionTotal() const {
    return flipTotal_ ? *flipTotal_ : ExtensionTotal(previousCount_, table_.KnownCount);
  }
  // The decided cells in the order they were decided, with their values.
  std::vector<Decision> Decisions() const;
  ParentLists& Lists() { return lists_; }

 private:
  struct Cancelled {};
  struct Latest {
    int slot = -1;      // the latest expanded decision, while the lists hold its data
    bool undo = false;  // SourceList holds the parents before it
    bool flip = false;  // OtherList holds the parents for its other value
  };
  struct Snapshot {
    CellTable table;
    int64_t parentCount, otherCount;
    std::optional<int64_t> previousCount;
    bool parentCountKnown;
    std::vector<BoardPos> order;
    Latest latest;
    std::optional<int64_t> flipTotal;
  };

  Outcome Decide(int col, int row, int value);
  Outcome Undo(int slot, int col, int row, int value);
  Outcome Flip(int slot, int col, int row, int value);
  bool ExpandDecision(int col, int row, int value);
  void MarkDecided(int slot, int col, int row, int value);
  ExpansionPlan PlanExpansion(int c) const;
  void ExpandParents(int c);
  void ReportProgress();
  Outcome Rebuild(const std::vector<Decision>& target);
  void Replay(const std::vector<Decision>& decisions);
  void ResetSearch();
  void ClearSearchNow();
  Snapshot Capture() const;
  void Restore(const Snapshot& s);
  void RollBack(const Snapshot& s);
  void Repaint() {
    if (hooks_.Repaint) hooks_.Repaint();
  }
  void Recommend(int v) {
    if (hooks_.ShowRecommendation) hooks_.ShowRecommendation(v);
  }

  EngineHooks hooks_;
  CellTable table_;
  ParentLists lists_;
  int64_t parentCount_ = 0;
  int64_t otherCount_ = 0;
  std::optional<int64_t> previousCount_;
  bool parentCountKnown_ = false;
  bool stopRequested_ = false;
  bool busy_ = false;
  bool clearPending_ = false;
  bool listsSwapped_ = false;
  std::vector<BoardPos> order_;
  Latest latest_;
  std::optional<int64_t> flipTotal_;  // set by a flip, until the next decision
  SecondCore secondCore_;
};

}  // namespace tovrel
