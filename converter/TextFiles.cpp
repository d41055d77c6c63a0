#include "TextFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quibbet {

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

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason) {
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isDir()) {
    reason = "it is a directory";
    return false;
  }
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    reason = file.errorString().toStdString();
    return false;
  }
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    reason = file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace quibbet
