// Move geometry on the drawing plane, the tool position and the move texts.
#include "velquor/view/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "velquor/base/jsnum.h"

namespace velquor::view {

using base::jsToFixed;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
// Indexed by the numeric value of MoveType, so the order must follow the enumerators; typeText and
// typeFromText both rely on it.
constexpr std::string_view kTypeTexts[] = {"G0", "G1", "G2", "G3", "G4", "G28"};
}  // namespace

namespace detail {
std::string_view typeText(MoveType t) { return kTypeTexts[static_cast<std::size_t>(t)]; }
std::optional<MoveType> typeFromText(std::string_view s) {
  for (std::size_t i = 0; i < std::size(kTypeTexts); ++i)
    if (kTypeTexts[i] == s) return static_cast<MoveType>(i);
  return std::nullopt;
}
}  // namespace detail

// Centre and radius are copied only when hasArc holds. A G2 or G3 lacking either one gets no arc:
// positionOnMove then runs it as a straight line and moveLength gives 0.
PathMove pathMove(const Move& m) {
  PathMove p;
  p.type = m.type;
  p.from = m.from;
  p.to = m.to;
  p.clockwise = m.clockwise;
  p.hasArc = (m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius;
  if (p.hasArc) {
    p.center = *m.center;
    p.radius = *m.radius;
  }
  p.toolIndex = m.toolIndex;
  p.lineNumber = m.lineNumber;
  return p;
}

std::vector<PathMove> pathMoves(const MoveList& moves) {
  std::vector<PathMove> out;
  out.reserve(moves.size());
  for (const Move& m : moves) out.push_back(pathMove(m));
  return out;
}

namespace {
bool sameExceptLine(const PathMove& a, const PathMove& b) {
  return a.type == b.type && a.from == b.from && a.to == b.to && a.clockwise == b.clockwise && a.hasArc == b.hasArc &&
         a.center == b.center && a.radius == b.radius && a.toolIndex == b.toolIndex;
}
// The bounds are tested before the subtractions, so the unsigned differences cannot wrap. Both
// lists must keep equally many moves after the change.
bool fits(const MoveChange& k, std::size_t before, std::size_t after) {
  return k.begin <= k.oldEnd && k.oldEnd <= before && k.begin <= k.newEnd && k.newEnd <= after &&
         before - k.oldEnd == after - k.newEnd;
}
}  // namespace

// Finds the equal head, then the equal tail; what lies between is the change. With a move inserted
// at index 2 of five, and later lines moved down by one, the result is begin 2, oldEnd 2, newEnd
// 3, lineShift 1.
MoveChange changedMoves(std::span<const PathMove> before, std::span<const PathMove> after, const MoveChange* known) {
  if (known && !fits(*known, before.size(), after.size())) known = nullptr;
  MoveChange c;
  const std::size_t common = std::min(before.size(), after.size());
  // Moves before known->begin are not compared again, so the caller must be sure that they are
  // equal, line numbers included.
  if (known) c.begin = known->begin;
  while (c.begin < common && sameExceptLine(before[c.begin], after[c.begin]) &&
         before[c.begin].lineNumber == after[c.begin].lineNumber)
    ++c.begin;
  c.oldEnd = before.size();
  c.newEnd = after.size();
  if (c.begin == common && before.size() == after.size()) return c;
  if (!before.empty() && !after.empty()) c.lineShift = after.back().lineNumber - before.back().lineNumber;
  if (known) {
    // The known equal tail, as far as the search from the end would take it.
    const std::size_t skip = std::min(before.size() - known->oldEnd, common - c.begin);
    // The head search may have run past known->begin into the known tail; the cap in skip keeps
    // both ends from falling below c.begin.
    c.oldEnd -= skip;
    c.newEnd -= skip;
  }
  // Stopping at c.begin keeps head and tail from claiming the same move when neighbours repeat. A
  // tail move must also have shifted by exactly lineShift lines, or it counts as changed.
  while (c.oldEnd > c.begin && c.newEnd > c.begin) {
    const PathMove& a = before[c.oldEnd - 1];
    const PathMove& b = after[c.newEnd - 1];
    if (!sameExceptLine(a, b) || b.lineNumber - a.lineNumber != c.lineShift) break;
    --c.oldEnd;
    --c.newEnd;
  }
  if (c.oldEnd == before.size()) c.lineShift = 0;  // nothing after the change
  return c;
}

// Layout: type code (0 G0 … 5 G28), from.x, from.z, to.x, to.z, clockwise,
// hasArc, center.x, center.z, radius, toolIndex, lineNumber.
std::vector<PathMove> unpackMoves(std::span<const double> packed) {
  if (packed.size() % kPackedMoveStride != 0) throw std::invalid_argument("packed moves: bad length");
  std::vector<PathMove> out(packed.size() / kPackedMoveStride);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double* v = packed.data() + i * kPackedMoveStride;
    PathMove& p = out[i];
    const double code = v[0];
    // Written as a negated range test so that NaN is rejected too.
    if (!(code >= 0 && code <= 5)) throw std::invalid_argument("packed moves: bad type");
    p.type = static_cast<MoveType>(static_cast<int>(code));
    p.from = {v[1], v[2]};
    p.to = {v[3], v[4]};
    p.clockwise = v[5] != 0;
    // An arc flag on any other type is dropped, which keeps pathMove's rule that only G2 and G3
    // carry arcs.
    p.hasArc = v[6] != 0 && (p.type == MoveType::G2 || p.type == MoveType::G3);
    p.center = {v[7], v[8]};
    p.radius = v[9];
    // Converting a double outside int's range is undefined, so the value is clamped first, and NaN
    // or infinity becomes 0.
    p.toolIndex = std::isfinite(v[10]) ? static_cast<int>(std::clamp(v[10], -1e9, 1e9)) : 0;
    p.lineNumber = std::isfinite(v[11]) ? static_cast<int>(std::clamp(v[11], -1e9, 1e9)) : 0;
  }
  return out;
}

