#include "TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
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

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason) {
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isDir()) {
    reason = "it is a directory";
    return false;
  }
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString().toStdString();
    return false;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    reason = file.errorString().toStdString();
    return false;
  }
  bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return true;
}

bool ReadStandardInput(std::string& bytes, std::string& reason) {
  QFile input;
  if (!input.open(stdin, QIODevice::ReadOnly)) {
    reason = input.errorString().toStdString();
    return false;
  }
  const QByteArray data = input.readAll();
  if (input.error() != QFileDevice::NoError) {
    reason = input.errorString().toStdString();
    return false;
  }
  bytes.assign(data.constData(), static_cast<size_t>(data.size()));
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
