#include "orphans/OrphanCore.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "records/Global.h"

namespace tovrel {

CoreSize SizeOfCore(const std::vector<int8_t>& target) {
  CoreSize size;
  for (const int8_t cell : target) {
    size.on += cell == 1;
    size.off += cell == 0;
  }
  return size;
}

std::string CoreSize::Text() const {
  return std::to_string(Cells()) + " cells (" + std::to_string(on) + " ON, " + std::to_string(off) +
         " OFF)";
}

CoreSearch::CoreSearch(int width, int height, std::vector<int8_t> target, uint64_t seed)
    : width_(width),
      height_(height),
      target_(std::move(target)),
      solver_(width, height),
      random_(seed),
      reached_(target_) {}

void CoreSearch::KeepFailed() {
  std::vector<int8_t> kept(reached_.size(), CellFree);
  for (const size_t i : solver_.FailedCells()) kept[i] = reached_[i];
  reached_ = std::move(kept);
}

std::vector<size_t> CoreSearch::Order(std::vector<size_t> cells) {
  if (tries_ == 0) return cells;
  for (size_t i = cells.size(); i > 1; --i)
    std::swap(cells[i - 1], cells[size_t(random_.R(int32_t(i)))]);
  if (tries_ % 2 == 0 || smallest_.empty()) return cells;
  // Every other try starts near the smallest core: its cells are freed last,
  // so they tend to stay, but for one of them, freed first, so that the try
  // looks for a core without it.
  std::stable_partition(cells.begin(), cells.end(),
                        [&](size_t i) { return smallest_[i] == CellFree; });
  const auto kept =
      std::find_if(cells.begin(), cells.end(), [&](size_t i) { return smallest_[i] != CellFree; });
  if (kept != cells.end()) {
    const auto first = kept + random_.R(int32_t(cells.end() - kept));
    std::rotate(cells.begin(), first, first + 1);
  }
  return cells;
}

std::vector<size_t> CoreSearch::Broken(size_t gen0, const std::vector<uint8_t>& parent) const {
  const int across = width_ + 2;
  const int gx = int(gen0 % size_t(across)), gy = int(gen0 / size_t(across));
  std::vector<size_t> broken;
  // The box cells whose blocks hold the generation-0 cell: box cell (x, y)
  // has generation-0 cells x..x + 2, y..y + 2.
  for (int y = std::max(gy - 2, 0); y <= std::min(gy, height_ - 1); ++y)
    for (int x = std::max(gx - 2, 0); x <= std::min(gx, width_ - 1); ++x) {
      const size_t cell = size_t(y) * size_t(width_) + size_t(x);
      if (reached_[cell] == CellFree) continue;
      int live = 0;
      for (int k = 0; k < 9; ++k)
        if (k != 4) live += parent[size_t((y + k / 3) * across + x + k % 3)];
      const bool alive = parent[size_t((y + 1) * across + x + 1)] != 0;
      const bool on = live == 3 || (alive && live == 2);
      if (on != (reached_[cell] == 1)) broken.push_back(cell);
      if (broken.size() == 2) return broken;
    }
  return broken;
}

void CoreSearch::MarkNeeded(size_t cell, std::vector<uint8_t> parent) {
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pending;
  pending.emplace_back(cell, std::move(parent));
  const int across = width_ + 2;
  while (!pending.empty()) {
    auto [c, p] = std::move(pending.back());
    pending.pop_back();
    const int x = int(c % size_t(width_)), y = int(c / size_t(width_));
    for (int k = 0; k < 9; ++k) {
      const size_t gen0 = size_t((y + k / 3) * across + x + k % 3);
      p[gen0] ^= 1;
      const std::vector<size_t> broken = Broken(gen0, p);
      if (broken.size() == 1 && broken[0] != c && !needed_[broken[0]]) {
        needed_[broken[0]] = true;
        pending.emplace_back(broken[0], p);
      }
      p[gen0] ^= 1;
    }
  }
}

bool CoreSearch::Minimize(const std::vector<size_t>& order, const std::function<bool()>& stop) {
  for (const size_t i : order) {
    if (reached_[i] == CellFree || needed_[i]) continue;
    const int8_t value = reached_[i];
    reached_[i] = CellFree;
    switch (solver_.Solve(reached_, stop)) {
      case PredecessorSolver::Answer::Unknown:
        reached_[i] = value;
        return false;
      case PredecessorSolver::Answer::Parent:
        reached_[i] = value;
        needed_[i] = true;
        MarkNeeded(i, solver_.Witness());
        break;
      case PredecessorSolver::Answer::Orphan:
        KeepFailed();
        break;
    }
  }
  return true;
}

bool CoreSearch::Next(const std::function<bool()>& stop) {
  reached_ = target_;
  needed_.assign(target_.size(), false);
  switch (solver_.Solve(reached_, stop)) {
    case PredecessorSolver::Answer::Unknown:
      return false;
    case PredecessorSolver::Answer::Parent:
      throw std::invalid_argument("the " + std::to_string(width_) + " x " +
                                  std::to_string(height_) +
                                  " box has a parent, so no set of its cells leaves none");
    case PredecessorSolver::Answer::Orphan:
      KeepFailed();
      break;
  }
  std::vector<size_t> cells;
  for (size_t i = 0; i < target_.size(); ++i)
    if (target_[i] != CellFree) cells.push_back(i);
  if (!Minimize(Order(std::move(cells)), stop)) return false;
  ++tries_;
  if (smallest_.empty() || SizeOfCore(reached_).Cells() < SizeOfCore(smallest_).Cells())
    smallest_ = reached_;
  return true;
}

}  // namespace tovrel