std::vector<double> packMoves(std::span<const PathMove> moves) {
  std::vector<double> out;
  out.reserve(moves.size() * kPackedMoveStride);
  for (const PathMove& m : moves) {
    // The order must match the indices unpackMoves reads.
    const double v[kPackedMoveStride] = {static_cast<double>(m.type), m.from.x, m.from.z, m.to.x, m.to.z,
                                         m.clockwise ? 1.0 : 0.0, m.hasArc ? 1.0 : 0.0, m.center.x, m.center.z,
                                         m.radius, static_cast<double>(m.toolIndex),
                                         static_cast<double>(m.lineNumber)};
    out.insert(out.end(), v, v + kPackedMoveStride);
  }
  return out;
}

// Mirroring one axis reverses the turning sense; mirroring both is a half turn and leaves it as it
// was.
bool arcAnticlockwiseOnScreen(bool clockwise, const ChannelTransform& t) {
  const bool oneNegative = (t.xSign < 0) != (t.zSign < 0);
  return clockwise == oneNegative;
}

// Screen rows grow downward while x grows upward, hence cx - x: a point straight above the centre
// has angle -π/2, and angles increase clockwise on screen.
double screenAngle(double cz, double cx, double z, double x) { return std::atan2(cx - x, z - cz); }

// Inverse of screenAngle: the minus before the sine undoes its flipped x.
DrawnPoint pointOnArc(const DrawnArc& a, double phi) { return {a.cz + a.r * std::cos(phi), a.cx - a.r * std::sin(phi)}; }

std::optional<DrawnArc> drawnArc(const PathMove& m, const ChannelTransform& t) {
  if (!m.hasArc) return std::nullopt;
  const DrawnPoint c = drawn(m.center, t);
  const DrawnPoint f = drawn(m.from, t);
  const DrawnPoint e = drawn(m.to, t);
  DrawnArc a;
  a.cz = c.z;
  a.cx = c.x;
  a.r = m.radius;
  a.phi0 = screenAngle(c.z, c.x, f.z, f.x);
  const double phi1 = screenAngle(c.z, c.x, e.z, e.x);
  // The canvas runs an arc from its start angle to its end angle the short
  // or the long way round as the direction asks.
  double da = phi1 - a.phi0;
  // The sign of da carries the direction. From angle 3 to -3, da is -6; clockwise on screen it
  // becomes about 0.28, anticlockwise it stays -6. Equal angles give 0, not a full circle.
  if (arcAnticlockwiseOnScreen(m.clockwise, t)) {
    if (da > 0) da -= kTwoPi;
  } else if (da < 0) {
    da += kTwoPi;
  }
  a.da = da;
  return a;
}

