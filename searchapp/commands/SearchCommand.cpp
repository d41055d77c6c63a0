/*
 * Turns command-line options into a series of automatic runs and prints one summary line for each.
 * RunSearch parses the options, merges them with the settings file, checks the log, and then
 * either hands over to separate job processes or builds the engine, the recommendation and AutoRun
 * in this process. CliHost stands between the two sides: AutoRun calls it during a run, and the
 * engine's hooks send progress and messages through it. A signal is noticed when the host is
 * polled, which clears the search and so ends the run.
 */
#include "commands/SearchCommand.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "commands/CommandLine.h"
#include "commands/SearchJobs.h"
#include "common/AppPaths.h"
#include "common/Interrupt.h"
#include "common/RunLog.h"
#include "records/Recommendation.h"

namespace tovrel {
namespace {

// The ranges and defaults are written out by hand, so a change in ParseSearchOptions, MaxJobs or
// SpiralLength needs the same change in this text.
constexpr const char* SearchUsage =
    "usage: morvane search [OPTION]...\n"
    "Plays automatic runs without a window and appends each finished run to the run log.\n"
    "\n"
    "  --runs N            runs to play (default 1)\n"
    "  --odds P            chance in percent of choosing ON, the To value (-99..99, default 0)\n"
    "  --from P            the From value, lower end of --randcorrect's bias (-99..99)\n"
    "  --autocorrect       correct each choice towards the recommended value\n"
    "  --randcorrect       bias the recommendation by a random value from --from to --odds\n"
    "  --blunder P         chance in percent of going against a correction (0..99)\n"
    "  --factor F          abandon a run whose count passes F x best earlier count + N at a step\n"
    "  --addmember N       the N of that limit; a nonzero F or N turns the limit on (default 0)\n"
    "  --cells N           a run is complete after the first N cells of the spiral (1..196,\n"
    "                      default: Cells of the settings file, else 196)\n"
    "  --max-parents N     abandon a run whose parent count exceeds N (default: MaxParents\n"
    "                      of the settings file, else 100000000)\n"
    "  --seed S            seed of the random choices (default: from the clock)\n"
    "  --log FILE          the run log (default: morvane.log beside the executable, or in\n"
    "                      ~/.local/share/morvane when that directory cannot be written)\n"
    "  --workdir DIR       directory of the work files (default: the current directory)\n"
    "  --ini FILE          settings file, which must exist (default: morvane.ini by the program)\n"
    "  --quiet-settings    do not report problems of the settings file\n"
    "  --disk-reserve MIB  free space the work files must leave on their file system\n"
    "  --jobs N            N searches as processes in DIR/job-K with seed S + K (1..256)\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit";

constexpr int MaxJobs = 256;

// Accepts a finite, non-negative number with a point as decimal mark whatever the locale, such as
// 1.25 or 1e2.
double ParseFactor(const std::string& text) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so 1.5x is caught by the pointer check;
  // it also reads inf and nan, which the finite check refuses.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() ||
      !std::isfinite(value))
    throw std::invalid_argument("--factor takes a number, not " + QuotedText(text));
  if (value < 0) throw std::invalid_argument("--factor must not be negative, not " + text);
  return value;
}

// The host that AutoRun calls in place of a window. It keeps references to the options and the
// engine, so both must outlive it, and the run settings must be complete before the first run asks
// for them.
class CliHost : public AutoRunHost {
 public:
  // Descriptor 2 decides whether the progress line appears. In a job it is a pipe, so the parent
  // process receives no carriage returns among the lines it prefixes.
  CliHost(const SearchOptions& options, RunEngine& engine, std::ostream& err)
      : options_(options), engine_(engine), err_(err), live_(::isatty(2)) {}

  RunSettings Settings() override { return options_.run; }
  void Clear() override { engine_.ClearSearch(); }
  void SelectCell(BoardPos) override { ++step_; }
  void ShowCounters() override { Status(engine_.ParentCount()); }
  void ProcessEvents() override {
    // Clearing the search makes the run end as Stopped, without a log line; RunSearch then sees
    // the same signal and leaves its loop.
    if (InterruptGuard::Raised()) engine_.ClearSearch();
  }
  void ShowError(const std::string& message) override {
    // The progress line has no line end, so it is wiped first; otherwise the message would be
    // written onto its tail.
    EndStatus();
    err_ << "morvane search: " << message << "\n";
  }
  // Must come before AutoRun::Start, since SelectCell counts upward from the zero set here.
  void StartRun(int run) {
    run_ = run;
    step_ = 0;
  }
  void Status(int64_t parents) {
    if (!live_) return;
    // The trailing blanks cover what a longer line left behind: going from 1234567 parents to 12
    // leaves five characters to overwrite.
    err_ << "\rrun " << run_ << " step " << step_ << " parents " << parents << "      "
         << std::flush;
  }
  void EndStatus() {
    if (live_) err_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
  }

