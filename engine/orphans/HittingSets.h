// Smallest hitting sets of a growing family of sets: the subsets of the
// elements 0..n-1 that share at least one element with every set added.
//
// Each element is a variable of a CaDiCaL instance (true: in the hitting
// set) and each set one clause, the disjunction of its elements. The size is
// bounded from the other side, by the elements left out: a totalizer over
// those of the open elements (the ones no single-element set has put in)
// counts them in unary, and "at least m left out" is one assumption. The
// hitting sets asked for are nearly all of the elements, so that count stays
// small. Sets only ever come, so the solver keeps what it learnt from one
// question to the next.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace CaDiCaL {
class Solver;
}

namespace tovrel {

class HittingSets {
 public:
  enum class Answer { Found, None, Unknown };

  explicit HittingSets(size_t elements);
  ~HittingSets();
  HittingSets(const HittingSets&) = delete;
  HittingSets& operator=(const HittingSets&) = delete;

  // Every hitting set from now on shares an element with `set`. Throws
  // std::invalid_argument for an empty set or an element out of range.
  void Add(const std::vector<size_t>& set);

  // A hitting set of at most `most` elements, in increasing order, into
  // `found`: None when every hitting set has more, Unknown when `stop` asked
  // to stop first or more than HittingSetsMaxOpen elements are open.
  Answer Find(size_t most, std::vector<size_t>& found, const std::function<bool()>& stop = {});

  // No hitting set has fewer elements: the number of sets, taken smallest
  // first, that share no element with those taken before, as each needs an
  // element of its own.
  size_t LowerBound() const;

 private:
  // The unary count of the open elements left out of the range [first,
  // last): literal j - 1 is true when at least j are.
  std::vector<int> Count(size_t first, size_t last);

  size_t elements_;
  std::unique_ptr<CaDiCaL::Solver> solver_;
  std::vector<bool> inForced_;  // a single-element set holds the element
  std::vector<std::vector<size_t>> sets_;
  // The elements the totalizer counts, those open at the first question;
  // later single-element sets become units, still counted by it.
  std::vector<size_t> open_;
  std::vector<int> leftOut_;  // its outputs, as Count gives them
  bool built_ = false;
  int nextVariable_;
};

}  // namespace tovrel
