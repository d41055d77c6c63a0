// Files that live beside the search tool's executable, or in the user's own
// directories when the program is installed where its user cannot write.
#pragma once

#include <string>

namespace tovrel {

// The running executable's path.
std::string ExecutablePath();
// `path` with its extension (if any) replaced by `extension` (".ini", ".log").
std::string ReplaceExtension(const std::string& path, const std::string& extension);
// The settings file: the one beside the executable when it is there, else the
// user's $XDG_CONFIG_HOME/morvane/morvane.ini (~/.config/...) when that is
// there, else the one beside the executable, which the defaults stand for.
std::string SettingsFileName();
// The run log: beside the executable while that can be written, else in the
// user's $XDG_DATA_HOME/morvane (~/.local/share/morvane), which is made when
// missing.
std::string DefaultLogFileName();

}  // namespace tovrel
