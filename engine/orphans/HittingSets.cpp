/*
 * Answers hitting-set questions through one SAT solver kept alive between calls. Add feeds it
 * clauses, the first Find builds the counter over the elements still open, and each bounded Find
 * assumes one output of that counter before solving. Variables 1 to n stand for elements 0 to n -
 * 1, as 0 ends a clause, and the counter's own variables follow. Single-element sets added before
 * the first Find keep their elements out of the counter.
 */
#include "orphans/HittingSets.h"

#include <algorithm>
#include <cadical.hpp>
#include <stdexcept>
#include <string>

#include "orphans/PredecessorSolver.h"
#include "records/Global.h"

namespace tovrel {

HittingSets::HittingSets(size_t elements)
    : elements_(elements),
      solver_(std::make_unique<CaDiCaL::Solver>()),
      inForced_(elements, false),
      nextVariable_(int(elements) + 1) {}

HittingSets::~HittingSets() = default;

void HittingSets::Add(const std::vector<size_t>& set) {
  if (set.empty()) throw std::invalid_argument("an empty set has no hitting set");
  for (const size_t e : set)
    if (e >= elements_)
      throw std::invalid_argument("element " + std::to_string(e) + " is not one of the " +
                                  std::to_string(elements_));
  if (set.size() == 1) inForced_[set[0]] = true;
  for (const size_t e : set) solver_->add(int(e) + 1);
  solver_->add(0);
  sets_.push_back(set);
}

size_t HittingSets::LowerBound() const {
  std::vector<const std::vector<size_t>*> bySize;
  for (const auto& set : sets_) bySize.push_back(&set);
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const auto* a, const auto* b) { return a->size() < b->size(); });
  std::vector<bool> taken(elements_, false);
  size_t disjoint = 0;
  // With the sets {3}, {1, 2} and {2, 3}, the first two are counted and the third meets both, so
  // the bound is 2.
  for (const auto* set : bySize) {
    if (std::any_of(set->begin(), set->end(), [&](size_t e) { return taken[e]; })) continue;
    for (const size_t e : *set) taken[e] = true;
    ++disjoint;
  }
  return disjoint;
}

std::vector<int> HittingSets::Count(size_t first, size_t last) {
  // One element: its count is the literal "left out".
  if (last - first == 1) return {-(int(open_[first]) + 1)};
  const size_t middle = first + (last - first) / 2;
  const std::vector<int> a = Count(first, middle), b = Count(middle, last);
  std::vector<int> sum(a.size() + b.size());
  for (int& literal : sum) literal = nextVariable_++;
  // At least i + j + 1 in all needs at least i + 1 on the left or j + 1 on
  // the right.
  for (size_t i = 0; i <= a.size(); ++i)
    for (size_t j = 0; j <= b.size(); ++j) {
      if (i + j == sum.size()) continue;
      // One direction is enough, as an output is only ever assumed true: it then forces that many
      // elements out. For elements 0 and 1 the clauses are (-s0 | -1 | -2), (-s1 | -1) and (-s1 |
      // -2).
      solver_->add(-sum[i + j]);
      if (i < a.size()) solver_->add(a[i]);
      if (j < b.size()) solver_->add(b[j]);
      solver_->add(0);
    }
  return sum;
}

HittingSets::Answer HittingSets::Find(size_t most, std::vector<size_t>& found,
                                      const std::function<bool()>& stop) {
  if (!built_) {
    built_ = true;
    for (size_t e = 0; e < elements_; ++e)
      if (!inForced_[e]) open_.push_back(e);
    // Count halves its range down to one element, so an empty range would recurse without end.
    if (!open_.empty() && open_.size() <= HittingSetsMaxOpen) leftOut_ = Count(0, open_.size());
  }
  if (open_.size() > HittingSetsMaxOpen) return Answer::Unknown;
  if (most < elements_) {
    const size_t leftOut = elements_ - most;
    // With 10 elements and `most` 7, three must be left out: output 2 is assumed, or the answer is
    // None if only two were open.
    if (leftOut > leftOut_.size()) return Answer::None;
    solver_->assume(leftOut_[leftOut - 1]);
  }
  switch (SolveUnlessStopped(*solver_, stop)) {
    case SolveResult::Stopped:
      return Answer::Unknown;
    case SolveResult::Unsatisfiable:
      return Answer::None;
    case SolveResult::Satisfiable:
      break;
  }
  found.clear();
  for (size_t e = 0; e < elements_; ++e)
    if (solver_->val(int(e) + 1) > 0) found.push_back(e);
  return Answer::Found;
}

}  // namespace tovrel
