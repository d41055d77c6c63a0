#include "records/WorkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/Global.h"
#include "records/Paths.h"

namespace tovrel {

WorkFileError::WorkFileError(const std::string& path, const std::string& action, int error)
    : std::runtime_error("Work file " + path + ": cannot " + action + ": " + std::strerror(error)),
      outOfRoom_(error == ENOSPC || error == EDQUOT || error == EFBIG) {}

WorkFileError::WorkFileError(const std::string& path, const std::string& what, bool outOfRoom)
    : std::runtime_error("Work file " + path + ": " + what), outOfRoom_(outOfRoom) {}

int SystemFileIO::Create(const std::string& path) {
  // A new file rather than a truncated one: the file system would otherwise
  // push the old file's data to disk when the new one is closed, making every
  // decision wait for the disk.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -errno;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int SystemFileIO::Write(int handle, const void* data, size_t bytes) {
  auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = ::write(handle, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -EIO;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return 0;
}

int64_t SystemFileIO::Read(int handle, void* data, size_t bytes) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::read(handle, p + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int SystemFileIO::SeekStart(int handle) {
  if (::lseek(handle, 0, SEEK_SET) < 0) return -errno;
  ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

void SystemFileIO::Close(int handle) {
  ::close(handle);
}

void SystemFileIO::Remove(const std::string& path) {
  ::unlink(path.c_str());
}

std::optional<DiskSpace> SystemFileIO::FreeSpace(const std::string& dir) {
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
  return DiskSpace{uint64_t(fs.f_bavail) * fs.f_frsize, uint64_t(fs.f_blocks) * fs.f_frsize};
}

FileIO& DefaultFileIO() {
  static SystemFileIO io;
  return io;
}

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t MaxUnreadBytes = 1 * MiB;

// A size in MiB with `decimals` decimals, cut (not rounded) so it never reads
// as more than it is.
std::string InMiB(uint64_t bytes, int decimals) {
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const uint64_t fraction = (bytes % MiB) * scale / MiB;
  std::string digits = std::to_string(fraction);
  digits.insert(0, size_t(decimals) - digits.size(), '0');
  return std::to_string(bytes / MiB) + "." + digits + " MiB";
}

// Two different sizes in MiB with as many decimals as it takes for them to
// read differently (seven tell sizes a byte apart).
std::pair<std::string, std::string> DistinctMiB(uint64_t a, uint64_t b) {
  constexpr int MaxDecimals = 7;
  int decimals = 1;
  while (decimals < MaxDecimals && a != b && InMiB(a, decimals) == InMiB(b, decimals)) ++decimals;
  return {InMiB(a, decimals), InMiB(b, decimals)};
}

}  // namespace

namespace {

// The keepers and the work directory locks alive in this process, for the
// exit handler. Never destroyed, so the handler can use it whatever else has
// gone.
struct LiveKeepers {
  std::mutex mutex;
  std::vector<WorkFileKeeper*> keepers;
  std::vector<std::string> locks;  // the lock files held
  pid_t owner = 0;                 // the process the keepers and locks belong to
};

LiveKeepers& Live() {
  static LiveKeepers* live = new LiveKeepers;
  return *live;
}

// A child forked from a process with live keepers owns neither their files
// nor the locks. The lock files go last, while this process still holds them
// (they are let go when it has ended), as a lock's own end does.
extern "C" void RemoveLiveWorkFiles() {
  LiveKeepers& live = Live();
  if (::getpid() != live.owner) return;
  std::lock_guard lock(live.mutex);
  for (WorkFileKeeper* keeper : live.keepers) keeper->RemoveAllNow();
  for (const std::string& path : live.locks) ::unlink(path.c_str());
}

// The registry, with the exit handler in place and owned by this process;
// the caller holds its mutex.
LiveKeepers& OwnLive(std::unique_lock<std::mutex>& lock) {
  static const bool registered = std::atexit(RemoveLiveWorkFiles) == 0;
  (void)registered;
  LiveKeepers& live = Live();
  lock = std::unique_lock(live.mutex);
  if (live.owner != ::getpid()) {
    live.keepers.clear();  // inherited by a forked child: not its own
    live.locks.clear();
    live.owner = ::getpid();
  }
  return live;
}

}  // namespace

WorkFileKeeper::WorkFileKeeper(std::string dir, int64_t reserveMiB, FileIO& io)
    : dir_(std::move(dir)), shownDir_(ShownDir(dir_)), reserveMiB_(reserveMiB), io_(io) {
  std::unique_lock<std::mutex> lock;
  OwnLive(lock).keepers.push_back(this);
}

WorkFileKeeper::~WorkFileKeeper() {
  {
    LiveKeepers& live = Live();
    std::lock_guard lock(live.mutex);
    std::erase(live.keepers, this);
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Asking the file system costs about as much as a transfer, so it is asked
// again only once this engine's own writes since the last reading have used
// half of the room above the reserve, or MaxUnreadBytes, whichever is less:
// the reading is fresh when the reserve is near, and other programs' writes
// are noticed at least every MaxUnreadBytes.
void WorkFileKeeper::CheckSpace(const std::string& file, uint64_t bytes) {
  if (bytes <= headroom_) {
    headroom_ -= bytes;
    return;
  }
  headroom_ = 0;
  std::optional<DiskSpace> space = io_.FreeSpace(dir_);
  // Files still being removed hold space that is about to come free.
  if (space && !Fits(*space, bytes) && WaitForRemovals()) space = io_.FreeSpace(dir_);
  if (!space) return;  // the write itself reports a full disk
  const uint64_t reserve = Reserve(*space);
  if (Fits(*space, bytes)) {
    headroom_ = std::min((space->available - bytes - reserve) / 2, MaxUnreadBytes);
    return;
  }
  const std::string writing = "writing " + std::to_string(bytes) + " bytes would ";
  const std::string where =
      " (the reserve is [Limits] DiskReserve in the settings file, or --disk-reserve on the "
      "command line)";
  if (space->available < bytes)
    throw WorkFileError(file,
                        writing + "not fit in " + shownDir_ + ", which has only " +
                            std::to_string(space->available) + " bytes free" + where,
                        true);
  // What the write would leave is less than the reserve, so the two differ.
  const auto [left, reserved] = DistinctMiB(space->available - bytes, reserve);
  throw WorkFileError(file,
                      writing + "leave " + left + " free in " + shownDir_ + ", less than the " +
                          reserved + " reserved" + where,
                      true);
}

uint64_t WorkFileKeeper::Reserve(const DiskSpace& space) const {
  return reserveMiB_ >= 0 ? uint64_t(reserveMiB_) * MiB
                          : std::min(uint64_t(DefaultDiskReserveMiB) * MiB, space.size / 10);
}

bool WorkFileKeeper::Fits(const DiskSpace& space, uint64_t bytes) const {
  return space.available >= bytes && space.available - bytes >= Reserve(space);
}

bool WorkFileKeeper::WaitForRemovals() {
  std::unique_lock lock(mutex_);
  if (pending_.empty() && removing_.empty()) return false;
  idle_.wait(lock, [this] { return pending_.empty() && removing_.empty(); });
  return true;
}

void WorkFileKeeper::Track(const std::string& path) {
  std::lock_guard lock(mutex_);
  tracked_.push_back(path);
}

// Plain unlink rather than the FileIO: the process is on its way out.
void WorkFileKeeper::RemoveAllNow() {
  std::lock_guard lock(mutex_);
  for (const std::string& path : tracked_) ::unlink(path.c_str());
  for (const std::string& path : pending_) ::unlink(path.c_str());
  if (!removing_.empty()) ::unlink(removing_.c_str());
}

void WorkFileKeeper::Remove(const std::string& path) {
  // Only a regular file is moved aside: anything else in a work file's place
  // (a directory, a device) is left for the unlink to refuse, so the list's
  // next create reports it instead of silently moving it out of the way.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) io_.Remove(path);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    io_.Remove(path);
    return;
  }
  // The work directory is locked by this process, so a counter makes the name unique.
  const std::string doomed = path + ".removing-" + std::to_string(++renamed_);
  if (std::rename(path.c_str(), doomed.c_str()) != 0) {
    if (errno != ENOENT) io_.Remove(path);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(doomed);
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  wake_.notify_one();
}

void WorkFileKeeper::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !pending_.empty() || stop_; });
    if (pending_.empty()) return;
    removing_ = std::move(pending_.front());
    pending_.pop_front();
    const std::string path = removing_;
    lock.unlock();
    io_.Remove(path);
    lock.lock();
    removing_.clear();
    if (pending_.empty()) idle_.notify_all();
  }
}

WorkDirLock::WorkDirLock(const std::string& dir) : path_(JoinPath(dir, "workfiles.lock")) {
  try {
    lock_.emplace(path_);
  } catch (const LockFileError& e) {
    if (e.Busy()) throw WorkFileError(path_, "the work directory is in use by another process");
    throw WorkFileError(path_, e.Action(), e.Error());
  }
  std::unique_lock<std::mutex> live;
  OwnLive(live).locks.push_back(path_);
}

// A process that ends through exit() with the lock alive removes the file in
// its exit handler; otherwise the lock's own end removes it.
WorkDirLock::~WorkDirLock() {
  std::lock_guard lock(Live().mutex);
  if (auto it = std::find(Live().locks.begin(), Live().locks.end(), path_);
      it != Live().locks.end())
    Live().locks.erase(it);
}

}  // namespace tovrel
