// `morvane hunt`: its options, the files it writes and the orphans kept from
// earlier hunts, each checked by the direct column-pair transfer of the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ColumnTransfer.h"
#include "HuntCommand.h"
#include "LoggedRuns.h"
#include "PatternFile.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

ColumnPattern ByColumns(const Pattern& p) {
  ColumnPattern out{p.height, std::vector<uint32_t>(size_t(p.width), 0)};
  for (int col = 0; col < p.width; ++col)
    for (int row = 0; row < p.height; ++row)
      if (p.At(col, row)) out.columns[size_t(col)] |= 1u << row;
  return out;
}

struct BadOption {
  std::vector<std::string> args;
  const char* mentions;
};

class HuntBadOptions : public ::testing::TestWithParam<BadOption> {};

TEST_P(HuntBadOptions, GiveOneLineAndStatus2BeforeAnythingRuns) {
  TempDir dir;
  std::vector<std::string> args = {"--out", dir.File("finds")};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt(args, out, err), 2);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(dir.File("finds")));
}

INSTANTIATE_TEST_SUITE_P(
    Options, HuntBadOptions,
    ::testing::Values(BadOption{{}, "--height"}, BadOption{{"--height", "4"}, "--height"},
                      BadOption{{"--height", "11"}, "--height"},
                      BadOption{{"--height", "six"}, "six"},
                      BadOption{{"--height", "6", "--max-width", "0"}, "--max-width"},
                      BadOption{{"--height", "6", "--seconds", "-1"}, "--seconds"},
                      BadOption{{"--height", "6", "--jobs", "0"}, "--jobs"},
                      BadOption{{"--height", "6", "--seed"}, "needs a value"},
                      BadOption{{"--height", "6", "--beam", "3"}, "unknown"}));

// A log that cannot be written stops the hunt before it starts, with one
// message naming the log.
TEST(HuntCommandTest, AnUnwritableLogIsReportedBeforeHunting) {
  TempDir dir;
  const std::string log = dir.File("missing/hunt.log");
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--height", "6", "--seconds", "30", "--out", dir.File("finds"), "--log", log},
                    out, err),
            1);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  EXPECT_NE(message.find(log), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST(HuntCommandTest, HelpPrintsUsage) {
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("--height H"), std::string::npos);
}

// Whatever a short hunt writes is an orphan no higher than asked for, with
// the header and comment lines describing it, one stdout and log line each,
// the log's lines ended by CR LF like the run log's.
TEST(HuntCommandTest, EveryWrittenPatternIsAnOrphan) {
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(RunHunt({"--height", "6", "--seconds", "4", "--seed", "1", "--out", dir.File("finds"),
                     "--log", dir.File("hunt.log")},
                    out, err),
            0)
      << err.str();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("finds"))) {
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const Pattern p = ParsePattern(text.str(), entry.path().string());
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(
        name.rfind("orphan-" + std::to_string(p.height) + "x" + std::to_string(p.width) + "-", 0),
        0u);
    EXPECT_NE(text.str().find("x = " + std::to_string(p.width) +
                              ", y = " + std::to_string(p.height) + ", rule = B3/S23"),
              std::string::npos);
    EXPECT_NE(text.str().find("#C seed 1\n"), std::string::npos);
    EXPECT_LE(p.height, 6);
    const ColumnPattern columns = ByColumns(p);
    EXPECT_TRUE(test::IsOrphanDirectly(columns.height, columns.columns)) << name;
    EXPECT_NE(out.str().find(name), std::string::npos);
  }
  std::ifstream log(dir.File("hunt.log"));
  int logLines = 0;
  for (std::string line; std::getline(log, line);) {
    ++logLines;
    EXPECT_TRUE(line.ends_with('\r')) << "not ended by CR LF: " << line;
  }
  EXPECT_EQ(logLines, files);
  EXPECT_NE(out.str().find("hunt ended after"), std::string::npos);
}

// Orphans kept from earlier hunts: the direct transfer, the program's column
// sets and its frontier counter all find no parent, and without the last
// column both counters find parents again.
class KeptOrphans : public ::testing::TestWithParam<const char*> {};

TEST_P(KeptOrphans, HaveNoParentByEveryCounter) {
  const ColumnPattern p = ByColumns(ParsePattern(GetParam(), "fixture"));
  EXPECT_TRUE(test::IsOrphanDirectly(p.height, p.columns));
  OrphanCheck check;
  EXPECT_TRUE(check.IsOrphan(p));
  EXPECT_EQ(FrontierParents(p), "0");
  ColumnPattern shorter{p.height, {p.columns.begin(), p.columns.end() - 1}};
  EXPECT_FALSE(check.IsOrphan(shorter));
  EXPECT_NE(FrontierParents(shorter), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, KeptOrphans,
    ::testing::Values(
        // 6 x 37, 153 cells
        "x = 37, y = 6, rule = B3/S23\n"
        "3obob4ob3ob6obob4obob3obo$bobob3ob3ob5obob3ob4obo2b4o$ob4o2b3ob3ob3obo\n"
        "2b3obobobo2bobo$3ob3obob3ob3ob2o2bob3ob3ob5o$2b3ob4ob5o2bob2o2bobob2ob\n"
        "4obo$4b4ob3ob7ob3obob5ob3o!\n",
        // 6 x 26, 95 cells: the narrowest of height 6 found so far
        "x = 26, y = 6, rule = B3/S23\n"
        "bo2b3ob3ob3obob3obobo$4obobobobobobob3obobobo$bob3o2b3o2b3obo3b2o$obob\n"
        "ob3ob3ob3obob5o$b5ob5o2bobo2bob2obo$obobob2obob3ob6o2bo!\n",
        // 7 x 17, 73 cells: the smallest box found so far
        "x = 17, y = 7, rule = B3/S23\n"
        "b4obob3o2b4o$o2bob3o2b3obo$b2obo2bobobo2bobo$ob3ob3obo2b3o$b5o2b2o2bo\n"
        "2bo$bobobobob3obobo$3ob6ob6o!\n",
        // 8 x 15, 78 cells
        "x = 15, y = 8, rule = B3/S23\n"
        "5ob3ob2ob2o$bob3obobob3o$obo2b3o2b4o$b2ob3ob3obobo$ob3ob2ob3obo$bob3ob\n"
        "3o2bo$b3ob3obobob2o$2ob3ob4obo!\n"));

TEST(HuntCommandTest, JobsRunWithConsecutiveSeeds) {
  TempDir dir;
  std::string output;
  const std::string command = std::string(MORVANE_EXE) + " hunt --height 6 --seconds 2 --jobs 2 " +
                              "--seed 40 --out " + dir.File("finds");
  ASSERT_EQ(test::RunCommand(command, output), 0) << output;
  EXPECT_NE(output.find("job 1: hunt ended"), std::string::npos) << output;
  EXPECT_NE(output.find("job 2: hunt ended"), std::string::npos) << output;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("finds"))) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().find("#C seed 41\n") != std::string::npos ||
                text.str().find("#C seed 42\n") != std::string::npos);
  }
}

}  // namespace
}  // namespace tovrel
