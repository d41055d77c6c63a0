// Parent record lists: buffer capacity, spilling to the work file and reading
// back in order, rewinding, the list trio's start state, and file errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "records/FArray.h"

namespace tovrel::test {
namespace {

// Builds record i so that damage shows: w[1] carries the number itself, while w[0] and w[3] are
// derived from it. The multiplier is odd, so w[0] differs for every i modulo 2^64. For i = 0 both
// w[0] and w[1] are zero, but w[3] has all bits set, so record 0 still differs from an all-zero
// one. w[2] is not assigned here.
TParentRec Numbered(int i) {
  TParentRec r;
  r.w[0] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
  r.w[1] = uint64_t(i);
  r.w[3] = ~uint64_t(i);
  return r;
}

// Reads the list to its end; returns the records' numbers (w[1]).
std::vector<int> ReadAll(TMixedArray& list) {
  // Reading starts wherever the list stands, so the caller has to rewind after adding. Each record
  // is checked against the one its own w[1] calls for, which catches mixed-up contents but not a
  // wrong order or a missing record; callers find those by comparing the returned numbers with
  // Range.
  std::vector<int> out;
  TParentRec r;
  while (list.Read(r)) {
    EXPECT_EQ(r, Numbered(int(r.w[1])));
    out.push_back(int(r.w[1]));
  }
  return out;
}

// Half-open: Range(100, 103) gives 100, 101, 102, and Range(0, 0) is empty, which the case without
// records relies on.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// Gives -1 when the size can't be read, as for a missing file, so that "no file" stays distinct
// from an empty one. The error_code overload keeps a missing file from throwing.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : int64_t(size);
}

// The expected capacity is memory rounded down to a multiple of disk, but at least one disk piece:
// 11 with pieces of 4 gives 8, 3 with pieces of 4 gives 4, and 0 gives a single piece.
struct CapacityCase {
  int32_t disk, memory, capacity;
};
class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, IsAWholeNumberOfDiskPieces) {
  const CapacityCase c = GetParam();
  EXPECT_EQ(Buffers(c.disk, c.memory).Capacity(), c.capacity);
  TempDir dir;
  // The same settings go through ParentLists as well, so the rule is checked both where it is
  // computed and in the three lists that use it.
  ParentLists lists(dir.Str(), Buffers(c.disk, c.memory), DefaultFileIO(), {});
  lists.InitLists();
  EXPECT_EQ(lists.MatchList().BufferCapacity(), c.capacity);
  EXPECT_EQ(lists.SourceList().BufferCapacity(), c.capacity);
  EXPECT_EQ(lists.OtherList().BufferCapacity(), c.capacity);
}
INSTANTIATE_TEST_SUITE_P(Settings, Capacity,
                         ::testing::Values(CapacityCase{512, 1000, 512},
                                           CapacityCase{512, 2048, 2048}, CapacityCase{512, 0, 512},
                                           CapacityCase{512, 512, 512}, CapacityCase{4, 8, 8},
                                           CapacityCase{4, 11, 8}, CapacityCase{4, 3, 4},
                                           CapacityCase{1, 0, 1}));

// Sizes are counted in records, not bytes; the file checks multiply by 32, the size of one record.
struct SpillCase {
  int32_t disk, memory;
  int records;
};
class Spill : public ::testing::TestWithParam<SpillCase> {};

