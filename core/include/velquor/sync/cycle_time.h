// Machining times in minutes per channel, per tool and for a synchronised
// two-channel program, the time format of every screen and printout, and the
// cutting speed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/move.h"
#include "velquor/sync/sync.h"

namespace velquor::sync {

struct TimingSettings {
  double rapidRate = 15000;    // mm/min
  double fallbackFeed = 1000;  // mm/min, for moves whose feed is not above 0
};
inline constexpr TimingSettings timeDefaults{15000, 1000};

struct ChannelStats {
  double timeG0 = 0;  // minutes
  double timeCutting = 0;
  double timeDwell = 0;
  double timeToolChange = 0;
  double timeTotal = 0;
  double distanceG0 = 0;  // mm
  double distanceCutting = 0;
  long long blockCount = 0;   // moves of every type
  long long toolChanges = 0;  // changes of tool code after the first
  friend bool operator==(const ChannelStats&, const ChannelStats&) = default;
};

struct ProgramStats {
  ChannelStats ch1;
  ChannelStats ch2;
  ChannelStats combined;  // sums, except timeTotal: the synchronised total
};

// Path length in mm: chord of G0/G1, arc length of G2/G3 with a centre and a
// non-zero radius, 0 otherwise.
double moveLength(const interpreter::Move& m);
// Minutes the move takes at the given rates; a dwell with a negative time
// takes none.
double moveTime(const interpreter::Move& m, const TimingSettings& settings);
// Sum of moveTime over the moves whose line is at most `line` (0 for line <= 0).
double timeUpToLine(const interpreter::MoveList& moves, double line, const TimingSettings& settings);
// Minutes per tool code, in order of first appearance.
std::vector<std::pair<std::string, double>> timePerTool(const interpreter::MoveList& moves, const TimingSettings& settings);
ChannelStats channelStats(const interpreter::MoveList& moves, const TimingSettings& settings);
// `syncPoints` may be absent (null): the total is then the longer channel.
ProgramStats programStats(const interpreter::MoveList& movesK1, const interpreter::MoveList& movesK2, const TimingSettings& settings,
                          const std::vector<SyncPoint>* syncPoints = nullptr);

// "m:ss.t", from one hour on "h:mm:ss.t"; "0:00.0" for values not finite or below 0.
std::string formatMinutes(double minutes);
// m/min, or none when either value is absent, not finite or not above 0.
std::optional<double> cuttingSpeed(std::optional<double> diameter, std::optional<double> rpm);

base::Json timingSettingsToJson(const TimingSettings& s);
// Missing fields take timeDefaults' values.
TimingSettings timingSettingsFromJson(const base::Json& j);
base::Json channelStatsToJson(const ChannelStats& s);
base::Json programStatsToJson(const ProgramStats& s);

}  // namespace velquor::sync
