// A work file that cannot be written or read in the middle of a decision: the
// decision does not take effect, nothing is lost or invented, and the engine
// carries on as if it had never been tried.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "TestSupport.h"

namespace tovrel::test {
namespace {

// Tiny buffers so that every list spills and every decision goes to the files.
const BufferSettings kTiny = Buffers(4, 8);

const std::vector<Decision> kBefore = {{21, 21, 1}, {22, 21, 1}};
const Decision kFailing = {21, 22, 0};
const Decision kAfter = {22, 22, 1};

enum class Kind { Write, Read };
enum class When { First, Middle, Last };

struct FailCase {
  Kind kind;
  When when;
};

std::string Name(const ::testing::TestParamInfo<FailCase>& info) {
  const char* when[] = {"First", "Middle", "Last"};
  return std::string(info.param.kind == Kind::Write ? "Write" : "Read") +
         when[int(info.param.when)];
}

// How many writes and reads the decisions `ds` make after `before`.
std::pair<int, int> CallsOf(const std::vector<Decision>& before, const std::vector<Decision>& ds) {
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  for (const Decision& b : before) e->SetCell(b.col, b.row, b.value);
  const int w = io.Writes(), r = io.Reads();
  for (const Decision& d : ds) e->SetCell(d.col, d.row, d.value);
  return {io.Writes() - w, io.Reads() - r};
}

int Position(When when, int calls) {
  switch (when) {
    case When::First:
      return 0;
    case When::Middle:
      return calls / 2;
    case When::Last:
      return calls - 1;
  }
  return 0;
}

class FailedDecision : public ::testing::TestWithParam<FailCase> {
 protected:
  // Arms `io` to fail at the chosen call of the decisions `ds` made after `before`.
  void Arm(FailingIO& io, const std::vector<Decision>& before, const std::vector<Decision>& ds) {
    const auto [writes, reads] = CallsOf(before, ds);
    ASSERT_GT(writes, 2);
    ASSERT_GT(reads, 2);
    if (GetParam().kind == Kind::Write)
      io.FailWriteAfter(Position(GetParam().when, writes), ENOSPC);
    else
      io.FailReadAfter(Position(GetParam().when, reads), EIO);
  }
  void ExpectError(TovrelEngine& e, const Decision& d) {
    try {
      e.SetCell(d.col, d.row, d.value);
      FAIL() << "the failure went unnoticed";
    } catch (const WorkFileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("workfile"), std::string::npos) << what;
      const int code = GetParam().kind == Kind::Write ? ENOSPC : EIO;
      EXPECT_NE(what.find(std::strerror(code)), std::string::npos) << what;
      EXPECT_EQ(error.OutOfRoom(), code == ENOSPC);
    }
    EXPECT_FALSE(e.Busy());
  }
};

TEST_P(FailedDecision, LeavesEverythingAsBeforeAndTheNextDecisionCountsRight) {
  TempDir dir, refDir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  DecideAll(*e, kBefore);
  const EngineState before = StateOf(*e);
  const uint64_t parents = MatchDigest(*e);

  Arm(io, kBefore, {kFailing});
  ExpectError(*e, kFailing);
  ASSERT_TRUE(io.Fired());
  EXPECT_EQ(StateOf(*e), before);
  EXPECT_EQ(MatchDigest(*e), parents);

  // The same decision now succeeds and gives what a never-failing engine gives.
  auto ref = MakeEngine(refDir, kTiny);
  DecideAll(*ref, kBefore);
  ASSERT_EQ(e->SetCell(kFailing.col, kFailing.row, kFailing.value), Outcome::Decided);
  ASSERT_EQ(ref->SetCell(kFailing.col, kFailing.row, kFailing.value), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), ref->ParentCount());
  EXPECT_EQ(e->OtherCount(), ref->OtherCount());
  EXPECT_EQ(e->PreviousCount(), ref->PreviousCount());
  EXPECT_EQ(MatchDigest(*e), MatchDigest(*ref));
  e->SetCell(kAfter.col, kAfter.row, kAfter.value);
  ref->SetCell(kAfter.col, kAfter.row, kAfter.value);
  EXPECT_EQ(e->ParentCount(), ref->ParentCount());
  // Undo and flip of the latest decision are the swaps and stay exact.
  e->SetCell(kAfter.col, kAfter.row, 1 - kAfter.value);
  ref->SetCell(kAfter.col, kAfter.row, 1 - kAfter.value);
  EXPECT_EQ(e->ParentCount(), ref->ParentCount());
}

TEST_P(FailedDecision, UndoAndFlipAfterTheFailureAreExact) {
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  DecideAll(*e, kBefore);
  Arm(io, kBefore, {kFailing});
  ExpectError(*e, kFailing);
  // The failed expansion overwrote the undo and flip data of (22, 21); both
  // must still give the exact count.
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Flipped);
  EXPECT_EQ(e->ParentCount(), 703);
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
  EXPECT_EQ(e->Table().Gen0Count, 9);
}

TEST_P(FailedDecision, FailedRebuildLeavesThePatternAsItWas) {
  // Undoing an earlier cell replays the others; a failure there must restore
  // the pattern as it was, with its exact count.
  const std::vector<Decision> three = {kBefore[0], kBefore[1], kFailing};
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  DecideAll(*e, three);
  const EngineState before = StateOf(*e);
  // The replay starts from the empty table and decides (21, 21) and (21, 22).
  Arm(io, {}, {kBefore[0], kFailing});
  try {
    e->SetCell(22, 21, 1);
    FAIL() << "the failure went unnoticed";
  } catch (const WorkFileError&) {
  }
  EXPECT_EQ(StateOf(*e), before);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), FreshCount({kBefore[0], kFailing}));
}

// A write that finds no room, so that the pattern's parents outgrow what the
// search can hold, is told from other failures.
TEST(WorkFileError, TellsAWriteWithoutRoom) {
  for (const auto& [error, noRoom] :
       {std::pair(ENOSPC, true), std::pair(EDQUOT, true), std::pair(EFBIG, true),
        std::pair(EIO, false), std::pair(EACCES, false), std::pair(EBADF, false)})
    EXPECT_EQ(WorkFileError("workfile1.tmp", "write", error).OutOfRoom(), noRoom)
        << std::strerror(error);
  EXPECT_FALSE(WorkFileError("workfile1.tmp", "the file ends inside a record").OutOfRoom());
}

TEST(FailedCreate, WorkFileThatCannotBeCreatedLeavesEverythingAsBefore) {
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  DecideAll(*e, kBefore);
  const EngineState before = StateOf(*e);
  io.FailNextCreate(EACCES);
  try {
    e->SetCell(kFailing.col, kFailing.row, kFailing.value);
    FAIL() << "the failure went unnoticed";
  } catch (const WorkFileError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("workfile"), std::string::npos) << what;
    EXPECT_NE(what.find(std::strerror(EACCES)), std::string::npos) << what;
  }
  EXPECT_EQ(StateOf(*e), before);
  ASSERT_EQ(e->SetCell(kFailing.col, kFailing.row, kFailing.value), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), FreshCount({kBefore[0], kBefore[1], kFailing}));
}

TEST(Swaps, UndoAndFlipOfTheLatestDecisionTouchNoFile) {
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, kTiny, &io);
  DecideAll(*e, kBefore);
  const int creates = io.Creates(), writes = io.Writes(), reads = io.Reads();
  ASSERT_EQ(e->SetCell(22, 21, 0), Outcome::Flipped);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Flipped);
  ASSERT_EQ(e->SetCell(22, 21, 1), Outcome::Undone);
  EXPECT_EQ(e->ParentCount(), 140);
  EXPECT_EQ(io.Creates(), creates);
  EXPECT_EQ(io.Writes(), writes);
  EXPECT_EQ(io.Reads(), reads);
}

// The disk reserve: a decision whose transfers would leave less than the
// reserve free fails like any work-file failure, and one that leaves exactly
// the reserve succeeds. The free-space reading falls as records are written.
// Unless the reserve is near, the engine may write a little between readings,
// so the disk is simulated from the first decision on.
struct ReserveCase {
  const char* name;
  int64_t reserveMiB;  // the setting; -1 for the default
  uint64_t fileSystem;
  uint64_t reserve;  // the bytes kept free
};

constexpr uint64_t MiB = uint64_t{1} << 20;

class DiskReserve : public ::testing::TestWithParam<ReserveCase> {
 protected:
  // Bytes written by kBefore and by the failing decision after it.
  static std::pair<uint64_t, uint64_t> BytesOfDecisions() {
    TempDir dir;
    FailingIO io;
    auto e = MakeEngine(dir, kTiny, &io);
    DecideAll(*e, kBefore);
    const uint64_t before = io.BytesWritten();
    e->SetCell(kFailing.col, kFailing.row, kFailing.value);
    return {before, io.BytesWritten() - before};
  }
  BufferSettings Settings() const {
    BufferSettings b = kTiny;
    b.DiskReserveMiB = GetParam().reserveMiB;
    return b;
  }
};

TEST_P(DiskReserve, ADecisionThatWouldEatIntoTheReserveIsRolledBack) {
  const ReserveCase c = GetParam();
  const auto [earlier, bytes] = BytesOfDecisions();
  ASSERT_GT(bytes, 4u * 32u);
  TempDir dir;
  FailingIO io;
  auto e = MakeEngine(dir, Settings(), &io);
  io.SimulateDisk(c.reserve + earlier + bytes / 2, c.fileSystem);
  DecideAll(*e, kBefore);
  const EngineState before = StateOf(*e);
  const uint64_t parents = MatchDigest(*e);

  try {
    e->SetCell(kFailing.col, kFailing.row, kFailing.value);
    FAIL() << "the decision ate into the reserve";
  } catch (const WorkFileError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find(dir.Path().lexically_normal().string()), std::string::npos) << what;
    // The write would leave a few bytes less than the reserve, far less than
    // 0.1 MiB, yet what it leaves and the reserve read differently; without
    // a reserve the disk is simply full. The message says where the reserve
    // is set.
    if (c.reserve == 0) {
      EXPECT_NE(what.find("would not fit in " + dir.Path().lexically_normal().string() +
                          ", which has only 0 bytes free"),
                std::string::npos)
          << what;
    } else {
      std::smatch sizes;
      ASSERT_TRUE(std::regex_search(
          what, sizes,
          std::regex(R"(leave ([0-9.]+) MiB free in .*, less than the ([0-9.]+) MiB reserved)")))
          << what;
      EXPECT_LT(std::stod(sizes[1].str()), double(c.reserve) / MiB) << what;
      EXPECT_TRUE(sizes[2].str().starts_with(std::to_string(c.reserve / MiB) + ".")) << what;
      EXPECT_NE(sizes[1].str(), sizes[2].str()) << what;
    }
    EXPECT_NE(what.find("[Limits] DiskReserve"), std::string::npos) << what;
    EXPECT_NE(what.find("--disk-reserve"), std::string::npos) << what;
    EXPECT_TRUE(error.OutOfRoom());
  }
  EXPECT_FALSE(e->Busy());
  EXPECT_EQ(StateOf(*e), before);
  EXPECT_EQ(MatchDigest(*e), parents);
  // Only the current parents' file is left; the lists the decision was
  // writing are removed, not left at their size.
  std::vector<std::pair<std::string, uintmax_t>> left;
  for (const auto& file : WorkFilesIn(dir))
    if (file.first.ends_with(".tmp")) left.push_back(file);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].second, uintmax_t(e->ParentCount()) * 32);

  // With room for exactly the decision's records it goes through.
  io.SimulateDisk(c.reserve + earlier + bytes, c.fileSystem);
  e->ClearSearch();
  DecideAll(*e, kBefore);
  ASSERT_EQ(e->SetCell(kFailing.col, kFailing.row, kFailing.value), Outcome::Decided);
  EXPECT_EQ(e->ParentCount(), FreshCount({kBefore[0], kBefore[1], kFailing}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DiskReserve,
    ::testing::Values(ReserveCase{"Explicit", 5, uint64_t{1} << 40, 5 * MiB},
                      ReserveCase{"DefaultOnALargeDisk", -1, uint64_t{1} << 40, 1024 * MiB},
                      ReserveCase{"DefaultIsATenthOfASmallDisk", -1, 200 * MiB, 20 * MiB},
                      ReserveCase{"None", 0, 200 * MiB, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Files handed to the background removal still hold their space; a transfer
// that would not fit waits for them before it fails.
TEST(DiskSpace, SpaceStillBeingFreedCountsBeforeATransferFails) {
  const std::vector<Decision> pattern = {kBefore[0], kBefore[1], kFailing};
  BufferSettings settings = kTiny;
  settings.DiskReserveMiB = 0;
  uint64_t bytes;  // what deciding the pattern writes
  {
    TempDir dir;
    FailingIO io;
    auto e = MakeEngine(dir, settings, &io);
    DecideAll(*e, pattern);
    bytes = io.BytesWritten();
  }
  // The disk holds exactly that much, so deciding the pattern a second time
  // fits only once the files of the first time are gone.
  TempDir dir;
  FailingIO io;
  io.FreeSpaceSlowlyOnRemoval();
  io.SimulateDisk(bytes, uint64_t{1} << 30);
  auto e = MakeEngine(dir, settings, &io);
  DecideAll(*e, pattern);
  for (int pass = 0; pass < 2; ++pass) {
    e->ClearSearch();
    DecideAll(*e, pattern);
  }
  EXPECT_EQ(e->ParentCount(), FreshCount(pattern));
}

TEST(DiskSpace, TheSystemReadingDescribesTheFileSystem) {
  TempDir dir;
  SystemFileIO io;
  const std::optional<DiskSpace> space = io.FreeSpace(dir.Str());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->size, 0u);
  EXPECT_LE(space->available, space->size);
  EXPECT_FALSE(io.FreeSpace(dir.File("absent")).has_value());
}

// Work files are scratch data: they go when the engine goes, also those that
// Clear handed to the background removal.
TEST(WorkFiles, AreRemovedWhenTheEngineIsDestroyed) {
  TempDir dir;
  auto e = MakeEngine(dir, kTiny);
  DecideAll(*e, {kBefore[0], kBefore[1], kFailing});
  int lists = 0;
  for (const auto& file : WorkFilesIn(dir)) lists += file.first.ends_with(".tmp");
  ASSERT_EQ(lists, 3);
  e->ClearSearch();
  DecideAll(*e, kBefore);
  e.reset();
  EXPECT_TRUE(WorkFilesIn(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Injected, FailedDecision,
    ::testing::Values(FailCase{Kind::Write, When::First}, FailCase{Kind::Write, When::Middle},
                      FailCase{Kind::Write, When::Last}, FailCase{Kind::Read, When::First},
                      FailCase{Kind::Read, When::Middle}, FailCase{Kind::Read, When::Last}),
    Name);

}  // namespace
}  // namespace tovrel::test
