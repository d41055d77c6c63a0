#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "BruteForce.h"
#include "TestSupport.h"
#include "commands/PlayCommand.h"

namespace tovrel {
namespace {

using test::TempDir;

struct Played {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

Played Play(const std::string& script, const TempDir& work) {
  std::istringstream in(script);
  std::ostringstream out, err;
  const int status = RunPlay({"--workdir", work.Str()}, in, out, err);
  Played played{status, {}, err.str()};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) played.lines.push_back(line);
  return played;
}

TEST(Play, FirstClicksShowTheWindowsCounts) {
  TempDir work;
  const Played p = Play("21 21 on\n21 21 off\n21 21 0\n", work);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.lines,
            (std::vector<std::string>{"21 21 on decided 140 on", "21 21 off flipped 372 on",
                                      "21 21 off undone 1 none"}));
}

// The decided cells as the script leaves them, in an independent model: a
// click on a new cell decides it, the same value again undoes it, the other
// value flips it.
class Model {
 public:
  std::string Click(int col, int row, int value) {
    auto it = cells_.find({col, row});
    if (it == cells_.end()) {
      cells_[{col, row}] = value;
      return "decided";
    }
    if (it->second == value) {
      cells_.erase(it);
      return "undone";
    }
    it->second = value;
    return "flipped";
  }
  void Clear() { cells_.clear(); }
  // Parents by brute force, with (col, row) taking `value` when given.
  int64_t Parents(std::optional<std::pair<int, int>> cell = {}, int value = 0) const {
    std::vector<test::Target> targets;
    for (const auto& [pos, v] : cells_)
      targets.push_back({pos.first, pos.second, cell && *cell == pos ? value : v});
    return test::BruteForceParents(targets);
  }

 private:
  std::map<std::pair<int, int>, int> cells_;
};

class PlayMatchesBruteForce : public ::testing::TestWithParam<std::string> {};

// Every line's outcome follows the model, its parent count is the brute-force
// count, and the recommendation names the value of the clicked cell that
// leaves fewer parents (ON on a tie, as with a bias of 0).
TEST_P(PlayMatchesBruteForce, EveryLine) {
  TempDir work;
  const Played p = Play(GetParam(), work);
  ASSERT_EQ(p.status, 0) << p.err;
  Model model;
  std::string lastRecommend = "none";
  size_t index = 0;
  std::istringstream script(GetParam());
  for (std::string text; std::getline(script, text);) {
    std::istringstream words(text);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    ASSERT_LT(index, p.lines.size()) << "no line for '" << text << "'";
    const std::string& line = p.lines[index++];
    if (first == "clear") {
      model.Clear();
      EXPECT_EQ(line, "21 21 - cleared - " + lastRecommend);
      continue;
    }
    int col = std::stoi(first), row;
    std::string value;
    words >> row >> value;
    const int v = value == "on" || value == "1" ? 1 : 0;
    const std::string outcome = model.Click(col, row, v);
    std::istringstream fields(line);
    int c, r;
    std::string shown, said, parents, recommend;
    fields >> c >> r >> shown >> said >> parents >> recommend;
    EXPECT_EQ(c, col) << line;
    EXPECT_EQ(r, row) << line;
    EXPECT_EQ(shown, v ? "on" : "off") << line;
    EXPECT_EQ(said, outcome) << line;
    EXPECT_EQ(parents, std::to_string(model.Parents())) << line;
    if (outcome == "undone") {
      EXPECT_EQ(recommend, "none") << line;
    } else {
      const int64_t on = model.Parents(std::make_pair(col, row), 1);
      const int64_t off = model.Parents(std::make_pair(col, row), 0);
      EXPECT_EQ(recommend, on <= off ? "on" : "off")
          << line << " (ON " << on << ", OFF " << off << ")";
    }
    lastRecommend = recommend;
  }
  EXPECT_EQ(index, p.lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PlayMatchesBruteForce,
    ::testing::Values(
        "21 21 on\n22 21 off\n21 22 on\n22 22 on\n",
        "21 21 1\n22 21 0\n21 21 on\n22 21 on\n20 20 off\n20 20 on\n",
        "# a comment, a blank line and CR LF line ends\r\n\r\n21 21 on\r\n  22 21 on\r\n",
        "21 21 on\n22 21 on\nclear\n21 21 off\n21 20 on\n22 20 off\n22 20 off\n22 21 on\n",
        // A line as long as a line may be.
        "21 21 on" + std::string(4088, ' ') + "\n22 21 off\n"));

// With --randcorrect every click draws a random bias for the recommendation;
// --seed fixes the draws, so a script replays exactly, and other seeds give
// other recommendations.
TEST(Play, TheSameSeedReplaysExactly) {
  const std::string script =
      "21 21 on\n22 21 off\n21 22 on\n22 22 on\n20 21 off\n20 22 on\n21 20 off\n22 20 on\n";
  auto play = [&](const std::string& seed) {
    TempDir work;
    std::istringstream in(script);
    std::ostringstream out, err;
    EXPECT_EQ(RunPlay({"--workdir", work.Str(), "--randcorrect", "--from", "-99", "--odds", "99",
                       "--seed", seed},
                      in, out, err),
              0)
        << err.str();
    return out.str();
  };
  std::set<std::string> plays;
  for (const char* seed : {"1", "2", "3", "4"}) {
    const std::string first = play(seed);
    EXPECT_EQ(play(seed), first) << "seed " << seed;
    plays.insert(first);
  }
  EXPECT_GT(plays.size(), 1u) << "the seed should change the recommendations";
}

struct BadLine {
  std::string line;
  const char* mentions;
};

class PlayBadLines : public ::testing::TestWithParam<BadLine> {};

// The clicks before a bad line run; the bad line gets one message naming its
// number, and nothing after it runs.
TEST_P(PlayBadLines, StopThePlayWithStatus2) {
  TempDir work;
  const Played p = Play("21 21 on\n" + GetParam().line + "\n22 21 on\n", work);
  EXPECT_EQ(p.status, 2);
  EXPECT_EQ(p.lines, std::vector<std::string>{"21 21 on decided 140 on"});
  EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  EXPECT_NE(p.err.find("line 2"), std::string::npos) << p.err;
  EXPECT_NE(p.err.find(GetParam().mentions), std::string::npos) << p.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlayBadLines,
    ::testing::Values(BadLine{"21 21 maybe", "maybe"}, BadLine{"42 21 on", "42"},
                      BadLine{"21 -1 on", "-1"}, BadLine{"x 21 on", "\"x\""},
                      BadLine{"21 21", "\"21 21\""}, BadLine{"21 21 on off", "\"21 21 on off\""},
                      BadLine{"clear all", "\"clear all\""}, BadLine{"21.5 21 on", "21.5"},
                      BadLine{"21 21 on" + std::string(4089, ' '), "longer than 4096 bytes"}));

// However long or strange the bad line, its message is one short line of
// printable text: control bytes are escaped (an escape sequence would reach
// the terminal, a NUL would cut the quote) and the quote is cut short.
class PlayBadLineQuote : public ::testing::TestWithParam<BadLine> {};

TEST_P(PlayBadLineQuote, IsEscapedAndCutShort) {
  TempDir work;
  const Played p = Play("21 21 on\n" + GetParam().line + "\n", work);
  EXPECT_EQ(p.status, 2);
  ASSERT_FALSE(p.err.empty());
  EXPECT_LT(p.err.size(), 200u) << p.err;
  EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
  for (char c : p.err.substr(0, p.err.size() - 1))
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c));
  EXPECT_NE(p.err.find(GetParam().mentions), std::string::npos) << p.err;
}

