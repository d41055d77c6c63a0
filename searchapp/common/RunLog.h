// The run log: one text line per finished automatic run, appended to a file
// that the log converter reads.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

#include "records/SlotSet.h"

namespace tovrel {

struct LogLineInputs {
  bool autoCorrect = false;
  bool randCorrect = false;
  int from = 0;
  int to = 0;
  int32_t decidedCells = 0;  // OnCount + OffCount
  int64_t parentCount = 0;
  SlotSet valueSet;  // decided ON cells by slot
};

// The locale's short date, a blank and its long time; the blank and the time
// are left out at exactly 00:00:00.
std::string DateTimeText(const std::tm& local);
// The 49 hexadecimal digits of slots 0..195, four per digit, lowest slot in
// the least significant bit.
std::string PatternField(const SlotSet& valueSet);
// The whole line, CR LF included.
std::string BuildLogLine(const LogLineInputs& inputs, const std::tm& local);

class RunLogError : public std::runtime_error {
 public:
  RunLogError(const std::string& message, std::string line)
      : std::runtime_error(message), line_(std::move(line)) {}
  // The line that could not be written, so the caller can keep it.
  const std::string& Line() const { return line_; }

 private:
  std::string line_;
};

// Writes bytes to an open file descriptor as ::write does: the count written,
// or -1 with errno set. Tests put one in that cuts the write short.
using LogWriter = std::function<ssize_t(int fd, const void* data, size_t bytes)>;

// Opens the log for appending, creating it empty when it is missing, and
// closes it again: a search checks this before its first run. Throws
// std::runtime_error naming the file and the reason (a missing directory, a
// directory in its place, a read-only file system).
void CheckRunLog(const std::string& path);

// Appends one line built by `buildLine` once the file is open (so its time is
// the time of writing). Under an exclusive advisory lock, so processes sharing
// the log never interleave: when the log does not end in CR LF (a line cut
// short earlier), CR LF goes first so the new line starts a line of its own;
// when the write fails part way, the file is cut back to its length before
// the write. Throws RunLogError naming the file and the reason.
void AppendRunLog(const std::string& path, const std::function<std::string()>& buildLine,
                  const LogWriter& write = ::write);

// The current local time.
std::tm LocalNow();

}  // namespace tovrel
