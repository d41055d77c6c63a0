// Settings read from the settings file: defaults, the buffer keys and the
// automatic runs' limits, and values that cannot be used as written reported
// and replaced by their defaults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "TestSupport.h"
#include "records/Global.h"

namespace tovrel::test {
namespace {

// Each test writes a small ini file, or puts something else at its path, inside its own TempDir,
// passes the path to LoadBufferSettings and checks the returned LoadedSettings. The checks cover
// the buffer settings, the run limits, the file state and the messages, so a value that falls back
// to its default must also be reported. Parameterised tables hold the file texts with their
// expected results: accepted values, rejected ones, lines that are not read, and run limits.
// Separate tests cover what depends on the path or the file itself: a missing file, a directory, a
// FIFO and the size limit. Each test has its own directory, so they need no order among
// themselves.
TEST(LoadBufferSettings, MissingFileGivesTheDefaults) {
  TempDir dir;
  const LoadedSettings loaded = LoadBufferSettings(dir.File("absent.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, 512);
  EXPECT_EQ(loaded.settings.MemoryBuffer, 0);
  EXPECT_EQ(loaded.settings.Capacity(), 512);
  EXPECT_TRUE(loaded.messages.empty());
}

TEST(LoadBufferSettings, ASettingsPathThatIsNotAFileIsReportedAndGivesTheDefaults) {
  TempDir dir;
  const LoadedSettings loaded = LoadBufferSettings(dir.Str());  // a directory
  EXPECT_EQ(loaded.settings.DiskBuffer, 512);
  EXPECT_EQ(loaded.settings.MemoryBuffer, 0);
  // An ASSERT, not an EXPECT, because the lines below index messages[0], which must not happen on
  // an empty list.
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_NE(loaded.messages[0].find(dir.Str()), std::string::npos) << loaded.messages[0];
  EXPECT_NE(loaded.messages[0].find("not a regular file"), std::string::npos) << loaded.messages[0];
}

// A settings file of `bytes` bytes: the buffer key, then comment lines.
std::string PaddedIni(size_t bytes) {
  // These two lines take 30 bytes, so the result has exactly `bytes` bytes only when at least 30
  // are asked for. Exponent 4 gives a buffer of 16, which a test can tell from the default 512.
  std::string text = "[Limits]\nDiskBufferExponent=4\n";
  while (text.size() < bytes) {
    // The last line is cut to what is left: for 1048576 bytes, 1048546 remain after the keys,
    // which makes 13106 lines of 80 and one of 66. The loop condition keeps the remainder at 1 or
    // more, so `line - 1` below cannot wrap around.
    const size_t line = std::min<size_t>(bytes - text.size(), 80);
    text += ";" + std::string(line - 1, 'x');
    // The newline replaces the last character instead of being appended, which keeps the line at
    // its planned length. If only one byte is left, the semicolon itself becomes the newline and
    // the file ends with an empty line.
    text.back() = '\n';
  }
  return text;
}

// Up to 1 MiB a settings file is read; one byte more and it is reported,
// named with its size, and the defaults are used.
TEST(LoadBufferSettings, AFileOver1MiBIsReportedAndNotRead) {
  TempDir dir;
  dir.Write("limit.ini", PaddedIni(MaxSettingsFileBytes));
  const LoadedSettings read = LoadBufferSettings(dir.File("limit.ini"));
  // 16 is 1 << 4, so the key was really read; 512 here would mean that the file was refused at
  // exactly the limit.
  EXPECT_EQ(read.settings.DiskBuffer, 16);
  // The streamed text is evaluated only when the expectation fails, which means that the list has
  // a first message.
  EXPECT_TRUE(read.messages.empty()) << read.messages.front();
  dir.Write("over.ini", PaddedIni(MaxSettingsFileBytes + 1));
  const LoadedSettings over = LoadBufferSettings(dir.File("over.ini"));
  // The buffer key stands at the very top of the file, yet it has no effect: an oversized file is
  // refused as a whole, not read up to the limit.
  EXPECT_EQ(over.settings.DiskBuffer, 512);
  EXPECT_EQ(over.file, SettingsFileState::Unreadable);
  ASSERT_EQ(over.messages.size(), 1u);
  EXPECT_NE(over.messages[0].find(dir.File("over.ini")), std::string::npos) << over.messages[0];
  EXPECT_NE(over.messages[0].find("1048577 bytes, more than the 1048576"), std::string::npos)
      << over.messages[0];
}

// One accepted file and the settings it must give. `disk` and `memory` are the resulting buffer
// values, not the exponents written in the text. `reserve` may be left out of a row: -1 is the
// setting's value when the file gives no DiskReserve, which differs from an explicit 0.
struct IniCase {
  const char* name;
  const char* text;
  int32_t disk, memory;
  int64_t reserve = -1;
};
class LoadValid : public ::testing::TestWithParam<IniCase> {};

TEST_P(LoadValid, ReadsTheLimitsSection) {
  const IniCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, c.disk);
  EXPECT_EQ(loaded.settings.MemoryBuffer, c.memory);
  EXPECT_EQ(loaded.settings.DiskReserveMiB, c.reserve);
  EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
}
// An exponent n gives 1 << n: 12 gives 4096, and $a, hexadecimal for 10, gives 1024. MemoryBuffer
// wins over MemoryBufferExponent unless it is zero or absent, so 300 beside exponent 12 stays 300,
// while 0 beside exponent 3 becomes 8. A memory exponent of 0 leaves the buffer at 0 and does not
// make it 1 << 0. MaxParents and Cells are known keys, so they raise no message although they
// change no buffer.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadValid,
    ::testing::Values(
        IniCase{"Empty", "", 512, 0},
        IniCase{"AllKeys", "[Limits]\nDiskBufferExponent=4\nMemoryBuffer=1000\n", 16, 1000},
        IniCase{"ExponentWhenNoMemoryBuffer", "[Limits]\nMemoryBufferExponent=12\n", 512, 4096},
        IniCase{"ExponentIgnoredBesideMemoryBuffer",
                "[Limits]\nMemoryBuffer=300\nMemoryBufferExponent=12\n", 512, 300},
        IniCase{"ExponentUsedWhenMemoryBufferIsZero",
                "[Limits]\nMemoryBuffer=0\nMemoryBufferExponent=3\n", 512, 8},
        IniCase{"ZeroExponentKeepsZero", "[Limits]\nMemoryBufferExponent=0\n", 512, 0},
        IniCase{"LargestExponents", "[Limits]\nDiskBufferExponent=25\nMemoryBufferExponent=25\n",
                1 << 25, 1 << 25},
        IniCase{"HexadecimalValues", "[Limits]\nDiskBufferExponent=$a\nMemoryBuffer=0x40\n", 1024,
                64},
        IniCase{"DiskReserve", "[Limits]\nDiskReserve=300\n", 512, 0, 300},
        IniCase{"DiskReserveZero", "[Limits]\nDiskReserve=0\n", 512, 0, 0},
        IniCase{"KeysTheWindowReads", "[Limits]\nMaxParents=100000\nCells=50\n", 512, 0},
        IniCase{"CaseAndSpacesIgnored", "[limits]\n  diskbufferexponent = 2 \r\n", 4, 0},
        IniCase{"CommentsSkipped", "; note\n[Limits]\n;MemoryBuffer=5\nMemoryBuffer=7\n", 512, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// One file with a single problem. `key` and `value` are text fragments that the message must
// contain; the repeated-key rows put a longer phrase and the count there instead. The numbers are
// the settings after the fallback, and other keys in the same file still count:
// DiskBufferExponent=3 gives 8 although the MemoryBuffer=-5 beside it is refused.
struct BadCase {
  const char* name;
  const char* text;
  const char* key;
  const char* value;
  int32_t disk, memory;
  int64_t reserve = -1;
};
class LoadOutOfRange : public ::testing::TestWithParam<BadCase> {};

TEST_P(LoadOutOfRange, IsReportedWithKeyAndValueAndTheDefaultIsUsed) {
  const BadCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, c.disk);
  EXPECT_EQ(loaded.settings.MemoryBuffer, c.memory);
  EXPECT_EQ(loaded.settings.DiskReserveMiB, c.reserve);
  // Exactly one message, so a bad value is neither reported twice nor accompanied by a complaint
  // about the valid keys beside it.
  ASSERT_EQ(loaded.messages.size(), 1u);
  const std::string& m = loaded.messages[0];
  EXPECT_NE(m.find(c.key), std::string::npos) << m;
  EXPECT_NE(m.find(c.value), std::string::npos) << m;
  EXPECT_NE(m.find("[Limits]"), std::string::npos) << m;
  // Whatever was accepted gives buffers whose byte sizes fit 32 bits.
  EXPECT_LE(int64_t(loaded.settings.Capacity()) * 32, INT32_MAX);
}
// Taken modulo 32, exponent 36 would pass as 4 and give 16, and -8 would pass as 24.
// MemoryBuffer=67108864 is 1 << 26, and 32 times that is 2^31, one more than INT32_MAX. Numbers
// beyond 64 bits must still be quoted digit for digit, so the message has to use the text as
// written. In the last row the repeat is found across two [Limits] headers and despite the
// different case.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadOutOfRange,
    ::testing::Values(
        BadCase{"DiskExponentTooLarge", "[Limits]\nDiskBufferExponent=30\nMemoryBuffer=64\n",
                "DiskBufferExponent", "30", 512, 64},
        BadCase{"DiskExponentNegative", "[Limits]\nDiskBufferExponent=-1\n", "DiskBufferExponent",
                "-1", 512, 0},
        BadCase{"MemoryBufferNegative", "[Limits]\nDiskBufferExponent=3\nMemoryBuffer=-5\n",
                "MemoryBuffer", "-5", 8, 0},
        BadCase{"MemoryBufferTooLarge", "[Limits]\nMemoryBuffer=67108864\n", "MemoryBuffer",
                "67108864", 512, 0},
        BadCase{"MemoryExponentTooLarge", "[Limits]\nMemoryBufferExponent=31\n",
                "MemoryBufferExponent", "31", 512, 0},
        // Exponents are never taken modulo 32.
        BadCase{"DiskExponent36", "[Limits]\nDiskBufferExponent=36\n", "DiskBufferExponent", "36",
                512, 0},
        BadCase{"DiskExponent40", "[Limits]\nDiskBufferExponent=40\n", "DiskBufferExponent", "40",
                512, 0},
        BadCase{"DiskExponent72", "[Limits]\nDiskBufferExponent=72\n", "DiskBufferExponent", "72",
                512, 0},
        BadCase{"DiskExponentMinus32", "[Limits]\nDiskBufferExponent=-32\n", "DiskBufferExponent",
                "-32", 512, 0},
        BadCase{"MemoryExponent56", "[Limits]\nMemoryBufferExponent=56\n", "MemoryBufferExponent",
                "56", 512, 0},
        BadCase{"MemoryExponentMinus8", "[Limits]\nMemoryBufferExponent=-8\n",
                "MemoryBufferExponent", "-8", 512, 0},
        // Values that are not whole numbers, or too large for any range.
        BadCase{"DiskExponentWord", "[Limits]\nDiskBufferExponent=abc\n", "DiskBufferExponent",
                "\"abc\"", 512, 0},
        BadCase{"DiskExponentEmpty", "[Limits]\nDiskBufferExponent=\n", "DiskBufferExponent",
                "\"\"", 512, 0},
        BadCase{"MemoryBufferTrailingText", "[Limits]\nMemoryBuffer=12abc\n", "MemoryBuffer",
                "12abc", 512, 0},
        BadCase{"MemoryBufferDoubleSign", "[Limits]\nMemoryBuffer=--5\n", "MemoryBuffer", "--5",
                512, 0},
        BadCase{"MemoryBufferHuge", "[Limits]\nMemoryBuffer=99999999999\n", "MemoryBuffer",
                "99999999999", 512, 0},
        BadCase{"MemoryBufferBeyond64Bits", "[Limits]\nMemoryBuffer=999999999999999999999999\n",
                "MemoryBuffer", "999999999999999999999999", 512, 0},
        BadCase{"DiskReserveNegative", "[Limits]\nDiskReserve=-1\n", "DiskReserve", "-1", 512, 0},
        BadCase{"DiskReserveWord", "[Limits]\nDiskReserve=lots\n", "DiskReserve", "lots", 512, 0},
        BadCase{"DiskReserveHuge", "[Limits]\nDiskReserve=99999999999\n", "DiskReserve",
                "99999999999", 512, 0},
        // A repeated key: the first value is used and named.
        BadCase{"RepeatedKey", "[Limits]\nMemoryBuffer=7\nMemoryBuffer=9\n",
                "MemoryBuffer = 7 is used", "2 times", 512, 7},
        BadCase{"RepeatedKeyOtherCase", "[Limits]\nDiskReserve=10\n[Limits]\ndiskreserve=20\n",
                "DiskReserve = 10 is used", "2 times", 512, 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadBufferSettings, EveryUnusableValueGetsItsOwnMessage) {
  TempDir dir;
  // Three keys but four messages: MemoryBuffer is both unusable and repeated, and each problem is
  // reported separately.
  dir.Write("morvane.ini",
            "[Limits]\nDiskBufferExponent=40\nMemoryBuffer=abc\nMemoryBuffer=5\n"
            "DiskReserve=\n");
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, 512);
  EXPECT_EQ(loaded.settings.MemoryBuffer, 0);
  // An empty value does not count as 0, which would be a valid reserve; the setting stays at -1.
  EXPECT_EQ(loaded.settings.DiskReserveMiB, -1);
  ASSERT_EQ(loaded.messages.size(), 4u);
  // The checks by index also fix the order of the messages: disk buffer, memory buffer, its
  // repetition, then the reserve.
  EXPECT_NE(loaded.messages[0].find("DiskBufferExponent = \"40\""), std::string::npos);
  // The first value is the one judged. The later MemoryBuffer=5 would be valid but does not step
  // in for it.
  EXPECT_NE(loaded.messages[1].find("MemoryBuffer = \"abc\""), std::string::npos);
  // The repeated key names what is used: its first value was unusable.
  EXPECT_NE(loaded.messages[2].find("the default 0 is used"), std::string::npos)
      << loaded.messages[2];
  EXPECT_NE(loaded.messages[3].find("DiskReserve = \"\""), std::string::npos);
}

// A line that is not read gets one message naming its line and what it
// holds, and changes no setting.
struct UnreadCase {
  const char* name;
  const char* text;
  // Each fragment must occur in the one message. MaxParents in the unknown-key row is not in the
  // file's text, so the message has to bring in that known key by itself.
  std::vector<const char*> mentions;
};
class LoadUnreadLine : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(LoadUnreadLine, IsReportedOnceAndIgnored) {
  const UnreadCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  // In each row the faulty line tries to set exponent 3, which would give 8 if it were applied.
  EXPECT_EQ(loaded.settings.DiskBuffer, 512);
  // Each file also holds a valid MemoryBuffer=64, which shows that reading goes on before and
  // after the faulty line.
  EXPECT_EQ(loaded.settings.MemoryBuffer, 64);
  ASSERT_EQ(loaded.messages.size(), 1u) << loaded.messages.front();
  const std::string& m = loaded.messages[0];
  EXPECT_NE(m.find(dir.File("morvane.ini")), std::string::npos) << m;
  for (const char* part : c.mentions) EXPECT_NE(m.find(part), std::string::npos) << m;
}
INSTANTIATE_TEST_SUITE_P(
    Files, LoadUnreadLine,
    ::testing::Values(UnreadCase{"UnknownKey",
                                 "[Limits]\nMemoryBuffer=64\nDiskBuferExponent=3\n",
                                 {"line 3", "\"DiskBuferExponent\"", "not known", "MaxParents"}},
                      UnreadCase{"KeyInAnotherSection",
                                 "[Other]\nDiskBufferExponent=3\n[Limits]\nMemoryBuffer=64\n",
                                 {"line 2", "\"DiskBufferExponent\"", "[Other]"}},
                      UnreadCase{"KeyBeforeAnySection",
                                 "DiskBufferExponent=3\n[Limits]\nMemoryBuffer=64\n",
                                 {"line 1", "\"DiskBufferExponent\"", "before any section"}},
                      UnreadCase{"LineWithoutEquals",
                                 "[Limits]\nMemoryBuffer=64\nDiskBufferExponent 3\n",
                                 {"line 3", "\"DiskBufferExponent 3\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO in the settings file's place is reported without being opened: the
// read would wait for a writer that never comes. Should the reader block, the
// test opens the FIFO for writing itself so that the suite does not hang.
TEST(LoadBufferSettings, AFifoIsReportedWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string fifo = dir.File("morvane.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The load runs on a thread of its own so that this one can watch it. Without std::launch::async
  // the call could be deferred, and wait_for would then never report it ready. The lambda refers
  // to `fifo`, which outlives the call because get() below waits for its end.
  auto loading = std::async(std::launch::async, [&] { return LoadBufferSettings(fifo); });
  // The 20 seconds are only an upper bound; the wait ends as soon as the load returns.
  if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // ADD_FAILURE records the failure without leaving the test, so the loop below can still
    // release the blocked thread.
    ADD_FAILURE() << "reading the settings waits on the FIFO";
    // Repeated because a single attempt may come at a moment when the reader does not have the
    // FIFO open.
    while (loading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      // With O_NONBLOCK this open fails at once when no reader is there, instead of blocking this
      // thread as well. When it succeeds, it lets a reader waiting in its own open go on.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // Closing the only writer gives the reader an end of file, so a read that waits for data
      // returns.
      if (writer >= 0) ::close(writer);
    }
  }
  const LoadedSettings loaded = loading.get();
  EXPECT_EQ(loaded.file, SettingsFileState::NotAFile);
  EXPECT_EQ(loaded.settings.DiskBuffer, 512);
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_NE(loaded.messages[0].find("not a regular file"), std::string::npos) << loaded.messages[0];
}

TEST(LoadBufferSettings, AQuotedValueIsShortAndEscaped) {
  TempDir dir;
  // The value is 5001 bytes long: one control byte, then 5000 letters. It is no number, so it has
  // to be quoted in a message.
  dir.Write("morvane.ini", "[Limits]\nMemoryBuffer=\x01" + std::string(5000, 'x') + "\n");
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  ASSERT_EQ(loaded.messages.size(), 1u);
  const std::string& m = loaded.messages[0];
  // The limit covers the whole message, so the 5001-byte value must have been cut.
  EXPECT_LT(m.size(), 400u) << m;
  // This looks for the four characters backslash, x, 0 and 1; the next check makes sure that the
  // raw byte itself is absent.
  EXPECT_NE(m.find("\\x01"), std::string::npos) << m;
  EXPECT_EQ(m.find('\x01'), std::string::npos) << m;
}

// The automatic runs' limits: the parent count that abandons a run and the
// spiral cells that complete it.
struct RunLimitsCase {
  const char* name;
  const char* text;
  int64_t maxParents;
  int32_t cells;
  const char* message;  // what the one message names; empty: no message
};
class LoadRunLimits : public ::testing::TestWithParam<RunLimitsCase> {};

TEST_P(LoadRunLimits, ReadsMaxParentsAndCells) {
  const RunLimitsCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  // Both limits are compared in every case, so a row with one unusable key also shows that the
  // other limit keeps its default.
  EXPECT_EQ(loaded.limits.MaxParents, c.maxParents);
  EXPECT_EQ(loaded.limits.Cells, c.cells);
  // Wrapped in a std::string so that the text is tested and not the pointer, which is not null
  // even for an empty literal.
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
  } else {
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_NE(loaded.messages[0].find(c.message), std::string::npos) << loaded.messages[0];
  }
}
// 196 is both the default and the largest accepted Cells, so 197 is the first value refused. A
// MaxParents of twenty nines exceeds the largest signed 64-bit number, about 9.2 * 10^18, and must
// be reported as out of range, not as something other than a whole number. The fragments with
// quotes pin the spelling of key and value in the message.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadRunLimits,
    ::testing::Values(
        RunLimitsCase{"Defaults", "[Limits]\nDiskBufferExponent=4\n", 100000000, 196, ""},
        RunLimitsCase{"Both", "[Limits]\nMaxParents=5000\nCells=40\n", 5000, 40, ""},
        RunLimitsCase{"Smallest", "[limits]\nmaxparents=1\ncells=1\n", 1, 1, ""},
        RunLimitsCase{"CellsZero", "[Limits]\nCells=0\n", 100000000, 196, "Cells = \"0\""},
        RunLimitsCase{"CellsBeyondTheSpiral", "[Limits]\nCells=197\n", 100000000, 196,
                      "Cells = \"197\" is out of range (1..196)"},
        RunLimitsCase{"MaxParentsZero", "[Limits]\nMaxParents=0\n", 100000000, 196,
                      "MaxParents = \"0\""},
        RunLimitsCase{"MaxParentsBeyond64Bits", "[Limits]\nMaxParents=99999999999999999999\n",
                      100000000, 196, "MaxParents = \"99999999999999999999\" is out of range"},
        RunLimitsCase{"MaxParentsWord", "[Limits]\nMaxParents=lots\n", 100000000, 196,
                      "MaxParents = \"lots\" is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel::test
