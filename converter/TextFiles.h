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
// Reads all of standard input, in the same way.
bool ReadStandardInput(std::string& bytes, std::string& reason);

// Writes `bytes` to `path`; on failure returns false and sets `reason`.
// A new name or an existing regular file is replaced through a temporary file,
// so a failed write leaves an existing file intact. An existing character
// device or FIFO (a terminal, /dev/null, a pipe to another program) is written
// in place and never replaced; a directory, block device or socket is refused.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason);

// True when both paths name one existing file: the same device and inode,
// symbolic links followed, however the paths are spelt.
bool IsSameFile(const std::string& a, const std::string& b);
// True when `path` names the file standard input reads.
bool IsStandardInput(const std::string& path);

}  // namespace quibbet
