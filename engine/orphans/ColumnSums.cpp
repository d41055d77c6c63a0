#include "orphans/ColumnSums.h"

#include <algorithm>
#include <bit>
#include <cadical.hpp>

namespace tovrel {
namespace {

// The blocks as their column sums and centre: sums 0..3 each, and a centre
// that is live only where the middle column has a live cell.
constexpr int SumValues = 4;
constexpr int States = SumValues * SumValues * SumValues * 2;

// A set of blocks, one bit each, usable at compile time.
struct StateSet {
  static_assert(States == 128);
  uint64_t words[2] = {0, 0};

  constexpr void set(int state) { words[state / 64] |= uint64_t(1) << (state % 64); }
  constexpr bool any() const { return (words[0] | words[1]) != 0; }
  constexpr int count() const { return std::popcount(words[0]) + std::popcount(words[1]); }
  constexpr StateSet operator&(const StateSet& other) const {
    return {{words[0] & other.words[0], words[1] & other.words[1]}};
  }
  constexpr StateSet operator~() const { return {{~words[0], ~words[1]}}; }
};

constexpr int StateIndex(int left, int middle, int right, int centre) {
  return ((left * SumValues + middle) * SumValues + right) * 2 + centre;
}

constexpr bool NextState(int left, int middle, int right, int centre) {
  const int live = left + middle + right - centre;
  return live == 3 || (centre == 1 && live == 2);
}

// The possible blocks a clause rules out.
constexpr StateSet RuledOut(const SumClause& c) {
  StateSet states;
  for (int l = c.low[0]; l <= c.high[0]; ++l)
    for (int m = c.low[1]; m <= c.high[1]; ++m)
      for (int r = c.low[2]; r <= c.high[2]; ++r)
        for (int z = 0; z < 2; ++z)
          if (m >= z && (c.centre < 0 || c.centre == z)) states.set(StateIndex(l, m, r, z));
  return states;
}

constexpr int Literals(const SumClause& c) {
  int n = c.centre >= 0;
  for (size_t k = 0; k < 3; ++k) n += (c.low[k] > 0) + (c.high[k] < SumValues - 1);
  return n;
}

constexpr std::vector<SumClause> Cover(bool value) {
  StateSet wrong;
  for (int l = 0; l < SumValues; ++l)
    for (int m = 0; m < SumValues; ++m)
      for (int r = 0; r < SumValues; ++r)
        for (int z = 0; z <= (m > 0); ++z)
          if (NextState(l, m, r, z) != value) wrong.set(StateIndex(l, m, r, z));
  // Every box of ranges that holds possible blocks, all of them wrong.
  std::vector<std::pair<SumClause, StateSet>> candidates;
  for (int8_t l1 = 0; l1 < SumValues; ++l1)
    for (int8_t l2 = l1; l2 < SumValues; ++l2)
      for (int8_t m1 = 0; m1 < SumValues; ++m1)
        for (int8_t m2 = m1; m2 < SumValues; ++m2)
          for (int8_t r1 = 0; r1 < SumValues; ++r1)
            for (int8_t r2 = r1; r2 < SumValues; ++r2)
              for (const int8_t centre : {0, 1, -1}) {
                const SumClause c{{l1, m1, r1}, {l2, m2, r2}, centre};
                const StateSet states = RuledOut(c);
                if (states.any() && !(states & ~wrong).any()) candidates.push_back({c, states});
              }
  std::vector<SumClause> cover;
  for (StateSet left = wrong; left.any();) {
    const std::pair<SumClause, StateSet>* best = nullptr;
    int bestCount = 0;
    for (const auto& candidate : candidates) {
      const int count = (candidate.second & left).count();
      if (count > bestCount ||
          (best && count == bestCount && Literals(candidate.first) < Literals(best->first))) {
        best = &candidate;
        bestCount = count;
      }
    }
    cover.push_back(best->first);
    left = left & ~best->second;
  }
  return cover;
}

// The cover as a table built by the compiler, so that no run spends its
// start on the greedy choice.
template <bool Value>
constexpr auto CoverTable() {
  std::array<SumClause, Cover(Value).size()> table{};
  const std::vector<SumClause> cover = Cover(Value);
  std::copy(cover.begin(), cover.end(), table.begin());
  return table;
}

constexpr auto OffRule = CoverTable<false>();
constexpr auto OnRule = CoverTable<true>();

}  // namespace

std::span<const SumClause> SumRule(bool value) {
  if (value) return OnRule;
  return OffRule;
}

ColumnSumClauses::ColumnSumClauses(CaDiCaL::Solver& solver, int width, int height, int lastUsed)
    : solver_(solver),
      width_(width),
      lastVariable_(lastUsed),
      sums_(size_t(width + 2) * size_t(height), 0) {}

int64_t ColumnSumClauses::SumVariables(int width, int height) {
  return 3 * int64_t(width + 2) * height;
}

std::array<int, 3> ColumnSumClauses::Sum(int col, int row) {
  int& first = sums_[size_t(row) * size_t(width_ + 2) + size_t(col)];
  if (first != 0) return {first, first + 1, first + 2};
  first = lastVariable_ + 1;
  lastVariable_ += 3;
  const int atLeast1 = first, atLeast2 = first + 1, atLeast3 = first + 2;
  std::array<int, 3> cells{};
  for (int k = 0; k < 3; ++k) cells[size_t(k)] = (row + k) * (width_ + 2) + col + 1;
  const auto clause = [&](std::initializer_list<int> literals) {
    for (const int literal : literals) solver_.add(literal);
    solver_.add(0);
  };
  const auto [a, b, c] = cells;
  // At least one live: a | b | c.
  clause({-atLeast1, a, b, c});
  for (const int x : cells) clause({atLeast1, -x});
  // All three live.
  clause({atLeast3, -a, -b, -c});
  for (const int x : cells) clause({-atLeast3, x});
  // At least two: some pair live, and of every pair one live.
  clause({atLeast2, -a, -b});
  clause({atLeast2, -a, -c});
  clause({atLeast2, -b, -c});
  clause({-atLeast2, a, b});
  clause({-atLeast2, a, c});
  clause({-atLeast2, b, c});
  return {atLeast1, atLeast2, atLeast3};
}

void ColumnSumClauses::AddCell(int col, int row, bool value) {
  AddRule(col, row, value, 0);
}

void ColumnSumClauses::AddCellTiedTo(int col, int row, int literal) {
  AddRule(col, row, true, -literal);
  AddRule(col, row, false, literal);
}

void ColumnSumClauses::AddRule(int col, int row, bool value, int guard) {
  // The cell's block is columns col..col + 2 and rows row..row + 2 of the area.
  const std::array<std::array<int, 3>, 3> sums = {Sum(col, row), Sum(col + 1, row),
                                                  Sum(col + 2, row)};
  const int centre = (row + 1) * (width_ + 2) + col + 2;
  for (const SumClause& c : SumRule(value)) {
    // A sum outside [low, high]: below low (not at least low) or above high.
    for (size_t k = 0; k < 3; ++k) {
      if (c.low[k] > 0) solver_.add(-sums[k][size_t(c.low[k] - 1)]);
      if (c.high[k] < SumValues - 1) solver_.add(sums[k][size_t(c.high[k])]);
    }
    if (c.centre >= 0) solver_.add(c.centre == 1 ? -centre : centre);
    if (guard != 0) solver_.add(guard);
    solver_.add(0);
  }
}

}  // namespace tovrel
