// Helpers shared by the engine tests: a private temporary work directory per
// test, engines built on it, a file layer that fails on demand, and a
// comparable picture of the engine's table and counts.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "records/TovrelEngine.h"
#include "records/WorkFile.h"

namespace tovrel::test {

// A fresh directory under the system's temporary directory, removed with its
// content when the object goes.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "morvane-test-";
    if (info) name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
    for (char& ch : name)
      if (ch == '/') ch = '_';
    name += std::to_string(counter++) + "-" + std::to_string(rd());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

inline BufferSettings Buffers(int32_t disk, int32_t memory) {
  BufferSettings b;
  b.DiskBuffer = disk;
  b.MemoryBuffer = memory;
  return b;
}

// Large enough that no list of these tests ever reaches its file.
inline BufferSettings Unlimited() {
  return Buffers(512, 1 << 18);
}

inline std::unique_ptr<TovrelEngine> MakeEngine(const TempDir& dir,
                                                BufferSettings buffers = BufferSettings{},
                                                FileIO* io = nullptr, EngineHooks hooks = {}) {
  return std::make_unique<TovrelEngine>(EngineConfig{dir.Str(), buffers, io}, std::move(hooks));
}

// The system's files, except that the write or read after a set number of
// successful ones fails with the given error. Unarmed it never fails.
class FailingIO : public SystemFileIO {
 public:
  void FailWriteAfter(int successes, int error = ENOSPC) {
    writesLeft_ = successes;
    writeError_ = error;
  }
  void FailReadAfter(int successes, int error = EIO) {
    readsLeft_ = successes;
    readError_ = error;
  }
  // The next creation of a work file fails.
  void FailNextCreate(int error = EACCES) { createError_ = error; }
  void Disarm() {
    writesLeft_ = readsLeft_ = -1;
    createError_ = 0;
  }
  // From now on the work directory's file system has `available` bytes free
  // of `size`, less what is written through this object.
  void SimulateDisk(uint64_t available, uint64_t size) {
    disk_ = DiskSpace{available, size};
    written_ = 0;
  }
  uint64_t BytesWritten() const { return written_; }
  // Removing a file frees its space on the simulated disk, but only after a
  // while, as deleting a large file does.
  void FreeSpaceSlowlyOnRemoval() { slowRemovals_ = true; }
  int Creates() const { return creates_; }
  int Writes() const { return writes_; }
  int Reads() const { return reads_; }
  bool Fired() const { return fired_; }

  int Create(const std::string& path) override {
    ++creates_;
    if (createError_ != 0) {
      fired_ = true;
      const int error = createError_;
      createError_ = 0;
      return -error;
    }
    return SystemFileIO::Create(path);
  }
  int Write(int handle, const void* data, size_t bytes) override {
    ++writes_;
    if (writesLeft_ == 0) {
      fired_ = true;
      writesLeft_ = -1;
      return -writeError_;
    }
    if (writesLeft_ > 0) --writesLeft_;
    const int result = SystemFileIO::Write(handle, data, bytes);
    if (result == 0) written_ += bytes;
    return result;
  }
  std::optional<DiskSpace> FreeSpace(const std::string& dir) override {
    if (!disk_) return SystemFileIO::FreeSpace(dir);
    const uint64_t available = disk_->available + freed_;
    return DiskSpace{available - std::min(available, written_), disk_->size};
  }
  void Remove(const std::string& path) override {
    if (!slowRemovals_) return SystemFileIO::Remove(path);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SystemFileIO::Remove(path);
    if (!ec) freed_ += size;
  }
  int64_t Read(int handle, void* data, size_t bytes) override {
    ++reads_;
    if (readsLeft_ == 0) {
      fired_ = true;
      readsLeft_ = -1;
      return -readError_;
    }
    if (readsLeft_ > 0) --readsLeft_;
    return SystemFileIO::Read(handle, data, bytes);
  }

