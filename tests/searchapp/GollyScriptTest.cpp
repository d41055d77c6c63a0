// The Golly scripts, run in the real Golly on a virtual display: a driver
// script opens a pattern, selects a box, runs the script under test as Golly's
// Run Script does and writes down what the layers hold afterwards; the script
// itself writes its outcome and status-line message into the file that
// MORVANE_GOLLY_RESULT names.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

const std::string Scripts = GOLLY_SCRIPTS_DIR;

// Opens PATTERN (a new universe when it is empty), selects SELECT ("x y w h")
// when given, runs SCRIPT and writes to DRIVER_OUT how many layers there are
// and, with a second layer, whether one step of it gives the box of the
// first.
constexpr const char* Driver = R"(
local g = golly()
if os.getenv("PATTERN") ~= "" then g.open(os.getenv("PATTERN")) else g.new("empty") end
local rect = {}
for n in os.getenv("SELECT"):gmatch("-?%d+") do rect[#rect + 1] = tonumber(n) end
if #rect == 4 then g.select(rect) else rect = g.getrect() end
-- A script that Escape aborted leaves Golly aborting until told to go on.
if not pcall(dofile, os.getenv("SCRIPT")) then g.continue("") end
local out = io.open(os.getenv("DRIVER_OUT"), "w")
out:write("layers ", g.numlayers(), "\n")
if g.numlayers() == 2 then
  local function sorted(cells)
    local pairs = {}
    for i = 1, #cells, 2 do pairs[#pairs + 1] = cells[i] .. "," .. cells[i + 1] end
    table.sort(pairs)
    return table.concat(pairs, " ")
  end
  g.setlayer(0)
  local box = sorted(g.getcells(rect))
  local live = {}
  for cell in box:gmatch("%S+") do live[cell] = true end
  g.setlayer(1)
  local selected = g.getselrect()
  out:write("selection lined up ", tostring(table.concat(selected, " ") == table.concat(rect, " ")), "\n")
  if g.getrule() == "LifeHistory" then
    -- A core: its A cells are ON in the box and its B cells OFF.
    local cells, agrees = g.getcells(rect), true
    for i = 1, #cells - 2, 3 do
      if (cells[i + 2] == 1) ~= (live[cells[i] .. "," .. cells[i + 1]] == true) then agrees = false end
    end
    out:write("core agrees with the box ", tostring(agrees), "\n")
  else
    g.run(1)
    out:write("steps to the box ", tostring(sorted(g.getcells(rect)) == box), "\n")
  end
end
out:close()
g.doevent("key q cmd")
)";

// The commands the scripts and the runner call, and nothing else, so that a
// morvane installed on this machine stays out of sight.
std::string ToolsDir(const TempDir& dir) {
  const std::string tools = dir.File("tools");
  fs::create_directory(tools);
  for (const char* tool : {"sh", "mktemp", "cat", "rm", "mv", "sleep", "test", "kill", "seq",
                           "head", "timeout", "grep", "Xvfb", "xdotool"}) {
    std::string path;
    test::RunCommand(std::string("command -v ") + tool, path);
    path.erase(path.find_last_not_of('\n') + 1);
    EXPECT_FALSE(path.empty()) << tool << " is not installed";
    fs::create_symlink(path, fs::path(tools) / tool);
  }
  return tools;
}

// Where the scripts find morvane: on the PATH, beside the scripts as
// installed, nowhere, or on the PATH as a stand-in that never answers and
// writes its process id into stuck.pid, once the runner presses Escape.
enum class Morvane { OnPath, BesideScripts, Nowhere, Stuck };

struct Outcome {
  std::string result;                  // the script's outcome word and message
  std::string layers;                  // what the driver found
  std::vector<std::string> leftovers;  // what is left in the temporary directory
  pid_t stuck = 0;                     // the stand-in's process
};

