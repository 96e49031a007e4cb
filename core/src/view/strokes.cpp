// Moves flattened into pixel polylines and batched per stroke style.
#include "velquor/view/strokes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "view/strokes_within.h"

namespace velquor::view {

using interpreter::MoveType;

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

// A straight move's ends on the screen.
struct LineEnds {
  ScreenPoint p0, p1;
};
LineEnds lineEnds(const PathMove& m, const ChannelTransform& t, const ViewTransform& view) {
  return {toScreen(drawn(m.from, t), view), toScreen(drawn(m.to, t), view)};
}

PixelBox lineBox(const LineEnds& ends) {
  const ScreenPoint p0 = ends.p0, p1 = ends.p1;
  return {std::min(p0.px, p1.px), std::min(p0.py, p1.py), std::max(p0.px, p1.px), std::max(p0.py, p1.py)};
}

// `arc` is drawnArc(m, t), worked out once for the box and the points, and
// `ends` a straight move's ends (lineEnds), the same once for both.
PixelBox boxOf(const std::optional<DrawnArc>& arc, const LineEnds& ends, const ViewTransform& view) {
  if (const auto& a = arc) {
    const ScreenPoint c = toScreen(a->cz, a->cx, view);
    const double r = a->r * view.scale;
    return {c.px - r, c.py - r, c.px + r, c.py + r};
  }
  return lineBox(ends);
}
LineEnds endsOf(const PathMove& m, const std::optional<DrawnArc>& arc, const ChannelTransform& t,
                const ViewTransform& view) {
  return arc ? LineEnds{} : lineEnds(m, t, view);
}

// Always inlined, as `reaches` is: the compiler kept both calls, made for
// every move.
__attribute__((always_inline)) inline bool visible(const PixelBox& b, double x0, double y0, double x1, double y1) {
  return b.maxX >= x0 && b.minX <= x1 && b.maxY >= y0 && b.minY <= y1;
}

// Whether a move of box `b` may change a pixel of `part` (none: every part).
// Its points are floats, each rounded by up to 2^-24 of its size: a
// millionth of the box's size on top of the reach covers that.
__attribute__((always_inline)) inline bool reaches(const PixelBox& b, const detail::StrokePart* part) {
  if (!part) return true;
  const double size = std::max(std::max(std::fabs(b.minX), std::fabs(b.maxX)), std::max(std::fabs(b.minY), std::fabs(b.maxY)));
  const double m = part->reach + 1e-6 * size;
  return b.maxX + m >= part->x0 && b.minX - m <= part->x1 && b.maxY + m >= part->y0 && b.minY - m <= part->y1;
}

// How flattenMove lays out a move's pixel points, one point at a time.
struct Flat {
  bool arc = false;
  double cx = 0, cy = 0, r = 0, s0 = 0, sweep = 0;
  int n = 0;
  double x0 = 0, y0 = 0, vx = 0, vy = 0, f0 = 0, f1 = 1;
  bool empty = false;  // an arc of no sweep: the canvas strokes nothing

  Flat(const PathMove& m, const ChannelTransform& t, const ViewTransform& view, double from = 0, double to = 1,
       double tolerance = kFlattenTolerance)
      : Flat(m, drawnArc(m, t), t, view, from, to, tolerance) {}
  Flat(const PathMove& m, const std::optional<DrawnArc>& drawnAs, const ChannelTransform& t, const ViewTransform& view,
       double from = 0, double to = 1, double tolerance = kFlattenTolerance)
      : Flat(drawnAs, endsOf(m, drawnAs, t, view), view, from, to, tolerance) {}
  // `ends`: a straight move's (lineEnds), unused for an arc.
  Flat(const std::optional<DrawnArc>& drawnAs, const LineEnds& ends, const ViewTransform& view, double from = 0,
       double to = 1, double tolerance = kFlattenTolerance) {
    if (const auto& a = drawnAs) {
      arc = true;
      if (a->da == 0) {
        empty = true;
        return;
      }
      const ScreenPoint c = toScreen(a->cz, a->cx, view);
      cx = c.px;
      cy = c.py;
      r = a->r * view.scale;
      s0 = a->phi0 + a->da * from;
      sweep = a->da * (to - from);
      n = arcPieces(sweep, r, tolerance);
      return;
    }
    const ScreenPoint p0 = ends.p0, p1 = ends.p1;
    x0 = p0.px;
    y0 = p0.py;
    vx = p1.px - p0.px;
    vy = p1.py - p0.py;
    f0 = from;
    f1 = to;
  }
  std::size_t count() const { return empty ? 0 : arc ? static_cast<std::size_t>(n) + 1 : 2; }
  void at(std::size_t k, float& x, float& y) const {
    if (arc) {
      const double phi = s0 + sweep * static_cast<int>(k) / n;
      x = static_cast<float>(cx + r * std::cos(phi));
      y = static_cast<float>(cy + r * std::sin(phi));
    } else {
      const double f = k == 0 ? f0 : f1;
      x = static_cast<float>(x0 + vx * f);
      y = static_cast<float>(y0 + vy * f);
    }
  }
};

// A polyline goes on from the batch's last point when the next one starts
// there (one long path strokes faster than many short ones).
bool joins(float lastX, float lastY, float x, float y) {
  return std::fabs(lastX - x) < 0.01f && std::fabs(lastY - y) < 0.01f;
}

// The batches of a build in the order they are first used.
class Batches {
 public:
  StrokeBatch& of(const StrokeStyle& s) {
    if (last_ < list_.size() && list_[last_].style == s) return list_[last_];
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (list_[i].style == s) {
        last_ = i;
        return list_[i];
      }
    }
    list_.push_back({});
    list_.back().style = s;
    last_ = list_.size() - 1;
    return list_.back();
  }
  std::vector<StrokeBatch>& all() { return list_; }