INSTANTIATE_TEST_SUITE_P(Lines, PlayBadLineQuote,
                         ::testing::Values(BadLine{std::string(1 << 20, 'x'), "\"xxxxxxxx"},
                                           BadLine{"21 21 on \x1B[2J\a", "\\x1B[2J\\x07"},
                                           BadLine{std::string("21\0 21 on", 9), "\"21\\x00\""},
                                           BadLine{"21 21 \xFF\xFE", "\\xFF\\xFE"}));

// A script or work directory that cannot be used ends the play before any
// click runs, with a message that names it and says why: a script that cannot
// be read is bad input (status 2), as is a line too long to be a click,
// which also bounds what an endless file such as a device takes; a work
// directory that cannot be used is a failure (status 1).
struct UnusableCase {
  const char* name;
  std::vector<std::string> args;  // "WORK" stands for the temporary directory
  int status;
  std::string mentions;  // "WORK" stands for the temporary directory
};

class PlayCannotStart : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(PlayCannotStart, SaysWhyBeforeAnyClickRuns) {
  TempDir work;
  auto placed = [&](std::string text) {
    if (const size_t at = text.find("WORK"); at != std::string::npos)
      text.replace(at, 4, work.Str());
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) args.push_back(placed(a));
  std::istringstream in("21 21 on\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunPlay(args, in, out, err), GetParam().status) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find(placed(GetParam().mentions)), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PlayCannotStart,
    ::testing::Values(
        UnusableCase{"MissingScript",
                     {"--workdir", "WORK", "WORK/missing.txt"},
                     2,
                     "cannot open WORK/missing.txt: No such file"},
        UnusableCase{"DirectoryAsScript",
                     {"--workdir", "WORK", "WORK"},
                     2,
                     "cannot read WORK: Is a directory"},
        UnusableCase{"EndlessLine",
                     {"--workdir", "WORK", "/dev/zero"},
                     2,
                     "/dev/zero line 1: longer than 4096 bytes, \"\\x00"},
        UnusableCase{"MissingWorkDirectory", {"--workdir", "WORK/missing"}, 1, "WORK/missing"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// Directories in the work files' places make the first spill to disk fail.
void BlockWorkFiles(const test::TempDir& work) {
  for (const char* name : {"workfile1.tmp", "workfile2.tmp", "workfile3.tmp"})
    std::filesystem::create_directory(work.File(name));
}

TEST(Play, AWorkFileFailureStopsThePlayWithStatus1) {
  test::TempDir work;
  BlockWorkFiles(work);
  std::istringstream in("21 21 on\n22 21 on\n21 20 off\n20 21 on\n21 22 on\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunPlay({"--workdir", work.Str()}, in, out, err), 1);
  EXPECT_NE(err.str().find("workfile"), std::string::npos) << err.str();
  EXPECT_EQ(out.str().rfind("21 21 on decided 140 on\n", 0), 0u) << out.str();
}

}  // namespace
}  // namespace tovrel
