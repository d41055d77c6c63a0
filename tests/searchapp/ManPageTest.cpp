// The manual pages of both programs describe what their help describes: a
// section for every sub-command, there every option that the sub-command's
// help names and no other, and the version the program prints; and man
// renders them without a warning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "HelpText.h"
#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

// A line of roff as it reads: "\-" as "-", font changes left out.
std::string Plain(const std::string& roff) {
  // The pattern reaches the regex engine as a literal backslash, an f and one font letter. With
  // the second replacement, \fB\-\-seed\fR comes out as --seed, the form in which a help text
  // names the option.
  std::string text = std::regex_replace(roff, std::regex("\\\\f[BIRP]"), "");
  return std::regex_replace(text, std::regex("\\\\-"), "-");
}

// The options that the tags of a page's ".TP" paragraphs name, by section:
// a sub-section ".SS "PROGRAM COMMAND"" under COMMAND, all others under "".
std::map<std::string, std::set<std::string>> DescribedOptions(const std::string& page,
                                                              const std::string& program) {
  // A section gets an entry only once a tag is read in it, so a sub-section without any ".TP"
  // paragraph counts as not described.
  std::map<std::string, std::set<std::string>> options;
  std::ifstream in(page);
  std::string section;
  bool tag = false;
  // The program's name goes into the pattern unescaped, so it must hold no regex metacharacters.
  const std::regex subSection("^\\.SS \"" + program + " ([a-z]+)\"");
  for (std::string line; std::getline(in, line);) {
    std::smatch name;
    if (std::regex_search(line, name, subSection))
      section = name[1];
    else if (line.starts_with(".SH "))
      section = "";
    // The flag still tells of the line before, since the tag of a paragraph stands on the line
    // after ".TP"; setting it first would read the macro line itself. Merging keeps the options of
    // earlier tags in the same section.
    if (tag) options[section].merge(test::OptionsIn(Plain(line)));
    tag = line == ".TP";
  }
  return options;
}

struct PageCase {
  const char* name;
  std::string program, exe, page;
  // The help command of each sub-command.
  std::map<std::string, std::string> helps;
};

void PrintTo(const PageCase& page, std::ostream* out) {
  *out << page.page;
}

// These must stay above the table below, whose initialisers copy and extend them: within a file,
// such objects are initialised in order of definition.
const std::string Morvane = MORVANE_EXE, Quibbet = QUIBBET_EXE;

const PageCase Pages[] = {
    {"Morvane",
     "morvane",
     Morvane,
     MORVANE_MAN,
     {{"count", Morvane + " count --help"},
      {"orphan", Morvane + " orphan --help"},
      {"search", Morvane + " search --help"},
      {"play", Morvane + " play --help"},
      {"hunt", Morvane + " hunt --help"}}},
    {"Quibbet",
     "quibbet",
     Quibbet,
     QUIBBET_MAN,
     {{"export", Quibbet + " help export"}, {"show", Quibbet + " help show"}}},
};

class ManPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManPage, HasASectionForEverySubCommandOfTheUsage) {
  std::set<std::string> commands =
      test::SubCommandsIn(test::OutputOf(GetParam().exe + " --help"), GetParam().program);
  // The usage's help entry is left out of the comparison, so it needs neither a section nor a help
  // case.
  commands.erase("help");
  std::set<std::string> tested, described;
  for (const auto& [command, help] : GetParam().helps) tested.insert(command);
  // The empty name gathers tags outside the sub-command sections, which belong to no single
  // command.
  for (const auto& [section, options] : DescribedOptions(GetParam().page, GetParam().program))
    if (!section.empty()) described.insert(section);
  EXPECT_EQ(described, commands);
  EXPECT_EQ(tested, commands) << "a sub-command of the usage has no help case here";
}

TEST_P(ManPage, DescribesEveryOptionOfEachSubCommandsHelpAndNoOther) {
  const auto described = DescribedOptions(GetParam().page, GetParam().program);
  for (const auto& [command, help] : GetParam().helps) {
    const std::set<std::string> named = test::CommandOptionsIn(test::OutputOf(help));
    ASSERT_FALSE(named.empty()) << help;
    // The lookup is checked before it is dereferenced, so a missing section fails with the
    // command's name.
    const auto section = described.find(command);
    ASSERT_NE(section, described.end()) << "no section for " << command;
    EXPECT_EQ(section->second, named) << command;
  }
}

TEST_P(ManPage, NamesTheVersionTheProgramPrints) {
  std::string version = test::OutputOf(GetParam().exe + " --version");
  // For "1.2\n" the last other character is at 2, so erasing starts at 3. With nothing but
  // newlines, npos + 1 wraps to 0 and the whole string goes.
  version.erase(version.find_last_not_of('\n') + 1);
  std::ifstream in(GetParam().page);
  std::string header;
  std::getline(in, header);
  EXPECT_TRUE(header.starts_with(".TH ")) << header;
  // The quotes belong to the match: without them, 1.2 would also be found in "1.2.1".
  EXPECT_NE(header.find("\"" + version + "\""), std::string::npos) << header;
}

TEST_P(ManPage, RendersWithoutAWarning) {
  if (std::system("man --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  test::TempDir dir;
  const std::string err = dir.File("err");
  std::string out;
  // The parentheses keep the inner redirection in force: RunCommand appends 2>&1, which would
  // otherwise override it, send warnings into the output and leave the error file empty.
  const int status = test::RunCommand("(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                          GetParam().page + " 2>" + err + ")",
                                      out);
  // RunCommand hands back the raw status of pclose, so it has to be decoded before the exit code
  // is compared.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadAll(err), "");
  EXPECT_NE(out.find("EXIT STATUS"), std::string::npos);
  EXPECT_NE(out.find("FILES"), std::string::npos);
  EXPECT_NE(out.find("EXAMPLES"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, ::testing::ValuesIn(Pages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
