// The patterns a box hunt visits: each symmetry gives exactly the symmetric
// patterns of the box (counted here by trying every pattern of small boxes),
// templates fix their cells, and the Gray order keeps every node of the
// search tree in one block of positions.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "hunts/PatternSpace.h"

namespace tovrel {
namespace {

struct SpaceCase {
  int width, height;
  Symmetry symmetry;
};

std::string Name(const ::testing::TestParamInfo<SpaceCase>& info) {
  return std::string(SymmetryName(info.param.symmetry)) + "_" + std::to_string(info.param.width) +
         "x" + std::to_string(info.param.height);
}

// Whether the pattern (one bit per cell, row by row) is its own image.
bool Symmetric(const SpaceCase& c, uint32_t pattern) {
  for (int row = 0; row < c.height; ++row)
    for (int col = 0; col < c.width; ++col) {
      const auto [x, y] = SymmetryImage(c.symmetry, c.width, c.height, col, row);
      if (((pattern >> (row * c.width + col)) & 1) != ((pattern >> (y * c.width + x)) & 1))
        return false;
    }
  return true;
}

uint32_t Bits(const std::vector<int8_t>& cells) {
  uint32_t bits = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_TRUE(cells[i] == 0 || cells[i] == 1);
    bits |= uint32_t(cells[i] == 1) << i;
  }
  return bits;
}

class EverySymmetry : public ::testing::TestWithParam<SpaceCase> {};

// The space's targets are exactly the patterns of the box that are their
// own images, each once.
TEST_P(EverySymmetry, GivesEachSymmetricPatternOnce) {
  const SpaceCase c = GetParam();
  const PatternSpace space(BoxTemplate::Open(c.width, c.height), c.symmetry);
  std::set<uint32_t> expected;
  for (uint32_t p = 0; p < (uint32_t(1) << (c.width * c.height)); ++p)
    if (Symmetric(c, p)) expected.insert(p);
  std::set<uint32_t> visited;
  for (uint64_t v = 0; v < space.Total(); ++v) visited.insert(Bits(space.Target(v)));
  EXPECT_EQ(space.Total(), expected.size());
  EXPECT_EQ(visited, expected);
}

INSTANTIATE_TEST_SUITE_P(
    SmallBoxes, EverySymmetry,
    ::testing::Values(SpaceCase{4, 4, Symmetry::None}, SpaceCase{5, 3, Symmetry::Mirror},
                      SpaceCase{4, 4, Symmetry::Mirror}, SpaceCase{5, 3, Symmetry::Rot180},
                      SpaceCase{4, 4, Symmetry::Rot180}, SpaceCase{4, 4, Symmetry::Rot90},
                      SpaceCase{5, 5, Symmetry::Rot90}, SpaceCase{4, 4, Symmetry::Diag},
                      SpaceCase{5, 5, Symmetry::Diag}),
    Name);

struct OrbitCount {
  SpaceCase space;
  int orbits;
};

class OrbitCounts : public ::testing::TestWithParam<OrbitCount> {};

// The sizes hunts are run at, beyond what the test above can enumerate.
TEST_P(OrbitCounts, MatchTheSymmetry) {
  const OrbitCount c = GetParam();
  const PatternSpace space(BoxTemplate::Open(c.space.width, c.space.height), c.space.symmetry);
  EXPECT_EQ(space.FreeOrbits(), c.orbits);
}

INSTANTIATE_TEST_SUITE_P(HuntedBoxes, OrbitCounts,
                         ::testing::Values(OrbitCount{{10, 10, Symmetry::Rot90}, 25},
                                           OrbitCount{{9, 9, Symmetry::Rot90}, 21},
                                           OrbitCount{{11, 11, Symmetry::Rot90}, 31},
                                           OrbitCount{{10, 10, Symmetry::Diag}, 55},
                                           OrbitCount{{7, 9, Symmetry::Mirror}, 36},
                                           OrbitCount{{9, 7, Symmetry::Rot180}, 32}));

TEST(PatternSpaceTest, OrbitsGoFromTheOuterRingInwards) {
  const PatternSpace space(BoxTemplate::Open(10, 10), Symmetry::Rot90);
  for (int i = 1; i < space.FreeOrbits(); ++i)
    EXPECT_LE(space.Ring(space.Orbit(i - 1).front()), space.Ring(space.Orbit(i).front()));
  EXPECT_EQ(space.Ring(space.Orbit(0).front()), 0);
  EXPECT_EQ(space.Ring(space.Orbit(24).front()), 4);
}

// Rows of a template: 'o' ON, '.' OFF, '?' free.
BoxTemplate FromRows(const std::vector<std::string>& rows) {
  BoxTemplate t{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& row : rows)
    for (const char ch : row) t.cells.push_back(ch == '?' ? CellFree : ch == 'o' ? 1 : 0);
  return t;
}

TEST(PatternSpaceTest, TemplateCellsStayAndOnlyFreeOrbitsVary) {
  const BoxTemplate t = FromRows({"o?.?", "?..?", "?..?", "?.?o"});
  const PatternSpace space(t, Symmetry::Rot180);
  EXPECT_EQ(space.FreeOrbits(), 4);
  std::set<std::vector<int8_t>> targets;
  for (uint64_t v = 0; v < space.Total(); ++v) {
    const std::vector<int8_t> cells = space.Target(v);
    for (size_t i = 0; i < cells.size(); ++i)
      EXPECT_TRUE(t.cells[i] == CellFree || cells[i] == t.cells[i]) << i;
    targets.insert(cells);
  }
  EXPECT_EQ(targets.size(), space.Total());
}

struct Refusal {
  BoxTemplate box;
  Symmetry symmetry;
  const char* mentions;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithAMessageNamingTheReason) {
  try {
    PatternSpace(GetParam().box, GetParam().symmetry);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, Refused,
    ::testing::Values(
        Refusal{BoxTemplate::Open(10, 8), Symmetry::Rot90, "square box, not 10x8"},
        Refusal{BoxTemplate::Open(3, 4), Symmetry::Diag, "square box, not 3x4"},
        // The ON cell's mirror image is free.
        Refusal{FromRows({"o??", "???"}), Symmetry::Mirror, "column 1 row 1 is 'o' but column 3"},
        Refusal{FromRows({"?..", "...", "..."}), Symmetry::Rot90, "column 3 row 1 is '.'"},
        Refusal{BoxTemplate::Open(8, 8), Symmetry::None, "64 free orbits"}));

TEST(GrayOrderTest, PositionAndValueAreInverse) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t p = rng();
    EXPECT_EQ(GrayPosition(GrayValue(p)), p);
    EXPECT_EQ(std::popcount(GrayValue(p) ^ GrayValue(p + 1)), 1);
  }
}

