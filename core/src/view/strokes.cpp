// Moves flattened into pixel polylines and batched per stroke style.
#include "velquor/view/strokes.h"

#include <algorithm>
#include <cmath>

namespace velquor::view {

int paletteSlot(int toolIndex) { return toolIndex < 0 ? kNeutralSlot : toolIndex % 8; }

namespace {

constexpr int kMaxArcPieces = 2048;

int arcPieces(double sweep, double radiusPx, double tolerance) {
  if (!(radiusPx > tolerance)) return 1;
  const double step = 2 * std::acos(1 - tolerance / radiusPx);
  const double n = std::ceil(std::fabs(sweep) / step);
  if (!(n >= 1)) return 1;
  return n > kMaxArcPieces ? kMaxArcPieces : static_cast<int>(n);
}

struct PixelBox {
  double minX, minY, maxX, maxY;
};

PixelBox boxOf(const PathMove& m, const ChannelTransform& t, const ViewTransform& view) {
  if (const auto a = drawnArc(m, t)) {
    const ScreenPoint c = toScreen(a->cz, a->cx, view);
    const double r = a->r * view.scale;
    return {c.px - r, c.py - r, c.px + r, c.py + r};
  }
  const ScreenPoint p0 = toScreen(drawn(m.from, t), view);
  const ScreenPoint p1 = toScreen(drawn(m.to, t), view);
  return {std::min(p0.px, p1.px), std::min(p0.py, p1.py), std::max(p0.px, p1.px), std::max(p0.py, p1.py)};
}

bool visible(const PixelBox& b, double x0, double y0, double x1, double y1) {
  return b.maxX >= x0 && b.minX <= x1 && b.maxY >= y0 && b.minY <= y1;
}

class Collector {
 public:
  StrokeBatch& batch(const StrokeStyle& s) {
    if (last_ < out_.batches.size() && out_.batches[last_].style == s) return out_.batches[last_];
    for (std::size_t i = 0; i < out_.batches.size(); ++i) {
      if (out_.batches[i].style == s) {
        last_ = i;
        return out_.batches[i];
      }
    }
    out_.batches.push_back({s, {}, {}});
    last_ = out_.batches.size() - 1;
    return out_.batches.back();
  }

  // Appends a polyline, joining it to the batch's last one when it starts
  // where that one ended (one long path strokes faster than many short ones).
  void add(const StrokeStyle& s, const std::vector<float>& pts) {
    if (pts.size() < 4) return;
    StrokeBatch& b = batch(s);
    const std::size_t n = b.points.size();
    if (!b.polyStarts.empty() && n >= 2 && std::fabs(b.points[n - 2] - pts[0]) < 0.01f &&
        std::fabs(b.points[n - 1] - pts[1]) < 0.01f) {
      b.points.insert(b.points.end(), pts.begin() + 2, pts.end());
      return;
    }
    b.polyStarts.push_back(static_cast<std::uint32_t>(n / 2));
    b.points.insert(b.points.end(), pts.begin(), pts.end());
  }

  StrokeList finish() {
    std::stable_sort(out_.batches.begin(), out_.batches.end(), [](const StrokeBatch& a, const StrokeBatch& b) {
      return static_cast<int>(a.style.role) < static_cast<int>(b.style.role);
    });
    return std::move(out_);
  }

  StrokeList out_;

