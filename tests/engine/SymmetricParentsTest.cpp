// The symmetric-parent pass against every generation 0 that is symmetric
// outside its centre, tried in turn: the values it marks are exactly the
// next generations of such parents, with and without fixed template cells.
#include <gtest/gtest.h>

#include <tuple>

#include "NextGeneration.h"
#include "hunts/PatternSpace.h"
#include "hunts/SymmetricParents.h"

namespace tovrel {
namespace {

using test::NextGeneration;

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

// Whether a generation-0 cell lies in the open centre: the central 2 x 2 or
// 3 x 3 cells, or fewer on a narrow grid (the innermost rings of at most 9
// cells in all, never the outer ring).
bool InCentre(int w, int h, int index) {
  auto ring = [&](int i) { return std::min({i % w, i / w, w - 1 - i % w, h - 1 - i / w}); };
  std::vector<int> cells((std::min(w, h) + 1) / 2, 0);
  for (int i = 0; i < w * h; ++i) ++cells[size_t(ring(i))];
  int first = int(cells.size()), open = 0;
  while (first > 1 && open + cells[size_t(first - 1)] <= 9) open += cells[size_t(--first)];
  return ring(index) >= first;
}

// Tries every generation 0 with the space's symmetry outside its centre.
std::vector<uint64_t> BruteForce(const PatternSpace& space) {
  const int w = space.Width() + 2, h = space.Height() + 2;
  std::vector<int> orbitOf(size_t(w * h), -1);
  int orbits = 0;
  for (int index = 0; index < w * h; ++index) {
    if (orbitOf[size_t(index)] >= 0) continue;
    for (int col = index % w, row = index / w; orbitOf[size_t(row * w + col)] < 0;
         std::tie(col, row) = SymmetryImage(space.GetSymmetry(), w, h, col, row)) {
      orbitOf[size_t(row * w + col)] = orbits;
      if (InCentre(w, h, index)) break;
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

BoxTemplate FromRows(const std::vector<std::string>& rows) {
  BoxTemplate t{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& row : rows)
    for (const char ch : row) t.cells.push_back(ch == '?' ? CellFree : ch == 'o' ? 1 : 0);
  return t;
}

struct Case {
  const char* name;
  BoxTemplate box;
  Symmetry symmetry;
};

class SymmetricParentsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SymmetricParentsTest, MarksExactlyTheNextGenerationsOfSymmetricParents) {
  const PatternSpace space(GetParam().box, GetParam().symmetry);
  const std::optional<std::vector<uint64_t>> values = SymmetricParentValues(space);
  ASSERT_TRUE(values.has_value());
  const std::vector<uint64_t> expected = BruteForce(space);
  EXPECT_EQ(*values, expected);
}

INSTANTIATE_TEST_SUITE_P(
    SmallSpaces, SymmetricParentsTest,
    ::testing::Values(Case{"rot90_4x4", BoxTemplate::Open(4, 4), Symmetry::Rot90},
                      Case{"rot90_5x5", BoxTemplate::Open(5, 5), Symmetry::Rot90},
                      Case{"rot90_6x6", BoxTemplate::Open(6, 6), Symmetry::Rot90},
                      Case{"rot180_4x3", BoxTemplate::Open(4, 3), Symmetry::Rot180},
                      Case{"rot180_3x4", BoxTemplate::Open(3, 4), Symmetry::Rot180},
                      Case{"mirror_3x4", BoxTemplate::Open(3, 4), Symmetry::Mirror},
                      Case{"diag_4x4", BoxTemplate::Open(4, 4), Symmetry::Diag},
                      Case{"none_2x2", BoxTemplate::Open(2, 2), Symmetry::None},
                      Case{"none_3x2", BoxTemplate::Open(3, 2), Symmetry::None},
                      // Fixed cells prune: a live block in the middle, a dead ring.
                      Case{"rot90_template_6x6",
                           FromRows({"?....?", ".????.", ".?oo?.", ".?oo?.", ".????.", "?....?"}),
                           Symmetry::Rot90},
                      Case{"rot180_template_4x4", FromRows({"??o?", "?..?", "?..?", "?o??"}),
                           Symmetry::Rot180}),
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