TEST_P(Spill, RecordsComeBackInOrderAndOnlyOverflowReachesTheFile) {
  const SpillCase c = GetParam();
  const int32_t capacity = Buffers(c.disk, c.memory).Capacity();
  TempDir dir;
  const std::string path = dir.File("list.tmp");
  TMixedArray list(path, capacity, c.disk, DefaultFileIO());
  for (int i = 0; i < c.records; ++i) list.Add(Numbered(i));
  // Strictly greater: a buffer that is exactly full stays in memory, and only the next Add sends
  // it to the file.
  const bool spills = c.records > capacity;
  EXPECT_EQ(list.HasFile(), spills);
  // Only whole buffers are written before the rewind.
  if (spills) {
    // The -1 reflects that a full buffer waits for the next record. With capacity 8, 16 records
    // have written 15 / 8 = 1 buffer, 256 bytes, while 17 have written 16 / 8 = 2 buffers, 512
    // bytes.
    EXPECT_EQ(FileSize(path), int64_t((c.records - 1) / capacity) * capacity * 32);
  }
  list.Rewind();
  // Once a list has spilled, Rewind also writes the partly filled buffer, so 29 records grow the
  // file from 24 * 32 to 29 * 32 bytes. A list that never spilled still has no file, hence -1.
  EXPECT_EQ(FileSize(path), spills ? int64_t(c.records) * 32 : -1);
  EXPECT_EQ(ReadAll(list), Range(0, c.records));
  TParentRec r;
  // A further Read after the end keeps returning false; only a rewind starts the content again.
  EXPECT_FALSE(list.Read(r));
  // Rewinding a reading list reads the same content again.
  list.Rewind();
  EXPECT_EQ(ReadAll(list), Range(0, c.records));
}
INSTANTIATE_TEST_SUITE_P(Sizes, Spill,
                         ::testing::Values(SpillCase{4, 8, 0}, SpillCase{4, 8, 1},
                                           SpillCase{4, 8, 8},  // exactly full: no file
                                           SpillCase{4, 8, 9},  // one buffer out, one kept
                                           SpillCase{4, 8, 16}, SpillCase{4, 8, 17},
                                           SpillCase{4, 8, 29},  // last piece short
                                           SpillCase{4, 11, 33}, SpillCase{1, 0, 7},
                                           SpillCase{512, 0, 512}, SpillCase{512, 0, 513},
                                           SpillCase{512, 1000, 1500}));

TEST(MixedArray, CapacityPlusOneWritesOneBufferAndKeepsOneRecord) {
  TempDir dir;
  const std::string path = dir.File("list.tmp");
  TMixedArray list(path, 512, 512, DefaultFileIO());
  // Fills the buffer to the last slot, so the single Add below is what causes the first write.
  for (int i = 0; i < 512; ++i) list.Add(Numbered(i));
  EXPECT_FALSE(std::filesystem::exists(path));
  list.Add(Numbered(512));
  EXPECT_EQ(FileSize(path), 512 * 32);
  list.Rewind();
  EXPECT_EQ(ReadAll(list), Range(0, 513));
}

class RewindWhileReading : public ::testing::TestWithParam<int> {};

TEST_P(RewindWhileReading, RestartsFromTheFirstRecord) {
  const int records = GetParam();
  TempDir dir;
  TMixedArray list(dir.File("list.tmp"), 8, 4, DefaultFileIO());
  for (int i = 0; i < records; ++i) list.Add(Numbered(i));
  list.Rewind();
  TParentRec r;
  // Stops partway: 3 of 5, 5 of 8, 7 of 13 or 21 of 40 records. The rewind thus has to drop a
  // half-used position, both in memory and in a spilled file.
  for (int i = 0; i < records / 2 + 1; ++i) ASSERT_TRUE(list.Read(r));
  list.Rewind();
  EXPECT_EQ(ReadAll(list), Range(0, records));
}
INSTANTIATE_TEST_SUITE_P(InMemoryAndSpilled, RewindWhileReading, ::testing::Values(5, 8, 13, 40));

TEST(MixedArray, FirstAddAfterARewindStartsTheContentAnew) {
  TempDir dir;
  TMixedArray list(dir.File("list.tmp"), 8, 4, DefaultFileIO());
  for (int i = 0; i < 30; ++i) list.Add(Numbered(i));
  list.Rewind();
  TParentRec r;
  // One record is read and 29 are left unread, so the next Add must discard old content that was
  // never finished.
  ASSERT_TRUE(list.Read(r));
  // Three records fit in the buffer although the earlier content had spilled. Anything surviving
  // from the old 30 would show up as extra numbers after 102.
  for (int i = 100; i < 103; ++i) list.Add(Numbered(i));
  list.Rewind();
  EXPECT_EQ(ReadAll(list), Range(100, 103));
  // Now the other way round: short content is replaced by 20 records, which exceed the capacity of
  // 8 and must spill again.
  for (int i = 200; i < 220; ++i) list.Add(Numbered(i));
  list.Rewind();
  EXPECT_EQ(ReadAll(list), Range(200, 220));
}

TEST(MixedArray, ClearDeletesTheFileAndEmptiesTheList) {
  TempDir dir;
  const std::string path = dir.File("list.tmp");
  TMixedArray list(path, 8, 4, DefaultFileIO());
  for (int i = 0; i < 20; ++i) list.Add(Numbered(i));
  list.Rewind();
  list.Clear();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(list.HasFile());
  TParentRec r;
  // The list must read as empty both right after Clear and after another rewind, so neither the
  // buffer nor a stale file position may bring records back.
  EXPECT_FALSE(list.Read(r));
  list.Rewind();
  EXPECT_FALSE(list.Read(r));
}

