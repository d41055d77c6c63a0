// `morvane hunt --box` and `--template`: the finds are written whole, are
// orphans and are written once even when a hunt is taken up again; shards
// run by GNU parallel together write what one run writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "LoggedRuns.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "commands/BoxHuntCommand.h"
#include "commands/HuntCommand.h"
#include "commands/HuntOutput.h"
#include "common/PatternFile.h"
#include "hunts/HuntCheckpoint.h"
#include "orphans/BitSweep.h"
#include "orphans/OrphanCore.h"

namespace tovrel {
namespace {

using test::ReadAll;
using test::TempDir;
namespace fs = std::filesystem;

// The 6 x 26 orphan as a template, with its two left cells of the last two
// rows and the two right ones open (the orphan does not need them), and two
// inside (it does): 64 completions, 16 of them orphans.
std::string OrphanTemplate() {
  const test::OrphanBox orphan = test::Orphan6x26();
  std::string text = "! the 6 x 26 orphan with six open cells\n";
  const std::set<std::pair<int, int>> open = {{0, 4}, {0, 5}, {25, 4}, {25, 5}, {12, 2}, {13, 3}};
  for (int row = 0; row < orphan.height; ++row) {
    for (int col = 0; col < orphan.width; ++col)
      text += open.count({col, row})                            ? '?'
              : orphan.values[size_t(row * orphan.width + col)] ? 'o'
                                                                : '.';
    text += "\n";
  }
  return text;
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Hunt(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunHunt(args, out, err);
  return {status, out.str(), err.str()};
}

// Every find file of a directory by its text.
std::map<std::string, std::string> Finds(const std::string& dir) {
  std::map<std::string, std::string> finds;
  for (const auto& entry : fs::directory_iterator(dir))
    finds[ReadAll(entry.path().string())] = entry.path().filename().string();
  return finds;
}

class BoxHuntCommand : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_.File("t.txt")) << OrphanTemplate(); }
  std::string Template() const { return dir_.File("t.txt"); }
  std::string Out() const { return dir_.File("finds"); }

  TempDir dir_;
};

