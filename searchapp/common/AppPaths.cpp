/*
 * Works out where the settings file and the run log are, starting from the executable's own path
 * and turning to the user's directories when that place does not serve. Both names keep the
 * executable's file name, so a renamed program looks for files of its new name.
 */
#include "common/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tovrel {

namespace fs = std::filesystem;

namespace {

// The user's directory that the environment variable `variable` names, or
// `fallback` below $HOME, with morvane's folder in it; none without either.
std::optional<fs::path> UserDirectory(const char* variable, const char* fallback) {
  const char* named = std::getenv(variable);
  // Only an absolute path counts; an empty or relative value falls through to $HOME.
  if (named && named[0] == '/') return fs::path(named) / "morvane";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / fallback / "morvane";
  return std::nullopt;
}

// Whether the file can be written, or made in its directory when missing.
bool CanWrite(const fs::path& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0;
  // A bare file name has no parent path and is looked up in the current directory.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  return ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

std::string ExecutablePath() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  // Without the link, the bare name makes the files beside it relative to the current directory.
  return ec ? std::string("morvane") : path.string();
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  return fs::path(path).replace_extension(extension).string();
}

std::string SettingsFileName() {
  const fs::path beside = ReplaceExtension(ExecutablePath(), ".ini");
  std::error_code ec;
  if (fs::exists(beside, ec)) return beside.string();
  const auto config = UserDirectory("XDG_CONFIG_HOME", ".config");
  if (config && fs::exists(*config / beside.filename(), ec))
    return (*config / beside.filename()).string();
  return beside.string();
}

std::string DefaultLogFileName() {
  const fs::path beside = ReplaceExtension(ExecutablePath(), ".log");
  if (CanWrite(beside)) return beside.string();
  const auto data = UserDirectory("XDG_DATA_HOME", ".local/share");
  if (!data) return beside.string();
  std::error_code ec;
  // An error is not reported here; RunSearch finds it when it checks the log.
  fs::create_directories(*data, ec);
  return (*data / beside.filename()).string();
}

}  // namespace tovrel
