#include "commands/PatternAnswers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>

#include "common/PatternStream.h"
#include "orphans/BoxCheck.h"
#include "records/Global.h"

namespace tovrel {
namespace {

// Boxes of at most this many cells share a solver among several patterns.
constexpr size_t SharedSolverMaxCells = 100;

// Statuses from 128 on are those of an ending signal.
constexpr int SignalStatus = 128;

// The statuses of single patterns, from the least to the most telling.
constexpr std::array<int, 4> StatusOrder = {0, 3, 1, 2};

int Worse(int a, int b) {
  const auto rank = [](int status) {
    return std::find(StatusOrder.begin(), StatusOrder.end(), status) - StatusOrder.begin();
  };
  return rank(a) >= rank(b) ? a : b;
}

// Answers the patterns one after another and keeps the status they make.
class SeveralAnswers {
 public:
  SeveralAnswers(const PatternCommand& command, std::ostream& out, std::ostream& err,
                 const AnswerPattern& answer)
      : command_(command), out_(out), err_(err), answer_(answer) {}

  // Parses and answers the text of one pattern; false once a signal ended it.
  bool Text(const std::string& text, const std::string& name) {
    Pattern pattern;
    try {
      pattern = ParsePattern(text, name);
    } catch (const PatternError& e) {
      Bad(e, name);
      return true;
    }
    return Answer(pattern, name);
  }
  // Reads and answers a pattern file; false once a signal ended it.
  bool File(const std::string& path) {
    Pattern pattern;
    try {
      pattern = ReadPatternFile(path);
    } catch (const PatternError& e) {
      Bad(e, path);
      return true;
    }
    return Answer(pattern, path);
  }
  // Reports a pattern that could not be read.
  void Bad(const PatternError& e, const std::string& name) {
    err_ << command_.command << ": " << e.what() << "\n";
    out_ << name << ": error" << std::endl;
    status_ = Worse(status_, 2);
  }
  // The patterns left on standard input, numbered on from `count`.
  bool Stream(PatternStream& stream, size_t count) {
    try {
      while (std::optional<std::string> text = stream.Next())
        if (!Text(*text, std::string(StandardInputName) + ", pattern " + std::to_string(++count)))
          return false;
    } catch (const PatternError& e) {
      Bad(e, StandardInputName);
      return true;
    }
    // Standard input with no pattern at all is bad input, as an empty file is.
    if (count == 0) return Text("", StandardInputName);
    return true;
  }
  int Status() const { return status_; }

 private:
  bool Answer(const Pattern& pattern, const std::string& name) {
    const int status = answer_({pattern, name, name + ": ", questions_});
    if (status >= SignalStatus) {
      status_ = status;
      return false;
    }
    if (status == 1 || status == 2) out_ << name << ": error" << std::endl;
    status_ = Worse(status_, status);
    // Once standard output fails (its reader gone), no answer can be given.
    return bool(out_);
  }

  const PatternCommand& command_;
  std::ostream& out_;
  std::ostream& err_;
  const AnswerPattern& answer_;
  BoxQuestions questions_{true};
  int status_ = 0;
};

int RefuseSeveral(const PatternCommand& command, const std::string& several, std::ostream& err) {
  err << command.command << ": " << command.singleOnly << " takes a single pattern, and " << several
      << " (" << command.usage << ")\n";
  return 2;
}

// One pattern, answered as it always was: a problem reading it is bad input.
int AnswerSingle(const std::string& text, const std::string& name, std::ostream& err,
                 const PatternCommand& command, const AnswerPattern& answer) {
  Pattern pattern;
  try {
    pattern = ParsePattern(text, name);
  } catch (const PatternError& e) {
    err << command.command << ": " << e.what() << "\n";
    return 2;
  }
  BoxQuestions questions(false);
  return answer({pattern, name, "", questions});
}

}  // namespace

PredecessorSearch BoxQuestions::Check(const Pattern& pattern, bool witness,
                                      const std::function<bool()>& stop) {
  if (!several_ || size_t(pattern.width) * size_t(pattern.height) > SharedSolverMaxCells) {
    // The bitset pass takes no free cells: a core goes to the solver alone.
    if (!pattern.open.empty())
      return FindPredecessor(pattern.width, pattern.height, PatternTarget(pattern), stop);
    const std::vector<uint8_t> values(pattern.live.begin(), pattern.live.end());
    return CheckBox(pattern.width, pattern.height, values, witness, stop);
  }
  if (!solver_ || solver_->Width() != pattern.width || solver_->Height() != pattern.height)
    solver_ = std::make_unique<PredecessorSolver>(pattern.width, pattern.height);
  const PredecessorSolver::Answer answer = solver_->Solve(PatternTarget(pattern), stop);
  return {answer, witness ? solver_->Witness() : std::vector<uint8_t>()};
}

int AnswerPatterns(const std::vector<std::string>& files, const PatternCommand& command,
                   std::ostream& out, std::ostream& err, const AnswerPattern& answer) {
  if (files.size() > 1 && !command.singleOnly.empty())
    return RefuseSeveral(command, "several files were given", err);
  PatternStream input(STDIN_FILENO, StandardInputName);
  SeveralAnswers several(command, out, err, answer);
  size_t first = 0;  // the first file still to be answered
  if (files.size() == 1) {
    if (files[0] != StandardInputPath) {
      Pattern pattern;
      try {
        pattern = ReadPatternFile(files[0]);
      } catch (const PatternError& e) {
        err << command.command << ": " << e.what() << "\n";
        return 2;
      }
      BoxQuestions questions(false);
      return answer({pattern, files[0], "", questions});
    }
    // Standard input alone is answered as one pattern unless another follows.
    std::optional<std::string> text;
    try {
      text = input.Next();
      if (!text || !input.More())
        return AnswerSingle(text.value_or(""), StandardInputName, err, command, answer);
    } catch (const PatternError& e) {
      err << command.command << ": " << e.what() << "\n";
      return 2;
    }
    if (!command.singleOnly.empty())
      return RefuseSeveral(command, "standard input holds several patterns", err);
    if (!several.Text(*text, std::string(StandardInputName) + ", pattern 1"))
      return several.Status();
    if (!several.Stream(input, 1)) return several.Status();
    first = 1;
  }
  for (size_t i = first; i < files.size(); ++i) {
    const bool going =
        files[i] == StandardInputPath ? several.Stream(input, 0) : several.File(files[i]);
    if (!going) break;
  }
  return several.Status();
}

}  // namespace tovrel
