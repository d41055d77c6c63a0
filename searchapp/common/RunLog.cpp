#include "common/RunLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "records/Global.h"

namespace tovrel {

std::string DateTimeText(const std::tm& local) {
  char buffer[128];
  std::string text;
  if (std::strftime(buffer, sizeof buffer, "%x", &local)) text = buffer;
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
    if (std::strftime(buffer, sizeof buffer, "%X", &local)) text += std::string(" ") + buffer;
  }
  return text;
}

std::string PatternField(const SlotSet& valueSet) {
  std::string field(49, '0');
  for (int i = 0; i < 49; ++i) {
    int d = 0;
    for (int j = 0; j < 4; ++j)
      if (valueSet.Test(4 * i + j)) d |= 1 << j;
    field[i] = HexDigits[d];
  }
  return field;
}

std::string BuildLogLine(const LogLineInputs& in, const std::tm& local) {
  return DateTimeText(local) + (in.autoCorrect ? " A" : "  ") + (in.randCorrect ? "R" : " ") + " " +
         std::to_string(in.from) + " " + std::to_string(in.to) + " " +
         std::to_string(in.decidedCells) + " " + std::to_string(in.parentCount) + " " +
         PatternField(in.valueSet) + "\r\n";
}

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void CheckRunLog(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("Run log " + path +
                             ": cannot open for writing: " + std::strerror(errno));
  ::close(fd);
}

namespace {

// True when the file is empty or its last two bytes are CR LF.
bool EndsWithLineBreak(int fd, off_t length) {
  if (length == 0) return true;
  char tail[2] = {0, 0};
  if (length < 2 || ::pread(fd, tail, 2, length - 2) != 2) return false;
  return tail[0] == '\r' && tail[1] == '\n';
}

// Writes all of `text`; returns the bytes written, fewer than its size when a
// write failed (errno set, 0 for a write that made no progress).
size_t WriteAll(int fd, const std::string& text, const LogWriter& write) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      break;
    }
    done += size_t(n);
  }
  return done;
}

}  // namespace

void AppendRunLog(const std::string& path, const std::function<std::string()>& buildLine,
                  const LogWriter& write) {
  auto fail = [&](const std::string& reason, std::string line) {
    throw RunLogError("Run log " + path + ": " + reason, std::move(line));
  };
  // Read access too: the last two bytes tell whether the log ends in CR LF.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(std::string("cannot open: ") + std::strerror(errno), buildLine());
  // Closes the file on every way out; the lock goes with it.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  if (::flock(fd, LOCK_EX) != 0) {
    const int error = errno;
    fail(error == EINTR ? "interrupted while waiting for the lock"
                        : std::string("cannot lock: ") + std::strerror(error),
         buildLine());
  }
  const off_t length = ::lseek(fd, 0, SEEK_END);
  if (length < 0) fail(std::string("cannot find its end: ") + std::strerror(errno), buildLine());
  const std::string line = buildLine();
  const std::string text = EndsWithLineBreak(fd, length) ? line : "\r\n" + line;
  const size_t written = WriteAll(fd, text, write);
  if (written == text.size()) {
    closer.fd = -1;
    if (::close(fd) != 0) fail(std::string("cannot write: ") + std::strerror(errno), line);
    return;
  }
  const int error = errno;
  // A part of the line reached the file: cut it off, so the log keeps only
  // whole lines.
  if (written > 0 && ::ftruncate(fd, length) != 0)
    fail(std::string("the line was cut short and could not be removed: ") + std::strerror(errno),
         line);
  fail(error ? std::string("cannot write: ") + std::strerror(error) : "the line was cut short",
       line);
}

}  // namespace tovrel
