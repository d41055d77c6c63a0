/*
 * Searches for orphans of a fixed height with a beam of column-pair sets, and separately shrinks a
 * given orphan to a smaller one. Next restarts whenever beam_ is empty; Advance reads one more
 * column and collects candidates; Select turns them into the next beam, or clears it, which is the
 * signal to restart. Lower scores are better throughout. The constructor decides which of join_,
 * hardness_ and finish_ exist, and their presence picks how sets are scored and finds recognised.
 * The shrinking shares no state with a hunt and works through the OrphanCheck passed to it.
 */
#include "hunts/OrphanHunt.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovrel {

int ColumnPattern::LiveCells() const {
  int n = 0;
  for (uint32_t c : columns) n += std::popcount(c);
  return n;
}

// The map entry starts as a null pointer and is filled on first use. The stepper sits behind a
// unique_ptr, so the returned reference stays valid when other heights are added.
ColumnStepper& OrphanCheck::Stepper(int height) {
  std::unique_ptr<ColumnStepper>& s = steppers_[height];
  if (!s) s = std::make_unique<ColumnStepper>(height);
  return *s;
}

// Steps the full set through the columns from the left; the first step that leaves nothing gives
// the answer. If the set empties on the third column, i is 2 and the result 3.
std::optional<int> OrphanCheck::EmptyAfter(const ColumnPattern& pattern) {
  if (pattern.height < MinOrphanHeight || pattern.columns.empty()) return std::nullopt;
  ColumnStepper& stepper = Stepper(pattern.height);
  ColumnSet set = stepper.Full(), next;
  for (size_t i = 0; i < pattern.columns.size(); ++i) {
    stepper.Step(set, pattern.columns[i], next);
    std::swap(set, next);
    if (set.Empty()) return int(i + 1);
  }
  return std::nullopt;
}

bool OrphanCheck::IsOrphan(const ColumnPattern& pattern) {
  return EmptyAfter(pattern).has_value();
}

namespace {

// The top row is the lowest bit, so the shift drops it and moves the others up: 0b101101 at height
// 6 becomes 0b10110 at height 5.
ColumnPattern WithoutTopRow(const ColumnPattern& p) {
  ColumnPattern out{p.height - 1, {}};
  for (uint32_t c : p.columns) out.columns.push_back(c >> 1);
  return out;
}

ColumnPattern WithoutBottomRow(const ColumnPattern& p) {
  ColumnPattern out{p.height - 1, {}};
  // out.height is already one less, so the mask leaves out the bottom row: coming from height 6 it
  // is 0b11111, and 0b101101 becomes 0b01101.
  for (uint32_t c : p.columns) out.columns.push_back(c & ((1u << out.height) - 1));
  return out;
}

// Drops columns from both ends while the pattern stays an orphan.
bool TrimColumns(ColumnPattern& p, OrphanCheck& check) {
  bool changed = false;
  // One pass gives the shortest prefix that is an orphan, so the right end is cut in a single
  // step. The left end is tried column by column below.
  if (const std::optional<int> n = check.EmptyAfter(p); n && *n < p.Width()) {
    p.columns.resize(size_t(*n));
    changed = true;
  }
  while (p.Width() > 1) {
    ColumnPattern shorter{p.height, {p.columns.begin() + 1, p.columns.end()}};
    if (!check.IsOrphan(shorter)) break;
    p = std::move(shorter);
    changed = true;
  }
  return changed;
}

// The bottom row is tried only when the top one cannot go, and after a row is dropped the loop
// begins again with the top.
bool TrimRows(ColumnPattern& p, OrphanCheck& check) {
  bool changed = false;
  while (p.height > MinOrphanHeight) {
    ColumnPattern top = WithoutTopRow(p);
    if (check.IsOrphan(top)) {
      p = std::move(top);
      changed = true;
      continue;
    }
    ColumnPattern bottom = WithoutBottomRow(p);
    if (!check.IsOrphan(bottom)) break;
    p = std::move(bottom);
    changed = true;
  }
  return changed;
}

bool ClearCells(ColumnPattern& p, OrphanCheck& check) {
  bool changed = false;
  for (uint32_t& column : p.columns)
    for (int row = 0; row < p.height; ++row) {
      const uint32_t bit = 1u << row;
      if (!(column & bit)) continue;
      // column refers into p.columns, so the check below sees the pattern with this cell off; the
      // bit is put back when the result is no orphan.
      column &= ~bit;
      if (check.IsOrphan(p))
        changed = true;
      else
        column |= bit;
    }
  return changed;
}

}  // namespace

