// `morvane hunt --box` and `--template`: the finds are written whole, are
// orphans and are written once even when a hunt is taken up again; shards
// run by GNU parallel together write what one run writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "LoggedRuns.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "commands/BoxHuntCommand.h"
#include "commands/HuntCommand.h"
#include "common/PatternFile.h"
#include "hunts/HuntCheckpoint.h"
#include "orphans/BitSweep.h"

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

// The README's recipe for many machines, run here with four local shards:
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
  // The files differ only in the shard their #C line names.
  auto unsharded = [](std::set<std::string> texts) {
    std::set<std::string> out;
    for (std::string t : texts) {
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
