// Which move lies under the pointer: hover, left and right click.
#include <cmath>

#include "velquor/view/pick.h"

namespace velquor::view {

using interpreter::MoveType;

bool HiddenSets::toolHidden(int channel, int toolIndex) const {
  if (tools.empty()) return false;
  return tools.count(channel == 2 ? toolIndex + 1000 : toolIndex) != 0;
}

namespace {

// Distance across the path the move strokes; none when the pointer lies
// beyond an end (the stroke's ends are square) or the path has no length.
std::optional<double> distanceAcross(const PathMove& m, const ChannelTransform& t, const ViewTransform& view,
                                     double px, double py) {
  if (const auto a = drawnArc(m, t)) {
    if (a->da == 0) return std::nullopt;  // the canvas strokes nothing
    const ScreenPoint c = toScreen(a->cz, a->cx, view);
    const double dz = px - c.px;
    const double dy = py - c.py;
    // On screen the angle of a pixel about the centre is the plane's screen angle.
    if (!angleOnArc(*a, std::atan2(dy, dz))) return std::nullopt;
    return std::fabs(std::hypot(dz, dy) - a->r * view.scale);
  }
  const ScreenPoint p0 = toScreen(drawn(m.from, t), view);
  const ScreenPoint p1 = toScreen(drawn(m.to, t), view);
  const double vx = p1.px - p0.px;
  const double vy = p1.py - p0.py;
  const double len2 = vx * vx + vy * vy;
  if (!(len2 > 0)) return std::nullopt;
  const double u = ((px - p0.px) * vx + (py - p0.py) * vy) / len2;
  if (u < 0 || u > 1) return std::nullopt;
  return std::fabs((px - p0.px) * vy - (py - p0.py) * vx) / std::sqrt(len2);
}

std::optional<long> hitChannel(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                               const ViewTransform& view, const HiddenSets& hidden, double px, double py,
                               double tolerance) {
  for (long i = static_cast<long>(moves.size()) - 1; i >= 0; --i) {
    const PathMove& m = moves[static_cast<std::size_t>(i)];
    if (m.type == MoveType::G4) continue;  // a dwell has no length
    if (hidden.typeHidden(m.type) || hidden.toolHidden(channel, m.toolIndex)) continue;
    const auto d = distanceAcross(m, t, view, px, py);
    if (d && *d <= tolerance) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Hit> hitTestMove(double px, double py, std::span<const PathMove> moves1,
                               std::span<const PathMove> moves2, const ViewTransform& view, const HiddenSets& hidden,
                               const ChannelTransform& t1, const ChannelTransform& t2, double tolerance) {
  if (!hidden.channelHidden(2)) {
    if (const auto i = hitChannel(moves2, 2, t2, view, hidden, px, py, tolerance)) return Hit{*i, 2};
  }
  if (!hidden.channelHidden(1)) {
    if (const auto i = hitChannel(moves1, 1, t1, view, hidden, px, py, tolerance)) return Hit{*i, 1};
  }
  return std::nullopt;
}

}  // namespace velquor::view
