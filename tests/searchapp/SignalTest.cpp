// The command-line sub-commands end cleanly on SIGINT, SIGTERM and SIGHUP:
// the real program is started, signalled while it works, and must exit with
// 128 + the signal's number, leaving no work files, no work-directory lock
// held and no partial log line behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "LoggedRuns.h"
#include "NextGeneration.h"
#include "Program.h"
#include "RandomBoxes.h"
#include "TestSupport.h"
#include "commands/HuntOutput.h"
#include "common/PatternFile.h"
#include "orphans/BitSweep.h"

namespace tovrel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

using test::AwaitWhile;
using test::ClosedPipe;
using test::ExpectEndedBy;
using test::Program;

// The work files, also those renamed for removal but not yet removed.
std::vector<fs::path> WorkFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("workfile") && name.find(".tmp") != std::string::npos)
      found.push_back(entry.path());
  }
  return found;
}

using test::ReadAll;

// True when nothing holds the work directory's lock any more.
bool LockFree(const fs::path& dir) {
  const int fd = ::open((dir / "workfiles.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Every log line is whole, and there are as many as summaries saying "logged".
void ExpectWholeLoggedLines(const std::string& log, const std::string& summaries) {
  size_t lines = 0;
  for (size_t start = 0; start < log.size(); ++lines) {
    const size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "partial line at byte " << start;
    start = end + 2;
  }
  size_t logged = 0;
  std::istringstream in(summaries);
  for (std::string line; std::getline(in, line);)
    if (line.find("logged") != std::string::npos && line.find("not logged") == std::string::npos)
      ++logged;
  EXPECT_EQ(lines, logged) << summaries;
}

// An empty settings file: every setting at its default.
std::string EmptyIni(const TempDir& dir) {
  dir.Write("empty.ini", "");
  return dir.File("empty.ini");
}

const std::vector<int> EndingSignals = {SIGINT, SIGTERM, SIGHUP};

class EndedBySignal : public ::testing::TestWithParam<int> {};

// A command that keeps work files while it runs.
struct Worker {
  const char* name;
  // "DIR", "LOG", "INI" and "BOX" stand for the work directory, the run log,
  // an empty settings file and an empty 12 x 12 box.
  std::vector<std::string> args;
  std::string clicks;  // sent on standard input, one output line each
  // Whether every wait for standard input starts late (see LateWaits.cpp).
  bool lateWaits = false;
};

void PrintTo(const Worker& worker, std::ostream* out) {
  *out << worker.name;
}

class WorkerEndedBySignal : public ::testing::TestWithParam<std::tuple<Worker, int>> {};

// Signalled once it has work files (and has answered every click sent), the
// command ends with 128 + the signal's number within a bounded wait, removes
// its work files, prints nothing more and leaves only whole log lines.
TEST_P(WorkerEndedBySignal, RemovesItsWorkFiles) {
  const auto& [worker, signal] = GetParam();
  TempDir dir;
  const fs::path work = dir.Path() / "work";
  fs::create_directory(work);
  dir.Write("box.rle", "x = 12, y = 12\n!\n");
  std::vector<std::string> args;
  for (const std::string& a : worker.args)
    args.push_back(a == "DIR"   ? work.string()
                   : a == "LOG" ? dir.File("runs.log")
                   : a == "INI" ? EmptyIni(dir)
                   : a == "BOX" ? dir.File("box.rle")
                                : a);
  Program program(args, dir.File("out"), dir.File("err"), 0,
                  worker.lateWaits ? LATE_WAITS_LIB : "");
  program.Send(worker.clicks);
  const auto clicks = std::count(worker.clicks.begin(), worker.clicks.end(), '\n');
  auto lines = [&] {
    const std::string out = ReadAll(dir.File("out"));
    return std::count(out.begin(), out.end(), '\n');
  };
  ASSERT_TRUE(AwaitWhile(program, [&] { return !WorkFiles(work).empty() && lines() >= clicks; }))
      << ReadAll(dir.File("err"));
  const std::string before = ReadAll(dir.File("out"));
  program.Signal(signal);
  // Bounded, so that a command that waits on fails the test rather than
  // hanging it.
  bool ended = false;
  for (int i = 0; i < 500 && !(ended = !program.Running()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ended) << "still running 10 s after the signal, waiting in " << program.WaitingIn();
  if (!ended) program.Signal(SIGKILL);
  ExpectEndedBy(program.Wait(), signal, ReadAll(dir.File("err")));
  EXPECT_TRUE(WorkFiles(work).empty());
  const std::string out = ReadAll(dir.File("out"));
  if (args[0] == "search")
    ExpectWholeLoggedLines(ReadAll(dir.File("runs.log")), out);
  else
    EXPECT_EQ(out, before);
}

const std::string FourClicks = "21 21 on\n22 21 on\n21 20 off\n20 21 on\n";

INSTANTIATE_TEST_SUITE_P(
    Signals, WorkerEndedBySignal,
    ::testing::Combine(
        ::testing::Values(Worker{"Play", {"play", "--workdir", "DIR"}, FourClicks},
                          Worker{"PlayWaitingLate", {"play", "--workdir", "DIR"}, FourClicks, true},
                          Worker{"Search",
                                 {"search", "--runs", "1000", "--odds", "50", "--workdir", "DIR",
                                  "--log", "LOG", "--ini", "INI"},
                                 ""},
                          Worker{"CountWithRecords",
                                 {"count", "--engine", "records", "--workdir", "DIR", "BOX"},
                                 ""}),
        ::testing::ValuesIn(EndingSignals)),
    [](const auto& info) {
      const int signal = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + (signal == SIGINT    ? "_SIGINT"
                                                          : signal == SIGTERM ? "_SIGTERM"
                                                                              : "_SIGHUP");
    });

// `search --jobs 2` in DIR/work, started and waited for until both jobs have
// work files.
std::unique_ptr<Program> StartTwoJobs(const TempDir& dir) {
  const fs::path work = dir.Path() / "work";
  fs::create_directory(work);
  auto search = std::make_unique<Program>(
      std::vector<std::string>{"search", "--jobs", "2", "--runs", "1000", "--odds", "50",
                               "--workdir", work.string(), "--log", dir.File("runs.log"), "--ini",
                               EmptyIni(dir)},
      dir.File("out"), dir.File("err"));
  auto bothWorking = [&] {
    return fs::exists(work / "job-1") && fs::exists(work / "job-2") &&
           !WorkFiles(work / "job-1").empty() && !WorkFiles(work / "job-2").empty();
  };
  EXPECT_TRUE(AwaitWhile(*search, bothWorking)) << ReadAll(dir.File("err"));
  return search;
}

TEST_P(EndedBySignal, SearchJobsAllEndAndRemoveTheirWorkFiles) {
  TempDir dir;
  const fs::path work = dir.Path() / "work";
  const std::unique_ptr<Program> search = StartTwoJobs(dir);
  ASSERT_FALSE(::testing::Test::HasFailure());
  search->Signal(GetParam());
  ExpectEndedBy(search->Wait(), GetParam(), ReadAll(dir.File("err")));
  // The parent waits for its jobs, so they have ended too.
  for (const char* job : {"job-1", "job-2"}) EXPECT_TRUE(LockFree(work / job)) << job;
  EXPECT_TRUE(WorkFiles(work).empty());
  ExpectWholeLoggedLines(ReadAll(dir.File("runs.log")), ReadAll(dir.File("out")));
}

// An orphan check of a box that takes the solver tens of seconds, signalled
// once the search has used some CPU time, ends without an answer, and in less
// time than it had searched until the signal: a search that ran on to its
// answer would take many times that.
TEST_P(EndedBySignal, OrphanStopsItsSearch) {
  using Clock = std::chrono::steady_clock;
  TempDir dir;
  dir.Write("hard.rle", RleText(test::HardSide, test::HardSide, test::HardOrphanValues()));
  const Clock::time_point start = Clock::now();
  Program orphan({"orphan", dir.File("hard.rle")}, dir.File("out"), dir.File("err"));
  ASSERT_TRUE(AwaitWhile(orphan, [&] { return orphan.CpuSeconds() >= 0.5; }))
      << ReadAll(dir.File("err"));
  const Clock::time_point signalled = Clock::now();
  orphan.Signal(GetParam());
  while (orphan.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::chrono::duration<double> searching = signalled - start,
                                      stopping = Clock::now() - signalled;
  ExpectEndedBy(orphan.Wait(), GetParam(), ReadAll(dir.File("err")));
  EXPECT_LT(stopping.count(), searching.count())
      << "stopped " << stopping.count() << " s after the signal";
  EXPECT_EQ(ReadAll(dir.File("out")), "");
}

// The next generation of random cells, 200 x 200, as a hunt template with
// one cell open: its solver holds some 850 MB of clauses, built before the
// first pattern is asked.
std::string LargeTemplate() {
  constexpr int Side = 200;
  std::mt19937 rng(8);
  std::vector<uint8_t> gen0(size_t(Side + 2) * (Side + 2));
  for (uint8_t& cell : gen0) cell = rng() % 2;
  const std::vector<uint8_t> next = test::NextGeneration(Side, Side, gen0);
  std::string rows;
  for (int row = 0; row < Side; ++row) {
    for (int col = 0; col < Side; ++col) rows += next[size_t(row * Side + col)] ? 'o' : '.';
    rows += '\n';
  }
  rows[size_t(Side / 2 * (Side + 1) + Side / 2)] = '?';
  return rows;
}

// A box hunt signalled while its job builds the solver ends there: its peak
// memory stays far below the whole solver's. The signal comes once the
// process has grown by 100 MB.
TEST_P(EndedBySignal, BoxHuntStopsWhileBuildingItsSolver) {
  TempDir dir;
  dir.Write("t.txt", LargeTemplate());
  constexpr size_t AddressSpace = size_t(4) << 30;
  Program hunt({"hunt", "--template", dir.File("t.txt"), "--jobs", "1", "--out", dir.File("finds")},
               dir.File("out"), dir.File("err"), AddressSpace);
  const size_t start = hunt.ResidentBytes();
  ASSERT_TRUE(AwaitWhile(hunt, [&] { return hunt.ResidentBytes() > start + (100 << 20); }))
      << ReadAll(dir.File("err"));
  hunt.Signal(GetParam());
  ExpectEndedBy(hunt.Wait(), GetParam(), ReadAll(dir.File("err")));
  EXPECT_LT(hunt.PeakBytes(), size_t(400) << 20);
  EXPECT_NE(ReadAll(dir.File("out")).find("stopped after "), std::string::npos)
      << ReadAll(dir.File("out"));
}

// `play` reading a FIFO ends on a signal while it waits for a writer to open
// the FIFO, and while the writer sends nothing.
TEST_P(EndedBySignal, PlayEndsWhileItsFifoHasNoWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("clicks").c_str(), 0600), 0);
  Program play({"play", "--workdir", dir.Str(), dir.File("clicks")}, dir.File("out"),
               dir.File("err"));
  ASSERT_TRUE(AwaitWhile(play, [&] { return play.WaitingIn() == "do_sys_poll"; }))
      << play.WaitingIn() << ReadAll(dir.File("err"));
  play.Signal(GetParam());
  ExpectEndedBy(play.Wait(), GetParam(), ReadAll(dir.File("err")));
  EXPECT_EQ(ReadAll(dir.File("out")), "");
}

TEST_P(EndedBySignal, PlayEndsWhileItsFifoWriterIsSilent) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("clicks").c_str(), 0600), 0);
  Program play({"play", "--workdir", dir.Str(), dir.File("clicks")}, dir.File("out"),
               dir.File("err"));
  // Opened for reading and writing, the FIFO does not wait for the program.
  const int writer = ::open(dir.File("clicks").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string click = "21 21 on\n";
  ASSERT_EQ(::write(writer, click.data(), click.size()), ssize_t(click.size()));
  ASSERT_TRUE(AwaitWhile(play, [&] { return ReadAll(dir.File("out")).ends_with("\n"); }))
      << ReadAll(dir.File("err"));
  play.Signal(GetParam());
  // Bounded, and the writer closed either way, so that a play that waits on
  // fails the test rather than hanging it.
  EXPECT_TRUE(AwaitWhile(play, [&] { return !play.Running(); }));
  ::close(writer);
  ExpectEndedBy(play.Wait(), GetParam(), ReadAll(dir.File("err")));
  EXPECT_EQ(ReadAll(dir.File("out")), "21 21 on decided 140 on\n");
  EXPECT_TRUE(WorkFiles(dir.Path()).empty());
}

// A hunt signalled after its first find ends with 128 + the signal's number
// and keeps what it wrote: every find named in its output is a whole orphan
// file and a whole log line, and the closing line counts them.
TEST_P(EndedBySignal, HuntKeepsItsFinds) {
  TempDir dir;
  Program hunt({"hunt", "--height", "6", "--beam", "6", "--seed", "4", "--out", dir.File("finds"),
                "--log", dir.File("hunt.log")},
               dir.File("out"), dir.File("err"));
  ASSERT_TRUE(AwaitWhile(hunt, [&] {
    return ReadAll(dir.File("out")).find(".rle\n") != std::string::npos;
  })) << ReadAll(dir.File("err"));
  hunt.Signal(GetParam());
  ExpectEndedBy(hunt.Wait(), GetParam(), ReadAll(dir.File("err")));
  const std::string out = ReadAll(dir.File("out"));
  std::istringstream lines(out);
  size_t finds = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t path = line.find(": " + dir.File("finds"));
    if (line.rfind("orphan ", 0) != 0 || path == std::string::npos) continue;
    ++finds;
    const Pattern p = ReadPatternFile(line.substr(path + 2));
    EXPECT_FALSE(BoxHasParent(p.width, p.height, {p.live.begin(), p.live.end()})) << line;
  }
  EXPECT_GE(finds, 1u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.File("finds"))) ++files;
  EXPECT_EQ(files, finds);
  const std::string log = ReadAll(dir.File("hunt.log"));
  EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')), finds) << log;
  EXPECT_TRUE(log.ends_with("\r\n")) << log;
  EXPECT_NE(out.find("hunt ended after "), std::string::npos) << out;
  EXPECT_NE(out.find(": " + std::to_string(finds) + " orphans, "), std::string::npos) << out;
}

