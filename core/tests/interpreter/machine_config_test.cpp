// Machine configuration: transforms, presets, the optimise copy and the
// defensive reading of stored records.
#include <gtest/gtest.h>

#include "velquor/interpreter/machine_config.h"

namespace velquor::interpreter {
namespace {

// Covers how channelTransform turns a channel's directions and zOffset into signs and a Z shift,
// and how optimizeModeConfig changes the second channel's result.
TEST(MachineConfig, ChannelTransforms) {
  EXPECT_EQ(channelTransform(DEFAULT_MACHINE_CONFIG, 1), (ChannelTransform{1, 1, 0}));
  EXPECT_EQ(channelTransform(DEFAULT_MACHINE_CONFIG, 2), (ChannelTransform{-1, 1, 0}));
  const MachineConfig& sub = SYSTEM_PRESETS()[3].config;
  ChannelTransform t = channelTransform(sub, 2);
  EXPECT_EQ(t, (ChannelTransform{1, -1, 150}));
  // Applies the transform by hand: the sign flips -20 to 20, then the offset of 150 gives 170. The
  // sign comes first, so the offset itself is not mirrored.
  EXPECT_EQ(-20 * t.zSign + t.zAdd, 170);

  MachineConfig c = DEFAULT_MACHINE_CONFIG;
  c.k2.zOffset = 40;
  c.mode = ChannelMode::OneChannel;
  c.cncDialect = "siemens";
  // The input is one-channel with the default K2 directions, which give an X sign of -1 and a Z
  // sign of 1. The copy comes back two-channel with those signs swapped to 1 and -1, while the
  // zOffset of 40 and the dialect carry over.
  MachineConfig o = optimizeModeConfig(c);
  EXPECT_EQ(channelTransform(o, 1), (ChannelTransform{1, 1, 0}));
  EXPECT_EQ(channelTransform(o, 2), (ChannelTransform{1, -1, 40}));
  EXPECT_EQ(o.mode, ChannelMode::TwoChannel);
  EXPECT_EQ(o.cncDialect, "siemens");
}

TEST(MachineConfig, PresetsAndDialects) {
  const auto& p = SYSTEM_PRESETS();
  ASSERT_EQ(p.size(), 5u);
  const char* ids[] = {"lr-turret", "hs-turret", "doosan-puma-mx", "subspindle", "custom"};
  // Order matters as well as content, because presets are also reached by index, as with the
  // subspindle entry at 3.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p[i].id, ids[i]);
  EXPECT_EQ(p[4].config, DEFAULT_MACHINE_CONFIG);
  EXPECT_FALSE(p[0].config.mitsubishiGCodeList);
  EXPECT_EQ(p[2].config.syncRange, (SyncRange{900, 999}));
  // Compares the exact text, so key order and number form count: whole-valued doubles print as 0.0
  // or 550.0, sync limits as plain integers. An unset mitsubishiGCodeList leaves no key at all.
  EXPECT_EQ(machinePresetToJson(p[1]).dump(),
            R"j({"id":"hs-turret","name":"H+S revolver","description":"Doosan Puma TT, Nakamura — K1 hore, K2 dole (zrkadlený X)",)j"
            R"j("config":{"mode":"2-channel","cncDialect":"fanuc","k1":{"xDirection":"top-down","zDirection":"normal"},)j"
            R"j("k2":{"xDirection":"bottom-up","zDirection":"normal","zOffset":0.0},"syncRange":{"min":100,"max":199},)j"
            R"j("useRefPoints":false,"refX":550.0,"refZ":500.0,"refReturnOrder":"simultaneous","toolChangeTimeEnabled":false,)j"
            R"j("toolChangeTimeSeconds":3.0,"enableGoto":false,"rapidFeedRate":15000.0}})j");
  for (const char* d : {"fanuc", "siemens", "mitsubishi"}) EXPECT_TRUE(supportsTwoChannels(d)) << d;
  // Matching is case-sensitive, and an empty string counts as an unsupported dialect, unlike
  // nullopt below, which is accepted.
  for (const char* d : {"fagor", "okuma", "haas", "Fanuc", ""}) EXPECT_FALSE(supportsTwoChannels(d)) << d;
  EXPECT_TRUE(supportsTwoChannels(std::nullopt));
}

TEST(MachineConfig, LastConfigMergesFieldByField) {
  auto c = readLastConfig(R"({"cncDialect":"siemens","k2":{"xDirection":"top-down","zDirection":"normal","zOffset":5}})");
  ASSERT_TRUE(c);
  MachineConfig want = DEFAULT_MACHINE_CONFIG;
  want.cncDialect = "siemens";
  want.k2 = {XDirection::TopDown, ZDirection::Normal, 5.0};
  EXPECT_EQ(*c, want);

  // Nested records are merged too, and a value of the wrong kind keeps its default.
  c = readLastConfig(R"({"mode":"1-channel","k2":{"zDirection":"mirrored","zOffset":"9"},"syncRange":{"max":299},)"
                     R"("refX":"600","refZ":480,"useRefPoints":1,"refReturnOrder":"x-first","rapidFeedRate":null,)"
                     R"("mitsubishiGCodeList":2,"enableGoto":true})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->mode, ChannelMode::OneChannel);
  // Only zDirection is taken from the record: xDirection is missing and zOffset is the string "9",
  // so both keep their defaults.
  EXPECT_EQ(c->k2, (ChannelConfig{XDirection::BottomUp, ZDirection::Mirrored, 0.0}));
  EXPECT_EQ(c->syncRange, (SyncRange{100, 299}));
  EXPECT_EQ(c->refX, 550);
  EXPECT_EQ(c->refZ, 480);
  // The record holds the number 1, which is not accepted as a boolean.
  EXPECT_FALSE(c->useRefPoints);
  EXPECT_EQ(c->refReturnOrder, RefReturnOrder::XFirst);
  EXPECT_EQ(c->rapidFeedRate, 15000);
  EXPECT_EQ(c->mitsubishiGCodeList, 2);
  EXPECT_TRUE(c->enableGoto);

  // Empty text, malformed JSON and a top-level array each give no config, rather than one filled
  // with defaults.
  EXPECT_FALSE(readLastConfig(""));
  EXPECT_FALSE(readLastConfig("{not json"));
  EXPECT_FALSE(readLastConfig("[1,2]"));
  // Written and read back it is the same record.
  EXPECT_EQ(readLastConfig(machineConfigToJson(*c).dump()), c);
}

TEST(MachineConfig, SavedMachinesAreReadDefensively) {
  EXPECT_TRUE(readSavedMachines("").empty());
  EXPECT_TRUE(readSavedMachines("oops").empty());
  EXPECT_TRUE(readSavedMachines(R"({"id":"a"})").empty());
  // Of five elements, only a and d survive: the others are a bare number, an entry with a blank
  // name and one without a config. Sharing the name "Lathe" does not drop either survivor, and
  // their order is kept.
  auto list = readSavedMachines(
      R"([{"id":"a","name":"Lathe","config":{"cncDialect":"okuma"},"createdAt":"2026-01-01T00:00:00.000Z"},)"
      R"(5,{"id":"b","name":"  ","config":{},"createdAt":"x"},{"id":"c","name":"No config","createdAt":"x"},)"
      R"({"id":"d","name":"Lathe","config":{"refZ":1},"createdAt":"2026-01-02T00:00:00.000Z"}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[0].config.cncDialect, "okuma");
  // A stored config may be partial; refX is absent here and takes the default.
  EXPECT_EQ(list[0].config.refX, 550);
  EXPECT_EQ(list[1].id, "d");
  EXPECT_EQ(list[1].config.refZ, 1);
  EXPECT_EQ(savedMachineToJson(list[0])["createdAt"], "2026-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace velquor::interpreter
