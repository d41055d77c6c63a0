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
// The square box with rot90 symmetry whose whole class is searched: 10 x 10,
// 2^25 patterns, which holds 100-cell orphans and takes about 11 minutes of
// one core.
constexpr int Rot90Side = 10;
// The smallest box that the beam hunt at each height found in 45 minutes of
// one core: 9 x 11, 8 x 13, 10 x 11, 7 x 16 and 6 x 22 (seed 1), and 5 x 45
// by the height's default hunt of patterns that are their own mirror image
// top to bottom (seeds 21, 23 and 24). The self-join hunts of left-right
// symmetric patterns found wider ones at every height. The plan takes the
// heights in this order, and leaves out those whose smallest box is more
// than a quarter larger than the area asked for.
struct MeasuredHeight {
  int height;
  int smallestArea;
};
constexpr MeasuredHeight MeasuredHeights[] = {{9, 99},  {8, 104}, {10, 110},
                                              {7, 112}, {6, 132}, {5, 225}};
constexpr int WithinAreaPercent = 125;
// Beam hunts take turns, this long each: the 99-, 104- and 110-cell finds
// came after 113 to 677 s.
constexpr int TallHuntSeconds = 600;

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
    if (a == "--max-area")
      o.maxArea = ParseInteger<int>(a, value(), MinOrphanArea, MaxArea);
    else if (a == "--seed")
      o.seed = ParseInteger<uint64_t>(a, value(), 0, UINT64_MAX);
    else
      throw std::invalid_argument("unknown option " + a + " for --max-area");
  });
  return o;
}

std::vector<HuntStage> PlanMaxArea(int maxArea) {
  std::vector<HuntStage> stages;
  // One column wider than fits: a hunt's restarts go on from its narrowest
  // finds, and at height 9 the 9 x 11 orphan came after a 9 x 12 one, while
  // a turn held to 9 x 11 found nothing in its 600 s.
  const auto beam = [&](int height) {
    return HuntStage{
        {"--height", std::to_string(height), "--max-width", std::to_string(maxArea / height + 1)},
        TallHuntSeconds};
  };
  const auto fits = [&](const MeasuredHeight& m) { return maxArea / m.height >= MinOrphanHeight; };
  for (const MeasuredHeight& m : MeasuredHeights)
    if (fits(m) && int64_t(m.smallestArea) * 100 <= int64_t(maxArea) * WithinAreaPercent)
      stages.push_back(beam(m.height));
  // Too small an area for any height's finds: the first height that fits.
  if (stages.empty()) {
    const auto first = std::find_if(std::begin(MeasuredHeights), std::end(MeasuredHeights), fits);
    if (first != std::end(MeasuredHeights)) stages.push_back(beam(first->height));
  }
  // The whole 10 x 10 class with rot90 symmetry, once, after the first turns:
  // it is sure to give 100-cell orphans, the turns at height 9 may give
  // 99-cell ones sooner.
  if (maxArea >= Rot90Side * Rot90Side)
    stages.push_back({{"--box", std::to_string(Rot90Side) + "x" + std::to_string(Rot90Side),
                       "--symmetry", SymmetryName(Symmetry::Rot90)},
                      std::nullopt});
  return stages;
}

int RunMaxAreaPlan(const std::vector<HuntStage>& plan, const MaxAreaOptions& o, std::ostream& out,
                   std::ostream& err) {
  if (const std::optional<int> status = PrepareHuntOutput(o.run.outDir, o.run.logFile, err))
    return *status;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const std::set<std::pair<int, std::string>> before = FindAreas(o.run.outDir);
  int status = 0;
  // Every stage runs once; then the beam hunts take turns until the time is
  // up, each turn with the next seed.
  uint64_t turn = 0;
  for (size_t i = 0; status == 0 && i < plan.size();) {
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
    if (stage.args[0] == "--height" && o.seed)
      stageArgs.insert(stageArgs.end(), {"--seed", std::to_string(*o.seed + turn++)});
    if (!o.run.logFile.empty()) stageArgs.insert(stageArgs.end(), {"--log", o.run.logFile});
    out << "stage " << i + 1 << ": " << Joined(stageArgs) << std::endl;
    status = RunHunt(stageArgs, out, err);
    if (++i < plan.size()) continue;
    // Around again, with the beam hunts only.
    i = size_t(std::find_if(plan.begin(), plan.end(),
                            [](const HuntStage& st) { return st.args[0] == "--height"; }) -
               plan.begin());
    if (!o.run.seconds) break;
  }
  std::set<std::pair<int, std::string>> found;
  for (const auto& find : FindAreas(o.run.outDir))
    if (!before.count(find) && find.first <= o.maxArea) found.insert(find);
  if (found.empty())
    out << "no orphan of at most " << o.maxArea << " cells found in " << Seconds(elapsed())
        << std::endl;
  else
    out << "smallest orphan found: " << found.begin()->first << " cells, " << found.begin()->second
        << std::endl;
  return status;
}

int RunMaxAreaHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MaxAreaOptions o;
  try {
    o = ParseMaxAreaOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane hunt: " << e.what() << " (morvane hunt --help lists the options)\n";
    return 2;
  }
  return RunMaxAreaPlan(PlanMaxArea(o.maxArea), o, out, err);
}

}  // namespace tovrel
