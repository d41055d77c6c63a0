// The symmetric-parent pass against every generation 0 that is symmetric
// outside its centre, tried in turn: the values it marks are exactly the
// next generations of such parents, with and without fixed template cells.
#include <gtest/gtest.h>

#include <tuple>

#include "NextGeneration.h"
#include "Templates.h"
#include "hunts/PatternSpace.h"
#include "hunts/SymmetricParents.h"

namespace tovrel {
namespace {

using test::NextGeneration;
using test::TemplateFromRows;

// The value of a box pattern in the space, or nothing when a fixed cell
// disagrees or the pattern is not symmetric.
std::optional<uint64_t> ValueOf(const PatternSpace& space, const std::vector<uint8_t>& cells) {
  const std::vector<int8_t>& fixed = space.Template().cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto [col, row] = SymmetryImage(space.GetSymmetry(), space.Width(), space.Height(),
                                          int(i) % space.Width(), int(i) / space.Width());
    if (cells[size_t(row * space.Width() + col)] != cells[i]) return std::nullopt;
    if (fixed[i] != CellFree && fixed[i] != cells[i]) return std::nullopt;
  }
  uint64_t value = 0;
  for (int i = 0; i < space.FreeOrbits(); ++i)
    value |= uint64_t(cells[size_t(space.Orbit(i).front())]) << i;
  return value;
}

// The generation-0 cells a parent may set without regard to the symmetry: a
// rectangle of the (W + 2) x (H + 2) area, from its top-left cell.
struct Centre {
  int col, row, width, height;

  bool Holds(int areaWidth, int index) const {
    const int c = index % areaWidth, r = index / areaWidth;
    return c >= col && c < col + width && r >= row && r < row + height;
  }
};

// Every cell is an orbit of its own: no centre needs opening.
constexpr Centre NoCentre{0, 0, 0, 0};

// Tries every generation 0 with the space's symmetry outside `centre`.
std::vector<uint64_t> BruteForce(const PatternSpace& space, const Centre& centre) {
  const int w = space.Width() + 2, h = space.Height() + 2;
  std::vector<int> orbitOf(size_t(w * h), -1);
  int orbits = 0;
  for (int index = 0; index < w * h; ++index) {
    if (orbitOf[size_t(index)] >= 0) continue;
    for (int col = index % w, row = index / w; orbitOf[size_t(row * w + col)] < 0;
         std::tie(col, row) = SymmetryImage(space.GetSymmetry(), w, h, col, row)) {
      orbitOf[size_t(row * w + col)] = orbits;
      if (centre.Holds(w, index)) break;
    }
    ++orbits;
  }
  EXPECT_LE(orbits, 25);
  std::vector<uint64_t> values(std::max<size_t>(1, space.Total() / 64), 0);
  std::vector<uint8_t> gen0(size_t(w * h));
  for (uint64_t a = 0; a < (uint64_t(1) << orbits); ++a) {
    for (size_t i = 0; i < gen0.size(); ++i) gen0[i] = (a >> orbitOf[i]) & 1;
    if (auto v = ValueOf(space, NextGeneration(space.Width(), space.Height(), gen0)))
      values[*v / 64] |= uint64_t(1) << (*v % 64);
  }
  return values;
}

struct Case {
  const char* name;
  BoxTemplate box;
  Symmetry symmetry;
  Centre centre;
};

class SymmetricParentsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SymmetricParentsTest, MarksExactlyTheNextGenerationsOfSymmetricParents) {
  const PatternSpace space(GetParam().box, GetParam().symmetry);
  const std::optional<std::vector<uint64_t>> values = SymmetricParentValues(space);
  ASSERT_TRUE(values.has_value());
  const std::vector<uint64_t> expected = BruteForce(space, GetParam().centre);
  EXPECT_EQ(*values, expected);
}

// The centre of a square area is its central 3 x 3 cells when its side is
// odd, its central 2 x 2 when even. An area that is not square has a strip
// one or two cells thick at its middle; with the ring around it the centre
// would hold more than 9 cells, so the pass opens the strip alone.
INSTANTIATE_TEST_SUITE_P(
    SmallSpaces, SymmetricParentsTest,
    ::testing::Values(Case{"rot90_4x4", BoxTemplate::Open(4, 4), Symmetry::Rot90, {2, 2, 2, 2}},
                      Case{"rot90_5x5", BoxTemplate::Open(5, 5), Symmetry::Rot90, {2, 2, 3, 3}},
                      Case{"rot90_6x6", BoxTemplate::Open(6, 6), Symmetry::Rot90, {3, 3, 2, 2}},
                      Case{"rot180_4x3", BoxTemplate::Open(4, 3), Symmetry::Rot180, {2, 2, 2, 1}},
                      Case{"rot180_3x4", BoxTemplate::Open(3, 4), Symmetry::Rot180, {2, 2, 1, 2}},
                      Case{"mirror_3x4", BoxTemplate::Open(3, 4), Symmetry::Mirror, {2, 2, 1, 2}},
                      Case{"diag_4x4", BoxTemplate::Open(4, 4), Symmetry::Diag, {2, 2, 2, 2}},
                      Case{"none_2x2", BoxTemplate::Open(2, 2), Symmetry::None, NoCentre},
                      Case{"none_3x2", BoxTemplate::Open(3, 2), Symmetry::None, NoCentre},
                      // Fixed cells prune: a live block in the middle, a dead ring.
                      Case{"rot90_template_6x6",
                           TemplateFromRows({"?....?", ".????.", ".?oo?.", ".?oo?.", ".????.",
                                             "?....?"}),
                           Symmetry::Rot90,
                           {3, 3, 2, 2}},
                      Case{"rot180_template_4x4",
                           TemplateFromRows({"??o?", "?..?", "?..?", "?o??"}),
                           Symmetry::Rot180,
                           {2, 2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 10 x 10 box with quarter-turn symmetry, where the smallest known
// orphans lie, is within the pass's memory; a box with no symmetry and as
// many free cells is far beyond it.
TEST(SymmetricParentsSizeTest, TakesThe10x10QuarterTurnBoxOnly) {
  const std::optional<size_t> rot90 =
      SymmetricParentBytes(PatternSpace(BoxTemplate::Open(10, 10), Symmetry::Rot90));
  ASSERT_TRUE(rot90.has_value());
  EXPECT_LE(*rot90, MaxSymmetricParentBytes);
  const std::optional<size_t> none =
      SymmetricParentBytes(PatternSpace(BoxTemplate::Open(5, 5), Symmetry::None));
  EXPECT_TRUE(!none || *none > MaxSymmetricParentBytes);
}

}  // namespace
}  // namespace tovrel
