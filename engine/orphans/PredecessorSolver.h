// Predecessor searches for boxes of any size with the CaDiCaL SAT solver.
//
// Generation 0 of a width x height box is the (width + 2) x (height + 2) area
// around it, one variable per cell. Both searches write the cell rule over
// shared column sums (ColumnSums.h): the one-question search only the
// clauses of each decided cell's value, the incremental solver both values'
// clauses for every box cell, tied to a literal of its next state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace CaDiCaL {
class Solver;
}

namespace tovrel {

class ColumnSumClauses;

enum class SolveResult { Satisfiable, Unsatisfiable, Stopped };

// Runs CaDiCaL on what `solver` holds, polling `stop` (when set) through its
// terminator hook.
SolveResult SolveUnlessStopped(CaDiCaL::Solver& solver, const std::function<bool()>& stop);

// One incremental CaDiCaL instance for boxes of one size: the generation-0
// cells of the (width + 2) x (height + 2) area around a width x height box are
// variables, and every box cell's next generation is tied to a literal; the
// values asked about are passed as assumptions, so one solver answers a
// stream of boxes of the same size cheaply, keeping what it learnt.
class PredecessorSolver {
 public:
  enum class Answer { Parent, Orphan, Unknown };

  // Throws std::invalid_argument for a side below 1 or a box whose variables
  // do not fit the solver's literals, and SolverTooLarge when its clauses
  // would not fit the memory a search may take. The clauses are added by the
  // first Solve, which a stop request can interrupt and the next one resumes,
  // so that a large box's set-up answers a stop as the search does.
  PredecessorSolver(int width, int height);
  ~PredecessorSolver();
  PredecessorSolver(const PredecessorSolver&) = delete;
  PredecessorSolver& operator=(const PredecessorSolver&) = delete;

  // `target` holds width * height cells row by row: 0 (must be OFF next
  // generation), 1 (must be ON) or CellFree (no requirement). `stop` is
  // polled while the solver works; the answer is Unknown when it returns true
  // before an answer. Throws std::invalid_argument for a target of the wrong
  // size or with another value.
  Answer Solve(const std::vector<int8_t>& target, const std::function<bool()>& stop = {});

  // After Parent: the (width + 2) x (height + 2) generation-0 cells row by
  // row, 0 or 1, whose next generation meets every requirement of the target.
  // Empty after any other answer.
  std::vector<uint8_t> Witness() const;

  // After Orphan: the target cells, by their row-major index, whose
  // requirements the solver's proof used (CaDiCaL's failed assumptions);
  // those alone already leave no parent, though often not all of them are
  // needed. Empty after any other answer.
  std::vector<size_t> FailedCells() const;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // About the most memory the solver of a width x height box takes while its
  // clauses are built and simplified, estimated from the box alone.
  static size_t Bytes(int width, int height);

 private:
  // Adds the clauses of the cells not added yet; false when `stop` asked to
  // stop first.
  bool Build(const std::function<bool()>& stop);
  // The literal of box cell i's next state.
  int NextLiteral(size_t i) const;

  int width_, height_;
  std::unique_ptr<CaDiCaL::Solver> solver_;
  std::unique_ptr<ColumnSumClauses> clauses_;  // adds the cells' clauses to solver_
  size_t built_ = 0;                           // box cells, row by row, whose clauses are added
  bool parent_ = false;                        // the last answer was Parent
  // The cells assumed by the last answer, when it was Orphan, with their
  // literals as assumed; empty otherwise.
  std::vector<std::pair<size_t, int>> assumed_;
};

struct PredecessorSearch {
  PredecessorSolver::Answer answer;
  std::vector<uint8_t> witness;  // as PredecessorSolver::Witness gives it
};

// Thrown before a solver is built for a box whose clauses would not fit the
// memory a search may take; the message names the box, the estimate and the
// limit.
class SolverTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The memory the SAT searches of one question may take together: half of the
// machine's memory, or half of the process's address-space limit when that
// is less, so that a box too large for the machine is refused before it
// starves the machine.
struct SolverMemoryLimit {
  size_t bytes;
  std::string of;  // what the limit is a share of, for messages

  static SolverMemoryLimit OfThisProcess();
};

// Throws SolverTooLarge when `solvers` solvers of `bytesEach` for the
// width x height box (each job of a hunt has one) exceed the limit.
void CheckSolverMemory(int width, int height, size_t bytesEach, int solvers = 1);

// About the most memory FindPredecessor takes on a box whose cells are all
// decided, estimated from the box alone.
size_t FindPredecessorBytes(int width, int height);

// One question about one box on a fresh solver. The requirements become
// clauses of their own, over column sums, instead of assumptions, which lets
// the solver simplify the formula around them: for a single large box that is
// several times faster than PredecessorSolver. Free cells add nothing. `stop` is polled
// while the clauses are added too. Throws as PredecessorSolver does.
PredecessorSearch FindPredecessor(int width, int height, const std::vector<int8_t>& target,
                                  const std::function<bool()>& stop = {});

}  // namespace tovrel
