// The yes/no sweep against the brute-force and the exact counters: a box has
// no parent exactly when its count is 0, in rows and on its side; the
// decision that empties the set is the one whose count first drops to 0; the
// parents it recovers are checked by a next-generation step written here; and
// orphans, in row order and on their side, stay orphans with other cells
// around them.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "RandomBoxes.h"
#include "counters/ExactCount.h"
#include "orphans/BitSweep.h"

namespace tovrel {
namespace {

using test::BoxCase;
using test::Name;
using test::NextGeneration;
using test::RandomValues;

std::vector<uint8_t> Transposed(int width, int height, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> t;
  for (int col = 0; col < width; ++col)
    for (int row = 0; row < height; ++row) t.push_back(values[size_t(row * width + col)]);
  return t;
}

std::vector<Decision> RowDecisions(int width, int height, const std::vector<uint8_t>& values) {
  std::vector<Decision> ds;
  for (int i = 0; i < width * height; ++i)
    ds.push_back({i % width - 30, i / width + 50, values[size_t(i)]});
  return ds;
}

// The row-major index of the first decision after which the exact count is 0.
std::optional<size_t> FirstZero(int width, int height, const std::vector<uint8_t>& values) {
  std::optional<size_t> first;
  CountParents(RowDecisions(width, height, values), [&](size_t i, ParentTotal count) {
    if (count == 0 && !first) first = i;
  });
  return first;
}

// Checks a recovered parent's size and next generation.
void ExpectParent(int width, int height, const std::vector<uint8_t>& values,
                  const std::optional<std::vector<uint8_t>>& parent) {
  ASSERT_TRUE(parent.has_value());
  ASSERT_EQ(parent->size(), size_t(width + 2) * size_t(height + 2));
  EXPECT_EQ(NextGeneration(width, height, *parent), values);
}

class BitSweepAgainstBruteForce : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BitSweepAgainstBruteForce, FindsAParentExactlyWhenThereIsOneInBothOrders) {
  const BoxCase c = GetParam();
  const std::vector<uint8_t> values = RandomValues(c);
  std::vector<test::Target> targets;
  for (int i = 0; i < c.width * c.height; ++i)
    targets.push_back({i % c.width, i / c.width, values[size_t(i)]});
  const bool hasParent = test::BruteForceParents(targets) > 0;

  BitSweep rows(c.width, c.height, values);
  EXPECT_EQ(!rows.EmptiedAt().has_value(), hasParent);
  BitSweep side(c.height, c.width, Transposed(c.width, c.height, values));
  EXPECT_EQ(!side.EmptiedAt().has_value(), hasParent);
  EXPECT_EQ(BoxHasParent(c.width, c.height, values), hasParent);
  if (hasParent) ExpectParent(c.width, c.height, values, rows.Predecessor());
}
INSTANTIATE_TEST_SUITE_P(Boxes, BitSweepAgainstBruteForce,
                         ::testing::Values(BoxCase{1, 1, 100, 1}, BoxCase{1, 1, 0, 1},
                                           BoxCase{2, 1, 100, 1}, BoxCase{3, 1, 50, 2},
                                           BoxCase{1, 6, 50, 3}, BoxCase{6, 1, 70, 4},
                                           BoxCase{2, 2, 100, 1}, BoxCase{2, 4, 60, 5},
                                           BoxCase{4, 2, 80, 6}, BoxCase{3, 3, 50, 7},
                                           BoxCase{3, 3, 90, 8}, BoxCase{3, 3, 100, 9},
                                           BoxCase{3, 3, 0, 9}),
                         [](const auto& info) { return Name(info.param); });

class BitSweepAgainstCounts : public ::testing::TestWithParam<BoxCase> {};

// Boxes of one block and of several, on one thread and two.
TEST_P(BitSweepAgainstCounts, EmptiesAtTheFirstZeroCountAndOtherwiseGivesAParent) {
  const BoxCase c = GetParam();
  const std::vector<uint8_t> values = RandomValues(c);
  BitSweep sweep(c.width, c.height, values);
  const std::optional<size_t> emptied = sweep.EmptiedAt();
  EXPECT_EQ(emptied, FirstZero(c.width, c.height, values));
  if (!emptied) ExpectParent(c.width, c.height, values, sweep.Predecessor());
}
INSTANTIATE_TEST_SUITE_P(Boxes, BitSweepAgainstCounts,
                         ::testing::Values(BoxCase{5, 5, 50, 11}, BoxCase{6, 4, 90, 12},
                                           BoxCase{7, 7, 50, 13}, BoxCase{7, 5, 0, 14},
                                           BoxCase{8, 6, 100, 15}, BoxCase{8, 8, 30, 16},
                                           BoxCase{9, 5, 50, 17}, BoxCase{9, 6, 97, 18}),
                         [](const auto& info) { return Name(info.param); });

// Wide boxes, swept on their side, and boxes whose sets are kept in many
// blocks: the parent must be given back in the box's own orientation.
TEST(BitSweep, GivesParentsOfWideAndLargeBoxes) {
  const struct {
    int width, height, percent;
  } boxes[] = {{40, 5, 50}, {3, 17, 60}, {10, 10, 50}, {11, 7, 100}, {12, 4, 0}, {300, 8, 0}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(std::to_string(b.width) + " x " + std::to_string(b.height));
    const std::vector<uint8_t> values = RandomValues(b.width, b.height, b.percent, 21);
    ExpectParent(b.width, b.height, values, BoxPredecessor(b.width, b.height, values));
  }
}

// Long narrow boxes, the next generation of random cells so that they have a
// parent. The sweep holds its set and little else however long the box is,
// and finds a parent in a few passes over the box, within 64 MiB.
struct LongBox {
  int width, length;
};

class LongBoxes : public ::testing::TestWithParam<LongBox> {};

TEST_P(LongBoxes, KeepTheMemoryOfTheirWidthAndFindAParentInAFewPasses) {
  const auto [width, length] = GetParam();
  std::mt19937 rng(unsigned(width * 1000 + length));
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(length + 2));
  for (uint8_t& c : gen0) c = rng() % 3 == 0;
  const std::vector<uint8_t> values = NextGeneration(width, length, gen0);

