// Where hunts write their finds: a name appears only with its whole file, a
// failed write leaves nothing behind, a directory where no file can be made
// is found out before a hunt starts, and what a killed hunt left is cleared.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoggedRuns.h"
#include "TestSupport.h"
#include "commands/HuntOutput.h"

namespace tovrel {
namespace {

using test::ReadAll;
using test::TempDir;
namespace fs = std::filesystem;

const std::string Text = "#C a find\nx = 3, y = 1, rule = B3/S23\n3o!\n";

// A write that fails part way, as on a full disk, leaves no file: neither a
// cut-short find, which a hunt taken up again would not recognise as its own
// and would write once more under the next number, nor a temporary one.
TEST(HuntOutputTest, AFindCutShortLeavesNoFile) {
  TempDir dir;
  {
    const test::FileSizeLimit limit(Text.size() - 5);
    try {
      WriteNewFind(dir.Str(), "1x3", Text);
      FAIL() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot write a find into " + dir.Str()),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_EQ(WriteFindOnce(dir.Str(), "1x3", Text),
            std::make_pair(dir.File("orphan-1x3-1.rle"), true));
  EXPECT_EQ(ReadAll(dir.File("orphan-1x3-1.rle")), Text);
  EXPECT_EQ(WriteFindOnce(dir.Str(), "1x3", Text),
            std::make_pair(dir.File("orphan-1x3-1.rle"), false));
  EXPECT_EQ(WriteNewFind(dir.Str(), "1x3", Text), dir.File("orphan-1x3-2.rle"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
}

// A find in a directory that holds `held` as orphan-1x3-1.rle: whether
// WriteFindOnce takes `text` for the same find, and what the directory then
// holds.
struct HeldFind {
  const char* name;
  std::string held, text;
  bool fresh;          // WriteFindOnce's answer
  std::string first;   // orphan-1x3-1.rle afterwards
  const char* second;  // orphan-1x3-2.rle afterwards, or none
};

std::string FindText(const std::string& box, const std::string& at, const std::string& cells) {
  return "#C a find\n" + box + "\n" + FoundAtLine + at + "\nx = 3, y = 1, rule = B3/S23\n" + cells +
         "\n";
}
const std::string Unsettled = FindText(std::string(UnsettledLine) + "its box", "noon", "3o!");
const std::string Settled = FindText("#C no border row or column can be dropped", "one", "3o!");
const std::string Other = FindText("#C no border row or column can be dropped", "one", "obo!");

class HeldFinds : public ::testing::TestWithParam<HeldFind> {};

// A find written by a hunt stopped before all of it was known is replaced
// by the whole one, under its name; one known in full is not replaced by a
// text that knows less, nor is a find with other cells taken for it.
TEST_P(HeldFinds, AreReplacedOnlyByTheSameFindSettled) {
  const HeldFind& c = GetParam();
  TempDir dir;
  dir.Write("orphan-1x3-1.rle", c.held);
  EXPECT_EQ(WriteFindOnce(dir.Str(), "1x3", c.text),
            std::make_pair(dir.File(c.second ? "orphan-1x3-2.rle" : "orphan-1x3-1.rle"), c.fresh));
  EXPECT_EQ(ReadAll(dir.File("orphan-1x3-1.rle")), c.first);
  if (c.second) {
    EXPECT_EQ(ReadAll(dir.File("orphan-1x3-2.rle")), c.second);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), c.second ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HeldFinds,
    ::testing::Values(
        HeldFind{"UnsettledBySettled", Unsettled, Settled, true, Settled, nullptr},
        HeldFind{"SettledByUnsettled", Settled, Unsettled, false, Settled, nullptr},
        HeldFind{"UnsettledByUnsettled", Unsettled, Unsettled, false, Unsettled, nullptr},
        HeldFind{"UnsettledByOtherCells", Unsettled, Other, true, Unsettled, Other.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HuntOutputTest, ADirectoryWhereNoFileCanBeMadeIsRefusedAtTheStart) {
  TempDir dir;
  const std::string unwritable = test::UnwritableDir(dir);
  std::ostringstream err;
  EXPECT_EQ(PrepareHuntOutput(unwritable, "", err), 1);
  EXPECT_NE(err.str().find("cannot write a find into " + unwritable + ": "), std::string::npos)
      << err.str();
  std::ostringstream none;
  EXPECT_EQ(PrepareHuntOutput(dir.File("finds"), "", none), std::nullopt);
  EXPECT_EQ(none.str(), "");
  EXPECT_TRUE(fs::is_empty(dir.File("finds")));
}

// The probe before a hunt writes bytes, so a disk with no room for them
// (here a file size limit below the probe's line) is found out at the start.
TEST(HuntOutputTest, AFullDiskIsRefusedAtTheStart) {
  TempDir dir;
  std::ostringstream err;
  {
    const test::FileSizeLimit full(8);
    EXPECT_EQ(PrepareHuntOutput(dir.Str(), "", err), 1);
  }
  EXPECT_EQ(err.str(), "morvane hunt: cannot write a find into " + dir.Str() + " (" + dir.Str() +
                           "/.orphan-" + err.str().substr(err.str().find("/.orphan-") + 9, 16) +
                           ".tmp): File too large\n");
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A hunt killed between writing a find and linking it leaves its hidden
// temporary file; the next hunt on the directory removes it once it is old,
// but leaves a young one (another hunt's find on its way to its name) and
// every other file.
TEST(HuntOutputTest, AStaleTemporaryFindIsRemovedAtTheStart) {
  TempDir dir;
  const auto write = [&](const std::string& name, std::chrono::seconds age) {
    std::ofstream(dir.File(name)) << Text;
    fs::last_write_time(dir.File(name), fs::file_time_type::clock::now() - age);
  };
  const std::chrono::seconds stale(StaleFindSeconds + 60), young(StaleFindSeconds - 60);
  write(".orphan-00000000deadbeef.tmp", stale);
  write(".orphan-00000000cafef00d.tmp", young);
  write("orphan-1x3-1.rle", stale);
  write("notes.tmp", stale);
  std::ostringstream err;
  EXPECT_EQ(PrepareHuntOutput(dir.Str(), "", err), std::nullopt) << err.str();
  EXPECT_FALSE(fs::exists(dir.File(".orphan-00000000deadbeef.tmp")));
  EXPECT_TRUE(fs::exists(dir.File(".orphan-00000000cafef00d.tmp")));
  EXPECT_EQ(ReadAll(dir.File("orphan-1x3-1.rle")), Text);
  EXPECT_TRUE(fs::exists(dir.File("notes.tmp")));
}

}  // namespace
}  // namespace tovrel
