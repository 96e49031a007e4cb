// Surface speed, durations and cycle moves shared by the line
// loop and the canned cycles.
#include "interpreter/words.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velquor/base/jsnum.h"

namespace velquor::interpreter {

using base::jsRound;

// Supplies the arithmetic behind moves: spindle speed, durations, arc centres, ready-made cycle
// moves and block number lookup. Cycle code takes a CycleContext from the modal state once and
// passes it to cycleRapid or cycleFeed, which both end in cycleMove, where the duration is worked
// out. The speed here is capped at maxRpm, and the diameter is held at 0.001 or more to avoid
// dividing by zero: 100 m/min on diameter 50 gives about 637 rpm.
double rpmFromSurfaceSpeed(double diameter, double vc, double maxRpm) {
  return std::min(1000 * vc / (std::numbers::pi * std::max(0.001, std::fabs(diameter))), maxRpm);
}

double moveDurationMs(MoveType type, LathePoint from, LathePoint to, const OptionalPoint& center,
                      OptionalNumber radius, bool clockwise, double feedRate, FeedMode feedMode,
                      double spindleRpm, OptionalNumber dwellMs, double rapidFeedRate) {
  if (type == MoveType::G4) return dwellMs ? *dwellMs : 1000;
  if (type == MoveType::G0 || type == MoveType::G1)
    return straightMoveDurationMs(type, from, to, feedRate, feedMode, spindleRpm, rapidFeedRate);
  // This minimal length stands for an arc without a centre or usable radius, and for G28.
  double d = 0.01;
  if ((type == MoveType::G2 || type == MoveType::G3) && center && radius && *radius != 0) {
    double a0 = std::atan2(from.x - center->x, from.z - center->z);
    double a1 = std::atan2(to.x - center->x, to.z - center->z);
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    // Brings the sweep into one positive turn: counterclockwise from 135 to -135 degrees gives
    // -270, which becomes 90.
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    d = *radius * sweep;
  }
  d = std::max(0.01, d);
  if (type == MoveType::G0) return std::max(5.0, 60000 * d / std::max(1.0, rapidFeedRate));
  double v = feedMode == FeedMode::PerRev ? feedRate * spindleRpm : feedRate;
  // 10 mm at 0.2 per revolution and 1000 rpm runs at 200 mm/min and takes 3000 ms.
  return std::max(10.0, 60000 * d / std::max(1.0, v));
}

std::optional<ArcFromRadius> arcCenterFromRadius(LathePoint from, LathePoint to, double rValue, bool clockwise) {
  double dx = to.x - from.x;
  double dz = to.z - from.z;
  double s = std::hypot(dx, dz);
  if (s < 1e-9 || std::isnan(rValue) || rValue == 0) return std::nullopt;
  double r = std::fabs(rValue);
  bool clamped = false;
  // A chord longer than the diameter fits no circle, so the radius grows just past half the chord
  // and clamped records it: chord 10 with R4 gives 5.001.
  if (s > 2 * r) {
    r = s / 2 + 0.001;
    clamped = true;
  }
  double h = std::sqrt(std::max(0.0, r * r - (s / 2) * (s / 2)));
  // Picks the side of the chord for the centre; a negative R takes the other side and so the
  // longer arc. Clockwise from x0 z0 to x0 z10 with R13, h is 12 and the centre is x-12 z5.
  double u = ((clockwise && rValue > 0) || (!clockwise && rValue < 0)) ? 1 : -1;
  double mx = (from.x + to.x) / 2;
  double mz = (from.z + to.z) / 2;
  return ArcFromRadius{{mx - u * h * dz / s, mz + u * h * dx / s}, r, clamped, s};
}

CycleContext makeCycleContext(const ModalState& state, int lineIndex, LineText rawLine,
                              double rapidFeedRate) {
  CycleContext c;
  c.toolIndex = state.toolIndex;
  c.toolCode = state.toolCode;
  // Line indexes count from 0, line numbers in moves from 1.
  c.lineNumber = lineIndex + 1;
  c.rawLine = std::move(rawLine);
  c.feedRate = state.feedRate;
  c.feedMode = state.feedMode;
  c.spindleRpm = state.spindleRpm;
  c.diameterMode = state.diameterMode;
  c.rapidFeedRate = rapidFeedRate;
  return c;
}

Move cycleMove(MoveType type, LathePoint from, LathePoint to, const CycleContext& ctx) {
  Move m;
  m.type = type;
  m.from = from;
  m.to = to;
  m.clockwise = false;
  m.toolIndex = ctx.toolIndex;
  m.toolCode = std::string(ctx.toolCode);
  m.lineNumber = ctx.lineNumber;
  m.rawLine = ctx.rawLine;
  m.feedRate = ctx.feedRate;
  m.feedMode = ctx.feedMode;
  m.spindleRpm = ctx.spindleRpm;
  m.durationMs = moveDurationMs(type, from, to, std::nullopt, std::nullopt, false, ctx.feedRate, ctx.feedMode,
                                ctx.spindleRpm, std::nullopt, ctx.rapidFeedRate);
  return m;
}

Move cycleRapid(LathePoint from, LathePoint to, const CycleContext& ctx) {
  return cycleMove(MoveType::G0, from, to, ctx);
}

Move cycleFeed(LathePoint from, LathePoint to, const CycleContext& ctx, std::optional<double> feedRate) {
  if (!feedRate) return cycleMove(MoveType::G1, from, to, ctx);
  // The feed is changed on a copy, so the caller's context keeps its own for later moves.
  CycleContext c = ctx;
  c.feedRate = *feedRate;
  return cycleMove(MoveType::G1, from, to, c);
}

std::optional<double> BlockMap::numberOf(std::string_view l) { return gcode::blockNumber(l); }

void BlockMap::build() const {
  built_ = true;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // When a block number occurs twice, the later line wins.
    if (auto n = numberOf(lines_[i])) map_[*n] = static_cast<int>(i);
  }
}

std::optional<int> BlockMap::lineOf(double blockNumber) const {
  // The map is built on the first lookup, so programs that never ask for a block skip the scan.
  if (!built_) build();
  auto it = map_.find(blockNumber);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string_view> BlockMap::blockLines(double ns, double nf) const {
  auto a = lineOf(jsRound(ns));
  auto b = lineOf(jsRound(nf));
  const bool none = !a || !b || *b < *a;
  // Failed lookups are recorded too, with -1 for both lines.
  if (lookups) lookups->push_back({jsRound(ns), jsRound(nf), none ? -1 : *a, none ? -1 : *b});
  if (none) return {};
  // Both ends are included: blocks at indexes 4 and 8 give five lines.
  return {lines_.begin() + *a, lines_.begin() + *b + 1};
}

}  // namespace velquor::interpreter
