// `morvane hunt --max-area A`: the plan searches the rot90 boxes that fit,
// the 10 x 10 one first, then lets beam hunts take turns at the heights whose
// widths fit; a short run goes through its stages and says what it found.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "commands/HuntCommand.h"
#include "commands/MaxAreaHunt.h"

namespace tovrel {
namespace {

using test::TempDir;

std::vector<std::string> Boxes(const std::vector<HuntStage>& plan) {
  std::vector<std::string> boxes;
  for (const HuntStage& stage : plan)
    if (stage.args[0] == "--box") boxes.push_back(stage.args[1]);
  return boxes;
}

TEST(MaxAreaPlanTest, SearchesThe10x10QuarterTurnBoxFirstWhenItFits) {
  const std::vector<HuntStage> plan = PlanMaxArea(100);
  EXPECT_EQ(Boxes(plan), (std::vector<std::string>{"10x10", "9x9", "8x8", "7x7", "6x6", "5x5"}));
  EXPECT_EQ(plan[0].args, (std::vector<std::string>{"--box", "10x10", "--symmetry", "rot90"}));
  EXPECT_FALSE(plan[0].seconds.has_value());
  EXPECT_EQ(Boxes(PlanMaxArea(99)).front(), "9x9");
}

TEST(MaxAreaPlanTest, BeamHuntsTakeTheWidthsThatFitTheArea) {
  for (const int area : {25, 100, 112, 1000}) {
    bool height8 = false;
    for (const HuntStage& stage : PlanMaxArea(area)) {
      if (stage.args[0] != "--height") continue;
      ASSERT_TRUE(stage.seconds.has_value());
      const int height = std::stoi(stage.args[1]), width = std::stoi(stage.args[3]);
      EXPECT_LE(height * width, area);
      EXPECT_GE(width, 5);
      height8 |= height == 8;
      EXPECT_TRUE(area != 112 || height != 8 || width == 14) << width;
    }
    EXPECT_EQ(height8, area >= 40) << area;
  }
}

TEST(MaxAreaHuntTest, RefusesAreasNoOrphanFits) {
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--max-area", "24"}, out, err), 2);
  EXPECT_NE(err.str().find("--max-area takes a value from 25"), std::string::npos) << err.str();
  EXPECT_EQ(RunHunt({"--max-area", "100", "--height", "6"}, out, err), 2);
  EXPECT_NE(err.str().find("unknown option --height for --max-area"), std::string::npos);
}

// The 5 x 5 box with rot90 symmetry is searched to the end (it has no
// orphan); the beam hunt at height 5 then runs out the time.
TEST(MaxAreaHuntTest, AShortRunGoesThroughItsStages) {
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(RunHunt({"--max-area", "25", "--seconds", "3", "--out", dir.File("finds")}, out, err),
            0)
      << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("stage 1: morvane hunt --box 5x5 --symmetry rot90"), std::string::npos)
      << text;
  EXPECT_NE(text.find("no orphan: every one of the 128 patterns of the 5x5 box"), std::string::npos)
      << text;
  EXPECT_NE(text.find("stage 2: morvane hunt --height 5 --max-width 5"), std::string::npos) << text;
  EXPECT_NE(text.find("no orphan of at most 25 cells found in"), std::string::npos) << text;
}

}  // namespace
}  // namespace tovrel
