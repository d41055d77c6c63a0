// `morvane hunt --max-area A`: the program's own plan for orphans whose box
// has at most A cells, run stage by stage: exhaustive hunts over the square
// boxes with rot90 symmetry that fit, and beam hunts over the heights whose
// width limit lets an orphan fit.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "HuntOutput.h"

namespace tovrel {

struct MaxAreaOptions {
  int maxArea = 0;
  HuntRunOptions run;  // --seconds: until the plan ends or a signal when none
};

// One stage: the arguments of a `morvane hunt` run, and the seconds it gets
// at most (none: what is left).
struct HuntStage {
  std::vector<std::string> args;
  std::optional<int> seconds;
};

bool IsMaxAreaHunt(const std::vector<std::string>& args);
// Throws std::invalid_argument with a one-line message for a bad option.
MaxAreaOptions ParseMaxAreaOptions(const std::vector<std::string>& args);
// The stages for boxes of at most `maxArea` cells, in the order they run.
std::vector<HuntStage> PlanMaxArea(int maxArea);

int RunMaxAreaHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