 private:
  std::vector<StrokeBatch> list_;
  std::size_t last_ = 0;
};

// Painting order: plain first, emphasis last, otherwise as first used.
void sortByRole(std::vector<StrokeBatch>& batches) {
  std::stable_sort(batches.begin(), batches.end(), [](const StrokeBatch& a, const StrokeBatch& b) {
    return static_cast<int>(a.style.role) < static_cast<int>(b.style.role);
  });
}

// The strokes buildStrokes paints for move n, in its order: sink.add(style,
// flat) per stroke, sink.arrow(flat) after the stroke of a G28 leg.
template <class Sink>
void visitMove(std::span<const PathMove> moves, std::size_t n, int channel, const ChannelTransform& t,
               const ViewTransform& view, double w, double h, const HiddenSets& hidden, const StrokeOptions& o,
               Sink& sink, const detail::StrokePart* part = nullptr) {
  const double mg = o.cullMargin;
  const PathMove& m = moves[n];
  const long i = static_cast<long>(n);
  if (m.type == MoveType::G4) return;  // dwells are never drawn
  if (hidden.typeHidden(m.type) || hidden.toolHidden(channel, m.toolIndex)) return;
  if (o.stepView && i >= o.step) return;
  const bool selected = i == o.selected;
  const bool hovered = !selected && i == o.hovered;
  if (!selected && !hovered && o.progressActive && i == o.step) return;  // drawn partially by the canvas
  const auto arc = drawnArc(m, t);
  const LineEnds ends = endsOf(m, arc, t, view);
  const PixelBox box = boxOf(arc, ends, view);
  if (!visible(box, -mg, -mg, w + mg, h + mg) || !reaches(box, part)) return;
  const Flat f(arc, ends, view);
  if (f.count() == 0) return;
  const bool rapid = m.type == MoveType::G0;
  StrokeStyle s;
  s.channel = channel;
  if (m.type == MoveType::G28) {
    // A reference leg keeps its own look whatever emphasis it has.
    s.role = StrokeRole::RefLeg;
    s.dash = StrokeDash::RefLeg;
    s.width = 1.5f;
    sink.add(s, f);
    sink.arrow(f);
    return;
  }
  if (selected) {
    s.role = StrokeRole::SelectedHalo;
    s.width = 9;
    sink.add(s, f);
    s.role = StrokeRole::Selected;
    s.width = 2.5f;
    sink.add(s, f);
    return;
  }
  if (hovered) {
    s.role = StrokeRole::Hover;
    s.width = 2.8f;
    s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
    sink.add(s, f);
    return;
  }
  if (!o.highlightedLines.empty() && o.highlightedLines.count(m.lineNumber)) {
    s.role = StrokeRole::HighlightHalo;
    s.width = 8;
    sink.add(s, f);
    s.role = StrokeRole::Highlight;
    s.width = 2.5f;
    sink.add(s, f);
    return;
  }
  s.role = StrokeRole::Plain;
  s.rapid = rapid;
  s.slot = paletteSlot(m.toolIndex);
  s.faded = !o.stepView && i >= o.step && o.step > 0;
  s.width = (o.widenLast && i == o.step - 1) ? 2.8f : i < o.step ? 1.8f : 1.5f;
  s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
  sink.add(s, f);
}

template <class Sink>
void visitStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
                  double w, double h, const HiddenSets& hidden, const StrokeOptions& o, Sink& sink,
                  const detail::StrokePart* part = nullptr) {
  const std::size_t first = o.begin > 0 ? static_cast<std::size_t>(o.begin) : 0;
  const std::size_t last =
      o.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(o.end)) : moves.size();
  for (std::size_t n = first; n < last; ++n) visitMove(moves, n, channel, t, view, w, h, hidden, o, sink, part);
}