TEST(ParentLists, InitListsDeletesLeftoverWorkFiles) {
  TempDir dir;
  for (int i = 1; i <= 3; ++i)
    dir.Write("workfile" + std::to_string(i) + ".tmp", std::string(32 * 5, 'x'));
  ParentLists lists(dir.Str(), Buffers(4, 8), DefaultFileIO(), {});
  lists.InitLists();
  for (int i = 1; i <= 3; ++i)
    EXPECT_FALSE(std::filesystem::exists(dir.File("workfile" + std::to_string(i) + ".tmp"))) << i;
  // Fixes which file each role starts with; SwapLists later moves the roles, not the names.
  EXPECT_EQ(lists.MatchList().FileName(), dir.File("workfile1.tmp"));
  EXPECT_EQ(lists.SourceList().FileName(), dir.File("workfile2.tmp"));
  EXPECT_EQ(lists.OtherList().FileName(), dir.File("workfile3.tmp"));
}

TEST(ParentLists, FilesLeftHalfRemovedAndTheListsOwnFilesGoWithTheLists) {
  TempDir dir;
  // A leftover under a work file's name plus a removal suffix has to go, while the same suffix on
  // a foreign name must be left alone.
  dir.Write("workfile2.tmp.removing-7", std::string(32 * 5, 'x'));
  dir.Write("unrelated.tmp.removing-1", "keep");
  {
    // The inner scope ends the lists before the directory is read, so any removal still under way
    // must be finished by the time their destructor returns.
    ParentLists lists(dir.Str(), Buffers(4, 8), DefaultFileIO(), {});
    lists.InitLists();
    for (int i = 0; i < 20; ++i) lists.MatchList().Add(TParentRec{});
    lists.MatchList().Rewind();
    // Guards against an empty test: 20 records exceed the capacity of 8, so there really is a file
    // to clean up.
    ASSERT_TRUE(lists.MatchList().HasFile());
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>{"unrelated.tmp.removing-1"});
}

// Removals that never finish, as when the process ends in the middle of
// deleting a large file. A removal still waiting after half a minute means
// the process waited for it on its way out: it aborts, so the exit status
// shows the fault instead of the suite hanging.
class StuckRemovals : public SystemFileIO {
 public:
  void Remove(const std::string&) override {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::abort();
  }
};

// A process that ends through exit() with its lists alive (the window system
// ends the window's process so when its display connection is lost) leaves
// no work file behind: neither the lists' own files nor those renamed for a
// removal that had not finished, nor the work directory's lock file.
TEST(ParentLists, WorkFilesGoWhenTheProcessExitsWithTheListsAlive) {
  TempDir dir;
  EXPECT_EXIT(
      {
        StuckRemovals io;
        auto* lists = new ParentLists(dir.Str(), Buffers(4, 8), io, {});
        lists->InitLists();
        auto spill = [](TMixedArray& list) {
          for (int i = 0; i < 20; ++i) list.Add(TParentRec{});
          list.Rewind();
        };
        for (TMixedArray* list : {&lists->MatchList(), &lists->SourceList()}) {
          spill(*list);
          list->Clear();  // renamed, and its removal never finishes
        }
        for (TMixedArray* list : {&lists->MatchList(), &lists->SourceList(), &lists->OtherList()})
          spill(*list);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(WorkFilesIn(dir), (std::vector<std::pair<std::string, uintmax_t>>{}));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "workfiles.lock"));
}

TEST(ParentLists, ReadParentsOnAnEmptySourceEndsAtOnceWithAllListsReading) {
  TempDir dir;
  ParentLists lists(dir.Str(), Buffers(4, 8), DefaultFileIO(), {});
  lists.InitLists();
  // InitLists puts one empty parent into the match list; the swap makes it the source, so the
  // first ReadParents delivers exactly one record.
  lists.SwapLists(true);  // the single empty parent becomes the source
  TParentRec r;
  int32_t count = 0;
  const TParentRec* span = lists.ReadParents(count);
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(span[0].Empty());
  for (int i = 0; i < 20; ++i) lists.MatchList().Add(Numbered(i));
  lists.OtherList().Add(Numbered(99));
  // This call finds the source used up. It reports a count of 0 and rewinds all three lists, which
  // is why the reads below need no Rewind of their own.
  lists.ReadParents(count);
  EXPECT_EQ(count, 0);
  // All three rewound: the match and other lists read their new content.
  EXPECT_EQ(ReadAll(lists.MatchList()), Range(0, 20));
  EXPECT_EQ(ReadAll(lists.OtherList()), std::vector<int>{99});
  // The source was rewound too.
  ASSERT_TRUE(lists.SourceList().Read(r));
  EXPECT_TRUE(r.Empty());

  // A source that received nothing ends at once.
  lists.InitLists();
  // Without a swap the source is empty, and the single empty parent is still in the match list,
  // which the call has made readable.
  lists.ReadParents(count);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(lists.MatchList().Read(r));
  EXPECT_TRUE(r.Empty());
  EXPECT_FALSE(lists.MatchList().Read(r));
  EXPECT_FALSE(lists.OtherList().Read(r));
}

