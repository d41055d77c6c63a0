// --disk-reserve on the commands that write work files: a reserve larger than
// any disk makes the first transfer to a work file fail as a full disk would,
// with the directory and the reserve in the message, and nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "CountCommand.h"
#include "PlayCommand.h"
#include "SearchCommand.h"
#include "TestSupport.h"

namespace tovrel {
namespace {

using test::TempDir;

// Runs one command in `dir` with the extra arguments; returns its status.
using Command = std::function<int(const TempDir& dir, const std::vector<std::string>& extra,
                                  std::ostream& out, std::ostream& err)>;

struct ReserveCase {
  std::string name;
  Command run;
};

int Count(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
          std::ostream& err) {
  dir.Write("p.rle", "x = 3, y = 3\n3o$obo$3o!\n");
  std::vector<std::string> args = {"--engine", "records", "--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(dir.File("p.rle"));
  return RunCount(args, out, err);
}

int Play(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
         std::ostream& err) {
  std::istringstream clicks("21 21 on\n22 21 on\n23 21 on\n21 22 off\n");
  std::vector<std::string> args = {"--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunPlay(args, clicks, out, err);
}

int Search(const TempDir& dir, const std::vector<std::string>& extra, std::ostream& out,
           std::ostream& err) {
  std::vector<std::string> args = {"--runs",    "1",      "--cells", "12",
                                   "--seed",    "3",      "--log",   dir.File("runs.log"),
                                   "--workdir", dir.Str()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunSearch(args, out, err);
}

class DiskReserveOption : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(DiskReserveOption, AReserveBeyondTheDiskFailsTheWorkFilesAndLeavesNoneBehind) {
  TempDir dir;
  std::ostringstream out, err;
  EXPECT_EQ(GetParam().run(dir, {"--disk-reserve", "2147483647"}, out, err), 1)
      << out.str() << err.str();
  const std::string all = out.str() + err.str();
  EXPECT_NE(all.find("reserved"), std::string::npos) << all;
  EXPECT_NE(all.find(std::filesystem::canonical(dir.Path()).string()), std::string::npos) << all;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_P(DiskReserveOption, NoReserveLetsTheWorkFilesGrow) {
  TempDir dir;
  std::ostringstream out, err;
  EXPECT_EQ(GetParam().run(dir, {"--disk-reserve", "0"}, out, err), 0) << out.str() << err.str();
}

TEST_P(DiskReserveOption, ABadReserveIsStatus2) {
  for (const char* bad : {"-1", "abc", "", "2147483648"}) {
    TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(GetParam().run(dir, {"--disk-reserve", bad}, out, err), 2) << bad;
    EXPECT_NE(err.str().find("--disk-reserve"), std::string::npos) << err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, DiskReserveOption,
                         ::testing::Values(ReserveCase{"count", Count}, ReserveCase{"play", Play},
                                           ReserveCase{"search", Search}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tovrel
