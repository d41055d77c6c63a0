// Many patterns in one run: the stream reader splits standard input into its
// patterns (RLE after RLE, each ended by '!') as they arrive, and `orphan` and
// `count` answer several FILEs and streams one line each, a bad pattern
// reported for itself while the rest go on, the exit status telling whether
// any was bad.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "NextGeneration.h"
#include "Orphans.h"
#include "Program.h"
#include "TestSupport.h"
#include "commands/CountCommand.h"
#include "commands/OrphanCommand.h"
#include "common/PatternFile.h"
#include "common/PatternStream.h"

namespace tovrel {
namespace {

using test::Program;
using test::TempDir;

// The first row of a pattern read, 'O' live and '.' dead, or the reader's
// message for one it refused.
std::string FirstRowOrProblem(const std::string& text) {
  try {
    const Pattern p = ParsePattern(text, "pattern");
    std::string row;
    for (int col = 0; col < p.width; ++col) row += p.At(col, 0) ? 'O' : '.';
    return row;
  } catch (const PatternError& e) {
    return e.what();
  }
}

// Every pattern of `text` read as a stream from a file.
std::vector<std::string> StreamPatterns(const std::string& text) {
  TempDir dir;
  dir.Write("stream", text);
  const int fd = ::open(dir.File("stream").c_str(), O_RDONLY);
  PatternStream stream(fd, StandardInputName);
  std::vector<std::string> patterns;
  while (std::optional<std::string> next = stream.Next())
    patterns.push_back(FirstRowOrProblem(*next));
  ::close(fd);
  return patterns;
}

struct StreamCase {
  const char* name;
  std::string text;
  std::vector<std::string> patterns;  // first rows, or the start of a problem
};
class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, SplitsIntoItsPatterns) {
  const std::vector<std::string> got = StreamPatterns(GetParam().text);
  const std::vector<std::string>& expected = GetParam().patterns;
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << i << ": " << got[i];
}

const std::string Bom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Texts, Stream,
    ::testing::Values(
        StreamCase{"ABadPatternAmongGoodOnes",
                   "x = 3, y = 1\n3o!\nx = 2, y = 1\nbz!\nx = 2, y = 1, rule = B3/S23\nbo!\n",
                   {"OOO", "pattern: line 2: unexpected character 'z'", ".O"}},
        // As Life programs write RLE files, one after another.
        StreamCase{"CommentsAndBlankLinesBetween",
                   "#N first\n#C made by hand\nx = 1, y = 1, rule = B3/S23\no!\n\n\n"
                   "#C second\nx = 2, y = 1, rule = B3/S23\n2o!\n",
                   {"O", "OO"}},
        StreamCase{
            "RunsAcrossLines", "x = 4, y = 2\n2o\nbo$\n4o!\nx = 1, y = 1\no!", {"OO.O", "O"}},
        StreamCase{"TextAfterTheEndOnItsLine",
                   "x = 1, y = 1\no! first\nx = 2, y = 1\nbo! second\n",
                   {"O", ".O"}},
        StreamCase{"CrLfAndByteOrderMark",
                   Bom + "x = 1, y = 1\r\no!\r\nx = 1, y = 1\r\nb!\r\n",
                   {"O", "."}},
        StreamCase{"CrOnly", "x = 1, y = 1\ro!\rx = 2, y = 1\r2o!\r", {"O", "OO"}},
        StreamCase{"WithoutHeaders", "3o$o!\nbo$2o!\n", {"OOO", ".O"}},
        // A header before the '!' starts the next pattern: only the one
        // without its end is lost.
        StreamCase{"APatternWithoutItsEnd",
                   "x = 2, y = 1\n2o\nx = 1, y = 1\no!\n",
                   {"pattern: RLE data does not end with '!'", "O"}},
        StreamCase{"CutShortAtTheEnd",
                   "x = 1, y = 1\no!\nx = 2, y = 1\n2o",
                   {"O", "pattern: RLE data does not end with '!'"}},
        StreamCase{"TextThatIsNoPattern",
                   "x = 1, y = 1\no!\nhello\n",
                   {"O", "pattern: unknown pattern format"}},
        // Forms without an end mark are one pattern, read to the end.
        StreamCase{"PlainText", "!Name: two\n.O\n\nO.\n", {".O"}},
        StreamCase{"Life106", "#Life 1.06\n0 0\n2 1\n", {"O.."}},
        StreamCase{"Life105", "#Life 1.05\n#P 0 0\n*.*\n", {"O.O"}}, StreamCase{"Empty", "", {}},
        StreamCase{"OnlyBlankLines", "\n \r\n\t\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Patterns across the reads of the stream, many more than one read holds.
TEST(PatternStream, ReadsEveryPatternOfALongStream) {
  std::string text;
  for (int i = 1; i <= 10000; ++i)
    text += "#C pattern " + std::to_string(i) + "\nx = " + std::to_string(i % 97 + 1) +
            ", y = 1\n" + std::to_string(i % 97 + 1) + "o!\n";
  const std::vector<std::string> patterns = StreamPatterns(text);
  ASSERT_EQ(patterns.size(), 10000u);
  for (int i = 1; i <= 10000; ++i) ASSERT_EQ(patterns[i - 1], std::string(i % 97 + 1, 'O')) << i;
}

// A pattern is answered as soon as its '!' has come, while the writer is
// still writing: the reader does not wait for the stream's end.
TEST(PatternStream, GivesAPatternBeforeTheStreamEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string first = "x = 2, y = 1\nbo!\n";
  ASSERT_EQ(::write(fds[1], first.data(), first.size()), ssize_t(first.size()));
  PatternStream stream(fds[0], StandardInputName);
  EXPECT_EQ(stream.Next(), first);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(stream.More());
  ::close(fds[1]);
  EXPECT_EQ(stream.Next(), "x");
  EXPECT_FALSE(stream.More());
  EXPECT_EQ(stream.Next(), std::nullopt);
  ::close(fds[0]);
}

// ------------------------------------------------------ several patterns

struct ProgramRun {
  int status;
  std::string out, err;
};

const std::string Glider = "x = 3, y = 3\nbob$2bo$3o!\n";

std::string OrphanRle() {
  const test::OrphanBox box = test::Orphan6x26();
  return RleText(box.width, box.height, box.values);
}

// The real program with `input` on its standard input.
ProgramRun Morvane(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  Program program(args, dir.File("out"), dir.File("err"));
  program.Send(input);
  program.CloseInput();
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return {WEXITSTATUS(status), test::ReadAll(dir.File("out")), test::ReadAll(dir.File("err"))};
}

TEST(SeveralPatterns, StandardInputGetsOneLineEachAndABadOneDoesNotStopTheRest) {
  const std::string bad = "x = 2, y = 2\n3o!\n";
  const ProgramRun r = Morvane({"orphan", "-"}, Glider + OrphanRle() + bad + Glider);
  EXPECT_EQ(r.out,
            "standard input, pattern 1: has a predecessor\n"
            "standard input, pattern 2: orphan\n"
            "standard input, pattern 3: error\n"
            "standard input, pattern 4: has a predecessor\n");
  EXPECT_EQ(r.err,
            "morvane orphan: standard input, pattern 3: line 2: cells beyond the declared 2 x 2 "
            "box\n");
  EXPECT_EQ(r.status, 2);
}

TEST(SeveralPatterns, AllGoodIsStatus0AndCountsAsOneByOne) {
  const ProgramRun r = Morvane({"count", "-"}, Glider + "x = 1, y = 1\nb!\n" + OrphanRle());
  // A dead cell: of the 512 blocks of 3 x 3 cells, all but the 56 where the
  // centre is born (3 of 8 neighbours) and the 84 where it survives (2 or 3).
  EXPECT_EQ(r.out,
            "standard input, pattern 1: parents: 19804\n"
            "standard input, pattern 2: parents: 372\n"
            "standard input, pattern 3: parents: 0\n")
      << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// One pattern on standard input is answered as it always was.
TEST(SeveralPatterns, OnePatternOnStandardInputKeepsItsOutput) {
  EXPECT_EQ(Morvane({"orphan", "-"}, OrphanRle() + "\n\n").out, "orphan\n");
  EXPECT_EQ(Morvane({"count", "-"}, Glider).out, "parents: 19804\n");
  const ProgramRun bad = Morvane({"orphan", "-"}, "x = 1, y = 1\nz!\n");
  EXPECT_EQ(bad.err,
            "morvane orphan: standard input: line 2: unexpected character 'z' in RLE data\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.status, 2);
}

// Boxes of one small size share a solver from pattern to pattern: its
// answers, orphans among boxes with parents, are those of each pattern asked
// alone, and every parent it writes steps to its own box.
TEST(SeveralPatterns, BoxesOfOneSizeAnswerAsEachAloneWould) {
  const test::OrphanBox orphan = test::Orphan9x11();
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> boxes = {orphan.values};
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> gen0(size_t(orphan.width + 2) * size_t(orphan.height + 2));
    for (uint8_t& cell : gen0) cell = rng() % 2;
    boxes.push_back(test::NextGeneration(orphan.width, orphan.height, gen0));
    if (i == 2) boxes.push_back(orphan.values);
  }
  std::string stream;
  for (const auto& box : boxes) stream += RleText(orphan.width, orphan.height, box);
  const ProgramRun r = Morvane({"orphan", "--witness", "-", "-"}, stream);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const std::string name = "standard input, pattern " + std::to_string(i + 1) + ": ";
    const ProgramRun alone =
        Morvane({"orphan", "-"}, RleText(orphan.width, orphan.height, boxes[i]));
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line + "\n", name + alone.out) << i;
    if (alone.out != "has a predecessor\n") continue;
    std::string witness, row;
    while (witness.find('!') == std::string::npos && std::getline(out, row)) witness += row + "\n";
    const Pattern parent = ParsePattern(witness, "witness");
    ASSERT_EQ(parent.width, orphan.width + 2);
    EXPECT_EQ(test::NextGeneration(orphan.width, orphan.height,
                                   std::vector<uint8_t>(parent.live.begin(), parent.live.end())),
              boxes[i])
        << i;
  }
  std::string rest;
  EXPECT_FALSE(std::getline(out, rest)) << rest;
}

// A reader that has gone away ends the answers: the one that could not be
// written is said once, not one message for each pattern left.
TEST(SeveralPatterns, OutputGoneEndsTheAnswersWithOneMessage) {
  TempDir dir;
  std::string stream;
  for (int i = 0; i < 200; ++i) stream += Glider;
  Program program({"orphan", "-"}, test::ClosedPipe, dir.File("err"));
  program.Send(stream);
  program.CloseInput();
  const int status = program.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = test::ReadAll(dir.File("err"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("standard input, pattern 1: cannot write to standard output"),
            std::string::npos)
      << err;
}

struct FilesCase {
  const char* name;
  bool count;  // count, or orphan
  std::vector<const char*> answers;
};
class SeveralFiles : public ::testing::TestWithParam<FilesCase> {};

// Files and standard input in the order given, named by their paths.
TEST_P(SeveralFiles, AreAnsweredInOrderWithTheirNames) {
  TempDir dir;
  dir.Write("glider.rle", Glider);
  dir.Write("orphan.rle", OrphanRle());
  dir.Write("bad.rle", "x = 1, y = 1\n");
  const std::vector<std::string> files = {dir.File("glider.rle"), dir.File("missing.rle"),
                                          dir.File("orphan.rle"), dir.File("bad.rle")};
  std::ostringstream out, err;
  const int status = GetParam().count ? RunCount(files, out, err) : RunOrphan(files, out, err);
  std::string expected;
  for (size_t i = 0; i < files.size(); ++i)
    expected += files[i] + ": " + GetParam().answers[i] + "\n";
  EXPECT_EQ(out.str(), expected);
  const std::string command = GetParam().count ? "morvane count: " : "morvane orphan: ";
  EXPECT_EQ(err.str(), command + files[1] + ": cannot read: No such file or directory\n" + command +
                           files[3] + ": RLE data does not end with '!'\n");
  EXPECT_EQ(status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SeveralFiles,
    ::testing::Values(FilesCase{"Orphan", false, {"has a predecessor", "error", "orphan", "error"}},
                      FilesCase{"Count", true, {"parents: 19804", "error", "parents: 0", "error"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Options that write one thing for one pattern take a single pattern.
struct SingleOnlyCase {
  const char* name;
  std::vector<std::string> args;
  const char* problem;
};
class SingleOnly : public ::testing::TestWithParam<SingleOnlyCase> {};

TEST_P(SingleOnly, IsRefusedForSeveralPatterns) {
  const ProgramRun r = Morvane(GetParam().args, Glider + Glider);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().problem), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, SingleOnly,
    ::testing::Values(
        SingleOnlyCase{"Trace",
                       {"count", "--trace", "-"},
                       "--trace takes a single pattern, and standard input holds several"},
        SingleOnlyCase{"WitnessFile",
                       {"orphan", "--witness", "parent.rle", "-"},
                       "--witness parent.rle takes a single pattern, and standard input holds"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
