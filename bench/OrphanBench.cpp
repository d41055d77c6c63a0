// Time of the yes/no pass (and of finding a parent) beside a SAT solver on the
// same question, in the same run: `cadical` is given a direct CNF of each
// pattern, one variable per generation-0 cell of the box and its ring, and per
// box cell one clause against every assignment of its 3 x 3 block that gives
// the wrong next state. Its benchmarks are skipped when /usr/bin/cadical is
// missing.
// Patterns: 10 x 10 and 12 x 12 boxes, random (half live), all dead, all
// live; the 10 x 10 greedy near-orphan of the counting benchmarks; and a
// 6 x 26 orphan, alone and with random cells around it in a 12 x 30 box.
// Finding a parent (Witness/...) is timed on a few of them: it takes several
// passes. Counters: `parent` (1 or 0) and `set_MiB`, the memory of the pass's
// set. LongBox/... times the answer and the parent of long narrow boxes that
// have one, with `peak_MiB`, the most memory the sweep held (set, step tables
// and copies of the set), and `steps_per_cell`, the generation-0 steps applied
// per cell: about one for the answer, a few for the parent, whatever the
// length. BM_MemoryCopy/1073741824 is their reference.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "NextGeneration.h"
#include "orphans/BitSweep.h"

namespace {

constexpr const char* Solver = "/usr/bin/cadical";

struct Box {
  int width, height;
  std::vector<uint8_t> values;
};

Box Uniform(int side, uint8_t value) {
  return {side, side, std::vector<uint8_t>(size_t(side) * size_t(side), value)};
}

Box Random(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  Box b{width, height, {}};
  for (int i = 0; i < width * height; ++i) b.values.push_back(rng() % 2);
  return b;
}

Box FromRows(const std::vector<std::string>& rows) {
  Box b{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& r : rows)
    for (const char c : r) b.values.push_back(c == 'o' || c == '1');
  return b;
}

Box Greedy() {
  return FromRows({"1011111111", "1111011110", "1110111101", "1111111101", "1111101111",
                   "1111111110", "1110111111", "1111111011", "1111011111", "1110111101"});
}

Box Orphan() {
  return FromRows({"oooooobobooobobooooooboooo", "obobobooobooobobobobooobob",
                   "booobobbooobooobooobboooob", "obbooobooobooobooobooobboo",
                   "bobobooobobobobobobooobbob", "obooobooobooobooobooobooob"});
}

// A box with a parent: the next generation of random cells, a third of them
// live.
Box Evolved(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(height + 2));
  for (uint8_t& c : gen0) c = rng() % 3 == 0;
  return {width, height, tovrel::test::NextGeneration(width, height, gen0)};
}

// The orphan at (2, 3) in a 30 x 12 box of random cells.
Box OrphanInside() {
  Box b = Random(30, 12, 5);
  const Box o = Orphan();
  for (int row = 0; row < o.height; ++row)
    for (int col = 0; col < o.width; ++col)
      b.values[size_t((row + 3) * b.width + col + 2)] = o.values[size_t(row * o.width + col)];
  return b;
}

std::string Cnf(const Box& b) {
  const int g = b.width + 2;
  auto var = [&](int row, int col) { return row * g + col + 1; };
  std::string clauses;
  size_t count = 0;
  for (int row = 1; row <= b.height; ++row)
    for (int col = 1; col <= b.width; ++col) {
      const int want = b.values[size_t((row - 1) * b.width + col - 1)];
      for (int a = 0; a < 512; ++a) {
        const int centre = a >> 4 & 1, live = __builtin_popcount(a) - centre;
        const int next = live == 3 || (centre && live == 2);
        if (next == want) continue;
        for (int k = 0; k < 9; ++k) {
          const int v = var(row - 1 + k / 3, col - 1 + k % 3);
          clauses += std::to_string((a >> k & 1) ? -v : v) + ' ';
        }
        clauses += "0\n";
        ++count;
      }
    }
  return "p cnf " + std::to_string(g * (b.height + 2)) + " " + std::to_string(count) + "\n" +
         clauses;
}

void Pass(benchmark::State& state, const Box& b) {
  bool parent = false;
  for (auto _ : state) {
    parent = tovrel::BoxHasParent(b.width, b.height, b.values);
    benchmark::DoNotOptimize(parent);
  }
  state.counters["parent"] = parent;
  state.counters["set_MiB"] =
      double(tovrel::BitSweep::StateBytes(std::min(b.width, b.height))) / double(1 << 20);
}

void Witness(benchmark::State& state, const Box& b) {
  bool parent = false;
  for (auto _ : state) {
    parent = tovrel::BoxPredecessor(b.width, b.height, b.values).has_value();
    benchmark::DoNotOptimize(parent);
  }
  state.counters["parent"] = parent;
}

void LongBox(benchmark::State& state, const Box& b, bool witness) {
  size_t peak = 0, steps = 0;
  for (auto _ : state) {
    tovrel::BitSweep sweep(b.width, b.height, b.values);
    const bool parent = witness ? sweep.Predecessor().has_value() : !sweep.EmptiedAt();
    benchmark::DoNotOptimize(parent);
    peak = sweep.PeakBytes();
    steps = sweep.StepsApplied();
  }
  state.counters["peak_MiB"] = double(peak) / double(1 << 20);
  state.counters["steps_per_cell"] = double(steps) / double(b.values.size());
}

void Cadical(benchmark::State& state, const Box& b) {
  if (access(Solver, X_OK) != 0) {
    state.SkipWithError("/usr/bin/cadical is not installed: no SAT solver to compare with");
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("morvane-bench-" + std::to_string(getpid()) + ".cnf"))
                               .string();
  std::ofstream(path) << Cnf(b);
  int status = 0;
  const std::string command = std::string(Solver) + " -q " + path + " > /dev/null";
  for (auto _ : state) status = std::system(command.c_str());
  std::remove(path.c_str());
  // The solver exits with 10 for satisfiable and 20 for unsatisfiable.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 10 && code != 20) state.SkipWithError("cadical failed");
  state.counters["parent"] = code == 10;
}

BENCHMARK_CAPTURE(Pass, Random10x10, Random(10, 10, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pass, AllDead10x10, Uniform(10, 0))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, AllLive10x10, Uniform(10, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, Greedy10x10, Greedy())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, Random12x12, Random(12, 12, 2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pass, AllDead12x12, Uniform(12, 0))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, AllLive12x12, Uniform(12, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, Orphan6x26, Orphan())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, OrphanInside12x30, OrphanInside())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(Cadical, Random10x10, Random(10, 10, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, AllDead10x10, Uniform(10, 0))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, AllLive10x10, Uniform(10, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, Greedy10x10, Greedy())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, Random12x12, Random(12, 12, 2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, AllDead12x12, Uniform(12, 0))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, AllLive12x12, Uniform(12, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, Orphan6x26, Orphan())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);
BENCHMARK_CAPTURE(Cadical, OrphanInside12x30, OrphanInside())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);

BENCHMARK_CAPTURE(Witness, Random10x10, Random(10, 10, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Witness, Greedy10x10, Greedy())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Witness, Random12x12, Random(12, 12, 2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Witness, Orphan6x26, Orphan())->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(LongBox, Answer1x1000000, Evolved(1, 1000000, 1), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LongBox, Witness1x1000000, Evolved(1, 1000000, 1), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LongBox, Answer6x20000, Evolved(6, 20000, 2), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LongBox, Witness6x20000, Evolved(6, 20000, 2), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LongBox, Answer8x3000, Evolved(8, 3000, 3), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LongBox, Witness8x3000, Evolved(8, 3000, 3), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
