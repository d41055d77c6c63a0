// Box hunts: every pattern of a pattern space asked whether it has a parent,
// in the space's Gray order, by several jobs at once, so that the search can
// stop at any point and go on from there.
//
// Most patterns of a large symmetric space are settled by the
// symmetric-parent pass; each other pattern goes to a parent check. When a pattern is an
// orphan, the search looks for the highest node above it (fewest orbits
// fixed) that is already an orphan: every pattern of that node is one, so
// the whole block of positions is counted without another check and
// reported as one find.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hunts/PatternSpace.h"
#include "orphans/PredecessorSolver.h"

namespace tovrel {

using ParentAnswer = PredecessorSolver::Answer;

// Whether a box target (0, 1 or CellFree per cell, row by row) has a parent;
// Unknown when `stop` returned true before the answer.
using ParentCheck = std::function<ParentAnswer(const std::vector<int8_t>& target,
                                               const std::function<bool()>& stop)>;

// Whether a box target has a parent, by an incremental SAT solver of its own
// (one per job, so each keeps what it learnt from its neighbouring patterns).
ParentCheck BoxParentCheck(int width, int height);

// Positions begin .. end - 1.
struct Interval {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t Size() const { return end - begin; }
  bool operator==(const Interval&) const = default;
};

// Part `shard` (1-based) of `shards` equal parts of the space's positions.
Interval ShardInterval(uint64_t total, uint64_t shard, uint64_t shards);

// A node of the search tree all of whose patterns are orphans.
struct OrphanFind {
  uint64_t value;  // its first pattern's value, the open orbits 0
  int depth;       // orbits fixed: the top `depth`; the others are open
  uint64_t first;  // its block of positions: first .. first + count - 1
  uint64_t count;
};

// One job's walk along the positions.
class BoxSearch {
 public:
  // `symmetricParents`, when given, marks the values known to have a parent.
  BoxSearch(const PatternSpace& space, const std::vector<uint64_t>* symmetricParents,
            ParentCheck check);

  struct Step {
    uint64_t next = 0;      // the first position not searched
    uint64_t searched = 0;  // patterns searched, from the start to `next`
    uint64_t orphans = 0;   // orphans among them
    uint64_t checks = 0;    // parent checks asked
    std::optional<OrphanFind> find;
    bool stopped = false;  // `stop` returned true; `next` is still to search
  };
  // Searches from position `from` on, before `end`: the patterns settled by
  // the symmetric pass up to the next one that is not, then that one (and
  // the block of its orphan node, when it is an orphan).
  Step Advance(uint64_t from, uint64_t end, const std::function<bool()>& stop);

 private:
  bool Known(uint64_t value) const;
  // The smallest depth whose node above the orphan `value` is an orphan, or
  // nothing when stopped.
  std::optional<int> OrphanDepth(uint64_t value, const std::function<bool()>& stop, Step& step);
  ParentAnswer Ask(const std::vector<int8_t>& target, const std::function<bool()>& stop,
                   Step& step);

  const PatternSpace& space_;
  const std::vector<uint64_t>* symmetricParents_;
  ParentCheck check_;
  // A pattern known to have a parent: every node above it has one too.
  std::optional<uint64_t> lastParent_;
};

// What a hunt has done: the positions still to search and the counts.
struct HuntState {
  std::vector<Interval> pending;  // in order, disjoint
  uint64_t searched = 0;
  uint64_t orphans = 0;
  uint64_t finds = 0;   // finds written
  uint64_t checks = 0;  // parent checks asked (not kept by checkpoints)

  uint64_t Pending() const;
  bool operator==(const HuntState&) const = default;
};

// Several BoxSearch jobs on threads, each taking `chunk` positions at a time
// from the pending ones.
class BoxHunt {
 public:
  // `state` holds the positions still to search (in this hunt's shard).
  // `makeCheck` gives each job its own parent check. A find is written by
  // the chunk, of this hunt or another, that holds the first position of its
  // block.
  BoxHunt(const PatternSpace& space, HuntState state, int jobs,
          std::function<ParentCheck()> makeCheck, uint64_t chunk = HuntChunkPositions);

  // Writes a find; called by one job at a time. Throwing ends the hunt.
  // Returns false when a stop came before all that the find's file says of
  // it was known: its positions then stay pending, so that the hunt taken up
  // again meets the find once more and writes it whole.
  using FindWriter = std::function<bool(const OrphanFind&)>;
  // Called from the calling thread about twice a second with the state so
  // far, the positions searched since the last call included.
  using Ticker = std::function<void(const HuntState&)>;

  // Runs the symmetric-parent pass (when the space allows it and at least
  // MinSymmetricPassPatterns positions are pending) and the jobs
  // until every position is searched, `stop` returns true or something
  // fails (a check, a writer or the ticker threw). Returns the state then,
  // with every find that it counts written.
  HuntState Run(const std::function<bool()>& stop, const FindWriter& write, const Ticker& tick);
  // Throws what made the last Run end early, if anything did.
  void RethrowFailure() const;

 private:
  struct Job {
    Interval chunk;     // taken from the pending positions
    uint64_t next = 0;  // first position of the chunk still to search
    bool busy = false;
  };

  void Work(size_t job, const std::function<bool()>& stop, const FindWriter& write);
  bool Take(Job& job);
  void Fail(std::exception_ptr failure);  // under mutex_
  HuntState Snapshot() const;             // under mutex_

  const PatternSpace& space_;
  int jobs_;
  uint64_t chunk_;
  std::function<ParentCheck()> makeCheck_;
  std::optional<std::vector<uint64_t>> symmetricParents_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  HuntState state_;  // pending: the positions no job has taken
  std::vector<Job> running_;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};  // stops the other jobs once one fails
  int active_ = 0;
};

}  // namespace tovrel
