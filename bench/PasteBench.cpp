// The order in which a pasted pattern's cells are decided, on the record
// engine with the window's default buffers: real orphans pasted as the window
// pastes them (column by column when the box is wider than high, otherwise row
// by row) and in the other order. The counters report the most parents held
// after a decision, the cells decided and whether the paste completed; one
// whose work files would take more than 4 GiB stops there (completed 0), as
// the window stops at its disk reserve.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Orphans.h"
#include "common/BoardPattern.h"

namespace {

using tovrel::Decision;

constexpr int64_t WorkFileLimitMiB = 4096;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

tovrel::Pattern ToPattern(const tovrel::test::OrphanBox& box) {
  tovrel::Pattern p{box.width, box.height, {}, {}};
  for (const uint8_t v : box.values) p.live.push_back(v != 0);
  return p;
}

// The window's decisions for the box on an empty board, or the same cells in
// the other order.
std::vector<Decision> PasteDecisions(const tovrel::Pattern& pattern, bool windowOrder) {
  const tovrel::CellTable empty;
  const tovrel::PastePlan plan = tovrel::PlanPaste(
      pattern, {(tovrel::BoardSize - pattern.width) / 2, (tovrel::BoardSize - pattern.height) / 2},
      empty, "bench");
  std::vector<Decision> decisions = plan.decisions;
  if (!windowOrder) {
    const bool byColumns = pattern.width > pattern.height;
    std::stable_sort(decisions.begin(), decisions.end(), [&](const Decision& a, const Decision& b) {
      return byColumns        ? a.row != b.row ? a.row < b.row : a.col < b.col
             : a.col != b.col ? a.col < b.col
                              : a.row < b.row;
    });
  }
  return decisions;
}

void Paste(benchmark::State& state, tovrel::test::OrphanBox (*orphan)(), bool windowOrder) {
  const std::vector<Decision> decisions = PasteDecisions(ToPattern(orphan()), windowOrder);
  int64_t peak = 0, decided = 0, parents = -1;
  bool completed = false;
  for (auto _ : state) {
    ScratchDir dir;
    tovrel::BufferSettings buffers;
    const auto space = std::filesystem::space(dir.Path());
    buffers.DiskReserveMiB =
        std::max<int64_t>(0, int64_t(space.available >> 20) - WorkFileLimitMiB);
    tovrel::TovrelEngine engine(tovrel::EngineConfig{dir.Path(), buffers, nullptr});
    peak = decided = 0;
    completed = false;
    try {
      for (const Decision& d : decisions) {
        engine.SetCell(d.col, d.row, d.value);
        peak = std::max(peak, engine.ParentCount());
        ++decided;
      }
      completed = true;
    } catch (const std::exception&) {
      // the work files reached their limit: the paste stops at this cell
    }
    parents = engine.ParentCount();
  }
  state.counters["peak_parents"] = double(peak);
  state.counters["decided"] = double(decided);
  state.counters["cells"] = double(decisions.size());
  state.counters["completed"] = completed ? 1 : 0;
  state.counters["parents"] = double(parents);
}

constexpr auto Orphan7x17 = tovrel::test::Orphan7x17;
constexpr auto Orphan8x15 = tovrel::test::Orphan8x15;
constexpr auto Orphan10x10 = tovrel::test::Orphan10x10Rot90;

BENCHMARK_CAPTURE(Paste, orphan_7x17_window_order, Orphan7x17, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Paste, orphan_7x17_other_order, Orphan7x17, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Paste, orphan_8x15_window_order, Orphan8x15, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Paste, orphan_8x15_other_order, Orphan8x15, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Paste, orphan_10x10_window_order, Orphan10x10, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(Paste, orphan_10x10_other_order, Orphan10x10, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
