#include "records/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tovrel {

LockFileError::LockFileError(const std::string& action, int error)
    : std::runtime_error("cannot " + action + ": " + std::strerror(error)),
      action_(action),
      error_(error) {}

// The lock file is removed by the process that gives up the lock, while it
// still holds it. A process starting at that moment may already have opened
// the old file and then gets its lock once it is unlinked; so after taking
// the lock it checks that the file it locked is still the one of that name,
// and starts over with a new file otherwise. Two processes never both hold
// the lock, and no lock file is left behind.
LockFile::LockFile(std::string path) : path_(std::move(path)) {
  for (;;) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw LockFileError("create the lock file", errno);
    struct stat locked {
    }, named{};
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &locked) != 0) {
      const int error = errno;
      ::close(fd_);
      throw LockFileError("lock", error);
    }
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino)
      return;
    ::close(fd_);
  }
}

LockFile::~LockFile() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace tovrel
