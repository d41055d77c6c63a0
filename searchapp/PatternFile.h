// Reading one Life pattern for `morvane count`: RLE, plain text (.cells) or
// Life 1.05. The result is the pattern's declared W x H box with its live cells.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tovrel {

class PatternError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Pattern {
  int width = 0;
  int height = 0;
  std::vector<bool> live;  // row-major, width * height
  bool At(int col, int row) const { return live[size_t(row) * width + col]; }
};

// Parses the text of a pattern file; `name` is used in error messages.
Pattern ParsePattern(const std::string& text, const std::string& name);
// Reads and parses a file; throws PatternError naming the file and the problem.
Pattern ReadPatternFile(const std::string& path);

}  // namespace tovrel
