/*
 * Keeps one folder path in an INI file that each call opens afresh, so no state is held in memory
 * between calls.
 */
#include "RecentFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quibbet {

namespace {

const QString FolderKey = QStringLiteral("Dialogs/Folder");

QString StateFile() {
  // An unset variable gives an empty string, which is not absolute either, so it takes the default
  // too.
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only when it is an absolute path, as XDG asks.
  if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/quibbet/recent.ini");
}

}  // namespace

QString RecentFolder() {
  const QSettings settings(StateFile(), QSettings::IniFormat);
  const QString folder = settings.value(FolderKey).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

void RememberFolderOf(const QString& file) {
  QSettings settings(StateFile(), QSettings::IniFormat);
  settings.setValue(FolderKey, QFileInfo(file).absolutePath());
  settings.sync();
}

}  // namespace quibbet
