// Buffer settings read from the settings file: defaults, the three keys, and
// values out of range reported and replaced by their defaults.
#include <gtest/gtest.h>

#include "Global.h"
#include "TestSupport.h"

namespace tovrel::test {
namespace {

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
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_NE(loaded.messages[0].find(dir.Str()), std::string::npos) << loaded.messages[0];
  EXPECT_NE(loaded.messages[0].find("not a regular file"), std::string::npos)
      << loaded.messages[0];
}

struct IniCase {
  const char* name;
  const char* text;
  int32_t disk, memory;
};
class LoadValid : public ::testing::TestWithParam<IniCase> {};

TEST_P(LoadValid, ReadsTheLimitsSection) {
  const IniCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, c.disk);
  EXPECT_EQ(loaded.settings.MemoryBuffer, c.memory);
  EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
}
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
        IniCase{"ExponentTakenModulo32", "[Limits]\nDiskBufferExponent=36\n", 16, 0},
        IniCase{"OtherSectionIgnored", "[Other]\nDiskBufferExponent=3\n[Limits]\nMemoryBuffer=64\n",
                512, 64},
        IniCase{"CaseAndSpacesIgnored", "[limits]\n  diskbufferexponent = 2 \r\n", 4, 0},
        IniCase{"NotAnIntegerGivesTheDefault",
                "[Limits]\nDiskBufferExponent=four\nMemoryBuffer=12abc\n", 512, 0},
        IniCase{"CommentsSkipped", "; note\n[Limits]\n;MemoryBuffer=5\nMemoryBuffer=7\n", 512, 7}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  const char* key;
  const char* value;
  int32_t disk, memory;
};
class LoadOutOfRange : public ::testing::TestWithParam<BadCase> {};

TEST_P(LoadOutOfRange, IsReportedWithKeyAndValueAndTheDefaultIsUsed) {
  const BadCase c = GetParam();
  TempDir dir;
  dir.Write("morvane.ini", c.text);
  const LoadedSettings loaded = LoadBufferSettings(dir.File("morvane.ini"));
  EXPECT_EQ(loaded.settings.DiskBuffer, c.disk);
  EXPECT_EQ(loaded.settings.MemoryBuffer, c.memory);
  ASSERT_EQ(loaded.messages.size(), 1u);
  const std::string& m = loaded.messages[0];
  EXPECT_NE(m.find(c.key), std::string::npos) << m;
  EXPECT_NE(m.find(c.value), std::string::npos) << m;
  // Whatever was accepted gives buffers whose byte sizes fit 32 bits.
  EXPECT_LE(int64_t(loaded.settings.Capacity()) * 32, INT32_MAX);
}
INSTANTIATE_TEST_SUITE_P(
    Files, LoadOutOfRange,
    ::testing::Values(BadCase{"DiskExponentTooLarge",
                              "[Limits]\nDiskBufferExponent=30\nMemoryBuffer=64\n",
                              "DiskBufferExponent", "30", 512, 64},
                      BadCase{"DiskExponentNegative", "[Limits]\nDiskBufferExponent=-1\n",
                              "DiskBufferExponent", "-1", 512, 0},
                      BadCase{"MemoryBufferNegative",
                              "[Limits]\nDiskBufferExponent=3\nMemoryBuffer=-5\n", "MemoryBuffer",
                              "-5", 8, 0},
                      BadCase{"MemoryBufferTooLarge", "[Limits]\nMemoryBuffer=67108864\n",
                              "MemoryBuffer", "67108864", 512, 0},
                      BadCase{"MemoryExponentTooLarge", "[Limits]\nMemoryBufferExponent=31\n",
                              "MemoryBufferExponent", "31", 512, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel::test
