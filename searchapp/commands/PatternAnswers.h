// The patterns that `count` and `orphan` answer: every FILE of the command
// line in order, and for "-" each pattern on standard input. A single pattern
// is answered as it always was; several get one line each, "NAME: answer",
// and bad input in one is reported for it while the rest go on.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/PatternFile.h"
#include "orphans/PredecessorSolver.h"

namespace tovrel {

// The yes/no question about the boxes of the patterns answered. A single
// pattern goes to CheckBox as it is; among several, the boxes small enough to
// be quick share one incremental solver per box size, which answers each box
// by assumptions instead of building its clauses again.
class BoxQuestions {
 public:
  explicit BoxQuestions(bool several) : several_(several) {}
  BoxQuestions(const BoxQuestions&) = delete;
  BoxQuestions& operator=(const BoxQuestions&) = delete;

  // As CheckBox answers it; a core's free cells are free in the question.
  PredecessorSearch Check(const Pattern& pattern, bool witness, const std::function<bool()>& stop);

 private:
  bool several_;
  std::unique_ptr<PredecessorSolver> solver_;  // for the last small box size asked
};

// One pattern to answer.
struct PatternToAnswer {
  const Pattern& pattern;
  // Its name in messages: the file, "standard input", or, among several
  // patterns of standard input, "standard input, pattern K".
  std::string name;
  // What starts its answer line and its messages: empty for a single
  // pattern, "NAME: " among several.
  std::string prefix;
  // Where its box's question goes.
  BoxQuestions& questions;
};

// Answers one pattern, printing its answer or its problem, and returns the
// exit status a single pattern would have.
using AnswerPattern = std::function<int(const PatternToAnswer&)>;

struct PatternCommand {
  std::string command;     // what starts every message: "morvane orphan"
  std::string usage;       // added to a message about the command line
  std::string singleOnly;  // an option given that takes a single pattern, if any
};

// Answers the patterns of `files`. Among several, a pattern that gets no
// answer (status 1 or 2) has the line "NAME: error" and its problem on `err`.
// Returns the single pattern's status, or among several: 2 when any pattern
// was bad input, else 1 when any failed, else 3 when any got no answer in
// time, else 0. An ending signal's status ends the answers at once, and so
// does standard output failing.
int AnswerPatterns(const std::vector<std::string>& files, const PatternCommand& command,
                   std::ostream& out, std::ostream& err, const AnswerPattern& answer);

}  // namespace tovrel
