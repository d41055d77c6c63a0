// Orphans: boxes whose cells no generation-0 pattern produces. Each was found
// by a beam search over the sets of column pairs that can end a partial
// parent, keeping the columns whose sets were smallest, and checked with the
// exact counters. Rows top to bottom, 'o' live and 'b' dead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RandomBoxes.h"

namespace tovrel::test {

struct OrphanBox {
  int width, height;
  std::vector<uint8_t> values;  // row by row
};

// A fixture orphan under the name a parameterised test gives its case.
struct NamedOrphan {
  const char* name;
  OrphanBox box;
};

inline OrphanBox BoxFromRows(const std::vector<std::string>& rows) {
  OrphanBox box{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& r : rows)
    for (const char c : r) box.values.push_back(c == 'o' ? 1 : 0);
  return box;
}

// 6 x 31: the first found, after 31 columns.
inline OrphanBox Orphan6x31() {
  return BoxFromRows({"ooooooboooboooboooobboboooboboo", "obboooobobooobooobooobobboooooo",
                      "bobobobobbboooboooobooobbobobob", "oboooooobooobooobobooobooobbobo",
                      "boooobooobooooobboobooobobooobo", "oboboooboooboboooboooboooooobob"});
}

// 5 x 71, 233 cells: the first of the lowest height, found by the hunt
// scoring sets by the hardness of their pairs (seed 101, in 106 s).
inline OrphanBox Orphan5x71() {
  return BoxFromRows({"bbboboboooobooooooboboobooooobboooboooboooboboooboooooooobobooboboooobb",
                      "oboboboboboooobooobooobobobobobobbooooooboooboobboobooobooooobobobobobb",
                      "boooobboooobbooobobobobooooobbooobobobobobooobboobooobobobbooobobbooobo",
                      "obobooobobobobobbooobbooboboooobooobbooobbobobobobbobobooobobboooooobob",
                      "booooboooooobbooooobobooooooboooooobobbooobooobbooobobooobooobooobooooo"});
}

// 6 x 26: the narrowest found at this height.
inline OrphanBox Orphan6x26() {
  return BoxFromRows({"oooooobobooobobooooooboooo", "obobobooobooobobobobooobob",
                      "booobobbooobooobooobboooob", "obbooobooobooobooobooobboo",
                      "bobobooobobobobobobooobbob", "obooobooobooobooobooobooob"});
}

// 6 x 37, 153 ON cells.
inline OrphanBox Orphan6x37() {
  return BoxFromRows(
      {"oooboboooobooobooooooboboooobobooobob", "boboboooboooboooooboboooboooobobboooo",
       "oboooobbooobooobooobobbooobobobobbobo", "oooboooboboooboooboobbobooobooobooooo",
       "bboooboooobooooobboboobbobobooboooobo", "bbbboooobooobooooooobooobobooooobooob"});
}

// 6 x 26 with 95 ON cells, another of the narrowest at this height.
inline OrphanBox Orphan6x26Sparse() {
  return BoxFromRows({"bobbooobooobooobobooobobob", "oooobobobobobobobooobobobo",
                      "bobooobbooobbooobobbboobbb", "obobobooobooobooobobooooob",
                      "booooobooooobbobobboboobob", "obobobooboboooboooooobbobb"});
}

// 7 x 17, 73 ON cells.
inline OrphanBox Orphan7x17() {
  return BoxFromRows({"boooobobooobboooo", "obbobooobbooobobb", "boobobbobobobbobo",
                      "obooobooobobbooob", "booooobboobbobbob", "bobobobobooobobob",
                      "ooobooooooboooooo"});
}

// 8 x 15, 78 ON cells.
inline OrphanBox Orphan8x15() {
  return BoxFromRows({"ooooobooobooboo", "bobooobobobooob", "obobbooobboooob", "boobooobooobobo",
                      "oboooboobooobob", "bobooobooobbobb", "boooboooboboboo", "ooboooboooobobb"});
}

// The narrowest this program's hunts have found at their heights, in 45
// minutes of one core with seed 1, by the hunt whose restarts go on from
// prefixes of its narrowest finds: 5 x 60 (196 ON cells) and 6 x 22 (81);
// and 9 x 11 (59 ON cells), at 99 cells its smallest box, by the hunt at
// height 9 with a beam of 16.
inline OrphanBox Orphan5x60() {
  return BoxFromRows({"obboooboobbobobbooobooooooobboooobooobooobobooobboooooobbbbo",
                      "booboooboooboboboboooboboboboboboooboooboooobobobobobobooobo",
                      "boooobbooboooboooooobboooooobboooboboooooobooobbooooooobobbo",
                      "oboboooboooboboboboooboboboboboboooobobbooooboboboboboobooob",
                      "boooboboobbobobbooobooooooobbooooobboboobboboooboooobboooobo"});
}

// 5 x 45, 143 ON cells, its own mirror image top to bottom: the hunt of such
// patterns at height 5 found it with seeds 21, 23 and 24, after 86 to 140 s
// of one core.
inline OrphanBox Orphan5x45() {
  return BoxFromRows({"obobobobboooooobbooooooobooobbobooobobbooobob",
                      "boboboboooboboboboboboboooboboboboboboobobooo",
                      "bobooooobooooobboooooobboooooobboooobbooooobo",
                      "boboboboooboboboboboboboooboboboboboboobobooo",
                      "obobobobboooooobbooooooobooobbobooobobbooobob"});
}

// 5 x 55, 186 ON cells: the narrowest 5-row find of the same hunt over
// seeds 1 to 11, with seed 8 after 834 s of one core.
inline OrphanBox Orphan5x55() {
  return BoxFromRows({"bobboboobobooobooobooooooobbooooobbobooobboooooooobbobo",
                      "booooobooooobooobooobobobobobobobooboboboooboboboboooob",
                      "obobobooobooobobooobboooooobboooooooooobboooooobooobobo",
                      "oooobboooooobooobooobobobobobobobooboboboooboboboboobob",
                      "oobboooobobooobooobooooooobbooooobbobooobboooooooobbobb"});
}

inline OrphanBox Orphan6x22() {
  return BoxFromRows({"bobooobooobooobbooooob", "obobobobobobbooooobboo", "bbooobbooooboooboobobo",
                      "oobooooobboobbooobobbb", "booobobobobobboboboooo",
                      "boboooobobbooobobooobb"});
}

inline OrphanBox Orphan9x11() {
  return BoxFromRows({"boboooboboo", "obobobooobo", "bobbooobobo", "boooboooboo", "obobobbooob",
                      "booobboobbb", "obbobobbobo", "obooobobbob", "ooboboooooo"});
}

// 10 x 10 with a quarter-turn symmetry, 60 ON cells: found by the box hunt
// over the whole 10 x 10 class with that symmetry. Its corner cells are not
// needed: with them ON it is an orphan too.
inline OrphanBox Orphan10x10Rot90() {
  return BoxFromRows({"boboooboob", "obobobobbo", "obooobboob", "bobooooobo", "obbobboooo",
                      "oooobbobbo", "obooooobob", "boobbooobo", "obbobobobo", "boobooobob"});
}

// The orphan with `left`, `top`, `right` and `bottom` columns and rows of
// random cells around it: a box holding an orphan has no parent either.
inline OrphanBox Embedded(const OrphanBox& orphan, int left, int top, int right, int bottom,
                          unsigned seed) {
  OrphanBox box{orphan.width + left + right, orphan.height + top + bottom, {}};
  box.values = RandomValues(box.width, box.height, 40, seed);
  for (int row = 0; row < orphan.height; ++row)
    for (int col = 0; col < orphan.width; ++col)
      box.values[size_t((row + top) * box.width + col + left)] =
          orphan.values[size_t(row * orphan.width + col)];
  return box;
}

}  // namespace tovrel::test
