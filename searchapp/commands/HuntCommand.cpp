/*
 * Runs a hunt for orphans of one height: it takes patterns from a search, shrinks each, confirms
 * with a separate counter that it has no parent, and writes it as an RLE file. The entry point
 * answers help first, hands box and max-area hunts to their own runners, then parses the options
 * and readies the output before it either starts job processes or hunts in this process. In the
 * hunt, one callback both refreshes the status line and decides when to end. The settings, with
 * their seed, are fixed once at the start and shared by the search and the text of the files.
 */
#include "commands/HuntCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "commands/BoxHuntCommand.h"
#include "commands/CommandLine.h"
#include "commands/HuntOutput.h"
#include "commands/MaxAreaHunt.h"
#include "commands/SearchJobs.h"
#include "common/AppPaths.h"
#include "common/Interrupt.h"
#include "common/PatternFile.h"
#include "common/RunLog.h"
#include "counters/ExactCount.h"
#include "hunts/FindShrink.h"
#include "records/Random.h"

namespace tovrel {
namespace {

// The text also covers options that ParseHuntOptions rejects, because --help is answered before
// the kind of hunt is known. Its ranges and defaults are typed by hand, so a change to a limit
// such as MaxHuntWidth or MaxHuntBeam has to be repeated here.
constexpr const char* HuntUsage =
    "usage: morvane hunt --height H [OPTION]...\n"
    "       morvane hunt --box WxH | --template FILE [OPTION]...\n"
    "       morvane hunt --max-area A [OPTION]...\n"
    "Hunts orphans H rows high; each find is checked, shrunk and written as an RLE file.\n"
    "With --box or --template, searches every pattern of one box and writes its orphans\n"
    "whole; with --max-area, follows its own plan for orphans of at most A cells.\n"
    "\n"
    "  --height H          rows of the orphans hunted (5..10)\n"
    "  --max-width W       widest pattern tried (1..100000, default 200)\n"
    "  --seconds S         stop after S seconds (default: go on until Ctrl-C)\n"
    "  --max-sets N        stop after N sets explored, the same finds on any machine\n"
    "  --seed N            seed of the random tie-breaks (default: from the clock)\n"
    "  --beam B            sets kept per column (1..4096, default 64; 256 at height 5,\n"
    "                      16 at height 9, 8 at height 10)\n"
    "  --out DIR           directory of the orphan files (default: the current directory)\n"
    "  --jobs K            K hunts as processes with seeds N + 1 .. N + K (1..256);\n"
    "                      a box hunt runs K threads\n"
    "  --log FILE          append one line per find to FILE too\n"
    "  --box WxH           search every pattern of a box W wide and H high\n"
    "  --symmetry S        with --height: updown (default at heights 5 and 10) for\n"
    "                      patterns that are their own mirror image top to bottom but\n"
    "                      for a few end columns, mirror or rot180 for their own\n"
    "                      left-right mirror or half-turn image, or none (default at\n"
    "                      the other heights);\n"
    "                      with --box or --template: only patterns that are their own\n"
    "                      image, none (default), mirror, rot180, rot90 or diag\n"
    "  --template FILE     only completions of FILE: rows of o (ON), . (OFF), ? (open)\n"
    "  --shard K/N         search the K-th of N equal parts of the box\n"
    "  --checkpoint FILE   keep the progress in FILE, and go on from it\n"
    "  --max-area A        the program's own plan for boxes of at most A cells\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit";

constexpr int MaxHuntWidth = 100000;
// Completions a find's shrinking by template tries on one border at most:
// some 10 to 30 s of one core on the boxes the hunts find.
constexpr uint64_t MaxShrinkPatterns = uint64_t{1} << 16;
constexpr int MaxHuntBeam = 4096;  // sets kept after each column

// The pattern's cells row by row, 0 or 1 each.
std::vector<uint8_t> Cells(const ColumnPattern& p) {
  std::vector<uint8_t> cells;
  // A column is one word whose bit `row` holds the cell of that row, so going row by row means
  // picking the same bit from each column in turn. With height 2, the columns 1 and 2 give 1, 0,
  // 0, 1.
  for (int row = 0; row < p.height; ++row)
    for (int col = 0; col < p.Width(); ++col)
      cells.push_back(uint8_t((p.columns[size_t(col)] >> row) & 1));
  return cells;
}

// Height comes first here, the reverse of the WxH that --box takes: 5 rows by 40 columns gives
// "5x40". The name goes into the messages and is handed to WriteNewFind.
std::string BoxName(const ColumnPattern& p) {
  return std::to_string(p.height) + "x" + std::to_string(p.Width());
}

class Progress {
 public:
  explicit Progress(std::ostream& err) : line_(err) {}

