#include "commands/MaxAreaHunt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdexcept>

#include "commands/CommandLine.h"
#include "commands/HuntCommand.h"
#include "commands/HuntOutput.h"
#include "common/Interrupt.h"
#include "hunts/PatternSpace.h"

namespace tovrel {
namespace {

// No orphan is 4 or fewer cells high, nor (turned) wide: 25 cells at least.
constexpr int MinOrphanArea = MinOrphanHeight * MinOrphanHeight;
constexpr int MaxArea = 100'000;
// The largest square box with rot90 symmetry searched to the end: 10 x 10,
// 2^25 patterns, under an hour on two cores; 11 x 11 has 2^31.
constexpr int MaxRot90Side = 10;
// Beam hunts take turns, this long each: height 8 first, which found the
// narrowest orphans so far (8 x 14 within two minutes), then downwards.
// Heights 9 and 10 are left out: in five minutes on two cores their beams
// never got past the third and the first column.
constexpr int TallHuntSeconds = 300;
constexpr int TallHuntOrder[] = {8, 7, 6, 5};

// The finds in `dir`: name -> cells of its box, read from orphan-HxW-<n>.rle.
std::set<std::pair<int, std::string>> FindAreas(const std::string& dir) {
  std::set<std::pair<int, std::string>> finds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    int h = 0, w = 0, n = 0;
    if (std::sscanf(name.c_str(), "orphan-%dx%d-%d.rle", &h, &w, &n) == 3)
      finds.insert({h * w, entry.path().string()});
  }
  return finds;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text = "morvane hunt";
  for (const std::string& a : args) text += " " + a;
  return text;
}

}  // namespace

bool IsMaxAreaHunt(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--max-area") != args.end();
}

MaxAreaOptions ParseMaxAreaOptions(const std::vector<std::string>& args) {
  MaxAreaOptions o;
  ReadHuntOptions(args, o.run, [&](const std::string& a, const OptionValue& value) {
    if (a != "--max-area") throw std::invalid_argument("unknown option " + a + " for --max-area");
    o.maxArea = ParseInteger<int>(a, value(), MinOrphanArea, MaxArea);
  });
  return o;
}

std::vector<HuntStage> PlanMaxArea(int maxArea) {
  std::vector<HuntStage> stages;
  // The square boxes with rot90 symmetry, searched to the end: the 10 x 10
  // one first (the smallest known orphans lie there), then the smaller
  // ones, each a lower bound when it has none.
  for (int side = MaxRot90Side; side >= MinOrphanHeight; --side)
    if (side * side <= maxArea)
      stages.push_back({{"--box", std::to_string(side) + "x" + std::to_string(side), "--symmetry",
                         SymmetryName(Symmetry::Rot90)},
                        std::nullopt});
  // Then beam hunts, each height with the widths that fit the area.
  for (const int height : TallHuntOrder)
    if (maxArea / height >= MinOrphanHeight)
      stages.push_back(
          {{"--height", std::to_string(height), "--max-width", std::to_string(maxArea / height)},
           TallHuntSeconds});
  return stages;
}

int RunMaxAreaHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MaxAreaOptions o;
  try {
    o = ParseMaxAreaOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane hunt: " << e.what() << " (morvane hunt --help lists the options)\n";
    return 2;
  }
  if (const std::optional<int> status = PrepareHuntOutput(o.run.outDir, o.run.logFile, err))
    return *status;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const std::set<std::pair<int, std::string>> before = FindAreas(o.run.outDir);
  const std::vector<HuntStage> plan = PlanMaxArea(o.maxArea);
  int status = 0;
  // The box hunts run once; the beam hunts take turns until the time is up.
  for (size_t i = 0; status == 0;) {
    const HuntStage& stage = plan[i];
    std::optional<int> seconds = stage.seconds;
    if (o.run.seconds) {
      const int left = *o.run.seconds - int(elapsed());
      if (left < 1) break;
      seconds = std::min(seconds.value_or(left), left);
    }
    std::vector<std::string> stageArgs = stage.args;
    stageArgs.insert(stageArgs.end(),
                     {"--jobs", std::to_string(o.run.jobs), "--out", o.run.outDir});
    if (seconds) stageArgs.insert(stageArgs.end(), {"--seconds", std::to_string(*seconds)});
    if (!o.run.logFile.empty()) stageArgs.insert(stageArgs.end(), {"--log", o.run.logFile});
    out << "stage " << i + 1 << ": " << Joined(stageArgs) << std::endl;
    status = RunHunt(stageArgs, out, err);
    if (++i == plan.size()) {
      i = size_t(std::find_if(plan.begin(), plan.end(),
                              [](const HuntStage& s) { return s.seconds.has_value(); }) -
                 plan.begin());
      if (i == plan.size()) break;
    }
  }
  std::set<std::pair<int, std::string>> found;
  for (const auto& find : FindAreas(o.run.outDir))
    if (!before.count(find)) found.insert(find);
  if (found.empty())
    out << "no orphan of at most " << o.maxArea << " cells found in " << Seconds(elapsed())
        << std::endl;
  else
    out << "smallest orphan found: " << found.begin()->first << " cells, " << found.begin()->second
        << std::endl;
  return status;
}

}  // namespace tovrel