// Runs `script` in Golly on `pattern` (RLE text), with the box `select` selected.
Outcome RunInGolly(const std::string& script, const std::string& pattern, const std::string& select,
                   Morvane where) {
  TempDir dir;
  std::string scripts = Scripts, path = ToolsDir(dir), key;
  if (where == Morvane::OnPath) {
    fs::create_symlink(MORVANE_EXE, dir.File("tools/morvane"));
  } else if (where == Morvane::Stuck) {
    dir.Write("tools/morvane",
              "#!/bin/sh\necho $$ > '" + dir.File("stuck.pid") + "'\nexec sleep 30\n");
    fs::permissions(dir.File("tools/morvane"), fs::perms::owner_all);
    key = " Escape '" + dir.File("stuck.pid") + "'";
  } else if (where == Morvane::BesideScripts) {
    scripts = dir.File("prefix/share/morvane/golly");
    fs::create_directories(scripts);
    fs::create_directories(dir.File("prefix/bin"));
    for (const auto& file : fs::directory_iterator(Scripts))
      fs::copy(file.path(), fs::path(scripts) / file.path().filename());
    fs::create_symlink(MORVANE_EXE, dir.File("prefix/bin/morvane"));
  }
  dir.Write("driver.lua", Driver);
  if (!pattern.empty()) dir.Write("pattern.rle", pattern);
  fs::create_directory(dir.File("home"));
  fs::create_directory(dir.File("tmp"));
  const std::string command = "env HOME='" + dir.File("home") + "' TMPDIR='" + dir.File("tmp") +
                              "' PATH='" + path + "' MORVANE_GOLLY_RESULT='" + dir.File("result") +
                              "' PATTERN='" + (pattern.empty() ? "" : dir.File("pattern.rle")) +
                              "' SELECT='" + select + "' SCRIPT='" + scripts + "/" + script +
                              "' DRIVER_OUT='" + dir.File("layers") + "' " + GOLLY_RUNNER + " '" +
                              dir.File("driver.lua") + "'" + key;
  std::string output;
  test::RunCommand(command, output);
  EXPECT_TRUE(fs::exists(dir.File("layers"))) << "Golly did not run the driver: " << output;
  Outcome outcome;
  if (fs::exists(dir.File("result"))) outcome.result = test::ReadAll(dir.File("result"));
  if (fs::exists(dir.File("layers"))) outcome.layers = test::ReadAll(dir.File("layers"));
  for (const auto& file : fs::directory_iterator(dir.File("tmp")))
    outcome.leftovers.push_back(file.path().filename().string());
  if (fs::exists(dir.File("stuck.pid")))
    outcome.stuck = std::stoi(test::ReadAll(dir.File("stuck.pid")));
  return outcome;
}

// The 22 x 6 orphan that the column hunt found.
const std::string Orphan6x22 =
    "x = 22, y = 6, rule = B3/S23\n"
    "bob3ob3ob3o2b5ob$obobobobobo2b5o2b2o$2b3o2b4ob3ob2obobo$2ob5o2b2o2b3obo3b$\n"
    "b3obobobobo2bobob4o$bob4obo2b3obob3o2b!\n";
// A glider in a 5 x 5 box: its dead border belongs to the box counted.
const std::string Glider5x5 = "x = 5, y = 5, rule = B3/S23\n$2bo$3bo$b3o$!\n";
// A 12 x 12 box with parents: too large for an exact count.
const std::string Random12x12 =
    "x = 12, y = 12, rule = B3/S23\n"
    "2obo4b2obo$4b2obo3bo$8b2o$2b2ob2o2bobo$obob5ob2o$2bob2ob3obo$5b5obo$\n"
    "obo2b2ob2obo$2o3b2o3bo$b4o3b2o$bo2b2o2b2obo$9o2bo!\n";