ColumnPattern ShrinkOrphan(const ColumnPattern& orphan, OrphanCheck& check) {
  ColumnPattern p = orphan;
  // One kind of change can make another possible, so the passes repeat until a whole round changes
  // nothing. This ends because a change removes a column, a row or a live cell.
  for (bool changed = true; changed;) {
    changed = TrimColumns(p, check);
    // The call stands to the left of || so that it runs even when columns were trimmed; the other
    // way round it would be skipped.
    changed = TrimRows(p, check) || changed;
    changed = ClearCells(p, check) || changed;
  }
  return p;
}

const char* ColumnSymmetryName(ColumnSymmetry symmetry) {
  switch (symmetry) {
    case ColumnSymmetry::None:
      return "none";
    case ColumnSymmetry::UpDown:
      return "updown";
    case ColumnSymmetry::Mirror:
      return "mirror";
    case ColumnSymmetry::Rot180:
      return "rot180";
  }
  return "none";
}

// Compares with the names ColumnSymmetryName gives, so a new symmetry must be added to this list
// as well as to the switch there.
std::optional<ColumnSymmetry> ColumnSymmetryFromName(const std::string& name) {
  for (ColumnSymmetry s : {ColumnSymmetry::None, ColumnSymmetry::UpDown, ColumnSymmetry::Mirror,
                           ColumnSymmetry::Rot180})
    if (name == ColumnSymmetryName(s)) return s;
  return std::nullopt;
}

HuntSettings DefaultHuntSettings(int height) {
  HuntSettings settings;
  settings.height = height;
  settings.weighHardPairs = true;
  settings.exactFinish = true;
  settings.seedRestarts = true;
  settings.freeColumns = UpDownFreeColumns;
  if (height == MinOrphanHeight) {
    settings.beamWidth = LowHuntBeam;
    settings.symmetry = ColumnSymmetry::UpDown;
  }
  if (height == 9) settings.beamWidth = Height9HuntBeam;
  if (height == 10) {
    settings.beamWidth = Height10HuntBeam;
    settings.symmetry = ColumnSymmetry::UpDown;
  }
  return settings;
}

// There is one counter for each pair of columns of height + 2 bits: height 6 gives 8 bits and
// 65536 counters, height 10 gives 12 bits and 16777216, at four bytes each.
PairHardness::PairHardness(int height)
    : columnBits_(height + 2), counts_(size_t{1} << (2 * columnBits_), 0) {}

// Swaps the two halves of the index when the set packs the older column low, so that a pair has
// one counter under both packings. At height 6, 0x12ab becomes 0xab12.
uint64_t PairHardness::PairIndex(const ColumnSet& set, uint64_t index) const {
  if (set.NewerLow()) return index;
  const uint64_t low = (uint64_t{1} << columnBits_) - 1;
  return (index >> columnBits_) | ((index & low) << columnBits_);
}

void PairHardness::Record(const ColumnSet& set) {
  const std::vector<uint64_t>& words = set.Words();
  for (size_t w = 0; w < words.size(); ++w)
    for (uint64_t bits = words[w]; bits; bits &= bits - 1)
      ++counts_[PairIndex(set, w * 64 + uint64_t(std::countr_zero(bits)))];
  ++recorded_;
}

double PairHardness::Score(const ColumnSet& set) const {
  uint64_t pairs = 0, held = 0;
  const std::vector<uint64_t>& words = set.Words();
  for (size_t w = 0; w < words.size(); ++w)
    for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
      ++pairs;
      held += counts_[PairIndex(set, w * 64 + uint64_t(std::countr_zero(bits)))];
    }
  // With 4 sets recorded and three pairs counted 2, 0 and 4 times, the score is 3 * HardPairFloor
  // + 6 / 4. Before the first Record the second term is 0, so sets rank by size.
  return HardPairFloor * double(pairs) + (recorded_ ? double(held) / double(recorded_) : 0.0);
}

