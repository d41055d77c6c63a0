#include "orphans/PredecessorSolver.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cadical.hpp>
#include <climits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "orphans/ColumnSums.h"
#include "records/Global.h"

namespace tovrel {
namespace {

// Clauses are added this many box cells at a time between polls of a stop
// request: a few hundredths of a second of work.
constexpr size_t BuildPollCells = 256;

// The peak memory of a solver, per box cell, measured on the next
// generations of random patterns from 50 x 50 to 400 x 400: the clauses of
// the one-question solver (a cell's clauses of one value) take 10.4 KB a
// cell, those of the incremental one (all 190 and the cell's literal) 21.1
// KB, and the search about doubles that within seconds (20.7 and 46.1 KB).
// CaDiCaL's own tables come on top. Both solvers' clauses over column sums
// take less: on the next generation of a random 100 x 100 pattern the
// one-question solver's peak fell from 20.6 to 10.7 KB a cell and the
// incremental one's was 15.1 KB, so the estimates stay bounds.
constexpr size_t OneQuestionCellBytes = 24 << 10;
constexpr size_t IncrementalCellBytes = 48 << 10;
constexpr size_t SolverBaseBytes = 4 << 20;

// A solver frees its clauses one by one, about a second for every 1.4
// million (some 15000 box cells). One for a box of at least this many cells
// is freed on a thread of its own, so that neither an answer nor a stop
// waits for it.
constexpr size_t BackgroundFreeCells = 4096;

void FreeSolver(std::unique_ptr<CaDiCaL::Solver> solver, size_t cells) {
  if (!solver || cells < BackgroundFreeCells) return;
  try {
    std::thread([freed = std::move(solver)] {}).detach();
  } catch (const std::system_error&) {
    // No thread to be had: freed here.
  }
}

std::string BoxName(int width, int height) {
  return "the " + std::to_string(width) + " x " + std::to_string(height) + " box";
}

std::string MiB(size_t bytes) {
  return std::to_string((bytes + (size_t(1) << 20) - 1) >> 20) + " MiB";
}

size_t Cells(int width, int height) {
  return size_t(width) * size_t(height);
}

// `variables`: how many the box's clauses take, each numbered by a positive int.
void CheckSides(int width, int height, int64_t variables) {
  if (width < 1 || height < 1) throw std::invalid_argument(BoxName(width, height) + " is empty");
  if (variables >= INT_MAX)
    throw std::invalid_argument(BoxName(width, height) + " has too many cells for the solver");
}

void CheckTarget(int width, int height, const std::vector<int8_t>& target) {
  if (target.size() != size_t(width) * size_t(height))
    throw std::invalid_argument(BoxName(width, height) + " needs " +
                                std::to_string(size_t(width) * size_t(height)) +
                                " target cells, not " + std::to_string(target.size()));
  for (size_t i = 0; i < target.size(); ++i)
    if (target[i] != 0 && target[i] != 1 && target[i] != CellFree)
      throw std::invalid_argument("target cell " + std::to_string(i) + " of " +
                                  BoxName(width, height) + " is " + std::to_string(target[i]) +
                                  ", not 0, 1 or free");
}

int Gen0Count(int width, int height) {
  return (width + 2) * (height + 2);
}

PredecessorSolver::Answer Run(CaDiCaL::Solver& solver, const std::function<bool()>& stop) {
  switch (SolveUnlessStopped(solver, stop)) {
    case SolveResult::Satisfiable:
      return PredecessorSolver::Answer::Parent;
    case SolveResult::Unsatisfiable:
      return PredecessorSolver::Answer::Orphan;
    case SolveResult::Stopped:
      break;
  }
  return PredecessorSolver::Answer::Unknown;
}

std::vector<uint8_t> Gen0Values(CaDiCaL::Solver& solver, int width, int height) {
  std::vector<uint8_t> cells(size_t(Gen0Count(width, height)));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = solver.val(int(i) + 1) > 0 ? 1 : 0;
  return cells;
}

// Asks CaDiCaL's terminator hook whether to stop.
class StopPoll : public CaDiCaL::Terminator {
 public:
  explicit StopPoll(const std::function<bool()>& stop) : stop_(stop) {}
  bool terminate() override { return stop_(); }

