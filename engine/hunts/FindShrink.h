// Shrinking a find by template: a border row or column of an orphan is
// dropped and the cells of the lines next to it are opened, and every
// completion of that smaller box is asked whether it has a parent. An
// orphan among them is a smaller find; the step repeats from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hunts/OrphanHunt.h"

namespace tovrel {

// The smallest orphan reached from `orphan` by such steps, each opening one
// line next to the dropped one, or two when one is not enough and their
// completions number at most `maxPatterns`; nullopt when no step finds one
// (or `stop()` returned true first). Lines whose drop leaves the box lower
// or narrower than MinOrphanHeight are kept.
std::optional<ColumnPattern> ShrinkByTemplate(const ColumnPattern& orphan, uint64_t maxPatterns,
                                              const std::function<bool()>& stop);

// Cells left, top, width and height of a box within a larger one.
struct SubBox {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const SubBox&) const = default;
};

// The smallest box within a `width` x `height` orphan (`values` row by row,
// 0 or 1) that is an orphan too, reached by dropping border rows and columns
// one at a time while the yes/no engines find no parent; the whole box when
// none can go. Nothing when `stop()` returned true before every border line
// of the box reached was found to be needed: a box returned is one that no
// line can be dropped from.
std::optional<SubBox> MinimalOrphanBox(int width, int height, const std::vector<uint8_t>& values,
                                       const std::function<bool()>& stop);

}  // namespace tovrel
