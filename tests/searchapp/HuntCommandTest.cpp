// `morvane hunt`: its options, the files it writes and the orphans kept from
// earlier hunts, each checked by the direct column-pair transfer of the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "ColumnTransfer.h"
#include "LoggedRuns.h"
#include "Orphans.h"
#include "TestSupport.h"
#include "commands/BoxHuntCommand.h"
#include "commands/HuntCommand.h"
#include "common/PatternFile.h"
#include "orphans/BitSweep.h"

namespace tovrel {
namespace {

using test::TempDir;

std::vector<uint8_t> Values(const Pattern& p) {
  return {p.live.begin(), p.live.end()};
}

// A box given row by row, as columns.
ColumnPattern ByColumns(int width, int height, const std::vector<uint8_t>& values) {
  ColumnPattern out{height, std::vector<uint32_t>(size_t(width), 0)};
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      out.columns[size_t(col)] |= uint32_t(values[size_t(row * width + col)]) << row;
  return out;
}

// A log that cannot be written stops the hunt before it starts, with one
// message naming the log.
TEST(HuntCommandTest, AnUnwritableLogIsReportedBeforeHunting) {
  TempDir dir;
  const std::string log = dir.File("missing/hunt.log");
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--height", "6", "--seconds", "30", "--out", dir.File("finds"), "--log", log},
                    out, err),
            1);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  EXPECT_NE(message.find(log), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST(HuntCommandTest, HelpPrintsUsage) {
  std::ostringstream out, err;
  EXPECT_EQ(RunHunt({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("--height H"), std::string::npos);
}

// --symmetry with --height picks the column hunt's symmetry, which then
// overrides the height's default: top-bottom mirror images at height 5, all
// patterns at the others.
struct SymmetryCase {
  std::vector<std::string> args;
  std::optional<ColumnSymmetry> chosen;
};

class HuntSymmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(HuntSymmetry, IsChosenByOptionOrHeight) {
  const HuntOptions options = ParseHuntOptions(GetParam().args);
  EXPECT_EQ(options.symmetry, GetParam().chosen);
  EXPECT_FALSE(IsBoxHunt(GetParam().args));
  const ColumnSymmetry hunted = HuntSettingsFor(options).symmetry;
  EXPECT_EQ(hunted, GetParam().chosen.value_or(DefaultHuntSettings(options.height).symmetry));
}
INSTANTIATE_TEST_SUITE_P(
    Options, HuntSymmetry,
    ::testing::Values(
        SymmetryCase{{"--height", "5"}, std::nullopt},
        SymmetryCase{{"--height", "5", "--symmetry", "none"}, ColumnSymmetry::None},
        SymmetryCase{{"--symmetry", "updown", "--height", "7"}, ColumnSymmetry::UpDown},
        SymmetryCase{{"--height", "8", "--symmetry", "mirror"}, ColumnSymmetry::Mirror},
        SymmetryCase{{"--height", "9", "--symmetry", "rot180"}, ColumnSymmetry::Rot180}));

TEST(HuntCommandTest, HeightsFiveAndTenHuntTopBottomMirrorImagesByDefault) {
  for (int height = MinOrphanHeight; height <= MaxColumnHeight; ++height)
    EXPECT_EQ(DefaultHuntSettings(height).symmetry,
              height == 5 || height == 10 ? ColumnSymmetry::UpDown : ColumnSymmetry::None)
        << height;
}

// A hunt bounded by the sets it explores rather than by time, so it does the
// same work on a busy machine as on an idle one: with this beam and seed it
// finds its first orphan after about 13000 sets.
const std::vector<std::string> BoundedHunt = {"--height", "6", "--beam",     "6",
                                              "--seed",   "4", "--max-sets", "20000"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One "orphan ..." line of the hunt's output.
struct FindLine {
  std::string line;
  int height, width, onCells;
  uint64_t seed;
  std::string after, path;
};

std::vector<FindLine> FindLines(const std::string& out) {
  static const std::regex form(
      "(?:job [0-9]+: )?(orphan ([0-9]+)x([0-9]+), ([0-9]+) ON cells, seed ([0-9]+), found after "
      "([0-9]+\\.[0-9] s): (.+))");
  std::vector<FindLine> finds;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.find("orphan ") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    if (m.empty()) continue;
    finds.push_back(
        {m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoull(m[5]), m[6], m[7]});
  }
  return finds;
}

int LiveCells(const Pattern& p) {
  return int(std::count(p.live.begin(), p.live.end(), true));
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.insert(entry.path().string());
  return files;
}

// The file's description of the find: its size, ON cells and seed, and when
// it was found, in the same words as the output line.
void ExpectDescribedFile(const FindLine& find, const std::string& text, std::time_t from,
                         std::time_t to) {
  const Pattern p = ParsePattern(text, find.path);
  EXPECT_EQ(p.height, find.height) << find.line;
  EXPECT_EQ(p.width, find.width) << find.line;
  EXPECT_EQ(LiveCells(p), find.onCells) << find.line;
  EXPECT_EQ(std::filesystem::path(find.path).filename().string().rfind(
                "orphan-" + std::to_string(p.height) + "x" + std::to_string(p.width) + "-", 0),
            0u)
      << find.path;
  const std::string head = "#C height " + std::to_string(p.height) + "\n#C width " +
                           std::to_string(p.width) + "\n#C ON cells " +
                           std::to_string(LiveCells(p)) + "\n#C core: ";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  // The core: some of the ON and some of the OFF cells.
  int cells = 0, on = 0, off = 0;
  const size_t core = head.size() + (text.compare(head.size(), 8, "at most ") == 0 ? 8 : 0);
  ASSERT_EQ(std::sscanf(text.c_str() + core, "%d cells (%d ON, %d OFF)", &cells, &on, &off), 3)
      << text;
  EXPECT_EQ(cells, on + off) << text;
  EXPECT_GT(on, 0) << text;
  EXPECT_LE(on, LiveCells(p)) << text;
  EXPECT_GT(off, 0) << text;
  EXPECT_LE(off, p.width * p.height - LiveCells(p)) << text;
  const std::string foundBy = "\n#C found by ";
  ASSERT_EQ(text.find(")" + foundBy, core), text.find('\n', core) - 1) << text;
  // How: the beam at the find's height, or shrinking an earlier find.
  const size_t how = text.find(foundBy, core) + foundBy.size();
  EXPECT_TRUE(text.compare(how, 22, "morvane hunt --height ") == 0 ||
              text.compare(how, 10, "shrinking ") == 0)
      << text;
  const std::string when = "\n#C seed " + std::to_string(find.seed) + "\n#C found ";
  const size_t at = text.find(when, how);
  ASSERT_NE(at, std::string::npos) << text;
  std::tm found{};
  const char* rest =
      ::strptime(text.c_str() + at + when.size(), "%Y-%m-%d %H:%M:%S UTC, after ", &found);
  ASSERT_NE(rest, nullptr) << text;
  const std::time_t foundAt = ::timegm(&found);
  EXPECT_GE(foundAt, from - 1) << text;
  EXPECT_LE(foundAt, to + 1) << text;
  EXPECT_EQ(std::string(rest).rfind(find.after + " (", 0), 0u) << text;
  EXPECT_NE(std::string(rest).find(" of processor time)\nx = " + std::to_string(p.width) +
                                   ", y = " + std::to_string(p.height) + ", rule = B3/S23\n"),
            std::string::npos)
      << text;
}

// Every find is written to its own file, described by its comment lines and
// by one output and log line each; the file holds an orphan by the direct
// transfer, and the closing line counts the finds and the sets.
TEST(HuntCommandTest, EveryFindIsAnOrphanDescribedInItsFileAndLines) {
  TempDir dir;
  std::ostringstream out, err;
  const std::time_t from = std::time(nullptr);
  ASSERT_EQ(RunHunt(With(BoundedHunt, {"--out", dir.File("finds"), "--log", dir.File("hunt.log")}),
                    out, err),
            0)
      << err.str();
  const std::time_t to = std::time(nullptr);
  const std::vector<FindLine> finds = FindLines(out.str());
  ASSERT_FALSE(finds.empty()) << out.str();
  std::set<std::string> named;
  for (const FindLine& find : finds) {
    SCOPED_TRACE(find.line);
    EXPECT_EQ(find.seed, 4u);
    named.insert(find.path);
    const std::string text = test::ReadAll(find.path);
    ExpectDescribedFile(find, text, from, to);
    const Pattern p = ParsePattern(text, find.path);
    const ColumnPattern columns = ByColumns(p.width, p.height, Values(p));
    EXPECT_TRUE(test::IsOrphanDirectly(columns.height, columns.columns));
  }
  EXPECT_EQ(FilesIn(dir.File("finds")), named);

  const std::vector<std::string> log = test::ReadLines(dir.File("hunt.log"));
  ASSERT_EQ(log.size(), finds.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_TRUE(log[i].ends_with(" " + finds[i].line + "\r")) << log[i];
  }
  EXPECT_NE(out.str().find("hunt ended after "), std::string::npos);
  EXPECT_NE(out.str().find(": " + std::to_string(finds.size()) + " orphans, 20000 sets explored"),
            std::string::npos)
      << out.str();
}

// A find that cannot be written (the disk full after the hunt's probe, here
// a file size limit that lets the probe's line through) ends the hunt with
// status 1, and the find is printed whole on standard error, an orphan
// still, before the message that names the reason.
TEST(HuntCommandTest, AFindThatCannotBeWrittenIsPrintedWhole) {
  TempDir dir;
  std::ostringstream out, err;
  {
    const test::FileSizeLimit limit(64);
    EXPECT_EQ(RunHunt(With(BoundedHunt, {"--out", dir.File("finds")}), out, err), 1);
  }
  const std::string text = test::UnwrittenFind(err.str());
  ASSERT_TRUE(text.starts_with("#C height 6\n")) << err.str();
  const Pattern p = ParsePattern(text, "standard error");
  const ColumnPattern columns = ByColumns(p.width, p.height, Values(p));
  EXPECT_TRUE(test::IsOrphanDirectly(columns.height, columns.columns));
  const size_t reason = err.str().rfind("\nmorvane hunt: ");
  EXPECT_EQ(err.str().find("cannot write a find into " + dir.File("finds") + " (", reason),
            reason + 15)
      << err.str();
  EXPECT_TRUE(err.str().ends_with(".tmp): File too large\n")) << err.str();
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("finds")));
}

// A find is shrunk until no single step keeps it an orphan: dropping a column
// at either end, the top or the bottom row, or turning one ON cell off. The
// yes/no sweep, which shares no code with the column sets that shrink it,
// finds a parent after each such step.
TEST(HuntCommandTest, FindsAreLocallyMinimal) {
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(RunHunt(With(BoundedHunt, {"--out", dir.Str()}), out, err), 0) << err.str();
  const std::vector<FindLine> finds = FindLines(out.str());
  ASSERT_FALSE(finds.empty()) << out.str();
  for (const FindLine& find : finds) {
    SCOPED_TRACE(find.line);
    const Pattern p = ReadPatternFile(find.path);
    const int w = p.width, h = p.height;
    EXPECT_FALSE(BoxHasParent(w, h, Values(p)));
    auto cut = [&](int left, int top, int right, int bottom) {
      std::vector<uint8_t> values;
      for (int row = top; row < h - bottom; ++row)
        for (int col = left; col < w - right; ++col) values.push_back(p.At(col, row));
      return values;
    };
    EXPECT_TRUE(BoxHasParent(w - 1, h, cut(1, 0, 0, 0))) << "without the first column";
    EXPECT_TRUE(BoxHasParent(w - 1, h, cut(0, 0, 1, 0))) << "without the last column";
    EXPECT_TRUE(BoxHasParent(w, h - 1, cut(0, 1, 0, 0))) << "without the top row";
    EXPECT_TRUE(BoxHasParent(w, h - 1, cut(0, 0, 0, 1))) << "without the bottom row";
    std::vector<uint8_t> values = Values(p);
    for (uint8_t& cell : values) {
      if (!cell) continue;
      cell = 0;
      EXPECT_TRUE(BoxHasParent(w, h, values)) << "cell " << (&cell - values.data()) << " off";
      cell = 1;
    }
  }
}

// Orphans kept from earlier hunts: the direct transfer, the program's column
// sets and its frontier counter all find no parent, and without the last
// column both counters find parents again.

class KeptOrphans : public ::testing::TestWithParam<test::NamedOrphan> {};

TEST_P(KeptOrphans, HaveNoParentByEveryCounter) {
  const test::OrphanBox& box = GetParam().box;
  const ColumnPattern p = ByColumns(box.width, box.height, box.values);
  EXPECT_TRUE(test::IsOrphanDirectly(p.height, p.columns));
  OrphanCheck check;
  EXPECT_TRUE(check.IsOrphan(p));
  EXPECT_EQ(FrontierParents(p), "0");
  ColumnPattern shorter{p.height, {p.columns.begin(), p.columns.end() - 1}};
  EXPECT_FALSE(check.IsOrphan(shorter));
  EXPECT_NE(FrontierParents(shorter), "0");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KeptOrphans,
                         ::testing::Values(test::NamedOrphan{"Found5x45", test::Orphan5x45()},
                                           test::NamedOrphan{"Found5x55", test::Orphan5x55()},
                                           test::NamedOrphan{"Found5x60", test::Orphan5x60()},
                                           test::NamedOrphan{"Found5x71", test::Orphan5x71()},
                                           test::NamedOrphan{"Found6x22", test::Orphan6x22()},
                                           test::NamedOrphan{"Found6x37", test::Orphan6x37()},
                                           test::NamedOrphan{"Found6x26", test::Orphan6x26Sparse()},
                                           test::NamedOrphan{"Found7x17", test::Orphan7x17()},
                                           test::NamedOrphan{"Found8x15", test::Orphan8x15()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Jobs take the seeds after the given one, and each finds within its budget
// (with the narrowest beam, seeds 7 and 8 find after a few thousand sets).
TEST(HuntCommandTest, JobsRunWithConsecutiveSeeds) {
  TempDir dir;
  std::string output;
  const std::string command =
      std::string(MORVANE_EXE) +
      " hunt --height 6 --beam 4 --max-sets 15000 --jobs 2 --seed 6 --out " + dir.File("finds");
  ASSERT_EQ(test::RunCommand(command, output), 0) << output;
  EXPECT_NE(output.find("job 1: hunt ended"), std::string::npos) << output;
  EXPECT_NE(output.find("job 2: hunt ended"), std::string::npos) << output;
  std::set<uint64_t> seeds;
  for (const FindLine& find : FindLines(output)) {
    seeds.insert(find.seed);
    EXPECT_NE(output.find("job " + std::to_string(find.seed - 6) + ": " + find.line),
              std::string::npos)
        << find.line;
    EXPECT_NE(test::ReadAll(find.path).find("\n#C seed " + std::to_string(find.seed) + "\n"),
              std::string::npos);
  }
  EXPECT_EQ(seeds, (std::set<uint64_t>{7, 8})) << output;
}

// Two hunts with the same seed write the same finds into one directory at
// the same time: each find gets a file of its own, none is overwritten.
TEST(HuntCommandTest, TwoHuntsShareAnOutputDirectory) {
  TempDir dir;
  std::string hunt = std::string(MORVANE_EXE) + " hunt";
  for (const std::string& a : BoundedHunt) hunt += " " + a;
  hunt += " --out " + dir.File("finds");
  const std::string both = "sh -c '" + hunt + " > " + dir.File("out1") + " & a=$!; " + hunt +
                           " > " + dir.File("out2") + " & b=$!; wait $a && wait $b'";
  std::string output;
  ASSERT_EQ(test::RunCommand(both, output), 0) << output;
  std::vector<FindLine> finds = FindLines(test::ReadAll(dir.File("out1")));
  const std::vector<FindLine> second = FindLines(test::ReadAll(dir.File("out2")));
  ASSERT_FALSE(finds.empty());
  ASSERT_EQ(second.size(), finds.size());
  finds.insert(finds.end(), second.begin(), second.end());
  std::set<std::string> named;
  for (const FindLine& find : finds) {
    EXPECT_TRUE(named.insert(find.path).second) << "named twice: " << find.path;
    const Pattern p = ReadPatternFile(find.path);
    EXPECT_EQ(LiveCells(p), find.onCells) << find.line;
    EXPECT_FALSE(BoxHasParent(p.width, p.height, Values(p))) << find.line;
  }
  EXPECT_EQ(FilesIn(dir.File("finds")), named);
}

}  // namespace
}  // namespace tovrel
