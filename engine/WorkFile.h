// The system file services behind the parent lists' work files, and the lock
// that keeps two processes out of one work directory. The lists reach the
// files only through FileIO, so tests can make a write or read fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovrel {

// A work file could not be created, written or read; names the file and the
// system's reason.
class WorkFileError : public std::runtime_error {
 public:
  WorkFileError(const std::string& path, const std::string& action, int error);
  WorkFileError(const std::string& path, const std::string& what);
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
};

FileIO& DefaultFileIO();

// An exclusive advisory lock on "workfiles.lock" in a work directory, held for
// the object's lifetime. Throws WorkFileError when another process holds it.
class WorkDirLock {
 public:
  explicit WorkDirLock(const std::string& dir);
  ~WorkDirLock();
  WorkDirLock(const WorkDirLock&) = delete;
  WorkDirLock& operator=(const WorkDirLock&) = delete;

 private:
  int fd_ = -1;
};

std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace tovrel