  void Show(double elapsed, const HuntStats& stats, int orphans) {
    // The hunt's stop test calls this at every poll, so a call that comes less than StatusSeconds
    // after the last line shown returns before any text is built.
    if (!line_.Live() || elapsed - shownAt_ < StatusSeconds) return;
    shownAt_ = elapsed;
    std::ostringstream line;
    line << std::fixed << std::setprecision(0) << elapsed << " s, "
         << (elapsed > 0 ? double(stats.setsExplored) / elapsed : 0.0) << " sets/s, orphans "
         << orphans << ", smallest set by width:";
    // Only widths 10, 20 and so on up to 100 are shown, to keep the line short. SIZE_MAX marks a
    // width for which no set was recorded, and such widths are left out.
    for (size_t w = 10; w < stats.smallestAtWidth.size() && w <= 100; w += 10)
      if (stats.smallestAtWidth[w] != SIZE_MAX) line << " " << w << ":" << stats.smallestAtWidth[w];
    line_.Show(line.str());
  }
  void End() { line_.End(); }

 private:
  LiveLine line_;
  // Starting one interval below zero lets the very first call through, even at 0 seconds elapsed.
  double shownAt_ = -StatusSeconds;
};

// Job k's arguments: the hunt's own without --jobs and --seed, then seed S + k.
std::vector<std::vector<std::string>> HuntJobArguments(const std::vector<std::string>& args,
                                                       const HuntOptions& options) {
  // Read once, before the loop, so that all jobs count up from the same base even when it comes
  // from the clock. Base 7 with three jobs gives the seeds 8, 9 and 10.
  const uint64_t base = options.seed.value_or(ClockSeed());
  std::vector<std::string> common;
  for (size_t i = 0; i < args.size(); ++i) {
    // Both options take a value, so the extra step skips that too; parsing has already made sure
    // it is there. A job that kept --jobs would start jobs of its own instead of hunting.
    if (args[i] == "--jobs" || args[i] == "--seed") {
      ++i;
      continue;
    }
    common.push_back(args[i]);
  }
  std::vector<std::vector<std::string>> jobs;
  for (int k = 1; k <= options.jobs; ++k) {
    jobs.push_back(common);
    jobs.back().insert(jobs.back().end(), {"--seed", std::to_string(base + uint64_t(k))});
  }
  return jobs;
}

// What found an orphan, for its #C lines: the beam and how it scores sets.
std::string HuntMethod(const HuntSettings& settings) {
  std::string method = "morvane hunt --height " + std::to_string(settings.height) + ", a beam of " +
                       std::to_string(settings.beamWidth) + " sets scored by " +
                       (settings.weighHardPairs ? "the hardness of their pairs" : "their size");
  if (settings.exactFinish) method += ", with the exact finish";
  if (settings.seedRestarts) method += " and restarts from the narrowest finds";
  // These two symmetries return a sentence of their own and drop the text built so far, including
  // the notes on the exact finish and the restarts.
  if (settings.symmetry == ColumnSymmetry::Mirror || settings.symmetry == ColumnSymmetry::Rot180)
    return "morvane hunt --height " + std::to_string(settings.height) + " --symmetry " +
           ColumnSymmetryName(settings.symmetry) + ", a beam of " +
           std::to_string(settings.beamWidth) +
           " first halves scored by their pairs and those whose image they hold";
  if (settings.symmetry == ColumnSymmetry::UpDown) {
    method += ", its own mirror image top to bottom";
    if (settings.freeColumns > 0)
      method += " after the first " + std::to_string(settings.freeColumns) + " columns";
  }
  return method;
}

// Processor time of this process, in seconds: one core's time for a hunt
// of one job.
double ProcessorSeconds() {
  return double(std::clock()) / CLOCKS_PER_SEC;
}

// Keeps what one hunt has found: the patterns already handled and the smallest area. It holds
// references to the options, settings and streams, so those must outlive it.
class HuntFinds {
 public:
  HuntFinds(const HuntOptions& options, const HuntSettings& settings, std::ostream& out,
            std::ostream& err)
      : options_(options),
        settings_(settings),
        out_(out),
        err_(err),
        processorStart_(ProcessorSeconds()) {}

