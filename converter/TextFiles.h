// Reading a run log and writing a Life file, with errors that name the reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quibbet {

// The lines of a text file: split at LF, a CR before the LF dropped; a line
// break at the very end does not start another line.
std::vector<std::string> SplitLines(std::string_view bytes);

// Reads a whole file; on failure returns false and sets `reason`.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason);

// Replaces a file with `bytes` through a temporary file, so a failed write
// leaves an existing file intact; on failure returns false and sets `reason`.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace quibbet
