// Orphan cores: a set of required cells of an orphan that alone leave no
// parent, every other cell free, and from which no cell can be freed.
//
// A first core is the set of requirements the SAT solver's proof used (its
// failed assumptions). It is made minimal by freeing its cells one at a time:
// a cell whose freeing gives a parent stays, and one whose freeing leaves an
// orphan goes, with every other cell that the new proof did not use. Removing
// requirements only adds parents, so a cell kept once is needed by every
// smaller set tried later, and one pass ends at a minimal core. A parent
// found for the set without cell c spares some of those questions: where
// flipping one generation-0 cell of it mends c and breaks exactly one other
// required cell d, that flipped parent is one of the set without d, so d is
// needed too, and the same goes on from d. Which minimal core it ends at
// depends on the order the cells are freed in.
//
// A core of the fewest cells is found, and proved to be one, by implicit
// hitting sets. Every parent P of some of the required cells gets the others
// wrong on a set D(P); a set of cells is a core exactly when it holds a cell
// of D(P) for every parent P of it alone. So a smallest set H that hits each
// D met so far bounds every core from below, and when H alone leaves no
// parent it is a core of the fewest cells. Otherwise its parent brings a new
// D. Each D is made as small as it goes first: the parent is replaced by one
// that gets more cells right, asking for them one at a time, as a D of few
// cells rules out far more sets H.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orphans/HittingSets.h"
#include "orphans/PredecessorSolver.h"

namespace tovrel {

// The cells of a box target (0, 1 or CellFree per cell) that are required.
struct CoreSize {
  size_t on = 0, off = 0;
  size_t Cells() const { return on + off; }
  // "N cells (K ON, M OFF)".
  std::string Text() const;
};
CoreSize SizeOfCore(const std::vector<int8_t>& target);

class CoreSearch {
 public:
  // `target`: width * height cells row by row, 0, 1 or CellFree, an orphan.
  // Throws as PredecessorSolver does for the box.
  CoreSearch(int width, int height, std::vector<int8_t> target);

  // Makes a minimal core, freeing the cells in their order. Returns false
  // when `stop` asked to stop first. Throws std::invalid_argument when the
  // target has a parent.
  bool Find(const std::function<bool()>& stop = {});

  // The cells left when Find ended, minimal or stopped: they too leave no
  // parent (the whole target before it).
  const std::vector<int8_t>& Reached() const { return reached_; }

 private:
  // Frees the cells of reached_ in `order` while the rest leaves no parent.
  // False when stopped.
  bool Minimize(const std::vector<size_t>& order, const std::function<bool()>& stop);
  // Keeps only the cells of reached_ that the solver's last proof used.
  void KeepFailed();
  // Marks as needed the cells that `parent`, a parent of reached_ without
  // `cell`, shows to be, as above.
  void MarkNeeded(size_t cell, std::vector<uint8_t> parent);
  // The required cells of reached_ around generation-0 cell `gen0` that
  // `parent` does not give, up to two.
  std::vector<size_t> Broken(size_t gen0, const std::vector<uint8_t>& parent) const;

  int width_, height_;
  std::vector<int8_t> target_;
  PredecessorSolver solver_;
  std::vector<int8_t> reached_;
  std::vector<bool> needed_;  // cells of reached_ shown to be needed
};

// The search for a core of the fewest cells, from a minimal core.
class MinimumCoreSearch {
 public:
  // `target` as CoreSearch takes it, an orphan; `core` a minimal core of it.
  // Throws as PredecessorSolver does for the box.
  MinimumCoreSearch(int width, int height, std::vector<int8_t> target, std::vector<int8_t> core);

  // Searches until the smallest core found is proved to have the fewest
  // cells, and returns true; false, keeping what was found, when `stop` asked
  // to stop first. Run again, it goes on where it stopped.
  bool Run(const std::function<bool()>& stop = {});

  // The smallest core found: `core` or a smaller minimal one.
  const std::vector<int8_t>& Smallest() const { return smallest_; }
  // No core has fewer cells than this.
  size_t LowerBound() const { return lower_; }
  bool Proved() const { return lower_ == SizeOfCore(smallest_).Cells(); }

 private:
  // The target with only the required cells of `elements` (indices into
  // cells_) left required.
  std::vector<int8_t> TargetOf(const std::vector<size_t>& elements) const;
  // The elements that `parent`'s next generation gets wrong.
  std::vector<size_t> Wrong(const std::vector<uint8_t>& parent) const;
  // Asks whether `elements` alone leave a parent. For a parent its set D,
  // made small, is added to the hitting sets and put into `wrong`, also when
  // a stop came while it was made small.
  PredecessorSolver::Answer Learn(const std::vector<size_t>& elements, std::vector<size_t>& wrong,
                                  const std::function<bool()>& stop);
  // Makes smaller the set `wrong` of a parent that gets every other element
  // right; false when stopped, `wrong` still a parent's.
  bool Shrink(std::vector<size_t>& wrong, const std::function<bool()>& stop);
  // The solver's last proof found no parent: its failed cells are a core;
  // made minimal, it becomes the smallest when it is smaller.
  void Offer(const std::function<bool()>& stop);
  // Adds the D of one parent for each cell of the smallest core freed.
  bool Seed(const std::function<bool()>& stop);

  int width_, height_;
  std::vector<int8_t> target_;
  std::vector<size_t> cells_;  // the target's required cells, by index
  PredecessorSolver solver_;
  HittingSets hitting_;
  std::vector<int8_t> smallest_;
  size_t lower_ = 1;
  std::vector<size_t> seeds_;  // the elements of the first core
  size_t seeded_ = 0;          // those of them whose D was added
};

}  // namespace tovrel
