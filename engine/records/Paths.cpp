/*
 * Builds path strings without checking that the paths exist.
 */
#include "records/Paths.h"

#include <filesystem>
#include <system_error>

namespace tovrel {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ShownDir(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  // Folding ".." is purely textual, so a symbolic link before it is not followed.
  return ec ? dir : absolute.lexically_normal().string();
}

}  // namespace tovrel
