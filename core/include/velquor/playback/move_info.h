// The move information line of the status bar: one move described for the
// machinist (kind, end point as a diameter, length, tool, feed and speed), the
// feed and cutting-speed texts, and the path length since a sync point.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/move.h"

namespace velquor::playback {

struct MoveInfo {
  int lineNumber = 0;
  std::string type;  // "Rapid", "Feed", "Arc CW", "Arc CCW", "Dwell", else the raw type ("G28")
  double length = 0;  // mm: chord, or the swept arc of an arc with a centre
  double z = 0;       // end point
  double x = 0;       // end point as a diameter
  std::string toolCode;
  std::string toolColor;
  std::optional<double> feedRate;
  std::optional<interpreter::FeedMode> feedMode;
  std::optional<double> spindleRpm;
  std::optional<interpreter::SpindleMode> spindleMode;
  std::optional<double> cssSpeed;
  std::optional<double> surfaceSpeed;  // m/min at the end diameter, when both it and the speed are above 0
  friend bool operator==(const MoveInfo&, const MoveInfo&) = default;
};

// The eight tool colours of a channel, indexed by toolIndex mod 8.
using ToolPalette = std::span<const std::string_view>;
// The dark palettes the status line always uses, so a tool keeps the colour
// it has on the dark canvas whatever the theme.
extern const std::string_view kToolPaletteK1Dark[8];
extern const std::string_view kToolPaletteK2Dark[8];
// Colour of the tool cancel ("T0000", toolIndex -1), which has no palette slot.
inline constexpr std::string_view kToolCancelColor = "#9E9E9E";

// Length of a move as the move information gives it: the chord, or for an arc
// with a centre and radius, radius × sweep from start to end in the move's
// direction, within 0..2π (a closed circle sweeps 0).
double moveInfoLength(const interpreter::Move& m);

MoveInfo moveInfo(const interpreter::Move& m, ToolPalette palette);

// "F150 mm/min", "F0.200 mm/rev"; none without a feed above 0.
std::optional<std::string> formatFeed(const MoveInfo& info);
// "Vc 180 m/min (programmed) → ~1146 RPM @ Ø50.0" under constant cutting
// speed, else "Vc 157 m/min @ Ø50.0" from the speed and diameter; none
// when there is nothing to say.
std::optional<std::string> formatCuttingSpeed(const MoveInfo& info);

// Summed moveInfoLength of moves max(0, from) .. to − 1 (to clamped to the list).
double syncPathLength(const interpreter::MoveList& moves, long long from, long long to);

// syncPathLength kept up to date while a channel plays: the move lengths are
// computed once per list and a step forward only adds the moves it passed,
// in the same order as the full sum, so the figure is the same to the bit.
class SyncDistance {
 public:
  SyncDistance() = default;
  explicit SyncDistance(const interpreter::MoveList& moves);
  // Over the move lengths computed already (moveInfoLength of each move),
  // shared with their owner.
  explicit SyncDistance(std::shared_ptr<const std::vector<double>> lengths);
  double get(long long from, long long to);

 private:
  std::shared_ptr<const std::vector<double>> lengths_;  // none for an empty list
  long long from_ = 0;
  long long to_ = 0;
  double sum_ = 0;
};

base::Json moveInfoToJson(const MoveInfo& info);
MoveInfo moveInfoFromJson(const base::Json& j);

}  // namespace velquor::playback
