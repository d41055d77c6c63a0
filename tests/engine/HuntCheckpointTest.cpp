// Checkpoints of box hunts: written whole and read back, refused when they
// belong to another search or do not add up, with messages naming the file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "hunts/HuntCheckpoint.h"

namespace tovrel {
namespace {

using test::TempDir;

const PatternSpace& Space() {
  static const PatternSpace space(BoxTemplate::Open(6, 6), Symmetry::Rot90);
  return space;
}

HuntState Halfway() {
  HuntState state;
  state.pending = {{100, 200}, {300, 512}};
  state.searched = 200;
  state.orphans = 3;
  state.finds = 1;
  return state;
}

TEST(HuntCheckpointTest, ReadsBackWhatWasWrittenAndLeavesNoTemporaryFile) {
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  const std::string path = dir.File("c");
  EXPECT_FALSE(ReadHuntCheckpoint(path, id, {0, 512}).has_value());
  WriteHuntCheckpoint(path, id, Halfway());
  WriteHuntCheckpoint(path, id, Halfway());
  EXPECT_EQ(ReadHuntCheckpoint(path, id, {0, 512}), Halfway());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A checkpoint as this program writes it, byte for byte: it loads, so that
// checkpoints written before stay good while the format stays.
TEST(HuntCheckpointTest, LoadsACheckpointAsWritten) {
  TempDir dir;
  dir.Write("c",
            "morvane box hunt checkpoint\nversion 2\nbox 6x6\nsymmetry rot90\n"
            "digest 41adbf35edfcf1a2\nshard 1/1\nsearched 200\norphans 3\nfinds 1\n"
            "pending 100 200\npending 300 512\nend\nchecksum a3faf6422d2de638\n");
  EXPECT_EQ(ReadHuntCheckpoint(dir.File("c"), HuntIdentity::Of(Space(), 1, 1), {0, 512}),
            Halfway());
}

// The checksum is taken only as it is written, in lower case: the same
// number in upper case is refused.
TEST(HuntCheckpointTest, RefusesAChecksumInUpperCase) {
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  WriteHuntCheckpoint(dir.File("c"), id, Halfway());
  std::ifstream in(dir.File("c"));
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t at = text.rfind("checksum ") + 9;
  const std::string digits = text.substr(at);
  ASSERT_NE(digits.find_first_of("abcdef"), std::string::npos) << "no letter to change";
  for (size_t i = at; i < text.size(); ++i) text[i] = char(std::toupper(text[i]));
  dir.Write("c", text);
  try {
    ReadHuntCheckpoint(dir.File("c"), id, {0, 512});
    FAIL() << "taken up";
  } catch (const CheckpointError& e) {
    EXPECT_NE(std::string(e.what()).find("its checksum does not match"), std::string::npos)
        << e.what();
  }
}

// A write that fails part way, as on a full disk, or cannot start leaves the
// last whole checkpoint, and nothing beside it.
TEST(HuntCheckpointTest, AFailedWriteKeepsTheOldCheckpoint) {
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  WriteHuntCheckpoint(dir.File("c"), id, Halfway());
  HuntState later = Halfway();
  later.pending = {{300, 512}};
  later.searched = 300;
  {
    const test::FileSizeLimit limit(100);
    try {
      WriteHuntCheckpoint(dir.File("c"), id, later);
      FAIL() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(dir.File("c")), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(WriteHuntCheckpoint(dir.File("missing/c"), id, later), std::runtime_error);
  EXPECT_EQ(ReadHuntCheckpoint(dir.File("c"), id, {0, 512}), Halfway());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// While one hunt holds a checkpoint, another is refused with a message
// naming it; once the first lets go, the next one gets it, and no lock file
// stays behind.
TEST(CheckpointLockTest, KeepsASecondHuntOffTheCheckpoint) {
  TempDir dir;
  const std::string path = dir.File("c");
  {
    const CheckpointLock first(path);
    try {
      const CheckpointLock second(path);
      FAIL() << "taken twice";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path + " is in use by another hunt"), std::string::npos) << message;
    }
  }
  { const CheckpointLock again(path); }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Other names of a checkpoint: a link to it and a link to that link.
struct OtherName {
  const char* name;
  const char* path;  // in the test's directory, which holds the checkpoint c
  std::vector<std::pair<const char*, const char*>> links;  // name, target ("": c's absolute path)
};

class OtherNames : public ::testing::TestWithParam<OtherName> {};

// The lock is the file's: while one hunt holds c, a hunt given another name
// of it is refused, naming the name it was given.
TEST_P(OtherNames, AreKeptOffACheckpointInUse) {
  TempDir dir;
  for (const auto& [name, target] : GetParam().links)
    std::filesystem::create_symlink(*target ? target : dir.File("c"), dir.Path() / name);
  const CheckpointLock first(dir.File("c"));
  const std::string other = dir.File(GetParam().path);
  try {
    const CheckpointLock second(other);
    FAIL() << "taken through " << other;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(other + " is in use by another hunt"), std::string::npos)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, OtherNames,
    ::testing::Values(OtherName{"Relative", "link", {{"link", "c"}}},
                      OtherName{"Absolute", "link", {{"link", ""}}},
                      OtherName{"Chain", "outer", {{"inner", "c"}, {"outer", "inner"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Written through a link, a checkpoint replaces the file the link points
// to, which need not exist yet, and the link stays a link.
TEST(HuntCheckpointTest, IsWrittenThroughALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "real");
  std::filesystem::create_symlink("real/c", dir.Path() / "link");
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  EXPECT_FALSE(ReadHuntCheckpoint(dir.File("link"), id, {0, 512}).has_value());
  WriteHuntCheckpoint(dir.File("link"), id, Halfway());
  WriteHuntCheckpoint(dir.File("link"), id, Halfway());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link"));
  EXPECT_EQ(ReadHuntCheckpoint(dir.File("real/c"), id, {0, 512}), Halfway());
  EXPECT_EQ(ReadHuntCheckpoint(dir.File("link"), id, {0, 512}), Halfway());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "real"), {}), 1);
}

// A hunt killed while writing its checkpoint leaves FILE.tmp-PID; the next
// hunt on the checkpoint removes it, and nothing else.
TEST(CheckpointLockTest, RemovesWhatAKilledWriterLeft) {
  TempDir dir;
  for (const char* name : {"c.tmp-4242", "c.tmp-notes", "d.tmp-4242", "c"}) dir.Write(name, "x");
  const CheckpointLock lock(dir.File("c"));
  for (const char* name : {"c.tmp-notes", "d.tmp-4242", "c", "c.lock"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.File("c.tmp-4242")));
}

// A checkpoint that could not be written is found out when the lock is
// taken, before the hunt starts.
TEST(CheckpointLockTest, NamesACheckpointThatCannotBeWritten) {
  TempDir dir;
  try {
    const CheckpointLock lock(dir.File("missing/c"));
    FAIL() << "taken";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("cannot write the checkpoint " + dir.File("missing/c")),
              std::string::npos)
        << message;
  }
}

struct OtherSearch {
  const char* name;
  HuntIdentity id;
};

class OtherSearches : public ::testing::TestWithParam<OtherSearch> {};

TEST_P(OtherSearches, AreRefusedNamingBoth) {
  TempDir dir;
  WriteHuntCheckpoint(dir.File("c"), HuntIdentity::Of(Space(), 1, 1), Halfway());
  try {
    ReadHuntCheckpoint(dir.File("c"), GetParam().id, {0, 512});
    FAIL() << "taken up";
  } catch (const CheckpointError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("checkpoint of another search"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().id.Text()), std::string::npos) << message;
  }
}

HuntIdentity With(void (*change)(HuntIdentity&)) {
  HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  change(id);
  return id;
}

INSTANTIATE_TEST_SUITE_P(
    Identities, OtherSearches,
    ::testing::Values(OtherSearch{"shard", With([](HuntIdentity& i) { i.shards = 2; })},
                      OtherSearch{"symmetry",
                                  With([](HuntIdentity& i) { i.symmetry = Symmetry::Rot180; })},
                      OtherSearch{"box", With([](HuntIdentity& i) { i.width = 7; })},
                      OtherSearch{"template", With([](HuntIdentity& i) { ++i.digest; })}),
    [](const auto& info) { return std::string(info.param.name); });

// The text of a checkpoint with its checksum made right again, as though it
// had been written so.
std::string Resigned(const std::string& text) {
  const std::string body = text.substr(0, text.rfind("checksum "));
  uint64_t hash = Fnv1aStart;
  for (const char c : body) Fnv1a(hash, uint8_t(c));
  char line[40];
  std::snprintf(line, sizeof line, "checksum %016llx\n", static_cast<unsigned long long>(hash));
  return body + line;
}

// As a replacement: the file ends where the replaced text began.
const std::string CutHere = "<cut here>";

struct Damage {
  const char* name;
  std::string from, to;  // the text replaced
  bool resigned;         // the checksum made right again after the change
  const char* mentions;
};

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsRefusedNamingTheFileAndTheProblem) {
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  WriteHuntCheckpoint(dir.File("c"), id, Halfway());
  std::ifstream in(dir.File("c"));
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t at = text.find(GetParam().from);
  ASSERT_NE(at, std::string::npos);
  if (GetParam().to == CutHere)
    text.erase(at);
  else
    text.replace(at, GetParam().from.size(), GetParam().to);
  if (GetParam().resigned) text = Resigned(text);
  std::ofstream(dir.File("c"), std::ios::trunc) << text;
  try {
    ReadHuntCheckpoint(dir.File("c"), id, {0, 512});
    FAIL() << "taken up";
  } catch (const CheckpointError& e) {
    std::string message = e.what();
    const size_t path = message.find(dir.File("c"));
    ASSERT_NE(path, std::string::npos) << message;
    // The problem is looked for without the path, which holds the test's name.
    message.erase(path, dir.File("c").size());
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
  }
}

const char* const Changed = "its checksum does not match its content";

// Changes that leave a checkpoint that adds up are found by the checksum;
// with the checksum made right, the checks of what the file says remain.
INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    ::testing::Values(
        Damage{"orphans_changed", "orphans 3", "orphans 0", false, Changed},
        Damage{"finds_changed", "finds 1", "finds 2", false, Changed},
        Damage{"pending_shifted", "300 512", "299 511", false, Changed},
        Damage{"checksum_changed", "checksum ", "checksum 0", false, Changed},
        Damage{"cut_short", "pending 300", CutHere, false, "does not end in its 'checksum' line"},
        Damage{"not_a_checkpoint", "morvane box hunt checkpoint", "x = 3, y = 3", false,
               "should be 'morvane box hunt checkpoint"},
        Damage{"older_version", "version 2", "version 1", false,
               "format version 1, this program reads 2 (earlier versions carry no checksum"},
        Damage{"newer_version", "version 2", "version 3", false, "format version 3"},
        Damage{"end_missing", "end\n", "", true, "line 12 should be 'end ...'"},
        Damage{"line_after_end", "end\n", "end\nmore\n", true,
               "line 13 should be 'checksum ...', not 'more'"},
        Damage{"bad_number", "searched 200", "searched 2x0", true, "'2x0'"},
        Damage{"counts_do_not_add_up", "searched 200", "searched 201", true, "do not add up"},
        Damage{"overlapping", "pending 300", "pending 150", true, "out of order"},
        Damage{"outside_the_shard", "300 512", "300 513", true,
               "pending positions 300 513 are out of order or outside the shard's 0 .. 511"},
        Damage{"more_finds_than_orphans", "finds 1", "finds 4", true,
               "contradict each other: 4 finds written, but only 3 orphans"},
        Damage{"finds_without_orphans", "orphans 3", "orphans 0", true,
               "contradict each other: 1 finds written, but only 0 orphans"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
