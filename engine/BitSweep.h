// A yes/no parent test for a rectangular box: one bit per possible frontier
// state, telling whether some partial parent ends in it.
//
// The box is taken row by row as BoxSweep does: generation 0 of a w x h box is
// (w + 2) x (h + 2) cells, the frontier is the latest 2(w + 2) + 2 of them, and
// each frontier cell owns a bit of the state index. Adding a cell replaces the
// one summed out in that bit, so every step maps pairs of states that differ
// in that bit only, here with AND and OR on 64-bit words instead of sums. The
// set holds 2^(2w + 6) bits: 8 MiB for a box 10 wide, 128 MiB for 12 wide. It
// is updated in cache-sized blocks, several steps per pass, on both cores. A
// step's tables depend only on its frontier bit and the value it demands, so
// they are built once per bit and value, however long the box.
//
// The box has a parent exactly when the set is not empty after the last cell.
// A parent itself is recovered by walking back from a surviving final state a
// stretch of cells at a time; the cells of a stretch are found by a search
// that checks each decision as soon as its block is complete, against the set
// as it was before the stretch. Those sets come from copies of the set kept
// at spaced cells (at most WitnessCheckpointBytes of them), laid again more
// densely within each gap as the walk reaches it: a few passes over the box
// in all, whatever its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tovrel {

// Thrown out of a sweep whose stop request returned true.
struct SweepStopped : std::runtime_error {
  SweepStopped() : std::runtime_error("the sweep was stopped") {}
};

class BitSweep {
 public:
  // The widest box swept: 2^30 states, one bit each.
  static constexpr int MaxWidth = 12;

  // `values` holds the box row by row, 0 or 1 each. Throws
  // std::invalid_argument for an empty box, a width above MaxWidth or a value
  // count that does not match, and std::bad_alloc when the set does not fit.
  // `stop` is polled before every pass over the set; when it returns true the
  // sweep throws SweepStopped.
  BitSweep(int width, int height, std::vector<uint8_t> values, std::function<bool()> stop = {});
  ~BitSweep();
  BitSweep(const BitSweep&) = delete;
  BitSweep& operator=(const BitSweep&) = delete;

  // What a step keeps of each pair of states, by its neighbours' values.
  struct StepTable;

  // Bytes of set memory a box of this width needs.
  static size_t StateBytes(int width);

  // Decides the box cell by cell in row order. Returns the row-major index of
  // the box cell whose decision left no state (the box is then an orphan), or
  // nothing when states remain after the last.
  std::optional<size_t> EmptiedAt();

  // One generation-0 pattern of (width + 2) x (height + 2) cells, row by row,
  // whose next generation matches every cell of the box; nothing for an orphan.
  std::optional<std::vector<uint8_t>> Predecessor();

  // Generation-0 steps applied to the set so far, counting every pass.
  size_t StepsApplied() const { return stepsApplied_; }
  // The most memory the sweep has held at once: the set, the step tables and
  // the copies of the set kept for finding a parent.
  size_t PeakBytes() const { return peakBytes_; }

 private:
  // A stretch of the walk back: the set at `position` decides the cells from
  // `position` - frontier up to `last` - frontier.
  struct Stretch {
    size_t position, last;
  };

  // Fills the set with every state of the first frontier.
  void Reset();
  // Applies the steps of generation-0 cells from the set's position up to
  // `end`. Returns the first cell after which the set is empty, where it stops.
  std::optional<size_t> Sweep(size_t end);
  const StepTable& TableOf(size_t n);
  // The stretches of the walk back, by position.
  std::vector<Stretch> WalkStretches() const;
  // The numbers of parts a run of n stretches is split into at each level so
  // that the copies kept along any path fit `free` slots.
  static size_t Parts(size_t n, size_t free);
  // Lays copies of the set at the starts of parts 1 .. k - 1 of stretches
  // [lo, hi), from the set at stretch lo, into the slots from `slot` on. The
  // set is left at the start of the last part. Returns the parts' bounds.
  std::vector<size_t> LayCopies(const std::vector<Stretch>& walk, size_t lo, size_t hi,
                                size_t slot);
  // Chooses the cells of stretches [lo, hi), the last first; `start` holds the
  // set at stretch lo (nothing: the first set) and copies go to slots from
  // `slot` on.
  void WalkBack(const std::vector<Stretch>& walk, size_t lo, size_t hi, const uint64_t* start,
                size_t slot, std::vector<bool>& cells);
  // Makes the set the one at `position`, from `copy` (nothing: the first set)
  // unless it is there already.
  void Restore(const uint64_t* copy, size_t position);
  uint64_t* Slot(size_t k) const { return copies_ + k * wordCount_; }
  void Held(size_t bytes);
  bool Decides(size_t n) const;
  // Whether the next generation of cell n's completed block matches the box.
  bool Holds(size_t n, const std::vector<bool>& cells) const;
  // Chooses cells `next` down to `from`, those above being given, so that the
  // decisions of the cells a frontier later hold and the set holds the state
  // that ends at cell from + frontier - 1.
  bool ChooseBack(size_t from, size_t next, std::vector<bool>& cells) const;
  bool Has(size_t state) const;

  int width_, height_;
  int columns_, frontier_;
  int indexBits_;  // the frontier's, at least a cache line's
  size_t cells_;
  std::vector<bool> values_;
  uint64_t* words_ = nullptr;
  size_t wordCount_ = 0;
  size_t position_ = 0;  // the first generation-0 cell whose step the set lacks
  // Per frontier bit and demanded value (none, 0 or 1), built when first used.
  std::vector<std::unique_ptr<StepTable>> tables_;
  uint64_t* copies_ = nullptr;  // the walk's slots, slots_ sets each
  size_t slots_ = 0;
  std::function<bool()> stop_;
  size_t stepsApplied_ = 0;
  size_t heldBytes_ = 0, peakBytes_ = 0;
};

// Whether a box of any height and width, the smaller side at most
// BitSweep::MaxWidth, has a parent: swept on its side when wider than high.
// `stop` as for BitSweep.
bool BoxHasParent(int width, int height, const std::vector<uint8_t>& values,
                  const std::function<bool()>& stop = {});

// A parent of such a box, (width + 2) x (height + 2) cells row by row, or
// nothing for an orphan.
std::optional<std::vector<uint8_t>> BoxPredecessor(int width, int height,
                                                   const std::vector<uint8_t>& values,
                                                   const std::function<bool()>& stop = {});

}  // namespace tovrel