// The whole batches.
class Collector {
 public:
  void add(const StrokeStyle& s, const Flat& f) {
    StrokeBatch& b = batches_.of(s);
    const std::size_t count = f.count();
    float x, y;
    f.at(0, x, y);
    const std::size_t n = b.points.size();
    std::size_t k = 0;
    if (!b.polyStarts.empty() && n >= 2 && joins(b.points[n - 2], b.points[n - 1], x, y)) {
      k = 1;
    } else {
      b.polyStarts.push_back(static_cast<std::uint32_t>(n / 2));
    }
    for (; k < count; ++k) {
      f.at(k, x, y);
      b.points.push_back(x);
      b.points.push_back(y);
    }
  }
  void arrow(const Flat& f) {
    float x, y;
    f.at(f.count() - 1, x, y);
    arrowTips_.push_back(x);
    arrowTips_.push_back(y);
  }

  StrokeList finish() {
    StrokeList out;
    out.batches = std::move(batches_.all());
    sortByRole(out.batches);
    out.arrowTips = std::move(arrowTips_);
    return out;
  }

 private:
  Batches batches_;
  std::vector<float> arrowTips_;
};

}  // namespace

std::vector<float> flattenMove(const PathMove& m, const ChannelTransform& t, const ViewTransform& view, double f0,
                               double f1, double tolerance) {
  const Flat f(m, t, view, f0, f1, tolerance);
  std::vector<float> out;
  out.reserve(f.count() * 2);
  for (std::size_t k = 0; k < f.count(); ++k) {
    float x, y;
    f.at(k, x, y);
    out.push_back(x);
    out.push_back(y);
  }
  return out;
}

StrokeList buildStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                        const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                        const StrokeOptions& o) {
  Collector col;
  visitStrokes(moves, channel, t, view, w, h, hidden, o, col);
  return col.finish();
}

namespace {

// The style of a move's stroke in the minimap.
StrokeStyle minimapStyle(const PathMove& m) {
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
  return s;
}

// The strokes buildMinimapStrokes paints for move n: K1 in the minimap box,
// thin and never faded or emphasised. `origin` is minimapOrigin(w, h), the
// same for every move of a visit.
template <class Sink>
void visitMinimapMove(std::span<const PathMove> moves, std::size_t n, const ChannelTransform& t,
                      const ViewTransform& view, const ScreenPoint& origin, const HiddenSets& hidden,
                      const StrokeOptions& o, Sink& sink, const detail::StrokePart* part = nullptr) {
  const PathMove& m = moves[n];
  if (m.type == MoveType::G4) return;
  if (hidden.typeHidden(m.type) || hidden.toolHidden(1, m.toolIndex)) return;
  if (o.stepView && static_cast<long>(n) >= o.step) return;
  const auto arc = drawnArc(m, t);
  const LineEnds ends = endsOf(m, arc, t, view);
  const PixelBox box = boxOf(arc, ends, view);
  if (!visible(box, origin.px, origin.py, origin.px + kMinimapW, origin.py + kMinimapH) || !reaches(box, part)) return;
  const Flat f(arc, ends, view);
  if (f.count() > 0) sink.add(minimapStyle(m), f);
}

// A build over several calls: the moves it takes, how far it has got, and
// what it gathers them into.
struct SteppedBuild {
  std::span<const PathMove> moves;
  int channel;
  ChannelTransform t;
  ViewTransform view;
  double w, h;
  HiddenSets hidden;
  StrokeOptions o;
  std::size_t next = 0, last = 0;
  Collector col;
  bool minimap = false;  // the minimap's strokes instead of the view's

  SteppedBuild(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
               double w, double h, const HiddenSets& hidden, const StrokeOptions& o)
      : moves(moves), channel(channel), t(t), view(view), w(w), h(h), hidden(hidden), o(o) {
    last = o.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(o.end)) : moves.size();
    // A range that begins past its end takes no move.
    next = o.begin > 0 ? std::min(static_cast<std::size_t>(o.begin), last) : 0;
  }
  bool step(std::size_t count) {
    const std::size_t stop = last - next > count ? next + count : last;
    const ScreenPoint origin = minimapOrigin(w, h);
    for (; next < stop; ++next) {
      if (minimap) visitMinimapMove(moves, next, t, view, origin, hidden, o, col);
      else visitMove(moves, next, channel, t, view, w, h, hidden, o, col);
    }
    return next >= last;
  }
  StrokeList finish() {
    step(static_cast<std::size_t>(-1));
    return col.finish();
  }
};

}  // namespace

