// The move record: one simulated motion of a channel, as the interpreter
// produces it and every view, playback, statistic and report reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::interpreter {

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

// Fields are laid out by size, not in the record's order (moveToJson writes
// that order), so a list of 100,000 moves stays small.
struct Move {
  // Each field from its own initialiser and no more: a `Move()` or an
  // `emplace_back()` would otherwise zero the whole record before that, a
  // second write of every byte of every move the interpreter makes.
  Move() noexcept {}

  LathePoint from;
  LathePoint to;
  std::optional<LathePoint> center;        // arcs only
  double durationMs = 0;
  // The move that reports the jump limit carries no feed or speed fields.
  std::optional<double> feedRate;
  std::optional<double> spindleRpm;
  std::optional<double> cssSpeed;          // m/min, while G96 is in force
  std::optional<double> radius;            // arcs only
  std::optional<double> dwellMs;           // G4 only
  std::string toolCode;           // "T" and the digits as written
  std::string rawLine;            // that line as rewritten, untrimmed
  std::optional<std::string> warning;
  int toolIndex = 0;              // order of first appearance from 0; -1 for T0000
  int lineNumber = 0;             // 1-based line of the interpreted text
  MoveType type = MoveType::G0;
  bool clockwise = false;
  std::optional<FeedMode> feedMode;
  std::optional<SpindleMode> spindleMode;  // ordinary motion lines only
  std::optional<bool> isToolChangeDwell;   // only on inserted tool-change dwells
};

using MoveList = std::vector<Move>;

}  // namespace velquor::interpreter
