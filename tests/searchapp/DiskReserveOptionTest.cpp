// --disk-reserve on the commands that write work files: a reserve larger than
// any disk makes the first transfer to a work file fail as a full disk would,
// with the directory and the reserve in the message, and nothing left behind;
// the option overrides the settings file's reserve either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "BruteForce.h"
#include "LoggedRuns.h"
#include "TestSupport.h"
#include "commands/CountCommand.h"
#include "commands/PlayCommand.h"
#include "commands/SearchCommand.h"

namespace tovrel {
namespace {

using test::TempDir;

// Runs one command in `dir` with the extra arguments; returns its status.
using Command = std::function<int(const TempDir& dir, const std::vector<std::string>& extra,
                                  std::ostream& out, std::ostream& err)>;

struct ReserveCase {
  std::string name;
  Command run;
};

int Count(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
          std::ostream& err) {
  dir.Write("p.rle", "x = 3, y = 3\n3o$obo$3o!\n");
  std::vector<std::string> args = {"--engine", "records", "--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(dir.File("p.rle"));
  return RunCount(args, out, err);
}

int Play(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
         std::ostream& err) {
  std::istringstream clicks("21 21 on\n22 21 on\n23 21 on\n21 22 off\n");
  std::vector<std::string> args = {"--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunPlay(args, clicks, out, err);
}

int Search(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
           std::ostream& err) {
  std::vector<std::string> args = {"--runs",    "1",      "--cells", "12",
                                   "--seed",    "3",      "--log",   dir.File("runs.log"),
                                   "--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunSearch(args, out, err);
}

class DiskReserveOption : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(DiskReserveOption, AReserveBeyondTheDiskFailsTheWorkFilesAndLeavesNoneBehind) {
  TempDir dir;
  std::ostringstream out, err;
  EXPECT_EQ(GetParam().run(dir, {"--disk-reserve", "2147483647"}, out, err), 1)
      << out.str() << err.str();
  const std::string all = out.str() + err.str();
  EXPECT_NE(all.find("reserved"), std::string::npos) << all;
  EXPECT_NE(all.find(std::filesystem::canonical(dir.Path()).string()), std::string::npos) << all;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_P(DiskReserveOption, ABadReserveIsStatus2) {
  for (const char* bad : {"-1", "abc", "", "2147483648"}) {
    TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(GetParam().run(dir, {"--disk-reserve", bad}, out, err), 2) << bad;
    EXPECT_NE(err.str().find("--disk-reserve"), std::string::npos) << err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, DiskReserveOption,
                         ::testing::Values(ReserveCase{"count", Count}, ReserveCase{"play", Play},
                                           ReserveCase{"search", Search}),
                         [](const auto& info) { return info.param.name; });

// The commands run as the real program copied beside a settings file of its
// own, which keeps one record of each list in memory so that every further
// parent goes to a work file, and which sets a reserve of its own.
struct SettingsCase {
  std::string name;
  // The command line after the program's name, for files in `dir`.
  std::function<std::string(const TempDir& dir)> command;
  // The parent count the command reports, read from its output or its log.
  std::function<int64_t(const TempDir& dir, const std::string& output)> parents;
  std::vector<test::Target> cells;  // the decided cells, for the brute-force count
};

std::string ProgramBeside(const TempDir& dir, int64_t settingsReserveMiB) {
  const std::string program = dir.File("morvane");
  std::filesystem::copy_file(MORVANE_EXE, program);
  dir.Write("morvane.ini", "[Limits]\nDiskBufferExponent=0\nMemoryBuffer=1\nDiskReserve=" +
                               std::to_string(settingsReserveMiB) + "\n");
  return program;
}

int64_t LastNumberAfter(const std::string& output, const std::string& label) {
  const size_t at = output.rfind(label);
  return at == std::string::npos ? -1 : std::stoll(output.substr(at + label.size()));
}

const std::vector<test::Target> Clicked = {{21, 21, 1}, {22, 21, 1}, {23, 21, 1}, {21, 22, 0}};

SettingsCase CountCase() {
  return {"count",
          [](const TempDir& dir) {
            dir.Write("p.rle", "x = 3, y = 3\n3o$obo$3o!\n");
            return "count --engine records --workdir " + dir.Str() + " " + dir.File("p.rle");
          },
          [](const TempDir&, const std::string& out) { return LastNumberAfter(out, "parents: "); },
          {{0, 0, 1},
           {1, 0, 1},
           {2, 0, 1},
           {0, 1, 1},
           {1, 1, 0},
           {2, 1, 1},
           {0, 2, 1},
           {1, 2, 1},
           {2, 2, 1}}};
}

SettingsCase PlayCase() {
  return {"play",
          [](const TempDir& dir) {
            dir.Write("clicks", "21 21 on\n22 21 on\n23 21 on\n21 22 off\n");
            return "play --workdir " + dir.Str() + " " + dir.File("clicks");
          },
          [](const TempDir&, const std::string& out) {
            return LastNumberAfter(out, "21 22 off decided ");
          },
          Clicked};
}

// Six cells of the spiral, all ON with these odds.
SettingsCase SearchCase() {
  std::vector<test::Target> spiral;
  for (const auto& [col, row] :
       {std::pair{21, 21}, {22, 21}, {22, 20}, {21, 20}, {20, 20}, {20, 21}})
    spiral.push_back({col, row, 1});
  return {"search",
          [](const TempDir& dir) {
            return "search --runs 1 --cells 6 --odds 99 --seed 3 --log " + dir.File("runs.log") +
                   " --workdir " + dir.Str();
          },
          [](const TempDir& dir, const std::string&) {
            const std::vector<std::string> lines = test::ReadLines(dir.File("runs.log"));
            return lines.size() == 1 ? test::ParseLine(lines[0]).parents : -1;
          },
          spiral};
}

class ReserveOverSettings : public ::testing::TestWithParam<SettingsCase> {};

// The settings file's reserve applies without the option, and the option
// overrides it both ways: a reserve beyond any disk fails the first transfer
// to a work file, none lets the work files take every parent past the one
// held in memory, and the count stays exact.
TEST_P(ReserveOverSettings, TheOptionOverridesTheSettingsFile) {
  const SettingsCase& c = GetParam();
  const int64_t expected = test::BruteForceParents(c.cells);
  ASSERT_GT(expected, 2) << "one parent per list is held in memory; the rest must spill";
  const struct {
    int64_t settings;
    std::string option;
    bool fits;
  } runs[] = {{2147483647, "", false},
              {2147483647, " --disk-reserve 0", true},
              {0, " --disk-reserve 2147483647", false},
              {0, "", true}};
  for (const auto& run : runs) {
    TempDir dir;
    const std::string program = ProgramBeside(dir, run.settings);
    std::string output;
    const int status = test::RunCommand(program + " " + c.command(dir) + run.option, output);
    SCOPED_TRACE("DiskReserve=" + std::to_string(run.settings) + run.option + "\n" + output);
    if (run.fits) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(c.parents(dir, output), expected);
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(output.find("reserved"), std::string::npos);
    }
    EXPECT_TRUE(test::WorkFilesIn(dir).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, ReserveOverSettings,
                         ::testing::Values(CountCase(), PlayCase(), SearchCase()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tovrel
