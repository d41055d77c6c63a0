/*
 * Checks the search command's output, exit status and run log, and how the program handles help,
 * version and unknown commands. Some tests call RunSearch in this process with string streams for
 * its output. Others start the built program through a shell command, where separate job processes
 * or the program's own exit status matter. Logs are read back line by line, and the parent count
 * in a line is compared with what Recount gives for the same line, so no expected counts are
 * stored for random runs. Tests that write files do so in a TempDir of their own, to which the log
 * and work directory options point.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "LoggedRuns.h"
#include "TestSupport.h"
#include "commands/SearchCommand.h"
#include "commands/SearchJobs.h"

namespace tovrel {
namespace {

using test::ParseLine;
using test::Recount;
using test::RunCommand;
using test::TempDir;

struct ShortSearch {
  std::vector<std::string> args;
};

class SearchLogsExactCounts : public ::testing::TestWithParam<ShortSearch> {};

TEST_P(SearchLogsExactCounts, EveryLoggedCountMatchesARecount) {
  // The locale belongs to the whole process, so it is set here rather than relying on what earlier
  // code left.
  std::setlocale(LC_ALL, "C");
  TempDir dir;
  std::vector<std::string> args = GetParam().args;
  // An empty settings file leaves every setting at its default, so only the options given here
  // shape the runs.
  dir.Write("empty.ini", "");
  args.insert(args.end(), {"--log", dir.File("runs.log"), "--workdir", dir.Str(), "--ini",
                           dir.File("empty.ini")});
  std::ostringstream out, err;
  ASSERT_EQ(RunSearch(args, out, err), 0) << err.str();
  std::ifstream log(dir.File("runs.log"), std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    // getline removes just the '\n', so a line written whole as "\r\n" still ends in '\r'. A
    // cut-off line stops the test before it is parsed.
    ASSERT_EQ(line.back(), '\r');
    const test::LoggedRun run = ParseLine(line);
    // An ASSERT, so that a pattern of another length never reaches Recount.
    ASSERT_EQ(run.pattern.size(), 49u);
    EXPECT_EQ(Recount(run), run.parents) << line;
  }
  // With an empty log the loop checks nothing and would pass. The number is not compared with
  // --runs, because an abandoned run writes no line.
  EXPECT_GT(lines, 0) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SearchLogsExactCounts,
    ::testing::Values(
        ShortSearch{{"--runs", "3", "--cells", "9", "--seed", "1", "--odds", "50"}},
        ShortSearch{{"--runs", "3", "--cells", "12", "--seed", "7", "--autocorrect"}},
        ShortSearch{{"--runs", "2", "--cells", "14", "--seed", "3", "--autocorrect",
                     "--randcorrect", "--from", "-20", "--odds", "30", "--blunder", "20"}},
        ShortSearch{{"--runs", "2", "--cells", "16", "--seed", "11", "--odds", "80"}}));

TEST(Search, PrintsOneSummaryLinePerRun) {
  std::setlocale(LC_ALL, "C");
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(
      RunSearch({"--runs", "4", "--cells", "10", "--seed", "2", "--odds", "60", "--max-parents",
                 "3000", "--log", dir.File("runs.log"), "--workdir", dir.Str()},
                out, err),
      0)
      << err.str();
  std::istringstream summary(out.str());
  int run = 0;
  for (std::string line; std::getline(summary, line);) {
    // Counted before the comparison, since the summaries number the runs from 1.
    ++run;
    // rfind with position 0 matches only at the start of the line: the third line must begin with
    // "run 3: ".
    EXPECT_EQ(line.rfind("run " + std::to_string(run) + ": ", 0), 0u) << line;
    // Either ending is accepted, as the limit of 3000 parents may stop a run early.
    EXPECT_TRUE(line.find("logged") != std::string::npos ||
                line.find("abandoned at step") != std::string::npos)
        << line;
  }
  EXPECT_EQ(run, 4);
}

// The settings file's [Limits] Cells and MaxParents are the defaults of
// --cells and --max-parents. Every cell OFF leaves 372, 2273 and 14066
// parents after the first three spiral cells.
struct SettingsLimitsCase {
  // Also the suffix of the test's name, so it must be unique and made of characters GoogleTest
  // allows there.
  const char* name;
  const char* settings;
  std::vector<std::string> args;
  // The whole expected standard output, without its final newline.
  const char* summary;
};
// GoogleTest finds this overload through the type's namespace and shows the case by name in its
// messages.
void PrintTo(const SettingsLimitsCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchSettingsLimits : public ::testing::TestWithParam<SettingsLimitsCase> {};

TEST_P(SearchSettingsLimits, AreTheDefaultsOfTheOptions) {
  TempDir dir;
  dir.Write("morvane.ini", GetParam().settings);
  // Odds of -99 turn every cell OFF, which makes the parent counts exact without a --seed.
  std::vector<std::string> args = {"--runs",    "1",
                                   "--odds",    "-99",
                                   "--log",     dir.File("runs.log"),
                                   "--ini",     dir.File("morvane.ini"),
                                   "--workdir", dir.Str()};
  // The fixed arguments leave out --cells and --max-parents, so the settings file decides unless
  // the case adds one of them.
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  std::ostringstream out, err;
  ASSERT_EQ(RunSearch(args, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), std::string(GetParam().summary) + "\n");
  EXPECT_EQ(err.str(), "");
}

// Steps are numbered from 0. With MaxParents=1000, step 0 leaves 372 parents and passes, and step
// 1 leaves 2273 and is abandoned. Raising the limit to 3000 lets 2273 pass, and step 2 stops at
// 14066. Without a limit in the file, three cells end at 14066 and two at 2273.
INSTANTIATE_TEST_SUITE_P(
    Files, SearchSettingsLimits,
    ::testing::Values(SettingsLimitsCase{"Cells",
                                         "[Limits]\nCells=3\n",
                                         {},
                                         "run 1: logged, 3 cells, 14066 parents"},
                      SettingsLimitsCase{"CellsOverridden",
                                         "[Limits]\nCells=3\n",
                                         {"--cells", "2"},
                                         "run 1: logged, 2 cells, 2273 parents"},
                      SettingsLimitsCase{"MaxParents",
                                         "[Limits]\nMaxParents=1000\nCells=3\n",
                                         {},
                                         "run 1: abandoned at step 1 (2273 parents)"},
                      SettingsLimitsCase{"MaxParentsOverridden",
                                         "[Limits]\nMaxParents=1000\nCells=3\n",
                                         {"--max-parents", "3000"},
                                         "run 1: abandoned at step 2 (14066 parents)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

TEST(SearchJobs, EachJobGetsItsOwnWorkDirectorySeedAndTheSharedLog) {
  SearchOptions options;
  options.workDir = "/w";
  options.logFile = "/l/runs.log";
  const std::vector<std::string> args = {"--jobs", "3",       "--workdir", "/w",    "--seed",
                                         "10",     "--cells", "9",         "--log", "x.log"};
  // For job 2 the seed is 10 + 2 = 12 and the directory is job-2 below the shared one. --jobs is
  // dropped, so a job does not start jobs itself. The log path comes from the options, not from
  // the "x.log" in the arguments.
  EXPECT_EQ(JobArguments(args, options, 2, 10),
            (std::vector<std::string>{"--cells", "9", "--workdir", "/w/job-2", "--seed", "12",
                                      "--log", "/l/runs.log", "--quiet-settings"}));
}

TEST(SearchJobs, TwoJobsAppendWholeLinesToOneLog) {
  TempDir dir;
  const std::string command = std::string(MORVANE_EXE) +
                              " search --jobs 2 --runs 3 --cells 9 --odds 50 --seed 5 --log " +
                              dir.File("runs.log") + " --workdir " + dir.Str();
  std::string output;
  ASSERT_EQ(RunCommand(command, output), 0) << output;
  // Each job and run is looked up anywhere in the output, because the order in which two processes
  // print is not fixed.
  for (int job = 1; job <= 2; ++job)
    for (int run = 1; run <= 3; ++run)
      EXPECT_NE(output.find("job " + std::to_string(job) + ": run " + std::to_string(run) + ": "),
                std::string::npos)
          << output;

  std::ifstream log(dir.File("runs.log"), std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    // Lines of the two processes mixed into each other would fail here, in parsing or in the
    // recount.
    ASSERT_EQ(line.back(), '\r') << line;
    EXPECT_EQ(Recount(ParseLine(line)), ParseLine(line).parents) << line;
  }
  // Two jobs of three runs each, none lost or abandoned.
  EXPECT_EQ(lines, 6);
}

// The search that starts the jobs reports the settings file's problems; the
// jobs, reading the same file, do not repeat them.
TEST(SearchJobs, SettingsProblemsAreReportedOnce) {
  TempDir dir;
  // The loop below searches for this key and this value exactly as spelled here, so both places
  // must change together.
  dir.Write("odd.ini", "[Limits]\nDiskBuferExponent=3\nMemoryBuffer=abc\n");
  const std::string command =
      std::string(MORVANE_EXE) + " search --jobs 3 --runs 1 --cells 4 --seed 5 --ini " +
      dir.File("odd.ini") + " --log " + dir.File("runs.log") + " --workdir " + dir.Str();
  std::string output;
  ASSERT_EQ(RunCommand(command, output), 0) << output;
  for (const char* key : {"\"DiskBuferExponent\"", "MemoryBuffer = \"abc\""}) {
    // Were the three jobs to report as well, the count would be up to 4: the parent's report and
    // one from each job.
    size_t count = 0;
    for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << key << "\n" << output;
  }
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// The parameter is a log path below the temporary directory: one in a directory that does not
// exist, one that is itself a directory.
class SearchUnusableLog : public ::testing::TestWithParam<const char*> {};

// A log that cannot be opened stops the search before any run is computed.
TEST_P(SearchUnusableLog, IsStatus1BeforeAnythingRuns) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("a-directory"));
  const std::string log = dir.File(GetParam());
  // Both ways of running are tried, the search by itself and the search that starts jobs.
  for (const char* jobs : {"1", "2"}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunSearch({"--runs", "2", "--cells", "3", "--jobs", jobs, "--log", log, "--workdir",
                         dir.Str()},
                        out, err),
              1);
    EXPECT_EQ(out.str(), "") << "--jobs " << jobs;
    EXPECT_NE(err.str().find(log), std::string::npos) << err.str();
  }
  // Not even the first job's work directory was made, so the log is tried before the jobs are set
  // up.
  EXPECT_FALSE(std::filesystem::exists(dir.File("job-1")));
}

INSTANTIATE_TEST_SUITE_P(Places, SearchUnusableLog,
                         ::testing::Values("missing-dir/runs.log", "a-directory"));

// Abandoned runs do not count as a failure, so the status is still 0.
TEST(Search, CreatesAMissingLogBeforeTheFirstRun) {
  TempDir dir;
  std::ostringstream out, err;
  // Every run is abandoned, so nothing is written; the log exists all the same.
  ASSERT_EQ(RunSearch({"--runs", "1", "--cells", "5", "--max-parents", "0", "--log",
                       dir.File("runs.log"), "--workdir", dir.Str()},
                      out, err),
            0)
      << err.str();
  EXPECT_TRUE(std::filesystem::exists(dir.File("runs.log")));
}

// A log whose writes fail (a full disk) is reported in every run's summary,
// and the search's status tells that runs were lost.
TEST(Search, RunsWhoseLinesWereNotWrittenSayNotLoggedAndStatusIs1) {
  TempDir dir;
  std::ostringstream out, err;
  // On Linux /dev/full can be opened but refuses every write for lack of space, so the search gets
  // past opening its log and fails only when it writes a line.
  EXPECT_EQ(RunSearch({"--runs", "2", "--cells", "3", "--seed", "1", "--log", "/dev/full",
                       "--workdir", dir.Str()},
                      out, err),
            1);
  std::istringstream summary(out.str());
  int runs = 0;
  for (std::string line; std::getline(summary, line); ++runs)
    EXPECT_NE(line.find("not logged"), std::string::npos) << line;
  // The search goes on to the second run after the first one's line was lost.
  EXPECT_EQ(runs, 2);
}

struct CommandCase {
  // Empty for the program itself, without a sub-command.
  std::string command;
  std::string usageStart;  // what the --help text starts with
};

class CommandHelp : public ::testing::TestWithParam<CommandCase> {};

// Every command answers --help with its usage and --version with the
// program's version, both on standard output with status 0.
TEST_P(CommandHelp, AndVersionExitWithStatus0) {
  const std::string base = std::string(MORVANE_EXE) + " " + GetParam().command;
  std::string help, version;
  EXPECT_EQ(RunCommand(base + " --help", help), 0) << help;
  EXPECT_EQ(help.rfind(GetParam().usageStart, 0), 0u) << help;
  EXPECT_EQ(RunCommand(base + " --version", version), 0) << version;
  // regex_match must cover the whole output, so any text besides the version line fails.
  EXPECT_TRUE(std::regex_match(version, std::regex("morvane [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version;
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandHelp,
                         ::testing::Values(CommandCase{"", "usage: morvane "},
                                           CommandCase{"count", "usage: morvane count"},
                                           CommandCase{"search", "usage: morvane search"},
                                           CommandCase{"play", "usage: morvane play"}));

// A sub-command the program does not know is named on stderr, above the
// usage, with status 2 and nothing on standard output.
class UnknownSubCommand : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownSubCommand, GivesTheUsageAndStatus2) {
  TempDir dir;
  std::string output;
  // Standard error to a file of its own, standard output to `output`.
  const int status = RunCommand("{ " + std::string(MORVANE_EXE) + " " + GetParam() + " 2>" +
                                    dir.File("err") + " </dev/null; }",
                                output);
  // RunCommand's result is a wait status; WEXITSTATUS means something only when the process exited
  // normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(output, "");
  const std::string err = test::ReadAll(dir.File("err"));
  // The first word of the parameter: "count2 x.rle" gives "count2". Without a space, find returns
  // npos and substr keeps the whole text.
  const std::string word = std::string(GetParam()).substr(0, std::string(GetParam()).find(' '));
  EXPECT_EQ(err.rfind("morvane: unknown ", 0), 0u) << err;
  // The words between "unknown" and the quoted name are left open, while the usage must follow on
  // the very next line.
  EXPECT_NE(err.find(" \"" + word + "\"\nusage: morvane "), std::string::npos) << err;
}

// "Count" shows that names are case-sensitive, and "count2" that a known name at the start is not
// enough.
INSTANTIATE_TEST_SUITE_P(Names, UnknownSubCommand,
                         ::testing::Values("frobnicate", "Count", "--frobnicate", "count2 x.rle"));

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

TEST(Search, RunsThatFailOnAWorkFileMakeStatus1) {
  TempDir dir;
  // Directories already hold the work files' names, so opening those names for writing fails.
  for (const char* name : {"workfile1.tmp", "workfile2.tmp", "workfile3.tmp"})
    std::filesystem::create_directory(dir.File(name));
  std::ostringstream out, err;
  // Cells, odds and seed matter: at least one of the two runs must grow enough to need a work
  // file.
  EXPECT_EQ(RunSearch({"--runs", "2", "--cells", "12", "--odds", "50", "--seed", "4", "--log",
                       dir.File("runs.log"), "--workdir", dir.Str()},
                      out, err),
            1);
  EXPECT_NE(out.str().find("(work file failure)"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tovrel
