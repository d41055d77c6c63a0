// Box hunts, one job: the symmetric-parent pass over the 10 x 10 box with
// rot90 symmetry, and patterns searched per second on stretches of that box
// (spread over the whole order, as the patterns the pass leaves come in
// clusters), on the other symmetric 10 x 10 boxes and on a 10 x 10 template
// with 12 open cells, where every pattern is checked. Compare with
// BM_MemoryCopy of the same run. Counter `patterns_per_s`: positions
// searched per second of real time; `checked`: share of them asked of the
// parent check.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "hunts/BoxHunt.h"
#include "hunts/SymmetricParents.h"

namespace {

using namespace tovrel;

const PatternSpace& Rot90() {
  static const PatternSpace space(BoxTemplate::Open(10, 10), Symmetry::Rot90);
  return space;
}

const std::vector<uint64_t>& Rot90Parents() {
  static const std::vector<uint64_t> values = *SymmetricParentValues(Rot90());
  return values;
}

// A random 10 x 10 box, half of its cells ON, with 12 cells open.
const PatternSpace& Template() {
  static const PatternSpace space = [] {
    std::mt19937 rng(10);
    BoxTemplate t{10, 10, {}};
    for (int i = 0; i < 100; ++i) t.cells.push_back(int8_t(rng() % 2));
    for (int open = 0; open < 12;) {
      int8_t& cell = t.cells[rng() % 100];
      if (cell != CellFree) {
        cell = CellFree;
        ++open;
      }
    }
    return PatternSpace(t, Symmetry::None);
  }();
  return space;
}

void SymmetricParentPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SymmetricParentValues(Rot90()));
}
BENCHMARK(SymmetricParentPass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

const PatternSpace& Symmetric(Symmetry symmetry) {
  static std::map<Symmetry, PatternSpace> spaces;
  return spaces.try_emplace(symmetry, BoxTemplate::Open(10, 10), symmetry).first->second;
}

// Searches `stretches` runs of `length` positions spread evenly over the
// space; the symmetric-parent pass is made once, outside the time.
void Search(benchmark::State& state, const PatternSpace& (*space)(), bool pass, uint64_t stretches,
            uint64_t length) {
  const PatternSpace& s = space();
  const std::vector<uint64_t>* parents = pass ? &Rot90Parents() : nullptr;
  uint64_t searched = 0, checks = 0;
  for (auto _ : state) {
    BoxSearch search(s, parents, BoxParentCheck(s.Width(), s.Height()));
    for (uint64_t k = 0; k < stretches; ++k) {
      const uint64_t end = s.Total() / stretches * k + length;
      for (uint64_t p = end - length; p < end;) {
        const BoxSearch::Step step = search.Advance(p, end, [] { return false; });
        searched += step.searched;
        checks += step.checks;
        p = step.next;
      }
    }
  }
  state.counters["patterns_per_s"] =
      benchmark::Counter(double(searched), benchmark::Counter::kIsRate);
  state.counters["checked"] = double(checks) / double(searched);
}

const PatternSpace& Rot180() {
  return Symmetric(Symmetry::Rot180);
}
const PatternSpace& Mirror() {
  return Symmetric(Symmetry::Mirror);
}
const PatternSpace& Diag() {
  return Symmetric(Symmetry::Diag);
}

BENCHMARK_CAPTURE(Search, rot90_10x10, Rot90, true, 1024, 256)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, template_10x10, Template, false, 1, 256)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, rot180_10x10, Rot180, false, 4, 64)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, mirror_10x10, Mirror, false, 4, 64)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, diag_10x10, Diag, false, 4, 64)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
