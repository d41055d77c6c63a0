#include "records/TovrelEngine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace tovrel {

SecondCore::~SecondCore() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SecondCore::Start(std::function<void()> job) {
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    pending_ = true;
  }
  wake_.notify_one();
}

void SecondCore::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !pending_; });
}

void SecondCore::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;
    std::function<void()> job = std::move(job_);
    lock.unlock();
    job();
    lock.lock();
    pending_ = false;
    done_.notify_one();
  }
}

int64_t ExtensionTotal(std::optional<int64_t> previousCount, int32_t knownCount) {
  int64_t total = previousCount.value_or(1);
  for (int i = knownCount; i < 9; ++i) total *= 2;
  return total;
}

TovrelEngine::TovrelEngine(EngineConfig config, EngineHooks hooks)
    : hooks_(std::move(hooks)),
      table_(&hooks_.ShowMessage),
      lists_(config.WorkDir, config.Buffers, config.IO ? *config.IO : DefaultFileIO(),
             [this](const std::string& text) {
               if (hooks_.ShowMessage) hooks_.ShowMessage(text);
             }) {
  ClearSearchNow();
}

void TovrelEngine::ClearSearch() {
  stopRequested_ = true;
  if (busy_) {
    clearPending_ = true;
    return;
  }
  ClearSearchNow();
}

void TovrelEngine::ClearSearchNow() {
  stopRequested_ = true;
  clearPending_ = false;
  ResetSearch();
}

void TovrelEngine::ResetSearch() {
  table_.ClearCells();
  lists_.InitLists();
  previousCount_.reset();
  parentCountKnown_ = false;
  order_.clear();
  latest_ = Latest{};
  flipTotal_.reset();
}

std::vector<Decision> TovrelEngine::Decisions() const {
  std::vector<Decision> out;
  for (const BoardPos& p : order_) {
    int s = table_.FindCell(p.col, p.row);
    out.push_back({p.col, p.row, table_.Cells[s].State});
  }
  return out;
}

Outcome TovrelEngine::SetCell(int col, int row, int value) {
  if (!CellTable::OnBoard(col, row) || (value != 0 && value != 1))
    throw std::invalid_argument("SetCell(" + std::to_string(col) + ", " + std::to_string(row) +
                                ", " + std::to_string(value) + "): no such board cell or value");
  if (busy_) return Outcome::Busy;
  busy_ = true;
  struct Release {
    TovrelEngine& e;
    ~Release() {
      e.busy_ = false;
      // A Clear that arrived after the last progress point is honoured now.
      if (e.clearPending_) e.ClearSearchNow();
    }
  } release{*this};

  const int i = table_.FindCell(col, row);
  if (i >= 0 && table_.Cells[i].State == value) return Undo(i, col, row, value);
  if (i >= 0 && table_.Cells[i].State != StateGen0) return Flip(i, col, row, value);
  return Decide(col, row, value);
}

Outcome TovrelEngine::Decide(int col, int row, int value) {
  const Snapshot before = Capture();
  listsSwapped_ = false;
  try {
    if (!ExpandDecision(col, row, value)) {
      Restore(before);
      Repaint();
      return Outcome::TableFull;
    }
  } catch (const Cancelled&) {
    RollBack(before);
    ClearSearchNow();
    Repaint();
    return Outcome::Cancelled;
  } catch (...) {
    RollBack(before);
    Repaint();
    throw;
  }
  Recommend(value);
  return Outcome::Decided;
}

