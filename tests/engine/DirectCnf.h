// An independent check of parent questions by the `cadical` program: the
// question as a CNF written here, one variable per generation-0 cell of the
// box and its ring, and per box cell with a requirement one clause against
// every assignment of its 3 x 3 block that gives the wrong next state.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tovrel::test {

constexpr const char* CadicalProgram = "/usr/bin/cadical";

// `target`: width * height cells row by row, 0, 1 or -1 (no requirement).
inline std::string DirectCnf(int width, int height, const std::vector<int8_t>& target) {
  const int g = width + 2;
  auto var = [&](int row, int col) { return row * g + col + 1; };
  std::string clauses;
  size_t count = 0;
  for (int row = 1; row <= height; ++row)
    for (int col = 1; col <= width; ++col) {
      const int want = target[size_t((row - 1) * width + col - 1)];
      if (want < 0) continue;
      for (int a = 0; a < 512; ++a) {
        const int centre = a >> 4 & 1, live = std::popcount(unsigned(a)) - centre;
        if ((live == 3 || (centre && live == 2)) == (want == 1)) continue;
        for (int k = 0; k < 9; ++k) {
          const int v = var(row - 1 + k / 3, col - 1 + k % 3);
          clauses += std::to_string((a >> k & 1) ? -v : v) + ' ';
        }
        clauses += "0\n";
        ++count;
      }
    }
  return "p cnf " + std::to_string(g * (height + 2)) + " " + std::to_string(count) + "\n" + clauses;
}

// True when the program finds the CNF satisfiable (a parent exists), false
// when it proves it unsatisfiable; nothing when the program is missing or
// fails.
inline std::optional<bool> CadicalSatisfiable(const std::string& cnf,
                                              const std::filesystem::path& dir) {
  if (::access(CadicalProgram, X_OK) != 0) return std::nullopt;
  const std::filesystem::path file = dir / "question.cnf";
  std::ofstream(file) << cnf;
  const std::string command = std::string(CadicalProgram) + " -q " + file.string() + " > /dev/null";
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 10) return true;
  if (code == 20) return false;
  return std::nullopt;
}

}  // namespace tovrel::test
