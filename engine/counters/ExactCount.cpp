#include "counters/ExactCount.h"

#include <algorithm>
#include <memory>
#include <new>

#include "counters/BoxSweep.h"

namespace tovrel {

namespace {

// A box the decisions decide whole, its values row by row, and whether they
// come in row order.
struct DecidedBox {
  int width = 0, height = 0;
  std::vector<uint8_t> values;
  bool rowOrder = true;
};

// The smallest box that holds the decided cells.
struct Bounds {
  int left, top, right, bottom;
};

Bounds BoundsOf(const std::vector<Decision>& decisions) {
  Bounds b{decisions[0].col, decisions[0].row, decisions[0].col, decisions[0].row};
  for (const Decision& d : decisions) {
    b.left = std::min(b.left, d.col);
    b.right = std::max(b.right, d.col);
    b.top = std::min(b.top, d.row);
    b.bottom = std::max(b.bottom, d.row);
  }
  return b;
}

std::optional<DecidedBox> WholeBox(const std::vector<Decision>& decisions) {
  if (decisions.empty()) return std::nullopt;
  const auto [left, top, right, bottom] = BoundsOf(decisions);
  DecidedBox box;
  box.width = right - left + 1;
  box.height = bottom - top + 1;
  if (size_t(box.width) * size_t(box.height) != decisions.size()) return std::nullopt;
  // A cell decided twice, or a value the counter refuses, is left to the
  // counter's message: no box.
  constexpr uint8_t Undecided = 2;
  box.values.assign(decisions.size(), Undecided);
  for (size_t i = 0; i < decisions.size(); ++i) {
    const Decision& d = decisions[i];
    const size_t at = size_t(d.row - top) * size_t(box.width) + size_t(d.col - left);
    if (box.values[at] != Undecided || (d.value != 0 && d.value != 1)) return std::nullopt;
    box.values[at] = uint8_t(d.value);
    if (at != i) box.rowOrder = false;
  }
  return box;
}

// The box on its side: columns become rows. It has the same parent count.
DecidedBox Transposed(const DecidedBox& box) {
  DecidedBox t;
  t.width = box.height;
  t.height = box.width;
  t.rowOrder = false;
  t.values.resize(box.values.size());
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col)
      t.values[size_t(col) * size_t(t.width) + size_t(row)] =
          box.values[size_t(row) * size_t(box.width) + size_t(col)];
  return t;
}

// The box to sweep, if any: with every step reported only in row order as
// decided, otherwise on whichever side is narrower.
std::optional<DecidedBox> SweepableBox(const std::vector<Decision>& decisions, bool everyStep) {
  std::optional<DecidedBox> box = WholeBox(decisions);
  if (!box) return std::nullopt;
  if (everyStep) {
    if (!box->rowOrder || box->width > BoxSweep::MaxWidth) return std::nullopt;
    return box;
  }
  if (box->height < box->width) box = Transposed(*box);
  if (box->width > BoxSweep::MaxWidth) return std::nullopt;
  return box;
}

// For the final count alone: cells whose box is wider than high are decided
// column by column, which keeps the merged states' frontier as narrow as the
// box is high.
std::vector<Decision> NarrowSideFirst(const std::vector<Decision>& decisions) {
  if (decisions.empty()) return decisions;
  const Bounds b = BoundsOf(decisions);
  if (b.right - b.left <= b.bottom - b.top) return decisions;
  std::vector<Decision> byColumns = decisions;
  std::stable_sort(byColumns.begin(), byColumns.end(), [](const Decision& a, const Decision& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  return byColumns;
}

// Counts the box with BoxSweep, reporting the decisions from `reported` on;
// nothing when its states do not fit.
std::optional<ParentTotal> SweepBox(const DecidedBox& box, size_t reported,
                                    const std::function<void(size_t, ParentTotal)>& onStep) {
  std::unique_ptr<BoxSweep> sweep;
  try {
    sweep = std::make_unique<BoxSweep>(box.width, box.height, box.values);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!onStep) return sweep->Run();
  return sweep->Run([&](size_t i, ParentTotal count) {
    if (i >= reported) onStep(i, count);
  });
}

}  // namespace

size_t SweepThreshold(int width) {
  return BoxSweep::StateBytes(width) / sizeof(ParentTotal) / 16;
}

ParentTotal CountParents(const std::vector<Decision>& decisions,
                         const std::function<void(size_t, ParentTotal)>& onStep,
                         std::optional<size_t> sweepAbove) {
  std::optional<DecidedBox> box = SweepableBox(decisions, bool(onStep));
  // The merged counter plans every decision before the first: for a long box
  // that would take more memory than the sweep's whole state array, so such a
  // box is swept at once.
  if (box && decisions.size() > BoxSweep::StateBytes(box->width) / FrontierPlanBytes) {
    if (std::optional<ParentTotal> total = SweepBox(*box, 0, onStep)) return *total;
    box.reset();
  }
  FrontierCounter counter(onStep ? decisions : NarrowSideFirst(decisions));
  const size_t threshold = box ? sweepAbove.value_or(SweepThreshold(box->width)) : 0;
  while (!counter.Done()) {
    if (box && counter.StateCount() > threshold) {
      if (std::optional<ParentTotal> total = SweepBox(*box, counter.Processed(), onStep))
        return *total;
      box.reset();  // no room for the sweep: go on merging states
    }
    const size_t i = counter.Processed();
    const ParentTotal count = counter.Step();
    if (onStep) onStep(i, count);
  }
  return counter.ParentCount();
}

void CountPrefixes(const std::vector<Decision>& decisions,
                   const std::function<void(size_t, ParentTotal)>& onStep) {
  std::vector<Decision> prefix;
  for (size_t i = 0; i < decisions.size(); ++i) {
    prefix.push_back(decisions[i]);
    const ParentTotal count = CountParents(prefix);
    onStep(i, count);
    if (count == 0) return;
  }
}

}  // namespace tovrel
