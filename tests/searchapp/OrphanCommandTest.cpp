// `morvane orphan` and the yes/no pass of `morvane count`: the answers for
// orphans and for boxes with parents of any size, the parent written and read
// back, the trace of an orphan tall or wide, and the exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "BruteForce.h"
#include "ColumnTransfer.h"
#include "LoggedRuns.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "Program.h"
#include "RandomBoxes.h"
#include "TestSupport.h"
#include "commands/CountCommand.h"
#include "commands/OrphanCommand.h"
#include "common/PatternFile.h"
#include "counters/ExactCount.h"
#include "orphans/BitSweep.h"
#include "orphans/OrphanCore.h"
#include "records/Global.h"

namespace tovrel {
namespace {

using test::TempDir;

struct CommandRun {
  int status;
  std::string out, err;
};

CommandRun Orphan(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunOrphan(args, out, err);
  return {status, out.str(), err.str()};
}

CommandRun Count(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCount(args, out, err);
  return {status, out.str(), err.str()};
}

test::OrphanBox RandomBox(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  test::OrphanBox box{width, height, {}};
  for (int i = 0; i < width * height; ++i) box.values.push_back(rng() % 2);
  return box;
}

// The next generation of random cells: a box that has a parent.
test::OrphanBox ChildBox(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> gen0(size_t(width + 2) * size_t(height + 2));
  for (uint8_t& c : gen0) c = rng() % 2;
  return {width, height, test::NextGeneration(width, height, gen0)};
}

test::OrphanBox HardBox() {
  return {test::HardSide, test::HardSide, test::HardOrphanValues()};
}

test::OrphanBox Transposed(const test::OrphanBox& box) {
  test::OrphanBox t{box.height, box.width, {}};
  for (int col = 0; col < box.width; ++col)
    for (int row = 0; row < box.height; ++row)
      t.values.push_back(box.values[size_t(row * box.width + col)]);
  return t;
}

class OrphanCommand : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const test::OrphanBox& box) {
    files.Write(name, RleText(box.width, box.height, box.values));
    return files.File(name);
  }
  TempDir files;
};

TEST_F(OrphanCommand, CallsTheFoundBoxesOrphansAndWritesNoParent) {
  // Narrow ones, and one larger than 12 both ways.
  for (const test::OrphanBox& box : {test::Orphan6x26(), Transposed(test::Orphan6x31()),
                                     test::Embedded(test::Orphan8x15(), 3, 4, 3, 4, 11)}) {
    const std::string witness = files.File("parent.rle");
    const CommandRun r = Orphan({Write("orphan.rle", box), "--witness", witness});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "orphan\n");
    EXPECT_FALSE(std::filesystem::exists(witness));
  }
}

TEST_F(OrphanCommand, WritesAParentWhoseNextGenerationIsThePattern) {
  // Square, far wider than the board, wide on its side, and larger than 12
  // both ways.
  for (const test::OrphanBox& box : {RandomBox(10, 10, 1), RandomBox(60, 4, 2), RandomBox(3, 45, 3),
                                     test::OrphanBox{5, 5, std::vector<uint8_t>(25, 0)},
                                     ChildBox(20, 20, 4), ChildBox(13, 30, 5)}) {
    SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
    const std::string witness = files.File("parent.rle");
    const CommandRun r = Orphan({Write("box.rle", box), "--witness", witness});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "has a predecessor\n");
    const Pattern parent = ReadPatternFile(witness);
    ASSERT_EQ(parent.width, box.width + 2);
    ASSERT_EQ(parent.height, box.height + 2);
    const std::vector<uint8_t> cells(parent.live.begin(), parent.live.end());
    EXPECT_EQ(test::NextGeneration(box.width, box.height, cells), box.values);
    EXPECT_EQ(Orphan({files.File("box.rle")}).out, "has a predecessor\n");
  }
}