OrphanHunt::OrphanHunt(const HuntSettings& settings)
    : settings_(settings), stepper_(settings.height), random_(settings.seed) {
  if (settings.height < MinOrphanHeight)
    throw std::invalid_argument("hunts take heights from " + std::to_string(MinOrphanHeight) +
                                ", not " + std::to_string(settings.height));
  if (settings.maxWidth < 1) throw std::invalid_argument("the width limit must be at least 1");
  if (settings.beamWidth < 1) throw std::invalid_argument("the beam must keep at least 1 set");
  stats_.smallestAtWidth.assign(size_t(settings.maxWidth) + 1, SIZE_MAX);
  if (settings.symmetry == ColumnSymmetry::Mirror || settings.symmetry == ColumnSymmetry::Rot180) {
    join_.emplace(settings.height, settings.symmetry == ColumnSymmetry::Mirror
                                       ? PairImage::Mirror
                                       : PairImage::HalfTurn);
    // The beam holds first halves here while finds are whole patterns, so finds do not seed it.
    // The return leaves hardness_ and finish_ empty whatever the settings ask, and later code
    // tests those members, not the settings.
    settings_.seedRestarts = false;
    return;
  }
  if (settings.weighHardPairs) hardness_.emplace(settings.height);
  if (settings.exactFinish) finish_ = std::make_unique<ExactFinish>(settings.height);
}

double OrphanHunt::Score(const ColumnSet& set) const {
  // A self-join set counts its pairs whose image it holds, the ones that give
  // parents now, and its pairs, which later columns may join.
  if (join_) return double(join_->Count(set, set) + set.Count());
  return hardness_ ? hardness_->Score(set) : double(set.Count());
}

std::vector<uint32_t> OrphanHunt::WithImage(std::vector<uint32_t> half,
                                            std::optional<uint32_t> middle) const {
  // Taken before the middle column is added, so that the middle is not repeated: halves a, b with
  // middle c give a b c b' a', and without one a b b' a'.
  const size_t m = half.size();
  if (middle) half.push_back(*middle);
  for (size_t i = m; i-- > 0;) {
    const uint32_t column = half[i];
    half.push_back(settings_.symmetry == ColumnSymmetry::Rot180
                       ? ReversedColumn(column, settings_.height)
                       : column);
  }
  return half;
}

std::optional<std::vector<uint32_t>> OrphanHunt::JoinFind(const Node& parent, uint32_t column,
                                                          const ColumnSet& child) const {
  // With 4 columns in the parent this is 8: the new column as a middle makes width 9, and as the
  // end of the first half width 10.
  const int width = 2 * int(parent.path.size());
  // A half-turn pattern's middle column is its own image: it reads the same
  // from either end.
  const bool middle =
      settings_.symmetry == ColumnSymmetry::Mirror || IsPalindromic(column, settings_.height);
  // The child has read the first half and the middle, and the rest is the image of the parent's
  // columns, so the child is joined with the parent's set. No joined pair means an orphan.
  if (middle && width + 1 <= settings_.maxWidth && !join_->Any(child, parent.set))
    return WithImage(parent.path, column);
  if (width + 2 > settings_.maxWidth || join_->Any(child, child)) return std::nullopt;
  std::vector<uint32_t> half = parent.path;
  half.push_back(column);
  return WithImage(std::move(half), std::nullopt);
}

