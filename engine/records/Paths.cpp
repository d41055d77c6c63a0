/*
 * Joins, displays and resolves paths; a filesystem error yields the path as far as known, not an
 * exception.
 */
#include "records/Paths.h"

#include <filesystem>
#include <system_error>

#include "records/Global.h"

namespace tovrel {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ShownDir(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  // Normalising is textual, so "x/.." vanishes even where x is a link.
  return ec ? dir : absolute.lexically_normal().string();
}

std::string ResolvedPath(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p = path;
  std::error_code ec;
  for (int links = 0; links < MaxLinksFollowed && fs::is_symlink(fs::symlink_status(p, ec));
       ++links) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: a/x pointing to b gives a/b.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p.string();
}

}  // namespace tovrel
