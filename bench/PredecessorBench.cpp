// The SAT predecessor search on the work hunts give it: many nearby 10 x 10
// boxes checked one after another. `Incremental` asks one PredecessorSolver
// for each box in turn, the box's cells passed as assumptions; `Separate`
// builds a fresh one-shot search per box. The boxes are the 10 x 10 windows,
// one cell apart, of a 40 x 13 next generation of random cells (all have
// parents). Counter `boxes`: boxes per iteration.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Global.h"
#include "PredecessorSolver.h"

namespace {

using tovrel::PredecessorSolver;

constexpr int Side = 10;

std::vector<std::vector<int8_t>> NearbyBoxes() {
  const int width = 40, height = Side + 3;
  std::mt19937 rng(17);
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(height + 2));
  for (uint8_t& c : gen0) c = rng() % 2;
  std::vector<uint8_t> next(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      int live = 0;
      for (int dr = 0; dr < 3; ++dr)
        for (int dc = 0; dc < 3; ++dc)
          if (dr != 1 || dc != 1) live += gen0[size_t((row + dr) * (width + 2) + col + dc)];
      const bool alive = gen0[size_t((row + 1) * (width + 2) + col + 1)] != 0;
      next[size_t(row * width + col)] = live == 3 || (alive && live == 2);
    }
  std::vector<std::vector<int8_t>> boxes;
  for (int top = 0; top + Side <= height; ++top)
    for (int left = 0; left + Side <= width; ++left) {
      std::vector<int8_t> box;
      for (int row = 0; row < Side; ++row)
        for (int col = 0; col < Side; ++col)
          box.push_back(int8_t(next[size_t((top + row) * width + left + col)]));
      boxes.push_back(std::move(box));
    }
  return boxes;
}

const std::vector<std::vector<int8_t>>& Boxes() {
  static const std::vector<std::vector<int8_t>> boxes = NearbyBoxes();
  return boxes;
}

void Incremental(benchmark::State& state) {
  for (auto _ : state) {
    PredecessorSolver solver(Side, Side);
    for (const auto& box : Boxes()) benchmark::DoNotOptimize(solver.Solve(box));
  }
  state.counters["boxes"] = double(Boxes().size());
}

void Separate(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& box : Boxes())
      benchmark::DoNotOptimize(tovrel::FindPredecessor(Side, Side, box).answer);
  state.counters["boxes"] = double(Boxes().size());
}

BENCHMARK(Incremental)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Separate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
