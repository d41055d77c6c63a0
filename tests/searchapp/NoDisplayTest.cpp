// Without a display the window cannot open: the program says so in one line
// that names the way out (xvfb-run, the sub-commands) and exits with status
// 1, whether no display is set or the one set has no server. A lone pattern
// file opens the window too; a lone word that names nothing never does. The
// window lives in a module loaded only when a window opens: the program loads
// no window toolkit library for its sub-commands, and a program whose module
// is missing says so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::ReadAll;
using test::TempDir;

struct DisplayCase {
  const char* name;
  const char* environment;  // env arguments
  const char* reason;       // what the line says about the display
};

class NoDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplay, OneLineAndStatus1) {
  TempDir dir;
  const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
  const int status =
      std::system(("cd '" + dir.Str() + "' && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                   GetParam().environment + " " MORVANE_EXE " >'" + out + "' 2>'" + err + "'")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = ReadAll(err);
  EXPECT_TRUE(std::regex_match(message, std::regex("morvane: [^\n]*\n"))) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_NE(message.find("xvfb-run"), std::string::npos) << message;
  EXPECT_NE(message.find("count, orphan, search, play, hunt"), std::string::npos) << message;
  EXPECT_EQ(ReadAll(out), "");
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(DisplayCase{"Unset", "-u DISPLAY",
                                                       "no display (DISPLAY is not set)"},
                                           DisplayCase{"NoServer", "DISPLAY=:32761",
                                                       "cannot connect to the display :32761"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WordCase {
  const char* name;
  const char* word;
  int status;
  const char* message;  // the start of the one line on standard error
};

class LoneWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(LoneWord, OpensTheWindowOnlyForAFileThatIsThere) {
  TempDir dir;
  dir.Write("glider.rle", "x = 3, y = 3\nbo$2bo$3o!\n");
  const std::string err = dir.File("err.txt");
  const int status = std::system(("cd '" + dir.Str() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                  "-u QT_QPA_PLATFORM " MORVANE_EXE " '" + GetParam().word +
                                  "' >/dev/null 2>'" + err + "'")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  const std::string message = ReadAll(err);
  EXPECT_TRUE(message.starts_with(GetParam().message)) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Words, LoneWord,
    ::testing::Values(
        WordCase{"APatternFile", "glider.rle", 1, "morvane: no display (DISPLAY is not set)"},
        WordCase{"AMissingFile", "nosuch.rle", 2, "morvane: \"nosuch.rle\": no such file\n"},
        WordCase{"AMissingPath", "./nosuch", 2, "morvane: \"./nosuch\": no such file\n"},
        WordCase{"AnUnknownWord", "frobnicate", 2,
                 "morvane: unknown sub-command \"frobnicate\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The libraries the dynamic loader maps for the program, listed as ldd lists
// them (the loader lists them instead of running the program).
TEST(WindowModule, TheProgramLoadsNoWindowToolkitLibrary) {
  TempDir dir;
  const std::string out = dir.File("libraries.txt");
  ASSERT_EQ(std::system(("LD_TRACE_LOADED_OBJECTS=1 " MORVANE_EXE " >'" + out + "'").c_str()), 0);
  const std::string libraries = ReadAll(out);
  EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}

TEST(WindowModule, AProgramWithoutItsModuleSaysSoWithStatus1) {
  TempDir dir;
  const std::string program = dir.File("morvane"), err = dir.File("err.txt");
  std::filesystem::copy_file(MORVANE_EXE, program);
  const int status = std::system(("'" + program + "' 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = ReadAll(err);
  EXPECT_TRUE(message.starts_with("morvane: cannot open the window: ")) << message;
  EXPECT_NE(message.find("morvane-window.so"), std::string::npos) << message;
  // The sub-commands run all the same.
  EXPECT_EQ(std::system(("'" + program + "' --version >/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace tovrel
