// Hunting orphans of a fixed height: a search over target columns, read left
// to right, for a sequence that empties the set of generation-0 column pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "hunts/ColumnSets.h"
#include "hunts/ExactFinish.h"

namespace tovrel {

// A pattern stored by columns: bit r of a column is row r, from the top.
struct ColumnPattern {
  int height = 0;
  std::vector<uint32_t> columns;
  int Width() const { return int(columns.size()); }
  int LiveCells() const;
  bool operator==(const ColumnPattern&) const = default;
};

// Answers "is this pattern an orphan?" by the column-pair sets, keeping one
// stepper per height it has been asked about.
class OrphanCheck {
 public:
  // False for patterns lower than MinOrphanHeight or empty.
  bool IsOrphan(const ColumnPattern& pattern);
  // The number of leading columns after which the set is empty, or nullopt.
  std::optional<int> EmptyAfter(const ColumnPattern& pattern);

 private:
  ColumnStepper& Stepper(int height);
  std::map<int, std::unique_ptr<ColumnStepper>> steppers_;
};

// The smallest orphan reached from `orphan` by dropping end columns, dropping
// the top or bottom row and turning live cells off, one change at a time, as
// long as the result stays an orphan. `orphan` must be one.
ColumnPattern ShrinkOrphan(const ColumnPattern& orphan, OrphanCheck& check);

// The symmetry of the patterns a column hunt tries: none; their own mirror
// image top to bottom ("updown", the box hunt's words read left and right,
// across the columns); or their own left-right mirror or half-turn image,
// searched by the self-join of the set after their first half.
enum class ColumnSymmetry { None, UpDown, Mirror, Rot180 };
const char* ColumnSymmetryName(ColumnSymmetry symmetry);
std::optional<ColumnSymmetry> ColumnSymmetryFromName(const std::string& name);

struct HuntSettings {
  int height = 6;
  int maxWidth = 200;
  int beamWidth = 64;        // sets kept after each column
  int stallColumns = 12;     // restart when the best score has not improved for this many columns
  double scoreNoise = 0.02;  // relative random spread of scores, so restarts differ
  // Score sets by how often their pairs were in the best sets kept so far,
  // not by their size alone.
  bool weighHardPairs = false;
  // The exact finish: every set met is checked against the kill table, and
  // the smallest kept set after each column, when it has at most
  // `finishPairs` pairs, is searched `finishSearch` columns deep above it.
  bool exactFinish = false;
  int finishSearch = 1;
  size_t finishPairs = 256;
  // Every other restart goes on from a random prefix of one of the narrowest
  // orphans found so far, read from either end, and its branch ends one
  // column short of the narrowest width: a narrower orphan sharing its start.
  bool seedRestarts = false;
  // Patterns that are their own mirror image top to bottom, but for their
  // ends: a branch's first `freeColumns` columns may be any column, the later
  // ones only palindromic columns. The exact finish still tries every column,
  // so the last few are free too.
  // With mirror or rot180 the beam reads the first half of a pattern, scores
  // each set by its pairs plus those whose image it holds too, and has found
  // an orphan when none of the latter is left; it has no exact finish, pair
  // weights nor seeded restarts. At height 6 (mirror, seed 1, beam 64, 90 s
  // of one core) the joined pairs alone found 6 x 39; with every pair counted
  // besides them half, once, twice or ten times, 6 x 31, 6 x 29, 6 x 29 and
  // 6 x 31; pair weights with the joined pairs 6 x 33.
  ColumnSymmetry symmetry = ColumnSymmetry::None;
  int freeColumns = 0;
  uint64_t seed = 1;
};

// The settings the hunt uses at `height`: sets scored by the hardness of
// their pairs, the exact finish and restarts seeded from the narrowest finds
// at every height, a wider beam at the lowest height, where sets shrink
// slowest, and narrower ones at the tallest, where each set step costs most.
// In 45 minutes of one core (seed 1) scoring by size found 6 x 26, 7 x 17
// and 8 x 15 and nothing 5 rows high; the pair scores 5 x 71, 6 x 24, 7 x 16
// and 8 x 13; restarts seeded from the narrowest find 5 x 70 and 6 x 23, and
// from the 8 narrowest read either way 5 x 60 and 6 x 22. At heights 5 and
// 10 it hunts patterns that are their own mirror image top to bottom: in 45
// minutes of one core that found 5 x 45 with three seeds of four where the
// hunt of every pattern found 5 x 55 to 5 x 62, and at height 10, in 200 s,
// 10 x 11 after 38 s where the other found nothing (seeds 31 to 34). At
// height 9 both found 9 x 12 in 200 s, and at heights 6 to 8 the symmetric
// hunt found wider orphans.
HuntSettings DefaultHuntSettings(int height);

// How often each column pair was in the best sets kept after each column. The
// pairs that the beam keeps failing to get rid of are the ones a set should
// avoid: a set's score is the sum over its pairs of a floor plus the share of
// recorded sets that held the pair.
class PairHardness {
 public:
  explicit PairHardness(int height);
  void Record(const ColumnSet& set);
  double Score(const ColumnSet& set) const;

