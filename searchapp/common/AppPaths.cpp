/*
 * Names the settings and log files by swapping the extension of the running executable's path:
 * /opt/morvane gives /opt/morvane.ini and /opt/morvane.log.
 */
#include "common/AppPaths.h"

#include <filesystem>

namespace tovrel {

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // With the link unreadable, the bare name makes the derived files relative to the current
  // directory.
  return ec ? std::string("morvane") : path.string();
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  return std::filesystem::path(path).replace_extension(extension).string();
}

std::string SettingsFileName() {
  return ReplaceExtension(ExecutablePath(), ".ini");
}
std::string DefaultLogFileName() {
  return ReplaceExtension(ExecutablePath(), ".log");
}

}  // namespace tovrel