void OrphanHunt::Restart() {
  beam_.clear();
  seen_.clear();
  // Infinity makes the branch's first column count as an improvement.
  branchBest_ = std::numeric_limits<double>::infinity();
  sinceImproved_ = 0;
  // A self-join branch reads half of each pattern.
  branchMaxWidth_ = join_ ? (settings_.maxWidth + 1) / 2 : settings_.maxWidth;
  ++stats_.restarts;
  // Even-numbered restarts are seeded once there is a find. The width of 3 or more keeps the range
  // 1 .. narrowest - 2 below from being empty.
  if (settings_.seedRestarts && !elite_.empty() && elite_.front().size() >= 3 &&
      stats_.restarts % 2 == 0) {
    // A prefix of one of the narrowest finds, read either way (an orphan's
    // mirror image is one too), of 1 .. W - 2 columns for the narrowest width
    // W, so that the branch has at least one column to go before W - 1.
    const std::vector<uint32_t>& from =
        elite_[std::uniform_int_distribution<size_t>(0, elite_.size() - 1)(random_)];
    const size_t narrowest = elite_.front().size();
    const size_t prefix = std::uniform_int_distribution<size_t>(1, narrowest - 2)(random_);
    const bool mirrored = random_() & 1;
    Node start{stepper_.Full(), {}};
    for (size_t i = 0; i < prefix; ++i) {
      const uint32_t column = mirrored ? from[from.size() - 1 - i] : from[i];
      start.set = stepper_.Step(start.set, column);
      start.path.push_back(column);
    }
    // With a narrowest find of 22 columns the prefix has 1 to 20 and the beam stops at 21. Only
    // the beam obeys this limit; Finish checks maxWidth instead.
    branchMaxWidth_ = int(narrowest) - 1;
    beam_.push_back(std::move(start));
    ++stats_.seededRestarts;
    return;
  }
  beam_.push_back({stepper_.Full(), {}});
}

// Keeps elite_ sorted by width, which Restart relies on when it takes the front as the narrowest.
// A new find goes after those of equal width, and one wider than a full list is dropped again at
// once.
void OrphanHunt::Remember(const std::vector<uint32_t>& found) {
  if (std::find(elite_.begin(), elite_.end(), found) != elite_.end()) return;
  const auto at =
      std::upper_bound(elite_.begin(), elite_.end(), found,
                       [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
                         return a.size() < b.size();
                       });
  elite_.insert(at, found);
  if (elite_.size() > size_t(SeedFinds)) elite_.pop_back();
}

std::optional<ColumnPattern> OrphanHunt::Next(const std::function<bool()>& stop) {
  for (;;) {
    if (beam_.empty()) Restart();
    bool stopped = false;
    std::optional<std::vector<uint32_t>> found = Advance(stop, stopped);
    if (found) {
      // The branch is given up after a find, so the next call begins with a restart.
      beam_.clear();
      if (settings_.seedRestarts) Remember(*found);
      return ColumnPattern{settings_.height, std::move(*found)};
    }
    if (stopped) return std::nullopt;
  }
}

std::optional<std::vector<uint32_t>> OrphanHunt::Advance(const std::function<bool()>& stop,
                                                         bool& stopped) {
  std::uniform_real_distribution<double> noise(1.0 - settings_.scoreNoise,
                                               1.0 + settings_.scoreNoise);
  // A candidate names its parent by index into beam_ instead of holding its set, so beam_ must
  // stay unchanged until Select has stepped the chosen ones again.
  std::vector<Candidate> candidates;
  std::optional<std::vector<uint32_t>> found;
  for (size_t parent = 0; parent < beam_.size() && !found && !stopped; ++parent) {
    const ColumnLetters letters = settings_.symmetry == ColumnSymmetry::UpDown &&
                                          beam_[parent].path.size() >= size_t(settings_.freeColumns)
                                      ? ColumnLetters::Palindromic
                                      : ColumnLetters::All;
    stepper_.StepAll(
        beam_[parent].set,
        [&](uint32_t column, const ColumnSet& child) {
          if (stop()) {
            stopped = true;
            return false;
          }
          ++stats_.setsExplored;
          if (join_) {
            if ((found = JoinFind(beam_[parent], column, child))) return false;
          } else if (child.Empty()) {
            found = beam_[parent].path;
            found->push_back(column);
            return false;
          }
          // A search depth of 0 asks for the table alone, which keeps this check cheap enough to
          // make for each small child. It comes before the seen_ test, so repeated sets are tried
          // too.
          if (finish_ && child.Count() <= settings_.finishPairs) {
            std::vector<uint32_t> path = beam_[parent].path;
            path.push_back(column);
            if ((found = Finish(child, path, 0, stop))) return false;
          }
          // The noise scales the score, by 0.98 to 1.02 at a scoreNoise of 0.02, so near ties fall
          // differently from one restart to the next.
          if (seen_.insert(child.Hash()).second)
            candidates.push_back({Score(child) * noise(random_), parent, column});
          return true;
        },
        letters);
  }
  if (found || stopped) return found;
  Select(candidates);
  // Select may have cleared the beam, and min_element would then give an end iterator that must
  // not be dereferenced.
  if (finish_ && !beam_.empty()) {
    const auto smallest = std::min_element(
        beam_.begin(), beam_.end(),
        [](const Node& a, const Node& b) { return a.set.Count() < b.set.Count(); });
    if (smallest->set.Count() <= settings_.finishPairs)
      return Finish(smallest->set, smallest->path, settings_.finishSearch, stop);
  }
  return std::nullopt;
}

