// Reading the search tool's run log back in tests: the fields of a line, and
// the run replayed on a fresh engine so its count and cells can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TovrelEngine.h"

namespace tovrel::test {

// The run log's fields read from the end of a line: decided cells, parent
// count and the pattern field.
struct LoggedRun {
  int cells;
  int64_t parents;
  std::string pattern;
};

inline LoggedRun ParseLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  const size_t n = tokens.size();
  return {std::stoi(tokens[n - 3]), std::stoll(tokens[n - 2]), tokens[n - 1]};
}

// The whole content of a file the program wrote; empty when it is missing.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Replays a logged run on a fresh engine: the spiral's cells in order, each
// taking the value of the pattern bit of the slot it is given. Returns the
// parent count; `on` receives the cells decided ON.
inline int64_t Replay(const LoggedRun& run, std::vector<BoardPos>* on = nullptr) {
  TempDir dir;
  TovrelEngine engine(EngineConfig{dir.Str(), BufferSettings{}, nullptr});
  for (int i = 0; i < run.cells; ++i) {
    const BoardPos p = SpiralOrder[i];
    int slot = engine.Table().FindCell(p.col, p.row);
    if (slot < 0)
      for (slot = 0; engine.Table().UsedSet.Test(slot);) ++slot;
    const char digit = run.pattern.at(size_t(slot / 4));
    const int d = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    const int value = (d >> (slot % 4)) & 1;
    EXPECT_EQ(engine.SetCell(p.col, p.row, value), Outcome::Decided);
    if (value && on) on->push_back(p);
  }
  return engine.ParentCount();
}

// Runs a shell command; returns its exit status and everything it printed.
inline int RunCommand(const std::string& command, std::string& output) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  return ::pclose(pipe);
}

}  // namespace tovrel::test
