// Constants shared by the whole search engine: board geometry, cell states and
// their colours, the Life rule, the spiral of the automatic run, hexadecimal
// digits and the buffer settings of the parent lists.
#pragma once

#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

static_assert(std::endian::native == std::endian::little,
              "parent records are stored as little-endian 64-bit words");

constexpr int BoardSize = 42;
constexpr int CentreCol = 21;
constexpr int CentreRow = 21;
constexpr int SlotCount = 256;

// Cell state byte, used by the table and the board alike.
enum CellState : uint8_t { StateOff = 0, StateOn = 1, StateGen0 = 2, StateFree = 3 };

// Boxes whose smaller side is at most this are checked for a parent by the
// bitset pass, raced against the SAT search on the two cores while they are
// small; larger ones by the SAT search alone. Up to 8 cells the pass finds
// orphans 6 to 20 times sooner than the solver; from 10 on it is slower on
// orphans too, since its set grows fourfold with every cell of width.
constexpr int RaceMaxSide = 8;
// Narrow boxes of more cells than this go to the pass alone: it takes about
// 50 microseconds a cell on a box 8 wide and a fixed amount of memory, while
// the solver's memory grows by some 20 KB a cell and it answers such boxes
// no sooner.
constexpr size_t RaceMaxCells = 1024;
// The race's pass starts only once the solver has used this much processor
// time on its own. Boxes 8 wide and 8 to 64 long with a parent take the
// solver 0.5 to 7.5 ms, so most end before the pass starts, at half the
// race's processor time; their orphans take 1.1 to 1.4 times the race's.
constexpr std::chrono::nanoseconds RaceJoinCpu = std::chrono::milliseconds(3);

// The smallest hitting sets of an orphan core's search count at most this
// many open cells: their count's clauses grow with the square of the cells,
// and 2048 took 250 MB, 4096 a gigabyte. A search with more open cells ends
// with the bounds it has.
constexpr size_t HittingSetsMaxOpen = 2048;

// The exact parent count takes boxes whose smaller side is at most this: its
// frontier holds two rows of that side, and wider ones run out of memory.
constexpr int MaxCountSide = 10;

// A target cell of a predecessor search that may take either value next
// generation; the others are 0 (must be OFF) and 1 (must be ON).
constexpr int8_t CellFree = -1;

// Colour of each cell state as 0x00BBGGRR.
constexpr std::array<uint32_t, 4> CellColours = {0xFFFFFF, 0x008080, 0xC0C0C0, 0x808080};

// Life rule B3/S23 as sets of neighbour counts.
constexpr bool InSurviveSet(int n) {
  return n == 2 || n == 3;
}
constexpr bool InBirthSet(int n) {
  return n == 3;
}

struct BoardPos {
  int col;
  int row;
  bool operator==(const BoardPos&) const = default;
};

// The fixed order in which an automatic run decides the 14 x 14 block: a square
// spiral from the centre, legs right, up, left, down, leg n having n div 2 + 1
// steps, cut off after 196 cells.
constexpr int SpiralLength = 196;
constexpr std::array<BoardPos, SpiralLength> MakeSpiralOrder() {
  std::array<BoardPos, SpiralLength> order{};
  constexpr int dc[4] = {1, 0, -1, 0};
  constexpr int dr[4] = {0, -1, 0, 1};
  BoardPos p{CentreCol, CentreRow};
  int i = 0;
  order[i++] = p;
  for (int leg = 0; i < SpiralLength; ++leg) {
    for (int step = 0; step < leg / 2 + 1 && i < SpiralLength; ++step) {
      p.col += dc[leg % 4];
      p.row += dr[leg % 4];
      order[i++] = p;
    }
  }
  return order;
}
constexpr std::array<BoardPos, SpiralLength> SpiralOrder = MakeSpiralOrder();

constexpr char HexDigits[] = "0123456789ABCDEF";

// Heights of the patterns the column-pair sets take: from 4 rows, so the new
// column's spare bits lie above a word's offset, to 10 rows (2^26 bits of
// intermediate states).
constexpr int MinColumnHeight = 4;
constexpr int MaxColumnHeight = 10;
// No pattern four rows high or less is an orphan (a published proof), so
// hunts and shrinking never go below five rows.
constexpr int MinOrphanHeight = 5;

// The column hunts: the beam at the lowest height, and how every height
// weighs pairs. Each pair of a set counts HardPairFloor plus the share of
// recorded sets that held it; the HardPairSamples best sets kept after every
// column are recorded.
constexpr int LowHuntBeam = 256;
// The beams of the tallest heights, whose sets hold 2^22 and 2^24 pairs: in
// 45 minutes of one core a beam of 64 never got past the first columns,
// while one of 16 at height 9 found 9 x 11 and one of 8 at height 10 found
// 10 x 11 (a beam of 4 took longer there, one of 32 at height 9 too).
constexpr int Height9HuntBeam = 16;
constexpr int Height10HuntBeam = 8;
constexpr double HardPairFloor = 0.03;
constexpr int HardPairSamples = 8;
// Hunts of patterns that are their own mirror image top to bottom leave this
// many columns at a branch's start free. At height 5, beam 256, 300 s of one
// core, seeds 1-3: none free reached 5 x 45 with every seed (after 63 to 99 s),
// two free with two of them, three free 5 x 48 to 5 x 50, five free 5 x 45 to
// 5 x 49. Seeded restarts read from a find's end still start with its free
// columns.
constexpr int UpDownFreeColumns = 0;
// Seeded restarts of a column hunt start from a prefix of one of this many
// narrowest finds.
constexpr int SeedFinds = 8;
// The exact finish's kill table: one bit per column pair and sequence of
// target columns, at most this many (64 MiB): three columns at height 5, two
// at height 6, one at heights 7 and 8, none above.
constexpr uint64_t MaxKillTableBits = uint64_t(1) << 29;

