// View transform, zoom, fit boxes and the minimap of the lathe view.
#include "velquor/view/transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velquor/base/jsnum.h"

namespace velquor::view {

using base::jsToFixed;
using interpreter::LathePoint;
using interpreter::MoveType;

// Maps lathe coordinates to canvas pixels and back, and works out the views and boxes that frame a
// drawing. A ViewTransform is one scale plus a pixel offset, and X is negated so that a larger X
// lies higher on the canvas. The box builders collect extremes in a BoxAcc and return nothing when
// no point came in; fitBox and fitView turn a box into a transform. The minimap functions reuse
// these steps for a small panel, so its drawing and its clicks share one origin and scale.
ScreenPoint toScreen(double z, double x, const ViewTransform& t) { return {z * t.scale + t.tx, -x * t.scale + t.ty}; }

// Inverse of toScreen, so the scale must not be zero. With scale 10, tx 100 and ty 50, pixel (120,
// 30) gives z = 2 and x = 2.
DrawnPoint toWorld(double px, double py, const ViewTransform& t) {
  return {(px - t.tx) / t.scale, -(py - t.ty) / t.scale};
}

ViewTransform fitView(double minZ, double maxZ, double minX, double maxX, double w, double h, double margin) {
  double ez = maxZ - minZ;
  double ex = maxX - minX;
  // A box with no extent on an axis, such as a single point, would divide by zero below.
  if (ez == 0) ez = 1;
  if (ex == 0) ex = 1;
  // A canvas narrower than both margins would give a scale of zero or less,
  // which turns the view over and sends the grid loops on without end.
  const double uw = std::max(1.0, w - 2 * margin);
  const double uh = std::max(1.0, h - 2 * margin);
  ViewTransform t;
  // One scale for both axes keeps the proportions, and the smaller ratio keeps both extents
  // inside. A 100 by 20 box in a usable 200 by 100 area has ratios 2 and 5, so the scale is 2.
  t.scale = std::min(uw / ez, uh / ex);
  t.tx = w / 2 - (minZ + maxZ) / 2 * t.scale;
  // Added here but subtracted for tx, because toScreen negates X.
  t.ty = h / 2 + (minX + maxX) / 2 * t.scale;
  return t;
}

ViewTransform zoomAt(const ViewTransform& t, double cx, double cy, double factor, double min, double max) {
  // std::clamp needs min to be no greater than max.
  const double next = std::clamp(t.scale * factor, min, max);
  // The point under the cursor must be read with the old transform, before the new scale applies.
  const DrawnPoint p = toWorld(cx, cy, t);
  // Solves toScreen for the offsets that keep that point at (cx, cy). With scale 10, tx 0, cx 50
  // and factor 2, z is 5 and the new tx is -50; 5 * 20 - 50 is 50 again.
  return {next, cx - p.z * next, cy + p.x * next};
}

std::string zoomLabel(double scale) {
  const double v = scale / 10;
  // A scale of 10 reads as 1.0×. The smaller the zoom, the more decimals: 25 gives 2.5× and 5
  // gives 0.50×.
  const int digits = v >= 10 ? 0 : v >= 1 ? 1 : 2;
  return jsToFixed(v, digits) + "×";
}

ViewTransform centreOn(const ViewTransform& t, double z, double x, double w, double h) {
  return {t.scale, w / 2 - z * t.scale, h / 2 + x * t.scale};
}

namespace {

// The sides start inverted at infinity, so the first point replaces all four. They form a box only
// once any is true.
struct BoxAcc {
  double minZ = std::numeric_limits<double>::infinity();
  double maxZ = -std::numeric_limits<double>::infinity();
  double minX = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  bool any = false;
  void add(double z, double x) {
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    any = true;
  }
  void add(DrawnPoint p) { add(p.z, p.x); }
};

bool isCutting(MoveType t) { return t == MoveType::G1 || t == MoveType::G2 || t == MoveType::G3; }

template <typename Pred>
std::optional<FitBox> boxOf(std::span<const PathMove> moves, const ChannelTransform& t, Pred keep) {
  BoxAcc acc;
  for (const PathMove& m : moves) {
    if (!keep(m)) continue;
    acc.add(drawn(m.from, t));
    acc.add(drawn(m.to, t));
    if (m.hasArc) {
      // The whole circle's extremes, not only the arc's.
      const LathePoint c = m.center;
      const double r = m.radius;
      // LathePoint takes x first and z second, the reverse of the argument order of toScreen and
      // add.
      acc.add(drawn({c.x, c.z + r}, t));
      acc.add(drawn({c.x, c.z - r}, t));
      acc.add(drawn({c.x + r, c.z}, t));
      acc.add(drawn({c.x - r, c.z}, t));
    }
  }
  if (!acc.any) return std::nullopt;
  // The padding has a floor, so a single point still gives a box with an extent. A Z extent of 100
  // gets 12 on each side, while one of 10 gets 5 and not 1.2.
  const double mx = std::max(0.12 * (acc.maxX - acc.minX), 2.0);
  const double mz = std::max(0.12 * (acc.maxZ - acc.minZ), 5.0);
  return FitBox{acc.minZ - mz, acc.maxZ + mz, acc.minX - mx, acc.maxX + mx};
}

FitBox unite(const FitBox& a, const FitBox& b) {
  return {std::min(a.minZ, b.minZ), std::max(a.maxZ, b.maxZ), std::min(a.minX, b.minX), std::max(a.maxX, b.maxX)};
}

}  // namespace

std::optional<FitBox> channelFitBox(std::span<const PathMove> moves, const ChannelTransform& t) {
  return boxOf(moves, t, [](const PathMove&) { return true; });
}

std::optional<FitBox> cuttingFitBox(std::span<const PathMove> moves, const ChannelTransform& t) {
  return boxOf(moves, t, [](const PathMove& m) { return isCutting(m.type); });
}

// Each channel is boxed and padded under its own transform before the two are united. A channel
// without cutting moves has no say, and if neither has any the result is empty.
std::optional<FitBox> workpieceFitBox(std::span<const PathMove> moves1, const ChannelTransform& t1,
                                      std::span<const PathMove> moves2, const ChannelTransform& t2) {
  const auto a = cuttingFitBox(moves1, t1);
  const auto b = cuttingFitBox(moves2, t2);
  if (a && b) return unite(*a, *b);
  return a ? a : b;
}

std::optional<FitBox> dxfFitBox(std::span<const DxfSnapSource* const> overlays, const FitBox& bounds) {
  BoxAcc acc;
  // A drawing value that did not read as a number must not stretch the box.
  auto add = [&acc](const DxfLathePoint& p) {
    if (std::isfinite(p.z) && std::isfinite(p.x)) acc.add(p.z, p.x);
  };
  for (const DxfSnapSource* o : overlays) {
    if (!o) continue;
    for (const DxfShape& s : o->shapes) {
      if (s.kind == DxfShapeKind::Line) {
        add(detail::dxfToLathe(s.x1, s.y1, o->placement));
        add(detail::dxfToLathe(s.x2, s.y2, o->placement));
      } else {
        // Two opposite corners of the circle's bounding square are enough: the placement only
        // shifts, mirrors and scales along the axes, and the accumulator sorts out which corner is
        // the lower.
        add(detail::dxfToLathe(s.cx - s.r, s.cy - s.r, o->placement));
        add(detail::dxfToLathe(s.cx + s.r, s.cy + s.r, o->placement));
      }
    }
  }
  // Without a finite drawing point there is no box, even when the program bounds are finite.
  if (!acc.any) return std::nullopt;
  FitBox box{acc.minZ, acc.maxZ, acc.minX, acc.maxX};
  // An empty program has infinite bounds: only finite sides take part.
  if (std::isfinite(bounds.minZ)) box.minZ = std::min(box.minZ, bounds.minZ);
  if (std::isfinite(bounds.maxZ)) box.maxZ = std::max(box.maxZ, bounds.maxZ);
  if (std::isfinite(bounds.minX)) box.minX = std::min(box.minX, bounds.minX);
  if (std::isfinite(bounds.maxX)) box.maxX = std::max(box.maxX, bounds.maxX);
  return box;
}

ViewTransform fitBox(const FitBox& box, double w, double h, double margin) {
  return fitView(box.minZ, box.maxZ, box.minX, box.maxX, w, h, margin);
}

ScreenPoint minimapOrigin(double w, double h) { return {w - 148, h - 88}; }

// Relative to the panel's own top left corner; minimapCanvasTransform adds the panel's place on
// the canvas.
ViewTransform minimapTransform(const FitBox& bounds) { return fitBox(bounds, kMinimapW, kMinimapH, 6); }

ViewTransform minimapCanvasTransform(const FitBox& bounds, double w, double h) {
  ViewTransform t = minimapTransform(bounds);
  const ScreenPoint o = minimapOrigin(w, h);
  t.tx += o.px;
  t.ty += o.py;
  return t;
}

bool insideMinimap(double px, double py, double w, double h) {
  const ScreenPoint o = minimapOrigin(w, h);
  return px >= o.px && px <= o.px + kMinimapW && py >= o.py && py <= o.py + kMinimapH;
}

std::optional<ViewTransform> minimapClick(const FitBox& bounds, const ViewTransform& view, double w, double h,
                                          double px, double py) {
  if (!insideMinimap(px, py, w, h)) return std::nullopt;
  const ScreenPoint o = minimapOrigin(w, h);
  // The origin comes off first because minimapTransform is relative to the panel. The bounds must
  // be those the minimap was drawn with, or the click lands elsewhere.
  const DrawnPoint p = toWorld(px - o.px, py - o.py, minimapTransform(bounds));
  return centreOn(view, p.z, p.x, w, h);
}

namespace detail {
// Drawing x becomes Z and drawing y becomes X. The order matters: mirror and scale act about the
// drawing's zero point, and the offsets come last, neither scaled nor halved. In diameter mode
// with scale 1, no mirror, y 50, zeroY 10 and offsetX 3, X goes 40, 20, 23.
DxfLathePoint dxfToLathe(double x, double y, const DxfPlacement& p) {
  double dz = x - p.zeroX;
  double dx = y - p.zeroY;
  if (p.mirrorZ) dz = -dz;
  if (p.mirrorX) dx = -dx;
  dz *= p.scale;
  dx *= p.scale;
  if (p.diameterMode) dx /= 2;
  return {dz + p.offsetZ, dx + p.offsetX};
}
}  // namespace detail

}  // namespace velquor::view
