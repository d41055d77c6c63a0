// Path helpers for the work directory and the files the programs write there.
#pragma once

#include <string>

namespace tovrel {

// `name` inside `dir`; `name` alone when `dir` is empty or ".".
std::string JoinPath(const std::string& dir, const std::string& name);

// `dir` as messages name it: absolute and normalised, or as given when it
// cannot be made absolute.
std::string ShownDir(const std::string& dir);

}  // namespace tovrel