// A new or promoted cell: table update, neighbourhood and expansion. Returns
// false when the block cannot be completed (the caller restores the table);
// throws on a work-file failure or a cancellation.
bool TovrelEngine::ExpandDecision(int col, int row, int value) {
  int slot = table_.FindCell(col, row);
  const bool promoted = slot >= 0;
  if (promoted) {
    (value == 1 ? table_.OnCount : table_.OffCount) += 1;
    table_.Cells[slot].State = uint8_t(value);
  } else {
    slot = table_.FindFreeCell();
    if (slot < 0) return false;
    table_.Cells[slot] = TCellRec{col, row, 0, uint8_t(value)};
    ++table_.Gen0Count;
    (value == 1 ? table_.OnCount : table_.OffCount) += 1;
    table_.UsedSet.Set(slot);
  }
  MarkDecided(slot, col, row, value);

  table_.CollectNeighbours(slot);
  if (!table_.BlockComplete()) return false;
  previousCount_ = parentCountKnown_ ? std::optional<int64_t>(parentCount_) : std::nullopt;
  lists_.SwapLists(true);
  listsSwapped_ = true;
  // A promoted cell's own generation-0 value is already part of every parent.
  if (promoted) ++table_.KnownCount;
  ExpandParents(slot);
  order_.push_back({col, row});
  latest_ = Latest{slot, true, true};
  flipTotal_.reset();
  return true;
}

// The cell in `slot` is decided with `value`: its sets and board cell follow.
void TovrelEngine::MarkDecided(int slot, int col, int row, int value) {
  if (value == 1)
    table_.ValueSet.Set(slot);
  else
    table_.ValueSet.Reset(slot);
  table_.FixedSet.Set(slot);
  table_.SetBoard(col, row, uint8_t(value));
  Repaint();
}

void TovrelEngine::ReportProgress() {
  if (hooks_.Progress) hooks_.Progress(parentCount_);
  if (clearPending_) throw Cancelled{};
}

// Extends every source parent over the 2^(9-k) combinations of the enumerated
// cells. The combinations, their neighbour counts and the list each one goes to
// are fixed for the decision, so they are worked out once: for every number of
// live known neighbours (0..8) and every value of the centre in the parent, the
// cells to set for each extension that matches and each one that does not, in
// ascending mask order. The inner loop is then a table walk, an OR and a store.
ExpansionPlan TovrelEngine::PlanExpansion(int c) const {
  ExpansionPlan plan;
  const int k = table_.KnownCount;
  const int enumerated = 9 - k;
  const int masks = 1 << enumerated;
  for (int m = 0; m < k; ++m)
    if (table_.Neighbours[m] != c) plan.knownOthers.Set(table_.Neighbours[m]);

  std::vector<SlotSet> orBits(masks);
  std::vector<uint8_t> liveOthers(masks), centreSet(masks);
  for (int mask = 0; mask < masks; ++mask) {
    for (int j = 0; j < enumerated; ++j) {
      if (!(mask >> j & 1)) continue;
      const int s = table_.Neighbours[k + j];
      orBits[mask].Set(s);
      if (s == c)
        centreSet[mask] = 1;
      else
        ++liveOthers[mask];
    }
  }
  const bool demanded = table_.ValueSet.Test(c);
  for (int base = 0; base <= 8; ++base) {
    for (int centre = 0; centre <= 1; ++centre) {
      for (int mask = 0; mask < masks; ++mask) {
        const bool alive = centre || centreSet[mask];
        const int n = base + liveOthers[mask];
        const bool next = alive ? InSurviveSet(n) : InBirthSet(n);
        (next == demanded ? plan.match : plan.other)[base * 2 + centre].push_back(orBits[mask]);
      }
    }
  }
  return plan;
}

namespace {

// Appends parent | extension for every extension, in order.
inline void AppendExtensions(TMixedArray& list, const TParentRec& parent,
                             const std::vector<SlotSet>& extensions) {
  const SlotSet* ext = extensions.data();
  int32_t left = int32_t(extensions.size());
  while (left > 0) {
    int32_t granted;
    TParentRec* out = list.AppendSpace(left, granted);
    for (int32_t j = 0; j < granted; ++j) out[j] = parent | ext[j];
    list.Commit(granted);
    ext += granted;
    left -= granted;
  }
}

// Source parents are expanded in chunks of one progress interval, so progress
// points fall on chunk boundaries. Below this many extensions a chunk is not
// worth a second thread.
constexpr int64_t ParallelRecords = 65536;

// Writes the extensions of parents [begin, end) one after another from `match`
// and `other` on.
void WriteChunk(const TParentRec* parents, const uint8_t* index, int32_t begin, int32_t end,
                const ExpansionPlan& plan, TParentRec* match, TParentRec* other) {
  for (int32_t j = begin; j < end; ++j) {
    const TParentRec& parent = parents[j];
    for (const SlotSet& ext : plan.match[index[j]]) *match++ = parent | ext;
    for (const SlotSet& ext : plan.other[index[j]]) *other++ = parent | ext;
  }
}

}  // namespace

