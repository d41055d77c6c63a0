// The memory the searches take, read from the peak resident size of the real
// program run as a child: a long narrow box stays within the figure that
// docs/orphan.md gives, with and without a parent written out, and a box whose
// solver would not fit the memory a search may take is refused at once, with
// the box, the estimate and the limit, by every command that asks a solver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "NextGeneration.h"
#include "Program.h"
#include "TestSupport.h"
#include "common/PatternFile.h"

namespace tovrel {
namespace {

using test::Program;
using test::TempDir;

// The figure docs/orphan.md gives for a box whose smaller side is at most 8.
constexpr size_t NarrowBoxBytes = size_t(64) << 20;

// The next generation of random cells: a box that has a parent, which the
// bitset pass can only tell at its last row.
std::string ChildRle(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(height + 2));
  for (uint8_t& cell : gen0) cell = rng() % 2;
  return RleText(width, height, test::NextGeneration(width, height, gen0));
}

struct NarrowCase {
  const char* name;
  int width, height;
  bool witness;
};

class NarrowBoxMemory : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowBoxMemory, StaysWithinTheFigureGiven) {
  const NarrowCase& c = GetParam();
  TempDir dir;
  dir.Write("box.rle", ChildRle(c.width, c.height, 1));
  std::vector<std::string> args = {"orphan", dir.File("box.rle")};
  if (c.witness) args.insert(args.end(), {"--witness", dir.File("parent.rle")});
  Program orphan(args, dir.File("out"), dir.File("err"));
  const int status = orphan.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::ReadAll(dir.File("err"));
  EXPECT_EQ(test::ReadAll(dir.File("out")), "has a predecessor\n");
  EXPECT_LE(orphan.PeakBytes(), NarrowBoxBytes);
}

INSTANTIATE_TEST_SUITE_P(Boxes, NarrowBoxMemory,
                         ::testing::Values(NarrowCase{"Tall", 8, 1500, false},
                                           NarrowCase{"TallWithParent", 8, 1500, true},
                                           NarrowCase{"WideWithParent", 1500, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under an address-space limit of 1 GiB a search may take 512 MiB: the solver
// of a 200 x 200 box needs more, and so do two hunt jobs' solvers of a
// 100 x 100 template (one alone would fit).
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" and "TEMPLATE" stand for the files' paths
  const char* box;
  const char* jobs;  // what the message says of the jobs, if anything
};

class TooLargeForTheSolver : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TooLargeForTheSolver, IsRefusedBeforeItIsBuilt) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  dir.Write("box.rle", ChildRle(200, 200, 2));
  std::string rows;
  for (int row = 0; row < 100; ++row)
    rows += std::string(row == 50 ? "?" : ".") + std::string(99, '.') + "\n";
  dir.Write("t.txt", rows);
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "FILE" ? dir.File("box.rle") : a == "TEMPLATE" ? dir.File("t.txt") : a);
  Program program(args, dir.File("out"), dir.File("err"), size_t(1) << 30);
  // "-" reads the box on standard input; the other cases read no input, and
  // may have ended before it could be written.
  if (std::find(c.args.begin(), c.args.end(), "-") != c.args.end())
    program.Send(test::ReadAll(dir.File("box.rle")));
  program.CloseInput();
  const int status = program.Wait();
  const std::string err = test::ReadAll(dir.File("err"));
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  EXPECT_EQ(test::ReadAll(dir.File("out")), "");
  for (const std::string& part :
       {std::string(c.box), std::string(c.jobs), std::string("MiB"),
        std::string("more than the 512 MiB a search may take"), std::string("address-space limit")})
    EXPECT_NE(err.find(part), std::string::npos) << part << " not in: " << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  // Refused before the solver grew: the program's start-up alone.
  EXPECT_LT(program.PeakBytes(), size_t(100) << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TooLargeForTheSolver,
    ::testing::Values(RefusedCase{"Orphan", {"orphan", "FILE"}, "box.rle: the 200 x 200 box", ""},
                      RefusedCase{"Count", {"count", "FILE"}, "box.rle: the 200 x 200 box", ""},
                      // Standard input is named so in the message, as in every other.
                      RefusedCase{"OrphanOfStandardInput",
                                  {"orphan", "-"},
                                  "morvane orphan: standard input: the 200 x 200 box",
                                  ""},
                      RefusedCase{"CountOfStandardInput",
                                  {"count", "-"},
                                  "morvane count: standard input: the 200 x 200 box",
                                  ""},
                      RefusedCase{"HuntJobs",
                                  {"hunt", "--template", "TEMPLATE", "--jobs", "2"},
                                  "the 100 x 100 box",
                                  "each of its 2 jobs"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
