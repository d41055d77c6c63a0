// Shrinking a find by template: a border row or column of an orphan is
// dropped and the cells of the lines next to it are opened, and every
// completion of that smaller box is asked whether it has a parent. An
// orphan among them is a smaller find; the step repeats from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "hunts/OrphanHunt.h"

namespace tovrel {

// The smallest orphan reached from `orphan` by such steps, each opening one
// line next to the dropped one, or two when one is not enough and their
// completions number at most `maxPatterns`; nullopt when no step finds one
// (or `stop()` returned true first). Lines whose drop leaves the box lower
// or narrower than MinOrphanHeight are kept.
std::optional<ColumnPattern> ShrinkByTemplate(const ColumnPattern& orphan, uint64_t maxPatterns,
                                              const std::function<bool()>& stop);

}  // namespace tovrel