void TovrelEngine::ExpandParents(int c) {
  parentCount_ = 0;
  otherCount_ = 0;
  parentCountKnown_ = true;
  const ExpansionPlan plan = PlanExpansion(c);

  TMixedArray& match = lists_.MatchList();
  TMixedArray& other = lists_.OtherList();
  // The two lists start empty even when no parent is read and nothing is
  // appended (after an orphan): their old records must not come back as the
  // parents of a later decision.
  match.Clear();
  other.Clear();
  std::array<uint8_t, ProgressInterval> index;
  int progress = 0;
  for (;;) {
    int32_t count;
    const TParentRec* span = lists_.ReadParents(count);
    if (count == 0) break;
    for (int32_t first = 0; first < count;) {
      const int32_t n = std::min(count - first, ProgressInterval - progress);
      const TParentRec* parents = span + first;
      // Where each half of the chunk starts in the two lists.
      const int32_t half = n / 2;
      int64_t matches = 0, others = 0, matchesAtHalf = 0, othersAtHalf = 0;
      for (int32_t j = 0; j < n; ++j) {
        if (j == half) matchesAtHalf = matches, othersAtHalf = others;
        index[j] =
            uint8_t(parents[j].CountCommon(plan.knownOthers) * 2 + (parents[j].Test(c) ? 1 : 0));
        matches += int64_t(plan.match[index[j]].size());
        others += int64_t(plan.other[index[j]].size());
      }
      int32_t matchRoom = 0, otherRoom = 0;
      TParentRec* matchOut =
          match.AppendSpace(int32_t(std::min<int64_t>(matches, INT32_MAX)), matchRoom);
      TParentRec* otherOut =
          other.AppendSpace(int32_t(std::min<int64_t>(others, INT32_MAX)), otherRoom);
      if (matchRoom == matches && otherRoom == others) {
        // The whole chunk fits the buffers: its two halves are written at once,
        // the second by the other core when the chunk is large enough.
        if (matches + others >= ParallelRecords) {
          secondCore_.Start([&] {
            WriteChunk(parents, index.data(), half, n, plan, matchOut + matchesAtHalf,
                       otherOut + othersAtHalf);
          });
          WriteChunk(parents, index.data(), 0, half, plan, matchOut, otherOut);
          secondCore_.Wait();
        } else {
          WriteChunk(parents, index.data(), 0, n, plan, matchOut, otherOut);
        }
        match.Commit(int32_t(matches));
        other.Commit(int32_t(others));
      } else {
        for (int32_t j = 0; j < n; ++j) {
          AppendExtensions(match, parents[j], plan.match[index[j]]);
          AppendExtensions(other, parents[j], plan.other[index[j]]);
        }
      }
      parentCount_ += matches;
      otherCount_ += others;
      first += n;
      progress += n;
      if (progress == ProgressInterval) {
        progress = 0;
        ReportProgress();
      }
    }
  }
}

Outcome TovrelEngine::Undo(int slot, int col, int row, int value) {
  if (latest_.slot != slot || !latest_.undo) {
    std::vector<Decision> target = Decisions();
    std::erase_if(target, [&](const Decision& d) { return d.col == col && d.row == row; });
    Outcome outcome = Rebuild(target);
    if (outcome != Outcome::Cancelled) Recommend(2);
    return outcome == Outcome::Cancelled ? outcome : Outcome::Undone;
  }
  table_.Cells[slot].State = StateGen0;
  table_.ValueSet.Reset(slot);
  table_.FixedSet.Reset(slot);
  table_.SetBoard(col, row, StateGen0);
  Repaint();
  (value == 1 ? table_.OnCount : table_.OffCount) -= 1;
  table_.ReleaseNeighbours(slot);
  parentCount_ = previousCount_.value_or(1);
  parentCountKnown_ = true;
  lists_.SwapLists(true);
  std::erase(order_, BoardPos{col, row});
  latest_ = Latest{};
  flipTotal_.reset();
  Recommend(2);
  return Outcome::Undone;
}