 private:
  const std::function<bool()>& stop_;
};

}  // namespace

SolveResult SolveUnlessStopped(CaDiCaL::Solver& solver, const std::function<bool()>& stop) {
  StopPoll poll(stop);
  if (stop) solver.connect_terminator(&poll);
  const int result = solver.solve();
  if (stop) solver.disconnect_terminator();
  // The solver answers 10 for satisfiable, 20 for unsatisfiable, 0 when stopped.
  if (result == 10) return SolveResult::Satisfiable;
  if (result == 20) return SolveResult::Unsatisfiable;
  return SolveResult::Stopped;
}

PredecessorSolver::PredecessorSolver(int width, int height) : width_(width), height_(height) {
  // Generation 0, one literal per box cell, and the column sums.
  CheckSides(width, height,
             int64_t(Gen0Count(width, height)) + int64_t(width) * height +
                 ColumnSumClauses::SumVariables(width, height));
  CheckSolverMemory(width, height, Bytes(width, height));
  solver_ = std::make_unique<CaDiCaL::Solver>();
  // The configuration for satisfiable formulas, as the one-question search
  // has it: on one core, side by side with the default, it took 0.52 to 0.89
  // of the time of the fewest-cells core search (9 x 11, 6 x 21, 6 x 42
  // orphans), 0.66 to 0.78 of that of 2000 to 5000 8 x 8 and 10 x 10
  // patterns in one process, and the same (1.04) in a height-7 hunt.
  solver_->configure("sat");
  clauses_ = std::make_unique<ColumnSumClauses>(*solver_, width, height,
                                                NextLiteral(Cells(width, height) - 1));
}

PredecessorSolver::~PredecessorSolver() {
  FreeSolver(std::move(solver_), built_);
}

size_t PredecessorSolver::Bytes(int width, int height) {
  return SolverBaseBytes + Cells(width, height) * IncrementalCellBytes;
}

int PredecessorSolver::NextLiteral(size_t i) const {
  return Gen0Count(width_, height_) + int(i) + 1;
}

bool PredecessorSolver::Build(const std::function<bool()>& stop) {
  const size_t cells = Cells(width_, height_);
  if (built_ == 0)
    solver_->reserve(NextLiteral(cells - 1) + int(ColumnSumClauses::SumVariables(width_, height_)));
  for (; built_ < cells; ++built_) {
    if (built_ % BuildPollCells == 0 && stop && stop()) return false;
    const int literal = NextLiteral(built_);
    const int col = int(built_ % size_t(width_)), row = int(built_ / size_t(width_));
    clauses_->AddCellTiedTo(col, row, literal);
    // Assumed again and again: kept out of variable elimination.
    solver_->freeze(literal);
  }
  return true;
}

PredecessorSolver::Answer PredecessorSolver::Solve(const std::vector<int8_t>& target,
                                                   const std::function<bool()>& stop) {
  CheckTarget(width_, height_, target);
  parent_ = false;
  assumed_.clear();
  if (!Build(stop)) return Answer::Unknown;
  for (size_t i = 0; i < target.size(); ++i)
    if (target[i] != CellFree) {
      const int literal = target[i] ? NextLiteral(i) : -NextLiteral(i);
      solver_->assume(literal);
      assumed_.emplace_back(i, literal);
    }
  const Answer answer = Run(*solver_, stop);
  parent_ = answer == Answer::Parent;
  if (answer != Answer::Orphan) assumed_.clear();
  return answer;
}

std::vector<size_t> PredecessorSolver::FailedCells() const {
  std::vector<size_t> failed;
  for (const auto& [i, literal] : assumed_)
    if (solver_->failed(literal)) failed.push_back(i);
  return failed;
}

std::vector<uint8_t> PredecessorSolver::Witness() const {
  if (!parent_) return {};
  return Gen0Values(*solver_, width_, height_);
}

SolverMemoryLimit SolverMemoryLimit::OfThisProcess() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
  SolverMemoryLimit limit{SIZE_MAX, "half of the machine's memory"};
  if (pages > 0 && pageBytes > 0) limit.bytes = size_t(pages) * size_t(pageBytes) / 2;
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
      space.rlim_cur / 2 < limit.bytes)
    limit = {size_t(space.rlim_cur / 2), "half of the process's address-space limit"};
  return limit;
}

void CheckSolverMemory(int width, int height, size_t bytesEach, int solvers) {
  const SolverMemoryLimit limit = SolverMemoryLimit::OfThisProcess();
  const size_t total = bytesEach * size_t(std::max(solvers, 1));
  if (total <= limit.bytes) return;
  std::string needs = "about " + MiB(bytesEach) + " for the SAT solver";
  if (solvers > 1)
    needs += " of each of its " + std::to_string(solvers) + " jobs, " + MiB(total) + " in all";
  throw SolverTooLarge(BoxName(width, height) + " needs " + needs + ", more than the " +
                       MiB(limit.bytes) + " a search may take (" + limit.of + ")");
}

size_t FindPredecessorBytes(int width, int height) {
  return SolverBaseBytes + Cells(width, height) * OneQuestionCellBytes;
}

namespace {

// The clauses of FindPredecessor; false when `stop` asked to stop first.
bool AddDecidedCells(CaDiCaL::Solver& solver, int width, const std::vector<int8_t>& target,
                     const std::function<bool()>& stop) {
  const int height = int(target.size() / size_t(width));
  const int gen0 = Gen0Count(width, height);
  solver.reserve(gen0 + int(ColumnSumClauses::SumVariables(width, height)));
  ColumnSumClauses clauses(solver, width, height, gen0);
  for (size_t i = 0; i < target.size(); ++i) {
    if (i % BuildPollCells == 0 && stop && stop()) return false;
    const int col = int(i % size_t(width)), row = int(i / size_t(width));
    if (target[i] != CellFree) clauses.AddCell(col, row, target[i] == 1);
  }
  return true;
}

}  // namespace

PredecessorSearch FindPredecessor(int width, int height, const std::vector<int8_t>& target,
                                  const std::function<bool()>& stop) {
  CheckSides(width, height,
             Gen0Count(width, height) + ColumnSumClauses::SumVariables(width, height));
  CheckTarget(width, height, target);
  CheckSolverMemory(width, height, FindPredecessorBytes(width, height));
  auto solver = std::make_unique<CaDiCaL::Solver>();
  // Tuned for finding a parent: it took 0.6 to 0.8 of the default's time on
  // the bench's boxes, orphans about the same.
  solver->configure("sat");
  // Without variable elimination and failed-literal probing, whose rounds
  // cost more than they save on these formulas: on the bench's boxes (3
  // seeds) that took 0.8 of the time on squares 20 to 48, and on boxes 400
  // long and 9 to 12 high 0.71 with random cells and 0.42 with an orphan
  // among them; squares 8 to 16 took the same.
  solver->set("elim", 0);
  solver->set("probe", 0);
  PredecessorSearch search{PredecessorSolver::Answer::Unknown, {}};
  if (AddDecidedCells(*solver, width, target, stop)) search.answer = Run(*solver, stop);
  if (search.answer == PredecessorSolver::Answer::Parent)
    search.witness = Gen0Values(*solver, width, height);
  FreeSolver(std::move(solver), target.size());
  return search;
}

}  // namespace tovrel
