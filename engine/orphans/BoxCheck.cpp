/*
 * Decides whether a box has a parent by choosing between two searches, and separately steps a
 * generation forward. CheckBox gives boxes wide in both directions to the SAT solver and long
 * narrow ones to the bitset pass; on the rest the pass runs on a second thread while the solver
 * runs on the caller's. A shared flag lets either search stop the other.
 */
#include "orphans/BoxCheck.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <thread>

#include "orphans/BitSweep.h"
#include "records/Global.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

// The bitset pass's answer. Throws SweepStopped when `stop` asks first.
PredecessorSearch Pass(int width, int height, const std::vector<uint8_t>& values, bool witness,
                       const std::function<bool()>& stop) {
  if (!witness)
    return {BoxHasParent(width, height, values, stop) ? Answer::Parent : Answer::Orphan, {}};
  std::optional<std::vector<uint8_t>> parent = BoxPredecessor(width, height, values, stop);
  if (!parent) return {Answer::Orphan, {}};
  return {Answer::Parent, std::move(*parent)};
}

}  // namespace

PredecessorSearch CheckBox(int width, int height, const std::vector<uint8_t>& values, bool witness,
                           const std::function<bool()>& stop) {
  const auto solve = [&](const std::function<bool()>& until) {
    return FindPredecessor(width, height, std::vector<int8_t>(values.begin(), values.end()), until);
  };
  if (std::min(width, height) > RaceMaxSide) return solve(stop);
  if (size_t(width) * size_t(height) > RaceMaxCells) {
    // The pass alone: quick on a long narrow box, and its memory does not
    // grow with the length as the solver's does.
    try {
      return Pass(width, height, values, witness, stop);
    } catch (const SweepStopped&) {
      return {Answer::Unknown, {}};
    }
  }

  // Read and set by both threads, hence atomic. The sweep polls only this flag, so the caller's
  // `stop` never runs on the second thread.
  std::atomic<bool> finished{false};
  std::optional<PredecessorSearch> swept;
  std::exception_ptr sweepError;
  std::thread sweeper([&] {
    try {
      swept = Pass(width, height, values, witness, [&] { return finished.load(); });
    } catch (const SweepStopped&) {
    } catch (const std::bad_alloc&) {
      // Without room for the set the solver answers alone.
    } catch (...) {
      sweepError = std::current_exception();
    }
    finished = true;
  });
  PredecessorSearch solved;
  try {
    solved = solve([&] { return finished.load() || (stop && stop()); });
  } catch (...) {
    // The sweeper refers to locals of this call, and destroying a joinable std::thread ends the
    // process, so it is stopped and joined before the exception leaves.
    finished = true;
    sweeper.join();
    throw;
  }
  finished = true;
  sweeper.join();
  if (solved.answer != Answer::Unknown) return solved;
  // An error in the sweep counts only when the solver has no answer of its own.
  if (sweepError) std::rethrow_exception(sweepError);
  if (swept) return *swept;
  return solved;
}

std::vector<uint8_t> BoxNextGeneration(int width, int height, const std::vector<uint8_t>& gen0) {
  // Cells per row of generation 0, border included. At width 3 this is 5, so the box's first cell
  // (row 1, col 1) is gen0[6].
  const size_t g = size_t(width) + 2;
  std::vector<uint8_t> next;
  next.reserve(size_t(width) * size_t(height));
  for (size_t row = 1; row <= size_t(height); ++row)
    for (size_t col = 1; col <= size_t(width); ++col) {
      int live = 0;
      for (size_t r = row - 1; r <= row + 1; ++r)
        for (size_t c = col - 1; c <= col + 1; ++c) live += gen0[r * g + c] != 0;
      const bool alive = gen0[row * g + col] != 0;
      // The 3 x 3 sum included the centre: a cell of a lone 2 x 2 block counts 4, less itself 3,
      // and survives.
      live -= alive;
      next.push_back(live == 3 || (alive && live == 2) ? 1 : 0);
    }
  return next;
}

}  // namespace tovrel
