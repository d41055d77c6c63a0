// Both programs answer help and version by one rule: --help (-h) and
// --version anywhere on the command line, and `help` or `help COMMAND` as the
// sub-command, print to standard output with status 0, help first when both
// are asked for; an unknown sub-command is bad input, status 2, on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "HelpText.h"
#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

struct RuleCase {
  const char* name;
  std::string command;  // the program and its arguments
  int status;
  std::string output;      // regular expression for the start of standard output
  std::string error = "";  // regular expression for the start of stderr, "" for any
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
  EXPECT_TRUE(std::regex_search(message, std::regex("^" + GetParam().error))) << message;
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
        RuleCase{"MorvaneUnknownCommand", Morvane + " frobnicate", 2, "$",
                 "morvane: unknown sub-command \"frobnicate\"\n"},
        RuleCase{"QuibbetUnknownCommand", Quibbet + " frobnicate", 2, "$"},
        RuleCase{"MorvaneHelpOnAnUnknownCommand", Morvane + " help frobnicate", 2, "$",
                 "morvane help: unknown sub-command \"frobnicate\"\nusage: morvane "},
        RuleCase{"MorvaneHelpOnAnUnknownOption", Morvane + " help --frobnicate", 2, "$",
                 "morvane help: unknown option \"--frobnicate\"\n"},
        RuleCase{"MorvaneHelpOnTwoCommands", Morvane + " help count orphan", 2, "$",
                 "morvane help: one sub-command at most, not 2 words\n"},
        RuleCase{"QuibbetHelpOnAnUnknownCommand", Quibbet + " help frobnicate", 2, "$"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text of every page of the command reference in docs/.
std::string ReferenceText() {
  std::string text;
  for (const auto& page : std::filesystem::directory_iterator(DOCS_DIR))
    if (page.path().extension() == ".md") text += test::ReadAll(page.path().string());
  return text;
}

// The options that the reference's usage blocks name, by command: `search`,
// `hunt` and the other sub-commands of morvane, and "quibbet" for all of the
// converter's. A usage block is a shell block whose lines start with the
// program's name, continued on indented lines.
std::map<std::string, std::set<std::string>> ReferenceOptions() {
  std::map<std::string, std::set<std::string>> options;
  const std::string text = ReferenceText();
  const std::regex block("```sh\n((?:morvane|quibbet) [^`]*)```");
  for (std::sregex_iterator b(text.begin(), text.end(), block), end; b != end; ++b) {
    std::istringstream lines((*b)[1].str());
    std::string command;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string program, sub;
      if (line.starts_with("morvane ") && words >> program >> sub) command = sub;
      if (line.starts_with("quibbet ")) command = "quibbet";
      options[command].merge(test::OptionsIn(line));
    }
  }
  return options;
}

struct HelpCase {
  std::string command;  // as ReferenceOptions names it
  std::string help;     // the command line that prints its help
  // The help describes each option on a line of its own: "  --name VALUE  what it does".
  bool linePerOption;
};

class HelpNamesEveryOption : public ::testing::TestWithParam<HelpCase> {};

// Every option that the reference in docs/ gives a command is in that
// command's help, on a line of its own where the help has one per option; and
// every option the help describes so is in the reference.
TEST_P(HelpNamesEveryOption, ThatTheReferenceNames) {
  const std::set<std::string> named = ReferenceOptions()[GetParam().command];
  ASSERT_FALSE(named.empty()) << "docs/ has no usage block for " << GetParam().command;
  std::string help;
  ASSERT_EQ(test::RunCommand(GetParam().help, help), 0) << help;
  for (const std::string& option : named) {
    const std::regex described =
        GetParam().linePerOption
            ? std::regex("\n  " + option + "( [A-Z][A-Za-z/]*)? +[a-zA-Z0-9]+ [^\n]+\n")
            : std::regex("(^|[ \\[|])" + option + "([\\] \n]|$)");
    EXPECT_TRUE(std::regex_search(help, described)) << option << "\n" << help;
  }
  if (!GetParam().linePerOption) return;
  const std::regex describedLine("\n  (--[a-z-]+)");
  for (std::sregex_iterator o(help.begin(), help.end(), describedLine), end; o != end; ++o)
    EXPECT_EQ(named.count((*o)[1].str()), 1u) << (*o)[1].str() << " is not in docs/";
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpNamesEveryOption,
                         ::testing::Values(HelpCase{"search", Morvane + " search --help", true},
                                           HelpCase{"hunt", Morvane + " hunt --help", true},
                                           HelpCase{"count", Morvane + " count --help", false},
                                           HelpCase{"orphan", Morvane + " orphan --help", false},
                                           HelpCase{"play", Morvane + " play --help", false},
                                           HelpCase{"quibbet", Quibbet + " --help", false}),
                         [](const auto& info) { return info.param.command; });

}  // namespace
}  // namespace tovrel