 private:
  std::size_t last_ = 0;
};

}  // namespace

std::vector<float> flattenMove(const PathMove& m, const ChannelTransform& t, const ViewTransform& view, double f0,
                               double f1, double tolerance) {
  std::vector<float> out;
  if (const auto a = drawnArc(m, t)) {
    if (a->da == 0) return out;  // the canvas strokes nothing for an empty sweep
    const ScreenPoint c = toScreen(a->cz, a->cx, view);
    const double r = a->r * view.scale;
    const double s0 = a->phi0 + a->da * f0;
    const double sweep = a->da * (f1 - f0);
    const int n = arcPieces(sweep, r, tolerance);
    out.reserve(static_cast<std::size_t>(n + 1) * 2);
    for (int k = 0; k <= n; ++k) {
      const double phi = s0 + sweep * k / n;
      out.push_back(static_cast<float>(c.px + r * std::cos(phi)));
      out.push_back(static_cast<float>(c.py + r * std::sin(phi)));
    }
    return out;
  }
  const ScreenPoint p0 = toScreen(drawn(m.from, t), view);
  const ScreenPoint p1 = toScreen(drawn(m.to, t), view);
  const double vx = p1.px - p0.px, vy = p1.py - p0.py;
  out = {static_cast<float>(p0.px + vx * f0), static_cast<float>(p0.py + vy * f0),
         static_cast<float>(p0.px + vx * f1), static_cast<float>(p0.py + vy * f1)};
  return out;
}

StrokeList buildStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                        const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                        const StrokeOptions& o) {
  Collector col;
  const double mg = o.cullMargin;
  const std::size_t first = o.begin > 0 ? static_cast<std::size_t>(o.begin) : 0;
  const std::size_t last =
      o.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(o.end)) : moves.size();
  for (std::size_t n = first; n < last; ++n) {
    const PathMove& m = moves[n];
    const long i = static_cast<long>(n);
    if (m.type == MoveType::G4) continue;  // dwells are never drawn
    if (hidden.typeHidden(m.type) || hidden.toolHidden(channel, m.toolIndex)) continue;
    if (o.stepView && i >= o.step) continue;
    const bool selected = i == o.selected;
    const bool hovered = !selected && i == o.hovered;
    if (!selected && !hovered && o.progressActive && i == o.step) continue;  // drawn partially by the canvas
    if (!visible(boxOf(m, t, view), -mg, -mg, w + mg, h + mg)) continue;
    const std::vector<float> pts = flattenMove(m, t, view);
    if (pts.size() < 4) continue;
    const bool rapid = m.type == MoveType::G0;
    StrokeStyle s;
    s.channel = channel;
    if (m.type == MoveType::G28) {
      // A reference leg keeps its own look whatever emphasis it has.
      s.role = StrokeRole::RefLeg;
      s.dash = StrokeDash::RefLeg;
      s.width = 1.5f;
      col.add(s, pts);
      col.out_.arrowTips.push_back(pts[pts.size() - 2]);
      col.out_.arrowTips.push_back(pts[pts.size() - 1]);
      continue;
    }
    if (selected) {
      s.role = StrokeRole::SelectedHalo;
      s.width = 9;
      col.add(s, pts);
      s.role = StrokeRole::Selected;
      s.width = 2.5f;
      col.add(s, pts);
      continue;
    }
    if (hovered) {
      s.role = StrokeRole::Hover;
      s.width = 2.8f;
      s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
      col.add(s, pts);
      continue;
    }
    if (!o.highlightedLines.empty() && o.highlightedLines.count(m.lineNumber)) {
      s.role = StrokeRole::HighlightHalo;
      s.width = 8;
      col.add(s, pts);
      s.role = StrokeRole::Highlight;
      s.width = 2.5f;
      col.add(s, pts);
      continue;
    }
    s.role = StrokeRole::Plain;
    s.rapid = rapid;
    s.slot = paletteSlot(m.toolIndex);
    s.faded = !o.stepView && i >= o.step && o.step > 0;
    s.width = (o.widenLast && i == o.step - 1) ? 2.8f : i < o.step ? 1.8f : 1.5f;
    s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
    col.add(s, pts);
  }
  return col.finish();
}

StrokeList buildMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, long step, bool stepView) {
  Collector col;
  const ScreenPoint o = minimapOrigin(w, h);
  for (std::size_t n = 0; n < moves.size(); ++n) {
    const PathMove& m = moves[n];
    if (m.type == MoveType::G4) continue;
    if (hidden.typeHidden(m.type) || hidden.toolHidden(1, m.toolIndex)) continue;
    if (stepView && static_cast<long>(n) >= step) continue;
    if (!visible(boxOf(m, t, view), o.px, o.py, o.px + kMinimapW, o.py + kMinimapH)) continue;
    StrokeStyle s;
    s.width = 0.8f;
    if (m.type == MoveType::G28) {
      s.role = StrokeRole::RefLeg;
      s.dash = StrokeDash::Minimap;
    } else {
      s.role = StrokeRole::Minimap;
      s.rapid = m.type == MoveType::G0;
      s.slot = paletteSlot(m.toolIndex);
      s.dash = s.rapid ? StrokeDash::Minimap : StrokeDash::None;
    }
    col.add(s, flattenMove(m, t, view));
  }
  return col.finish();
}

}  // namespace velquor::view
