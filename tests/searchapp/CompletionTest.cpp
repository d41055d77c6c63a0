// The bash completions of both programs offer what the programs take: the
// sub-commands of the usage, each sub-command's options as its help names
// them, the words that an option's refusal lists, and the files that hold what
// the word names, by their extensions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HelpText.h"
#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

// These paths start the command lines that ask the programs for their help or refusals. The
// completions are asked for by the plain names "morvane" and "quibbet" instead, since those also
// name the shell functions.
const std::string Morvane = MORVANE_EXE, Quibbet = QUIBBET_EXE;

// The words that the completion of `program` offers for the last of `words`
// (the program's name first), typed in the directory `dir`.
std::set<std::string> Completions(const std::vector<std::string>& words, const std::string& dir) {
  // The list must not be empty: its first word picks the script and the function, and its last is
  // the word under the cursor.
  const std::string program = words[0];
  // Every name other than "morvane" gets the second script.
  const std::string script = program == "morvane" ? MORVANE_COMPLETION : QUIBBET_COMPLETION;
  std::ostringstream run;
  // The script does by hand what bash does when Tab is pressed. For {"morvane", "count", "-"} it
  // sets COMP_WORDS to those three words and COMP_CWORD to 2, calls _morvane and prints the
  // COMPREPLY array one entry to a line.
  run << "source '" << script << "'\nCOMP_WORDS=(";
  // The quotes keep an empty last word as an array element. Without them {"morvane", ""} would
  // give one element while COMP_CWORD is 1. A word must not itself hold a single quote.
  for (const std::string& word : words) run << " '" << word << "'";
  run << ")\nCOMP_CWORD=" << words.size() - 1 << "\n_" << program
      << "\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // The script gets a directory of its own, so that complete.sh is not among the files offered
  // from `dir`.
  TempDir scripts;
  scripts.Write("complete.sh", run.str());
  const std::string file = scripts.File("complete.sh");
  std::string out;
  // File names are completed relative to the current directory, hence the cd. The two flags keep
  // the user's startup files from changing the result. The status is that of a failed cd or of the
  // closing printf, not of the completion function.
  EXPECT_EQ(test::RunCommand("cd '" + dir + "' && bash --norc --noprofile " + file, out), 0) << out;
  std::set<std::string> offered;
  std::istringstream lines(out);
  // With an empty COMPREPLY printf still prints one blank line, which is dropped here so that no
  // offer gives an empty set. The set also forgets order and repeats.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offered.insert(line);
  return offered;
}

TEST(Completion, OffersTheSubCommandsOfEachProgramsUsage) {
  // The directory stays empty because the first word can also be completed to a file, which would
  // mix with the sub-commands.
  TempDir dir;
  for (const auto& [program, exe] : {std::pair{"morvane", Morvane}, {"quibbet", Quibbet}})
    EXPECT_EQ(Completions({program, ""}, dir.Str()),
              test::SubCommandsIn(test::OutputOf(exe + " --help"), program))
        << program;
}

struct OptionsCase {
  std::vector<std::string> words;  // the command line up to the word completed
  std::string help;                // the command line that prints its help
};

// GoogleTest finds this overload through the type's namespace and prints the case with it, in
// place of the object's raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) {
  *out << c.help;
}

class CompletionOptions : public ::testing::TestWithParam<OptionsCase> {};

// What the completion offers after a dash is what the sub-command's help
// names, help and version included.
TEST_P(CompletionOptions, AreThoseTheHelpNames) {
  TempDir dir;
  const std::set<std::string> offered = Completions(GetParam().words, dir.Str());
  // The offered words are joined into text so that the same extraction reads both sides of the
  // comparison.
  std::string words;
  for (const std::string& word : offered) words += word + "\n";
  EXPECT_EQ(test::CommandOptionsIn(words), test::CommandOptionsIn(test::OutputOf(GetParam().help)));
  // Two empty sets would compare equal above, so these two options are looked for in the offer
  // itself.
  EXPECT_EQ(offered.count("--help"), 1u);
  EXPECT_EQ(offered.count("--version"), 1u);
}

// The second word becomes the test's name, so two cases here cannot share a sub-command. Some
// cases put a file or an option with its value before the dash, where options must still be
// offered.
INSTANTIATE_TEST_SUITE_P(
    SubCommands, CompletionOptions,
    ::testing::Values(OptionsCase{{"morvane", "count", "-"}, Morvane + " count --help"},
                      OptionsCase{{"morvane", "orphan", "x.rle", "-"}, Morvane + " orphan --help"},
                      OptionsCase{{"morvane", "search", "-"}, Morvane + " search --help"},
                      OptionsCase{{"morvane", "play", "-"}, Morvane + " play --help"},
                      OptionsCase{{"morvane", "hunt", "--height", "6", "-"},
                                  Morvane + " hunt --help"},
                      OptionsCase{{"quibbet", "export", "-"}, Quibbet + " help export"},
                      OptionsCase{{"quibbet", "show", "x.log", "-"}, Quibbet + " help show"}),
    [](const auto& info) { return info.param.words[1]; });

