// Without a display the window cannot open: the program says so in one line
// that names the way out (xvfb-run, the sub-commands) and exits with status
// 1, whether no display is set or the one set has no server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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

}  // namespace
}  // namespace tovrel