  BitSweep answer(width, length, values);
  EXPECT_FALSE(answer.EmptiedAt().has_value());
  EXPECT_LE(answer.PeakBytes(), BitSweep::StateBytes(width) + (size_t(1) << 20));
  const size_t onePass = answer.StepsApplied();

  BitSweep witness(width, length, values);
  ExpectParent(width, length, values, witness.Predecessor());
  EXPECT_LE(witness.StepsApplied(), 8 * onePass);
  EXPECT_LE(witness.PeakBytes(), size_t(64) << 20);
}
INSTANTIATE_TEST_SUITE_P(Boxes, LongBoxes,
                         ::testing::Values(LongBox{1, 100000}, LongBox{4, 20000}, LongBox{8, 400}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.length);
                         });

class OrphanBoxes : public ::testing::TestWithParam<test::NamedOrphan> {};

TEST_P(OrphanBoxes, HaveNoParentAndEmptyTheSetWhereTheCountDropsToZero) {
  const test::OrphanBox& box = GetParam().box;
  EXPECT_FALSE(BoxHasParent(box.width, box.height, box.values));
  EXPECT_FALSE(BoxPredecessor(box.width, box.height, box.values).has_value());
  // Swept in row order where the box is narrow enough, and on its side (row
  // order for the transposed box) where it is low enough.
  if (box.width <= BitSweep::MaxWidth) {
    const std::optional<size_t> emptied = BitSweep(box.width, box.height, box.values).EmptiedAt();
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied, FirstZero(box.width, box.height, box.values));
  }
  if (box.height <= BitSweep::MaxWidth) {
    const std::vector<uint8_t> side = Transposed(box.width, box.height, box.values);
    const std::optional<size_t> emptied = BitSweep(box.height, box.width, side).EmptiedAt();
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied, FirstZero(box.height, box.width, side));
  }
}

test::OrphanBox Upright(const test::OrphanBox& box) {
  return {box.height, box.width, Transposed(box.width, box.height, box.values)};
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OrphanBoxes,
    ::testing::Values(
        test::NamedOrphan{"Found6x31", test::Orphan6x31()},
        test::NamedOrphan{"Found6x26", test::Orphan6x26()},
        test::NamedOrphan{"Found5x71", test::Orphan5x71()},
        test::NamedOrphan{"Found9x11", test::Orphan9x11()},
        test::NamedOrphan{"Found5x55", test::Orphan5x55()},
        test::NamedOrphan{"Found5x45", test::Orphan5x45()},
        test::NamedOrphan{"Upright7x17", Upright(test::Orphan7x17())},
        test::NamedOrphan{"WithRandomRing", test::Embedded(test::Orphan6x31(), 1, 1, 1, 1, 31)},
        test::NamedOrphan{"InA9HighBox", test::Embedded(test::Orphan6x31(), 3, 1, 0, 2, 32)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitSweep, RefusesBoxesItCannotTake) {
  EXPECT_THROW(BitSweep(13, 13, std::vector<uint8_t>(169)), std::invalid_argument);
  EXPECT_THROW(BitSweep(0, 3, {}), std::invalid_argument);
  EXPECT_THROW(BitSweep(3, 3, std::vector<uint8_t>(8)), std::invalid_argument);
  EXPECT_THROW(BoxHasParent(20, 13, std::vector<uint8_t>(260)), std::invalid_argument);
  EXPECT_THROW(BoxHasParent(20, 3, std::vector<uint8_t>(59)), std::invalid_argument);
  EXPECT_EQ(BitSweep::StateBytes(10), size_t(8) << 20);
  EXPECT_EQ(BitSweep::StateBytes(12), size_t(128) << 20);
}

}  // namespace
}  // namespace tovrel
