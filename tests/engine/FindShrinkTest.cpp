// Shrinking a find by template: a border line dropped and the lines next to
// it opened, checked by the direct column-pair transfer.
#include <gtest/gtest.h>

#include "ColumnTransfer.h"
#include "Orphans.h"
#include "hunts/FindShrink.h"

namespace tovrel {
namespace {

ColumnPattern ByColumns(const test::OrphanBox& box) {
  ColumnPattern p{box.height, std::vector<uint32_t>(size_t(box.width), 0)};
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col)
      if (box.values[size_t(row * box.width + col)]) p.columns[size_t(col)] |= 1u << row;
  return p;
}

// The 6 x 26 orphan with its last column changed and one more column after
// it, so that it is an orphan only with that extra column: trimming keeps
// all 27 columns, while dropping the extra one and opening the column next
// to it finds the original among 64 completions.
ColumnPattern HiddenOrphan() {
  const ColumnPattern orphan = ByColumns(test::Orphan6x26());
  for (uint32_t changed = 0; changed < 64; ++changed)
    for (uint32_t extra = 0; extra < 64; ++extra) {
      if (changed == orphan.columns.back()) continue;
      ColumnPattern p = orphan;
      p.columns.back() = changed;
      if (test::IsOrphanDirectly(6, p.columns)) continue;
      p.columns.push_back(extra);
      if (test::IsOrphanDirectly(6, p.columns)) return p;
    }
  throw std::logic_error("no hidden orphan");
}

TEST(FindShrinkTest, OpensTheLineNextToADroppedBorderForASmallerOrphan) {
  const ColumnPattern hidden = HiddenOrphan();
  OrphanCheck check;
  ASSERT_EQ(ShrinkOrphan(hidden, check).Width(), hidden.Width());

  const std::optional<ColumnPattern> smaller = ShrinkByTemplate(hidden, 64, [] { return false; });
  ASSERT_TRUE(smaller.has_value());
  EXPECT_LT(smaller->height * smaller->Width(), hidden.height * hidden.Width());
  EXPECT_TRUE(test::IsOrphanDirectly(smaller->height, smaller->columns));
}

TEST(FindShrinkTest, GivesNothingWhenNoOpenedLineMakesAnOrphan) {
  // The 6 x 26 orphan has no smaller one among the 64 completions of a
  // column opened next to a dropped end column (rows would take 2^26).
  EXPECT_FALSE(
      ShrinkByTemplate(ByColumns(test::Orphan6x26()), 64, [] { return false; }).has_value());
}

TEST(FindShrinkTest, StopsWhenAsked) {
  EXPECT_FALSE(ShrinkByTemplate(HiddenOrphan(), 64, [] { return true; }).has_value());
}

}  // namespace
}  // namespace tovrel
