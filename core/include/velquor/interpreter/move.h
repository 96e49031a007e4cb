// The move record: one simulated motion of a channel, as the interpreter
// produces it and every view, playback, statistic and report reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

// A point of the lathe plane: x is a radius in mm, z in mm.
struct LathePoint {
  double x = 0;
  double z = 0;
  friend bool operator==(const LathePoint&, const LathePoint&) = default;
};

enum class MoveType : std::uint8_t { G0, G1, G2, G3, G4, G28 };
std::string_view moveTypeName(MoveType t);            // "G0" .. "G28"
std::optional<MoveType> parseMoveType(std::string_view s);

enum class FeedMode : std::uint8_t { PerRev, PerMin };  // "per_rev", "per_min"
enum class SpindleMode : std::uint8_t { G96, G97 };

struct Move {
  MoveType type = MoveType::G0;
  LathePoint from;
  LathePoint to;
  bool clockwise = false;
  int toolIndex = 0;              // order of first appearance from 0; -1 for T0000
  std::string toolCode;           // "T" and the digits as written
  int lineNumber = 0;             // 1-based line of the interpreted text
  std::string rawLine;            // that line as rewritten, untrimmed
  // The move that reports the jump limit carries no feed or speed fields.
  std::optional<double> feedRate;
  std::optional<FeedMode> feedMode;
  std::optional<double> spindleRpm;
  std::optional<SpindleMode> spindleMode;  // ordinary motion lines only
  std::optional<double> cssSpeed;          // m/min, while G96 is in force
  double durationMs = 0;
  std::optional<LathePoint> center;        // arcs only
  std::optional<double> radius;            // arcs only
  std::optional<std::string> warning;
  std::optional<double> dwellMs;           // G4 only
  std::optional<bool> isToolChangeDwell;   // only on inserted tool-change dwells
};

using MoveList = std::vector<Move>;

}  // namespace velquor
