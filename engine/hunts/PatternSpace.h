// The patterns a box hunt visits: every pattern of a box, only those with a
// symmetry, or the completions of a template whose free cells are open.
//
// The free cells fall into orbits under the symmetry (a cell and its images);
// every cell of an orbit takes the same value, so a pattern of the space is a
// number with one bit per orbit, its "value". Orbit 0 is the lowest bit. The
// orbits are ordered from the box's outer ring inwards (a cell's ring is its
// distance from the nearest edge), and within a ring by their first cell in
// row order, so the orbits read last by a search from the outside in are the
// high bits.
//
// The hunt visits the values in the order of the reflected Gray code: the
// pattern at position p has value p ^ (p >> 1), so neighbouring positions
// differ in one orbit. The values whose top d orbits agree (a node at depth d
// of the search tree, with the lower orbits still open) fill one block of
// 2^(F - d) consecutive positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/Global.h"

namespace tovrel {

enum class Symmetry { None, Mirror, Rot180, Rot90, Diag };

// "none", "mirror", "rot180", "rot90", "diag".
const char* SymmetryName(Symmetry symmetry);
std::optional<Symmetry> SymmetryFromName(const std::string& name);

// The image of cell (col, row) of a width x height grid: mirror reflects left
// and right, rot180 turns half a turn, rot90 a quarter turn clockwise, diag
// reflects in the main diagonal. Rot90 and diag need a square grid.
std::pair<int, int> SymmetryImage(Symmetry symmetry, int width, int height, int col, int row);

// A box whose cells are ON (1), OFF (0) or open (CellFree).
struct BoxTemplate {
  int width = 0;
  int height = 0;
  std::vector<int8_t> cells;  // row by row

  // Every cell open.
  static BoxTemplate Open(int width, int height);
};

class PatternSpace {
 public:
  // Throws std::invalid_argument with a one-line message when rot90 or diag
  // is asked of a box that is not square, when the template does not have
  // the symmetry (an orbit with cells of different kinds) or when it has
  // more than MaxHuntOrbits free orbits.
  PatternSpace(BoxTemplate box, Symmetry symmetry);

  int Width() const { return box_.width; }
  int Height() const { return box_.height; }
  Symmetry GetSymmetry() const { return symmetry_; }
  const BoxTemplate& Template() const { return box_; }

  // F, the number of free orbits; the space holds 2^F patterns.
  int FreeOrbits() const { return int(orbits_.size()); }
  uint64_t Total() const { return uint64_t(1) << orbits_.size(); }
  // The cells (row-major indices into the box) of free orbit `i`.
  const std::vector<int>& Orbit(int i) const { return orbits_[size_t(i)]; }
  // The ring of box cell `index`: its distance from the nearest edge.
  int Ring(int index) const;

  // The pattern with value `value`: 0 or 1 in every cell.
  std::vector<int8_t> Target(uint64_t value) const;
  // The node at depth `depth` above it: the top `depth` orbits as in
  // `value`, the others open (CellFree).
  std::vector<int8_t> Node(uint64_t value, int depth) const;
  // The first position of that node's block; the block holds 2^(F - depth).
  uint64_t NodeFirst(uint64_t value, int depth) const;

  // A digest of the box, the symmetry and the template's cells, so that a
  // checkpoint of another search is recognised.
  uint64_t Digest() const;

 private:
  BoxTemplate box_;
  Symmetry symmetry_;
  std::vector<std::vector<int>> orbits_;
};

// The value visited at position `position`, and the position of a value.
inline uint64_t GrayValue(uint64_t position) {
  return position ^ (position >> 1);
}
uint64_t GrayPosition(uint64_t value);

// The 64-bit FNV-1a hash: the digest of a space and the checksum of a
// checkpoint. Fnv1a(hash, byte) takes one more byte into `hash`.
constexpr uint64_t Fnv1aStart = 0xcbf29ce484222325ull;
inline void Fnv1a(uint64_t& hash, uint8_t byte) {
  hash = (hash ^ byte) * 0x100000001b3ull;
}

}  // namespace tovrel