struct ScriptCase {
  const char* name;
  const char* script;
  std::string pattern, select;
  Morvane where;
  std::string result;  // regular expression for the outcome word and message
  std::string layers;  // what the driver finds afterwards
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

class GollyScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(GollyScript, ReportsMorvanesAnswer) {
  if (access("/usr/games/golly", X_OK) != 0) FAIL() << "Golly is not installed (./dev installs it)";
  const Outcome outcome =
      RunInGolly(GetParam().script, GetParam().pattern, GetParam().select, GetParam().where);
  EXPECT_TRUE(std::regex_match(outcome.result, std::regex(GetParam().result))) << outcome.result;
  EXPECT_EQ(outcome.layers, GetParam().layers);
  EXPECT_EQ(outcome.leftovers, std::vector<std::string>{});
}

const std::string Layer = "layers 1\n";
const std::string Predecessor = "layers 2\nselection lined up true\nsteps to the box true\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, GollyScript,
    ::testing::Values(
        ScriptCase{"CheckOrphan", "morvane-check.lua", Orphan6x22, "", Morvane::OnPath,
                   "orphan\nOrphan: no pattern has this 22 x 6 box as its next generation.\n",
                   Layer},
        ScriptCase{"CheckSelectionWithAPredecessor", "morvane-check.lua", Orphan6x22, "3 1 7 4",
                   Morvane::OnPath,
                   "predecessor\nHas a predecessor: the new layer holds one; .* 7 x 4 box.\n",
                   Predecessor},
        ScriptCase{"CheckBesideInstalledScripts", "morvane-check.lua", Glider5x5, "0 0 5 5",
                   Morvane::BesideScripts, "predecessor\nHas a predecessor: .* 5 x 5 box.\n",
                   Predecessor},
        ScriptCase{
            "CoreOfAnOrphan", "morvane-core.lua", Orphan6x22, "", Morvane::OnPath,
            "core\nCore of the 22 x 6 orphan: [0-9]+ cells \\([0-9]+ ON, [0-9]+ OFF\\); the new "
            "layer shows it, A required ON, B required OFF.\n",
            "layers 2\nselection lined up true\ncore agrees with the box true\n"},
        ScriptCase{"CoreOfABoxWithAPredecessor", "morvane-core.lua", Glider5x5, "0 0 5 5",
                   Morvane::OnPath,
                   "predecessor\nHas a predecessor, so the 5 x 5 box has no core: .*\n", Layer},
        ScriptCase{"CountOrphan", "morvane-count.lua", Orphan6x22, "", Morvane::OnPath,
                   "parents\nParents of the 22 x 6 box: 0, so it is an orphan.\n", Layer},
        ScriptCase{
            "CountTooLarge", "morvane-count.lua", Random12x12, "", Morvane::OnPath,
            "error\nmorvane count could not answer for the 12 x 12 box: .*smaller side is at "
            "most 10\n",
            Layer},
        ScriptCase{"CheckAnotherRule", "morvane-check.lua",
                   "x = 3, y = 3, rule = B36/S23\nbo$2bo$3o!\n", "", Morvane::OnPath,
                   "error\nmorvane orphan could not answer for the 3 x 3 box: .*B36/S23.*\n",
                   Layer},
        ScriptCase{"CheckWithoutMorvane", "morvane-check.lua", Glider5x5, "", Morvane::Nowhere,
                   "error\nmorvane was found neither on the PATH nor beside this script .*\n",
                   Layer},
        ScriptCase{"CountEmptyUniverse", "morvane-count.lua", "", "", Morvane::OnPath,
                   "error\nThere is no pattern: .*\n", Layer}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape while morvane works ends the script and morvane with it, and leaves
// no temporary file behind; Golly goes on.
TEST(GollyScriptStopped, EndsMorvaneAndCleansUp) {
  if (access("/usr/games/golly", X_OK) != 0) FAIL() << "Golly is not installed (./dev installs it)";
  const Outcome outcome = RunInGolly("morvane-check.lua", Orphan6x22, "", Morvane::Stuck);
  ASSERT_GT(outcome.stuck, 0) << "morvane was never started";
  EXPECT_NE(kill(outcome.stuck, 0), 0) << "morvane still runs";
  EXPECT_EQ(outcome.result, "");
  EXPECT_EQ(outcome.layers, "layers 1\n");
  EXPECT_EQ(outcome.leftovers, std::vector<std::string>{});
}

// The count script counts the box selected, dead border cells and all, as
// morvane count does on the same box from a file.
TEST(GollyCountScript, GivesWhatMorvaneCountGivesForTheSelectedBox) {
  if (access("/usr/games/golly", X_OK) != 0) FAIL() << "Golly is not installed (./dev installs it)";
  TempDir dir;
  dir.Write("glider.rle", Glider5x5);
  std::string count;
  ASSERT_EQ(test::RunCommand(std::string(MORVANE_EXE) + " count " + dir.File("glider.rle"), count),
            0);
  ASSERT_TRUE(count.starts_with("parents: ")) << count;
  const std::string parents = count.substr(9, count.find('\n') - 9);
  ASSERT_NE(parents, "0");
  const Outcome outcome = RunInGolly("morvane-count.lua", Glider5x5, "0 0 5 5", Morvane::OnPath);
  EXPECT_EQ(outcome.result, "parents\nParents of the 5 x 5 box: " + parents + ".\n");
}

}  // namespace
}  // namespace tovrel
