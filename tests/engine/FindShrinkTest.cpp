// Shrinking a find: by template, a border line dropped and the lines next to
// it opened, checked by the direct column-pair transfer; and the smallest
// orphan box within a find, checked by the `cadical` program.
#include <gtest/gtest.h>

#include "ColumnTransfer.h"
#include "DirectCnf.h"
#include "Orphans.h"
#include "TestSupport.h"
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

// Whether `box` within `whole` has no parent, by the `cadical` program.
bool IsOrphanBox(const test::OrphanBox& whole, const SubBox& box) {
  std::vector<int8_t> target;
  for (int row = box.top; row < box.top + box.height; ++row)
    for (int col = box.left; col < box.left + box.width; ++col)
      target.push_back(int8_t(whole.values[size_t(row * whole.width + col)]));
  const test::TempDir dir;
  const std::optional<bool> parent =
      test::CadicalSatisfiable(test::DirectCnf(box.width, box.height, target), dir.Path());
  EXPECT_TRUE(parent.has_value()) << "the cadical program is needed";
  return parent == false;
}

struct EmbeddedCase {
  const char* name;
  test::OrphanBox orphan;
  int left, top, right, bottom;
  unsigned seed;
};

class MinimalBox : public ::testing::TestWithParam<EmbeddedCase> {
 protected:
  test::OrphanBox Whole() const {
    const EmbeddedCase& c = GetParam();
    return test::Embedded(c.orphan, c.left, c.top, c.right, c.bottom, c.seed);
  }
};

// An orphan in random surroundings: the box left has no parent, and each of
// the four boxes one border line smaller has one.
// The five-row orphan, with random columns on either side only, is as low
// as an orphan can be: its box has to keep all five rows.
TEST_P(MinimalBox, DropsBorderLinesUntilNoneCanGo) {
  const test::OrphanBox whole = Whole();
  const std::optional<SubBox> box =
      MinimalOrphanBox(whole.width, whole.height, whole.values, [] { return false; });
  ASSERT_TRUE(box.has_value());
  EXPECT_LT(box->width * box->height, whole.width * whole.height);
  EXPECT_TRUE(IsOrphanBox(whole, *box));
  const SubBox smaller[] = {{box->left + 1, box->top, box->width - 1, box->height},
                            {box->left, box->top, box->width - 1, box->height},
                            {box->left, box->top + 1, box->width, box->height - 1},
                            {box->left, box->top, box->width, box->height - 1}};
  for (const SubBox& s : smaller)
    EXPECT_FALSE(IsOrphanBox(whole, s))
        << s.left << "," << s.top << " " << s.width << "x" << s.height;
}

// However many polls a stop comes after, the box given is the one found
// without a stop, or none: a stop never passes for a box that cannot shrink.
TEST_P(MinimalBox, AStopGivesTheUnstoppedBoxOrNone) {
  const test::OrphanBox whole = Whole();
  const std::optional<SubBox> unstopped =
      MinimalOrphanBox(whole.width, whole.height, whole.values, [] { return false; });
  for (const int polls : {0, 1, 3, 10, 40}) {
    int polled = 0;
    const std::optional<SubBox> box = MinimalOrphanBox(whole.width, whole.height, whole.values,
                                                       [&] { return polled++ >= polls; });
    if (box) {
      EXPECT_EQ(*box, *unstopped) << "stopped after " << polls << " polls";
    }
  }
  EXPECT_FALSE(MinimalOrphanBox(whole.width, whole.height, whole.values, [] { return true; }));
}

INSTANTIATE_TEST_SUITE_P(Orphans, MinimalBox,
                         ::testing::Values(EmbeddedCase{"Six", test::Orphan6x26(), 2, 1, 1, 2, 3},
                                           EmbeddedCase{"Five", test::Orphan5x55(), 2, 0, 3, 0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
