// `morvane hunt --max-area A`: the program's own plan for orphans whose box
// has at most A cells, run stage by stage: beam hunts at the heights whose
// smallest measured finds are near the area, taking turns, and the whole
// 10 x 10 class with rot90 symmetry when it fits.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "commands/HuntOutput.h"

namespace tovrel {

struct MaxAreaOptions {
  int maxArea = 0;
  HuntRunOptions run;            // --seconds: until the plan ends or a signal when none
  std::optional<uint64_t> seed;  // the beam hunts' turns take seed, seed + 1, ...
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
// Runs every stage of `plan` once, then its beam hunts in turn while
// `--seconds` last (once through without it), and names the smallest find.
int RunMaxAreaPlan(const std::vector<HuntStage>& plan, const MaxAreaOptions& options,
                   std::ostream& out, std::ostream& err);

int RunMaxAreaHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
