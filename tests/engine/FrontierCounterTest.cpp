// The frontier counter: its count after every decision against a direct count
// over all generation-0 assignments, exact counts beyond 64 bits, the error
// instead of a wrap beyond 128 bits, and the decision lists it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "counters/FrontierCounter.h"

namespace tovrel {
namespace {

std::vector<test::Target> Targets(const std::vector<Decision>& ds, size_t n) {
  std::vector<test::Target> t;
  for (size_t i = 0; i < n; ++i) t.push_back({ds[i].col, ds[i].row, ds[i].value});
  return t;
}

// Distinct cells of a w x h area in a random order with random values.
std::vector<Decision> RandomCells(unsigned seed, int w, int h, int n) {
  std::mt19937 rng(seed);
  std::vector<Decision> cells;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) cells.push_back({20 + col, 20 + row, int(rng() % 2)});
  std::shuffle(cells.begin(), cells.end(), rng);
  cells.resize(n);
  return cells;
}

struct SequenceCase {
  const char* name;
  std::vector<Decision> decisions;
};

std::vector<SequenceCase> Sequences() {
  std::vector<SequenceCase> cases = {
      {"OneCellOn", {{21, 21, 1}}},
      {"OneCellOff", {{21, 21, 0}}},
      {"RowLeftToRight", {{20, 21, 1}, {21, 21, 1}, {22, 21, 0}, {23, 21, 1}}},
      {"ColumnUpwards", {{21, 22, 0}, {21, 21, 1}, {21, 20, 1}, {21, 19, 0}}},
      // Far apart, then a cell between them joins their frontiers.
      {"ApartThenJoined", {{19, 21, 1}, {23, 21, 0}, {21, 21, 1}, {20, 21, 0}, {22, 21, 1}}},
      // New cells land between old ones and the corner cells leave at once.
      {"Diagonal", {{19, 19, 1}, {20, 20, 0}, {21, 21, 1}, {22, 22, 1}}},
      {"Square2x2Spiral", {{21, 21, 1}, {22, 21, 1}, {22, 20, 0}, {21, 20, 1}}},
      {"InsideOut", {{21, 21, 0}, {19, 21, 1}, {23, 21, 1}, {20, 21, 1}, {22, 21, 0}}},
  };
  for (unsigned seed = 1; seed <= 6; ++seed)
    cases.push_back({"Random3x2", RandomCells(seed, 3, 2, 6)});
  for (unsigned seed = 7; seed <= 9; ++seed)
    cases.push_back({"Random4x2", RandomCells(seed, 4, 2, 8)});
  return cases;
}

class FrontierSequence : public ::testing::TestWithParam<std::tuple<SequenceCase, int>> {};

TEST_P(FrontierSequence, CountsEveryPrefixLikeADirectCount) {
  const auto& [c, keyBits] = GetParam();
  FrontierCounter counter(c.decisions, keyBits);
  for (size_t i = 1; i <= c.decisions.size(); ++i) {
    const ParentTotal got = counter.Step();
    EXPECT_EQ(ToDecimal(got), std::to_string(test::BruteForceParents(Targets(c.decisions, i))))
        << c.name << " after decision " << i;
  }
  EXPECT_TRUE(counter.Done());
}
// Every sequence with the narrowest keys and with the 64- and 128-bit ones.
INSTANTIATE_TEST_SUITE_P(Sequences, FrontierSequence,
                         ::testing::Combine(::testing::ValuesIn(Sequences()),
                                            ::testing::Values(0, 64, 128)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(info.index) + "_keys" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Cells two blocks apart never share a generation-0 cell, so each multiplies
// the count by its own count: 372 for an OFF cell.
std::vector<Decision> IsolatedOffCells(int n) {
  std::vector<Decision> ds;
  for (int i = 0; i < n; ++i) ds.push_back({1 + 4 * (i % 10), 1 + 4 * (i / 10), 0});
  return ds;
}

ParentTotal Power(ParentTotal base, int n) {
  ParentTotal p = 1;
  for (int i = 0; i < n; ++i) p *= base;
  return p;
}

TEST(FrontierCounter, CountsBeyond64BitsExactly) {
  FrontierCounter counter(IsolatedOffCells(14));
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(ToDecimal(counter.Step()), ToDecimal(Power(372, i))) << i;
  EXPECT_EQ(ToDecimal(counter.ParentCount()), "971854295058259588504417458500665344");
}

TEST(FrontierCounter, ACountBeyond128BitsIsAnErrorNotAWrap) {
  FrontierCounter counter(IsolatedOffCells(15));
  for (int i = 0; i < 14; ++i) counter.Step();
  try {
    counter.Step();  // 372^15 > 2^128
    FAIL() << "no error";
  } catch (const CountOverflow& e) {
    EXPECT_NE(std::string(e.what()).find("decision 15"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("128 bits"), std::string::npos) << e.what();
  }
}

// The multiplicities widen from 64 to 128 bits while an open pair of
// neighbours keeps many frontier states.
TEST(FrontierCounter, WidensWithManyStatesOpen) {
  std::vector<Decision> ds = {{21, 21, 0}};
  for (const Decision& d : IsolatedOffCells(8)) ds.push_back({d.col, d.row + 30, d.value});
  ds.push_back({22, 21, 0});
  FrontierCounter counter(ds);
  EXPECT_EQ(ToDecimal(counter.Step()), "372");
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(ToDecimal(counter.Step()), ToDecimal(Power(372, i + 1))) << i;
  EXPECT_GT(counter.StateCount(), 1u);
  const ParentTotal pair = ParentTotal(test::BruteForceParents({{21, 21, 0}, {22, 21, 0}}));
  EXPECT_EQ(ToDecimal(counter.Step()), ToDecimal(pair * Power(372, 8)));
}

struct DecimalCase {
  ParentTotal value;
  const char* text;
};
class Decimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal, PrintsEveryDigit) {
  EXPECT_EQ(ToDecimal(GetParam().value), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Values, Decimal,
    ::testing::Values(DecimalCase{0, "0"}, DecimalCase{7, "7"}, DecimalCase{1000, "1000"},
                      DecimalCase{ParentTotal(1) << 64, "18446744073709551616"},
                      DecimalCase{~ParentTotal(0), "340282366920938463463374607431768211455"}));

struct RefusedCase {
  const char* name;
  std::vector<Decision> decisions;
  const char* problem;
};
class RefusedDecisions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDecisions, AreRejectedBeforeAnyCounting) {
  try {
    FrontierCounter counter(GetParam().decisions);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().problem), std::string::npos) << e.what();
  }
}

// Every other cell of a long row first: all their blocks stay open for the
// cells between them, more than 128 generation-0 cells.
std::vector<Decision> WideOpenRow() {
  std::vector<Decision> ds;
  for (int col = 0; col < 52; col += 2) ds.push_back({col, 21, 1});
  for (int col = 1; col < 52; col += 2) ds.push_back({col, 21, 1});
  return ds;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedDecisions,
    ::testing::Values(RefusedCase{"CellTwice", {{21, 21, 1}, {22, 21, 0}, {21, 21, 0}}, "twice"},
                      RefusedCase{"ValueTwo", {{21, 21, 2}}, "not 0 or 1"},
                      RefusedCase{"FrontierTooWide", WideOpenRow(), "at most 128"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
