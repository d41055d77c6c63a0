#include "orphans/BoxCheck.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "orphans/BitSweep.h"
#include "records/Global.h"

namespace tovrel {
namespace {

using Answer = PredecessorSolver::Answer;

// The processor time the calling thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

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

  // The solver starts alone and the pass joins it once the solver has spent
  // RaceJoinCpu of its thread's time without an answer: most boxes with a
  // parent are answered by then, at the cost of one engine instead of two.
  std::atomic<bool> finished{false};
  std::optional<PredecessorSearch> swept;
  std::exception_ptr sweepError;
  const auto sweep = [&] {
    try {
      swept = Pass(width, height, values, witness, [&] { return finished.load(); });
    } catch (const SweepStopped&) {
    } catch (const std::bad_alloc&) {
      // Without room for the set the solver answers alone.
    } catch (...) {
      sweepError = std::current_exception();
    }
    finished = true;
  };
  std::thread sweeper;
  bool joined = false;
  const std::chrono::nanoseconds begun = ThreadCpuTime();
  const auto join = [&] {
    if (joined || ThreadCpuTime() - begun < RaceJoinCpu) return;
    joined = true;
    try {
      sweeper = std::thread(sweep);
    } catch (const std::system_error&) {
      // Without a second thread the solver answers alone.
    }
  };
  PredecessorSearch solved;
  try {
    solved = solve([&] {
      join();
      return finished.load() || (stop && stop());
    });
  } catch (...) {
    finished = true;
    if (sweeper.joinable()) sweeper.join();
    throw;
  }
  finished = true;
  if (sweeper.joinable()) sweeper.join();
  if (solved.answer != Answer::Unknown) return solved;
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
