/*
 * Checks the quibbet command line by its exit status, its output and error text, and what it
 * leaves on disk. The tests of reading, exporting and refusing call RunCommandLine inside the test
 * process, with string streams for standard output and error, while those about a missing display
 * start the built program through the shell. The fixture gives a test its own directory, and the
 * tables below run one test body over many inputs. Bad arguments and unreadable logs must give
 * status 2, output that cannot be written status 1. Some tests change process-wide state (standard
 * input, the file size limit, the current directory) and put it back, so they cannot share a
 * process with tests running at the same time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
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

// A derived fixture that overrides TearDown has to call this one, or its directory stays behind.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterized test's name holds a slash, as in "IsRefusedWithTheReason/Fifo", which would
    // otherwise be taken as a subdirectory.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps two runs of the test program at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("quibbet-cli-" + std::to_string(::getpid()) + "-" + name);
    // A killed run can leave its directory behind and its process id can come round again; old
    // files would then upset the tests that list the directory.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Ends the given lines with CR LF, so an empty string makes an empty line and three strings make
  // a log of three lines. The stream closes on return, so the text is on disk before the path is
  // used.
  std::string WriteLog(const std::vector<std::string>& lines) {
    const std::string path = (dir_ / "run.log").string();
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }

  // Reads the bytes unchanged, so expectations can spell out CR LF. A file that cannot be opened
  // reads as empty text and raises no error.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Empties both streams first, so they hold the text of the last call alone; a test that compares
  // two calls has to keep the first one's text elsewhere.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCommandLine(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

// A log line whose nine decided cells form a 3x3 box with three ON, drawn in the expectations
// below as "o..", ".oo" and "...".
const std::string NineCells = testing::NineCellLine();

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
  // The first two exports leave the format to the ending of the file name; the third has the
  // ending .txt and names the format itself.
  ASSERT_EQ(Run({"export", log, "--line", "1", "-o", lif}), 0) << err_.str();
  ASSERT_EQ(Run({"export", log, "--line", "1", "-o", rle}), 0) << err_.str();
  ASSERT_EQ(Run({"export", log, "--format", "rle", "--line", "1", "-o", forced}), 0) << err_.str();
  EXPECT_NE(ReadFile(lif).find("#P 0 0\r\n*..\r\n.**\r\n...\r\n"), std::string::npos);
  // Row "o.." is written as "o" and row ".oo" as "b2o". The OFF cells that end a row and the empty
  // third row are left out, so only the header's y = 3 tells of that row.
  EXPECT_NE(ReadFile(rle).find("x = 3, y = 3, rule = B3/S23\r\no$b2o!\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(forced), ReadFile(rle));
}

// One bad command line and its expected result. The name becomes part of the test's name, so it
// must be unique in its table and made of letters and digits.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "{log}" and "{dir}" are replaced
  int status;
  std::string message;  // part of the one-line message
};
// googletest finds this overload through the parameter's namespace and prints the name; without it
// a failure would show the struct as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandLineErrorTest : public CommandLineTest,
                             public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandLineErrorTest, ReportsOneLineAndWritesNothing) {
  const std::string log = WriteLog({NineCells, "05.01.2024 22:15:03 AR 30 60 9 12 0F", ""});
  // Puts the real paths in place of the placeholders, in the arguments and in the expected message
  // alike. The inner loop searches again from the start after a replacement, so it ends only as
  // long as a path does not contain its own placeholder.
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
  // With position 0, rfind only looks at the start of the text, so this asks whether the message
  // begins with the program's name.
  EXPECT_EQ(err.rfind("quibbet: ", 0), 0u) << err;
  // The first line break must also be the last character, which makes the message exactly one
  // line. For empty text both sides wrap to the same largest value and compare equal; the prefix
  // check above is what catches a missing message.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  // Matters for the case with an argument of 100000 digits, which must not be echoed in full.
  EXPECT_LT(err.size(), 400u) << err;
  EXPECT_FALSE(fs::exists(dir_ / "out.lif"));
}

// Expected messages are matched as a part of the text, so those ending in a line break also pin
// its end: 100000 nines must come out as 40 nines and "..." with nothing after the closing quote.
// In the control byte case ESC becomes \x1B, the byte E4 becomes \xE4 and the quote gets a
// backslash, so the terminal never receives the raw bytes.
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
        ErrorCase{"HugeArgumentIsCut",
                  {"show", "{log}", "--line", std::string(100000, '9')},
                  2,
                  "--line takes a line number from 1, not \"" + std::string(40, '9') + "...\"\n"},
        ErrorCase{
            "ControlBytesAreEscaped",
            {"export", "{log}", "--line", "1", "--format", "\x1b[31m\xE4\"", "-o", "{dir}/out.lif"},
            2,
            "--format takes lif or rle, not \"\\x1B[31m\\xE4\\\"\"\n"},
        ErrorCase{"UnknownCommand", {"convert", "{log}"}, 2, "unknown sub-command \"convert\""},
        ErrorCase{"HelpOnAnUnknownCommand",
                  {"help", "convert"},
                  2,
                  "quibbet: help: unknown sub-command \"convert\" (there are export and show)\n"},
        ErrorCase{"HelpOnTwoCommands",
                  {"help", "export", "show"},
                  2,
                  "quibbet: help takes one sub-command, export or show\n"},
        ErrorCase{"DeviceAsLog",
                  {"show", "/dev/zero", "--line", "1"},
                  2,
                  "cannot read /dev/zero: it is a character device, not a regular file"},
        // A first word that looks like a path names a file, not a sub-command.
        ErrorCase{"MissingLogAlone", {"nosuch.log"}, 2, "\"nosuch.log\": no such file"},
        ErrorCase{"MissingLogInADirectory", {"./nosuch"}, 2, "\"./nosuch\": no such file"},
        ErrorCase{"LogWithMoreWords",
                  {"{log}", "--line", "1"},
                  2,
                  "\"{log}\" is a file: a log opens the window when given alone"},
        ErrorCase{"OutputDirectoryMissing",
                  {"export", "{log}", "--line", "1", "-o", "{dir}/none/out.lif"},
                  1,
                  "cannot write {dir}/none/out.lif: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Logs that are not regular text files are refused at once with the reason:
// a FIFO is never opened (it would wait for a writer), a control byte names a
// binary file, and the line to decode is bounded.
struct LogKindCase {
  // Used as the end of the test's name, under the same rules as in ErrorCase.
  const char* name;
  std::string content;  // empty: a FIFO
  // Counted from 1, as --line takes it.
  int line;
  std::string reason;  // after "cannot read LOG: "
};
void PrintTo(const LogKindCase& c, std::ostream* os) {
  *os << c.name;
}

class LogKindTest : public CommandLineTest, public ::testing::WithParamInterface<LogKindCase> {};

TEST_P(LogKindTest, IsRefusedWithTheReason) {
  const LogKindCase& c = GetParam();
  const std::string log = (dir_ / "run.log").string();
  // Nothing here ever writes to the FIFO, so a program that opened it for reading would hang this
  // test instead of failing it.
  if (c.content.empty())
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  else
    std::ofstream(log, std::ios::binary) << c.content;
  EXPECT_EQ(Run({"show", log, "--line", std::to_string(c.line)}), 2);
  // Compares the whole text, so the reason must be exact and nothing may follow it.
  EXPECT_EQ(err_.str(), "quibbet: cannot read " + log + ": " + c.reason + "\n");
  EXPECT_EQ(out_.str(), "");
}

// Bytes are counted from 1 over the whole file: in NulByte the second line starts after the first
// line and its CR LF, at size + 2 + 1, and its 0x7F is reported because it comes before the NUL.
// That literal is split since "\x7FE" would read as one longer escape, and its length 8 is given
// so that the NUL at its end is kept. In ControlByteInTheLine the date fills bytes 1 to 10, so ESC
// is byte 11.
INSTANTIATE_TEST_SUITE_P(
    Logs, LogKindTest,
    ::testing::Values(
        LogKindCase{"Fifo", "", 1, "it is a FIFO, not a regular file"},
        LogKindCase{"NulByte",
                    NineCells + "\r\n" +
                        std::string("\x7F"
                                    "ELF\2\1\1\0",
                                    8),
                    2,
                    "it is not a text file: byte " + std::to_string(NineCells.size() + 3) +
                        " is 0x7F, a control character that no log holds"},
        LogKindCase{"ControlByteInTheLine", "05.01.2024\x1b[31m", 1,
                    "it is not a text file: byte 11 is 0x1B, a control character that no log "
                    "holds"},
        LogKindCase{"OverlongLine", NineCells + "\n" + std::string(70000, 'a') + "\n", 2,
                    "line 2 has more than 65536 bytes, more than any log line"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard input on a descriptor of the test's choosing while it lives.
class StandardInputFrom {
 public:
  // The copy of the old descriptor is made in the initializer, before dup2 replaces descriptor 0.
  // The caller still owns `fd` and closes it.
  explicit StandardInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  // Puts the old standard input back, then closes the spare copy so that repeated use does not
  // leak descriptors.
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The log is read as a stream: the line asked for is decoded as soon as it
// has come, from a writer that has not finished, and only the bytes up to it
// are read. Control bytes on standard input are refused as in a file.
TEST_F(CommandLineTest, StandardInputIsReadAsAStream) {
  // Each pipe's writer stays open, so the log never ends.
  const auto show = [&](const std::string& text, int line) {
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    // Nothing reads yet, so the text has to fit in the pipe's buffer or this write would block;
    // one log line does.
    EXPECT_EQ(::write(pipeEnds[1], text.data(), text.size()), ssize_t(text.size()));
    const StandardInputFrom input(pipeEnds[0]);
    // Waiting for the end of the input would block here for good, since the write end is closed
    // only after this call returns.
    const int status = Run({"show", "-", "--line", std::to_string(line)});
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return status;
  };
  EXPECT_EQ(show(NineCells + "\r\n", 1), 0) << err_.str();
  EXPECT_EQ(out_.str(), "o..\n.oo\n...\n3x3\nCells count: 9\nON count: 3\n");
  // No line end is sent, so the refusal has to come from the byte itself and cannot wait for the
  // line to be complete.
  EXPECT_EQ(show(std::string(3, '\0'), 1), 2);
  EXPECT_EQ(err_.str(),
            "quibbet: cannot read standard input: it is not a text file: byte 1 is 0x00, a "
            "control character that no log holds\n");
}

// Lines in the exact form of the run log, from full and partial runs with
// every mode combination, exported as RLE and read back: the RLE cells, placed
// at the box's board position, are exactly the run's ON cells.
TEST_F(CommandLineTest, RunLogLinesSurviveAnRleRoundTrip) {
  // A fixed seed makes the boards the same on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Builds a run whose decided cells are ON or OFF by the generator's lowest bit. The cells in
  // `extra` are ON whatever was drawn; they have to lie in the run's box, or the exported cells
  // could not match. The parent count is 0 for 196 cells and otherwise three times the cells, so
  // 93 for 31.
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
  // The entries are built from top to bottom, as a braced list guarantees, so inserting or moving
  // one changes the random cells of those after it. They also vary the date: with a time, without
  // one, and in the 12-hour form with PM.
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
    // Adds the line's number and text to failures inside the loop, which would otherwise look
    // alike for the six runs.
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    const std::string out = (dir_ / ("line" + std::to_string(i + 1) + ".rle")).string();
    ASSERT_EQ(Run({"export", log, "--line", std::to_string(i + 1), "-o", out}), 0) << err_.str();
    const testing::RleFile rle = testing::ReadRle(ReadFile(out));
    // RLE cells count from the corner of the box, while the run's cells are board positions;
    // adding the origin turns the RLE cell (0, 0) into the box's own corner.
    const Cell origin = testing::BoxOrigin(runs[i].cells);
    std::set<Cell> board;
    for (const Cell& c : rle.live) {
      // A cell at or beyond the stated width or height would mean that the header and the cells
      // disagree, which the comparison of sets below cannot see.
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
  // QT_QPA_PLATFORM goes too: a test machine may set it to a platform that needs no display, and
  // the toolkit would then start and hide the fault looked for here.
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  int status = std::system(
      (env + QUIBBET_EXE " show '" + log + "' --line 1 >'" + out + "' 2>'" + err + "'").c_str());
  // The exit status has a meaning only when the process ended by itself and not by a signal, so
  // this comes first and stops the test.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(out), "o..\n.oo\n...\n3x3\nCells count: 9\nON count: 3\n");

  status = std::system((env + QUIBBET_EXE " show '" + log + "' --line 2 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(err), "quibbet: " + log + " has 1 lines, there is no line 2\n");
}

// `-o -` writes the same file text to standard output, and nothing else.
TEST_F(CommandLineTest, DashWritesToStandardOutput) {
  const std::string log = WriteLog({NineCells});
  const std::string file = (dir_ / "out.rle").string();
  ASSERT_EQ(Run({"export", log, "--line", "1", "--format", "rle", "-o", file}), 0) << err_.str();
  // Run empties out_ first, so it now holds only what this second export wrote.
  ASSERT_EQ(Run({"export", log, "--line", "1", "--format", "rle", "-o", "-"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), ReadFile(file));
  EXPECT_EQ(err_.str(), "");
  // A program that took "-" for a file name would have created it in the current directory.
  EXPECT_FALSE(fs::exists("-"));
}

// Text that does not reach standard output is a failure, not a success.
TEST_F(CommandLineTest, UnwritableStandardOutputFails) {
  const std::string log = WriteLog({NineCells});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", log, "--line", "1", "-o", "-"},
        {"show", log, "--line", "1"},
        {"--version"}}) {
    // A stream without a buffer is in the failed state from the start, so whatever is written to
    // it is lost.
    std::ostream broken(nullptr);
    // This loop goes round Run, which would have emptied the stream; without this the messages
    // would pile up and the second comparison fail.
    err_.str("");
    EXPECT_EQ(RunCommandLine(args, broken, err_), 1) << args[0];
    EXPECT_EQ(err_.str(), "quibbet: cannot write to standard output\n");
  }
}

// While it lives, writes to regular files fail after `bytes` bytes as on a
// full disk (with EFBIG, SIGXFSZ ignored).
class FileSizeLimit {
 public:
  // The limit holds for the whole process, the test program's own output files included, so an
  // instance should live only around the call under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // By default this signal ends the process; ignored, it lets the write return EFBIG. It has to
    // be ignored before the limit is in force.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    // Only the soft limit is lowered, because an unprivileged process can raise it again up to the
    // hard limit but could not undo a lowered hard limit.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the limit goes first, so no write can meet it once the signal has its
  // old effect again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

// The parameter says whether the output file exists before the export.
class FailedWriteTest : public CommandLineTest, public ::testing::WithParamInterface<bool> {};

// A write that fails part way is a failure, and an existing file keeps its
// text: nothing short takes its place, and no file is left under a new name.
TEST_P(FailedWriteTest, KeepsWhatWasThere) {
  const bool existing = GetParam();
  const std::string log = WriteLog({NineCells});
  const std::string out = (dir_ / "out.lif").string();
  if (existing) std::ofstream(out) << "kept\n";
  int status;
  {
    // 16 bytes let the write begin but not finish: the "#P" line and the three rows alone take 8 +
    // 3 * 5 = 23 bytes. The limit ends with this block, before the checks below write anything.
    const FileSizeLimit limit(16);
    status = Run({"export", log, "--line", "1", "-o", out});
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err_.str(), "quibbet: cannot write " + out + ": " + std::strerror(EFBIG) + "\n");
  // Listing the whole directory also finds a temporary file left under a name the test does not
  // know.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.insert(entry.path().string());
  std::set<std::string> expected = {log};
  if (existing) expected.insert(out);
  EXPECT_EQ(files, expected);
  if (existing) {
    EXPECT_EQ(ReadFile(out), "kept\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FailedWriteTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "ExistingFile" : "NewName");
});

// However the output path is spelt, the log being read is never overwritten.
class OutputIsTheLogTest : public CommandLineTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(OutputIsTheLogTest, IsRefusedAndTheLogKept) {
  const std::string log = WriteLog({NineCells});
  // The system walks through "sub" to resolve "sub/../run.log", so the directory has to exist for
  // that path to reach the log.
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(log, dir_ / "symlink.log");
  // A hard link is a second name of the same file and no path leads from it to the log, so
  // comparing resolved paths is not enough; the files' identity has to be compared.
  fs::create_hard_link(log, dir_ / "hardlink.log");
  const std::string output = (dir_ / GetParam()).string();
  const std::string before = ReadFile(log);
  EXPECT_EQ(Run({"export", log, "--line", "1", "-o", output}), 2);
  EXPECT_EQ(err_.str(),
            "quibbet: the output file " + output + " is the log being read; choose another name\n");
  EXPECT_EQ(ReadFile(log), before);
  // Replacing the link with a new file would leave the log as it was and pass the check above, so
  // the link is checked too.
  EXPECT_TRUE(fs::is_symlink(dir_ / "symlink.log"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, OutputIsTheLogTest,
                         ::testing::Values("run.log", "sub/../run.log", "symlink.log",
                                           "hardlink.log"));

// Existing targets that are not regular files: written in place or refused
// with a message, never replaced by a regular file.
enum class Target { NullDevice, FullDevice, FifoWithReader, FifoWithoutReader, Socket };

struct TargetCase {
  const char* name;
  Target target;
  int status;
  std::string message;  // the whole stderr; "{out}" is the target's path
};
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputTargetTest : public CommandLineTest, public ::testing::WithParamInterface<TargetCase> {
 protected:
  // The descriptors are closed here and not in the test body, which a failed ASSERT leaves early;
  // -1 marks one that was not opened.
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    if (socket_ >= 0) ::close(socket_);
    CommandLineTest::TearDown();
  }

  // A device node of its own when run as root, so that a fault cannot replace
  // the system's node; otherwise the system's node, which /dev's permissions
  // protect.
  std::string Device(const char* name, unsigned minor) {
    const std::string own = (dir_ / name).string();
    // Major number 1 holds Linux's memory devices, where minor 3 is the null device and 7 the full
    // device. Without the right to make nodes this fails and the system's node is used.
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
      const int fd = ::open(own.c_str(), O_WRONLY);  // fails where devices are disabled
      if (fd >= 0 && ::close(fd) == 0) return own;
      ::unlink(own.c_str());
    }
    return std::string("/dev/") + name;
  }

  // Creates the target and returns its path. What has to stay open during the export is kept in
  // reader_ or socket_ until TearDown.
  std::string Make(Target target) {
    const std::string fifo = (dir_ / "fifo").string();
    switch (target) {
      case Target::NullDevice:
        return Device("null", 3);
      case Target::FullDevice:
        return Device("full", 7);
      case Target::FifoWithReader:
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer, which comes only with the export
        // in this same thread.
        reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader_, 0);
        return fifo;
      case Target::FifoWithoutReader:
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
      case Target::Socket: {
        const std::string path = (dir_ / "socket").string();
        // Binding is enough to create the socket's file; nothing listens on it. The address is
        // zeroed and the copy leaves out the last byte, so the path stays terminated.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return path;
      }
    }
    return {};
  }

  // Reads what the export left in the FIFO. The descriptor does not block, so the loop ends at 0
  // once the writer has closed, or at -1 if one is still open with nothing to read. The text must
  // fit in the pipe's buffer, as it is read only after the export.
  std::string ReadFromFifo() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

  int reader_ = -1;
  int socket_ = -1;
};

TEST_P(OutputTargetTest, IsWrittenInPlaceOrRefused) {
  const TargetCase& c = GetParam();
  const std::string log = WriteLog({NineCells});
  const std::string target = Make(c.target);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  EXPECT_EQ(Run({"export", log, "--line", "1", "-o", target}), c.status);
  std::string message = c.message;
  if (const size_t at = message.find("{out}"); at != std::string::npos)
    message.replace(at, 5, target);
  EXPECT_EQ(err_.str(), message);

  struct stat after {};
  // lstat does not follow links, so a symbolic link put in the target's place would show as a
  // change of type; the same inode number below shows that it is still the same node.
  ASSERT_EQ(::lstat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  EXPECT_EQ(after.st_ino, before.st_ino);
  if (c.target == Target::FifoWithReader) {
    // Writes the same export to standard output as the text to compare with. It comes after the
    // checks of err_, which this call empties.
    ASSERT_EQ(Run({"export", log, "--line", "1", "-o", "-"}), 0);
    EXPECT_EQ(ReadFromFifo(), out_.str());
  }
}

// The full device can be opened but refuses the data with ENOSPC, so this case needs the failure
// of the write itself to be reported.
INSTANTIATE_TEST_SUITE_P(
    NotRegularFiles, OutputTargetTest,
    ::testing::Values(
        TargetCase{"NullDevice", Target::NullDevice, 0, ""},
        TargetCase{"FullDevice", Target::FullDevice, 1,
                   "quibbet: cannot write {out}: " + std::string(std::strerror(ENOSPC)) + "\n"},
        TargetCase{"FifoWithReader", Target::FifoWithReader, 0, ""},
        TargetCase{"FifoWithoutReader", Target::FifoWithoutReader, 1,
                   "quibbet: cannot write {out}: it is a FIFO that no program is reading\n"},
        TargetCase{"Socket", Target::Socket, 1,
                   "quibbet: cannot write {out}: it is a socket, which is never written\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the arguments ask for: a sub-command, or the window, with the log
// that a lone name of a file that is there opens in it. Names are relative
// to the test's directory; "runs.log" and "-x.log" exist there.
struct RouteCase {
  const char* name;
  std::vector<std::string> args;
  bool commandLine;
  std::optional<std::string> windowLog;
};
void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

class Route : public CommandLineTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Route, SubCommandOrWindow) {
  // Empty files will do, since the route depends on whether a file of that name is there.
  std::ofstream(dir_ / "runs.log") << "";
  std::ofstream(dir_ / "-x.log") << "";
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process, so both answers are stored and the old
  // directory is restored before anything is checked, and before TearDown removes this one.
  fs::current_path(dir_);
  const bool commandLine = IsCommandLine(GetParam().args);
  const std::optional<std::string> windowLog = WindowLog(GetParam().args);
  fs::current_path(before);
  EXPECT_EQ(commandLine, GetParam().commandLine);
  EXPECT_EQ(windowLog, GetParam().windowLog);
}

// A lone word that names no file goes to the command line, which can report it, while an unknown
// option with a dash goes to the window for the toolkit to read. A log's path comes back as it was
// typed, "./" included.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Route,
    ::testing::Values(
        RouteCase{"Nothing", {}, false, std::nullopt},
        RouteCase{"ALog", {"runs.log"}, false, "runs.log"},
        RouteCase{"ALogNamedLikeAnOption", {"./-x.log"}, false, "./-x.log"},
        RouteCase{"AWordThatNamesNoFile", {"frobnicate"}, true, std::nullopt},
        RouteCase{"ToolkitOption", {"-style", "fusion"}, false, std::nullopt},
        RouteCase{"Export", {"export", "a.log", "--line", "1", "-o", "-"}, true, std::nullopt},
        RouteCase{"ShowWithoutItsArguments", {"show"}, true, std::nullopt},
        RouteCase{"Help", {"help"}, true, std::nullopt},
        RouteCase{"Version", {"--version"}, true, std::nullopt},
        RouteCase{"UnknownSubCommand", {"convert", "a.log"}, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain quibbet without a display says so in one line that names the way
// out (xvfb-run, the sub-commands) and exits with status 1, whether no
// display is set or the one set has no server.
struct DisplayCase {
  const char* name;
  const char* environment;  // env arguments
  const char* reason;       // what the line says about the display
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowWithoutDisplay : public CommandLineTest,
                             public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(WindowWithoutDisplay, OneLineAndStatus1) {
  const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
  const int status =
      std::system((std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                   GetParam().environment + " " QUIBBET_EXE " >'" + out + "' 2>'" + err + "'")
                      .c_str());
  // An abort by the toolkit would end in a signal here or in a status other than 1 below.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = ReadFile(err);
  // regex_match covers the whole text, so a second line, such as one from the toolkit, makes it
  // fail.
  EXPECT_TRUE(std::regex_match(message, std::regex("quibbet: [^\n]*\n"))) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_NE(message.find("xvfb-run"), std::string::npos) << message;
  EXPECT_NE(message.find("export, show"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(out), "");
}

// NoServer relies on no X server running as display 32761.
INSTANTIATE_TEST_SUITE_P(Displays, WindowWithoutDisplay,
                         ::testing::Values(DisplayCase{"Unset", "-u DISPLAY",
                                                       "no display (DISPLAY is not set)"},
                                           DisplayCase{"NoServer", "DISPLAY=:32761",
                                                       "cannot connect to the display :32761"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --version and --help are answered by the program itself, with no display.
struct NoDisplayCase {
  const char* name;
  std::string args;
  std::string pattern;  // regular expression for the whole standard output
};
void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDisplayTest : public CommandLineTest,
                      public ::testing::WithParamInterface<NoDisplayCase> {};

// As standard error must stay empty and the status 0, a start of the toolkit without a display
// would show up here.
TEST_P(NoDisplayTest, AnswersWithoutOpeningTheWindow) {
  const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
  const int status =
      std::system(("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " QUIBBET_EXE " " +
                   GetParam().args + " >'" + out + "' 2>'" + err + "'")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
  EXPECT_TRUE(std::regex_match(ReadFile(out), std::regex(GetParam().pattern))) << ReadFile(out);
  EXPECT_EQ(ReadFile(err), "");
}

// Asks for the usage line and at least one more, and leaves the wording after the first words
// free.
const std::string UsagePattern = "usage: quibbet export [^\n]*\n([^\n]*\n)+";

// The last case shows that --help is answered after a sub-command even though the log and line
// that it needs are absent.
INSTANTIATE_TEST_SUITE_P(
    Options, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"Version", "--version", "quibbet [0-9]+\\.[0-9]+\\.[0-9]+\n"},
                      NoDisplayCase{"Help", "--help", UsagePattern},
                      NoDisplayCase{"HelpAfterSubCommand", "export --help", UsagePattern}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quibbet