std::string SignalName(const ::testing::TestParamInfo<int>& info) {
  return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(EndingSignals), SignalName);

// A box hunt ended by a signal writes its checkpoint, and taken up from it
// ends as the unbroken hunt: every pattern searched once, the same orphans,
// and the find it wrote before the signal not written again. The template is
// the 6 x 26 orphan with eleven of its OFF cells open, so the first pattern
// visited (every open cell OFF) is the orphan and the signal comes with
// about 2047 patterns still to search.
class BoxHuntEndedBySignal : public ::testing::TestWithParam<int> {};

TEST_P(BoxHuntEndedBySignal, GoesOnFromItsCheckpointToTheUnbrokenEnd) {
  TempDir dir;
  dir.Write("t.txt",
            "oooooo?o.ooo.o.oooooo?oooo\n"
            "o.o.o.ooo?ooo.o.o.o.ooo.o.\n"
            ".ooo.o?.ooo.ooo.ooo..oooo.\n"
            "o..ooo?ooo.ooo.ooo.ooo..oo\n"
            ".o.o?ooo.o.o.o?o.o.ooo??o.\n"
            "o?ooo.ooo.ooo.ooo?ooo.ooo.\n");
  auto hunt = [&](const std::string& out, const std::string& checkpoint) {
    std::vector<std::string> args = {
        "hunt", "--template", dir.File("t.txt"), "--out", dir.File(out), "--jobs", "2"};
    if (!checkpoint.empty()) args.insert(args.end(), {"--checkpoint", dir.File(checkpoint)});
    return std::make_unique<Program>(args, dir.File(out + ".out"), dir.File(out + ".err"));
  };
  ASSERT_EQ(hunt("unbroken", "")->Wait(), 0) << ReadAll(dir.File("unbroken.err"));
  const std::string unbroken = ReadAll(dir.File("unbroken.out"));
  ASSERT_NE(unbroken.find("searched 2048 of 2048 patterns: 1 orphans\n"), std::string::npos)
      << unbroken;

  const std::unique_ptr<Program> first = hunt("finds", "c");
  ASSERT_TRUE(AwaitWhile(*first, [&] {
    return ReadAll(dir.File("finds.out")).find(".rle\n") != std::string::npos;
  })) << ReadAll(dir.File("finds.err"));
  first->Signal(GetParam());
  ExpectEndedBy(first->Wait(), GetParam(), ReadAll(dir.File("finds.err")));
  const std::string stopped = ReadAll(dir.File("finds.out"));
  EXPECT_NE(stopped.find("stopped after "), std::string::npos) << stopped;
  const std::string checkpoint = ReadAll(dir.File("c"));
  EXPECT_NE(checkpoint.find("\npending "), std::string::npos) << checkpoint;
  EXPECT_NE(checkpoint.find("\norphans 1\n"), std::string::npos) << checkpoint;

  ASSERT_EQ(hunt("finds", "c")->Wait(), 0) << ReadAll(dir.File("finds.err"));
  const std::string resumed = ReadAll(dir.File("finds.out"));
  EXPECT_NE(resumed.find("searched 2048 of 2048 patterns: 1 orphans\n"), std::string::npos)
      << resumed;
  EXPECT_EQ(resumed.find(".rle"), std::string::npos) << "a find written again:\n" << resumed;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.File("finds")))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"orphan-6x26-1.rle"});
  // The same find, but for the time it was found at.
  EXPECT_EQ(WithoutFoundAt(ReadAll(dir.File("finds/orphan-6x26-1.rle"))),
            WithoutFoundAt(ReadAll(dir.File("unbroken/orphan-6x26-1.rle"))));
}