struct StrokeBuilder::State : SteppedBuild {
  using SteppedBuild::SteppedBuild;
};

StrokeBuilder::StrokeBuilder(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                             const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                             const StrokeOptions& o)
    : state_(new State(moves, channel, t, view, w, h, hidden, o)) {}
StrokeBuilder::StrokeBuilder(Minimap, std::span<const PathMove> moves, const ChannelTransform& t,
                             const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                             const StrokeOptions& o)
    : StrokeBuilder(moves, 1, t, view, w, h, hidden, o) {
  // Every move of K1, whatever range the options name.
  state_->next = 0;
  state_->last = moves.size();
  state_->minimap = true;
}
StrokeBuilder::~StrokeBuilder() = default;
bool StrokeBuilder::step(std::size_t count) { return state_->step(count); }
StrokeList StrokeBuilder::finish() { return state_->finish(); }

StrokeList buildMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, long step, bool stepView) {
  StrokeOptions o;
  o.step = step;
  o.stepView = stepView;
  return StrokeBuilder(StrokeBuilder::Minimap{}, moves, t, view, w, h, hidden, o).finish();
}

namespace {
// Hands each move's strokes on with their points gathered.
struct VisitorSink {
  StrokeVisitor& v;
  std::vector<float> pts;
  void add(const StrokeStyle& s, const Flat& f) {
    if (!f.arc) {
      // A straight move's two points (most moves) without the list.
      float line[4];
      f.at(0, line[0], line[1]);
      f.at(1, line[2], line[3]);
      v.stroke(s, line);
      return;
    }
    pts.clear();
    float x, y;
    for (std::size_t k = 0; k < f.count(); ++k) {
      f.at(k, x, y);
      pts.push_back(x);
      pts.push_back(y);
    }
    v.stroke(s, pts);
  }
  void arrow(const Flat& f) {
    float x, y;
    f.at(f.count() - 1, x, y);
    v.arrow(x, y);
  }
};

void visitMinimap(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view, double w,
                  double h, const HiddenSets& hidden, const StrokeOptions& options, StrokeVisitor& visitor,
                  const detail::StrokePart* part) {
  VisitorSink sink{visitor, {}};
  const std::size_t last =
      options.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(options.end)) : moves.size();
  const ScreenPoint origin = minimapOrigin(w, h);
  const double x0 = origin.px, y0 = origin.py, x1 = origin.px + kMinimapW, y1 = origin.py + kMinimapH;
  for (std::size_t n = options.begin > 0 ? static_cast<std::size_t>(options.begin) : 0; n < last; ++n) {
    const PathMove& m = moves[n];
    if (m.hasArc) {
      visitMinimapMove(moves, n, t, view, origin, hidden, options, sink, part);
      continue;
    }
    // A straight move (nearly all of them) as visitMinimapMove and the sink
    // take one, without the arc's optional, the sink's test for an arc and
    // their calls: a long program's minimap makes 200,000 of them.
    if (m.type == MoveType::G4) continue;
    if (hidden.typeHidden(m.type) || hidden.toolHidden(1, m.toolIndex)) continue;
    if (options.stepView && static_cast<long>(n) >= options.step) continue;
    const LineEnds ends = lineEnds(m, t, view);
    const PixelBox box = lineBox(ends);
    if (!visible(box, x0, y0, x1, y1) || !reaches(box, part)) continue;
    const Flat f(std::nullopt, ends, view);
    float line[4];
    f.at(0, line[0], line[1]);
    f.at(1, line[2], line[3]);
    visitor.stroke(minimapStyle(m), line);
  }
}
}  // namespace

void visitMoveStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                      const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                      const StrokeOptions& options, StrokeVisitor& visitor) {
  VisitorSink sink{visitor, {}};
  visitStrokes(moves, channel, t, view, w, h, hidden, options, sink);
}

void visitMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                         double w, double h, const HiddenSets& hidden, const StrokeOptions& options,
                         StrokeVisitor& visitor) {
  visitMinimap(moves, t, view, w, h, hidden, options, visitor, nullptr);
}

void detail::visitMoveStrokesWithin(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                                    const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                                    const StrokeOptions& options, const StrokePart& part, StrokeVisitor& visitor) {
  VisitorSink sink{visitor, {}};
  visitStrokes(moves, channel, t, view, w, h, hidden, options, sink, &part);
}

void detail::visitMinimapStrokesWithin(std::span<const PathMove> moves, const ChannelTransform& t,
                                       const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                                       const StrokeOptions& options, const StrokePart& part, StrokeVisitor& visitor) {
  visitMinimap(moves, t, view, w, h, hidden, options, visitor, &part);
}

}  // namespace velquor::view