// The most steps a box sweep applies in one pass over its states. Where the
// whole state array fits one cache-sized block, every step of the box could
// go in one pass; cutting the passes keeps the steps held at once few.
constexpr size_t MaxGroupSteps = 256;
// About the least memory the merged frontier counter's plan takes per
// decision; a box whose plan would outgrow the count sweep's state array is
// swept instead.
constexpr size_t FrontierPlanBytes = 256;
// The memory a yes/no sweep may keep in copies of its set while it walks back
// to a parent: with the set of a box 8 wide (512 KiB) that is 48 copies, a
// few passes for any box the pattern reader takes.
constexpr size_t WitnessCheckpointBytes = size_t(24) << 20;

// Box hunts: at most 2^63 patterns (63 free orbits), so positions and counts
// fit 64 bits; sides of at most 1024 cells.
constexpr int MaxHuntOrbits = 63;
constexpr int MaxHuntBoxSide = 1024;
// The sets of the symmetric-parent pass may take this much memory; larger
// spaces are searched without it.
constexpr size_t MaxSymmetricParentBytes = size_t(256) << 20;
// Hunts with fewer patterns left than this skip the pass: it takes about 10 s
// of one core on the 10 x 10 box with rot90 symmetry, with a template too,
// while the solver asks a 10 x 10 pattern in well under a millisecond, so
// below some 2^16 patterns asking each is quicker.
constexpr uint64_t MinSymmetricPassPatterns = uint64_t(1) << 16;
// Positions a hunt job takes from the shared queue at a time.
constexpr uint64_t HuntChunkPositions = 4096;
// Seconds between checkpoints of a box hunt.
constexpr int CheckpointSeconds = 60;
// Symbolic links in a row that a path is followed through before it is taken
// as it then is, as the system's own limit.
constexpr int MaxLinksFollowed = 40;

// Sizes of the parent lists' buffers, in records, and the free space their
// work files must leave on the disk.
struct BufferSettings {
  int32_t DiskBuffer = 512;     // records per disk transfer (one piece)
  int32_t MemoryBuffer = 0;     // records requested for each list's memory buffer
  int64_t DiskReserveMiB = -1;  // MiB kept free on the work directory's file system; -1: default

  // Records each list holds in memory: a whole number of pieces.
  int32_t Capacity() const {
    return MemoryBuffer > DiskBuffer ? (MemoryBuffer / DiskBuffer) * DiskBuffer : DiskBuffer;
  }
};

// Largest record count whose byte size (x 32) is still a positive signed 32-bit number.
constexpr int32_t MaxBufferRecords = (INT32_MAX / 32);

// The default disk reserve: this much, or a tenth of the file system when that is less.
constexpr int64_t DefaultDiskReserveMiB = 1024;
constexpr int64_t MaxDiskReserveMiB = INT32_MAX;

// What the settings file sets for the automatic runs (the window's Start and
// `search`): a run whose parent count after a step exceeds MaxParents is
// abandoned, so a run never fills the disk (10^8 parents are 3.2 GB of
// records); a run is complete after the first Cells cells of the spiral.
constexpr int64_t DefaultMaxParents = 100'000'000;
constexpr int64_t MaxMaxParents = 1'000'000'000'000'000'000;
struct RunLimits {
  int64_t MaxParents = DefaultMaxParents;
  int32_t Cells = SpiralLength;
};

// How the settings file was found.
enum class SettingsFileState {
  Missing,     // no file of that name: the defaults, with no message
  Read,        // read (its problems, if any, are in the messages)
  NotAFile,    // a directory, FIFO, device or socket: never opened
  Unreadable,  // a regular file that could not be read, or one too large
};

struct LoadedSettings {
  BufferSettings settings;
  RunLimits limits;
  std::vector<std::string> messages;  // one per value, key or line that was not used as written
  SettingsFileState file = SettingsFileState::Missing;
  std::string fileProblem;  // why a file that is there was not read; empty otherwise
};

// Largest settings file read; a larger one is no hand-written settings file.
constexpr uintmax_t MaxSettingsFileBytes = 1 << 20;

// Reads section "Limits" of the settings file. A missing file or key gives the
// default. A value that is not a whole number in its range, and a key given
// more than once, is reported in `messages`; the default, or for a repeated
// key its first value, is used instead. So is every line that is not read: a
// key that is not known, a key outside section "Limits" and a line that is
// neither a section, a key = value nor a comment. A path that is not a
// regular file is reported and never opened, so a FIFO cannot block.
LoadedSettings LoadBufferSettings(const std::string& iniPath);

// Longest line of a `morvane play` script; a click takes a dozen bytes.
constexpr size_t MaxScriptLineBytes = 4096;

// Longest escaped piece of a value quoted in a message.
constexpr size_t QuotedLimit = 40;

// `text` in double quotes for a message: control bytes, bytes beyond ASCII,
// quotes and backslashes escaped, and cut after QuotedLimit characters with
// "..." so that a huge value cannot flood the message or the terminal.
std::string QuotedText(std::string_view text);

}  // namespace tovrel
