// Time of the frontier counter on 10 x 10 patterns decided row by row, as
// `morvane count` does: one pattern picked cell by cell for fewest parents (a
// greedy search with this counter, ending at 22 284 870 parents; the nearest to
// an orphan it found) and one random pattern with half of its cells live. The
// counters report the parents and the most frontier states held at once; run
// with BM_MemoryCopy for the machine's memory bandwidth in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "FrontierCounter.h"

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

void CountPattern(benchmark::State& state, const std::string& cells) {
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

void BM_FrontierGreedy10x10(benchmark::State& state) {
  CountPattern(state, GreedyPattern());
}
BENCHMARK(BM_FrontierGreedy10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrontierRandom10x10(benchmark::State& state) {
  CountPattern(state, RandomPattern());
}
BENCHMARK(BM_FrontierRandom10x10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
