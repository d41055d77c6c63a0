// Checkpoints of box hunts: what a hunt still has to search and what it has
// counted, with the identity of the search (box, symmetry, template digest,
// shard, format version) so that a checkpoint is only ever taken up by the
// same search.
//
// A checkpoint is a short text file:
//
//   morvane box hunt checkpoint
//   version 2
//   box 10x10
//   symmetry rot90
//   digest 5f2c9a7e01d3b648
//   shard 1/4
//   searched 123
//   orphans 0
//   finds 0
//   pending 4219 8388608
//   end
//   checksum 3d1f0c47a9b25e68
//
// with one `pending B E` line per run of positions B .. E - 1 still to
// search, and the FNV-1a hash of every line before it as its last line, so
// that a file changed or damaged in any way is refused. It is replaced
// atomically: written beside the old one (FILE.tmp-PID), flushed to the disk
// and renamed over it. A lock on FILE.lock keeps it to one hunt at a time.
// FILE is the file the checkpoint's name resolves to: a symbolic link is
// written through, not replaced, and shares the lock of its target.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "hunts/BoxHunt.h"
#include "hunts/PatternSpace.h"
#include "records/LockFile.h"

namespace tovrel {

struct HuntIdentity {
  int width = 0;
  int height = 0;
  Symmetry symmetry = Symmetry::None;
  uint64_t digest = 0;  // PatternSpace::Digest()
  uint64_t shard = 1;
  uint64_t shards = 1;

  static HuntIdentity Of(const PatternSpace& space, uint64_t shard, uint64_t shards);
  // "the 10x10 box with rot90 symmetry (digest ...), shard 1/4"
  std::string Text() const;
  bool operator==(const HuntIdentity&) const = default;
};

class CheckpointError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps a checkpoint to one hunt: a lock on FILE.lock beside it (the
// checkpoint itself is replaced by a rename, so it cannot carry the lock),
// taken before the checkpoint is read and held until the hunt's last write.
// Holding it, the hunt removes what an earlier one killed while writing the
// checkpoint left behind (FILE.tmp-PID).
class CheckpointLock {
 public:
  // Throws std::runtime_error naming the checkpoint and the reason when
  // another hunt holds it, or when the lock file cannot be made (a missing
  // or read-only directory, where the checkpoint could not be written
  // either).
  explicit CheckpointLock(const std::string& path);

 private:
  std::optional<LockFile> lock_;
};

// Throws std::runtime_error naming the file and the reason when it cannot be
// written; the previous checkpoint then stays as it was.
void WriteHuntCheckpoint(const std::string& path, const HuntIdentity& identity,
                         const HuntState& state);

// The state a checkpoint holds, or nothing when there is no file at `path`.
// Throws CheckpointError naming the file when it is not a checkpoint, is cut
// short, has another format version, fails its checksum (one written in any
// other form than this program's counts as failed) or does not add up
// (positions outside `shard`, overlapping, counts that do not match the
// positions left, more finds than orphans), or when it belongs to another
// search than `identity`.
std::optional<HuntState> ReadHuntCheckpoint(const std::string& path, const HuntIdentity& identity,
                                            Interval shard);

}  // namespace tovrel
