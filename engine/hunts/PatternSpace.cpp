/*
 * Turns a box template and a symmetry into a numbered set of patterns and converts between values,
 * cells and visiting positions. The constructor walks the cells into orbits by repeated
 * SymmetryImage calls, rejects unusable templates, then fixes the orbit order that gives each free
 * orbit its bit. Target and Node read that order to paint cells over a copy of the template, while
 * NodeFirst uses GrayPosition to find where a node's block starts. Nothing changes after
 * construction.
 */
#include "hunts/PatternSpace.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>

namespace tovrel {
namespace {

// Keep this in the order of the Symmetry enumerators: SymmetryName indexes it by enum value and
// SymmetryFromName casts an index back.
constexpr std::array<const char*, 5> SymmetryNames = {"none", "mirror", "rot180", "rot90", "diag"};

bool NeedsSquare(Symmetry symmetry) {
  return symmetry == Symmetry::Rot90 || symmetry == Symmetry::Diag;
}

std::string BoxText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

char CellChar(int8_t cell) {
  return cell == CellFree ? '?' : cell ? 'o' : '.';
}

// Cells numbered row by row, as "column C row R" from 1 for messages.
std::string CellText(int index, int width) {
  return "column " + std::to_string(index % width + 1) + " row " +
         std::to_string(index / width + 1);
}

}  // namespace

const char* SymmetryName(Symmetry symmetry) {
  return SymmetryNames[size_t(symmetry)];
}

std::optional<Symmetry> SymmetryFromName(const std::string& name) {
  for (size_t i = 0; i < SymmetryNames.size(); ++i)
    if (name == SymmetryNames[i]) return Symmetry(i);
  return std::nullopt;
}

// Each case permutes the cells, so repeated application returns to the start. On a 10 x 10 box,
// rot90 takes (0, 0) to (9, 0), (9, 9), (0, 9) and back.
std::pair<int, int> SymmetryImage(Symmetry symmetry, int width, int height, int col, int row) {
  switch (symmetry) {
    case Symmetry::None:
      return {col, row};
    case Symmetry::Mirror:
      return {width - 1 - col, row};
    case Symmetry::Rot180:
      return {width - 1 - col, height - 1 - row};
    case Symmetry::Rot90:
      return {width - 1 - row, col};
    case Symmetry::Diag:
      return {row, col};
  }
  return {col, row};
}

BoxTemplate BoxTemplate::Open(int width, int height) {
  return {width, height, std::vector<int8_t>(size_t(width) * size_t(height), CellFree)};
}

PatternSpace::PatternSpace(BoxTemplate box, Symmetry symmetry)
    : box_(std::move(box)), symmetry_(symmetry) {
  const int w = box_.width, h = box_.height;
  if (NeedsSquare(symmetry) && w != h)
    throw std::invalid_argument(std::string("--symmetry ") + SymmetryName(symmetry) +
                                " needs a square box, not " + BoxText(w, h));
  std::vector<bool> seen(box_.cells.size(), false);
  std::vector<std::vector<int>> orbits;
  for (int index = 0; index < w * h; ++index) {
    if (seen[size_t(index)]) continue;
    std::vector<int> orbit;
    int col = index % w, row = index / w;
    // Stops on returning to the first cell, which is already marked; under None that happens after
    // one step.
    while (!seen[size_t(row * w + col)]) {
      seen[size_t(row * w + col)] = true;
      orbit.push_back(row * w + col);
      std::tie(col, row) = SymmetryImage(symmetry, w, h, col, row);
    }
    // Checked before the free test below, so an orbit mixing free and fixed cells is rejected too.
    for (const int cell : orbit)
      if (box_.cells[size_t(cell)] != box_.cells[size_t(index)])
        throw std::invalid_argument(
            std::string("the template does not have ") + SymmetryName(symmetry) +
            " symmetry: " + CellText(index, w) + " is '" + CellChar(box_.cells[size_t(index)]) +
            "' but " + CellText(cell, w) + " is '" + CellChar(box_.cells[size_t(cell)]) + "'");
    if (box_.cells[size_t(index)] == CellFree) orbits.push_back(orbit);
  }
  if (orbits.size() > size_t(MaxHuntOrbits))
    throw std::invalid_argument(
        "the " + BoxText(w, h) + " box with " + SymmetryName(symmetry) + " symmetry has " +
        std::to_string(orbits.size()) + " free orbits (2^" + std::to_string(orbits.size()) +
        " patterns); a hunt takes at most " + std::to_string(MaxHuntOrbits) +
        ": use a symmetry or a template with fewer free cells");
  // Outer rings first, then by first cell; orbits were found in order of
  // their first cell, so a stable sort by ring keeps that order within one.
  std::stable_sort(orbits.begin(), orbits.end(),
                   [&](const auto& a, const auto& b) { return Ring(a.front()) < Ring(b.front()); });
  orbits_ = std::move(orbits);
}

int PatternSpace::Ring(int index) const {
  const int col = index % box_.width, row = index / box_.width;
  return std::min({col, row, box_.width - 1 - col, box_.height - 1 - row});
}

std::vector<int8_t> PatternSpace::Target(uint64_t value) const {
  return Node(value, FreeOrbits());
}

std::vector<int8_t> PatternSpace::Node(uint64_t value, int depth) const {
  std::vector<int8_t> cells = box_.cells;
  // Orbit i reads bit i of the unshifted value, so lower bits are ignored: with 5 free orbits and
  // depth 2, only orbits 3 and 4 are set.
  for (int i = FreeOrbits() - depth; i < FreeOrbits(); ++i)
    for (const int cell : orbits_[size_t(i)]) cells[size_t(cell)] = int8_t((value >> i) & 1);
  return cells;
}

uint64_t PatternSpace::NodeFirst(uint64_t value, int depth) const {
  const int open = FreeOrbits() - depth;
  // The top bits of a Gray value depend only on the same top bits of its position. With 4 orbits,
  // depth 2 and value 12, GrayPosition(3) is 2, giving 8; positions 8 to 11 hold values 12, 13, 15
  // and 14.
  return depth == 0 ? 0 : GrayPosition(value >> open) << open;
}

uint64_t PatternSpace::Digest() const {
  uint64_t hash = Fnv1aStart;
  // Integers go in low byte first, so the digest does not depend on the machine's byte order.
  for (const int n : {box_.width, box_.height, int(symmetry_)})
    for (int shift = 0; shift < 32; shift += 8) Fnv1a(hash, uint8_t(n >> shift));
  for (const int8_t cell : box_.cells) Fnv1a(hash, uint8_t(cell));
  return hash;
}

uint64_t GrayPosition(uint64_t value) {
  // Doubling shifts leave each bit as the XOR of itself and all higher bits, undoing GrayValue: 6
  // becomes 5, then 4, and GrayValue(4) is 6.
  for (int shift = 1; shift < 64; shift *= 2) value ^= value >> shift;
  return value;
}

}  // namespace tovrel
