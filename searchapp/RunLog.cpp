/*
 * Builds text lines for a run log and appends them under an exclusive file lock, so that processes
 * sharing one log take turns. AppendRunLog asks its callback for the line, and puts that line into
 * each RunLogError so the caller still has it.
 */
#include "RunLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Global.h"

namespace tovrel {

// The date and time take the locale's forms. At exactly 00:00:00 the time is left out.
std::string DateTimeText(const std::tm& local) {
  char buffer[128];
  std::string text;
  if (std::strftime(buffer, sizeof buffer, "%x", &local)) text = buffer;
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
    if (std::strftime(buffer, sizeof buffer, "%X", &local)) text += std::string(" ") + buffer;
  }
  return text;
}

// Packs 196 slots into 49 digits, lowest slot in the lowest bit: slots 0 and 2 alone make the
// first digit HexDigits[5].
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

void AppendRunLog(const std::string& path, const std::function<std::string()>& buildLine) {
  auto fail = [&](const std::string& action, int error) {
    throw RunLogError("Run log " + path + ": cannot " + action + ": " + std::strerror(error),
                      buildLine());
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail("open", errno);
  if (::flock(fd, LOCK_EX) != 0) {
    int error = errno;
    ::close(fd);
    fail("lock", error);
  }
  // Built only once the lock is held, so a callback that reads the clock gives the time of
  // writing, not of waiting.
  const std::string line = buildLine();
  ssize_t written;
  do written = ::write(fd, line.data(), line.size());
  while (written < 0 && errno == EINTR);
  // Saved here because close may overwrite errno.
  const int writeError = errno;
  if (written == ssize_t(line.size())) {
    if (::close(fd) != 0)
      throw RunLogError("Run log " + path + ": cannot write: " + std::strerror(errno), line);
    return;
  }
  ::close(fd);
  if (written >= 0) throw RunLogError("Run log " + path + ": the line was cut short", line);
  throw RunLogError("Run log " + path + ": cannot write: " + std::strerror(writeError), line);
}

}  // namespace tovrel
