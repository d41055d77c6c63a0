// `search` and both kinds of `hunt` refuse a bad option or file with one line
// that says what is wrong, and status 2, before anything is written: no run
// log, no work-file lock, no output directory, no checkpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "commands/HuntCommand.h"
#include "commands/SearchCommand.h"

namespace tovrel {
namespace {

using test::TempDir;

// The beam hunt takes --out; a box hunt also a checkpoint it must not write.
enum class Command { Search, BeamHunt, BoxHunt };

// One refused command line. The test puts `args` after the options it gives to each case of the
// same command, so a row holds only what makes the line bad; with empty `args`, as in the first
// beam row, the fault is an option left out.
struct BadOption {
  Command command;
  std::vector<std::string> args;  // a name ending in .txt is a template file of the fixture
  // A part of the expected message, not all of it: either the option's name, the rejected value or
  // a phrase, so the rest of the wording can change without breaking the row.
  const char* mentions;
};

// Template files that are wrong in one way each.
void WriteTemplates(const TempDir& dir) {
  // Three cells, then two: the message has to give both widths and the line where they part.
  dir.Write("ragged.txt", "oo?\no?\n");
  // Both rows are three wide, so the 'x' is the only fault.
  dir.Write("letters.txt", "oo?\nox?\n");
  // Neither the '!' line nor the blank one counts as a row, so the expected complaint is "no rows"
  // rather than a bad character.
  dir.Write("empty.txt", "! nothing\n\n");
  // Well formed as a 2x2 template, so it also serves the --box 3x2 mismatch. It lacks diag
  // symmetry because mirroring on either diagonal pairs a fixed cell with an open one.
  dir.Write("asymmetric.txt", "o?\n.?\n");
  dir.Write("gap.txt", "o?\n\n??\n");
}

// Entry names directly in `dir`, in a set because directory iteration has no fixed order.
// Comparing two of these shows entries added or removed, but not changed content or anything
// deeper down.
std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

class BadOptions : public ::testing::TestWithParam<BadOption> {};

TEST_P(BadOptions, GiveOneLineAndStatus2BeforeAnythingIsWritten) {
  TempDir dir;
  WriteTemplates(dir);
  // Taken after the templates are written, so that they count as already there and only what the
  // command adds makes a difference.
  const std::set<std::string> before = Names(dir);
  const Command command = GetParam().command;
  // Each output path lies inside `dir`, so that a log, lock or output directory made too early
  // shows up in the final comparison of names.
  std::vector<std::string> args =
      command == Command::Search
          ? std::vector<std::string>{"--log", dir.File("runs.log"), "--workdir", dir.Str()}
          : std::vector<std::string>{"--out", dir.File("finds")};
  if (command == Command::BoxHunt) args.insert(args.end(), {"--checkpoint", dir.File("c")});
  // Template names get their directory here because it exists only once the test runs; missing.txt
  // gets one too, though no such file was written. The case's words go last, so that a closing
  // `--seed` has nothing after it to take as its value.
  for (std::string a : GetParam().args) args.push_back(a.ends_with(".txt") ? dir.File(a) : a);
  std::ostringstream out, err;
  // Both hunts enter through RunHunt; only the arguments, --box or --template, tell a box hunt
  // from a beam hunt.
  const int status =
      command == Command::Search ? RunSearch(args, out, err) : RunHunt(args, out, err);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  // Exactly one newline: silence fails here, and so does a message followed by a usage text.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
  EXPECT_EQ(Names(dir), before);
}

constexpr Command Search = Command::Search, Beam = Command::BeamHunt, Box = Command::BoxHunt;

// The rows have no name generator, so GoogleTest numbers them from 0, and a row put in the middle
// renumbers those after it. In "64 free orbits" each cell of the 8x8 box is its own orbit, as no
// symmetry is given: 8 * 8 = 64. The last rows pair a template with --box: a faulty file must
// still be reported by its name or its own fault, and a sound one of another size by both sizes.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOptions,
    ::testing::Values(
        // search
        BadOption{Search, {"--odds", "100"}, "--odds"},
        BadOption{Search, {"--from", "-100"}, "--from"},
        BadOption{Search, {"--odds", "ten"}, "ten"},
        BadOption{Search, {"--blunder", "-1"}, "--blunder"},
        BadOption{Search, {"--blunder", "100"}, "--blunder"},
        BadOption{Search, {"--factor", "-0.5"}, "--factor"},
        BadOption{Search, {"--factor", "1,5"}, "1,5"},
        BadOption{Search, {"--cells", "0"}, "--cells"},
        BadOption{Search, {"--cells", "197"}, "--cells"},
        BadOption{Search, {"--runs", "0"}, "--runs"},
        BadOption{Search, {"--max-parents", "-3"}, "--max-parents"},
        BadOption{Search, {"--seed"}, "needs a value"},
        BadOption{Search, {"--frobnicate"}, "unknown"},
        BadOption{Search, {"--ini", "/nonexistent-directory/morvane.ini"}, "no such file"},
        BadOption{Search, {"--ini", "/"}, "not a regular file"},
        BadOption{Search, {"--ini", ""}, "--ini needs a value"},
        BadOption{Search, {"--log", ""}, "--log needs a value"},
        // hunt --height, and options of a box hunt without a box
        BadOption{Beam, {}, "--height"}, BadOption{Beam, {"--height", "4"}, "--height"},
        BadOption{Beam, {"--height", "11"}, "--height"},
        BadOption{Beam, {"--height", "six"}, "six"},
        BadOption{Beam, {"--height", "6", "--max-width", "0"}, "--max-width"},
        BadOption{Beam, {"--height", "6", "--seconds", "-1"}, "--seconds"},
        BadOption{Beam, {"--height", "6", "--jobs", "0"}, "--jobs"},
        BadOption{Beam, {"--height", "6", "--seed"}, "needs a value"},
        BadOption{Beam, {"--height", "6", "--beam", "0"}, "--beam"},
        BadOption{Beam, {"--height", "6", "--max-sets", "0"}, "--max-sets"},
        BadOption{Beam, {"--height", "6", "--sets", "3"}, "unknown"},
        BadOption{Beam,
                  {"--symmetry", "rot90"},
                  "--symmetry needs --box WIDTHxHEIGHT or --template FILE"},
        BadOption{Beam, {"--height", "6", "--shard", "1/2"}, "--shard needs --box WIDTHxHEIGHT"},
        BadOption{Beam,
                  {"--height", "6", "--symmetry", "rot90"},
                  "--symmetry takes none, updown, mirror or rot180, not 'rot90'"},
        BadOption{Beam, {"--height", "5", "--symmetry"}, "--symmetry needs a value"},
        // hunt --box and --template
        BadOption{Box, {"--box"}, "--box needs a value"},
        BadOption{Box, {"--box", "10"}, "WIDTHxHEIGHT"},
        BadOption{Box, {"--box", "0x5"}, "--box width"},
        BadOption{Box, {"--box", "5x2000"}, "--box height"},
        BadOption{Box, {"--box", "6x6", "--symmetry", "rot45"}, "'rot45'"},
        BadOption{Box, {"--box", "6x6", "--shard", "3/2"}, "--shard"},
        BadOption{Box, {"--box", "6x6", "--shard", "0/2"}, "--shard"},
        BadOption{Box, {"--box", "6x6", "--shard", "half"}, "K/N"},
        BadOption{Box, {"--box", "6x6", "--jobs", "0"}, "--jobs"},
        BadOption{Box, {"--box", "6x6", "--height", "6"}, "unknown option --height"},
        BadOption{Box, {"--box", "8x6", "--symmetry", "rot90"}, "square box, not 8x6"},
        BadOption{Box, {"--box", "8x8"}, "64 free orbits"},
        BadOption{Box, {"--template", "missing.txt"}, "missing.txt"},
        BadOption{
            Box, {"--template", "ragged.txt"}, "line 2: the row has 2 cells, the first row 3"},
        BadOption{Box, {"--template", "letters.txt"}, "line 2: unexpected character 'x'"},
        BadOption{Box, {"--template", "empty.txt"}, "no rows"},
        BadOption{Box, {"--template", "gap.txt"}, "line 2: an empty row"},
        BadOption{Box,
                  {"--template", "asymmetric.txt", "--symmetry", "diag"},
                  "asymmetric.txt: the template does not have diag symmetry"},
        BadOption{Box, {"--template", "ragged.txt", "--box", "3x3"}, "ragged.txt"},
        BadOption{
            Box, {"--template", "empty.txt", "--box", "2x2", "--symmetry", "mirror"}, "no rows"},
        BadOption{Box, {"--template", "letters.txt", "--box", "2x2"}, "letters.txt"},
        BadOption{Box,
                  {"--template", "asymmetric.txt", "--box", "3x2"},
                  "is a 2x2 template, not --box 3x2"}));

}  // namespace
}  // namespace tovrel