 private:
  const SearchOptions& options_;
  RunEngine& engine_;
  std::ostream& err_;
  bool live_;
  int run_ = 0;
  int step_ = 0;
};

// The step in a result counts from 0, so a complete run that ended at step 195 is reported as 196
// cells, while the other texts print the step as it is. Only orphan and complete runs mention the
// log, because the other endings are not logged.
std::string Summary(int run, const RunResult& r) {
  const std::string head = "run " + std::to_string(run) + ": ";
  const std::string logged = r.logged ? "logged" : "not logged";
  switch (r.end) {
    case RunEnd::Orphan:
      return head + "orphan found at step " + std::to_string(r.step) + ", " + logged;
    case RunEnd::Complete:
      return head + logged + ", " + std::to_string(r.step + 1) + " cells, " +
             std::to_string(r.parentCount) + " parents";
    case RunEnd::Abandoned:
      return head + "abandoned at step " + std::to_string(r.step) + " (" +
             std::to_string(r.parentCount) + " parents)";
    case RunEnd::Failed:
      return head + "abandoned at step " + std::to_string(r.step) + " (work file failure)";
    case RunEnd::Stopped:
    case RunEnd::Busy:
      break;
  }
  return head + "stopped";
}

}  // namespace

// Later options overwrite earlier ones, so --runs 2 --runs 5 plays five. A value is always a
// separate argument; JobArguments depends on this when it drops an option together with the
// argument after it.
SearchOptions ParseSearchOptions(const std::vector<std::string>& args) {
  SearchOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty value names nothing: `--ini ""` is not the default file.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument(a + " needs a value");
      // Advancing i keeps the loop from reading the value as an option. A leading dash is no
      // obstacle, so --odds -20 gives -20.
      return args[++i];
    };
    if (a == "--runs")
      o.runs = ParseInteger<int>(a, value(), 1, INT32_MAX);
    else if (a == "--odds")
      o.run.odds = ParseInteger<int>(a, value(), -99, 99);
    else if (a == "--from")
      o.run.from = ParseInteger<int>(a, value(), -99, 99);
    else if (a == "--blunder")
      o.run.blunder = ParseInteger<int>(a, value(), 0, 99);
    else if (a == "--autocorrect")
      o.run.autoCorrect = true;
    else if (a == "--randcorrect")
      o.run.randCorrect = true;
    else if (a == "--factor")
      o.run.factor = ParseFactor(value());
    else if (a == "--addmember")
      o.run.addMember = ParseInteger<int32_t>(a, value(), INT32_MIN, INT32_MAX);
    else if (a == "--cells")
      o.cells = ParseInteger<int>(a, value(), 1, SpiralLength);
    else if (a == "--max-parents")
      o.maxParents = ParseInteger<int64_t>(a, value(), 0, INT64_MAX);
    else if (a == "--seed")
      o.seed = ParseInteger<uint64_t>(a, value(), 0, UINT64_MAX);
    else if (a == "--log")
      o.logFile = value();
    else if (a == "--workdir")
      o.workDir = value();
    else if (a == "--ini")
      o.iniFile = value();
    else if (a == "--disk-reserve")
      o.diskReserveMiB = ParseDiskReserve(a, value());
    else if (a == "--jobs")
      o.jobs = ParseInteger<int>(a, value(), 1, MaxJobs);
    else if (a == "--quiet-settings")
      o.quietSettings = true;
    else
      throw std::invalid_argument("unknown option " + a);
  }
  o.run.autoRestart = true;
  return o;
}

