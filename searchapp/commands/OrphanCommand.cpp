#include "commands/OrphanCommand.h"

#include <algorithm>
#include <cstdio>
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

namespace tovrel {

namespace {

constexpr const char* OrphanUsage =
    "usage: morvane orphan FILE|-... [--witness OUT.rle|-] [--seconds S]";

// The exit status when no answer came within --seconds.
constexpr int UnknownStatus = 3;

struct OrphanOptions {
  std::vector<std::string> files;
  std::string witness;         // empty: no parent is written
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

// Writes through a temporary file renamed into place, so a failed write
// leaves no partial pattern under the name asked for.
void WriteFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      throw std::runtime_error(path + ": cannot write the parent");
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw std::runtime_error(path + ": cannot write the parent");
  }
}

// The parent found as RLE, once checked against the pattern.
std::string ParentText(const Pattern& pattern, const std::vector<uint8_t>& values,
                       const std::vector<uint8_t>& parent) {
  if (BoxNextGeneration(pattern.width, pattern.height, parent) != values)
    throw std::logic_error("the parent found does not give the pattern");
  return RleText(pattern.width + 2, pattern.height + 2, parent);
}

// Answers one pattern: its answer line, or its problem on `err`.
int AnswerOrphan(const PatternToAnswer& input, const OrphanOptions& options, std::ostream& out,
                 std::ostream& err) {
  const Pattern& pattern = input.pattern;
  try {
    const std::vector<uint8_t> values = PatternValues(pattern);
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
        return 0;
      case PredecessorSolver::Answer::Parent: {
        const std::string parent =
            options.witness.empty() ? std::string() : ParentText(pattern, values, search.witness);
        const bool toOutput = options.witness == StandardInputPath;
        if (!parent.empty() && !toOutput) WriteFile(options.witness, parent);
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
      "(RLE after RLE, each ended by '!'), get one line each: 'NAME: answer'.";
  if (auto status = AnswerHelpOrVersion(args, usage, out)) return *status;
  OrphanOptions options;
  try {
    options = ParseOrphanOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane orphan: " << e.what() << " (" << OrphanUsage << ")\n";
    return 2;
  }
  const bool witnessFile = !options.witness.empty() && options.witness != StandardInputPath;
  const PatternCommand command{"morvane orphan", OrphanUsage,
                               witnessFile ? "--witness " + options.witness : ""};
  return AnswerPatterns(options.files, command, out, err, [&](const PatternToAnswer& input) {
    return AnswerOrphan(input, options, out, err);
  });
}

}  // namespace tovrel
