// Throughput of ExpandParents, with the parent lists in memory and spilling to
// their work files, next to the plain memory-copy and sequential file-write
// bandwidth of the same machine. Every expansion benchmark reports extensions
// per second and the bytes of 32-byte records it wrote per second, so the
// bytes/s figures of all four can be compared directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/TovrelEngine.h"

namespace {

// A fresh directory under the system's temporary directory, removed at the end.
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

constexpr size_t kCopyBytes = size_t(64) << 20;

// Copies range(0) bytes: 64 MiB for the expansion's reference, 1 GiB (the box
// sweep's state array for a 10-wide box) for the exact counter's.
void BM_MemoryCopy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  std::vector<char> from(bytes), to(bytes);
  std::mt19937 rng(1);
  for (auto& c : from) c = char(rng());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemoryCopy)
    ->Arg(kCopyBytes)
    ->Arg(size_t(1) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Sequential write() of `range(0)`-byte blocks, 64 MiB per iteration, into a
// file that is emptied before each pass (as a work file is recreated).
void BM_FileWrite(benchmark::State& state) {
  const size_t block = size_t(state.range(0));
  ScratchDir dir;
  const std::string path = dir.Path() + "/write.tmp";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create the file");
    return;
  }
  std::vector<char> data(block, 'x');
  const size_t blocks = kCopyBytes / block;
  for (auto _ : state) {
    // Emptying the file is part of the cost, as it is for a work file.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      state.SkipWithError("cannot empty the file");
      break;
    }
    for (size_t b = 0; b < blocks; ++b) {
      if (::write(fd, data.data(), block) != ssize_t(block)) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blocks * block));
}
// 16 KiB is one disk piece of the default buffer settings.
BENCHMARK(BM_FileWrite)->Arg(16 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

using tovrel::Decision;

// The decided cells before the timed decision, and the timed decision.
struct Scenario {
  std::vector<Decision> setup;
  Decision timed;
};

const Scenario kScenarios[] = {
    // 17 990 parents, each extended over 64 combinations: the new cell and
    // five new neighbours (1 151 360 extensions).
    {{{21, 21, 0}, {23, 21, 0}}, {25, 21, 0}},
    // 138 384 parents, each extended over 8 combinations: only the shared
    // column between two earlier blocks is new (1 107 072 extensions).
    {{{21, 21, 0}, {25, 21, 0}}, {23, 21, 0}},
};

void Expand(benchmark::State& state, tovrel::BufferSettings buffers) {
  const Scenario& s = kScenarios[state.range(0)];
  ScratchDir dir;
  tovrel::TovrelEngine engine(tovrel::EngineConfig{dir.Path(), buffers, nullptr});
  for (const Decision& d : s.setup) engine.SetCell(d.col, d.row, d.value);
  const int64_t sources = engine.ParentCount();
  int64_t extensions = 0;
  for (auto _ : state) {
    if (engine.SetCell(s.timed.col, s.timed.row, s.timed.value) != tovrel::Outcome::Decided) {
      state.SkipWithError("the timed decision was not expanded");
      break;
    }
    extensions += engine.ParentCount() + engine.OtherCount();
    // Deciding it again undoes it: the lists swap back, nothing is read.
    engine.SetCell(s.timed.col, s.timed.row, s.timed.value);
  }
  state.counters["sources"] = double(sources);
  state.counters["extensions/s"] =
      benchmark::Counter(double(extensions), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(extensions);
  state.SetBytesProcessed(extensions * int64_t(sizeof(tovrel::TParentRec)));
}

void BM_ExpandInMemory(benchmark::State& state) {
  tovrel::BufferSettings buffers;
  buffers.MemoryBuffer = 1 << 21;  // 2 Mi records a list: nothing reaches a file
  Expand(state, buffers);
}
BENCHMARK(BM_ExpandInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpandSpilling(benchmark::State& state) {
  Expand(state, tovrel::BufferSettings{});  // 512 records a list, 16 KiB a transfer
}
BENCHMARK(BM_ExpandSpilling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings for long searches: DiskBufferExponent = 15, 1 MiB a transfer and
// a buffer of one piece per list.
void BM_ExpandSpillingLargeTransfers(benchmark::State& state) {
  tovrel::BufferSettings buffers;
  buffers.DiskBuffer = 1 << 15;
  Expand(state, buffers);
}
BENCHMARK(BM_ExpandSpillingLargeTransfers)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