// Holds a running program still (SIGSTOP) for `seconds` while its clock runs
// on: the search it was in then finds, however fast the machine, that the time
// spent so far includes the hold.
void Hold(pid_t pid, double seconds) {
  ::kill(pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  ::kill(pid, SIGCONT);
}

// The box's search takes many seconds; it is held past the second allowed
// once it has begun, so that it cannot answer in time on any machine. Begun
// is a few hundredths of a second of processor time: a machine busy with
// other work may give the program no more than that within its second.
TEST_F(OrphanCommand, GivesUpAfterTheSecondsAllowed) {
  test::Program orphan({"orphan", Write("hard.rle", HardBox()), "--seconds", "1"},
                       files.File("out"), files.File("err"));
  ASSERT_TRUE(test::AwaitWhile(orphan, [&] { return orphan.CpuSeconds() >= 0.02; }))
      << test::ReadAll(files.File("out"));
  Hold(orphan.Pid(), 1.2);
  const int status = orphan.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << test::ReadAll(files.File("err"));
  EXPECT_EQ(test::ReadAll(files.File("out")), "unknown after 1 s\n");
  EXPECT_EQ(test::ReadAll(files.File("err")), "");
}

// The program with its output and errors on a terminal: what the terminal
// received, and the exit status. `watch` is called with the program's id and
// what it has written so far, whenever it writes and every 20 ms.
CommandRun OnTerminal(const std::vector<std::string>& args,
                      const std::function<void(pid_t, const std::string&)>& watch) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {-1, "", "no terminal"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  std::vector<std::string> argv = {MORVANE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, MORVANE_EXE, &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  CommandRun run{-1, "", spawned == 0 ? "" : "cannot start"};
  char buffer[4096];
  // The terminal reports an error once the program has closed its side.
  for (bool open = spawned == 0; open;) {
    pollfd output{master, POLLIN, 0};
    if (::poll(&output, 1, 20) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, size_t(n));
      open = n > 0 || (n < 0 && errno == EINTR);
    }
    if (open) watch(pid, run.out);
  }
  ::close(master);
  int status = 0;
  if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

// A search longer than two seconds shows its progress line on a terminal,
// and the line is gone before the answer is printed. The search is held into
// its fourth second once it has begun (as above), and past its time limit
// once the line has shown.
TEST_F(OrphanCommand, ProgressLineOnATerminalMakesWayForTheAnswer) {
  const std::string file = Write("hard.rle", HardBox());
  const std::string progress = "morvane orphan: 40 x 40 box: searching, 3 s";
  int holds = 0;
  const CommandRun r =
      OnTerminal({"orphan", file, "--seconds", "4"}, [&](pid_t pid, const std::string& out) {
        if (holds == 0 && test::ProcessCpuSeconds(pid) >= 0.02) {
          Hold(pid, 3.2);
          ++holds;
        } else if (holds == 1 && out.find(progress) != std::string::npos) {
          Hold(pid, 1.0);
          ++holds;
        }
      });
  ASSERT_EQ(r.status, 3) << r.err << r.out;
  EXPECT_EQ(holds, 2);
  const size_t shown = r.out.find(progress);
  ASSERT_NE(shown, std::string::npos) << r.out;
  // Cleared with blanks, the answer starts the line: "\r<blanks>\runknown...".
  const size_t answer = r.out.find("unknown after 4 s\r\n");
  ASSERT_NE(answer, std::string::npos) << r.out;
  const size_t blanks = r.out.rfind('\r', answer - 2);
  EXPECT_EQ(r.out[answer - 1], '\r');
  EXPECT_EQ(r.out.find_first_not_of(' ', blanks + 1), answer - 1) << r.out;
  EXPECT_GE(answer - 1 - blanks - 1, progress.size());
}

TEST_F(OrphanCommand, HelpPrintsTheUsage) {
  const CommandRun r = Orphan({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out.rfind(
          "usage: morvane orphan FILE|-... [--witness OUT.rle|-] [--core OUT.rle|-] [--seconds S]",
          0),
      0u)
      << r.out;
}

TEST_F(OrphanCommand, AFailedWriteIsAFailure) {
  const CommandRun r = Orphan(
      {Write("box.rle", RandomBox(4, 4, 5)), "--witness", files.File("no-such-dir/parent.rle")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no-such-dir/parent.rle"), std::string::npos) << r.err;
}

struct BadOrphanInput {
  const char* name;
  const char* text;               // the pattern file's text, or null for no file
  std::vector<std::string> args;  // "FILE" stands for the file's path
  std::string mentions;           // what the message says, "{file}" for the path
};
class OrphanBadInput : public ::testing::TestWithParam<BadOrphanInput> {};

TEST_P(OrphanBadInput, ExitsWithStatus2AndOneLineSayingWhy) {
  const BadOrphanInput& c = GetParam();
  TempDir files;
  const std::string path = files.File("p.rle");
  if (c.text) files.Write("p.rle", c.text);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "FILE" ? path : a);
  std::string mentions = c.mentions;
  if (const size_t at = mentions.find("{file}"); at != std::string::npos)
    mentions.replace(at, 6, path);
  const CommandRun r = Orphan(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("morvane orphan: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
}
// A mistake on the command line is followed by the usage; a file's problem
// names the file and what is wrong in it.
const std::string Usage =
    " (usage: morvane orphan FILE|-... [--witness OUT.rle|-] [--core OUT.rle|-] [--seconds S])";
INSTANTIATE_TEST_SUITE_P(
    Inputs, OrphanBadInput,
    ::testing::Values(
        BadOrphanInput{"MissingFile", nullptr, {"FILE"}, "{file}: cannot read: No such file"},
        BadOrphanInput{"MalformedRle",
                       "x = 2, y = 1\n3o!",
                       {"FILE"},
                       "{file}: line 2: cells beyond the declared 2 x 1 box"},
        BadOrphanInput{"NoSeconds",
                       "x = 1, y = 1\no!",
                       {"FILE", "--seconds"},
                       "--seconds needs a value" + Usage},
        BadOrphanInput{"ZeroSeconds",
                       "x = 1, y = 1\no!",
                       {"FILE", "--seconds", "0"},
                       "--seconds takes a value from 1 to 2147483647, not \"0\"" + Usage},
        BadOrphanInput{"SecondsNotANumber",
                       "x = 1, y = 1\no!",
                       {"FILE", "--seconds", "soon"},
                       "--seconds takes a whole number, not \"soon\"" + Usage},
        BadOrphanInput{"NoFile", nullptr, {}, "no pattern file given" + Usage},
        BadOrphanInput{"WitnessWithoutName",
                       "x = 1, y = 1\no!",
                       {"FILE", "--witness"},
                       "--witness needs a file name" + Usage},
        BadOrphanInput{"CoreWithoutName",
                       "x = 1, y = 1\no!",
                       {"FILE", "--core"},
                       "--core needs a file name" + Usage},
        BadOrphanInput{"CoreFileOfSeveralPatterns",
                       "x = 1, y = 1\no!",
                       {"FILE", "FILE", "--core", "core.rle"},
                       "--core core.rle takes a single pattern, and several files were given"},
        BadOrphanInput{"CoreFileWithAnotherState",
                       "#C a core\nx = 2, y = 1, rule = LifeHistory\nAD!",
                       {"FILE"},
                       "{file}: line 3: LifeHistory state 'D' in a core"},
        BadOrphanInput{"UnknownOption",
                       "x = 1, y = 1\no!",
                       {"--bogus", "FILE"},
                       "unknown option --bogus" + Usage},
        BadOrphanInput{
            "WitnessFileForTwoFiles",
            "x = 1, y = 1\no!",
            {"FILE", "FILE", "--witness", "parent.rle"},
            "--witness parent.rle takes a single pattern, and several files were given" + Usage}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- cores

// The core file's required cells, and the required cells of the orphan
// itself: a core holds only cells of the orphan, with their values.
std::vector<int8_t> CoreTarget(const std::string& path) {
  return PatternTarget(ReadPatternFile(path));
}

TEST_F(OrphanCommand, CoreIsWrittenReadBackAndStillAnOrphan) {
  const test::OrphanBox box = test::Orphan7x17();
  const std::string core = files.File("core.rle");
  const CommandRun r = Orphan({Write("orphan.rle", box), "--core", core});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int8_t> target = CoreTarget(core);
  ASSERT_EQ(target.size(), box.values.size());
  const CoreSize size = SizeOfCore(target);
  EXPECT_EQ(r.out, "orphan\ncore: " + std::to_string(size.Cells()) + " cells (" +
                       std::to_string(size.on) + " ON, " + std::to_string(size.off) + " OFF)\n");
  EXPECT_LT(size.Cells(), box.values.size());
  for (size_t i = 0; i < target.size(); ++i)
    if (target[i] != CellFree) {
      EXPECT_EQ(target[i], box.values[i]) << "cell " << i;
    }
  // Read by orphan and count: its free cells open.
  EXPECT_EQ(Orphan({core}).out, "orphan\n");
  EXPECT_EQ(Count({core}).out, "parents: 0\n");
  // Freeing a required cell gives a parent that meets every other one.
  std::vector<int8_t> freed = target;
  *std::find_if(freed.begin(), freed.end(), [](int8_t c) { return c != CellFree; }) = CellFree;
  files.Write("freed.rle", CoreRleText(box.width, box.height, freed));
  const std::string witness = files.File("parent.rle");
  const CommandRun parent = Orphan({files.File("freed.rle"), "--witness", witness});
  EXPECT_EQ(parent.out, "has a predecessor\n") << parent.err;
  const Pattern p = ReadPatternFile(witness);
  const std::vector<uint8_t> next =
      test::NextGeneration(box.width, box.height, {p.live.begin(), p.live.end()});
  for (size_t i = 0; i < freed.size(); ++i)
    if (freed[i] != CellFree) {
      EXPECT_EQ(next[i], freed[i]) << "cell " << i;
    }
  const CommandRun counted = Count({files.File("freed.rle")});
  EXPECT_NE(counted.out, "parents: 0\n");
  EXPECT_EQ(counted.out.rfind("parents: ", 0), 0u) << counted.err;
}

// With --seconds the core is one of the fewest cells, and proved so: the
// line after the core's says it, and the file's comment. Freeing all of
// the orphan's cells that the core leaves free but one keeps an orphan, so
// the fewest is no more than the minimal core; the engine tests check it
// against brute force.
TEST_F(OrphanCommand, WithSecondsTheCoreIsProvedTheFewest) {
  const test::OrphanBox box = test::Orphan6x22();
  const std::string core = files.File("core.rle");
  const CommandRun r = Orphan({Write("orphan.rle", box), "--core", core, "--seconds", "120"});
  ASSERT_EQ(r.status, 0) << r.err;
  const CoreSize size = SizeOfCore(CoreTarget(core));
  EXPECT_EQ(r.out, "orphan\ncore: " + size.Text() +
                       "\nfewest cells: " + std::to_string(size.Cells()) + ", proved\n");
  std::ifstream file(core);
  std::string comment;
  std::getline(file, comment);
  EXPECT_NE(comment.find("; no core of it has fewer cells"), std::string::npos) << comment;
  const CommandRun plain = Orphan({files.File("orphan.rle"), "--core", "-"});
  EXPECT_EQ(plain.out.find("fewest"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("no core of it has fewer"), std::string::npos) << plain.out;
}

TEST_F(OrphanCommand, CoreToStandardOutputFollowsItsLine) {
  const CommandRun r = Orphan({Write("orphan.rle", test::Orphan6x22()), "--core", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t text = r.out.find("\n", r.out.find("core: ")) + 1;
  ASSERT_EQ(r.out.rfind("orphan\ncore: ", 0), 0u) << r.out;
  const Pattern p = ParsePattern(r.out.substr(text), "output");
  EXPECT_EQ(r.out.substr(0, text),
            "orphan\ncore: " + std::to_string(SizeOfCore(PatternTarget(p)).Cells()) + " cells (" +
                std::to_string(SizeOfCore(PatternTarget(p)).on) + " ON, " +
                std::to_string(SizeOfCore(PatternTarget(p)).off) + " OFF)\n");
}

TEST_F(OrphanCommand, NoCoreForABoxWithAParentNorOverAFifo) {
  const std::string core = files.File("core.rle");
  const CommandRun r = Orphan({Write("box.rle", ChildBox(6, 6, 3)), "--core", core});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "has a predecessor\n");
  EXPECT_FALSE(std::filesystem::exists(core));
  // A FIFO that a program reads is written in place, never replaced by a
  // file; a directory is refused.
  const std::string fifo = files.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const CommandRun piped = Orphan({Write("orphan.rle", test::Orphan6x22()), "--core", fifo});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  char text[64] = {};
  EXPECT_GT(::read(reader, text, sizeof text - 1), 0);
  ::close(reader);
  EXPECT_EQ(std::string(text).rfind("#C a core of ", 0), 0u) << text;
  std::filesystem::create_directory(files.File("dir"));
  const CommandRun directory = Orphan({files.File("orphan.rle"), "--core", files.File("dir")});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find(files.File("dir") + ": cannot write the core: not a regular file"),
            std::string::npos)
      << directory.err;
}

// ---------------------------------------------------------------- count

// The trace of an orphan, checked line by line against counters the command
// does not use for it: brute force while the decided cells involve few enough
// cells, a count of the generation-0 column pairs at each whole row, a
// frontier counter that never hands over to the sweep up to the decision that
// leaves no parent, and the yes/no sweep for where that is.
TEST_F(OrphanCommand, CountTracesAnOrphanAsAFullCountWould) {
  // Six wide, so the exact counter sweeps it row by row after every decision.
  const test::OrphanBox box = Transposed(test::Orphan6x26());
  const CommandRun r = Count({"--trace", Write("orphan.rle", box)});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Decision> decisions;
  for (int i = 0; i < box.width * box.height; ++i)
    decisions.push_back({i % box.width, i / box.width, box.values[size_t(i)]});
  const std::optional<size_t> zero = BitSweep(box.width, box.height, box.values).EmptiedAt();
  ASSERT_TRUE(zero.has_value());
  ASSERT_LT(*zero + 1, decisions.size()) << "the count should drop to 0 before the end";

  // Each whole row is also counted directly, as a column of the box on its
  // side, which has the same parents turned.
  std::vector<uint32_t> rows(*zero / size_t(box.width) + 1);
  for (size_t i = 0; i < rows.size() * size_t(box.width); ++i)
    rows[i / size_t(box.width)] |= uint32_t(box.values[i]) << (i % size_t(box.width));
  const std::vector<ParentTotal> wholeRows = test::CountParentsDirectly(box.width, rows);

  // The box stands where the command puts it on the board; its top-left cell
  // is decided first.
  FrontierCounter counter(decisions);
  std::istringstream lines(r.out);
  int left = 0, top = 0;
  for (size_t i = 0; i < decisions.size(); ++i) {
    int col, row, value;
    std::string count;
    ASSERT_TRUE(lines >> col >> row >> value >> count) << "no line for decision " << i;
    if (i == 0) left = col, top = row;
    const Decision& d = decisions[i];
    ASSERT_EQ(std::vector<int>({col - left, row - top, value}),
              std::vector<int>({d.col, d.row, d.value}))
        << "line " << i;
    EXPECT_EQ(count, i <= *zero ? ToDecimal(counter.Step()) : "0") << "line " << i;
    if ((i + 1) % size_t(box.width) == 0 && i <= *zero) {
      EXPECT_EQ(count, ToDecimal(wholeRows[i / size_t(box.width)])) << "line " << i;
    }
    std::vector<test::Target> prefix;
    for (size_t k = 0; k <= i; ++k)
      prefix.push_back({decisions[k].col, decisions[k].row, decisions[k].value});
    if (test::InvolvedCells(prefix) <= test::BruteForceLimit) {
      EXPECT_EQ(count, std::to_string(test::BruteForceParents(prefix))) << "line " << i;
    }
  }
  lines >> std::ws;
  std::string last;
  EXPECT_TRUE(std::getline(lines, last));
  EXPECT_EQ(last, "parents: 0");
  EXPECT_FALSE(std::getline(lines, last)) << last;
}

// The orphans found by hunts, wider than high: counted row by row as given,
// their frontier would hold two whole rows. The trace counts every decision
// up to the one that leaves no parent, 0 after it, and the yes/no pass agrees
// on the row of that decision: the rows above it have a parent, the rows down
// to it none.
class WideOrphanTrace : public ::testing::TestWithParam<test::NamedOrphan> {};

TEST_P(WideOrphanTrace, CountsUpToTheDecisionThatLeavesNoParent) {
  const test::OrphanBox& box = GetParam().box;
  TempDir files;
  files.Write("orphan.rle", RleText(box.width, box.height, box.values));
  std::ostringstream out, err;
  ASSERT_EQ(RunCount({"--trace", files.File("orphan.rle")}, out, err), 0) << err.str();

  std::istringstream lines(out.str());
  std::optional<size_t> emptied;
  for (size_t i = 0; i < box.values.size(); ++i) {
    int col = 0, row = 0, value = 0;
    std::string count;
    ASSERT_TRUE(lines >> col >> row >> value >> count) << "line " << i + 1;
    EXPECT_EQ(value, box.values[i]) << "line " << i + 1;
    if (emptied) {
      EXPECT_EQ(count, "0") << "line " << i + 1;
    }
    if (!emptied && count == "0") emptied = i;
  }
  std::string last;
  std::getline(lines >> std::ws, last);
  EXPECT_EQ(last, "parents: 0");
  ASSERT_TRUE(emptied.has_value());
  const size_t row = *emptied / size_t(box.width);
  const auto rows = [&](size_t n) {
    return std::vector<uint8_t>(box.values.begin(), box.values.begin() + n * size_t(box.width));
  };
  const std::vector<uint8_t> above = rows(row), through = rows(row + 1);
  if (row > 0) {
    EXPECT_TRUE(BoxHasParent(box.width, int(row), above));
  }
  EXPECT_FALSE(BoxHasParent(box.width, int(row) + 1, through));
}
INSTANTIATE_TEST_SUITE_P(Fixtures, WideOrphanTrace,
                         ::testing::Values(test::NamedOrphan{"Found6x26", test::Orphan6x26()},
                                           test::NamedOrphan{"Found6x31", test::Orphan6x31()},
                                           test::NamedOrphan{"Found6x37", test::Orphan6x37()},
                                           test::NamedOrphan{"Found6x26Sparse",
                                                             test::Orphan6x26Sparse()},
                                           test::NamedOrphan{"Found7x17", test::Orphan7x17()},
                                           test::NamedOrphan{"Found8x15", test::Orphan8x15()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrphanCommand, CountTakesBoxesBeyondTheBoard) {
  // An orphan with random cells beside it, 50 columns wide.
  test::OrphanBox wide = RandomBox(50, 6, 7);
  const test::OrphanBox orphan = test::Orphan6x26();
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < orphan.width; ++col)
      wide.values[size_t(row * 50 + col + 12)] = orphan.values[size_t(row * orphan.width + col)];
  CommandRun r = Count({Write("wide.rle", wide)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "parents: 0\n");

  // A row of 45 cells, wider than the board, counted as anywhere else.
  const test::OrphanBox row = RandomBox(45, 1, 8);
  const std::vector<uint32_t> columns(row.values.begin(), row.values.end());
  r = Count({Write("row.rle", row)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "parents: " + ToDecimal(test::CountParentsDirectly(1, columns).back()) + "\n");
}

// Boxes larger than the exact count takes: an orphan is told at once, a box
// with parents and the trace of an orphan are refused with the limit.
TEST_F(OrphanCommand, CountAnswersLargeOrphansAndRefusesCountsItCannotMake) {
  const std::string orphan =
      Write("orphan.rle", test::Embedded(test::Orphan8x15(), 3, 4, 3, 4, 12));
  CommandRun r = Count({orphan});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "parents: 0\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{Write("child.rle", ChildBox(11, 11, 6))},
        std::vector<std::string>{"--trace", orphan}}) {
    r = Count(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(args.back()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("smaller side is at most 10"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tovrel