// The words end with the option and an empty value, and `option` must name that same option.
struct ValuesCase {
  const char* name;
  std::vector<std::string> words;
  std::string option;   // the option whose value is completed
  std::string refusal;  // a command line that gives the option a bad value
};

void PrintTo(const ValuesCase& c, std::ostream* out) {
  *out << c.name;
}

class CompletionValues : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(CompletionValues, AreThoseTheRefusalLists) {
  TempDir dir;
  const std::set<std::string> taken =
      test::ValuesTakenIn(test::OutputOf(GetParam().refusal), GetParam().option);
  // Without this check, a refusal that lists nothing would match a completion that offers nothing.
  ASSERT_FALSE(taken.empty()) << test::OutputOf(GetParam().refusal);
  EXPECT_EQ(Completions(GetParam().words, dir.Str()), taken);
}

// The symmetry option appears twice, once after a box and once after a height, each compared with
// the refusal for the same kind of hunt.
INSTANTIATE_TEST_SUITE_P(
    Options, CompletionValues,
    ::testing::Values(ValuesCase{"Symmetry",
                                 {"morvane", "hunt", "--box", "6x6", "--symmetry", ""},
                                 "--symmetry",
                                 Morvane + " hunt --box 6x6 --symmetry bogus"},
                      ValuesCase{"ColumnSymmetry",
                                 {"morvane", "hunt", "--height", "5", "--symmetry", ""},
                                 "--symmetry",
                                 Morvane + " hunt --height 5 --symmetry bogus"},
                      ValuesCase{"Engine",
                                 {"morvane", "count", "--engine", ""},
                                 "--engine",
                                 Morvane + " count --engine bogus x.rle"},
                      ValuesCase{"Order",
                                 {"morvane", "count", "--order", ""},
                                 "--order",
                                 Morvane + " count --order bogus x.rle"},
                      ValuesCase{"Format",
                                 {"quibbet", "export", "x.log", "--format", ""},
                                 "--format",
                                 Quibbet + " export x.log --line 1 --format bogus -o -"}),
    [](const auto& info) { return std::string(info.param.name); });

// The offered set is compared whole, so a name too many fails as well as one missing.
struct FilesCase {
  const char* name;
  std::vector<std::string> words;
  std::set<std::string> offered;
};

void PrintTo(const FilesCase& c, std::ostream* out) {
  *out << c.name;
}

class CompletionFiles : public ::testing::TestWithParam<FilesCase> {};

// In a directory of files of every kind, each word is offered the files that
// can hold what it names, and the directories that may hold more.
TEST_P(CompletionFiles, AreThoseOfTheirExtensions) {
  TempDir dir;
  // Each file holds only a newline, so nothing but its name can tell its kind. B.RLE is there for
  // an extension in capitals.
  for (const char* name :
       {"a.rle", "B.RLE", "c.cells", "d.lif", "e.life", "f.txt", "g.png", "h.log", "i.ini"})
    dir.Write(name, "\n");
  std::filesystem::create_directory(dir.File("sub"));
  EXPECT_EQ(Completions(GetParam().words, dir.Str()), GetParam().offered);
}

// The prefix "a" leaves only a.rle, a find directory only sub, and a number nothing, while an
// exported file may be any of the ten entries.
INSTANTIATE_TEST_SUITE_P(
    Words, CompletionFiles,
    ::testing::Values(
        FilesCase{"WindowPattern",
                  {"morvane", ""},
                  {"count", "orphan", "search", "play", "hunt", "help", "a.rle", "B.RLE", "c.cells",
                   "d.lif", "e.life", "sub"}},
        FilesCase{"CountedPattern",
                  {"morvane", "count", "--trace", ""},
                  {"a.rle", "B.RLE", "c.cells", "d.lif", "e.life", "sub"}},
        FilesCase{"PatternByPrefix", {"morvane", "orphan", "a"}, {"a.rle"}},
        FilesCase{
            "Witness", {"morvane", "orphan", "a.rle", "--witness", ""}, {"a.rle", "B.RLE", "sub"}},
        FilesCase{"Core", {"morvane", "orphan", "a.rle", "--core", ""}, {"a.rle", "B.RLE", "sub"}},
        FilesCase{"Template",
                  {"morvane", "hunt", "--template", ""},
                  {"a.rle", "B.RLE", "c.cells", "f.txt", "sub"}},
        FilesCase{"Settings", {"morvane", "search", "--ini", ""}, {"i.ini", "sub"}},
        FilesCase{"HuntLog", {"morvane", "hunt", "--log", ""}, {"h.log", "sub"}},
        FilesCase{"FindDirectory", {"morvane", "hunt", "--out", ""}, {"sub"}},
        FilesCase{"NumberTakesNoFile", {"morvane", "hunt", "--height", ""}, {}},
        FilesCase{"RunLog", {"quibbet", "show", ""}, {"h.log", "sub"}},
        FilesCase{
            "ConverterWindowLog", {"quibbet", ""}, {"export", "show", "help", "h.log", "sub"}},
        FilesCase{"ExportedFile",
                  {"quibbet", "export", "h.log", "-o", ""},
                  {"a.rle", "B.RLE", "c.cells", "d.lif", "e.life", "f.txt", "g.png", "h.log",
                   "i.ini", "sub"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
