// Both programs answer help and version by one rule: --help (-h) and
// --version anywhere on the command line, and `help` or `help COMMAND` as the
// sub-command, print to standard output with status 0, help first when both
// are asked for; an unknown sub-command is bad input, status 2, on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>

#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

struct RuleCase {
  const char* name;
  std::string command;  // the program and its arguments
  int status;
  std::string output;  // regular expression for the start of standard output
};

const std::string Morvane = MORVANE_EXE, Quibbet = QUIBBET_EXE;
const std::string Version = "(morvane|quibbet) [0-9]+\\.[0-9]+\\.[0-9]+\n";

class HelpAndVersion : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HelpAndVersion, FollowOneRuleInBothPrograms) {
  TempDir dir;
  const std::string err = dir.File("err");
  std::string out;
  // RunCommand joins stderr to the output; the subshell keeps it apart.
  const int status = test::RunCommand("(" + GetParam().command + " 2>" + err + " </dev/null)", out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("^" + GetParam().output))) << out;
  std::string message;
  test::RunCommand("cat " + err, message);
  if (GetParam().status == 0)
    EXPECT_EQ(message, "");
  else
    EXPECT_NE(message, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HelpAndVersion,
    ::testing::Values(
        RuleCase{"MorvaneHelpCommand", Morvane + " help", 0, "usage: morvane "},
        RuleCase{"QuibbetHelpCommand", Quibbet + " help", 0, "usage: quibbet "},
        RuleCase{"MorvaneHelpOnACommand", Morvane + " help hunt", 0, "usage: morvane hunt"},
        RuleCase{"QuibbetHelpOnACommand", Quibbet + " help export", 0,
                 "usage: quibbet export LOG\\|- [^\n]*\nSaves "},
        RuleCase{"MorvaneVersionAfterACommand", Morvane + " count x.rle --version", 0, Version},
        RuleCase{"QuibbetVersionAfterACommand", Quibbet + " export x.log --version", 0, Version},
        RuleCase{"MorvaneHelpAfterOptions", Morvane + " hunt --height 6 -h", 0,
                 "usage: morvane hunt"},
        RuleCase{"QuibbetHelpAfterOptions", Quibbet + " show x.log --line 1 -h", 0,
                 "usage: quibbet show LOG\\|- --line N\nPrints "},
        RuleCase{"MorvaneHelpBeforeVersion", Morvane + " --version --help", 0, "usage: morvane "},
        RuleCase{"QuibbetHelpBeforeVersion", Quibbet + " --version --help", 0, "usage: quibbet "},
        RuleCase{"MorvaneUnknownCommand", Morvane + " frobnicate", 2, "$"},
        RuleCase{"QuibbetUnknownCommand", Quibbet + " frobnicate", 2, "$"},
        RuleCase{"MorvaneHelpOnAnUnknownCommand", Morvane + " help frobnicate", 2, "$"},
        RuleCase{"QuibbetHelpOnAnUnknownCommand", Quibbet + " help frobnicate", 2, "$"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every option a command takes gets a line of its own in its help, saying
// what it does.
struct OptionsCase {
  std::string command;
  std::vector<std::string> options;
};

class HelpLines : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(HelpLines, DescribeEveryOption) {
  std::string help;
  ASSERT_EQ(test::RunCommand(Morvane + " " + GetParam().command + " --help", help), 0) << help;
  for (const std::string& option : GetParam().options) {
    const std::regex line("\n  " + option + "( [A-Z][A-Za-z/]*)? +[a-zA-Z0-9]+ [^\n]+\n");
    EXPECT_TRUE(std::regex_search(help, line)) << option << "\n" << help;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HelpLines,
    ::testing::Values(OptionsCase{"search",
                                  {"--runs", "--odds", "--from", "--autocorrect", "--randcorrect",
                                   "--blunder", "--factor", "--addmember", "--cells",
                                   "--max-parents", "--seed", "--log", "--workdir", "--ini",
                                   "--quiet-settings", "--disk-reserve", "--jobs"}},
                      OptionsCase{"hunt",
                                  {"--height", "--max-width", "--seconds", "--seed", "--out",
                                   "--jobs", "--log", "--box", "--symmetry", "--template",
                                   "--shard", "--checkpoint", "--max-area"}}),
    [](const auto& info) { return info.param.command; });

}  // namespace
}  // namespace tovrel