 private:
  int writesLeft_ = -1, readsLeft_ = -1;
  int writeError_ = ENOSPC, readError_ = EIO;
  int createError_ = 0;
  int creates_ = 0, writes_ = 0, reads_ = 0;
  bool fired_ = false;
  std::optional<DiskSpace> disk_;
  uint64_t written_ = 0;
  bool slowRemovals_ = false;
  std::atomic<uint64_t> freed_{0};  // added by the removal thread
};

// The names and sizes of the work files in `dir`, also those still waiting
// for their removal.
inline std::vector<std::pair<std::string, uintmax_t>> WorkFilesIn(const TempDir& dir) {
  std::vector<std::pair<std::string, uintmax_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    std::error_code gone;  // the removal thread may delete a file while it is listed
    const uintmax_t size = entry.file_size(gone);
    if (name.rfind("workfile", 0) == 0 && name != "workfiles.lock" && !gone)
      files.emplace_back(name, size);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Everything of the engine's visible state that a refused or failed decision
// must leave as it was.
struct EngineState {
  struct Cell {
    int32_t x, y;
    int refCount, state;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> cells;  // per slot; free slots as (0, 0, 0, 3)
  SlotSet valueSet, fixedSet, usedSet;
  int32_t onCount, offCount, gen0Count;
  std::vector<uint8_t> board;
  int64_t parentCount, otherCount;
  std::optional<int64_t> previousCount;
  bool parentCountKnown;
  std::vector<std::tuple<int, int, int>> decisions;

  bool operator==(const EngineState&) const = default;
};

inline EngineState StateOf(const TovrelEngine& e) {
  const CellTable& t = e.Table();
  EngineState s;
  for (int slot = 0; slot < SlotCount; ++slot) {
    const TCellRec& c = t.Cells[slot];
    if (t.UsedSet.Test(slot))
      s.cells.push_back({c.X, c.Y, c.RefCount, c.State});
    else
      s.cells.push_back({0, 0, 0, c.State});
  }
  s.valueSet = t.ValueSet;
  s.fixedSet = t.FixedSet;
  s.usedSet = t.UsedSet;
  s.onCount = t.OnCount;
  s.offCount = t.OffCount;
  s.gen0Count = t.Gen0Count;
  for (int col = 0; col < BoardSize; ++col)
    for (int row = 0; row < BoardSize; ++row) s.board.push_back(t.BoardAt(col, row));
  s.parentCount = e.ParentCount();
  s.otherCount = e.OtherCount();
  s.previousCount = e.PreviousCount();
  s.parentCountKnown = e.ParentCountKnown();
  for (const Decision& d : e.Decisions()) s.decisions.emplace_back(d.col, d.row, d.value);
  return s;
}

// Decides every cell in order on `e`, expecting each to be a fresh decision.
inline void DecideAll(TovrelEngine& e, const std::vector<Decision>& decisions) {
  for (const Decision& d : decisions)
    ASSERT_EQ(e.SetCell(d.col, d.row, d.value), Outcome::Decided)
        << "(" << d.col << ", " << d.row << ") = " << d.value;
}

// The parent count of `decisions` on an engine that only ever decided them.
inline int64_t FreshCount(const std::vector<Decision>& decisions) {
  TempDir dir;
  auto e = MakeEngine(dir);
  for (const Decision& d : decisions) e->SetCell(d.col, d.row, d.value);
  return e->ParentCount();
}

// Order-sensitive digest of the current parents. Leaves the match list reading
// from its first record, as it was.
inline uint64_t MatchDigest(TovrelEngine& e, int64_t* records = nullptr) {
  TMixedArray& list = e.Lists().MatchList();
  TParentRec rec;
  uint64_t h = 1469598103934665603ull;
  int64_t n = 0;
  while (list.Read(rec)) {
    for (uint64_t w : rec.w) h = (h ^ w) * 1099511628211ull;
    ++n;
  }
  list.Rewind();
  if (records) *records = n;
  return h;
}

// While it lives, no file of this process grows beyond `bytes`: a write past
// that fails part way as on a full disk (EFBIG, with SIGXFSZ ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*signal_)(int) = nullptr;
};

// A directory that exists but where this process can create no file: a
// read-only one of `dir`, or for root, whom permissions do not stop, the
// kernel's /sys.
inline std::string UnwritableDir(const TempDir& dir) {
  if (::geteuid() == 0) return "/sys";
  const std::string path = dir.File("read-only");
  std::filesystem::create_directory(path);
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return path;
}

}  // namespace tovrel::test
