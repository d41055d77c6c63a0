#include "commands/CountCommand.h"

#include <algorithm>
#include <functional>
#include <new>
#include <ostream>

#include "commands/CommandLine.h"
#include "commands/PatternAnswers.h"
#include "commands/SolveWatch.h"
#include "common/AppPaths.h"
#include "common/Interrupt.h"
#include "counters/ExactCount.h"
#include "orphans/BitSweep.h"
#include "orphans/BoxCheck.h"

namespace tovrel {

std::vector<Decision> PatternDecisions(const Pattern& pattern, DecisionOrder order,
                                       const std::string& name, CountEngine engine) {
  const int w = pattern.width, h = pattern.height;
  const int64_t gen0 = int64_t(w + 2) * (h + 2);
  // The frontier counter keeps no table of cells, so only the board limits it.
  if (engine == CountEngine::Records && gen0 > SlotCount)
    throw PatternError(name + ": the " + std::to_string(w) + " x " + std::to_string(h) +
                       " box needs " + std::to_string(gen0) + " cells in generation 0, more than " +
                       std::to_string(SlotCount));
  const int left = CentreCol - ((w + 1) / 2 - 1);
  const int top = CentreRow - h / 2;
  // The frontier counter takes cells off the board as well.
  if (engine == CountEngine::Records &&
      (left < 0 || top < 0 || left + w > BoardSize || top + h > BoardSize))
    throw PatternError(name + ": the " + std::to_string(w) + " x " + std::to_string(h) +
                       " box does not fit the " + std::to_string(BoardSize) + " x " +
                       std::to_string(BoardSize) + " board");
  std::vector<Decision> decisions;
  auto add = [&](int col, int row) {
    if (pattern.Open(col - left, row - top)) return;
    decisions.push_back({col, row, pattern.At(col - left, row - top) ? 1 : 0});
  };
  if (order == DecisionOrder::Rows) {
    for (int row = top; row < top + h; ++row)
      for (int col = left; col < left + w; ++col) add(col, row);
  } else {
    if (w > 14 || h > 14)
      throw PatternError(name + ": spiral order takes boxes up to 14 x 14, not " +
                         std::to_string(w) + " x " + std::to_string(h));
    for (const BoardPos& p : SpiralOrder)
      if (p.col >= left && p.col < left + w && p.row >= top && p.row < top + h) add(p.col, p.row);
  }
  return decisions;
}

std::vector<uint8_t> PatternValues(const Pattern& pattern) {
  return std::vector<uint8_t>(pattern.live.begin(), pattern.live.end());
}

namespace {

struct CountOptions {
  DecisionOrder order = DecisionOrder::Rows;
  CountEngine engine = CountEngine::Frontier;
  bool trace = false;
  std::string workDir = ".";
  std::optional<int64_t> diskReserveMiB;  // empty: the settings file's reserve
  std::vector<std::string> files;
};

constexpr const char* CountUsage =
    "usage: morvane count [--engine frontier|records] [--order rows|spiral] [--trace] "
    "[--workdir DIR] [--disk-reserve MIB] FILE|-...";

CountOptions ParseCountOptions(const std::vector<std::string>& args) {
  CountOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--order") {
      const std::string& v = value();
      if (v == "rows")
        o.order = DecisionOrder::Rows;
      else if (v == "spiral")
        o.order = DecisionOrder::Spiral;
      else
        throw std::invalid_argument("--order takes rows or spiral, not " + QuotedText(v));
    } else if (a == "--engine") {
      const std::string& v = value();
      if (v == "frontier")
        o.engine = CountEngine::Frontier;
      else if (v == "records")
        o.engine = CountEngine::Records;
      else
        throw std::invalid_argument("--engine takes frontier or records, not " + QuotedText(v));
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--workdir") {
      o.workDir = value();
    } else if (a == "--disk-reserve") {
      o.diskReserveMiB = ParseDiskReserve(a, value());
    } else {
      TakePatternFiles(a, o.files);
    }
  }
  RequirePatternFiles(o.files);
  return o;
}

