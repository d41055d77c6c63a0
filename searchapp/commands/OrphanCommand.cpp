#include "commands/OrphanCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "commands/CommandLine.h"
#include "commands/CountCommand.h"
#include "commands/PatternAnswers.h"
#include "commands/SolveWatch.h"
#include "common/PatternFile.h"
#include "orphans/BoxCheck.h"
#include "orphans/OrphanCore.h"
#include "records/WorkFile.h"

namespace tovrel {

namespace {

constexpr const char* OrphanUsage =
    "usage: morvane orphan FILE|-... [--witness OUT.rle|-] [--core OUT.rle|-] [--seconds S]";

// The exit status when no answer came within --seconds.
constexpr int UnknownStatus = 3;

struct OrphanOptions {
  std::vector<std::string> files;
  std::string witness;         // empty: no parent is written
  std::string core;            // empty: no core is written
  std::optional<int> seconds;  // the time limit, if any
};

OrphanOptions ParseOrphanOptions(const std::vector<std::string>& args) {
  OrphanOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--witness") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument("--witness needs a file name");
      o.witness = args[++i];
    } else if (a == "--core") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument("--core needs a file name");
      o.core = args[++i];
    } else if (a == "--seconds") {
      if (i + 1 >= args.size()) throw std::invalid_argument("--seconds needs a value");
      o.seconds = ParseInteger<int>(a, args[++i], 1, INT32_MAX);
    } else {
      TakePatternFiles(a, o.files);
    }
  }
  RequirePatternFiles(o.files);
  return o;
}

// Writes `text` in place to a character device (a terminal, /dev/null) or
// a FIFO that a program reads, which a rename would replace by a regular
// file.
void WriteInPlace(const std::string& path, const std::string& text, const std::string& what) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(path + ": cannot write the " + what + ": " + std::strerror(errno));
  const int error = -SystemFileIO().Write(fd, text.data(), text.size());
  ::close(fd);
  if (error != 0)
    throw std::runtime_error(path + ": cannot write the " + what + ": " + std::strerror(error));
}

// Writes through a temporary file renamed into place, so a failed write
// leaves no partial pattern under the name asked for; `what` names the
// pattern in the message. A character device or FIFO is written in place,
// and any other file that is not a regular one is refused.
void WriteFile(const std::string& path, const std::string& text, const std::string& what) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return WriteInPlace(path, text, what);
    throw std::runtime_error(path + ": cannot write the " + what + ": not a regular file");
  }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      throw std::runtime_error(path + ": cannot write the " + what);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw std::runtime_error(path + ": cannot write the " + what);
  }
}

// A core of an orphan, and what is known of the fewest cells a core can have.
struct FoundCore {
  std::vector<int8_t> cells;
  size_t lower = 0;  // no core has fewer cells; 0 when the fewest were not looked for
  bool Fewest() const { return lower == SizeOfCore(cells).Cells(); }
};

// The core of an orphan: the first minimal one, then, when `searchOn`, the
// smallest that the search for one of the fewest cells finds while `watch`
// allows (the time left of --seconds). Nothing when a signal came before the
// first was minimal.
std::optional<FoundCore> SmallestCore(const Pattern& pattern, bool searchOn, SolveWatch& watch) {
  const std::vector<int8_t> target = PatternTarget(pattern);
  CoreSearch search(pattern.width, pattern.height, target);
  if (!search.Find([&] { return watch() && watch.Signalled(); })) return std::nullopt;
  if (!searchOn) return FoundCore{search.Reached()};
  MinimumCoreSearch fewest(pattern.width, pattern.height, target, search.Reached());
  fewest.Run(std::ref(watch));
  return FoundCore{fewest.Smallest(), fewest.LowerBound()};
}

// The core as a LifeHistory RLE file that says what it is.
std::string CoreText(const Pattern& pattern, const FoundCore& core, const std::string& name) {
  return "#C a core of " + name + ", " + SizeOfCore(core.cells).Text() +
         ": these cells alone leave no parent, and freeing any one of them gives one" +
         (core.Fewest() ? "; no core of it has fewer cells" : "") +
         "\n"
         "#C A: required ON, B: required OFF, .: free\n" +
         CoreRleText(pattern.width, pattern.height, core.cells);
}

// The line on the fewest cells a core can have: "fewest cells: 92, proved",
// or the range they are known to lie in, "fewest cells: 85 to 92".
std::string FewestLine(const FoundCore& core) {
  const std::string most = std::to_string(SizeOfCore(core.cells).Cells());
  return "fewest cells: " +
         (core.Fewest() ? most + ", proved" : std::to_string(core.lower) + " to " + most) + "\n";
}

// The parent found as RLE, once checked against the pattern's required cells.
std::string ParentText(const Pattern& pattern, const std::vector<uint8_t>& parent) {
  const std::vector<uint8_t> next = BoxNextGeneration(pattern.width, pattern.height, parent);
  const std::vector<int8_t> target = PatternTarget(pattern);
  for (size_t i = 0; i < next.size(); ++i)
    if (target[i] != CellFree && next[i] != target[i])
      throw std::logic_error("the parent found does not give the pattern");
  return RleText(pattern.width + 2, pattern.height + 2, parent);
}

