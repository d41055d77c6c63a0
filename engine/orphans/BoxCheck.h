// Whether a fully decided box has a parent: the SAT search for boxes of any
// size, the bitset pass for long narrow boxes, and on small narrow boxes the
// two raced on two cores once the solver has not answered alone within a
// few milliseconds, the first answer winning (orphans of narrow boxes are
// the pass's strength, boxes with a parent the solver's).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "orphans/PredecessorSolver.h"

namespace tovrel {

// The next generation under B3/S23 of the W x H box inside a generation 0 of
// (W + 2) x (H + 2) cells, row by row.
std::vector<uint8_t> BoxNextGeneration(int width, int height, const std::vector<uint8_t>& gen0);

// `values` holds the box row by row, 0 or 1. With `witness` a parent found is
// given in full, as PredecessorSolver::Witness gives it. `stop` is polled on
// the calling thread only; the answer is Unknown when it returns true first.
// The search that loses a race is stopped and waited for before returning.
// Throws std::invalid_argument for an empty box or values that do not match,
// and SolverTooLarge for a box whose solver would not fit the memory.
PredecessorSearch CheckBox(int width, int height, const std::vector<uint8_t>& values, bool witness,
                           const std::function<bool()>& stop = {});

}  // namespace tovrel