// Every node (the top d orbits fixed) holds one block of 2^(F - d)
// consecutive positions, starting where NodeFirst says.
TEST(GrayOrderTest, EveryNodeIsOneBlockOfPositions) {
  const PatternSpace space(BoxTemplate::Open(5, 2), Symmetry::Rot180);
  const int f = space.FreeOrbits();
  ASSERT_EQ(f, 5);
  for (int depth = 0; depth <= f; ++depth)
    for (uint64_t p = 0; p < space.Total(); ++p) {
      const uint64_t v = GrayValue(p);
      const uint64_t first = space.NodeFirst(v, depth), size = uint64_t(1) << (f - depth);
      EXPECT_TRUE(p >= first && p < first + size) << "depth " << depth << " position " << p;
      for (uint64_t q = first; q < first + size; ++q)
        EXPECT_EQ(GrayValue(q) >> (f - depth), v >> (f - depth));
      // The node's cells: the top orbits as in v, the rest open.
      const std::vector<int8_t> node = space.Node(v, depth);
      for (int i = 0; i < f; ++i)
        EXPECT_EQ(node[size_t(space.Orbit(i).front())],
                  i >= f - depth ? int8_t((v >> i) & 1) : CellFree);
    }
}

TEST(PatternSpaceTest, DigestTellsSearchesApart) {
  const uint64_t open = PatternSpace(BoxTemplate::Open(6, 6), Symmetry::Rot90).Digest();
  EXPECT_EQ(open, PatternSpace(BoxTemplate::Open(6, 6), Symmetry::Rot90).Digest());
  EXPECT_NE(open, PatternSpace(BoxTemplate::Open(6, 6), Symmetry::Rot180).Digest());
  EXPECT_NE(open, PatternSpace(BoxTemplate::Open(6, 5), Symmetry::Rot180).Digest());
  BoxTemplate fixed = BoxTemplate::Open(6, 6);
  for (const int cell : {0, 5, 30, 35}) fixed.cells[size_t(cell)] = 1;
  EXPECT_NE(open, PatternSpace(fixed, Symmetry::Rot90).Digest());
}

}  // namespace
}  // namespace tovrel