TEST(ParentLists, SwapListsRotatesRolesAndKeepsFileNames) {
  TempDir dir;
  ParentLists lists(dir.Str(), BufferSettings{}, DefaultFileIO(), {});
  lists.InitLists();
  TMixedArray* match = &lists.MatchList();
  TMixedArray* source = &lists.SourceList();
  TMixedArray* other = &lists.OtherList();
  // True exchanges match and source, false exchanges match and other. Starting from files 1, 2, 3
  // for match, source, other, the first swap gives 2, 1, 3 and the second puts 3 in match and 2 in
  // other. Comparing addresses shows that the list objects themselves change roles.
  lists.SwapLists(true);
  EXPECT_EQ(&lists.MatchList(), source);
  EXPECT_EQ(&lists.SourceList(), match);
  lists.SwapLists(false);
  EXPECT_EQ(&lists.MatchList(), other);
  EXPECT_EQ(&lists.OtherList(), source);
  EXPECT_EQ(lists.OtherList().FileName(), dir.File("workfile2.tmp"));
}

// ---------------------------------------------------------------- file errors

// A failed write or read of the list's file is reported with the file and the
// reason, and a failed read is never taken as the end of the list.
struct FileFailCase {
  const char* name;
  bool write;     // a write fails, else a read
  int records;    // added first; a failing write comes with one more
  int successes;  // writes or reads that succeed before the failing one
};
class MixedArrayFileError : public ::testing::TestWithParam<FileFailCase> {};

TEST_P(MixedArrayFileError, NamesTheFileAndTheReason) {
  const FileFailCase c = GetParam();
  TempDir dir;
  FailingIO io;
  const std::string path = dir.File("list.tmp");
  TMixedArray list(path, 8, 4, io);
  for (int i = 0; i < c.records; ++i) list.Add(Numbered(i));
  if (c.write) {
    io.FailWriteAfter(c.successes);
  } else {
    list.Rewind();
    io.FailReadAfter(c.successes);
  }
  int delivered = 0;
  TParentRec r;
  try {
    if (c.write) {
      list.Add(Numbered(c.records));
      FAIL() << "the failed write went unnoticed";
    }
    while (list.Read(r)) ++delivered;
    FAIL() << "the list ended after " << delivered << " records despite a read error";
  } catch (const WorkFileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::strerror(c.write ? ENOSPC : EIO)), std::string::npos)
        << e.what();
  }
}
INSTANTIATE_TEST_SUITE_P(Positions, MixedArrayFileError,
                         ::testing::Values(FileFailCase{"SecondPieceOfTheFirstFlush", true, 8, 1},
                                           FileFailCase{"FirstRead", false, 20, 0},
                                           FileFailCase{"SecondRead", false, 20, 1},
                                           FileFailCase{"FourthRead", false, 20, 3},
                                           FileFailCase{"TheReadThatFindsTheEnd", false, 16, 4},
                                           FileFailCase{"SixthRead", false, 20, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MixedArrayErrors, FileEndingInsideARecordIsAnError) {
  TempDir dir;
  const std::string path = dir.File("list.tmp");
  TMixedArray list(path, 8, 4, DefaultFileIO());
  for (int i = 0; i < 20; ++i) list.Add(Numbered(i));
  list.Rewind();
  // Cut after the rewind, which has written the last 4 of the 20 records. What remains is 19 whole
  // records and 7 bytes of the next, and that tail must raise an error instead of passing for a
  // normal end.
  std::filesystem::resize_file(path, 19 * 32 + 7);
  TParentRec r;
  EXPECT_THROW(
      {
        while (list.Read(r)) {
        }
      },
      WorkFileError);
}

}  // namespace
}  // namespace tovrel::test
