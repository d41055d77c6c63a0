// An exact parent counter for a sequence of decisions known in advance.
//
// It gives after every decision the same count as TovrelEngine: the number of
// assignments of the generation-0 cells in the union of the decided cells'
// 3 x 3 blocks whose next generation under B3/S23 agrees with every decision so
// far. Instead of storing one record per parent, it keeps only the cells that a
// later decision still reads (the frontier): a cell joins the frontier with the
// first decision whose block holds it and is summed out after the last one.
// Parents that agree on the frontier are one state with a multiplicity, so the
// work and memory follow the number of distinct frontier states, not the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/TovrelEngine.h"

namespace tovrel {

// Exact parent counts: 128 bits, never wrapped.
using ParentTotal = unsigned __int128;

// A count that does not fit 128 bits.
class CountOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// The exact decimal digits of v.
std::string ToDecimal(ParentTotal v);

class FrontierCounter {
 public:
  // Plans the frontier for `decisions`, processed in the given order. Throws
  // std::invalid_argument for a value other than 0 or 1, a cell decided twice,
  // or a frontier wider than 128 cells. States are packed into the narrowest
  // of 32, 64 and 128 bits that holds the frontier and `minimumKeyBits`.
  explicit FrontierCounter(std::vector<Decision> decisions, int minimumKeyBits = 0);
  ~FrontierCounter();
  FrontierCounter(const FrontierCounter&) = delete;
  FrontierCounter& operator=(const FrontierCounter&) = delete;

  const std::vector<Decision>& Decisions() const { return decisions_; }
  size_t Processed() const { return processed_; }
  bool Done() const { return processed_ == decisions_.size(); }

  // Processes the next decision and returns the parent count after it. Throws
  // CountOverflow when a count would exceed 128 bits; the counter is then
  // unusable. Must not be called when Done().
  ParentTotal Step();

  // The count after the latest decision: 1 (the empty parent) before the first.
  ParentTotal ParentCount() const { return count_; }
  // Distinct frontier states now, and the most held after any decision.
  size_t StateCount() const;
  size_t PeakStates() const { return peakStates_; }

  class Impl;

 private:
  std::vector<Decision> decisions_;
  std::unique_ptr<Impl> impl_;
  size_t processed_ = 0;
  ParentTotal count_ = 1;
  size_t peakStates_ = 1;
};

}  // namespace tovrel