 private:
  // The pair's index in the newer-low packing, whatever the set's packing.
  uint64_t PairIndex(const ColumnSet& set, uint64_t index) const;

  int columnBits_;
  std::vector<uint32_t> counts_;
  uint64_t recorded_ = 0;
};

struct HuntStats {
  uint64_t setsExplored = 0;  // column steps taken, by the beam and the exact finish
  uint64_t restarts = 0;
  uint64_t seededRestarts = 0;          // of the restarts, those from a prefix of a narrow find
  uint64_t finished = 0;                // orphans whose last columns the exact finish found
  std::vector<size_t> smallestAtWidth;  // index = columns read; SIZE_MAX when none seen
};

// A beam search: after each column it keeps the `beamWidth` best new sets
// that contain no other kept set, among the children of every kept set under
// every target column; best is smallest, or lowest in pair hardness when the
// settings weigh hard pairs (learnt across restarts). Sets already explored in
// the current branch are skipped by hash. When the best score stops
// improving, or the width limit is reached, it restarts from the full set with
// fresh random tie-breaks.
class OrphanHunt {
 public:
  // Throws std::invalid_argument for a height outside MinOrphanHeight ..
  // MaxColumnHeight or a width or beam below 1.
  explicit OrphanHunt(const HuntSettings& settings);

  // Searches until an orphan is found, which it returns, or `stop()` returns
  // true, which gives nullopt. Later calls go on with a fresh restart.
  std::optional<ColumnPattern> Next(const std::function<bool()>& stop);
  const HuntStats& Stats() const { return stats_; }

 private:
  struct Node {
    ColumnSet set;
    std::vector<uint32_t> path;
  };
  struct Candidate {
    double score;
    size_t parent;
    uint32_t column;
  };

  void Restart();
  // The whole pattern of a self-join find: its first half, the middle column
  // when it has one, and the image of the first half.
  std::vector<uint32_t> WithImage(std::vector<uint32_t> half, std::optional<uint32_t> middle) const;
  // A self-join find among the patterns whose first half ends in `column`
  // after `parent`'s columns: the odd width first, the narrower.
  std::optional<std::vector<uint32_t>> JoinFind(const Node& parent, uint32_t column,
                                                const ColumnSet& child) const;
  // One column deeper; returns an orphan's columns when a child is empty.
  std::optional<std::vector<uint32_t>> Advance(const std::function<bool()>& stop, bool& stopped);
  void Select(std::vector<Candidate>& candidates);
  // Keeps a find among the SeedFinds narrowest.
  void Remember(const std::vector<uint32_t>& found);
  double Score(const ColumnSet& set) const;
  // The columns of `path` and then those that empty `set`, when the exact
  // finish finds them (searching `search` columns above its table).
  std::optional<std::vector<uint32_t>> Finish(const ColumnSet& set,
                                              const std::vector<uint32_t>& path, int search,
                                              const std::function<bool()>& stop);

  HuntSettings settings_;
  ColumnStepper stepper_;
  std::mt19937_64 random_;
  HuntStats stats_;
  std::vector<Node> beam_;
  std::unordered_set<uint64_t> seen_;
  std::optional<PairHardness> hardness_;
  std::unique_ptr<ExactFinish> finish_;
  std::optional<SelfJoin> join_;
  double branchBest_ = 0;
  int sinceImproved_ = 0;
  int branchMaxWidth_ = 0;
  // The narrowest orphans found, narrowest first, when seeding restarts.
  std::vector<std::vector<uint32_t>> elite_;
};

}  // namespace tovrel
