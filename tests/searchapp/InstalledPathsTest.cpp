// An installed search tool, in a directory its user cannot write (as /usr/bin
// is), keeps its run log in the user's data directory and reads the settings
// file of the user's configuration directory; run as another user (nobody)
// through setpriv, so the test needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

class InstalledPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    fs::permissions(dir_.Path(), fs::perms(0755));
    fs::create_directories(dir_.File("usr/bin"));
    fs::copy_file(MORVANE_EXE, dir_.File("usr/bin/morvane"));
    fs::create_directories(dir_.File("home"));
    ASSERT_EQ(chown(dir_.File("home").c_str(), Nobody, Nobody), 0);
  }

  // `morvane search` as nobody, with `environment` before the command; its
  // status, and what it printed in `output`.
  int SearchAsNobody(const std::string& environment, std::string& output) {
    return test::RunCommand("cd '" + dir_.File("home") +
                                "' && setpriv --reuid=65534 --regid=65534 --clear-groups env -i "
                                "PATH=/usr/bin:/bin " +
                                environment + " '" + dir_.File("usr/bin/morvane") +
                                "' search --runs 1 --cells 4 --seed 3 --workdir .",
                            output);
  }

  TempDir dir_;
};

struct LogCase {
  const char* name;
  std::string environment;  // relative paths are below the test's directory
  std::string log;          // where the run log is written
};

void PrintTo(const LogCase& c, std::ostream* out) {
  *out << c.name;
}

class InstalledLog : public InstalledPaths, public ::testing::WithParamInterface<LogCase> {};

TEST_P(InstalledLog, GoesToTheUsersDataDirectory) {
  std::string environment = GetParam().environment, output;
  for (size_t at; (at = environment.find("DIR/")) != std::string::npos;)
    environment.replace(at, 4, dir_.File(""));
  ASSERT_EQ(SearchAsNobody(environment, output), 0) << output;
  EXPECT_NE(output.find("logged"), std::string::npos) << output;
  EXPECT_EQ(test::ReadLines(dir_.File(GetParam().log)).size(), 1u) << output;
  EXPECT_FALSE(fs::exists(dir_.File("usr/bin/morvane.log")));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, InstalledLog,
    ::testing::Values(LogCase{"Home", "HOME=DIR/home", "home/.local/share/morvane/morvane.log"},
                      LogCase{"DataHome", "HOME=DIR/home XDG_DATA_HOME=DIR/home/data",
                              "home/data/morvane/morvane.log"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the executable's directory can be written, the log stays beside it.
TEST_F(InstalledPaths, LogStaysBesideAnExecutableWhoseDirectoryCanBeWritten) {
  ASSERT_EQ(chown(dir_.File("usr/bin").c_str(), Nobody, Nobody), 0);
  std::string output;
  ASSERT_EQ(SearchAsNobody("HOME=" + dir_.File("home"), output), 0) << output;
  EXPECT_EQ(test::ReadLines(dir_.File("usr/bin/morvane.log")).size(), 1u) << output;
  EXPECT_FALSE(fs::exists(dir_.File("home/.local")));
}

// The user's settings file is read when none lies beside the executable, and
// one beside the executable comes first.
TEST_F(InstalledPaths, SettingsComeFromTheUsersConfigurationWhenNoneIsBesideTheProgram) {
  fs::create_directories(dir_.File("home/.config/morvane"));
  dir_.Write("home/.config/morvane/morvane.ini", "[Limits]\nFromHome=1\n");
  std::string output;
  ASSERT_EQ(SearchAsNobody("HOME=" + dir_.File("home"), output), 0) << output;
  EXPECT_NE(output.find(dir_.File("home/.config/morvane/morvane.ini")), std::string::npos)
      << output;
  EXPECT_NE(output.find("FromHome"), std::string::npos) << output;

  dir_.Write("usr/bin/morvane.ini", "[Limits]\nBesideTheProgram=1\n");
  output.clear();
  ASSERT_EQ(SearchAsNobody("HOME=" + dir_.File("home"), output), 0) << output;
  EXPECT_NE(output.find("BesideTheProgram"), std::string::npos) << output;
  EXPECT_EQ(output.find("FromHome"), std::string::npos) << output;
}

}  // namespace
}  // namespace tovrel
