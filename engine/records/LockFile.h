// An exclusive advisory lock that keeps a second process off something: a
// work directory, a hunt's checkpoint. The lock is a flock on a file of its
// own, which goes with the lock.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tovrel {

// The lock could not be taken: `Action()` failed with the system's `Error()`.
class LockFileError : public std::runtime_error {
 public:
  LockFileError(const std::string& action, int error);
  const std::string& Action() const { return action_; }
  int Error() const { return error_; }
  // Another holder has the lock.
  bool Busy() const { return error_ == EWOULDBLOCK; }

 private:
  std::string action_;
  int error_;
};

// Holds the lock on `path` (created when missing) for the object's lifetime
// and removes the file when it lets go. Throws LockFileError when the file
// cannot be created, or Busy() when another process, or another LockFile of
// this one, holds it.
class LockFile {
 public:
  explicit LockFile(std::string path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace tovrel