TEST_F(BoxHuntCommand, WritesEachOrphanWholeWithItsBoxSymmetryAndShard) {
  const Outcome run =
      Hunt({"--template", Template(), "--out", Out(), "--log", dir_.File("hunt.log")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("searched 64 of 64 patterns: 16 orphans\n"), std::string::npos) << run.out;
  const std::map<std::string, std::string> finds = Finds(Out());
  ASSERT_EQ(finds.size(), 1u);
  const auto& [text, name] = *finds.begin();
  EXPECT_EQ(name, "orphan-6x26-1.rle");
  for (const char* line :
       {"#C box 26x6 (width x height), symmetry none\n", "#C shard 1/1,", "#C position 32 of 64\n",
        "(16 patterns)", "#C ?o.o.ooo.o.o.o.o.o.ooo..o?\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  const Pattern p = ParsePattern(text, name);
  ASSERT_EQ(p.width, 26);
  ASSERT_EQ(p.height, 6);
  std::vector<uint8_t> values(p.live.begin(), p.live.end());
  EXPECT_FALSE(BoxHasParent(p.width, p.height, values));
  EXPECT_NE(
      run.out.find("orphans 6x26 none, all 16 settings of 4 open cells, positions 32 to 47: " +
                   Out() + "/orphan-6x26-1.rle\n"),
      std::string::npos)
      << run.out;
  const std::string log = ReadAll(dir_.File("hunt.log"));
  EXPECT_NE(log.find("orphan-6x26-1.rle\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": 16 orphans\r\n"), std::string::npos) << log;
}

// A core, read as a template: its free cells are open, every completion is
// an orphan, and the find's core is the core itself, which is minimal.
TEST_F(BoxHuntCommand, ACoreIsATemplateWhoseCompletionsAreAllOrphans) {
  const test::OrphanBox orphan = test::Orphan10x10Rot90();
  CoreSearch search(orphan.width, orphan.height, {orphan.values.begin(), orphan.values.end()});
  ASSERT_TRUE(search.Find());
  const std::vector<int8_t>& core = search.Reached();
  const CoreSize size = SizeOfCore(core);
  const size_t open = core.size() - size.Cells();
  ASSERT_GT(open, 0u);
  ASSERT_LE(open, 10u);
  std::ofstream(dir_.File("core.rle")) << CoreRleText(orphan.width, orphan.height, core);
  const Outcome run = Hunt({"--template", dir_.File("core.rle"), "--out", Out()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string all = std::to_string(uint64_t{1} << open);
  EXPECT_NE(run.out.find("searched " + all + " of " + all + " patterns: " + all + " orphans\n"),
            std::string::npos)
      << run.out;
  const std::map<std::string, std::string> finds = Finds(Out());
  ASSERT_EQ(finds.size(), 1u);
  const std::string line = "#C core: " + std::to_string(size.Cells()) + " cells (" +
                           std::to_string(size.on) + " ON, " + std::to_string(size.off) + " OFF)\n";
  EXPECT_NE(finds.begin()->first.find(line), std::string::npos) << finds.begin()->first;
}

TEST_F(BoxHuntCommand, ABoxWithoutOrphansIsSaidToHaveNone) {
  const Outcome run = Hunt({"--box", "6x6", "--symmetry", "rot90", "--out", Out(), "--jobs", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("searched 512 of 512 patterns: 0 orphans\n"
                         "no orphan: every one of the 512 patterns of the 6x6 box with rot90 "
                         "symmetry has a predecessor\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_empty(Out()));
}

// A hunt killed after writing a find, before its checkpoint said so, meets
// the find again when taken up: the file is not written a second time.
TEST_F(BoxHuntCommand, AHuntTakenUpAgainWritesNoFindTwice) {
  ASSERT_EQ(Hunt({"--template", Template(), "--out", Out()}).status, 0);
  const std::map<std::string, std::string> before = Finds(Out());
  const PatternSpace space(ReadHuntTemplate(Template()), Symmetry::None);
  HuntState start{{{0, 64}}};
  WriteHuntCheckpoint(dir_.File("c"), HuntIdentity::Of(space, 1, 1), start);
  const Outcome again =
      Hunt({"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("(written before)"), std::string::npos) << again.out;
  EXPECT_EQ(Finds(Out()), before);
  // The checkpoint of the finished hunt ends it at once, saying the same.
  const Outcome done =
      Hunt({"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("searched 64 of 64 patterns: 16 orphans\n"), std::string::npos);
  EXPECT_EQ(Finds(Out()), before);
}

TEST_F(BoxHuntCommand, RefusesTheCheckpointOfAnotherSearch) {
  ASSERT_EQ(
      Hunt({"--box", "4x4", "--symmetry", "rot90", "--out", Out(), "--checkpoint", dir_.File("c")})
          .status,
      0);
  const std::string saved = ReadAll(dir_.File("c"));
  const Outcome other = Hunt(
      {"--template", Template(), "--shard", "2/3", "--out", Out(), "--checkpoint", dir_.File("c")});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("checkpoint of another search: the 4x4 box with rot90 symmetry"),
            std::string::npos)
      << other.err;
  EXPECT_EQ(ReadAll(dir_.File("c")), saved);
}

// Where a hunt writes is tried before it searches anything: a checkpoint in
// a missing directory or held by another hunt, finds in a directory where no
// file can be made. The hunt then writes nothing, neither a find nor a
// checkpoint, and says why in one line with status 1.
struct UnwritablePlace {
  const char* name;
  const char* checkpoint;  // in the test's directory
  bool findsWritable;
  bool checkpointHeld;  // by another hunt
  const char* mentions;
};

class UnwritablePlaces : public ::testing::TestWithParam<UnwritablePlace> {};

TEST_P(UnwritablePlaces, AreFoundOutBeforeTheHuntStarts) {
  TempDir dir;
  dir.Write("t.txt", OrphanTemplate());
  const std::string checkpoint = dir.File(GetParam().checkpoint);
  const std::string finds = GetParam().findsWritable ? dir.File("finds") : test::UnwritableDir(dir);
  std::optional<CheckpointLock> other;
  if (GetParam().checkpointHeld) other.emplace(checkpoint);
  const Outcome run =
      Hunt({"--template", dir.File("t.txt"), "--out", finds, "--checkpoint", checkpoint});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().mentions), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(checkpoint));
  if (GetParam().findsWritable) {
    EXPECT_TRUE(!fs::exists(finds) || fs::is_empty(finds));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritablePlaces,
                         ::testing::Values(UnwritablePlace{"CheckpointInAMissingDirectory",
                                                           "missing/c", true, false,
                                                           "cannot write the checkpoint "},
                                           UnwritablePlace{"CheckpointOfAnotherHunt", "c", true,
                                                           true, "is in use by another hunt"},
                                           UnwritablePlace{"FindsWhereNoFileCanBeMade", "c", false,
                                                           false, "cannot write a find into "}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged checkpoint is refused: here the finished hunt's orphans counted
// as none, which would otherwise be taken for a box without orphans.
TEST_F(BoxHuntCommand, RefusesAChangedCheckpoint) {
  ASSERT_EQ(Hunt({"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")}).status,
            0);
  std::string text = ReadAll(dir_.File("c"));
  const size_t at = text.find("\norphans 16\n");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 12, "\norphans 0\n");
  dir_.Write("c", text);
  const Outcome again =
      Hunt({"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find(dir_.File("c") + " is not a usable checkpoint: its checksum"),
            std::string::npos)
      << again.err;
}

// 16 patterns cannot fill 1000 shards: the hunt says so of an empty one
// rather than that its patterns have parents.
TEST_F(BoxHuntCommand, AnEmptyShardIsSaidToHoldNoPattern) {
  const Outcome run =
      Hunt({"--box", "4x4", "--symmetry", "rot90", "--shard", "5/1000", "--out", Out()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "searched 0 of 0 patterns: 0 orphans\n"
            "shard 5/1000 of the 4x4 box with rot90 symmetry holds no pattern: 16 patterns in "
            "1000 shards leave some of them empty\n");
}

// A find that the second engine says has a parent is not written: the hunt
// ends with status 1 and a message naming its position, and its checkpoint
// keeps the find's patterns to search, so the find is met again.
TEST_F(BoxHuntCommand, RefusesAFindTheSecondEngineContradicts) {
  BoxHuntOptions options = ParseBoxHuntOptions(
      {"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")});
  options.secondEngine = [](int, int, const std::vector<uint8_t>&) { return true; };
  std::ostringstream out, err;
  EXPECT_EQ(RunBoxHunt(options, out, err), 1);
  EXPECT_NE(err.str().find("finds a parent for the orphan at position 32; it is not written"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(fs::is_empty(Out()));
  const PatternSpace space(ReadHuntTemplate(Template()), Symmetry::None);
  const std::optional<HuntState> saved =
      ReadHuntCheckpoint(dir_.File("c"), HuntIdentity::Of(space, 1, 1), {0, 64});
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->orphans, 0u);
  EXPECT_TRUE(std::any_of(saved->pending.begin(), saved->pending.end(),
                          [](const Interval& i) { return i.begin <= 32 && 32 < i.end; }));
  const Outcome resumed =
      Hunt({"--template", Template(), "--out", Out(), "--checkpoint", dir_.File("c")});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("searched 64 of 64 patterns: 16 orphans\n"), std::string::npos)
      << resumed.out;
  EXPECT_EQ(Finds(Out()).size(), 1u);
}

// The 9 x 11 orphan with an open column after it: all 512 completions are
// orphans, one find, and dropping that column leaves the orphan.
std::string OpenColumnTemplate() {
  const test::OrphanBox orphan = test::Orphan9x11();
  std::string text = "! the 9 x 11 orphan and an open column\n";
  for (int row = 0; row < orphan.height; ++row) {
    for (int col = 0; col < orphan.width; ++col)
      text += orphan.values[size_t(row * orphan.width + col)] ? 'o' : '.';
    text += "?\n";
  }
  return text;
}

// A stop that comes while the smallest orphan box within a find is sought
// (here the signal is raised by the check just before): the find is written
// saying that its box is not known, not that no line can be dropped; the
// checkpoint keeps the find's positions to search, and the hunt taken up
// again puts the whole find in its place.
TEST_F(BoxHuntCommand, AStopBeforeTheSmallestBoxIsKnownLeavesTheFindToFinish) {
  dir_.Write("open.txt", OpenColumnTemplate());
  const std::vector<std::string> args = {"--template", dir_.File("open.txt"), "--out",
                                         Out(),        "--checkpoint",        dir_.File("c")};
  BoxHuntOptions options = ParseBoxHuntOptions(args);
  options.secondEngine = [](int width, int height, const std::vector<uint8_t>& cells) {
    ::raise(SIGTERM);
    return SweepHasParent(width, height, cells);
  };
  std::ostringstream out, err;
  EXPECT_EQ(RunBoxHunt(options, out, err), 128 + SIGTERM) << err.str();
  const std::map<std::string, std::string> stopped = Finds(Out());
  ASSERT_EQ(stopped.size(), 1u);
  const std::string& text = stopped.begin()->first;
  EXPECT_EQ(text.find("can be dropped"), std::string::npos) << text;
  EXPECT_NE(text.find("\n#C not settled: "), std::string::npos) << text;
  const PatternSpace space(ReadHuntTemplate(dir_.File("open.txt")), Symmetry::None);
  const std::optional<HuntState> saved =
      ReadHuntCheckpoint(dir_.File("c"), HuntIdentity::Of(space, 1, 1), {0, 512});
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->pending, (std::vector<Interval>{{0, 512}}));
  EXPECT_EQ(saved->orphans, 0u);
  EXPECT_EQ(saved->finds, 0u);

  const Outcome resumed = Hunt(args);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("searched 512 of 512 patterns: 512 orphans\n"), std::string::npos)
      << resumed.out;
  const std::map<std::string, std::string> finished = Finds(Out());
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished.begin()->second, stopped.begin()->second);
  EXPECT_NE(finished.begin()->first.find(
                "\n#C columns 1 to 11 and rows 1 to 9 alone make an orphan (11x9)\n"),
            std::string::npos)
      << finished.begin()->first;
}

// The disk fills once the hunt has started (here a file size limit set by
// the check just before the find is written): the find is printed whole on
// standard error, and the message names both the find and the checkpoint
// that could not be written.
TEST_F(BoxHuntCommand, AFullDiskLosesNoFindAndNamesBothFiles) {
  dir_.Write("open.txt", OpenColumnTemplate());
  BoxHuntOptions options = ParseBoxHuntOptions(
      {"--template", dir_.File("open.txt"), "--out", Out(), "--checkpoint", dir_.File("c")});
  std::optional<test::FileSizeLimit> full;
  options.secondEngine = [&](int width, int height, const std::vector<uint8_t>& cells) {
    full.emplace(64);
    return SweepHasParent(width, height, cells);
  };
  std::ostringstream out, err;
  EXPECT_EQ(RunBoxHunt(options, out, err), 1);
  full.reset();
  const std::string text = test::UnwrittenFind(err.str());
  ASSERT_NE(text.find("\n#C position 0 of 512\n"), std::string::npos) << err.str();
  const Pattern shown = ParsePattern(text, "standard error");
  const test::OrphanBox orphan = test::Orphan9x11();
  ASSERT_EQ(shown.width, 12);
  ASSERT_EQ(shown.height, 9);
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 12; ++col)
      EXPECT_EQ(shown.At(col, row), col < 11 && orphan.values[size_t(row * 11 + col)])
          << col << "," << row;
  const size_t reason = err.str().rfind("\nmorvane hunt: ");
  EXPECT_EQ(err.str().find("cannot write a find into " + Out() + " (", reason), reason + 15)
      << err.str();
  EXPECT_TRUE(err.str().ends_with(".tmp): File too large; and cannot write the checkpoint " +
                                  dir_.File("c") + ": File too large\n"))
      << err.str();
  EXPECT_TRUE(fs::is_empty(Out()));
  EXPECT_FALSE(fs::exists(dir_.File("c")));
}

// While a hunt runs, its checkpoint is written every checkpointSeconds (60
// by default; 1 here): the test sees it appear and change before the hunt
// is stopped. The 7 x 7 box has 2^49 patterns, so nothing else ends the hunt.
TEST_F(BoxHuntCommand, WritesItsCheckpointWhileItRuns) {
  BoxHuntOptions options =
      ParseBoxHuntOptions({"--box", "7x7", "--out", Out(), "--checkpoint", dir_.File("c")});
  options.checkpointSeconds = 1;
  std::ostringstream out, err;
  std::future<int> hunt =
      std::async(std::launch::async, [&] { return RunBoxHunt(options, out, err); });
  auto running = [&] {
    return hunt.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
  };
  // The checkpoint's text once it differs from `before`; a generous bound
  // only keeps a broken build from hanging the suite.
  auto next = [&](const std::string& before) {
    std::string text = before;
    for (int i = 0; i < 6000 && running() && text == before; ++i) text = ReadAll(dir_.File("c"));
    return text;
  };
  const std::string first = next(""), second = next(first);
  const bool stillRunning = running();
  if (stillRunning) ::kill(::getpid(), SIGINT);
  EXPECT_TRUE(stillRunning) << "the hunt ended by itself: " << err.str();
  EXPECT_EQ(hunt.get(), 128 + SIGINT) << err.str();
  const PatternSpace space(BoxTemplate::Open(7, 7), Symmetry::None);
  const auto read = [&](const std::string& text) {
    dir_.Write("copy", text);
    return ReadHuntCheckpoint(dir_.File("copy"), HuntIdentity::Of(space, 1, 1), {0, space.Total()});
  };
  const std::optional<HuntState> early = read(first), later = read(second),
                                 last = read(ReadAll(dir_.File("c")));
  ASSERT_TRUE(early && later && last);
  EXPECT_GT(early->searched, 0u);
  EXPECT_LT(early->searched, later->searched);
  EXPECT_LE(later->searched, last->searched);
}

// The recipe of docs/many-machines.md, run here with four local shards:
// the shards write what one run writes, and their counts add up.
TEST_F(BoxHuntCommand, FourShardsUnderGnuParallelWriteWhatOneRunWrites) {
  if (std::system("parallel --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed";
  ASSERT_EQ(Hunt({"--template", Template(), "--out", dir_.File("single")}).status, 0);
  const std::string command =
      "parallel --jobs 4 " + std::string(MORVANE_EXE) + " hunt --template " + Template() +
      " --shard {}/4 --checkpoint " + dir_.File("shard-{}.checkpoint") + " --out " + Out() +
      " --log " + dir_.File("hunt-{}.log") + " ::: 1 2 3 4 > " + dir_.File("parallel.out");
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir_.File("parallel.out"));
  std::set<std::string> single, shards;
  for (const auto& [text, name] : Finds(dir_.File("single"))) single.insert(text);
  for (const auto& [text, name] : Finds(Out())) shards.insert(text);
  // The files differ only in the shard their #C line names and the time they
  // were found at.
  auto unsharded = [](std::set<std::string> texts) {
    std::set<std::string> out;
    for (std::string t : texts) {
      t = WithoutFoundAt(t);
      const size_t at = t.find("#C shard ");
      out.insert(t.erase(at, t.find(',', at) - at));
    }
    return out;
  };
  EXPECT_EQ(unsharded(shards), unsharded(single));
  uint64_t searched = 0, orphans = 0;
  std::istringstream lines(ReadAll(dir_.File("parallel.out")));
  for (std::string line; std::getline(lines, line);) {
    uint64_t n = 0, of = 0, m = 0;
    if (std::sscanf(line.c_str(), "searched %lu of %lu patterns: %lu orphans", &n, &of, &m) == 3) {
      EXPECT_EQ(n, of) << line;
      searched += n;
      orphans += m;
    }
  }
  EXPECT_EQ(searched, 64u);
  EXPECT_EQ(orphans, 16u);
}

}  // namespace
}  // namespace tovrel
