// The cost of a hunt find's core line beside the check every find already
// gets, in the same run: the parent count of the find by the frontier counter
// (Check), the core search bounded as the height hunts bound it (Bounded:
// 2000 polls of the solver's stop request, about its first proof) and the
// minimal core (Minimal). Counter `cells`: the core's size. Finds: the 6 x 26
// and 9 x 11 orphans of the hunt fixtures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Orphans.h"
#include "counters/ExactCount.h"
#include "orphans/OrphanCore.h"

namespace {

using tovrel::test::OrphanBox;

// The bound of the height hunts' core lines.
constexpr uint64_t HuntPolls = 2000;

std::vector<int8_t> Target(const OrphanBox& box) {
  return {box.values.begin(), box.values.end()};
}

void Check(benchmark::State& state, const OrphanBox& box) {
  std::vector<tovrel::Decision> decisions;
  for (int col = 0; col < box.width; ++col)
    for (int row = 0; row < box.height; ++row)
      decisions.push_back({col, row, box.values[size_t(row * box.width + col)]});
  for (auto _ : state) benchmark::DoNotOptimize(tovrel::CountParents(decisions));
}

void Core(benchmark::State& state, const OrphanBox& box, uint64_t maxPolls) {
  size_t cells = 0;
  for (auto _ : state) {
    tovrel::CoreSearch search(box.width, box.height, Target(box));
    uint64_t polls = 0;
    search.Find([&] { return ++polls > maxPolls; });
    cells = tovrel::SizeOfCore(search.Reached()).Cells();
  }
  state.counters["cells"] = double(cells);
}

void Bounded(benchmark::State& state, const OrphanBox& box) {
  Core(state, box, HuntPolls);
}

void Minimal(benchmark::State& state, const OrphanBox& box) {
  Core(state, box, UINT64_MAX);
}

}  // namespace

BENCHMARK_CAPTURE(Check, Orphan6x26, tovrel::test::Orphan6x26())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bounded, Orphan6x26, tovrel::test::Orphan6x26())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Minimal, Orphan6x26, tovrel::test::Orphan6x26())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Check, Orphan9x11, tovrel::test::Orphan9x11())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bounded, Orphan9x11, tovrel::test::Orphan9x11())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Minimal, Orphan9x11, tovrel::test::Orphan9x11())->Unit(benchmark::kMillisecond);
