/*
 * Saves the progress of one shard of a box hunt as a checksummed text file and reads it back,
 * refusing a file that is damaged or belongs to another search. The free function Text writes the
 * lines in a fixed order and ReadHuntCheckpoint takes them through Lines in the same order, so the
 * two must change together. A write goes to a temporary file that is renamed over the checkpoint
 * when complete. CheckpointLock has to be held by whoever writes, because taking it deletes the
 * temporaries it finds.
 */
#include "hunts/HuntCheckpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "records/Paths.h"
#include "records/WorkFile.h"

namespace tovrel {
namespace {

// Also the key of the first line when reading, so changing it makes existing checkpoints
// unreadable.
constexpr const char* Heading = "morvane box hunt checkpoint";
// Version 2 added the checksum line.
constexpr int FormatVersion = 2;
// A checkpoint is a few lines per pending run; anything much larger is not one.
constexpr uintmax_t MaxCheckpointBytes = uintmax_t(16) << 20;

// Pads with zeros to 16 digits, so 255 becomes 00000000000000ff; with the terminator that fills
// the 17 bytes. CheckChecksum compares this text, not the number, and so relies on the padding.
std::string Hex(uint64_t n) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

uint64_t Checksum(const std::string& text) {
  uint64_t hash = Fnv1aStart;
  for (const char c : text) Fnv1a(hash, uint8_t(c));
  return hash;
}

// The checkpoint's temporary files: FILE.tmp-PID.
std::string TemporaryPrefix(const std::string& path) {
  return path + ".tmp-";
}

std::string Text(const HuntIdentity& id, const HuntState& state) {
  std::ostringstream s;
  s << Heading << "\n"
    << "version " << FormatVersion << "\n"
    << "box " << id.width << "x" << id.height << "\n"
    << "symmetry " << SymmetryName(id.symmetry) << "\n"
    << "digest " << Hex(id.digest) << "\n"
    << "shard " << id.shard << "/" << id.shards << "\n"
    << "searched " << state.searched << "\n"
    << "orphans " << state.orphans << "\n"
    << "finds " << state.finds << "\n";
  // The end is exclusive: "pending 100 200" stands for positions 100 to 199.
  for (const Interval& i : state.pending) s << "pending " << i.begin << " " << i.end << "\n";
  s << "end\n";
  // The hash covers everything up to and including the newline after "end", but not the checksum
  // line itself.
  const std::string text = s.str();
  return text + "checksum " + Hex(Checksum(text)) + "\n";
}

// Removes FILE.tmp-PID files: with the checkpoint's lock held, no hunt is
// writing one, so they are what a hunt killed while writing left behind.
void RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path prefix = TemporaryPrefix(path);
  const std::string name = prefix.filename().string();
  // A bare file name has an empty parent path, which names no directory to list.
  const fs::path dir = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
  std::error_code ec;
  // If the directory cannot be opened, the error code makes this an empty loop and the cleanup is
  // skipped.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string other = entry.path().filename().string();
    // For a checkpoint named hunt, hunt.tmp-4711 is removed, while hunt.tmp- and hunt.tmp-47a
    // stay.
    if (other.size() > name.size() && other.starts_with(name) &&
        other.find_first_not_of("0123456789", name.size()) == std::string::npos)
      fs::remove(entry.path(), ec);
  }
}

// Reads the lines of a checkpoint one by one, each a key and its values.
class Lines {
 public:
  Lines(const std::string& path, const std::string& text) : path_(path) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }

  // The next line, which must start with `key`; the rest of it.
  std::string Next(const std::string& key) {
    if (next_ == lines_.size()) Fail("it ends before its '" + key + "' line");
    // Advancing first makes next_ the number, counted from 1, of the line just taken, which the
    // messages here and in Number print.
    const std::string& line = lines_[next_++];
    if (!Starts(line, key))
      Fail("line " + std::to_string(next_) + " should be '" + key + " ...', not '" +
           line.substr(0, 40) + "'");
    // A line that is only the key gives an empty string, as the heading must.
    return line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
  }
  bool NextIs(const std::string& key) const {
    return next_ < lines_.size() && Starts(lines_[next_], key);
  }
  // The whole text has to be digits of the base: "12x", a sign, a leading space, an empty text and
  // a value past 64 bits all fail.
  uint64_t Number(const std::string& text, int base = 10) const {
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      Fail("line " + std::to_string(next_) + " holds '" + text.substr(0, 40) +
           "' where a number belongs");
    return n;
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw CheckpointError(path_ + " is not a usable checkpoint: " + why);
  }

 private:
  // The key must end at a space or at the end of the line, so "shard" does not match a line
  // starting with "shards".
  static bool Starts(const std::string& line, const std::string& key) {
    return line.compare(0, key.size(), key) == 0 &&
           (line.size() == key.size() || line[key.size()] == ' ');
  }

  // Held by reference, so the caller's string must outlive this object; the text is copied into
  // lines_.
  const std::string& path_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// Splits at the first separator. A further one lands in the second half, so "3x4x5" fails in
