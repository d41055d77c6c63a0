// Time of the hunt's column steps by height: one set stepped under a single
// target column (BM_ColumnStep), and under every target column at once with
// the shared row steps (BM_StepAllColumns, reported per column). The set is a
// random half of all column pairs.
#include <benchmark/benchmark.h>

#include <random>

#include "hunts/ColumnSets.h"

namespace {

tovrel::ColumnSet RandomSet(tovrel::ColumnStepper& stepper) {
  std::mt19937_64 rng(1);
  tovrel::ColumnSet set = stepper.Full();
  for (uint64_t& w : set.Words()) w = rng();
  return set;
}

void BM_ColumnStep(benchmark::State& state) {
  tovrel::ColumnStepper stepper(int(state.range(0)));
  const tovrel::ColumnSet set = RandomSet(stepper);
  tovrel::ColumnSet out;
  uint32_t column = 0;
  for (auto _ : state) {
    stepper.Step(set, column++ & ((1u << stepper.Height()) - 1), out);
    benchmark::DoNotOptimize(out.Words().data());
  }
}
BENCHMARK(BM_ColumnStep)->DenseRange(6, 10, 2)->Unit(benchmark::kMicrosecond);

void BM_StepAllColumns(benchmark::State& state) {
  tovrel::ColumnStepper stepper(int(state.range(0)));
  const tovrel::ColumnSet set = RandomSet(stepper);
  for (auto _ : state)
    stepper.StepAll(set, [](uint32_t, const tovrel::ColumnSet& out) {
      benchmark::DoNotOptimize(out.Words().data());
      return true;
    });
  state.SetItemsProcessed(int64_t(state.iterations()) << stepper.Height());
}
BENCHMARK(BM_StepAllColumns)->DenseRange(6, 8, 2)->Unit(benchmark::kMillisecond);

}  // namespace
