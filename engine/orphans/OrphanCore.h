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
// needed too, and the same goes on from d. Which minimal
// core it ends at depends on the order the cells are freed in: later tries
// take other orders and the smallest core is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orphans/PredecessorSolver.h"
#include "records/Random.h"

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
  CoreSearch(int width, int height, std::vector<int8_t> target, uint64_t seed = 1);

  // One more minimal core: the first in the order of the cells, later ones in
  // shuffled orders. Returns false, keeping what was found before, when
  // `stop` asked to stop first. Throws std::invalid_argument when the target
  // has a parent.
  bool Next(const std::function<bool()>& stop = {});

  // The smallest minimal core found so far, as a target; empty before the
  // first.
  const std::vector<int8_t>& Smallest() const { return smallest_; }
  // The cells the last try had left when it ended, minimal or stopped: they
  // too leave no parent (the whole target before any try).
  const std::vector<int8_t>& Reached() const { return reached_; }
  // Minimal cores found so far.
  size_t Tries() const { return tries_; }

 private:
  // The cells of `cells` in the order the next try frees them.
  std::vector<size_t> Order(std::vector<size_t> cells);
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
  Random random_;
  std::vector<int8_t> smallest_;
  std::vector<int8_t> reached_;
  std::vector<bool> needed_;  // cells of reached_ shown to be needed in this try
  size_t tries_ = 0;
};

}  // namespace tovrel
