// Shrinking a find by template: a border line dropped and the lines next to
// it opened, checked by the direct column-pair transfer.
#include <gtest/gtest.h>

#include "ColumnTransfer.h"
#include "Orphans.h"
#include "hunts/FindShrink.h"
#include "orphans/BoxCheck.h"

namespace tovrel {
namespace {

ColumnPattern ByColumns(const test::OrphanBox& box) {
  ColumnPattern p{box.height, std::vector<uint32_t>(size_t(box.width), 0)};
  for (int row = 0; row < box.height; ++row)
    for (int col = 0; col < box.width; ++col)
      if (box.values[size_t(row * box.width + col)]) p.columns[size_t(col)] |= 1u << row;
  return p;
}

// The 6 x 26 orphan with its last column cleared and one more column after
// it (value 36: rows 2 and 5 ON, counted from 0 at the top), so that it is an
// orphan only with that extra column: trimming keeps all 27 columns, while
// dropping the extra one and opening the column next to it finds the
// original among 64 completions.
ColumnPattern HiddenOrphan() {
  ColumnPattern p = ByColumns(test::Orphan6x26());
  p.columns.back() = 0;
  if (test::IsOrphanDirectly(6, p.columns))
    throw std::logic_error("the changed orphan is still one without the extra column");
  p.columns.push_back(36);
  if (!test::IsOrphanDirectly(6, p.columns))
    throw std::logic_error("the changed orphan with the extra column is no orphan");
  return p;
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

// The cells of `box` within a `width`-wide box, row by row.
std::vector<uint8_t> Cells(int width, const std::vector<uint8_t>& values, const SubBox& box) {
  std::vector<uint8_t> cells;
  for (int row = box.top; row < box.top + box.height; ++row)
    for (int col = box.left; col < box.left + box.width; ++col)
      cells.push_back(values[size_t(row * width + col)]);
  return cells;
}

bool IsOrphanBox(int width, const std::vector<uint8_t>& values, const SubBox& box) {
  return CheckBox(box.width, box.height, Cells(width, values, box), false).answer ==
         PredecessorSolver::Answer::Orphan;
}

// The 6 x 26 orphan in random surroundings: the box left has no parent, and
// none of the four boxes one border line smaller is an orphan.
TEST(FindShrinkTest, MinimalOrphanBoxDropsBorderLinesUntilNoneCanGo) {
  const test::OrphanBox big = test::Embedded(test::Orphan6x26(), 2, 1, 1, 2, 3);
  const SubBox box = MinimalOrphanBox(big.width, big.height, big.values, [] { return false; });
  EXPECT_LT(box.width * box.height, big.width * big.height);
  EXPECT_TRUE(IsOrphanBox(big.width, big.values, box));
  const SubBox smaller[] = {{box.left + 1, box.top, box.width - 1, box.height},
                            {box.left, box.top, box.width - 1, box.height},
                            {box.left, box.top + 1, box.width, box.height - 1},
                            {box.left, box.top, box.width, box.height - 1}};
  for (const SubBox& s : smaller) {
    if (std::min(s.width, s.height) < MinOrphanHeight) continue;
    EXPECT_FALSE(IsOrphanBox(big.width, big.values, s))
        << s.left << "," << s.top << " " << s.width << "x" << s.height;
  }
}

}  // namespace
}  // namespace tovrel
