// Path helpers for the work directory and the files the programs write there.
#pragma once

#include <string>

namespace tovrel {

// `name` inside `dir`; `name` alone when `dir` is empty or ".".
std::string JoinPath(const std::string& dir, const std::string& name);

// `dir` as messages name it: absolute and normalised, or as given when it
// cannot be made absolute.
std::string ShownDir(const std::string& dir);

// The file `path` names, its symbolic links followed (also a last one whose
// target does not exist yet): a name beside it (`path` + ".lock") is then
// the same file for every name of it. After MaxLinksFollowed links in a row
// the path is given as it then is, and opening it fails with the system's
// reason.
std::string ResolvedPath(const std::string& path);

}  // namespace tovrel