INSTANTIATE_TEST_SUITE_P(Signals, BoxHuntEndedBySignal, ::testing::ValuesIn(EndingSignals),
                         SignalName);

// A parent killed outright takes its jobs with it: each is told to end and
// cleans up as it would after SIGTERM.
TEST(SearchJobsParentKilled, JobsEndAndRemoveTheirWorkFiles) {
  TempDir dir;
  const fs::path work = dir.Path() / "work";
  const std::unique_ptr<Program> search = StartTwoJobs(dir);
  ASSERT_FALSE(::testing::Test::HasFailure());
  search->Signal(SIGKILL);
  search->Wait();
  auto jobsGone = [&] { return LockFree(work / "job-1") && LockFree(work / "job-2"); };
  bool gone = false;
  for (int i = 0; i < 6000 && !(gone = jobsGone()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(gone);
  EXPECT_TRUE(WorkFiles(work).empty());
  const std::string log = ReadAll(dir.File("runs.log"));
  EXPECT_TRUE(log.empty() || log.ends_with("\r\n"));
}

// A search whose output is read by a program that has gone (`| head`) ends at
// its next summary line as a signal would end it: with 128 + SIGPIPE and its
// work files removed, by itself and with its jobs alike.
class OutputGone : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OutputGone, SearchEndsAndRemovesItsWorkFiles) {
  TempDir dir;
  const fs::path work = dir.Path() / "work";
  fs::create_directory(work);
  // Runs spill to disk before they are abandoned above 20000 parents.
  std::vector<std::string> args = {"search",
                                   "--runs",
                                   "1000",
                                   "--odds",
                                   "50",
                                   "--max-parents",
                                   "20000",
                                   "--workdir",
                                   work.string(),
                                   "--log",
                                   dir.File("runs.log"),
                                   "--ini",
                                   EmptyIni(dir)};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  Program search(args, ClosedPipe, dir.File("err"));
  ExpectEndedBy(search.Wait(), SIGPIPE, ReadAll(dir.File("err")));
  EXPECT_TRUE(WorkFiles(work).empty());
}

INSTANTIATE_TEST_SUITE_P(Searches, OutputGone,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--jobs", "2"}),
                         [](const auto& info) { return info.param.empty() ? "Alone" : "Jobs"; });

// A hunt whose output is read by a program that has gone ends at its first
// find's line with 128 + SIGPIPE, the find it has written whole: a beam hunt,
// and a box hunt over the 6 x 26 orphan with six cells open, which keeps its
// checkpoint.
struct HuntKind {
  const char* name;
  std::vector<std::string> args;
};

class HuntOutputGone : public ::testing::TestWithParam<HuntKind> {};

TEST_P(HuntOutputGone, EndsWithItsFindsWhole) {
  TempDir dir;
  dir.Write("t.txt",
            "oooooo.o.ooo.o.oooooo.oooo\n"
            "o.o.o.ooo.ooo.o.o.o.ooo.o.\n"
            ".ooo.o..ooo.o?o.ooo..oooo.\n"
            "o..ooo.ooo.ooo?ooo.ooo..oo\n"
            "?o.o.ooo.o.o.o.o.o.ooo..o?\n"
            "?.ooo.ooo.ooo.ooo.ooo.ooo?\n");
  std::vector<std::string> args = {"hunt", "--out", dir.File("finds")};
  for (const std::string& a : GetParam().args)
    args.push_back(a == "TEMPLATE" ? dir.File("t.txt") : a == "CHECKPOINT" ? dir.File("c") : a);
  Program hunt(args, ClosedPipe, dir.File("err"));
  ExpectEndedBy(hunt.Wait(), SIGPIPE, ReadAll(dir.File("err")));
  size_t finds = 0;
  for (const auto& entry : fs::directory_iterator(dir.File("finds"))) {
    ++finds;
    const Pattern p = ReadPatternFile(entry.path().string());
    EXPECT_FALSE(BoxHasParent(p.width, p.height, {p.live.begin(), p.live.end()})) << entry.path();
  }
  EXPECT_GE(finds, 1u);
  if (fs::exists(dir.File("c"))) {
    EXPECT_NE(ReadAll(dir.File("c")).find("\norphans "), std::string::npos)
        << ReadAll(dir.File("c"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hunts, HuntOutputGone,
    ::testing::Values(HuntKind{"Beam", {"--height", "6", "--beam", "6", "--seed", "4"}},
                      HuntKind{"Box", {"--template", "TEMPLATE", "--checkpoint", "CHECKPOINT"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C while a finished run waits for another process's lock on the log:
// the run is reported as not logged and nothing reaches the log.
TEST(SearchLogLock, InterruptedWhileWaitingSaysNotLogged) {
  TempDir dir;
  const std::string log = dir.File("runs.log");
  const int held = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Program search({"search", "--runs", "1", "--cells", "1", "--workdir", dir.Str(), "--log", log,
                  "--ini", EmptyIni(dir)},
                 dir.File("out"), dir.File("err"));
  // The finished run's lock request shows in the kernel's lock table as a waiter.
  const std::string pid = " " + std::to_string(search.Pid()) + " ";
  auto waiting = [&] {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(AwaitWhile(search, waiting)) << ReadAll(dir.File("err"));
  search.Signal(SIGINT);
  ExpectEndedBy(search.Wait(), SIGINT, ReadAll(dir.File("err")));
  ::close(held);
  EXPECT_NE(ReadAll(dir.File("out")).find("run 1: not logged"), std::string::npos)
      << ReadAll(dir.File("out"));
  EXPECT_EQ(ReadAll(log), "");
}

}  // namespace
}  // namespace tovrel
