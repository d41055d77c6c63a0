#include "TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quibbet {

namespace {

std::string SystemReason(int error) {
  return std::strerror(error);
}

bool WriteAll(int fd, const std::string& bytes, std::string& reason) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = SystemReason(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces a regular file (or creates a new one) through a temporary file in
// the same directory that is renamed over the target once fully written. The
// bytes go straight to the temporary file's descriptor: commit() does not
// notice when emptying Qt's own write buffer fails (a full disk, a file size
// limit) and would put the short file in the target's place. A failed write
// names its reason here, and the unfinished temporary file is discarded.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& reason) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    reason = file.errorString().toStdString();
    return false;
  }
  if (!WriteAll(file.handle(), bytes, reason)) return false;
  if (!file.commit()) {
    reason = file.errorString().toStdString();
    return false;
  }
  return true;
}

// Writes into an existing device or FIFO without replacing it. The open does
// not block, so a FIFO that no program reads fails at once instead of hanging.
bool WriteInPlace(const std::string& path, const std::string& bytes, std::string& reason) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = errno == ENXIO ? "it is a FIFO that no program is reading" : SystemReason(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Replaced by a regular file since it was looked at: treat it as one.
    ::close(fd);
    return ReplaceFile(path, bytes, reason);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  if (!ok) reason = SystemReason(errno);
  ok = ok && WriteAll(fd, bytes, reason);
  if (::close(fd) != 0 && ok) {
    reason = SystemReason(errno);
    ok = false;
  }
  return ok;
}

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode)) return "it is a character device";
  if (S_ISBLK(mode)) return "it is a block device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is a special file";
}

// Opens a regular file for reading, or returns -1 and sets `reason`. Anything
// else is refused before it is opened, since reading a FIFO or a device could
// block or never end; the open does not block, and the file is checked again
// once open in case it was replaced meanwhile.
int OpenRegularFile(const std::string& path, struct stat& st, std::string& reason) {
  if (::stat(path.c_str(), &st) != 0) {
    reason = SystemReason(errno);
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      reason = SystemReason(errno);
      return -1;
    }
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
  }
  reason = FileKind(st.st_mode) + ", not a regular file";
  return -1;
}

struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads `fd` to its end in blocks, handing each to `take`, which returns false
// to stop. False, with `reason`, when a read fails.
template <typename Take>
bool ReadBlocks(int fd, Take take, std::string& reason) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = SystemReason(errno);
      return false;
    }
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return true;
  }
}

void DropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes.substr(start, end - start));
    start = next;
  }
  return lines;
}

std::string NotTextReason(std::string_view bytes, int64_t start) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r') continue;
    char hex[5];
    std::snprintf(hex, sizeof hex, "0x%02X", c);
    return "it is not a text file: byte " + std::to_string(start + static_cast<int64_t>(i) + 1) +
           " is " + hex + ", a control character that no log holds";
  }
  return {};
}

bool ReadShownLog(const std::string& path, std::string& bytes, std::string& reason) {
  const std::string elsewhere = "; quibbet show and export read a log of any size";
  struct stat st {};
  const Closer file{OpenRegularFile(path, st, reason)};
  if (file.fd < 0) return false;
  const std::string tooLarge = "it has more than the " + std::to_string(MaxShownLogBytes >> 20) +
                               " MiB that the window holds" + elsewhere;
  if (st.st_size > MaxShownLogBytes) {
    reason = tooLarge;
    return false;
  }
  bytes.clear();
  int64_t lineEnds = 0;
  const bool read = ReadBlocks(
      file.fd,
      [&](std::string_view block) {
        reason = NotTextReason(block, static_cast<int64_t>(bytes.size()));
        lineEnds += std::count(block.begin(), block.end(), '\n');
        if (reason.empty() && lineEnds > MaxShownLogLines)
          reason = "it has more than the " + std::to_string(MaxShownLogLines) +
                   " lines that the window holds" + elsewhere;
        if (reason.empty() && static_cast<int64_t>(bytes.size() + block.size()) > MaxShownLogBytes)
          reason = tooLarge;  // it grew while being read
        if (!reason.empty()) return false;
        bytes.append(block);
        return true;
      },
      reason);
  return read && reason.empty();
}

bool FindLogLine(const std::string& path, int64_t number, LogLineSearch& result,
                 std::string& reason) {
  struct stat st {};
  const Closer file{path.empty() ? -1 : OpenRegularFile(path, st, reason)};
  if (!path.empty() && file.fd < 0) return false;
  result = {};
  int64_t offset = 0;
  bool openLine = false;  // bytes read since the last line end
  const bool read = ReadBlocks(
      path.empty() ? STDIN_FILENO : file.fd,
      [&](std::string_view block) {
        reason = NotTextReason(block, offset);
        if (!reason.empty()) return false;
        offset += static_cast<int64_t>(block.size());
        for (size_t start = 0; start < block.size();) {
          const size_t end = block.find('\n', start);
          if (result.lines + 1 == number) {
            result.line.append(
                block.substr(start, end == std::string_view::npos ? end : end - start));
            // One more byte for the CR of a CR LF line end.
            if (result.line.size() > MaxLogLineBytes + 1) {
              reason = "line " + std::to_string(number) + " has more than " +
                       std::to_string(MaxLogLineBytes) + " bytes, more than any log line";
              return false;
            }
          }
          openLine = end == std::string_view::npos;
          if (openLine) break;
          if (++result.lines == number) {
            result.found = true;
            return false;
          }
          start = end + 1;
        }
        return true;
      },
      reason);
  if (!read || !reason.empty()) return false;
  if (!result.found && openLine && ++result.lines == number) result.found = true;
  if (result.found) DropCarriageReturn(result.line);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
    return ReplaceFile(path, bytes, reason);
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return WriteInPlace(path, bytes, reason);
  if (S_ISDIR(st.st_mode))
    reason = "it is a directory";
  else if (S_ISBLK(st.st_mode))
    reason = "it is a block device, which is never written";
  else
    reason = "it is a socket, which is never written";
  return false;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsStandardInput(const std::string& path) {
  struct stat sa {
  }, sb{};
  return ::fstat(STDIN_FILENO, &sa) == 0 && ::stat(path.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quibbet
