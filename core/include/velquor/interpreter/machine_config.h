// The machine a program runs on: channels and their drawing directions, the
// control dialect, sync range, reference point, tool-change time, jumps and
// rapid rate; the built-in presets, saved machines and the channel transform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {

enum class ChannelMode : std::uint8_t { OneChannel, TwoChannel };  // "1-channel", "2-channel"
enum class XDirection : std::uint8_t { TopDown, BottomUp };         // "top-down", "bottom-up"
enum class ZDirection : std::uint8_t { Normal, Mirrored };          // "normal", "mirrored"

struct ChannelConfig {
  XDirection xDirection = XDirection::TopDown;
  ZDirection zDirection = ZDirection::Normal;
  std::optional<double> zOffset;  // mm, K2 only
  friend bool operator==(const ChannelConfig&, const ChannelConfig&) = default;
};

struct SyncRange {
  int min = 100;
  int max = 199;
  friend bool operator==(const SyncRange&, const SyncRange&) = default;
};

struct MachineConfig {
  ChannelMode mode = ChannelMode::TwoChannel;
  std::string cncDialect = "fanuc";
  ChannelConfig k1{XDirection::TopDown, ZDirection::Normal, std::nullopt};
  ChannelConfig k2{XDirection::BottomUp, ZDirection::Normal, 0.0};
  SyncRange syncRange;
  bool useRefPoints = false;
  double refX = 550;  // diameter
  double refZ = 500;
  RefReturnOrder refReturnOrder = RefReturnOrder::Simultaneous;
  bool toolChangeTimeEnabled = false;
  double toolChangeTimeSeconds = 3;
  bool enableGoto = false;
  double rapidFeedRate = 15000;            // mm/min
  std::optional<int> mitsubishiGCodeList = 3;  // 3 or 2; absent reads as 3
  friend bool operator==(const MachineConfig&, const MachineConfig&) = default;
};

extern const MachineConfig DEFAULT_MACHINE_CONFIG;

struct MachinePreset {
  std::string id;
  std::string name;
  std::string description;
  MachineConfig config;
};
const std::vector<MachinePreset>& SYSTEM_PRESETS();

struct SavedMachine {
  std::string id;
  std::string name;
  MachineConfig config;
  std::string createdAt;
};

// A drawn point of a channel is (z*zSign + zAdd, x*xSign).
struct ChannelTransform {
  int xSign = 1;
  int zSign = 1;
  double zAdd = 0;
  friend bool operator==(const ChannelTransform&, const ChannelTransform&) = default;
};

bool supportsTwoChannels(std::optional<std::string_view> dialect);
ChannelTransform channelTransform(const MachineConfig& config, int channel);
MachineConfig optimizeModeConfig(const MachineConfig& config);
// How G28 returns under this machine.
RefOptions refOptionsOf(const MachineConfig& config);

// JSON in the record's field order.
base::Json machineConfigToJson(const MachineConfig& c);
base::Json channelTransformToJson(const ChannelTransform& t);
base::Json machinePresetToJson(const MachinePreset& p);
base::Json savedMachineToJson(const SavedMachine& m);

// A stored record laid over the defaults field by field (k1, k2 and
// syncRange included); a field that is missing or of the wrong kind keeps its
// default. A value that is not an object gives the defaults.
MachineConfig machineConfigFromJson(const base::Json& j);

// The stored last configuration: none when the text is absent (empty) or not
// valid JSON or not an object.
std::optional<MachineConfig> readLastConfig(std::string_view storedText);

// The stored list of saved machines: a value that is not a list gives an
// empty list; entries without a text id, a non-blank text name, a config
// object and a text createdAt are dropped.
std::vector<SavedMachine> readSavedMachines(std::string_view storedText);

}  // namespace velquor::interpreter
