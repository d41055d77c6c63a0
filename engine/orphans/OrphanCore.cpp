/*
 * Shrinks a box pattern without a parent to fewer cells that still have none, in two strengths.
 * CoreSearch frees one cell at a time until no cell left can be spared. MinimumCoreSearch looks
 * for the fewest cells of all: each parent found for part of the target yields the set of cells it
 * gets wrong, each core must hit that set, and smallest hitting sets are tried as cores while the
 * lower bound rises. Both read the solver's failed cells or witness straight after the answer they
 * belong to.
 */
#include "orphans/OrphanCore.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "orphans/BoxCheck.h"
#include "records/Global.h"

namespace tovrel {

CoreSize SizeOfCore(const std::vector<int8_t>& target) {
  CoreSize size;
  for (const int8_t cell : target) {
    size.on += cell == 1;
    size.off += cell == 0;
  }
  return size;
}

std::string CoreSize::Text() const {
  return std::to_string(Cells()) + " cells (" + std::to_string(on) + " ON, " + std::to_string(off) +
         " OFF)";
}

CoreSearch::CoreSearch(int width, int height, std::vector<int8_t> target)
    : width_(width),
      height_(height),
      target_(std::move(target)),
      solver_(width, height),
      reached_(target_) {}

// Valid only right after solver_ answered Orphan for reached_: the cells outside the refutation
// become free, so one answer can drop many cells at once.
void CoreSearch::KeepFailed() {
  std::vector<int8_t> kept(reached_.size(), CellFree);
  for (const size_t i : solver_.FailedCells()) kept[i] = reached_[i];
  reached_ = std::move(kept);
}

std::vector<size_t> CoreSearch::Broken(size_t gen0, const std::vector<uint8_t>& parent) const {
  const int across = width_ + 2;
  const int gx = int(gen0 % size_t(across)), gy = int(gen0 / size_t(across));
  std::vector<size_t> broken;
  // The box cells whose blocks hold the generation-0 cell: box cell (x, y)
  // has generation-0 cells x..x + 2, y..y + 2.
  for (int y = std::max(gy - 2, 0); y <= std::min(gy, height_ - 1); ++y)
    for (int x = std::max(gx - 2, 0); x <= std::min(gx, width_ - 1); ++x) {
      const size_t cell = size_t(y) * size_t(width_) + size_t(x);
      if (reached_[cell] == CellFree) continue;
      int live = 0;
      for (int k = 0; k < 9; ++k)
        if (k != 4) live += parent[size_t((y + k / 3) * across + x + k % 3)];
      const bool alive = parent[size_t((y + 1) * across + x + 1)] != 0;
      const bool on = live == 3 || (alive && live == 2);
      if (on != (reached_[cell] == 1)) broken.push_back(cell);
      // The caller only asks whether exactly one cell is broken, so a second one settles it.
      if (broken.size() == 2) return broken;
    }
  return broken;
}

// Finds more needed cells without solving. `parent` must give each decided cell of reached_ but
// `cell` its value; if one flip moves the single failure to another cell, the rest of reached_ has
// a parent without that one, so it is needed too. A cell is queued only when first marked, which
// bounds the work.
void CoreSearch::MarkNeeded(size_t cell, std::vector<uint8_t> parent) {
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pending;
  pending.emplace_back(cell, std::move(parent));
  const int across = width_ + 2;
  while (!pending.empty()) {
    auto [c, p] = std::move(pending.back());
    pending.pop_back();
    const int x = int(c % size_t(width_)), y = int(c / size_t(width_));
    for (int k = 0; k < 9; ++k) {
      const size_t gen0 = size_t((y + k / 3) * across + x + k % 3);
      p[gen0] ^= 1;
      // The flipped cell lies in c's block, so Broken looks at c again as well as at each other
      // cell the flip can change.
      const std::vector<size_t> broken = Broken(gen0, p);
      if (broken.size() == 1 && broken[0] != c && !needed_[broken[0]]) {
        needed_[broken[0]] = true;
        pending.emplace_back(broken[0], p);
      }
      // Undone so that the next flip starts from the same parent; the copy queued above keeps its
      // flip.
      p[gen0] ^= 1;
    }
  }
}

bool CoreSearch::Minimize(const std::vector<size_t>& order, const std::function<bool()>& stop) {
  for (const size_t i : order) {
    // Needed cells stay needed as reached_ shrinks: if the pattern without a cell has a parent, so
    // has any smaller pattern without it.
    if (reached_[i] == CellFree || needed_[i]) continue;
    const int8_t value = reached_[i];
    reached_[i] = CellFree;
    switch (solver_.Solve(reached_, stop)) {
      case PredecessorSolver::Answer::Unknown:
        // Put back so that reached_ is still a pattern known to have no parent when the search
        // stops early.
        reached_[i] = value;
        return false;
      case PredecessorSolver::Answer::Parent:
        // Restored before MarkNeeded, which compares parents with reached_ and relies on this cell
        // being the one the witness breaks.
        reached_[i] = value;
        needed_[i] = true;
        MarkNeeded(i, solver_.Witness());
        break;
      case PredecessorSolver::Answer::Orphan:
        KeepFailed();
        break;
    }
  }
  return true;
}

bool CoreSearch::Find(const std::function<bool()>& stop) {
  reached_ = target_;
  needed_.assign(target_.size(), false);
  switch (solver_.Solve(reached_, stop)) {
    case PredecessorSolver::Answer::Unknown:
      return false;
    case PredecessorSolver::Answer::Parent:
      throw std::invalid_argument("the " + std::to_string(width_) + " x " +
                                  std::to_string(height_) +
                                  " box has a parent, so no set of its cells leaves none");
    case PredecessorSolver::Answer::Orphan:
      KeepFailed();
      break;
  }
  std::vector<size_t> cells;
  for (size_t i = 0; i < target_.size(); ++i)
    if (target_[i] != CellFree) cells.push_back(i);
  return Minimize(cells, stop);
}

// Elements number the decided cells in order: with cells 0, 2 and 5 decided and a core of 2 and 5,
// cells_ is {0, 2, 5} and seeds_ is {1, 2}. hitting_ is sized from the member target_, so target_
// has to be declared before it.
MinimumCoreSearch::MinimumCoreSearch(int width, int height, std::vector<int8_t> target,
                                     std::vector<int8_t> core)
    : width_(width),
      height_(height),
      target_(std::move(target)),
      solver_(width, height),
      hitting_(SizeOfCore(target_).Cells()),
      smallest_(std::move(core)) {
  for (size_t i = 0; i < target_.size(); ++i)
    if (target_[i] != CellFree) {
      if (smallest_[i] != CellFree) seeds_.push_back(cells_.size());
      cells_.push_back(i);
    }
}

std::vector<int8_t> MinimumCoreSearch::TargetOf(const std::vector<size_t>& elements) const {
  std::vector<int8_t> target(target_.size(), CellFree);
  for (const size_t e : elements) target[cells_[e]] = target_[cells_[e]];
  return target;
}

// The elements the parent gets wrong, called D below. Each core holds one of them, since otherwise
// this parent would give the whole core.
std::vector<size_t> MinimumCoreSearch::Wrong(const std::vector<uint8_t>& parent) const {
  const std::vector<uint8_t> next = BoxNextGeneration(width_, height_, parent);
  std::vector<size_t> wrong;
  for (size_t e = 0; e < cells_.size(); ++e)
    if (int8_t(next[cells_[e]]) != target_[cells_[e]]) wrong.push_back(e);
  return wrong;
}

// Call it right after solver_ answers Orphan. The failed cells are minimized only if they already
// number fewer than smallest_, and a minimization that is stopped changes nothing.
void MinimumCoreSearch::Offer(const std::function<bool()>& stop) {
  std::vector<int8_t> core(target_.size(), CellFree);
  for (const size_t i : solver_.FailedCells()) core[i] = target_[i];
  if (SizeOfCore(core).Cells() >= SizeOfCore(smallest_).Cells()) return;
  CoreSearch search(width_, height_, std::move(core));
  if (search.Find(stop) && SizeOfCore(search.Reached()).Cells() < SizeOfCore(smallest_).Cells())
    smallest_ = search.Reached();
}

// Makes D smaller, which makes its clause stronger, by asking for a parent that also gets e right
// while keeping all that is right already. An Orphan answer settles e for good, because later
// questions only ask for more right cells. On a stop `wrong` still holds the D of a real parent.
bool MinimumCoreSearch::Shrink(std::vector<size_t>& wrong, const std::function<bool()>& stop) {
  std::vector<bool> isWrong(cells_.size(), false);
  for (const size_t e : wrong) isWrong[e] = true;
  const std::vector<size_t> tried = wrong;
  for (const size_t e : tried) {
    // An earlier witness may have put this element right as well.
    if (!isWrong[e]) continue;
    std::vector<size_t> right;
    for (size_t f = 0; f < cells_.size(); ++f)
      if (!isWrong[f] || f == e) right.push_back(f);
    switch (solver_.Solve(TargetOf(right), stop)) {
      case PredecessorSolver::Answer::Unknown:
        return false;
      case PredecessorSolver::Answer::Orphan:
        Offer(stop);
        break;
      case PredecessorSolver::Answer::Parent:
        wrong = Wrong(solver_.Witness());
        isWrong.assign(cells_.size(), false);
        for (const size_t f : wrong) isWrong[f] = true;
        break;
    }
  }
  return true;
}

PredecessorSolver::Answer MinimumCoreSearch::Learn(const std::vector<size_t>& elements,
                                                   std::vector<size_t>& wrong,
                                                   const std::function<bool()>& stop) {
  const PredecessorSolver::Answer answer = solver_.Solve(TargetOf(elements), stop);
  if (answer != PredecessorSolver::Answer::Parent) return answer;
  wrong = Wrong(solver_.Witness());
  const bool shrunk = Shrink(wrong, stop);
  // Added even after a stop, since a D not fully shrunk is still one that each core must hit.
  hitting_.Add(wrong);
  return shrunk ? answer : PredecessorSolver::Answer::Unknown;
}

// Leaves out one cell of the given core at a time. If the core is minimal, each D then holds the
// cell left out and no other core cell. seeded_ moves on only after a full answer, so a later call
// resumes at the same cell.
bool MinimumCoreSearch::Seed(const std::function<bool()>& stop) {
  for (; seeded_ < seeds_.size(); ++seeded_) {
    std::vector<size_t> others = seeds_;
    others.erase(others.begin() + std::ptrdiff_t(seeded_));
    std::vector<size_t> wrong;
    const PredecessorSolver::Answer answer = Learn(others, wrong, stop);
    if (answer == PredecessorSolver::Answer::Unknown) return false;
    if (answer == PredecessorSolver::Answer::Orphan) Offer(stop);
  }
  return true;
}

bool MinimumCoreSearch::Run(const std::function<bool()>& stop) {
  if (!Seed(stop)) return false;
  while (!Proved()) {
    lower_ = std::max(lower_, hitting_.LowerBound());
    if (Proved()) break;
    std::vector<size_t> hit;
    switch (hitting_.Find(lower_, hit, stop)) {
      case HittingSets::Answer::Unknown:
        return false;
      // No hitting set has lower_ elements or fewer, so no core does either: from 5 the bound goes
      // to 6.
      case HittingSets::Answer::None:
        ++lower_;
        continue;
      case HittingSets::Answer::Found:
        break;
    }
    // The hitting set, then it with the D of each parent met added, as long
    // as a parent is left: every D is disjoint from those before, so one
    // hitting set brings several.
    std::vector<size_t> grown = hit;
    // Ends because each D adds at least one element that `grown` lacks, until the pattern has no
    // parent.
    for (;;) {
      std::vector<size_t> wrong;
      const PredecessorSolver::Answer answer = Learn(grown, wrong, stop);
      if (answer == PredecessorSolver::Answer::Unknown) return false;
      if (answer == PredecessorSolver::Answer::Parent) {
        grown.insert(grown.end(), wrong.begin(), wrong.end());
        continue;
      }
      // No parent: the hitting set alone is a core of the fewest cells, as
      // every core is a hitting set; a grown one is a core to offer.
      if (grown.size() == hit.size())
        smallest_ = TargetOf(hit);
      else
        Offer(stop);
      break;
    }
  }
  return true;
}

}  // namespace tovrel