// Finds the orphan's smallest core, writes it to the file or standard output
// that --core names and prints its line; returns the exit status.
int WriteCore(const PatternToAnswer& input, const OrphanOptions& options, SolveWatch& watch,
              std::ostream& out) {
  const std::optional<FoundCore> core =
      SmallestCore(input.pattern, options.seconds.has_value(), watch);
  watch.ClearLine();
  if (!core) return InterruptGuard::ExitStatus();
  const std::string text = CoreText(input.pattern, *core, input.name);
  const bool toOutput = options.core == StandardInputPath;
  if (!toOutput) WriteFile(options.core, text, "core");
  out << input.prefix << "core: " << SizeOfCore(core->cells).Text() << "\n";
  if (core->lower > 0) out << input.prefix << FewestLine(*core);
  out << (toOutput ? text : std::string()) << std::flush;
  if (!out) throw std::runtime_error("cannot write to standard output");
  return watch.Signalled() ? InterruptGuard::ExitStatus() : 0;
}

// Answers one pattern: its answer line, or its problem on `err`.
int AnswerOrphan(const PatternToAnswer& input, const OrphanOptions& options, std::ostream& out,
                 std::ostream& err) {
  const Pattern& pattern = input.pattern;
  try {
    SolveWatch watch(err, "morvane orphan: " + input.prefix + BoxName(pattern), options.seconds);
    const PredecessorSearch search =
        input.questions.Check(pattern, !options.witness.empty(), std::ref(watch));
    watch.ClearLine();
    if (watch.Signalled()) return InterruptGuard::ExitStatus();
    switch (search.answer) {
      case PredecessorSolver::Answer::Unknown:
        if (!watch.TimedOut()) throw std::logic_error("the search stopped without a reason");
        out << input.prefix << "unknown after " << *options.seconds << " s" << std::endl;
        return UnknownStatus;
      case PredecessorSolver::Answer::Orphan:
        out << input.prefix << "orphan" << std::endl;
        if (!out) throw std::runtime_error("cannot write to standard output");
        return options.core.empty() ? 0 : WriteCore(input, options, watch, out);
      case PredecessorSolver::Answer::Parent: {
        const std::string parent =
            options.witness.empty() ? std::string() : ParentText(pattern, search.witness);
        const bool toOutput = options.witness == StandardInputPath;
        if (!parent.empty() && !toOutput) WriteFile(options.witness, parent, "parent");
        out << input.prefix << "has a predecessor\n"
            << (toOutput ? parent : std::string()) << std::flush;
        if (!out) throw std::runtime_error("cannot write to standard output");
        return 0;
      }
    }
  } catch (const SolverTooLarge& e) {
    err << "morvane orphan: " << input.name << ": " << e.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err << "morvane orphan: not enough memory for the search of " << input.name << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "morvane orphan: " << input.prefix << e.what() << "\n";
    return 1;
  }
  return 1;
}

}  // namespace

int RunOrphan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string usage =
      std::string(OrphanUsage) +
      "\n"
      "Prints 'orphan' when no pattern has the box of FILE (- reads standard input)\n"
      "as its next generation, otherwise 'has a predecessor'; --witness writes one\n"
      "such pattern, the box and its one-cell ring, as RLE (- writes it to standard\n"
      "output after the answer). Boxes of any size are taken. With --seconds S\n"
      "a search that has no answer after S seconds prints 'unknown after S s' and\n"
      "exits with status 3. Several FILEs, or several patterns on standard input\n"
      "(RLE after RLE, each ended by '!'), get one line each: 'NAME: answer'.\n"
      "For an orphan, --core writes a smallest set of its cells found that alone\n"
      "leave no parent (- writes it to standard output), as LifeHistory RLE: A\n"
      "required ON, B required OFF, . free; it is minimal, and with --seconds the\n"
      "time left goes to finding one of the fewest cells: a second line says\n"
      "'fewest cells: N, proved', or 'fewest cells: L to N' when time ran out.";
  if (auto status = AnswerHelpOrVersion(args, usage, out)) return *status;
  OrphanOptions options;
  try {
    options = ParseOrphanOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane orphan: " << e.what() << " (" << OrphanUsage << ")\n";
    return 2;
  }
  // A parent or core written to a file takes a single pattern.
  std::string singleOnly;
  if (!options.core.empty() && options.core != StandardInputPath)
    singleOnly = "--core " + options.core;
  if (!options.witness.empty() && options.witness != StandardInputPath)
    singleOnly = "--witness " + options.witness;
  const PatternCommand command{"morvane orphan", OrphanUsage, singleOnly};
  return AnswerPatterns(options.files, command, out, err, [&](const PatternToAnswer& input) {
    return AnswerOrphan(input, options, out, err);
  });
}

}  // namespace tovrel
