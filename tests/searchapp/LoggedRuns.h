// Reading the search tool's run log back in tests: the fields of a line, and
// the run's cells and count worked out independently of the code that wrote it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LogFixtures.h"
#include "counters/ExactCount.h"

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

// The text of a find that a hunt could not write and printed whole on
// standard error (`err`): the lines after the one saying so, up to the next
// message; empty when there is none.
inline std::string UnwrittenFind(const std::string& err) {
  const std::string intro = "could not be written, so here it is whole:\n";
  const size_t begin = err.find(intro);
  if (begin == std::string::npos) return "";
  const size_t from = begin + intro.size();
  const size_t end = err.find("\nmorvane hunt: ", from);
  return err.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The decisions of a logged run, worked out without the search tool's engine:
// the first `cells` cells of the spiral, each taking the value of the pattern
// bit of the slot that the converter tests' own table gives it.
inline std::vector<Decision> LoggedDecisions(const LoggedRun& run) {
  static const std::vector<quibbet::testing::Cell> slots = quibbet::testing::SimulatedSlotCells();
  std::vector<Decision> decisions;
  for (const quibbet::testing::Cell& cell : quibbet::testing::SpiralCells(run.cells)) {
    const size_t slot = size_t(std::find(slots.begin(), slots.end(), cell) - slots.begin());
    const char digit = run.pattern.at(slot / 4);
    const int d = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    decisions.push_back({cell.first, cell.second, (d >> (slot % 4)) & 1});
  }
  return decisions;
}

// The parent count of a logged run by the frontier counter, which shares no
// code with the record lists that produced the logged count.
inline int64_t Recount(const LoggedRun& run) {
  return int64_t(CountParents(LoggedDecisions(run)));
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
