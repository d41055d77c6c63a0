/*
 * Makes a known orphan smaller in two ways. ShrinkByTemplate repeats ShrinkOnce, which drops a
 * border line, opens one or two lines beside it and runs the box search over the completions; what
 * it finds goes through ShrinkOrphan and becomes the next start. MinimalOrphanBox changes no cell
 * and only cuts border lines off while CheckBox still answers that there is no parent. A stop
 * leaves the first with the best find so far and the second with nothing.
 */
#include "hunts/FindShrink.h"

#include <algorithm>

#include "hunts/BoxHunt.h"
#include "hunts/PatternSpace.h"
#include "orphans/BoxCheck.h"

namespace tovrel {
namespace {

enum class Side { Left, Right, Top, Bottom };

// The box without the border line on `side`, its `open` lines next to that
// side open and every other cell as in the pattern.
BoxTemplate DropAndOpen(const ColumnPattern& p, Side side, int open) {
  const bool column = side == Side::Left || side == Side::Right;
  BoxTemplate box{p.Width() - (column ? 1 : 0), p.height - (column ? 0 : 1), {}};
  // Without the left column or top row, cell 0 of the box is cell 1 of the pattern. A right or
  // bottom drop needs no shift, as the loops end before that line.
  const int colShift = side == Side::Left ? 1 : 0, rowShift = side == Side::Top ? 1 : 0;
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col) {
      // Dropping the right column of a pattern 10 wide with open = 2 gives box.width 9, so columns
      // 7 and 8 are free.
      const bool opened = side == Side::Left    ? col < open
                          : side == Side::Right ? col >= box.width - open
                          : side == Side::Top   ? row < open
                                                : row >= box.height - open;
      const int8_t value = int8_t((p.columns[size_t(col + colShift)] >> (row + rowShift)) & 1);
      box.cells.push_back(opened ? CellFree : value);
    }
  return box;
}

ColumnPattern FromTarget(int width, int height, const std::vector<int8_t>& cells) {
  ColumnPattern p{height, std::vector<uint32_t>(size_t(width), 0)};
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (cells[size_t(row * width + col)] == 1) p.columns[size_t(col)] |= 1u << row;
  return p;
}

// The first orphan among the template's completions, in the hunt's order.
std::optional<ColumnPattern> FirstOrphan(const BoxTemplate& box,
                                         const std::function<bool()>& stop) {
  const PatternSpace space(box, Symmetry::None);
  BoxSearch search(space, nullptr, BoxParentCheck(box.width, box.height));
  // Advance may come back before the end without a find; step.next is then where the search goes
  // on.
  for (uint64_t position = 0; position < space.Total();) {
    const BoxSearch::Step step = search.Advance(position, space.Total(), stop);
    // A stop and an exhausted space both give nullopt, so ShrinkOnce asks stop() itself to tell
    // them apart.
    if (step.stopped) return std::nullopt;
    if (step.find) return FromTarget(box.width, box.height, space.Target(step.find->value));
    position = step.next;
  }
  return std::nullopt;
}

// One step: the first side, widest line first, whose drop leaves an orphan.
std::optional<ColumnPattern> ShrinkOnce(const ColumnPattern& p, uint64_t maxPatterns,
                                        const std::function<bool()>& stop) {
  std::vector<Side> sides;
  const bool rowsFirst = p.Width() >= p.height;
  for (const Side side : {Side::Top, Side::Bottom, Side::Left, Side::Right}) {
    const bool column = side == Side::Left || side == Side::Right;
    // Strictly greater, because the drop takes one line away.
    if ((column ? p.Width() : p.height) > MinOrphanHeight) sides.push_back(side);
  }
  // A 12 x 8 pattern gives Top, Bottom, Left, Right and an 8 x 12 one Left, Right, Top, Bottom;
  // the stable sort keeps the order within each pair.
  std::stable_sort(sides.begin(), sides.end(), [&](Side a, Side b) {
    auto isRow = [](Side s) { return s == Side::Top || s == Side::Bottom; };
    return isRow(a) == rowsFirst && isRow(b) != rowsFirst;
  });
  // Every side is tried with one open line before any with two, since the second line squares the
  // number of completions.
  for (int open = 1; open <= 2; ++open)
    for (const Side side : sides) {
      const bool column = side == Side::Left || side == Side::Right;
      const int lineCells = column ? p.height : p.Width();
      // The test against 64 must come first, as a shift by 64 or more is undefined. Two open lines
      // of 10 cells make 2^20 = 1048576 completions, skipped when maxPatterns is lower.
      if (open * lineCells >= 64 || (uint64_t{1} << (open * lineCells)) > maxPatterns) continue;
      if (std::optional<ColumnPattern> found = FirstOrphan(DropAndOpen(p, side, open), stop))
        return found;
      if (stop()) return std::nullopt;
    }
  return std::nullopt;
}

// The cells of `box` within the whole, row by row.
std::vector<uint8_t> Cut(int width, const std::vector<uint8_t>& values, const SubBox& box) {
  std::vector<uint8_t> cut;
  for (int row = box.top; row < box.top + box.height; ++row)
    for (int col = box.left; col < box.left + box.width; ++col)
      cut.push_back(values[size_t(row * width + col)]);
  return cut;
}

}  // namespace

std::optional<SubBox> MinimalOrphanBox(int width, int height, const std::vector<uint8_t>& values,
                                       const std::function<bool()>& stop) {
  SubBox box{0, 0, width, height};
  // Takes the first drop that still leaves an orphan and starts over from the smaller box; a pass
  // without a drop ends the loop.
  for (bool dropped = true; dropped;) {
    if (stop()) return std::nullopt;
    dropped = false;
    // Offsets stay relative to the whole pattern, so Cut can read each candidate from the original
    // values.
    const SubBox smaller[] = {{box.left + 1, box.top, box.width - 1, box.height},
                              {box.left, box.top, box.width - 1, box.height},
                              {box.left, box.top + 1, box.width, box.height - 1},
                              {box.left, box.top, box.width, box.height - 1}};
    for (const SubBox& s : smaller) {
      if (std::min(s.width, s.height) < MinOrphanHeight) continue;
      const ParentAnswer answer =
          CheckBox(s.width, s.height, Cut(width, values, s), false, stop).answer;
      // A stopped check says nothing about the line: the box is not known to need it.
      if (answer == ParentAnswer::Unknown) return std::nullopt;
      if (answer == ParentAnswer::Parent) continue;
      box = s;
      dropped = true;
      break;
    }
  }
  return box;
}

std::optional<ColumnPattern> ShrinkByTemplate(const ColumnPattern& orphan, uint64_t maxPatterns,
                                              const std::function<bool()>& stop) {
  std::optional<ColumnPattern> smallest;
  OrphanCheck check;
  for (ColumnPattern p = orphan;;) {
    std::optional<ColumnPattern> next = ShrinkOnce(p, maxPatterns, stop);
    // Still empty if the very first step failed, which tells the caller that nothing smaller was
    // found.
    if (!next) return smallest;
    p = ShrinkOrphan(*next, check);
    smallest = p;
  }
}

}  // namespace tovrel