std::optional<std::vector<uint32_t>> OrphanHunt::Finish(const ColumnSet& set,
                                                        const std::vector<uint32_t>& path,
                                                        int search,
                                                        const std::function<bool()>& stop) {
  // Steps() runs on across calls, so the difference is this call's share.
  const uint64_t before = finish_->Steps();
  std::optional<std::vector<uint32_t>> end = finish_->Finish(set, search, stop);
  stats_.setsExplored += finish_->Steps() - before;
  if (!end) return std::nullopt;
  // The table's columns may empty the set before their last one: the find
  // ends where the set does.
  std::vector<uint32_t> columns = path;
  ColumnSet left = set, next;
  for (const uint32_t column : *end) {
    columns.push_back(column);
    if (left.Empty()) break;
    stepper_.Step(left, column, next);
    std::swap(left, next);
    if (left.Empty()) break;
  }
  // A finish that ends beyond the width limit is no find of this hunt.
  if (int(columns.size()) > settings_.maxWidth) return std::nullopt;
  ++stats_.finished;
  return columns;
}

// Keeps the best candidates that contain no set kept before them, and decides
// whether the branch has stalled.
void OrphanHunt::Select(std::vector<Candidate>& candidates) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<Node> next;
  for (const Candidate& c : candidates) {
    if (next.size() == size_t(settings_.beamWidth)) break;
    Node node{stepper_.Step(beam_[c.parent].set, c.column), beam_[c.parent].path};
    // A set that contains a kept one is no easier to empty, so its place goes to a different set.
    // The test looks one way: a later candidate inside a kept set still joins it.
    const bool covered = std::any_of(next.begin(), next.end(),
                                     [&](const Node& kept) { return kept.set.SubsetOf(node.set); });
    if (covered) continue;
    node.path.push_back(c.column);
    next.push_back(std::move(node));
  }
  beam_ = std::move(next);
  if (beam_.empty()) return;  // every child seen before: restart

  const size_t width = beam_.front().path.size();
  size_t smallest = SIZE_MAX;
  for (const Node& n : beam_) smallest = std::min(smallest, n.set.Count());
  // In a self-join hunt the width counts columns of the first half, not of the whole pattern.
  size_t& record = stats_.smallestAtWidth[width];
  record = std::min(record, smallest);
  // The beam is in score order: its first set has the best weighed score.
  const double best = hardness_ || join_ ? Score(beam_.front().set) : double(smallest);
  // Recording comes after the score above, so the sets of this column do not weigh on their own
  // score.
  if (hardness_)
    for (size_t i = 0; i < beam_.size() && i < size_t(HardPairSamples); ++i)
      hardness_->Record(beam_[i].set);
  if (best < branchBest_) {
    branchBest_ = best;
    sinceImproved_ = 0;
  } else {
    ++sinceImproved_;
  }
  // With stallColumns at 12, the twelfth column in a row without a better score ends the branch.
  // The width test also keeps the index into smallestAtWidth within maxWidth.
  if (sinceImproved_ >= settings_.stallColumns || int(width) >= branchMaxWidth_) beam_.clear();
}

}  // namespace tovrel