  size_t Count() const { return written_.size(); }

  // Checks a shrunk find with the frontier counter and writes it, once.
  // Returns the file written, or nothing.
  std::optional<std::string> Write(const ColumnPattern& p, const std::string& how,
                                   double foundAfter) {
    // The pattern is entered before it is counted, so meeting it again, even after a rejection,
    // costs no second count. The caller sees nothing returned in both cases.
    if (!written_.insert(p.columns).second) return std::nullopt;
    const std::string parents = FrontierParents(p);
    if (parents != "0") {
      err_ << "morvane hunt: the frontier counter finds " << parents << " parents for the "
           << BoxName(p) << " find; it is not written\n";
      return std::nullopt;
    }
    const std::string text = OrphanRle(p, how, settings_.seed, UtcNow(), foundAfter,
                                       ProcessorSeconds() - processorStart_);
    std::string path;
    try {
      path = WriteNewFind(options_.outDir, BoxName(p), text);
    } catch (const std::runtime_error&) {
      // The text goes to the error stream before the exception travels on, since the find would
      // otherwise be lost with the hunt. The rethrow leaves the hunt's loop and ends in exit
      // status 1.
      ShowUnwrittenFind(err_, text);
      throw;
    }
    const std::string line = "orphan " + BoxName(p) + ", " + std::to_string(p.LiveCells()) +
                             " ON cells, seed " + std::to_string(settings_.seed) +
                             ", found after " + Seconds(foundAfter) + ": " + path;
    out_ << line << std::endl;
    // The log's lines end in CR LF, as the appender expects of every line.
    if (!options_.logFile.empty())
      AppendRunLog(options_.logFile, [&] { return UtcNow() + " " + line + "\r\n"; });
    return path;
  }

  // Whether `p` has fewer cells than every find so far; the ones that do
  // are worth the time of shrinking by template.
  bool Smallest(const ColumnPattern& p) {
    // A true answer also records the new area, so asking twice about one pattern gives true, then
    // false. Equal areas do not count as smaller: after 5x40 (200 cells), 8x25 is refused and 8x24
    // (192) is taken.
    const int area = p.height * p.Width();
    if (area >= smallestArea_) return false;
    smallestArea_ = area;
    return true;
  }

