// Time of the exact counters on 10 x 10 patterns decided row by row, as
// `morvane count` does:
// - Greedy: picked cell by cell for fewest parents (a greedy search with the
//   merged-state counter, ending at 22 284 870 parents; the nearest to an
//   orphan it found).
// - Random: half of its cells live.
// - AllDead, AllLive: the two uniform boxes; all dead has the most frontier
//   states of any.
// BM_Count* runs CountParents, which `count` uses: merged frontier states
// while they are few, the box sweep once they are many. BM_MergedStates* runs
// the merged-state counter alone. The counters report the parents and, for the
// merged states, the most held at once. BM_MemoryCopy/1073741824 copies the
// sweep's 1 GiB state array for a 10-wide box: a count's time divided by it
// is the number of array copies its time would allow.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "counters/ExactCount.h"

namespace {

using tovrel::Decision;

// Rows of a 10 x 10 box, '1' live, decided row by row from (16, 16).
std::vector<Decision> RowDecisions(const std::string& cells) {
  std::vector<Decision> ds;
  for (int i = 0; i < 100; ++i) ds.push_back({16 + i % 10, 16 + i / 10, cells[i] == '1' ? 1 : 0});
  return ds;
}

std::string GreedyPattern() {
  return "1011111111"
         "1111011110"
         "1110111101"
         "1111111101"
         "1111101111"
         "1111111110"
         "1110111111"
         "1111111011"
         "1111011111"
         "1110111101";
}

std::string RandomPattern() {
  std::mt19937 rng(2024);
  std::string cells;
  for (int i = 0; i < 100; ++i) cells += rng() % 2 ? '1' : '0';
  return cells;
}

void MergedStates(benchmark::State& state, const std::string& cells) {
  const std::vector<Decision> ds = RowDecisions(cells);
  tovrel::ParentTotal parents = 0;
  size_t peak = 0;
  for (auto _ : state) {
    tovrel::FrontierCounter counter(ds);
    while (!counter.Done()) counter.Step();
    parents = counter.ParentCount();
    peak = counter.PeakStates();
    benchmark::DoNotOptimize(parents);
  }
  state.counters["parents"] = double(parents);
  state.counters["peak_states"] = double(peak);
}

void Count(benchmark::State& state, const std::string& cells) {
  const std::vector<Decision> ds = RowDecisions(cells);
  tovrel::ParentTotal parents = 0;
  for (auto _ : state) {
    parents = tovrel::CountParents(ds);
    benchmark::DoNotOptimize(parents);
  }
  state.counters["parents"] = double(parents);
}

void BM_CountGreedy10x10(benchmark::State& state) {
  Count(state, GreedyPattern());
}
BENCHMARK(BM_CountGreedy10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountRandom10x10(benchmark::State& state) {
  Count(state, RandomPattern());
}
BENCHMARK(BM_CountRandom10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountAllDead10x10(benchmark::State& state) {
  Count(state, std::string(100, '0'));
}
BENCHMARK(BM_CountAllDead10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountAllLive10x10(benchmark::State& state) {
  Count(state, std::string(100, '1'));
}
BENCHMARK(BM_CountAllLive10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergedStatesGreedy10x10(benchmark::State& state) {
  MergedStates(state, GreedyPattern());
}
BENCHMARK(BM_MergedStatesGreedy10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergedStatesRandom10x10(benchmark::State& state) {
  MergedStates(state, RandomPattern());
}
BENCHMARK(BM_MergedStatesRandom10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
