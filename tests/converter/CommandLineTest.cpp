#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "LogFixtures.h"

namespace quibbet {
namespace {

namespace fs = std::filesystem;
using testing::Cell;
using testing::RunLine;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("quibbet-cli-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteLog(const std::vector<std::string>& lines) {
    const std::string path = (dir_ / "run.log").string();
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCommandLine(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

const std::string NineCells = [] {
  RunLine run;
  run.cells = 9;
  run.parents = 12;
  run.on = {{21, 21}, {22, 21}, {20, 20}};
  return testing::LogLineText(run);
}();

TEST_F(CommandLineTest, ShowPrintsTheBoxAndTheLabelTexts) {
  const std::string log = WriteLog({"", NineCells});
  ASSERT_EQ(Run({"show", log, "--line", "2"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "o..\n.oo\n...\n3x3\nCells count: 9\nON count: 3\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CommandLineTest, ExportChoosesTheFormat) {
  const std::string log = WriteLog({NineCells});
  const std::string lif = (dir_ / "a.lif").string(), rle = (dir_ / "b.rle").string(),
                    forced = (dir_ / "c.txt").string();
  ASSERT_EQ(Run({"export", log, "--line", "1", "-o", lif}), 0) << err_.str();
  ASSERT_EQ(Run({"export", log, "--line", "1", "-o", rle}), 0) << err_.str();
  ASSERT_EQ(Run({"export", log, "--format", "rle", "--line", "1", "-o", forced}), 0) << err_.str();
  EXPECT_NE(ReadFile(lif).find("#P 0 0\r\no..\r\n.oo\r\n...\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(rle).find("x = 3, y = 3, rule = B3/S23\r\no$b2o!\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(forced), ReadFile(rle));
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "{log}" and "{dir}" are replaced
  int status;
  std::string message;  // part of the one-line message
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandLineErrorTest : public CommandLineTest,
                             public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandLineErrorTest, ReportsOneLineAndWritesNothing) {
  const std::string log = WriteLog({NineCells, "05.01.2024 22:15:03 AR 30 60 9 12 0F", ""});
  auto fill = [&](std::string s) {
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{log}", log}, {"{dir}", dir_.string()}})
      for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
  };
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) args.push_back(fill(a));
  EXPECT_EQ(Run(args), GetParam().status);
  const std::string err = err_.str();
  EXPECT_NE(err.find(fill(GetParam().message)), std::string::npos) << err;
  EXPECT_EQ(err.rfind("quibbet: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_FALSE(fs::exists(dir_ / "out.lif"));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, CommandLineErrorTest,
    ::testing::Values(
        ErrorCase{"MissingLog",
                  {"show", "{dir}/missing.log", "--line", "1"},
                  2,
                  "cannot read {dir}/missing.log: "},
        ErrorCase{"LogIsADirectory",
                  {"show", "{dir}", "--line", "1"},
                  2,
                  "cannot read {dir}: it is a directory"},
        ErrorCase{"LineBeyondTheEnd",
                  {"export", "{log}", "--line", "4", "-o", "{dir}/out.lif"},
                  2,
                  "{log} has 3 lines, there is no line 4"},
        ErrorCase{"NotALogLine",
                  {"export", "{log}", "--line", "2", "-o", "{dir}/out.lif"},
                  2,
                  "{log} line 2: the pattern field has 2 characters instead of 49"},
        ErrorCase{"EmptyLine",
                  {"export", "{log}", "--line", "3", "-o", "{dir}/out.lif"},
                  2,
                  "{log} line 3: the line is empty"},
        ErrorCase{"LineZero",
                  {"show", "{log}", "--line", "0"},
                  2,
                  "--line takes a line number from 1, not \"0\""},
        ErrorCase{"NoLine", {"show", "{log}"}, 2, "no line given"},
        ErrorCase{"UnknownFormat",
                  {"export", "{log}", "--line", "1", "--format", "gif", "-o", "{dir}/out.lif"},
                  2,
                  "--format takes lif or rle, not \"gif\""},
        ErrorCase{"NoOutput", {"export", "{log}", "--line", "1"}, 2, "no output file given"},
        ErrorCase{"UnknownCommand", {"convert", "{log}"}, 2, "unknown sub-command \"convert\""},
        ErrorCase{"OutputDirectoryMissing",
                  {"export", "{log}", "--line", "1", "-o", "{dir}/none/out.lif"},
                  1,
                  "cannot write {dir}/none/out.lif: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines in the exact form of the run log, from full and partial runs with
// every mode combination, exported as RLE and read back: the RLE cells, placed
// at the box's board position, are exactly the run's ON cells.
TEST_F(CommandLineTest, RunLogLinesSurviveAnRleRoundTrip) {
  std::mt19937 random(7);
  auto runOf = [&](int cells, bool a, bool r, const std::string& when, std::set<Cell> extra) {
    RunLine run;
    run.cells = cells;
    run.autoCorrect = a;
    run.randCorrect = r;
    run.dateTime = when;
    run.parents = cells == 196 ? 0 : 3 * cells;
    for (const Cell& c : testing::SpiralCells(cells))
      if (random() % 2) run.on.insert(c);
    run.on.insert(extra.begin(), extra.end());
    return run;
  };
  const std::vector<RunLine> runs = {
      runOf(196, true, true, "05.01.2024 22:15:03", {}),
      runOf(196, false, false, "05.01.2024", {}),
      runOf(2, true, true, "05.01.2024 22:15:04", {{21, 21}, {22, 21}}),
      runOf(31, false, false, "05.01.2024 22:15:05", {{24, 18}}),
      runOf(92, true, false, "05.01.2024 22:15:06", {{26, 16}}),
      runOf(184, false, true, "1/5/2024 10:15:07 PM", {{28, 14}}),
  };
  std::vector<std::string> lines;
  for (const RunLine& run : runs) lines.push_back(testing::LogLineText(run));
  const std::string log = WriteLog(lines);

  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    const std::string out = (dir_ / ("line" + std::to_string(i + 1) + ".rle")).string();
    ASSERT_EQ(Run({"export", log, "--line", std::to_string(i + 1), "-o", out}), 0) << err_.str();
    const testing::RleFile rle = testing::ReadRle(ReadFile(out));
    const Cell origin = testing::BoxOrigin(runs[i].cells);
    std::set<Cell> board;
    for (const Cell& c : rle.live) {
      EXPECT_LT(c.first, rle.w);
      EXPECT_LT(c.second, rle.h);
      board.insert({c.first + origin.first, c.second + origin.second});
    }
    EXPECT_EQ(board, runs[i].on);
  }
}

// The sub-commands must work on a machine without any display.
TEST_F(CommandLineTest, ProgramRunsWithoutDisplay) {
  const std::string log = WriteLog({NineCells});
  const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  int status = std::system(
      (env + QUIBBET_EXE " show '" + log + "' --line 1 >'" + out + "' 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(out), "o..\n.oo\n...\n3x3\nCells count: 9\nON count: 3\n");

  status = std::system((env + QUIBBET_EXE " show '" + log + "' --line 2 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(err), "quibbet: " + log + " has 1 lines, there is no line 2\n");
}

}  // namespace
}  // namespace quibbet