// One --trace line: the decision and the parent count after it.
void Trace(std::ostream& out, const Decision& d, const std::string& parents) {
  out << d.col << ' ' << d.row << ' ' << d.value << ' ' << parents << '\n';
}

// Whether the box has a parent at all, asked first: an orphan of any size
// needs no count. Nothing when an ending signal stopped the question.
std::optional<bool> HasParent(const PatternToAnswer& input, std::ostream& err) {
  SolveWatch watch(err, "morvane count: " + input.prefix + BoxName(input.pattern), std::nullopt);
  const PredecessorSearch search = input.questions.Check(input.pattern, false, std::ref(watch));
  if (search.answer == PredecessorSolver::Answer::Unknown) return std::nullopt;
  return search.answer == PredecessorSolver::Answer::Parent;
}

// Whether the exact count can take the box in reasonable memory and time:
// its frontier is at most a row of the smaller side.
bool Countable(const Pattern& pattern) {
  return std::min(pattern.width, pattern.height) <= MaxCountSide;
}

// Whether the counter can take the decisions in their own order and keep a
// narrow frontier: row by row through a box no wider than high, or one row.
bool CountsInTraceOrder(const Pattern& pattern, DecisionOrder order) {
  return order == DecisionOrder::Rows && (pattern.width <= pattern.height || pattern.height == 1);
}

// The --trace lines and the final count. `emptied` is the decision that the
// yes/no pass found to leave no parent, if known: nothing is counted from
// there on. Otherwise the lines count up to the first 0. The lines after a 0
// show 0 without counting: no decision brings a parent back.
ParentTotal TraceCounts(const Pattern& pattern, const std::vector<Decision>& decisions,
                        DecisionOrder order, std::optional<size_t> emptied, std::ostream& out) {
  struct NoParentLeft {};
  size_t next = 0;
  ParentTotal last = 1;
  auto line = [&](size_t i, ParentTotal count) {
    Trace(out, decisions[i], ToDecimal(count));
    next = i + 1;
    last = count;
    if (count == 0 || (emptied && next == *emptied)) throw NoParentLeft{};
  };
  try {
    if (emptied && *emptied == 0) throw NoParentLeft{};
    if (CountsInTraceOrder(pattern, order))
      CountParents(decisions, line);
    else
      CountPrefixes(decisions, line);
    return last;
  } catch (const NoParentLeft&) {
  }
  for (; next < decisions.size(); ++next) Trace(out, decisions[next], "0");
  return 0;
}

// The index of the decision that leaves no parent, for an orphan whose
// decisions go row by row through a box no wider than high: the yes/no pass
// takes it in the same order.
std::optional<size_t> EmptyingDecision(const Pattern& pattern, DecisionOrder order) {
  if (order != DecisionOrder::Rows || pattern.width > pattern.height ||
      pattern.width > BitSweep::MaxWidth || !pattern.open.empty())
    return std::nullopt;
  return BitSweep(pattern.width, pattern.height, PatternValues(pattern)).EmptiedAt();
}

