// Whether a fully decided box has a parent, by whichever search answers
// first: the SAT search for boxes of any size, raced on the second core
// against the bitset pass where the box is narrow enough for the pass to be
// quick (orphans of narrow boxes are its strength, boxes with a parent the
// solver's).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "PredecessorSolver.h"

namespace tovrel {

// `values` holds the box row by row, 0 or 1. With `witness` a parent found is
// given in full, as PredecessorSolver::Witness gives it. `stop` is polled on
// the calling thread only; the answer is Unknown when it returns true first.
// The search that loses a race is stopped and waited for before returning.
// Throws std::invalid_argument for an empty box or values that do not match.
PredecessorSearch CheckBox(int width, int height, const std::vector<uint8_t>& values, bool witness,
                           const std::function<bool()>& stop = {});

}  // namespace tovrel