// Number on "4x5".
std::pair<uint64_t, uint64_t> Pair(const Lines& lines, const std::string& text, char separator) {
  const size_t split = text.find(separator);
  if (split == std::string::npos) lines.Fail("'" + text.substr(0, 40) + "' is not two numbers");
  return {lines.Number(text.substr(0, split)), lines.Number(text.substr(split + 1))};
}

std::string ReadText(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path))
    throw CheckpointError(path + " is not a regular file");
  // Tested before reading, so that an oversized file is never loaded into memory.
  if (size > MaxCheckpointBytes) throw CheckpointError(path + " is too large to be a checkpoint");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw CheckpointError("cannot read " + path + ": " + std::strerror(errno));
  return text.str();
}

// The last line holds the checksum of every line before it.
void CheckChecksum(const Lines& lines, const std::string& text) {
  // The leading newline ties the match to the start of a line, and the 10 below is the length of
  // this text. Anything added after the checksum line makes `written` differ from 16 digits.
  const size_t at = text.rfind("\nchecksum ");
  if (at == std::string::npos || !text.ends_with("\n"))
    lines.Fail("it does not end in its 'checksum' line: it was cut short");
  // Only in the form written: 16 lower-case hex digits.
  const std::string written = text.substr(at + 10, text.size() - 1 - (at + 10));
  // The + 1 keeps the newline that ends the line before, which was hashed on writing too.
  if (written != Hex(Checksum(text.substr(0, at + 1))))
    lines.Fail("its checksum does not match its content: it was changed or damaged");
}

// The positions must lie in the shard, in order and apart, and what they
// leave must be the count searched.
void Check(const Lines& lines, const HuntState& state, Interval shard) {
  // `at` is the lowest position the next interval may start from: the shard's begin, then the end
  // of the interval before. Intervals may touch, as 120 130 and 130 150 do, but not overlap.
  uint64_t at = shard.begin, pending = 0;
  for (const Interval& i : state.pending) {
    if (i.begin < at || i.end <= i.begin || i.end > shard.end)
      lines.Fail("its pending positions " + std::to_string(i.begin) + " " + std::to_string(i.end) +
                 " are out of order or outside the shard's " + std::to_string(shard.begin) +
                 " .. " + std::to_string(shard.end - 1));
    at = i.end;
    pending += i.Size();
  }
  // With 1000 positions in the shard and 300 pending, searched must be exactly 700.
  if (state.searched + pending != shard.Size() || state.orphans > state.searched)
    lines.Fail("its counts (" + std::to_string(state.searched) + " searched, " +
               std::to_string(pending) + " pending) do not add up to the shard's " +
               std::to_string(shard.Size()) + " patterns");
  // Each find written counts at least one orphan, its first pattern.
  if (state.finds > state.orphans)
    lines.Fail("its counts contradict each other: " + std::to_string(state.finds) +
               " finds written, but only " + std::to_string(state.orphans) +
               " orphans, and every find holds at least one");
}

}  // namespace

HuntIdentity HuntIdentity::Of(const PatternSpace& space, uint64_t shard, uint64_t shards) {
  return {space.Width(), space.Height(), space.GetSymmetry(), space.Digest(), shard, shards};
}

// Wording for messages; the lines of the file come from the free function Text.
std::string HuntIdentity::Text() const {
  return "the " + std::to_string(width) + "x" + std::to_string(height) + " box with " +
         SymmetryName(symmetry) + " symmetry (digest " + Hex(digest) + "), shard " +
         std::to_string(shard) + "/" + std::to_string(shards);
}

CheckpointLock::CheckpointLock(const std::string& path) {
  // Keyed on the file, not the name: a link to a checkpoint in use is the
  // checkpoint in use.
  const std::string file = ResolvedPath(path);
  try {
    lock_.emplace(file + ".lock");
  } catch (const LockFileError& e) {
    // A lock held elsewhere gets its own message, since the remedy differs from that for a lock
    // file that cannot be made.
    if (e.Busy())
      throw std::runtime_error("the checkpoint " + path +
                               " is in use by another hunt, which holds " + file + ".lock");
    throw std::runtime_error("cannot write the checkpoint " + path + ": cannot " + e.Action() +
                             " " + file + ".lock: " + std::strerror(e.Error()));
  }
  // Only once the lock is held: before that, a temporary could belong to a hunt that is still
  // writing it.
  RemoveStaleTemporaries(file);
}

