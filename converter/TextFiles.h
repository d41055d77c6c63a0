// Reading a run log and writing a Life file, with errors that name the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quibbet {

// The lines of a text file: split at LF, a CR before the LF dropped; a line
// break at the very end does not start another line.
std::vector<std::string> SplitLines(std::string_view bytes);

// The window holds a whole log: at most this many bytes and lines (about
// 650,000 runs; such a log takes the window some 300 MB and two seconds to
// load). The sub-commands read a log of any size as a stream.
constexpr int64_t MaxShownLogBytes = int64_t(64) << 20;
constexpr int64_t MaxShownLogLines = 1'000'000;
// The longest line taken for decoding: a run-log line has about 100 bytes, a
// hunt's line a few hundred.
constexpr size_t MaxLogLineBytes = size_t(64) << 10;

// Empty when `bytes` can be a run log's text; otherwise why not, naming the
// first control byte (other than tab, CR and LF) and its offset from the
// start of the file, which is `start` for the first of these bytes.
std::string NotTextReason(std::string_view bytes, int64_t start = 0);

// Reads a whole log for the window; on failure returns false and sets
// `reason`. Only a regular text file within the limits above is read: a
// directory, FIFO, device or socket is refused before it is opened, so that
// reading never blocks or runs without end.
bool ReadShownLog(const std::string& path, std::string& bytes, std::string& reason);

// One line of a log read as a stream, from a regular file by name or from
// standard input ("" as the path): `found` with the line (without its line
// end) when the log has line `number` (from 1), otherwise the count of its
// lines. Reading stops at that line. False, with `reason`, when the log cannot
// be read, is not a regular file or not text, or the line is longer than
// MaxLogLineBytes.
struct LogLineSearch {
  bool found = false;
  std::string line;
  int64_t lines = 0;
};
bool FindLogLine(const std::string& path, int64_t number, LogLineSearch& result,
                 std::string& reason);

// Writes `bytes` to `path`; on failure returns false and sets `reason`.
// A new name or an existing regular file is replaced through a temporary file,
// so a failed write leaves an existing file intact. An existing character
// device or FIFO (a terminal, /dev/null, a pipe to another program) is written
// in place and never replaced; a directory, block device or socket is refused.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason);

// True when both paths name one existing file: the same device and inode,
// symbolic links followed, however the paths are spelt.
bool IsSameFile(const std::string& a, const std::string& b);
// True when `path` names the file standard input reads.
bool IsStandardInput(const std::string& path);

}  // namespace quibbet
