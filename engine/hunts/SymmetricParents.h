// Which patterns of a symmetric pattern space have a parent with the same
// symmetry, all at once.
//
// A generation-0 pattern with the space's symmetry has a next generation with
// it too, so every symmetric parent lands on a pattern of the space. So does
// a parent that is symmetric except in its central 2 x 2 or 3 x 3 cells,
// when the cells around that centre come out alike. Nearly every pattern of
// a symmetric 10 x 10 space has such a parent, and these parents are few
// enough to sweep: their cells fall into orbits (each central cell an orbit
// of its own), and the orbits of the (W + 2) x (H + 2) generation-0 area lie
// in rings around the box, each box cell reading only its own ring and the
// two next to it. The pass walks the rings from the outside in, keeping for
// every value of the last two rings' orbits the set of values of the free
// orbits decided so far (those of the rings already passed, which is why the
// space orders its orbits from the outer ring inwards). Fixed template cells
// prune on the way. What is left after the innermost ring is the set of
// values with such a parent.
//
// For the 10 x 10 box with rot90 symmetry (40 orbits of generation 0, 25 of
// the box) the sets take about 100 MiB at their largest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hunts/PatternSpace.h"

namespace tovrel {

// The memory the pass takes at its largest, or nothing when that would be
// beyond 2^62 bytes.
std::optional<size_t> SymmetricParentBytes(const PatternSpace& space);

// Bit v (of word v / 64) is set when the pattern of value v has a parent with
// the space's symmetry outside its centre. Nothing when the pass would take
// more than MaxSymmetricParentBytes, or when `stop` returned true.
std::optional<std::vector<uint64_t>> SymmetricParentValues(const PatternSpace& space,
                                                           const std::function<bool()>& stop = {});

}  // namespace tovrel