 private:
  const HuntOptions& options_;
  const HuntSettings& settings_;
  std::ostream& out_;
  std::ostream& err_;
  std::set<std::vector<uint32_t>> written_;
  int smallestArea_ = INT32_MAX;
  // The process's processor time when the hunt began: a --max-area plan runs
  // its hunts one after another in one process.
  double processorStart_;
};

// Each round takes one find, shrinks it, writes it and, if it is the smallest yet, tries to shrink
// it further by template. The loop ends when the search returns nothing.
int Hunt(const HuntOptions& options, std::ostream& out, std::ostream& err) {
  // Stays in scope to the end, because both the stop test and the exit status ask whether a signal
  // was raised.
  const InterruptGuard signals;
  // Made once and kept: without --seed another call could read a different seed from the clock,
  // and the files would then name a seed the search did not use.
  const HuntSettings settings = HuntSettingsFor(options);
  OrphanHunt hunt(settings);
  OrphanCheck check;
  Progress progress(err);
  HuntFinds finds(options, settings, out, err);
  const std::string method = HuntMethod(settings);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Polled by the search and by the template shrinking alike, so the status line stays current in
  // both. A limit on sets depends on work done and not on time, which makes its end point
  // repeatable.
  auto stop = [&] {
    const double e = elapsed();
    progress.Show(e, hunt.Stats(), int(finds.Count()));
    return InterruptGuard::Raised() || (options.seconds && e >= *options.seconds) ||
           (options.maxSets && hunt.Stats().setsExplored >= *options.maxSets);
  };

  while (const std::optional<ColumnPattern> found = hunt.Next(stop)) {
    // Taken before the shrinking, so the time reported is that of the search's find and not of the
    // work that follows.
    const double foundAfter = elapsed();
    const ColumnPattern small = ShrinkOrphan(*found, check);
    // The status line is closed first so that the find's own line does not run into it.
    progress.End();
    const std::optional<std::string> path = finds.Write(small, method, foundAfter);
    // No path means a repeat or a find the counter rejected. The order of the two tests matters:
    // Smallest records the area, so a pattern that was not written must not reach it.
    if (!path || !finds.Smallest(small)) continue;
    // A new smallest find: try a smaller box by opening the lines next to
    // one of its borders.
    if (const std::optional<ColumnPattern> smaller =
            ShrinkByTemplate(small, MaxShrinkPatterns, stop)) {
      // Called for its side effect alone: later finds must now beat this smaller box before they
      // are shrunk by template.
      finds.Smallest(*smaller);
      progress.End();
      finds.Write(*smaller, "shrinking " + *path + " by template", elapsed());
    }
  }
  progress.End();
  const std::vector<size_t>& smallest = hunt.Stats().smallestAtWidth;
  // The index is the width, and on a tie the first, narrowest one wins: SIZE_MAX, 12, 9, 9 reports
  // 9 pairs at width 2. The dereference below needs at least one entry.
  const auto least = std::min_element(smallest.begin(), smallest.end());
  out << "hunt ended after " << Seconds(elapsed()) << ": " << finds.Count() << " orphans, "
      << hunt.Stats().setsExplored << " sets explored";
  if (*least != SIZE_MAX)
    out << ", smallest non-empty set " << *least << " pairs at width "
        << (least - smallest.begin());
  out << std::endl;
  // Reaching a limit of time or sets is a normal end with status 0, whether or not an orphan was
  // found.
  return InterruptGuard::Raised() ? InterruptGuard::ExitStatus() : 0;
}

}  // namespace

// Reads the words from left to right, so a repeated option takes its last value. Options left out
// stay empty where the height decides the default, and HuntSettingsFor fills those in.
HuntOptions ParseHuntOptions(const std::vector<std::string>& args) {
  HuntOptions o;
  bool haveHeight = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's own index on, so the value is not read as an option in the next round.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--height") {
      o.height = ParseInteger<int>(a, value(), MinOrphanHeight, MaxColumnHeight);
      haveHeight = true;
    } else if (a == "--max-width") {
      o.maxWidth = ParseInteger<int>(a, value(), 1, MaxHuntWidth);
    } else if (a == "--seconds") {
      o.seconds = ParseInteger<int>(a, value(), 1, INT32_MAX);
    } else if (a == "--beam") {
      o.beam = ParseInteger<int>(a, value(), 1, MaxHuntBeam);
    } else if (a == "--symmetry") {
      const std::string& name = value();
      o.symmetry = ColumnSymmetryFromName(name);
      if (!o.symmetry)
        throw std::invalid_argument(
            "a hunt of one height: --symmetry takes none, updown, mirror or rot180, not '" + name +
            "'");
    } else if (a == "--max-sets") {
      o.maxSets = ParseInteger<uint64_t>(a, value(), 1, UINT64_MAX);
    } else if (a == "--seed") {
      o.seed = ParseInteger<uint64_t>(a, value(), 0, UINT64_MAX);
    } else if (a == "--out") {
      o.outDir = value();
    } else if (a == "--jobs") {
      o.jobs = ParseInteger<int>(a, value(), 1, MaxHuntJobs);
    } else if (a == "--log") {
      o.logFile = value();
    } else {
      // Options that belong only to box hunts, such as --shard, end here when neither --box nor
      // --template was given.
      throw std::invalid_argument("unknown option " + a);
    }
  }
  if (!haveHeight) throw std::invalid_argument("--height is required");
  return o;
}