int RunSearch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (auto status = AnswerHelpOrVersion(args, SearchUsage, out)) return *status;
  SearchOptions options;
  try {
    options = ParseSearchOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane search: " << e.what() << " (morvane search --help lists the options)\n";
    return 2;
  }
  // Settled before the jobs branch, because JobArguments passes this name on and all jobs append
  // to the same log.
  if (options.logFile.empty()) options.logFile = DefaultLogFileName();
  // A settings file named on the command line must be there to be read; the
  // one beside the executable is optional.
  const bool namedIni = !options.iniFile.empty();
  if (!namedIni) options.iniFile = SettingsFileName();
  LoadedSettings loaded = LoadBufferSettings(options.iniFile);
  if (namedIni && loaded.file != SettingsFileState::Read) {
    const bool missing = loaded.file == SettingsFileState::Missing;
    err << "morvane search: --ini " << options.iniFile << ": "
        << (missing ? "no such file" : loaded.fileProblem) << "\n";
    // An unreadable file counts as a failure, 1; a missing one counts as a bad option, 2.
    return loaded.file == SettingsFileState::Unreadable ? 1 : 2;
  }
  // With --jobs the settings are reported here once; the jobs read them quietly.
  if (!options.quietSettings)
    for (const std::string& m : loaded.messages) err << "morvane search: " << m << "\n";
  // A log that cannot be written is found out before any run is computed.
  try {
    CheckRunLog(options.logFile);
  } catch (const std::exception& e) {
    err << "morvane search: " << e.what() << "\n";
    return 1;
  }
  // The raw arguments go along because each job parses them again. The run count is therefore per
  // job: --runs 10 --jobs 4 --seed 100 plays up to 40 runs, with seeds 101 to 104.
  if (options.jobs > 1) return RunSearchJobs(options, args, out, err);

  // Stands after the jobs branch, as RunJobProcesses sets up its own guard, and outside the try
  // block so that it outlives the engine.
  const InterruptGuard signals;
  int status = 0;

  try {
    if (options.diskReserveMiB) loaded.settings.DiskReserveMiB = *options.diskReserveMiB;
    // The command line wins over the settings file: --cells 50 with Cells at 100 gives 50. The
    // host hands out these values, so they are filled in before any run starts.
    options.run.cells = options.cells.value_or(loaded.limits.Cells);
    options.run.maxParents = options.maxParents.value_or(loaded.limits.MaxParents);
    // Seeded once for the whole search, not for each run: with --seed 7 the second run draws on
    // from where the first left the generator.
    Random random = options.seed ? Random(*options.seed) : Random();
    TovrelEngine engine(EngineConfig{options.workDir, loaded.settings, nullptr});
    const BiasSettings bias{options.run.odds, options.run.from, options.run.randCorrect};
    Recommendation recommendation(engine, random, [&] { return bias; });
    EngineRunAdapter adapter(engine, recommendation);
    CliHost host(options, adapter, err);
    engine.Hooks().ShowRecommendation = [&](int v) { recommendation.Show(v); };
    engine.Hooks().ShowMessage = [&](const std::string& m) { host.ShowError(m); };
    // Called from within the engine's work, so a long step can show its count and be interrupted
    // before it ends.
    engine.Hooks().Progress = [&](int64_t count) {
      host.Status(count);
      host.ProcessEvents();
    };
    // One object serves all runs because it holds BestCounts, the reference for the limit. With a
    // best count of 1000 at a step, --factor 1.5 and --addmember 20, the limit there is 1520.
    AutoRun autoRun(adapter, random, host, options.logFile);

    for (int run = 1; run <= options.runs; ++run) {
      host.StartRun(run);
      const RunResult result = autoRun.Start();
      host.EndStatus();
      // The flush matters when output is a pipe: a parent started with --jobs can pass the line on
      // at once.
      out << Summary(run, result) << std::endl;
      // Checked after the summary, so the interrupted run is still reported. SIGINT gives 130,
      // even if an earlier run had set the status to 1.
      if (InterruptGuard::Raised()) return InterruptGuard::ExitStatus();
      const bool finished = result.end == RunEnd::Orphan || result.end == RunEnd::Complete;
      // A failed or unlogged run does not stop the loop; the later runs are played and the status
      // stays 1. Abandoned runs are a normal result and leave it alone.
      if (result.end == RunEnd::Failed || (finished && !result.logged)) status = 1;
    }
  } catch (const std::exception& e) {
    err << "morvane search: " << e.what() << "\n";
    return 1;
  }
  return status;
}

}  // namespace tovrel