// The recommendation after a flip weighs the cell's two values with every
// other decision unchanged, so its total is the count before the flip plus the
// count after it (for the latest cell, the extension total of its expansion).
Outcome TovrelEngine::Flip(int slot, int col, int row, int value) {
  if (latest_.slot != slot || !latest_.flip) {
    const int64_t before = parentCount_;
    std::vector<Decision> target = Decisions();
    for (Decision& d : target)
      if (d.col == col && d.row == row) d.value = value;
    Outcome outcome = Rebuild(target);
    if (outcome == Outcome::Cancelled) return outcome;
    flipTotal_ = before + parentCount_;
    Recommend(value);
    return Outcome::Flipped;
  }
  (table_.Cells[slot].State == StateOn ? table_.OnCount : table_.OffCount) -= 1;
  (value == 1 ? table_.OnCount : table_.OffCount) += 1;
  table_.Cells[slot].State = uint8_t(value);
  MarkDecided(slot, col, row, value);
  std::swap(parentCount_, otherCount_);
  parentCountKnown_ = true;
  lists_.SwapLists(false);
  flipTotal_ = parentCount_ + otherCount_;
  Recommend(value);
  return Outcome::Flipped;
}

// The lists no longer hold the parents for the change, so the pattern is
// counted anew: the remaining decisions are replayed in their order. If that
// fails, the pattern as it was is replayed, so the change does not take effect.
Outcome TovrelEngine::Rebuild(const std::vector<Decision>& target) {
  const std::vector<Decision> original = Decisions();
  try {
    Replay(target);
  } catch (const Cancelled&) {
    ClearSearchNow();
    Repaint();
    return Outcome::Cancelled;
  } catch (const std::exception& failure) {
    const std::exception_ptr error = std::current_exception();
    try {
      Replay(original);
    } catch (...) {
      ClearSearchNow();
      Repaint();
      throw std::runtime_error(std::string(failure.what()) +
                               "; the pattern could not be restored and the search was cleared");
    }
    Repaint();
    std::rethrow_exception(error);
  }
  return Outcome::Decided;
}

void TovrelEngine::Replay(const std::vector<Decision>& decisions) {
  ResetSearch();
  if (decisions.empty()) {
    // No decision left: the count is that of the single empty parent.
    parentCount_ = 1;
    parentCountKnown_ = true;
  }
  for (const Decision& d : decisions)
    if (!ExpandDecision(d.col, d.row, d.value))
      throw std::logic_error("replaying a decided pattern ran out of table slots");
}

TovrelEngine::Snapshot TovrelEngine::Capture() const {
  return Snapshot{table_, parentCount_, otherCount_, previousCount_, parentCountKnown_,
                  order_, latest_,      flipTotal_};
}

void TovrelEngine::Restore(const Snapshot& s) {
  const bool shown = table_.MessageShown;
  table_ = s.table;
  table_.MessageShown = shown;
  parentCount_ = s.parentCount;
  otherCount_ = s.otherCount;
  previousCount_ = s.previousCount;
  parentCountKnown_ = s.parentCountKnown;
  order_ = s.order;
  latest_ = s.latest;
  flipTotal_ = s.flipTotal;
}

// Undoes a decision that failed or was cancelled mid-expansion: the table and
// counts return to the snapshot, the source list (which still holds the
// current parents) becomes the match list again, and the two lists the
// expansion was writing are emptied. They held the undo and flip data of the
// previous decision, so those now go through a rebuild.
void TovrelEngine::RollBack(const Snapshot& s) {
  Restore(s);
  if (!listsSwapped_) return;
  lists_.SwapLists(true);
  listsSwapped_ = false;
  lists_.SourceList().Clear();
  lists_.OtherList().Clear();
  latest_ = Latest{};
  lists_.MatchList().Rewind();
}

}  // namespace tovrel