// The defaults for the height come first and the given options then replace them, so an explicit
// --beam or --symmetry wins. Without a seed, each call reads the clock anew.
HuntSettings HuntSettingsFor(const HuntOptions& options) {
  HuntSettings settings = DefaultHuntSettings(options.height);
  settings.maxWidth = options.maxWidth;
  settings.seed = options.seed.value_or(ClockSeed());
  if (options.beam) settings.beamWidth = *options.beam;
  if (options.symmetry) settings.symmetry = *options.symmetry;
  return settings;
}

std::string OrphanRle(const ColumnPattern& p, const std::string& how, uint64_t seed,
                      const std::string& foundAt, double seconds, double processorSeconds) {
  std::ostringstream s;
  s << "#C height " << p.height << "\n"
    << "#C width " << p.Width() << "\n"
    << "#C ON cells " << p.LiveCells() << "\n";
  const std::vector<uint8_t> cells = Cells(p);
  // The core's text is streamed with nothing after it, so it must bring its own line end, or the
  // next #C line would run on from it.
  s << *CoreComment(p.Width(), p.height, std::vector<int8_t>(cells.begin(), cells.end()),
                    HuntCorePolls)
    << "#C found by " << how << "\n"
    << "#C seed " << seed << "\n"
    << "#C found " << foundAt << ", after " << Seconds(seconds) << " (" << Seconds(processorSeconds)
    << " of processor time)\n"
    << RleText(p.Width(), p.height, cells);
  return s.str();
}

// Returns the count as decimal text, "0" for an orphan. Positions simply start at column 0, row 0
// and may run past the board, which the frontier counter allows.
std::string FrontierParents(const ColumnPattern& p) {
  // Column by column, so the frontier stays a few columns wide.
  std::vector<Decision> decisions;
  for (int col = 0; col < p.Width(); ++col)
    for (int row = 0; row < p.height; ++row)
      decisions.push_back({col, row, int((p.columns[size_t(col)] >> row) & 1)});
  return ToDecimal(CountParents(decisions));
}

int RunHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (auto status = AnswerHelpOrVersion(args, HuntUsage, out)) return *status;
  // These checks must come before the parsing below, which would refuse --max-area, --box and
  // --template as unknown. Arguments that satisfy both go to the max-area hunt.
  if (IsMaxAreaHunt(args)) return RunMaxAreaHunt(args, out, err);
  if (IsBoxHunt(args)) return RunBoxHunt(args, out, err);
  HuntOptions options;
  try {
    options = ParseHuntOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane hunt: " << e.what() << " (morvane hunt --help lists the options)\n";
    return 2;
  }
  // Done before any process starts or any search begins, so an output problem it reports ends the
  // run before time is spent hunting.
  if (const std::optional<int> status = PrepareHuntOutput(options.outDir, options.logFile, err))
    return *status;
  // Each job gets its arguments without --jobs, and the processes take over from here, so this one
  // does not hunt itself.
  if (options.jobs > 1) return RunJobProcesses("hunt", HuntJobArguments(args, options), out, err);
  try {
    return Hunt(options, out, err);
  } catch (const std::exception& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovrel
