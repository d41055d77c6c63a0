// The hunt and the shrinking of its finds, checked by the direct column-pair
// transfer written for the tests.
#include <gtest/gtest.h>

#include <random>

#include "ColumnTransfer.h"
#include "OrphanHunt.h"

namespace tovrel {
namespace {

// A seeded hunt at height 6 finds an orphan within a fixed number of column
// steps (a bound on work, not on time). Found once for every test.
const ColumnPattern& HuntedOrphan() {
  static const ColumnPattern found = [] {
    HuntSettings settings;
    settings.height = 6;
    settings.seed = 1;
    settings.beamWidth = 16;  // a narrower beam than the default finds one sooner
    OrphanHunt hunt(settings);
    const std::optional<ColumnPattern> f =
        hunt.Next([&] { return hunt.Stats().setsExplored > 200000; });
    if (!f) throw std::runtime_error("no orphan within the step budget");
    return *f;
  }();
  return found;
}

TEST(OrphanHuntTest, SeededHuntFindsAnOrphanOfItsHeight) {
  const ColumnPattern& found = HuntedOrphan();
  EXPECT_EQ(found.height, 6);
  EXPECT_TRUE(test::IsOrphanDirectly(found.height, found.columns));
  // Without its last column the set had not emptied yet.
  std::vector<uint32_t> shorter(found.columns.begin(), found.columns.end() - 1);
  EXPECT_FALSE(test::IsOrphanDirectly(found.height, shorter));
}

// An orphan padded with random cells is still an orphan; shrinking it may take
// another route than back to the original, but every step keeps an orphan.
TEST(OrphanHuntTest, ShrinkingKeepsAnOrphan) {
  const ColumnPattern& found = HuntedOrphan();
  std::mt19937 rng(3);
  ColumnPattern padded{found.height + 1, {}};
  auto randomColumn = [&] { return uint32_t(rng()) & ((1u << padded.height) - 1); };
  for (int i = 0; i < 2; ++i) padded.columns.push_back(randomColumn());
  for (uint32_t c : found.columns) padded.columns.push_back(c | (randomColumn() & (1u << 6)));
  padded.columns.push_back(randomColumn());

  OrphanCheck check;
  ASSERT_TRUE(check.IsOrphan(padded));
  const ColumnPattern small = ShrinkOrphan(padded, check);
  EXPECT_LE(small.height, padded.height);
  EXPECT_LT(small.Width(), padded.Width());
  EXPECT_LT(small.LiveCells(), padded.LiveCells());
  EXPECT_TRUE(test::IsOrphanDirectly(small.height, small.columns));
}

}  // namespace
}  // namespace tovrel
