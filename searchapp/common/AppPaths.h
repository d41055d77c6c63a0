// Files that live beside the search tool's executable.
#pragma once

#include <string>

namespace tovrel {

// The running executable's path.
std::string ExecutablePath();
// `path` with its extension (if any) replaced by `extension` (".ini", ".log").
std::string ReplaceExtension(const std::string& path, const std::string& extension);
std::string SettingsFileName();
std::string DefaultLogFileName();

}  // namespace tovrel