void WriteHuntCheckpoint(const std::string& path, const HuntIdentity& identity,
                         const HuntState& state) {
  // Renamed over the file the name resolves to, so that a link stays a link.
  const std::string file = ResolvedPath(path);
  // Placed beside the resolved file because a rename cannot cross file systems. The process number
  // at the end is the form RemoveStaleTemporaries looks for.
  const std::string temporary = TemporaryPrefix(file) + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot write the checkpoint " + path + ": " + std::strerror(errno));
  try {
    const std::string text = Text(identity, state);
    // Write gives 0 or a negated errno, hence the minus sign for strerror.
    if (const int error = SystemFileIO().Write(fd, text.data(), text.size()); error != 0)
      throw std::runtime_error(std::strerror(-error));
    // The data must reach the disk before the rename; otherwise a crash could leave the
    // checkpoint's name on an incomplete file.
    if (::fsync(fd) != 0) throw std::runtime_error(std::strerror(errno));
    if (::close(fd) != 0) throw std::runtime_error(std::strerror(errno));
  } catch (const std::runtime_error& e) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write the checkpoint " + path + ": " + e.what());
  }
  // The rename replaces the old checkpoint in one step, and until then the old one is untouched,
  // so a write that fails earlier loses no saved progress.
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write the checkpoint " + path + ": " + std::strerror(error));
  }
}

// Checks the heading and version, then the checksum, the identity and last the counts, so each
// check can rely on those before it. A file that does not exist gives nullopt rather than an
// error.
std::optional<HuntState> ReadHuntCheckpoint(const std::string& path, const HuntIdentity& identity,
                                            Interval shard) {
  // A link to a checkpoint not yet written is none yet.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(ResolvedPath(path), ec)))
    return std::nullopt;
  const std::string text = ReadText(path);
  Lines lines(path, text);
  if (lines.Next(Heading) != "") lines.Fail("its first line is not '" + std::string(Heading) + "'");
  // Read ahead of the checksum test, so that a file from a version without a checksum is reported
  // by its version and not as cut short.
  const uint64_t version = lines.Number(lines.Next("version"));
  if (version != FormatVersion)
    lines.Fail("it has format version " + std::to_string(version) + ", this program reads " +
               std::to_string(FormatVersion) +
               (version < FormatVersion
                    ? " (earlier versions carry no checksum to show that they are whole; remove "
                      "the file to search the shard from its start)"
                    : ""));
  CheckChecksum(lines, text);
  HuntIdentity found;
  const auto [width, height] = Pair(lines, lines.Next("box"), 'x');
  // Clamped before the cast, so that a number too large for int cannot wrap into a matching size:
  // 4294967306 would otherwise turn into 10.
  found.width = int(std::min<uint64_t>(width, INT32_MAX));
  found.height = int(std::min<uint64_t>(height, INT32_MAX));
  const std::string symmetry = lines.Next("symmetry");
  if (!SymmetryFromName(symmetry)) lines.Fail("it names no symmetry: '" + symmetry + "'");
  found.symmetry = *SymmetryFromName(symmetry);
  // Base 16, as Hex writes it; the other numbers in the file are decimal.
  found.digest = lines.Number(lines.Next("digest"), 16);
  std::tie(found.shard, found.shards) = Pair(lines, lines.Next("shard"), '/');
  // Compared before the counts are read, as those mean nothing for another box or shard.
  if (found != identity)
    throw CheckpointError(path + " is the checkpoint of another search: " + found.Text() +
                          ", not " + identity.Text());
  HuntState state;
  state.searched = lines.Number(lines.Next("searched"));
  state.orphans = lines.Number(lines.Next("orphans"));
  state.finds = lines.Number(lines.Next("finds"));
  // There may be no such line: nothing is pending once a shard is finished, and Check then wants
  // searched to equal the shard's size.
  while (lines.NextIs("pending")) {
    const auto [begin, end] = Pair(lines, lines.Next("pending"), ' ');
    state.pending.push_back({begin, end});
  }
  // Any other line among the pending ones ends the loop above and fails here. The checksum's value
  // was compared earlier, so only the place of its line is tested.
  lines.Next("end");
  lines.Next("checksum");
  Check(lines, state, shard);
  return state;
}

}  // namespace tovrel
