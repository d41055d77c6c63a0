// Large expansions with room in memory are written by two threads; the lists
// must hold exactly the records, in the same order, that one thread appending
// record by record (small buffers spilling to work files) produces.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tovrel::test {
namespace {

uint64_t Digest(TMixedArray& list, int64_t& records) {
  TParentRec rec;
  uint64_t h = 1469598103934665603ull;
  records = 0;
  while (list.Read(rec)) {
    for (uint64_t w : rec.w) h = (h ^ w) * 1099511628211ull;
    ++records;
  }
  list.Rewind();
  return h;
}

TEST(ParallelExpansion, WritesTheSameRecordsInTheSameOrderAsOneThread) {
  // 17 990 parents extended over 64 combinations each: chunks large enough
  // for the second thread.
  const std::vector<Decision> decisions = {{21, 21, 0}, {23, 21, 0}, {25, 21, 0}, {24, 21, 1}};
  TempDir parallelDir, serialDir;
  auto parallel = MakeEngine(parallelDir, Buffers(512, 1 << 22));
  auto serial = MakeEngine(serialDir, BufferSettings{});
  int64_t largest = 0;
  for (const Decision& d : decisions) {
    ASSERT_EQ(parallel->SetCell(d.col, d.row, d.value), Outcome::Decided);
    ASSERT_EQ(serial->SetCell(d.col, d.row, d.value), Outcome::Decided);
    ASSERT_EQ(parallel->ParentCount(), serial->ParentCount());
    ASSERT_EQ(parallel->OtherCount(), serial->OtherCount());
    largest = std::max(largest, serial->ParentCount() + serial->OtherCount());
    for (auto list : {&ParentLists::MatchList, &ParentLists::OtherList, &ParentLists::SourceList}) {
      int64_t parallelRecords = 0, serialRecords = 0;
      EXPECT_EQ(Digest((parallel->Lists().*list)(), parallelRecords),
                Digest((serial->Lists().*list)(), serialRecords));
      EXPECT_EQ(parallelRecords, serialRecords);
    }
  }
  EXPECT_GT(largest, 1000000);  // an expansion went through the second thread
  EXPECT_FALSE(parallel->Lists().MatchList().HasFile());
}

}  // namespace
}  // namespace tovrel::test
