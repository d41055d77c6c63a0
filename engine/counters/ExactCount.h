// Exact parent counts for a sequence of decisions known in advance, by the
// fastest of the two counters that can take it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "counters/FrontierCounter.h"

namespace tovrel {

// The frontier state count above which CountParents hands a box of this width
// to BoxSweep: a sixteenth of the states the sweep holds. Below it, merging
// the states that occur is cheaper than updating every possible one.
size_t SweepThreshold(int width);

// Runs every decision and returns the parent count after the last;
// `onStep(index, count)` is called after each one. The merged frontier states
// of FrontierCounter are used while they are few. Once they pass
// `sweepAbove` (SweepThreshold by default) and the decisions decide a whole
// box no wider than BoxSweep::MaxWidth, the box is counted again by BoxSweep,
// which reports the remaining decisions; a box so long that planning the
// merged states would take more memory than the sweep's state array is swept
// from the start. That needs the box decided row by row
// when every step is reported; for the final count alone any order serves and
// the box may be swept on its side, and cells whose box is wider than high
// are taken column by column. Throws what the counters throw.
ParentTotal CountParents(const std::vector<Decision>& decisions,
                         const std::function<void(size_t, ParentTotal)>& onStep = {},
                         std::optional<size_t> sweepAbove = std::nullopt);

// The same counts for decisions whose own order would keep many cells in the
// frontier (row by row through a box wider than high): each prefix of the
// decisions is counted on its own, on the narrow side of its cells. Calls
// `onStep(index, count)` for each prefix, up to the first count of 0, after
// which every count is 0. The work grows with the square of the prefix, so
// this is for boxes of a few hundred cells. Throws what the counters throw.
void CountPrefixes(const std::vector<Decision>& decisions,
                   const std::function<void(size_t, ParentTotal)>& onStep);

}  // namespace tovrel
