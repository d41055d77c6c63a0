/*
 * Races two searches over a box whose smaller side is within RaceMaxSide: the bitset pass on a
 * second thread, the solver on the caller's. They share one flag, which either sets on ending to
 * make the other give up. The thread is joined before its result or error is read.
 */
#include "BoxCheck.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <thread>

#include "BitSweep.h"
#include "Global.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

// The bitset pass on this thread, given up once `finished` is set.
std::optional<PredecessorSearch> Sweep(int width, int height, const std::vector<uint8_t>& values,
                                       bool witness, const std::atomic<bool>& finished) {
  const auto quit = [&] { return finished.load(); };
  try {
    if (!witness)
      return PredecessorSearch{
          BoxHasParent(width, height, values, quit) ? Answer::Parent : Answer::Orphan, {}};
    std::optional<std::vector<uint8_t>> parent = BoxPredecessor(width, height, values, quit);
    if (!parent) return PredecessorSearch{Answer::Orphan, {}};
    return PredecessorSearch{Answer::Parent, std::move(*parent)};
  } catch (const SweepStopped&) {
  } catch (const std::bad_alloc&) {
    // Without room for the set the solver answers alone.
  }
  // Nothing means no verdict, as distinct from an orphan.
  return std::nullopt;
}

}  // namespace

PredecessorSearch CheckBox(int width, int height, const std::vector<uint8_t>& values, bool witness,
                           const std::function<bool()>& stop) {
  const std::vector<int8_t> target(values.begin(), values.end());
  if (std::min(width, height) > RaceMaxSide) return FindPredecessor(width, height, target, stop);

  std::atomic<bool> finished{false};
  std::optional<PredecessorSearch> swept;
  std::exception_ptr sweepError;
  std::thread sweeper([&] {
    try {
      swept = Sweep(width, height, values, witness, finished);
    } catch (...) {
      // An exception leaving the thread's function would terminate the program, so it is kept for
      // the caller.
      sweepError = std::current_exception();
    }
    finished = true;
  });
  PredecessorSearch solved;
  try {
    solved =
        FindPredecessor(width, height, target, [&] { return finished.load() || (stop && stop()); });
  } catch (...) {
    // Destroying a thread still joinable would terminate the program, so the pass is stopped and
    // joined before the exception leaves.
    finished = true;
    sweeper.join();
    throw;
  }
  finished = true;
  sweeper.join();
  // A solver verdict wins even if the pass failed; the pass's error surfaces only when the solver
  // ends Unknown.
  if (solved.answer != Answer::Unknown) return solved;
  if (sweepError) std::rethrow_exception(sweepError);
  if (swept) return *swept;
  return solved;
}

}  // namespace tovrel