// Measures from the start in the arc's own direction, so the result is never negative and exceeds
// 1 beyond the end. With phi0 0 and da π/2, an angle of -0.1 wraps to 6.18 and gives about 3.9.
double arcFraction(const DrawnArc& a, double phi) {
  if (a.da == 0) return 0;
  double d = phi - a.phi0;
  if (a.da >= 0) {
    while (d < 0) d += kTwoPi;
    while (d > kTwoPi) d -= kTwoPi;
  } else {
    while (d > 0) d -= kTwoPi;
    while (d < -kTwoPi) d += kTwoPi;
  }
  return d / a.da;
}

// An arc without sweep accepts every angle, since arcFraction returns 0 for it; distanceAcross
// rules that case out beforehand.
bool angleOnArc(const DrawnArc& a, double phi) {
  const double u = arcFraction(a, phi);
  return u >= 0 && u <= 1;
}

// Here step counts finished moves and fraction runs along the next: step 2 with 0.5 is halfway
// along moves[2], step 2 with 0 is the end of moves[1]. A step of 0 or less gives the first move's
// start whatever the fraction.
DrawnPoint positionOnMove(std::span<const PathMove> moves, long step, double fraction, const ChannelTransform& t) {
  if (moves.empty()) return {0, 0};
  const long n = static_cast<long>(moves.size());
  if (step <= 0 || fraction <= 0) {
    if (step <= 0) return drawn(moves.front().from, t);
    return drawn(moves[static_cast<std::size_t>(std::min(step, n) - 1)].to, t);
  }
  if (step >= n) return drawn(moves.back().to, t);
  const PathMove& m = moves[static_cast<std::size_t>(step)];
  const double f = std::min(1.0, fraction);
  if (const auto a = drawnArc(m, t)) return pointOnArc(*a, a->phi0 + a->da * f);
  const DrawnPoint p0 = drawn(m.from, t);
  const DrawnPoint p1 = drawn(m.to, t);
  return {p0.z + (p1.z - p0.z) * f, p0.x + (p1.x - p0.x) * f};
}

// Works on untransformed coordinates, as mirroring keeps lengths. A quarter turn of radius 10
// measures 15.71 anticlockwise, but 47.12 clockwise, where the negative sweep gains a full turn.
// Dwells, G28 and arcs without geometry give 0.
double moveLength(const PathMove& m) {
  if (m.type == MoveType::G0 || m.type == MoveType::G1) return std::hypot(m.to.z - m.from.z, m.to.x - m.from.x);
  if (!m.hasArc) return 0;
  const double a0 = std::atan2(m.from.x - m.center.x, m.from.z - m.center.z);
  const double a1 = std::atan2(m.to.x - m.center.x, m.to.z - m.center.z);
  double sweep = m.clockwise ? a0 - a1 : a1 - a0;
  if (sweep < 0) sweep += kTwoPi;
  return m.radius * sweep;
}

std::string moveTooltipTail(const PathMove& m) {
  std::string s = " ";
  s += detail::typeText(m.type);
  s += "  Z" + jsToFixed(m.to.z, 3);
  // X is stored as a radius and shown as a diameter, so 12.5 reads as 25.000.
  s += "  X" + jsToFixed(2 * m.to.x, 3);
  s += "  L" + jsToFixed(moveLength(m), 2) + "mm";
  return s;
}

std::string coordsTooltip(DrawnPoint p) { return "Z" + jsToFixed(p.z, 3) + "  X" + jsToFixed(2 * p.x, 3); }

// Picks the point as positionOnMove does at fraction 0, but without the channel's transform, so
// the text shows the program's own signs and offsets.
std::string toolMarkerTail(std::span<const PathMove> moves, long step) {
  if (moves.empty()) return "";
  const long n = static_cast<long>(moves.size());
  const LathePoint p = step <= 0 ? moves.front().from : moves[static_cast<std::size_t>(std::min(step, n) - 1)].to;
  return " X" + jsToFixed(2 * p.x, 3) + " Z" + jsToFixed(p.z, 3);
}

// While waiting, the marker counts the next move as done, capped at the last: with 10 moves, step
// 3 becomes 4 and step 10 stays 10.
long toolMarkerStep(std::span<const PathMove> moves, long step, bool waiting) {
  if (!waiting) return step;
  return std::min(step + 1, static_cast<long>(moves.size()));
}

}  // namespace velquor::view
