// `morvane hunt --box WxH` and `morvane hunt --template FILE`: every pattern
// of a box (with a symmetry, or the completions of a template) asked whether
// it has a parent; the orphans are written whole as RLE files. A hunt can be
// one shard of many and goes on from its checkpoint.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "commands/HuntOutput.h"
#include "hunts/BoxHunt.h"
#include "hunts/FindShrink.h"
#include "hunts/PatternSpace.h"
#include "records/Global.h"

namespace tovrel {

// Whether a box (width x height cells, row by row) has a parent, by the
// engine that checks each find of a box hunt once more before it is written;
// nothing where that engine does not take the box.
using SecondEngine =
    std::function<std::optional<bool>(int width, int height, const std::vector<uint8_t>& cells)>;

// The yes/no sweep, for boxes whose smaller side it takes.
std::optional<bool> SweepHasParent(int width, int height, const std::vector<uint8_t>& cells);

struct BoxHuntOptions {
  std::optional<std::pair<int, int>> box;  // width, height
  Symmetry symmetry = Symmetry::None;
  std::string templateFile;  // empty: every cell open
  uint64_t shard = 1;
  uint64_t shards = 1;
  std::string checkpoint;  // empty: none
  HuntRunOptions run;
  // Not on the command line; tests set them.
  double checkpointSeconds = CheckpointSeconds;  // between checkpoints while it runs
  SecondEngine secondEngine = SweepHasParent;
};

// Whether the arguments ask for a box hunt (--box or --template).
bool IsBoxHunt(const std::vector<std::string>& args);

// Throws std::invalid_argument with a one-line message for a bad option.
BoxHuntOptions ParseBoxHuntOptions(const std::vector<std::string>& args);

// The text of a find's file: #C lines saying how it was found, naming the
// box, symmetry, shard and position, the smallest box within it that is an
// orphan too (`minimal`; an UnsettledLine when a stop left it unknown), its
// core's line (`core`; an UnsettledLine likewise), when it was found (and, for
// a node with open cells, the open cells as a template), then the pattern
// with its open cells OFF.
std::string FindRle(const PatternSpace& space, const OrphanFind& find, uint64_t shard,
                    uint64_t shards, const std::optional<SubBox>& minimal,
                    const std::optional<std::string>& core, const std::string& foundAt);

int RunBoxHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The hunt the options describe; the exit status.
int RunBoxHunt(const BoxHuntOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tovrel
