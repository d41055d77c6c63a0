// `morvane hunt --max-area A`: the plan lets beam hunts take turns at the
// heights whose measured finds are near the area, in the order of their
// smallest finds, and searches the 10 x 10 class with rot90 symmetry when it
// fits; a run goes through its stages and names its smallest find.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "commands/HuntCommand.h"
#include "commands/MaxAreaHunt.h"

namespace tovrel {
namespace {

using test::TempDir;

// The plan as one line per stage: its arguments, and its seconds or "-".
std::vector<std::string> Stages(const std::vector<HuntStage>& plan) {
  std::vector<std::string> stages;
  for (const HuntStage& stage : plan) {
    std::string line;
    for (const std::string& a : stage.args) line += a + " ";
    stages.push_back(line + (stage.seconds ? std::to_string(*stage.seconds) : "-"));
  }
  return stages;
}

struct PlanCase {
  int area;
  std::vector<std::string> stages;
};

class MaxAreaPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MaxAreaPlanTest, TakesTheHeightsAndBoxesThatFitInTheirOrder) {
  EXPECT_EQ(Stages(PlanMaxArea(GetParam().area)), GetParam().stages);
}

const char* const Box10 = "--box 10x10 --symmetry rot90 -";

INSTANTIATE_TEST_SUITE_P(
    Areas, MaxAreaPlanTest,
    ::testing::Values(
        // No height's finds are near: the first height that fits.
        PlanCase{25, {"--height 5 --max-width 6 600"}},
        PlanCase{30, {"--height 6 --max-width 6 600"}},
        PlanCase{96,
                 {"--height 9 --max-width 11 600", "--height 8 --max-width 13 600",
                  "--height 10 --max-width 10 600", "--height 7 --max-width 14 600"}},
        PlanCase{100,
                 {"--height 9 --max-width 12 600", "--height 8 --max-width 13 600",
                  "--height 10 --max-width 11 600", "--height 7 --max-width 15 600", Box10}},
        PlanCase{112,
                 {"--height 9 --max-width 13 600", "--height 8 --max-width 15 600",
                  "--height 10 --max-width 12 600", "--height 7 --max-width 17 600",
                  "--height 6 --max-width 19 600", Box10}},
        // Height 5 from 180 cells: its 5 x 45 is within a quarter of them.
        PlanCase{180,
                 {"--height 9 --max-width 21 600", "--height 8 --max-width 23 600",
                  "--height 10 --max-width 19 600", "--height 7 --max-width 26 600",
                  "--height 6 --max-width 31 600", "--height 5 --max-width 37 600", Box10}},
        PlanCase{179,
                 {"--height 9 --max-width 20 600", "--height 8 --max-width 23 600",
                  "--height 10 --max-width 18 600", "--height 7 --max-width 26 600",
                  "--height 6 --max-width 30 600", Box10}},
        PlanCase{400,
                 {"--height 9 --max-width 45 600", "--height 8 --max-width 51 600",
                  "--height 10 --max-width 41 600", "--height 7 --max-width 58 600",
                  "--height 6 --max-width 67 600", "--height 5 --max-width 81 600", Box10}}));

TEST(MaxAreaHuntTest, RefusesAreasNoOrphanFitsAndOptionsOfOtherHunts) {
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--max-area", "24"}, out, err), 2);
  EXPECT_NE(err.str().find("--max-area takes a value from 25"), std::string::npos) << err.str();
  EXPECT_EQ(RunHunt({"--max-area", "100", "--height", "6"}, out, err), 2);
  EXPECT_NE(err.str().find("unknown option --height for --max-area"), std::string::npos);
  EXPECT_EQ(RunHunt({"--max-area", "100", "--seed", "x"}, out, err), 2);
  EXPECT_NE(err.str().find("--seed"), std::string::npos);
}

// A plan whose one stage must find orphans: a bounded beam at height 6
// with a fixed seed. The last line names the smallest of the finds that fit
// the area, or says that none did: no find is 6 x 20 or narrower.
class MaxAreaFinds : public ::testing::TestWithParam<int> {};

TEST_P(MaxAreaFinds, TheLastLineNamesTheSmallestFindWithinTheArea) {
  TempDir dir;
  MaxAreaOptions options;
  options.maxArea = GetParam();
  options.run.outDir = dir.File("finds");
  options.seed = 6;
  const std::vector<HuntStage> plan{
      {{"--height", "6", "--max-width", "40", "--max-sets", "150000"}, std::nullopt}};
  std::ostringstream out, err;
  ASSERT_EQ(RunMaxAreaPlan(plan, options, out, err), 0) << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("stage 1: morvane hunt --height 6 --max-width 40 --max-sets 150000 --jobs 1"
                      " --out " +
                      options.run.outDir + " --seed 6\n"),
            std::string::npos)
      << text;
  int smallest = INT32_MAX;
  const std::regex find("orphan 6x([0-9]+), ");
  for (std::sregex_iterator m(text.begin(), text.end(), find), end; m != end; ++m)
    smallest = std::min(smallest, 6 * std::stoi((*m)[1]));
  ASSERT_NE(smallest, INT32_MAX) << text;
  if (smallest > options.maxArea) {
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\nno orphan of at most " + std::to_string(options.maxArea) +
                         " cells found in [0-9.]+ s\n$")))
        << text;
    return;
  }
  std::smatch last;
  ASSERT_TRUE(std::regex_search(text, last,
                                std::regex("\nsmallest orphan found: ([0-9]+) cells, ([^\n]+)\n$")))
      << text;
  EXPECT_EQ(std::stoi(last[1]), smallest);
  EXPECT_TRUE(std::filesystem::exists(last[2].str())) << last[2];
}
INSTANTIATE_TEST_SUITE_P(Areas, MaxAreaFinds, ::testing::Values(6 * 40, 6 * 20));

// A timed run gives its beam turn the time left and the seed asked for.
TEST(MaxAreaHuntTest, ATimedRunGivesItsBeamTurnTheTimeLeftAndTheSeed) {
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(
      RunHunt({"--max-area", "25", "--seconds", "3", "--seed", "7", "--out", dir.File("finds")},
              out, err),
      0)
      << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("stage 1: morvane hunt --height 5 --max-width 6 --jobs 1 --out " +
                      dir.File("finds") + " --seconds 3 --seed 7\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("no orphan of at most 25 cells found in"), std::string::npos) << text;
}

}  // namespace
}  // namespace tovrel
