/*
 * Checks the text of a run's log line and the way such lines reach a shared log file. The
 * formatting tests feed fixed times, mode flags and slot sets to the line builder and compare the
 * exact text. The file tests append to a log in a temporary directory and read the whole file
 * back, so a lost, cut or doubled byte shows. They cover a log that is missing, unwritable, shared
 * by two processes, ended mid-line, or hit by a write that fails part way.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <regex>

#include "LoggedRuns.h"
#include "TestSupport.h"
#include "common/RunLog.h"

namespace tovrel {
namespace {

using test::TempDir;

// Takes the calendar year and a month from 1 to 12 and shifts both to tm's own bases, so December
// 2026 is stored as year 126, month 11. Weekday, day of the year and the daylight flag stay zero,
// because nothing normalises the result.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

class RunLogLine : public ::testing::Test {
 protected:
  // The locale belongs to the whole process and is not put back afterwards. Setting it before each
  // test keeps the expected date text independent of what ran earlier.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

struct ModesCase {
  bool autoCorrect, randCorrect;
  const char* expected;
};

// The fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RunLogModes : public RunLogLine, public ::testing::WithParamInterface<ModesCase> {};

TEST_P(RunLogModes, KeepsTheModesPiecesAtFixedWidth) {
  SlotSet on;
  on.Set(0);
  LogLineInputs in{GetParam().autoCorrect, GetParam().randCorrect, -5, 40, 12, 20648, on};
  EXPECT_EQ(BuildLogLine(in, At(2026, 12, 15, 9, 1, 47)),
            std::string("12/15/26 09:01:47") + GetParam().expected + " -5 40 12 20648 1" +
                std::string(48, '0') + "\r\n");
}

// A mode that is off leaves a blank in its place, so the piece is three characters in all four
// cases and the fields after it do not shift.
INSTANTIATE_TEST_SUITE_P(Modes, RunLogModes,
                         ::testing::Values(ModesCase{true, true, " AR"},
                                           ModesCase{true, false, " A "},
                                           ModesCase{false, true, "  R"},
                                           ModesCase{false, false, "   "}));

// One second past midnight already brings the time back, so all three of hour, minute and second
// must be zero for it to be dropped.
TEST_F(RunLogLine, LeavesTheTimeOutAtMidnightOnly) {
  EXPECT_EQ(DateTimeText(At(2026, 12, 15, 0, 0, 0)), "12/15/26");
  EXPECT_EQ(DateTimeText(At(2026, 12, 15, 0, 0, 1)), "12/15/26 00:00:01");
}

// 3 * 4294967296 + 5 is 12884901893; a count cut to 32 bits would print as 5.
TEST_F(RunLogLine, WritesCountsAbove32BitsInFull) {
  LogLineInputs in{true, true, 0, 0, 196, 4294967296LL * 3 + 5, SlotSet{}};
  const std::string line = BuildLogLine(in, At(2026, 1, 2, 3, 4, 5));
  EXPECT_NE(line.find(" 196 12884901893 "), std::string::npos) << line;
}

struct PatternCase {
  std::vector<int> slots;
  std::string expected;
};

class PatternFieldCases : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternFieldCases, FourSlotsPerDigitLowestInTheLeastSignificantBit) {
  SlotSet on;
  for (int s : GetParam().slots) on.Set(s);
  EXPECT_EQ(PatternField(on), GetParam().expected);
}

// 49 digits of four slots cover slots 0 to 195. Slot 7 is the top bit of the second digit, giving
// "08"; in the last case slots 0 to 3 fill the first digit (F), slot 4 gives 1, and slot 10 is bit
// 2 of the third digit, giving 4.
INSTANTIATE_TEST_SUITE_P(
    Slots, PatternFieldCases,
    ::testing::Values(PatternCase{{}, std::string(49, '0')},
                      PatternCase{{0}, "1" + std::string(48, '0')},
                      PatternCase{{7}, "08" + std::string(47, '0')},
                      PatternCase{{195}, std::string(48, '0') + "8"},
                      PatternCase{{196, 255}, std::string(49, '0')},  // beyond the block
                      PatternCase{{0, 1, 2, 3, 4, 10}, "F14" + std::string(46, '0')}));

TEST(RunLogFile, CreatesThenAppendsWithoutTruncating) {
  TempDir dir;
  const std::string path = dir.File("runs.log");
  AppendRunLog(path, [] { return std::string("first\r\n"); });
  AppendRunLog(path, [] { return std::string("second\r\n"); });
  EXPECT_EQ(test::ReadAll(path), "first\r\nsecond\r\n");
}

// The line must come back in the error although the file never opened, so the builder has to run
// even then and the caller still holds the run's result.
TEST(RunLogFile, ReportsAFileThatCannotBeOpenedAndKeepsTheLine) {
  TempDir dir;
  const std::string path = dir.File("missing-dir/runs.log");
  try {
    AppendRunLog(path, [] { return std::string("the line\r\n"); });
    FAIL() << "no error";
  } catch (const RunLogError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), "the line\r\n");
  }
}

TEST(RunLogFile, ProcessesSharingTheLogWriteOnlyWholeLines) {
  TempDir dir;
  const std::string path = dir.File("shared.log");
  constexpr int Writers = 2, Lines = 300;
  std::vector<pid_t> children;
  for (int w = 0; w < Writers; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < Lines; ++i) {
        // The growing count makes the lines differ in length, from one digit to twelve, so mixed
        // writes would not happen to line up.
        LogLineInputs in{true, w == 1, w, i % 100, 196, 1000000007LL * i, SlotSet{}};
        in.valueSet.Set(i % 196);
        AppendRunLog(path, [&] { return BuildLogLine(in, LocalNow()); });
      }
      // The child leaves without unwinding, so it neither goes on into the rest of the test run
      // nor runs the destructors and exit handlers it shares with the parent.
      _exit(0);
    }
    children.push_back(pid);
  }
  // Both writers must have ended before the log is read, or the final count could come up short.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::regex line(R"(.+ -?\d+ -?\d+ 196 \d+ [0-9A-F]{49})");
  const std::string all = test::ReadAll(path);
  std::string one;
  int count = 0;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find("\r\n", start);
    // Stopping here matters: npos + 2 wraps round to 1, and the loop would start over near the
    // beginning of the file.
    ASSERT_NE(end, std::string::npos) << "unterminated line at byte " << start;
    one = all.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(one, line)) << one;
    ++count;
    start = end + 2;
  }
  EXPECT_EQ(count, Writers * Lines);
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

using test::ReadAll;

struct CutShort {
  size_t reaches;  // bytes that reach the file before the write fails
  int error;       // errno of the failing write; 0: the write makes no progress
};

class RunLogCutShort : public ::testing::TestWithParam<CutShort> {};

// A write that fails part way (a full disk) leaves the log as it was, and the
// next line is appended cleanly after the earlier ones.
TEST_P(RunLogCutShort, LeavesTheLogAsItWas) {
  TempDir dir;
  const std::string path = dir.File("runs.log");
  const std::string before = "first line\r\n";
  dir.Write("runs.log", before);
  const CutShort cut = GetParam();
  bool failed = false;
  // The first call reports a short but successful write, so the append meets the failure only when
  // it comes back for the remaining bytes.
  const LogWriter failing = [&](int fd, const void* data, size_t bytes) -> ssize_t {
    if (!failed) {
      failed = true;
      return ::write(fd, data, std::min(bytes, cut.reaches));
    }
    if (cut.error == 0) return 0;
    errno = cut.error;
    return -1;
  };
  const std::string line = "a run's line of some length\r\n";
  try {
    AppendRunLog(
        path, [&] { return line; }, failing);
    FAIL() << "no error";
  } catch (const RunLogError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), line);
  }
  EXPECT_EQ(ReadAll(path), before);
  AppendRunLog(path, [] { return std::string("next\r\n"); });
  EXPECT_EQ(ReadAll(path), before + "next\r\n");
}

// The line is 29 bytes long, so no case lets it through whole; 28 leaves out just the final LF.
INSTANTIATE_TEST_SUITE_P(Writes, RunLogCutShort,
                         ::testing::Values(CutShort{10, ENOSPC}, CutShort{0, ENOSPC},
                                           CutShort{28, EIO}, CutShort{5, 0}));

struct LogEnd {
  std::string before;
  std::string after;  // once "line\r\n" is appended
};

class RunLogEnds : public ::testing::TestWithParam<LogEnd> {};

// A log whose last line was cut short by an earlier program gets CR LF before
// the new line, so the new line is never glued onto the fragment.
TEST_P(RunLogEnds, NewLineStartsALineOfItsOwn) {
  TempDir dir;
  const std::string path = dir.File("runs.log");
  dir.Write("runs.log", GetParam().before);
  AppendRunLog(path, [] { return std::string("line\r\n"); });
  EXPECT_EQ(ReadAll(path), GetParam().after);
}

// Only the full CR LF pair counts as a line end: a lone CR or a lone LF still gets the pair added,
// while an empty log gets nothing in front.
INSTANTIATE_TEST_SUITE_P(Ends, RunLogEnds,
                         ::testing::Values(LogEnd{"", "line\r\n"},
                                           LogEnd{"old\r\n", "old\r\nline\r\n"},
                                           LogEnd{"old\r\nfragm", "old\r\nfragm\r\nline\r\n"},
                                           LogEnd{"x", "x\r\nline\r\n"},
                                           LogEnd{"old\r", "old\r\r\nline\r\n"},
                                           LogEnd{"old\n", "old\n\r\nline\r\n"}));

TEST(RunLogCheck, CreatesAMissingLogEmpty) {
  TempDir dir;
  CheckRunLog(dir.File("runs.log"));
  EXPECT_EQ(ReadAll(dir.File("runs.log")), "");
}

class RunLogCheckFails : public ::testing::TestWithParam<const char*> {};

TEST_P(RunLogCheckFails, NamesTheFileAndTheReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("a-directory"));
  const std::string path = dir.File(GetParam());
  try {
    CheckRunLog(path);
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path + ": cannot open for writing: "), std::string::npos)
        << e.what();
  }
}

// The first place lacks its parent directory, which the check must not create; the second exists
// but is a directory, which cannot be opened for writing.
INSTANTIATE_TEST_SUITE_P(Places, RunLogCheckFails,
                         ::testing::Values("missing-dir/runs.log", "a-directory"));

}  // namespace
}  // namespace tovrel
