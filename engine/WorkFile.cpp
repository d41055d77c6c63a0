/*
 * Wraps the POSIX file calls so that failures come back as negative errno values instead of
 * exceptions, and transfers run to completion despite signals and short counts. The handle is the
 * plain file descriptor, so the caller must pass what Create returned to Close. The directory lock
 * is separate and reports failure by throwing.
 */
#include "WorkFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovrel {

WorkFileError::WorkFileError(const std::string& path, const std::string& action, int error)
    : std::runtime_error("Work file " + path + ": cannot " + action + ": " + std::strerror(error)) {
}

WorkFileError::WorkFileError(const std::string& path, const std::string& what)
    : std::runtime_error("Work file " + path + ": " + what) {}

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
    // The system may accept fewer bytes than asked, so the pointer and the remainder advance by
    // what was taken: of 100 bytes with 60 written, the next call offers 40.
    ssize_t n = ::write(handle, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // Without this a write that makes no progress would loop forever.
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
    // Zero means end of file, so the caller gets a short count, not an error.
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

FileIO& DefaultFileIO() {
  static SystemFileIO io;
  return io;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

WorkDirLock::WorkDirLock(const std::string& dir) {
  const std::string path = JoinPath(dir, "workfiles.lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw WorkFileError(path, "create the lock file", errno);
  // LOCK_NB makes a held lock fail at once instead of waiting for its owner.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno. The descriptor is closed here since the
    // destructor does not run when a constructor throws.
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK)
      throw WorkFileError(path, "the work directory is in use by another process");
    throw WorkFileError(path, "lock", error);
  }
}

WorkDirLock::~WorkDirLock() {
  // Closing the descriptor releases the lock; the lock file itself stays in the directory.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tovrel
