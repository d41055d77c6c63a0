// Patterns through pipes: "-" as a command's pattern file reads standard
// input and gives what the file gives, `--witness -` writes the parent to
// standard output after the answer, and the converter reads its log from
// standard input and writes to standard output the same way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "common/PatternFile.h"

namespace tovrel {
namespace {

using test::TempDir;

const std::string Morvane = MORVANE_EXE, Quibbet = QUIBBET_EXE;

struct Ran {
  int status;
  std::string out, err;
};

// Runs a shell command in `dir`, its output and its errors kept apart.
Ran Shell(const TempDir& dir, const std::string& command) {
  Ran r{};
  const std::string err = dir.File("stderr");
  const int status =
      test::RunCommand("(cd " + dir.Str() + " && " + command + " 2>" + err + ")", r.out);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = test::ReadAll(err);
  return r;
}

// The next generation of random cells: a box that has a parent.
test::OrphanBox ChildBox(int width, int height, unsigned seed) {
  const std::vector<uint8_t> gen0 = test::RandomValues(width + 2, height + 2, 40, seed);
  return {width, height, test::NextGeneration(width, height, gen0)};
}

std::vector<uint8_t> Values(const Pattern& p) {
  return std::vector<uint8_t>(p.live.begin(), p.live.end());
}

struct PipeCase {
  const char* name;
  test::OrphanBox box;
  std::string command;  // with FILE where the pattern file goes
};
class PatternFromStandardInput : public ::testing::TestWithParam<PipeCase> {};

std::string WithFile(std::string command, const std::string& file) {
  return command.replace(command.find("FILE"), 4, file);
}

// The same command with the file named and with it on standard input: the
// same status and output, and no message.
TEST_P(PatternFromStandardInput, AnswersAsTheFileDoes) {
  const PipeCase& c = GetParam();
  TempDir dir;
  dir.Write("box.rle", RleText(c.box.width, c.box.height, c.box.values));
  const Ran fromFile = Shell(dir, WithFile(c.command, "box.rle"));
  const Ran fromPipe = Shell(dir, "cat box.rle | " + WithFile(c.command, "-"));
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromPipe.status, fromFile.status) << fromPipe.err;
  EXPECT_EQ(fromPipe.out, fromFile.out);
  EXPECT_EQ(fromPipe.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PatternFromStandardInput,
    ::testing::Values(
        PipeCase{"OrphanOfAnOrphan", test::Orphan6x26(), Morvane + " orphan FILE"},
        PipeCase{"OrphanOfABoxWithParents", ChildBox(12, 9, 1), Morvane + " orphan FILE"},
        PipeCase{"CountOfAnOrphan", test::Orphan8x15(), Morvane + " count FILE"},
        PipeCase{"CountOfABoxWithParents", ChildBox(4, 3, 2), Morvane + " count FILE"},
        PipeCase{"CountTraced", ChildBox(3, 3, 3), Morvane + " count --trace FILE"},
        PipeCase{"CountByRecords", ChildBox(3, 2, 4),
                 Morvane + " count --engine records --workdir . FILE"},
        // The solver alone answers a box this wide both ways, so the parent
        // it finds is the same every time.
        PipeCase{"WitnessToStandardOutput", ChildBox(12, 10, 5),
                 Morvane + " orphan FILE --witness -"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer line, then the parent as RLE: its next generation is the box,
// from a file or from standard input, narrow or not.
TEST(WitnessToStandardOutput, FollowsTheAnswerAndStepsToTheBox) {
  for (const test::OrphanBox& box : {ChildBox(5, 30, 6), ChildBox(14, 11, 7)}) {
    SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
    TempDir dir;
    dir.Write("box.rle", RleText(box.width, box.height, box.values));
    for (const char* input : {"box.rle", "- < box.rle"}) {
      const Ran r = Shell(dir, Morvane + " orphan " + std::string(input) + " --witness -");
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string answer = "has a predecessor\n";
      ASSERT_TRUE(r.out.starts_with(answer)) << r.out;
      const Pattern parent = ParsePattern(r.out.substr(answer.size()), "output");
      ASSERT_EQ(parent.width, box.width + 2);
      ASSERT_EQ(parent.height, box.height + 2);
      EXPECT_EQ(test::NextGeneration(box.width, box.height, Values(parent)), box.values);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
  }
}

// An orphan has no parent: the answer alone.
TEST(WitnessToStandardOutput, IsNothingForAnOrphan) {
  TempDir dir;
  const test::OrphanBox box = test::Orphan7x17();
  dir.Write("box.rle", RleText(box.width, box.height, box.values));
  const Ran r = Shell(dir, Morvane + " orphan - --witness - < box.rle");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "orphan\n");
}

// Bad input on standard input is named so; a file called "-" is "./-".
TEST(PatternFromStandardInput, NamesStandardInputInItsMessages) {
  TempDir dir;
  const Ran bad = Shell(dir, "echo hello | " + Morvane + " orphan -");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.err.starts_with("morvane orphan: standard input: unknown pattern format"))
      << bad.err;
  const Ran empty = Shell(dir, Morvane + " count - < /dev/null");
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;

  dir.Write("-", "x = 1, y = 1\no!\n");
  const Ran named = Shell(dir, Morvane + " orphan ./- < /dev/null");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "has a predecessor\n");
}

// A hunt's template on standard input covers the completions the file does,
// and its closing words call it so.
TEST(PatternFromStandardInput, GivesAHuntItsTemplate) {
  TempDir dir;
  dir.Write("t.txt", "???\no?o\n???\n");
  const Ran fromFile = Shell(dir, Morvane + " hunt --template t.txt --out .");
  const Ran fromPipe = Shell(dir, Morvane + " hunt --template - --out . < t.txt");
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  const std::string searched = "searched 128 of 128 patterns: 0 orphans\n";
  EXPECT_TRUE(fromFile.out.starts_with(searched)) << fromFile.out;
  EXPECT_TRUE(fromPipe.out.starts_with(searched)) << fromPipe.out;
  EXPECT_NE(fromPipe.out.find("the completions of the template standard input"), std::string::npos)
      << fromPipe.out;
}

// The converter reads a log from standard input as from the file, and never
// writes over the file standard input reads.
TEST(ConverterPipes, ReadTheLogFromStandardInput) {
  TempDir dir;
  const Ran search = Shell(dir, Morvane + " search --runs 2 --cells 9 --seed 3 --log runs.log");
  ASSERT_EQ(search.status, 0) << search.err;
  for (const char* command : {"export FILE --line 2 --format rle -o -", "export FILE --line 1 -o -",
                              "show FILE --line 2"}) {
    SCOPED_TRACE(command);
    const Ran fromFile = Shell(dir, Quibbet + " " + WithFile(command, "runs.log"));
    const Ran fromPipe = Shell(dir, "cat runs.log | " + Quibbet + " " + WithFile(command, "-"));
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
  }
  const std::string log = test::ReadAll(dir.File("runs.log"));
  const Ran over = Shell(dir, Quibbet + " export - --line 1 -o runs.log < runs.log");
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("is the log being read"), std::string::npos) << over.err;
  EXPECT_EQ(test::ReadAll(dir.File("runs.log")), log);
  const Ran missing = Shell(dir, "cat runs.log | " + Quibbet + " show - --line 9");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("quibbet: standard input has 2 lines")) << missing.err;
}

}  // namespace
}  // namespace tovrel