// The frontier counter needs neither the settings nor a work directory. The
// yes/no sweep goes first: an orphan needs no count, and its trace stops
// counting at the decision that leaves no parent.
int CountByFrontier(const PatternToAnswer& input, const std::vector<Decision>& decisions,
                    const CountOptions& options, std::ostream& out, std::ostream& err) {
  const Pattern& pattern = input.pattern;
  try {
    const std::optional<bool> parent = HasParent(input, err);
    if (!parent) return InterruptGuard::ExitStatus();
    const bool orphan = !*parent;
    if ((!orphan || options.trace) && !Countable(pattern)) {
      err << "morvane count: " << input.name << ": the " << BoxName(pattern)
          << (orphan ? " is an orphan, but its trace needs" : " has parents, but they need")
          << " an exact count, which takes boxes whose smaller side is at most " << MaxCountSide
          << "\n";
      return 2;
    }
    ParentTotal parents = 0;
    if (options.trace) {
      const std::optional<size_t> emptied =
          orphan ? EmptyingDecision(pattern, options.order) : std::nullopt;
      parents = TraceCounts(pattern, decisions, options.order, emptied, out);
    } else if (!orphan) {
      // Only the final count is asked for, which lets the counter take the box
      // in any order.
      parents = CountParents(decisions);
    }
    out << input.prefix << "parents: " << ToDecimal(parents) << std::endl;
  } catch (const SolverTooLarge& e) {
    err << "morvane count: " << input.name << ": " << e.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    out.flush();
    err << "morvane count: " << input.name << ": not enough memory for the frontier states\n";
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "morvane count: " << input.name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The settings file's buffers, read once for all the patterns counted by the
// record engine; its messages are printed when it is read.
class RecordSettings {
 public:
  const BufferSettings& Get(const CountOptions& options, std::ostream& err) {
    if (!loaded_) {
      loaded_ = LoadBufferSettings(SettingsFileName());
      for (const std::string& m : loaded_->messages) err << "morvane count: " << m << "\n";
      if (options.diskReserveMiB) loaded_->settings.DiskReserveMiB = *options.diskReserveMiB;
    }
    return loaded_->settings;
  }

 private:
  std::optional<LoadedSettings> loaded_;
};

// The record engine, with the settings file's buffers and work files in the
// work directory.
int CountByRecords(const PatternToAnswer& input, const std::vector<Decision>& decisions,
                   const CountOptions& options, RecordSettings& settings, std::ostream& out,
                   std::ostream& err) {
  try {
    const BufferSettings& buffers = settings.Get(options, err);
    EngineHooks hooks;
    hooks.ShowMessage = [&](const std::string& m) {
      err << "morvane count: " << input.name << ": " << m << "\n";
    };
    const InterruptGuard signals;
    TovrelEngine engine(EngineConfig{options.workDir, buffers, nullptr}, hooks);
    // A signal stops the decision in progress, which leaves the work files removed.
    engine.Hooks().Progress = [&](int64_t) {
      if (InterruptGuard::Raised()) engine.ClearSearch();
    };
    for (const Decision& d : decisions) {
      const Outcome outcome = engine.SetCell(d.col, d.row, d.value);
      if (InterruptGuard::Raised()) {
        engine.ClearSearch();
        return InterruptGuard::ExitStatus();
      }
      if (outcome != Outcome::Decided) {
        err << "morvane count: " << input.name << ": the decision of (" << d.col << ", " << d.row
            << ") was refused\n";
        return 1;
      }
      if (options.trace) Trace(out, d, std::to_string(engine.ParentCount()));
    }
    out << input.prefix << "parents: " << engine.ParentCount() << std::endl;
  } catch (const std::exception& e) {
    err << "morvane count: " << input.name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunCount(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (auto status = AnswerHelpOrVersion(args, CountUsage, out)) return *status;
  CountOptions options;
  try {
    options = ParseCountOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane count: " << e.what() << " (" << CountUsage << ")\n";
    return 2;
  }
  RecordSettings settings;
  const PatternCommand command{"morvane count", CountUsage, options.trace ? "--trace" : ""};
  return AnswerPatterns(options.files, command, out, err, [&](const PatternToAnswer& input) {
    std::vector<Decision> decisions;
    try {
      decisions = PatternDecisions(input.pattern, options.order, input.name, options.engine);
    } catch (const PatternError& e) {
      err << "morvane count: " << e.what() << "\n";
      return 2;
    }
    if (options.engine == CountEngine::Frontier)
      return CountByFrontier(input, decisions, options, out, err);
    return CountByRecords(input, decisions, options, settings, out, err);
  });
}

}  // namespace tovrel
