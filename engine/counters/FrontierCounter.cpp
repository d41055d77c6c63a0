#include "counters/FrontierCounter.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrel {

std::string ToDecimal(ParentTotal v) {
  if (v == 0) return "0";
  std::string digits;
  while (v != 0) {
    digits.push_back(char('0' + int(v % 10)));
    v /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

namespace {

[[noreturn]] void Overflow(size_t step) {
  throw CountOverflow("the parent count after decision " + std::to_string(step + 1) +
                      " exceeds 128 bits");
}

// A run of consecutive frontier bits that keeps its order when the decision's
// new cells are inserted: bits [from, from + length) move to [to, to + length).
struct Segment {
  int from, length, to;
};

// What one decision does to the frontier, in bit positions of the extended
// frontier (the frontier before the decision plus the decision's new cells,
// ordered by the decision after which each cell is summed out).
struct StepPlan {
  std::vector<Segment> segments;  // where the old frontier's bits go
  std::vector<int> newPositions;  // ascending; bit j of an assignment sets newPositions[j]
  std::vector<int> neighbours;    // the decided cell's eight neighbours
  int centre = 0;                 // the decided cell
  int value = 0;                  // the demanded next-generation value
  int removed = 0;                // lowest positions summed out after the decision
};

// Decides for every generation-0 cell when it enters and leaves the frontier and
// gives each frontier cell a bit. Cells are kept sorted by the decision after
// which they are summed out, so the cells that leave are always the lowest bits
// and a state leaves a decision as `extended >> removed`: for a fixed choice of
// the new cells this keeps sorted states sorted and puts equal ones next to
// each other, so states are merged in one sequential pass, without hashing or
// sorting. In row order the cell a decision brings in is also the one kept
// longest, so its bit lands on top and each choice yields a block of its own.
std::vector<StepPlan> PlanFrontier(const std::vector<Decision>& decisions, int& peak) {
  std::map<std::pair<int, int>, int> ids;  // (col, row) -> cell id in order of first use
  std::vector<int> last;                   // per cell id: its last decision
  std::vector<std::vector<int>> blocks(decisions.size());
  for (size_t i = 0; i < decisions.size(); ++i) {
    const Decision& d = decisions[i];
    if (d.value != 0 && d.value != 1)
      throw std::invalid_argument("decision " + std::to_string(i + 1) + " has value " +
                                  std::to_string(d.value) + ", not 0 or 1");
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        auto [it, added] = ids.try_emplace({d.col + dc, d.row + dr}, int(last.size()));
        if (added) last.push_back(0);
        last[it->second] = int(i);
        blocks[i].push_back(it->second);
      }
  }
  std::vector<int> first(last.size(), -1);
  std::vector<bool> decided(last.size(), false);
  for (size_t i = 0; i < decisions.size(); ++i) {
    const int c = blocks[i][4];
    if (decided[c])
      throw std::invalid_argument("cell (" + std::to_string(decisions[i].col) + ", " +
                                  std::to_string(decisions[i].row) + ") is decided twice");
    decided[c] = true;
  }

  auto leavesEarlier = [&](int a, int b) { return last[a] != last[b] ? last[a] < last[b] : a < b; };
  std::vector<int> frontier;
  std::vector<StepPlan> plans(decisions.size());
  peak = 0;
  // Per cell id: its place in the extended frontier of the decision being
  // planned. Only the frontier's entries are set, and reset afterwards, so a
  // decision costs its frontier, not the whole box.
  std::vector<int> position(last.size(), -1);
  for (size_t i = 0; i < decisions.size(); ++i) {
    std::vector<int> fresh;
    for (int cell : blocks[i])
      if (first[cell] < 0) {
        first[cell] = int(i);
        fresh.push_back(cell);
      }
    std::sort(fresh.begin(), fresh.end(), leavesEarlier);
    std::vector<int> extended;
    std::merge(frontier.begin(), frontier.end(), fresh.begin(), fresh.end(),
               std::back_inserter(extended), leavesEarlier);
    if (extended.size() > 128)
      throw std::invalid_argument("decision " + std::to_string(i + 1) + " needs a frontier of " +
                                  std::to_string(extended.size()) +
                                  " cells; at most 128 are supported");
    peak = std::max(peak, int(extended.size()));
    for (size_t p = 0; p < extended.size(); ++p) position[extended[p]] = int(p);

    StepPlan& plan = plans[i];
    for (size_t j = 0; j < frontier.size(); ++j) {
      const int to = position[frontier[j]];
      if (!plan.segments.empty()) {
        Segment& s = plan.segments.back();
        if (s.from + s.length == int(j) && s.to + s.length == to) {
          ++s.length;
          continue;
        }
      }
      plan.segments.push_back({int(j), 1, to});
    }
    for (int cell : fresh) plan.newPositions.push_back(position[cell]);
    std::sort(plan.newPositions.begin(), plan.newPositions.end());
    plan.centre = position[blocks[i][4]];
    for (int b = 0; b < 9; ++b)
      if (b != 4) plan.neighbours.push_back(position[blocks[i][b]]);
    plan.value = decisions[i].value;
    while (plan.removed < int(extended.size()) && last[extended[plan.removed]] == int(i))
      ++plan.removed;
    for (int cell : extended) position[cell] = -1;
    frontier.assign(extended.begin() + plan.removed, extended.end());
  }
  return plans;
}

template <class Key>
constexpr int KeyBits = int(sizeof(Key) * 8);

template <class Key>
Key LowMask(int n) {
  return n >= KeyBits<Key> ? ~Key(0) : (Key(1) << n) - 1;
}

template <class Key>
Key ShiftDown(Key k, int n) {
  return n >= KeyBits<Key> ? Key(0) : k >> n;
}

// Bit counts without a library call (the baseline x86-64 target has no popcnt).
inline int PopCount(uint64_t k) {
  k = k - ((k >> 1) & 0x5555555555555555u);
  k = (k & 0x3333333333333333u) + ((k >> 2) & 0x3333333333333333u);
  k = (k + (k >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return int((k * 0x0101010101010101u) >> 56);
}
inline int PopCount(uint32_t k) {
  return PopCount(uint64_t(k));
}
inline int PopCount(unsigned __int128 k) {
  return PopCount(uint64_t(k)) + PopCount(uint64_t(k >> 64));
}

}  // namespace

class FrontierCounter::Impl {
 public:
  virtual ~Impl() = default;
  // The count after decision i, or nothing when it does not fit this object's
  // count width (the states are then unchanged).
  virtual std::optional<ParentTotal> Step(size_t i) = 0;
  // The same states with 128-bit multiplicities.
  virtual std::unique_ptr<Impl> Widen() const = 0;
  virtual size_t StateCount() const = 0;
};

namespace {

struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};

// Grows a block with realloc, which keeps the pages already in use (large
// blocks are remapped, not copied): touching fresh pages is a large part of
// the cost of a step.
template <class T>
void Grow(std::unique_ptr<T[], FreeMemory>& block, size_t n) {
  void* p = std::realloc(block.get(), n * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  block.release();
  block.reset(static_cast<T*>(p));
}

// Frontier states in two parallel arrays sorted by key. Storage is left
// uninitialised; the filtering loops write one slot past the end.
template <class Key, class Count>
struct StateArrays {
  std::unique_ptr<Key[], FreeMemory> keys;
  std::unique_ptr<Count[], FreeMemory> counts;
  size_t size = 0, capacity = 0;

  // Room for n states.
  void Reserve(size_t n) {
    if (n <= capacity) return;
    n = std::max(n, capacity + capacity / 2);
    Grow(keys, n);
    Grow(counts, n);
    capacity = n;
  }
  void Push(Key k, Count c) {
    Reserve(size + 1);
    keys[size] = k;
    counts[size] = c;
    ++size;
  }
};

// The states of the frontier for one key width and one multiplicity width.
template <class Key, class Count>
class FrontierStates final : public FrontierCounter::Impl {
 public:
  FrontierStates(std::shared_ptr<const std::vector<StepPlan>> plans, Key key, Count count)
      : plans_(std::move(plans)) {
    states_.Push(key, count);
  }

  size_t StateCount() const override { return states_.size; }

  std::unique_ptr<FrontierCounter::Impl> Widen() const override {
    auto wide = std::make_unique<FrontierStates<Key, ParentTotal>>(plans_, Key(0), 0);
    wide->states_.size = 0;
    wide->states_.Reserve(states_.size);
    for (size_t i = 0; i < states_.size; ++i)
      wide->states_.Push(states_.keys[i], states_.counts[i]);
    return wide;
  }

  std::optional<ParentTotal> Step(size_t i) override {
    Prepare((*plans_)[i]);
    total_ = 0;
    overflow_ = false;
    out_.size = 0;
    FilterAll();
    if (overflow_) {
      if constexpr (std::is_same_v<Count, ParentTotal>) Overflow(i);
      return std::nullopt;
    }
    std::swap(states_, out_);
    return ParentTotal(total_);
  }

 private:
  template <class, class>
  friend class FrontierStates;

  // Fills out_ with the states that survive the prepared decision, for every
  // choice of its new cells: in one flat pass when all of them lie on top,
  // otherwise by runs of states that agree above each new cell.
  void FilterAll() {
    switch (allOnTop_ ? levelBits_.size() : size_t(-1)) {
      case 0:
        return FilterBlocks<1>();
      case 1:
        return FilterBlocks<2>();
      case 2:
        return FilterBlocks<4>();
      case 3:
        return FilterBlocks<8>();
      default:
        // Every choice of the new cells yields at most one state per state.
        // Untouched pages of the reservation cost nothing.
        out_.Reserve((states_.size << levelBits_.size()) + 1);
        Visit(0, states_.size, int(levelBits_.size()) - 1, 0);
    }
  }

  // Emits the results of states [begin, end) in ascending order, for every
  // choice of the new cells at `level` and below. The states are sorted, so
  // the ones that agree on the old bits above a new cell form a run; within the
  // run the new cell's 0 comes before its 1.
  void Visit(size_t begin, size_t end, int level, Key fresh) {
    if (level < 0) return Filter(begin, end, fresh);
    const int shift = levelShift_[level];
    const Key bit = levelBits_[level];
    if (shift >= oldWidth_) {
      Visit(begin, end, level - 1, fresh);
      Visit(begin, end, level - 1, fresh | bit);
      return;
    }
    const Key* keys = states_.keys.get();
    for (size_t runEnd; begin < end; begin = runEnd) {
      const Key run = keys[begin] >> shift;
      for (runEnd = begin + 1; runEnd < end && (keys[runEnd] >> shift) == run;) ++runEnd;
      Visit(begin, runEnd, level - 1, fresh);
      Visit(begin, runEnd, level - 1, fresh | bit);
    }
  }

  // The usual case in row order: every new cell lies above the old bits and
  // stays. Each choice of the new cells then yields an ascending block of
  // results, and the blocks follow one another in the order of the choice.
  // A first pass over the keys sizes the blocks, a second fills them. The
  // passes have no data-dependent branch; a state that fails is written to a
  // spare slot after the end. Each pass is a function of its own, kept out of
  // line: inlined into Step, the two loops compile to about 3% more
  // instructions.
  template <int Choices>
  void FilterBlocks() {
    size_t end[Choices];
    const size_t size = BlockStarts<Choices>(end);
    out_.Reserve(size + 1);
    FillBlocks<Choices>(end, size);
    out_.size = size;
  }

  // Per choice of the new cells, while its block is filled: the bits the choice
  // adds to a result, the last result it produced and whether it produced one.
  template <int Choices>
  struct BlockRuns {
    BlockRuns(const std::vector<Key>& freshBits, int removed) {
      for (int a = 0; a < Choices; ++a) {
        fresh[a] = ShiftDown(freshBits[a], removed);
        last[a] = 0;
        started[a] = false;
      }
    }
    Key fresh[Choices];
    Key last[Choices];
    bool started[Choices];
  };

  // The index into passMask_ and passCount_ of an old state: its decided cell
  // and the live neighbours among its old bits.
  int BlockOf(Key k) const {
    const int neighbours = PopCount(Key(k & neighbourMask_));
    return (int(k >> centre_) & 1) != 0 ? 9 + neighbours : neighbours;
  }

  // The first pass: sets start[a] to where choice a's block begins and returns
  // the number of results.
  template <int Choices>
  [[gnu::noinline]] size_t BlockStarts(size_t (&start)[Choices]) const {
    const size_t n = states_.size;
    const Key* keys = states_.keys.get();
    BlockRuns<Choices> runs(freshBits_, removed_);
    for (int a = 0; a < Choices; ++a) start[a] = 0;
    for (size_t i = 0; i < n; ++i) {
      const Key k = keys[i];
      const unsigned passing = passMask_[BlockOf(k)];
      const Key base = ShiftDown(k, removed_);
      for (int a = 0; a < Choices; ++a) {
        const bool passes = (passing >> a) & 1;
        const Key key = base | runs.fresh[a];
        start[a] += size_t(passes & !(runs.started[a] & (key == runs.last[a])));
        runs.last[a] = passes ? key : runs.last[a];
        runs.started[a] |= passes;
      }
    }
    size_t size = 0;
    for (int a = 0; a < Choices; ++a) {
      const size_t blockSize = start[a];
      start[a] = size;
      size += blockSize;
    }
    return size;
  }

  // The second pass: writes each choice's results from end[a] on, merging
  // equal neighbours, and adds the surviving multiplicities to total_. A state
  // that fails for a choice goes to the slot `spare`.
  template <int Choices>
  [[gnu::noinline]] void FillBlocks(size_t (&end)[Choices], size_t spare) {
    const size_t n = states_.size;
    const Key* keys = states_.keys.get();
    const Count* counts = states_.counts.get();
    Key* outKeys = out_.keys.get();
    Count* outCounts = out_.counts.get();
    BlockRuns<Choices> runs(freshBits_, removed_);
    for (size_t i = 0; i < n; ++i) {
      const Key k = keys[i];
      const Count c = counts[i];
      const int b = BlockOf(k);
      const unsigned passing = passMask_[b];
      Count kept;
      overflow_ |= __builtin_mul_overflow(c, Count(passCount_[b]), &kept);
      overflow_ |= __builtin_add_overflow(total_, kept, &total_);
      const Key base = ShiftDown(k, removed_);
      for (int a = 0; a < Choices; ++a) {
        const bool passes = (passing >> a) & 1;
        const Key key = base | runs.fresh[a];
        const bool merge = passes & runs.started[a] & (key == runs.last[a]);
        const size_t at = passes ? end[a] - size_t(merge) : spare;
        const Count sum = merge ? outCounts[at] : Count(0);
        outKeys[at] = key;
        outCounts[at] = sum + c;
        end[a] += size_t(passes & !merge);
        runs.last[a] = passes ? key : runs.last[a];
        runs.started[a] |= passes;
      }
    }
  }

  // Appends the states of [begin, end) that survive the decision for one
  // choice of the new cells, as `extended >> removed`; equal results are
  // neighbours and become one state.
  void Filter(size_t begin, size_t end, Key fresh) {
    if (!innerBits_.empty()) return FilterSummingNew(begin, end, fresh);
    if (out_.size == 0) begin = EmitFirstPassing(begin, end, fresh);
    if (begin < end) MergePassing(begin, end, fresh);
  }

  // Emits the first state of [begin, end) that survives; returns the index
  // after it, or `end` when none does.
  size_t EmitFirstPassing(size_t begin, size_t end, Key fresh) {
    for (size_t i = begin; i < end; ++i) {
      const Key extended = Spread(states_.keys[i]) | fresh;
      if (!Passes(extended)) continue;
      Emit(ShiftDown(extended, removed_), states_.counts[i]);
      return i + 1;
    }
    return end;
  }

  // Filter after the first result, with no data-dependent branch: a state
  // that fails is written to the spare slot after the end and not counted.
  void MergePassing(size_t begin, size_t end, Key fresh) {
    const Key* keys = states_.keys.get();
    const Count* counts = states_.counts.get();
    Key* outKeys = out_.keys.get();
    Count* outCounts = out_.counts.get();
    size_t j = out_.size;
    Key last = outKeys[j - 1];
    for (size_t i = begin; i < end; ++i) {
      const Key extended = Spread(keys[i]) | fresh;
      const bool passes = Passes(extended);
      const Key key = ShiftDown(extended, removed_);
      const Count c = counts[i];
      const bool merge = passes & (key == last);
      const size_t at = j - size_t(merge);
      const Count base = merge ? outCounts[at] : Count(0);
      outKeys[at] = key;
      outCounts[at] = base + c;
      j += size_t(passes & !merge);
      last = passes ? key : last;
      overflow_ |= __builtin_add_overflow(total_, passes ? c : Count(0), &total_);
    }
    out_.size = j;
  }

  // Filter for a decision that sums out some of its new cells at once: each
  // state's multiplicity is multiplied by the number of their values that pass.
  void FilterSummingNew(size_t begin, size_t end, Key fresh) {
    for (size_t i = begin; i < end; ++i) {
      const Key extended = Spread(states_.keys[i]) | fresh;
      Count passing = 0;
      for (Key inner : innerBits_) passing += Passes(extended | inner);
      if (passing == 0) continue;
      Count c;
      overflow_ |= __builtin_mul_overflow(states_.counts[i], passing, &c);
      Emit(ShiftDown(extended, removed_), c);
    }
  }

  bool Passes(Key extended) const {
    const int n = PopCount(Key(extended & neighbourMask_));
    const int alive = int(extended >> centre_) & 1;
    return pass_[alive * 9 + n] != 0;
  }

  void Emit(Key key, Count count) {
    overflow_ |= __builtin_add_overflow(total_, count, &total_);
    if (out_.size > 0 && out_.keys[out_.size - 1] == key)
      out_.counts[out_.size - 1] += count;  // part of total_, so it wraps only if total_ did
    else
      out_.Push(key, count);
  }

  // Sets up the filters for one decision.
  void Prepare(const StepPlan& p) {
    PlaceOldBits(p.segments);
    SortNewCells(p);
    SetDecision(p);
    allOnTop_ = innerBits_.empty() && levelBits_.size() <= 3;
    for (int shift : levelShift_) allOnTop_ = allOnTop_ && shift >= oldWidth_;
    if (allOnTop_) TabulateChoices();
  }

  // Where Spread moves the old frontier's bits.
  void PlaceOldBits(const std::vector<Segment>& segments) {
    segments_.clear();
    identity_ = true;
    oldWidth_ = 0;
    for (const Segment& s : segments) {
      segments_.push_back({LowMask<Key>(s.length) << s.from, s.from, s.to});
      if (s.from != s.to) identity_ = false;
      oldWidth_ = s.from + s.length;
    }
  }

  // New cells that are summed out at once are enumerated per state; the
  // others are levels of Visit, the highest last.
  void SortNewCells(const StepPlan& p) {
    innerBits_.assign(1, 0);
    levelBits_.clear();
    levelShift_.clear();
    for (size_t j = 0; j < p.newPositions.size(); ++j) {
      const int at = p.newPositions[j];
      const Key bit = Key(1) << at;
      if (at < p.removed) {
        for (size_t a = 0, n = innerBits_.size(); a < n; ++a)
          innerBits_.push_back(innerBits_[a] | bit);
      } else {
        levelBits_.push_back(bit);
        levelShift_.push_back(at - int(j));  // old bits below the new cell
      }
    }
    if (innerBits_.size() == 1) innerBits_.clear();
  }

  // The decided cell, its neighbours, the bits summed out after it and, by the
  // cell and its live neighbours, whether the demanded value follows.
  void SetDecision(const StepPlan& p) {
    neighbourMask_ = 0;
    for (int n : p.neighbours) neighbourMask_ |= Key(1) << n;
    centre_ = p.centre;
    removed_ = p.removed;
    for (int alive = 0; alive < 2; ++alive)
      for (int n = 0; n <= 8; ++n) {
        const bool next = alive ? InSurviveSet(n) : InBirthSet(n);
        pass_[alive * 9 + n] = int(next) == p.value;
      }
  }

  // For the one-pass filter: by the decided cell and its neighbours among the
  // old bits, which choices of the new cells pass.
  void TabulateChoices() {
    freshBits_.assign(size_t(1) << levelBits_.size(), 0);
    for (size_t a = 0; a < freshBits_.size(); ++a)
      for (size_t j = 0; j < levelBits_.size(); ++j)
        if ((a >> j) & 1) freshBits_[a] |= levelBits_[j];
    for (int block = 0; block < 18; ++block) {
      passMask_[block] = 0;
      passCount_[block] = 0;
      for (size_t a = 0; a < freshBits_.size(); ++a) {
        const int alive = (block / 9) | (int(freshBits_[a] >> centre_) & 1);
        const int n = block % 9 + PopCount(Key(freshBits_[a] & neighbourMask_));
        if (n <= 8 && pass_[alive * 9 + n]) {
          passMask_[block] |= 1u << a;
          ++passCount_[block];
        }
      }
    }
  }

  Key Spread(Key k) const {
    if (identity_) return k;
    Key out = 0;
    for (const MovedBits& m : segments_) {
      const Key bits = k & m.mask;
      out |= m.to >= m.from ? Key(bits << (m.to - m.from)) : Key(bits >> (m.from - m.to));
    }
    return out;
  }

  struct MovedBits {
    Key mask;
    int from, to;
  };

  std::shared_ptr<const std::vector<StepPlan>> plans_;
  StateArrays<Key, Count> states_, out_;
  std::vector<MovedBits> segments_;
  bool identity_ = true;
  int oldWidth_ = 0;
  std::vector<Key> innerBits_;   // choices of the new cells summed out at once
  std::vector<Key> levelBits_;   // the other new cells, lowest first
  std::vector<int> levelShift_;  // per level: old bits below that new cell
  Key neighbourMask_ = 0;
  int centre_ = 0;
  int removed_ = 0;
  uint8_t pass_[18] = {};  // by alive * 9 + live neighbours: the decision holds
  bool allOnTop_ = false;
  std::vector<Key> freshBits_;  // per choice of the new cells, for FilterBlocks
  uint8_t passMask_[18] = {};   // by the old bits' alive * 9 + neighbours: passing choices
  uint8_t passCount_[18] = {};
  Count total_ = 0;
  bool overflow_ = false;
};

template <class Key>
std::unique_ptr<FrontierCounter::Impl> NarrowStates(
    std::shared_ptr<const std::vector<StepPlan>> plans) {
  return std::make_unique<FrontierStates<Key, uint64_t>>(std::move(plans), Key(0), 1);
}

}  // namespace

FrontierCounter::FrontierCounter(std::vector<Decision> decisions, int minimumKeyBits)
    : decisions_(std::move(decisions)) {
  int peakFrontier = 0;
  auto plans =
      std::make_shared<const std::vector<StepPlan>>(PlanFrontier(decisions_, peakFrontier));
  // Keys as narrow as the frontier allows; multiplicities start at 64 bits and
  // widen once a count needs more.
  const int keyBits = std::max(peakFrontier, minimumKeyBits);
  if (keyBits <= 32)
    impl_ = NarrowStates<uint32_t>(std::move(plans));
  else if (keyBits <= 64)
    impl_ = NarrowStates<uint64_t>(std::move(plans));
  else
    impl_ = NarrowStates<unsigned __int128>(std::move(plans));
}

FrontierCounter::~FrontierCounter() = default;

size_t FrontierCounter::StateCount() const {
  return impl_->StateCount();
}

ParentTotal FrontierCounter::Step() {
  if (Done()) throw std::logic_error("FrontierCounter::Step: every decision is processed");
  std::optional<ParentTotal> count = impl_->Step(processed_);
  if (!count) {
    impl_ = impl_->Widen();
    count = impl_->Step(processed_);
  }
  count_ = *count;
  ++processed_;
  peakStates_ = std::max(peakStates_, impl_->StateCount());
  return count_;
}

}  // namespace tovrel
