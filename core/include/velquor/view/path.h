// Moves as the lathe view sees them: their geometry in drawn coordinates, the
// arc direction shared by drawing, hit testing and snapping, the tool position
// along a move and the texts of the tooltip and the tool marker.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move.h"

namespace velquor::view {

// How a channel's moves are placed on the drawing plane: a point (z, x) is
// drawn at (z·zSign + zAdd, x·xSign).
using ChannelTransform = velquor::interpreter::ChannelTransform;
// The transform from signs given as numbers (the documents' properties): a
// negative number is −1, anything else +1.
inline ChannelTransform channelSigns(double xSign, double zSign, double zAdd = 0) {
  return {xSign < 0 ? -1 : 1, zSign < 0 ? -1 : 1, zAdd};
}

namespace detail {
// "G0" … "G28"; kept here so the view builds without the interpreter.
std::string_view typeText(interpreter::MoveType t);
std::optional<interpreter::MoveType> typeFromText(std::string_view s);
}  // namespace detail

// A point of the drawing plane: a channel point after its ChannelTransform.
struct DrawnPoint {
  double z = 0;
  double x = 0;
  friend bool operator==(const DrawnPoint&, const DrawnPoint&) = default;
};
// A canvas pixel position, y pointing down.
struct ScreenPoint {
  double px = 0;
  double py = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

inline DrawnPoint drawn(interpreter::LathePoint p, const ChannelTransform& t) {
  return {p.z * t.zSign + t.zAdd, p.x * t.xSign};
}

// The part of a Move the view works with; `hasArc` when the move is a G2 or
// G3 with a centre and a radius.
struct PathMove {
  interpreter::MoveType type = interpreter::MoveType::G0;
  interpreter::LathePoint from;
  interpreter::LathePoint to;
  bool clockwise = false;
  bool hasArc = false;
  interpreter::LathePoint center;
  double radius = 0;
  int toolIndex = 0;
  int lineNumber = 0;
};
PathMove pathMove(const interpreter::Move& m);
std::vector<PathMove> pathMoves(const interpreter::MoveList& moves);

// Where a new version of a move list differs from the old one: the moves
// before `begin` are equal, new [begin, newEnd) replaced old [begin, oldEnd),
// and the moves after are equal but for line numbers shifted by `lineShift`
// (lines added or removed above them).
struct MoveChange {
  std::size_t begin = 0;
  std::size_t oldEnd = 0;
  std::size_t newEnd = 0;
  long lineShift = 0;
};
// `known`, when given, is a change known to hold between the two (the moves
// outside it equal, those after it with its line shift): only the moves
// inside it are read, and the result is the same.
MoveChange changedMoves(std::span<const PathMove> before, std::span<const PathMove> after,
                        const MoveChange* known = nullptr);

// Packed form used across the wasm boundary: 12 numbers per move.
constexpr std::size_t kPackedMoveStride = 12;
std::vector<PathMove> unpackMoves(std::span<const double> packed);
std::vector<double> packMoves(std::span<const PathMove> moves);

// An arc on the drawing plane, angles measured with x pointing down as on the
// canvas: the point at φ is (cz + r·cos φ, cx − r·sin φ); `da` is the signed
// sweep from phi0, negative when the arc runs anticlockwise on screen.
struct DrawnArc {
  double cz = 0;
  double cx = 0;
  double r = 0;
  double phi0 = 0;
  double da = 0;
};

// A G2 drawn with both signs equal turns clockwise on screen; one negative
// sign mirrors the plane and reverses it.
bool arcAnticlockwiseOnScreen(bool clockwise, const ChannelTransform& t);
// Screen angle of a drawn point about a drawn centre.
double screenAngle(double cz, double cx, double z, double x);
DrawnPoint pointOnArc(const DrawnArc& a, double phi);
// The arc a move draws, or none when it is drawn as a straight line.
std::optional<DrawnArc> drawnArc(const PathMove& m, const ChannelTransform& t);
// Whether the screen angle φ lies on the arc's sweep.
bool angleOnArc(const DrawnArc& a, double phi);
// Fraction of the sweep at angle φ (φ − phi0 brought into the sweep's turn;
// 0 when the sweep is 0); not clamped.
double arcFraction(const DrawnArc& a, double phi);

// Drawn position of the tool after `step` moves and `fraction` of the next.
DrawnPoint positionOnMove(std::span<const PathMove> moves, long step, double fraction, const ChannelTransform& t);

// Program length of a move: the chord of G0 and G1, radius × sweep of an arc
// with centre (in its own direction, 0..2π), 0 otherwise.
double moveLength(const PathMove& m);

// Hover tooltip after the channel name: " G1  Z-20.000  X50.000  L25.00mm"
// (program coordinates, X as a diameter).
std::string moveTooltipTail(const PathMove& m);
// Pointer coordinates: "Z12.345  X50.000" (X as a diameter).
std::string coordsTooltip(DrawnPoint p);
// Tool marker label after the channel name: " X50.000 Z5.000", the program
// point at the end of the last executed move (the first move's start when none).
std::string toolMarkerTail(std::span<const PathMove> moves, long step);
// Step at which the tool marker stands: the end of the move whose completion
// reached the sync point while the channel waits.
long toolMarkerStep(std::span<const PathMove> moves, long step, bool waiting);

}  // namespace velquor::view
