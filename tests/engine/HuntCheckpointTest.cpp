// Checkpoints of box hunts: written whole and read back, refused when they
// belong to another search or do not add up, with messages naming the file.
#include <gtest/gtest.h>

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

TEST(HuntCheckpointTest, AFailedWriteKeepsTheOldCheckpoint) {
  TempDir dir;
  const HuntIdentity id = HuntIdentity::Of(Space(), 1, 1);
  WriteHuntCheckpoint(dir.File("c"), id, Halfway());
  EXPECT_THROW(WriteHuntCheckpoint(dir.File("missing/c"), id, Halfway()), std::runtime_error);
  std::filesystem::create_directory(dir.File("c.tmp-" + std::to_string(::getpid())));
  try {
    WriteHuntCheckpoint(dir.File("c"), id, HuntState{});
    FAIL() << "written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("c")), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadHuntCheckpoint(dir.File("c"), id, {0, 512}), Halfway());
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

struct Damage {
  const char* name;
  std::string from, to;  // the text replaced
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
  text.replace(at, GetParam().from.size(), GetParam().to);
  std::ofstream(dir.File("c"), std::ios::trunc) << text;
  try {
    ReadHuntCheckpoint(dir.File("c"), id, {0, 512});
    FAIL() << "taken up";
  } catch (const CheckpointError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(dir.File("c")), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    ::testing::Values(Damage{"cut_short", "end\n", "", "ends before its 'end' line"},
                      Damage{"not_a_checkpoint", "morvane box hunt checkpoint", "x = 3, y = 3",
                             "should be 'morvane box hunt checkpoint"},
                      Damage{"newer_version", "version 1", "version 2", "format version 2"},
                      Damage{"bad_number", "searched 200", "searched 2x0", "'2x0'"},
                      Damage{"counts_do_not_add_up", "searched 200", "searched 201",
                             "do not add up"},
                      Damage{"overlapping", "pending 300", "pending 150", "out of order"},
                      Damage{"outside_the_shard", "300 512", "300 513", "outside"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel
