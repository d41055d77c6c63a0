// The system file services behind the parent lists' work files, and the lock
// that keeps two processes out of one work directory. The lists reach the
// files only through FileIO, so tests can make a write or read fail.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "records/LockFile.h"

namespace tovrel {

// A work file could not be created, written or read; names the file and the
// system's reason.
class WorkFileError : public std::runtime_error {
 public:
  WorkFileError(const std::string& path, const std::string& action, int error);
  WorkFileError(const std::string& path, const std::string& what, bool outOfRoom = false);
  // Whether the write found no room: a full disk, a quota or a file size
  // limit reached, or the disk reserve.
  bool OutOfRoom() const { return outOfRoom_; }

 private:
  bool outOfRoom_;
};

// The space of one file system, in bytes.
struct DiskSpace {
  uint64_t available;  // what this process may still write
  uint64_t size;       // the whole file system
};

class FileIO {
 public:
  virtual ~FileIO() = default;
  // Creates or truncates `path` for reading and writing: a handle, or -errno.
  virtual int Create(const std::string& path) = 0;
  // Writes all `bytes`: 0, or -errno.
  virtual int Write(int handle, const void* data, size_t bytes) = 0;
  // Reads up to `bytes`, fewer only at the end of the file: the count, or -errno.
  virtual int64_t Read(int handle, void* data, size_t bytes) = 0;
  // Moves to the start of the file: 0, or -errno.
  virtual int SeekStart(int handle) = 0;
  virtual void Close(int handle) = 0;
  // Deletes `path` if it exists.
  virtual void Remove(const std::string& path) = 0;
  // The space of the file system that holds `dir`; empty when it cannot be asked.
  virtual std::optional<DiskSpace> FreeSpace(const std::string& dir) = 0;
};

// POSIX files with sequential-access hints.
class SystemFileIO : public FileIO {
 public:
  int Create(const std::string& path) override;
  int Write(int handle, const void* data, size_t bytes) override;
  int64_t Read(int handle, void* data, size_t bytes) override;
  int SeekStart(int handle) override;
  void Close(int handle) override;
  void Remove(const std::string& path) override;
  std::optional<DiskSpace> FreeSpace(const std::string& dir) override;
};

FileIO& DefaultFileIO();

// What the work files of one directory share: the free space they must leave
// on its file system, and their removal. Deleting a file of several gigabytes
// takes seconds, so a removed file is renamed at once and deleted by a
// background thread; the destructor waits until every one is gone. A process
// that ends through exit() without destroying its keepers (the window system
// ends it when its display connection is lost) still deletes every file that
// a live keeper tracks or is removing, from an exit handler.
class WorkFileKeeper {
 public:
  // reserveMiB < 0: the default, 1024 MiB or a tenth of the file system,
  // whichever is less.
  WorkFileKeeper(std::string dir, int64_t reserveMiB, FileIO& io);
  ~WorkFileKeeper();
  WorkFileKeeper(const WorkFileKeeper&) = delete;
  WorkFileKeeper& operator=(const WorkFileKeeper&) = delete;

  // Throws WorkFileError naming `file` and the directory when writing `bytes`
  // more would leave less than the reserve free.
  void CheckSpace(const std::string& file, uint64_t bytes);
  // Removes `path` if it exists, without waiting for the file system.
  void Remove(const std::string& path);
  // `path` is a work file of this directory: it is deleted if the process
  // exits while the keeper is alive.
  void Track(const std::string& path);
  // Deletes every tracked file and every file waiting for removal at once;
  // for the exit handler, when no list is writing any more.
  void RemoveAllNow();

 private:
  void Loop();
  uint64_t Reserve(const DiskSpace& space) const;
  bool Fits(const DiskSpace& space, uint64_t bytes) const;
  // Waits until no removal is pending; false when none was.
  bool WaitForRemovals();

  std::string dir_;
  std::string shownDir_;  // the directory as messages name it
  int64_t reserveMiB_;
  FileIO& io_;
  uint64_t headroom_ = 0;  // bytes that may be written before the next reading
  uint64_t renamed_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> pending_;
  std::vector<std::string> tracked_;
  std::string removing_;  // the file the thread is deleting; empty when none
  bool stop_ = false;
  std::thread thread_;
};

// An exclusive advisory lock on "workfiles.lock" in a work directory, held for
// the object's lifetime; the file is removed with the lock, and by the exit
// handler when the process ends through exit() with the lock alive. Throws
// WorkFileError when another process holds it.
class WorkDirLock {
 public:
  explicit WorkDirLock(const std::string& dir);
  ~WorkDirLock();

 private:
  std::string path_;
  std::optional<LockFile> lock_;
};

}  // namespace tovrel
