/*
 * Walks a space of patterns in Gray order on several threads, keeping exact account of which
 * positions are done, so that a run can end anywhere and its returned state says what is left. The
 * calling thread starts the jobs and then only reports progress; each job takes a chunk from the
 * shared pending list, advances through it without the lock, and books each step under mutex_.
 * Pending positions, counts and the jobs' progress change only together under that mutex, so a
 * snapshot adds up while jobs run.
 */
#include "hunts/BoxHunt.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

#include "hunts/SymmetricParents.h"

namespace tovrel {

Interval ShardInterval(uint64_t total, uint64_t shard, uint64_t shards) {
  using Wide = unsigned __int128;
  // The product is taken in 128 bits because total * shard can exceed 64. Rounding down at both
  // ends makes neighbouring shards meet exactly: 10 positions in 3 shards give 0..3, 3..6 and
  // 6..10.
  return {uint64_t(Wide(total) * (shard - 1) / shards), uint64_t(Wide(total) * shard / shards)};
}

ParentCheck BoxParentCheck(int width, int height) {
  auto solver = std::make_shared<PredecessorSolver>(width, height);
  // Copies of the returned function share this one solver and whatever state it holds.
  return [solver](const std::vector<int8_t>& target, const std::function<bool()>& stop) {
    return solver->Solve(target, stop);
  };
}

BoxSearch::BoxSearch(const PatternSpace& space, const std::vector<uint64_t>* symmetricParents,
                     ParentCheck check)
    : space_(space), symmetricParents_(symmetricParents), check_(std::move(check)) {}

bool BoxSearch::Known(uint64_t value) const {
  // One bit per value, so value 130 is bit 2 of word 2. Without a bitmap nothing is known and
  // every pattern goes to the check.
  return symmetricParents_ && ((*symmetricParents_)[value / 64] >> (value % 64)) & 1;
}

ParentAnswer BoxSearch::Ask(const std::vector<int8_t>& target, const std::function<bool()>& stop,
                            Step& step) {
  ++step.checks;
  return check_(target, stop);
}

BoxSearch::Step BoxSearch::Advance(uint64_t from, uint64_t end, const std::function<bool()>& stop) {
  Step step;
  uint64_t position = from;
  for (; position < end && Known(GrayValue(position)); ++position) ++step.searched;
  // Any pattern with a parent would be valid here; the nearest one shares the most top orbits and
  // so leaves OrphanDepth the shortest range.
  if (position > from) lastParent_ = GrayValue(position - 1);
  // Set before the check, so that a stop leaves this position unsearched while the skipped ones
  // before it still count.
  step.next = position;
  if (position == end) return step;

  const uint64_t value = GrayValue(position);
  const ParentAnswer answer = Ask(space_.Target(value), stop, step);
  if (answer == ParentAnswer::Unknown) {
    step.stopped = true;
    return step;
  }
  if (answer == ParentAnswer::Parent) {
    lastParent_ = value;
    ++step.searched;
    step.next = position + 1;
    return step;
  }
  const std::optional<int> depth = OrphanDepth(value, stop, step);
  if (!depth) {
    step.stopped = true;
    return step;
  }
  // With 8 free orbits and depth 6, 2 stay open: the block has 4 positions, and value 10110110
  // becomes 10110100 in binary.
  const int open = space_.FreeOrbits() - *depth;
  const uint64_t first = space_.NodeFirst(value, *depth), count = uint64_t(1) << open;
  step.find = OrphanFind{value >> open << open, *depth, first, count};
  // A chunk can begin or end inside the block, so only the part from `position` to `end` is
  // counted here.
  step.next = std::min(end, first + count);
  step.searched += step.next - position;
  step.orphans += step.next - position;
  return step;
}

std::optional<int> BoxSearch::OrphanDepth(uint64_t value, const std::function<bool()>& stop,
                                          Step& step) {
  // The nodes the last pattern with a parent shares with this one have a
  // parent; below them, a node is an orphan from some depth on.
  int low = 0;
  // With 8 free orbits, last parent 10110000 and value 10110100 differ first in the sixth bit from
  // the top: bit_width is 3, so low is 6, as the node at depth 5 holds both.
  if (lastParent_) low = space_.FreeOrbits() - std::bit_width(*lastParent_ ^ value) + 1;
  // At full depth the node is the pattern itself, already found to be an orphan, so the search
  // always has an answer.
  int high = space_.FreeOrbits();
  while (low < high) {
    const int middle = (low + high) / 2;
    const ParentAnswer answer = Ask(space_.Node(value, middle), stop, step);
    if (answer == ParentAnswer::Unknown) return std::nullopt;
    if (answer == ParentAnswer::Orphan)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

uint64_t HuntState::Pending() const {
  uint64_t n = 0;
  for (const Interval& i : pending) n += i.Size();
  return n;
}

BoxHunt::BoxHunt(const PatternSpace& space, HuntState state, int jobs,
                 std::function<ParentCheck()> makeCheck, uint64_t chunk)
    : space_(space),
      jobs_(jobs),
      chunk_(chunk),
      makeCheck_(std::move(makeCheck)),
      state_(std::move(state)) {}

bool BoxHunt::Take(Job& job) {
  if (state_.pending.empty()) return false;
  Interval& first = state_.pending.front();
  job.chunk = {first.begin, std::min(first.end, first.begin + chunk_)};
  job.next = job.chunk.begin;
  job.busy = true;
  // The chunk leaves the pending list at once; until it is finished only the job's own entry in
  // running_ accounts for it.
  first.begin = job.chunk.end;
  if (first.begin == first.end) state_.pending.erase(state_.pending.begin());
  return true;
}

HuntState BoxHunt::Snapshot() const {
  HuntState snapshot = state_;
  for (const Job& job : running_)
    if (job.busy && job.next < job.chunk.end) snapshot.pending.push_back({job.next, job.chunk.end});
  std::sort(snapshot.pending.begin(), snapshot.pending.end(),
            [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
  // Joins intervals that touch, so a job's rest 10..40 and pending 40..100 become 10..100.
  std::vector<Interval> merged;
  for (const Interval& i : snapshot.pending)
    if (!merged.empty() && merged.back().end == i.begin)
      merged.back().end = i.end;
    else
      merged.push_back(i);
  snapshot.pending = std::move(merged);
  return snapshot;
}

void BoxHunt::Work(size_t index, const std::function<bool()>& stop, const FindWriter& write) {
  try {
    BoxSearch search(space_, symmetricParents_ ? &*symmetricParents_ : nullptr, makeCheck_());
    for (;;) {
      Interval chunk;
      uint64_t next;
      {
        const std::lock_guard lock(mutex_);
        Job& job = running_[index];
        // The previous chunk is finished here; a job that leaves with its chunk unfinished stays
        // busy, which keeps the rest in the snapshot.
        job.busy = false;
        if (stop() || !Take(job)) break;
        chunk = job.chunk;
        next = job.next;
      }
      while (next < chunk.end && !stop()) {
        const BoxSearch::Step step = search.Advance(next, chunk.end, stop);
        const std::lock_guard lock(mutex_);
        // A find is written by the one chunk that holds its first position
        // (in this shard or another), whichever chunk meets it first.
        const bool writes =
            step.find && step.find->first >= chunk.begin && step.find->first < chunk.end;
        // A find written before it was settled is not searched yet: its
        // block (the step's orphans, from its first position on) stays.
        const bool settled = !writes || write(*step.find);
        // If a step from 10 skips two patterns and finds the block 12..16, an unsettled find takes
        // 4 off again: 2 are counted and next goes back to 12.
        const uint64_t unsettled = settled ? 0 : step.orphans;
        state_.searched += step.searched - unsettled;
        state_.orphans += step.orphans - unsettled;
        state_.checks += step.checks;
        state_.finds += writes && settled;
        next = running_[index].next = step.next - unsettled;
        if (step.stopped || !settled) break;
      }
      if (next < chunk.end) break;
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    Fail(std::current_exception());
  }
  // Reached after a failure too, since Run waits until active_ is 0.
  const std::lock_guard lock(mutex_);
  --active_;
  changed_.notify_all();
}

void BoxHunt::Fail(std::exception_ptr failure) {
  // Only the first failure is kept for RethrowFailure.
  if (!failure_) failure_ = failure;
  failed_ = true;
}

void BoxHunt::RethrowFailure() const {
  if (failure_) std::rethrow_exception(failure_);
}

HuntState BoxHunt::Run(const std::function<bool()>& stop, const FindWriter& write,
                       const Ticker& tick) {
  failure_ = nullptr;
  failed_ = false;
  if (!symmetricParents_ && state_.Pending() >= MinSymmetricPassPatterns)
    symmetricParents_ = SymmetricParentValues(space_, stop);
  if (stop()) return Snapshot();
  running_.assign(size_t(jobs_), Job{});
  active_ = jobs_;
  // Called from all the job threads at once, so `stop` must allow that; failed_ is atomic because
  // it is read here without the mutex.
  const std::function<bool()> halt = [&] { return failed_ || stop(); };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs_; ++j)
    threads.emplace_back(&BoxHunt::Work, this, size_t(j), std::cref(halt), std::cref(write));
  {
    std::unique_lock lock(mutex_);
    while (active_ > 0) {
      changed_.wait_for(lock, std::chrono::milliseconds(500));
      if (failed_) continue;
      const HuntState snapshot = Snapshot();
      // The ticker works on its own copy, so the jobs go on while it runs. Both paths below lock
      // again, as the loop condition reads active_.
      lock.unlock();
      try {
        tick(snapshot);
        lock.lock();
      } catch (...) {
        lock.lock();
        Fail(std::current_exception());
      }
    }
  }
  // A job lowers active_ shortly before its thread ends, so the join is still needed; after it the
  // state can be read without the lock.
  for (std::thread& t : threads) t.join();
  return Snapshot();
}

}  // namespace tovrel
