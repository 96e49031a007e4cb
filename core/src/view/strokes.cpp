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

// `arc` is drawnArc(m, t), worked out once for the box and the points.
PixelBox boxOf(const PathMove& m, const std::optional<DrawnArc>& arc, const ChannelTransform& t,
               const ViewTransform& view) {
  if (const auto& a = arc) {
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
       double from = 0, double to = 1, double tolerance = kFlattenTolerance) {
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
    const ScreenPoint p0 = toScreen(drawn(m.from, t), view);
    const ScreenPoint p1 = toScreen(drawn(m.to, t), view);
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
template <class B>
class Batches {
 public:
  B& of(const StrokeStyle& s, std::size_t index) {
    if (last_ < list_.size() && list_[last_].style == s) return list_[last_];
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (list_[i].style == s) {
        last_ = i;
        return list_[i];
      }
    }
    list_.push_back({});
    list_.back().style = s;
    list_.back().firstMove = index;
    last_ = list_.size() - 1;
    return list_.back();
  }
  std::vector<B>& all() { return list_; }

 private:
  std::vector<B> list_;
  std::size_t last_ = 0;
};

// Painting order: plain first, emphasis last, otherwise as first used.
void sortByRole(std::vector<StrokeBatch>& batches) {
  std::stable_sort(batches.begin(), batches.end(), [](const StrokeBatch& a, const StrokeBatch& b) {
    return static_cast<int>(a.style.role) < static_cast<int>(b.style.role);
  });
}

// Every stroke buildStrokes paints, in its order: sink.add(style, flat, box,
// index) per stroke, sink.arrow(flat, box) after the stroke of a G28 leg.
// The strokes buildStrokes paints for move n, in its order: sink.add(style,
// flat, box, index) per stroke, sink.arrow(flat, box) after the stroke of a
// G28 leg.
template <class Sink>
void visitMove(std::span<const PathMove> moves, std::size_t n, int channel, const ChannelTransform& t,
               const ViewTransform& view, double w, double h, const HiddenSets& hidden, const StrokeOptions& o,
               Sink& sink) {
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
  const PixelBox box = boxOf(m, arc, t, view);
  if (!visible(box, -mg, -mg, w + mg, h + mg)) return;
  const Flat f(m, arc, t, view);
  if (f.count() == 0) return;
  const bool rapid = m.type == MoveType::G0;
  StrokeStyle s;
  s.channel = channel;
  if (m.type == MoveType::G28) {
    // A reference leg keeps its own look whatever emphasis it has.
    s.role = StrokeRole::RefLeg;
    s.dash = StrokeDash::RefLeg;
    s.width = 1.5f;
    sink.add(s, f, box, n);
    sink.arrow(f, box);
    return;
  }
  if (selected) {
    s.role = StrokeRole::SelectedHalo;
    s.width = 9;
    sink.add(s, f, box, n);
    s.role = StrokeRole::Selected;
    s.width = 2.5f;
    sink.add(s, f, box, n);
    return;
  }
  if (hovered) {
    s.role = StrokeRole::Hover;
    s.width = 2.8f;
    s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
    sink.add(s, f, box, n);
    return;
  }
  if (!o.highlightedLines.empty() && o.highlightedLines.count(m.lineNumber)) {
    s.role = StrokeRole::HighlightHalo;
    s.width = 8;
    sink.add(s, f, box, n);
    s.role = StrokeRole::Highlight;
    s.width = 2.5f;
    sink.add(s, f, box, n);
    return;
  }
  s.role = StrokeRole::Plain;
  s.rapid = rapid;
  s.slot = paletteSlot(m.toolIndex);
  s.faded = !o.stepView && i >= o.step && o.step > 0;
  s.width = (o.widenLast && i == o.step - 1) ? 2.8f : i < o.step ? 1.8f : 1.5f;
  s.dash = rapid ? StrokeDash::Move : StrokeDash::None;
  sink.add(s, f, box, n);
}

template <class Sink>
void visitStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
                  double w, double h, const HiddenSets& hidden, const StrokeOptions& o, Sink& sink) {
  const std::size_t first = o.begin > 0 ? static_cast<std::size_t>(o.begin) : 0;
  const std::size_t last =
      o.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(o.end)) : moves.size();
  for (std::size_t n = first; n < last; ++n) visitMove(moves, n, channel, t, view, w, h, hidden, o, sink);
}

// The whole batches.
class Collector {
 public:
  struct Batch : StrokeBatch {
    std::size_t firstMove = 0;
  };

  void add(const StrokeStyle& s, const Flat& f, const PixelBox&, std::size_t index) {
    StrokeBatch& b = batches_.of(s, index);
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
  void arrow(const Flat& f, const PixelBox&) {
    float x, y;
    f.at(f.count() - 1, x, y);
    arrowTips_.push_back(x);
    arrowTips_.push_back(y);
  }

  StrokeList finish() {
    StrokeList out;
    for (Batch& b : batches_.all()) out.batches.push_back(std::move(static_cast<StrokeBatch&>(b)));
    sortByRole(out.batches);
    out.arrowTips = std::move(arrowTips_);
    return out;
  }

 private:
  Batches<Batch> batches_;
  std::vector<float> arrowTips_;
};

PixelBox widened(const PixelBox& b, double m) { return {b.minX - m, b.minY - m, b.maxX + m, b.maxY + m}; }

// How far a stroke's pixels reach beyond its path: half the width, a miter
// join up to the canvas's miter limit of 10 widths, a pixel of smoothing.
double reachOf(float width) { return std::max(12.0, 5.0 * width + 2); }

bool meets(const PixelBox& b, const PixelRect& r) {
  return b.maxX >= r.x0 && b.minX <= r.x1 && b.maxY >= r.y0 && b.minY <= r.y1;
}

// The region's strokes: every canvas path of the whole build that reaches
// into the region, whole, so the canvas is handed the same paths there (a
// part of a path can be smoothed a little differently, a dashed single line
// very differently). Only the moves of the open paths are remembered, by
// index and point count; the points are worked out again for the paths that
// reach into the region, most paths of a long program being far from it.
class RegionCollector {
 public:
  // One move's share of a polyline: all its points for the first move, all
  // but the joined first point otherwise.
  struct Piece {
    std::uint32_t move;
    std::uint32_t first;  // polyline index of the piece's first own point
    bool kept;            // within reach of the region
  };
  // A polyline: its pieces [begin, end) of the batch's pieces.
  struct Polyline {
    std::size_t begin, end, length;
  };
  // Points from..to of a polyline in the path being gathered.
  struct Seg {
    std::size_t poly, from, to;
  };
  struct Batch : StrokeBatch {
    std::size_t firstMove = 0;
    bool hasPoly = false;
    float lastX = 0, lastY = 0;
    std::size_t currentBegin = 0;  // pieces of the polyline being joined
    std::size_t currentLength = 0;
    std::size_t inPath = 0;  // points in the current canvas path
    std::size_t total = 0;   // points of the whole batch
    std::vector<Piece> pieces;    // of the polylines in `polys`, then of the current one
    std::vector<Polyline> polys;  // those with points in the current path
    std::vector<Seg> path;
    bool touched = false;
  };

  RegionCollector(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                  const PixelRect& r)
      : moves_(moves), t_(t), view_(view), region_(r) {}

  void add(const StrokeStyle& s, const Flat& f, const PixelBox& box, std::size_t index) {
    Batch& b = batches_.of(s, index);
    float x, y;
    f.at(0, x, y);
    const bool join = b.hasPoly && joins(b.lastX, b.lastY, x, y);
    if (!join) finishPolyline(b);
    b.hasPoly = true;
    f.at(f.count() - 1, b.lastX, b.lastY);
    b.pieces.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(b.currentLength),
                        meets(widened(box, reachOf(s.width)), region_)});
    b.currentLength += f.count() - (join ? 1 : 0);
  }
  void arrow(const Flat& f, const PixelBox&) {
    float x, y;
    f.at(f.count() - 1, x, y);
    // The head reaches 5 px round its tip.
    if (meets({x - 7, y - 7, x + 7, y + 7}, region_)) {
      arrowTips_.push_back(x);
      arrowTips_.push_back(y);
    }
  }

  StrokeList finish() {
    StrokeList out;
    for (Batch& b : batches_.all()) {
      finishPolyline(b);
      closePath(b);
      if (b.points.empty()) continue;
      b.batchPoints = b.total;
      out.batches.push_back(std::move(static_cast<StrokeBatch&>(b)));
    }
    sortByRole(out.batches);
    out.arrowTips = std::move(arrowTips_);
    return out;
  }

 private:
  // Splits the finished polyline into canvas paths as the page's painter
  // does: a path holds whole polylines while they fit in kPathPoints points;
  // a longer one goes on in a new path from its last point.
  void finishPolyline(Batch& b) {
    if (b.currentBegin == b.pieces.size()) return;
    const std::size_t length = b.currentLength;
    b.total += length;
    b.polys.push_back({b.currentBegin, b.pieces.size(), length});
    b.currentLength = 0;
    if (b.inPath > 0 && b.inPath + length > kPathPoints) {
      closePath(b);
      b.inPath = 0;
    }
    // A polyline longer than a path starts one of its own, and goes on in a
    // new path from the last point of each full one.
    std::size_t from = 0;
    if (b.inPath + length > kPathPoints) {
      while (length - 1 - from > kPathPoints - 1) {
        addSeg(b, from, from + kPathPoints - 1);
        closePath(b);
        from += kPathPoints - 1;
      }
      b.inPath = length - from;
    } else {
      b.inPath += length;
    }
    addSeg(b, from, length - 1);
    b.currentBegin = b.pieces.size();
  }

  // The piece of polyline p holding point i.
  const Piece* pieceOf(const Batch& b, const Polyline& p, std::size_t i) const {
    const auto first = b.pieces.begin() + static_cast<std::ptrdiff_t>(p.begin);
    const auto last = b.pieces.begin() + static_cast<std::ptrdiff_t>(p.end);
    return &*(std::upper_bound(first, last, i, [](std::size_t v, const Piece& q) { return v < q.first; }) - 1);
  }

  void addSeg(Batch& b, std::size_t from, std::size_t to) {
    const Polyline& p = b.polys.back();
    b.path.push_back({b.polys.size() - 1, from, to});
    // A segment belongs to the move its end point belongs to.
    if (b.touched) return;
    const Piece* end = b.pieces.data() + p.end;
    for (const Piece* q = pieceOf(b, p, from + 1); q < end && q->first <= to; ++q) {
      if (q->kept) {
        b.touched = true;
        return;
      }
    }
  }

  void closePath(Batch& b) {
    if (b.touched) {
      b.pathStarts.push_back(static_cast<std::uint32_t>(b.polyStarts.size()));
      for (const Seg& s : b.path) {
        b.polyStarts.push_back(static_cast<std::uint32_t>(b.points.size() / 2));
        const Polyline& p = b.polys[s.poly];
        const Piece* q = pieceOf(b, p, s.from);
        const Piece* end = b.pieces.data() + p.end;
        for (std::size_t i = s.from; i <= s.to; ++q) {
          const Flat f(moves_[q->move], t_, view_);
          // The piece's own points follow the joined first point of all but the polyline's first move.
          const std::size_t skip = q == b.pieces.data() + p.begin ? 0 : 1;
          const std::size_t own = (q + 1 < end ? q[1].first : p.length) - q->first;
          const std::size_t stop = std::min(s.to + 1, q->first + own);
          for (; i < stop; ++i) {
            float x, y;
            f.at(i - q->first + skip, x, y);
            b.points.push_back(x);
            b.points.push_back(y);
          }
        }
      }
    }
    b.path.clear();
    b.touched = false;
    // Only the last polyline can go on in the next path; the current one's
    // pieces stay behind it.
    if (b.polys.size() > 1) {
      const std::size_t drop = b.polys.back().begin;
      b.pieces.erase(b.pieces.begin(), b.pieces.begin() + static_cast<std::ptrdiff_t>(drop));
      b.currentBegin -= drop;
      b.polys.front() = {0, b.polys.back().end - drop, b.polys.back().length};
      b.polys.resize(1);
    }
  }

  std::span<const PathMove> moves_;
  ChannelTransform t_;
  ViewTransform view_;
  PixelRect region_;
  Batches<Batch> batches_;
  std::vector<float> arrowTips_;
};

// One stroke of a move, as far as the joining of polylines needs it.
struct StrokeInfo {
  StrokeStyle style;
  float fx = 0, fy = 0, lx = 0, ly = 0;  // first and last point
  std::size_t count = 0;
  PixelBox box{};  // widened by the stroke's reach
};
struct StrokeInfoSink {
  StrokeInfo found[2];
  int count = 0;
  void add(const StrokeStyle& s, const Flat& f, const PixelBox& box, std::size_t) {
    StrokeInfo& i = found[count++];
    i.style = s;
    i.count = f.count();
    f.at(0, i.fx, i.fy);
    f.at(i.count - 1, i.lx, i.ly);
    i.box = widened(box, reachOf(s.width));
  }
  void arrow(const Flat&, const PixelBox&) {}
};

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}
void grow(std::optional<PixelBox>& box, const PixelBox& b) { box = box ? unite(*box, b) : b; }

// The moves of one list as one channel's layer paints them.
struct Painted {
  std::span<const PathMove> moves;
  int channel;
  const ChannelTransform& t;
  const ViewTransform& view;
  double w, h;
  const HiddenSets& hidden;
  const StrokeOptions& o;

  // The stroke of move n in style s, if it has one.
  std::optional<StrokeInfo> stroke(std::size_t n, const StrokeStyle& s) const {
    StrokeInfoSink sink;
    visitMove(moves, n, channel, t, view, w, h, hidden, o, sink);
    for (int k = 0; k < sink.count; ++k)
      if (sink.found[k].style == s) return sink.found[k];
    return std::nullopt;
  }
  void strokes(std::size_t n, StrokeInfoSink& sink) const {
    visitMove(moves, n, channel, t, view, w, h, hidden, o, sink);
  }
};

// The polyline of style s that is open where the moves after `end` begin:
// where it starts, its points before `end`, its whole length, and the box of
// its part after `end`.
struct Chain {
  bool exists = false;
  std::size_t start = 0;
  std::size_t before = 0;
  std::size_t length = 0;
  std::optional<PixelBox> after;
};
Chain chainAt(const Painted& p, std::size_t end, const StrokeStyle& s) {
  Chain c;
  // The last stroke of the style before `end`, then back along the joins.
  std::size_t n = end;
  std::optional<StrokeInfo> cur;
  while (n > 0 && !cur) cur = p.stroke(--n, s);
  if (!cur) return c;
  c.exists = true;
  c.start = n;
  c.before = cur->count;
  const float lastX = cur->lx, lastY = cur->ly;
  while (n > 0) {
    const auto prev = p.stroke(--n, s);
    if (!prev) continue;
    if (!joins(prev->lx, prev->ly, cur->fx, cur->fy)) break;
    c.before += prev->count - 1;
    c.start = n;
    cur = prev;
  }
  // On along the joins after `end`.
  c.length = c.before;
  float lx = lastX, ly = lastY;
  for (std::size_t k = end; k < p.moves.size(); ++k) {
    const auto next = p.stroke(k, s);
    if (!next) continue;
    if (!joins(lx, ly, next->fx, next->fy)) break;
    c.length += next->count - 1;
    grow(c.after, next->box);
    lx = next->lx;
    ly = next->ly;
  }
  return c;
}

// The page's painter puts whole polylines in a canvas path while they fit,
// so which polylines share a path follows from the point counts of all
// before them. One style's batch, as far as that grouping needs it; a
// polyline is named by the move it begins at (kChanged for one beginning
// among the changed moves, the same in both versions).
constexpr long long kChanged = -2;
struct Grouping {
  bool hasPoly = false;
  float lastX = 0, lastY = 0;
  std::size_t length = 0;      // points of the open polyline
  std::size_t inPath = 0;      // points in the open canvas path
  long long polyline = -1;     // the open polyline
  long long pathStart = -1;    // the polyline the open canvas path begins with

  bool joinsOn(const StrokeInfo& s) const { return hasPoly && joins(lastX, lastY, s.fx, s.fy); }
  // Closes the open polyline.
  void finish() {
    if (length == 0) return;
    if (inPath == 0 || inPath + length > kPathPoints) {
      inPath = 0;
      pathStart = polyline;
    }
    if (inPath + length > kPathPoints) {
      std::size_t from = 0;
      while (length - 1 - from > kPathPoints - 1) from += kPathPoints - 1;
      inPath = length - from;
    } else {
      inPath += length;
    }
    length = 0;
  }
  void add(const StrokeInfo& s, long long name) {
    const bool join = joinsOn(s);
    if (!join) {
      finish();
      polyline = name;
    }
    hasPoly = true;
    lastX = s.lx;
    lastY = s.ly;
    length += s.count - (join ? 1 : 0);
  }
};

// The strokes after the change that share a canvas path with other
// polylines in the two versions (a path is smoothed as one outline, so its
// pixels differ where such strokes cross): a polyline past the change whose
// path begins with another polyline in each version, until both versions
// group the batch alike again.
class Regrouping {
 public:
  struct Batch {
    Grouping a, b;
    std::optional<PixelBox> pending;  // the open polyline's strokes past the change
    bool settled = false;
  };

  explicit Regrouping(std::vector<StrokeStyle> styles) : styles_(std::move(styles)), batches_(styles_.size()) {}

  // The grouping the moves before the change leave, `count` moves a call
  // (one version: they are the same in both); true once it is complete.
  bool prefix(const Painted& now, std::size_t end, std::size_t count) {
    const std::size_t stop = end - next_ > count ? next_ + count : end;
    take(now, next_, stop, &Batch::a, false);
    next_ = stop;
    return next_ >= end;
  }

  // The rest: the changed moves of each version, then on past the change
  // until both versions group every batch alike again.
  void finish(const Painted& old, const Painted& now, const MoveChange& c, std::optional<PixelBox>& box) {
    while (!prefix(now, c.begin, static_cast<std::size_t>(-1))) {
    }
    for (Batch& bt : batches_) bt.b = bt.a;
    take(old, c.begin, c.oldEnd, &Batch::a, true);
    take(now, c.begin, c.newEnd, &Batch::b, true);
    // Both versions closed their open polylines at the same stroke past the change.
    std::size_t open = batches_.size();
    auto closed = [&](Batch& bt) {
      if (bt.pending && bt.a.pathStart != bt.b.pathStart) grow(box, *bt.pending);
      bt.pending.reset();
      if (bt.a.pathStart == bt.b.pathStart && bt.a.inPath == bt.b.inPath) {
        bt.settled = true;
        --open;
      }
    };
    const std::size_t after = old.moves.size() - c.oldEnd;
    const long long past = static_cast<long long>(now.moves.size()) + 1;  // names of polylines past the change
    for (std::size_t k = 0; k < after && open > 0; ++k) {
      StrokeInfoSink sink;
      now.strokes(c.newEnd + k, sink);
      for (int q = 0; q < sink.count; ++q) {
        const StrokeInfo& st = sink.found[q];
        const long j = indexOf(st.style);
        if (j < 0) continue;
        Batch& bt = batches_[static_cast<std::size_t>(j)];
        if (bt.settled) continue;
        if (!bt.a.joinsOn(st) && !bt.b.joinsOn(st)) {
          bt.a.finish();
          bt.b.finish();
          closed(bt);
          if (bt.settled) continue;
        }
        bt.a.add(st, past + static_cast<long long>(k));
        bt.b.add(st, past + static_cast<long long>(k));
        grow(bt.pending, st.box);
      }
    }
    for (Batch& bt : batches_) {
      if (bt.settled) continue;
      bt.a.finish();
      bt.b.finish();
      closed(bt);
    }
  }

 private:
  long indexOf(const StrokeStyle& st) const {
    for (std::size_t j = 0; j < styles_.size(); ++j)
      if (styles_[j] == st) return static_cast<long>(j);
    return -1;
  }
  void take(const Painted& p, std::size_t from, std::size_t to, Grouping Batch::*g, bool changed) {
    for (std::size_t n = from; n < to; ++n) {
      StrokeInfoSink sink;
      p.strokes(n, sink);
      for (int k = 0; k < sink.count; ++k)
        if (const long j = indexOf(sink.found[k].style); j >= 0)
          (batches_[static_cast<std::size_t>(j)].*g).add(sink.found[k], changed ? kChanged : static_cast<long long>(n));
    }
  }

  std::vector<StrokeStyle> styles_;
  std::vector<Batch> batches_;
  std::size_t next_ = 0;
};

bool sameExceptLine(const PathMove& a, const PathMove& b) {
  return a.type == b.type && a.from == b.from && a.to == b.to && a.clockwise == b.clockwise && a.hasArc == b.hasArc &&
         a.center == b.center && a.radius == b.radius && a.toolIndex == b.toolIndex;
}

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

// The strokes buildMinimapStrokes paints for move n: K1 in the minimap box,
// thin and never faded or emphasised.
template <class Sink>
void visitMinimapMove(std::span<const PathMove> moves, std::size_t n, const ChannelTransform& t,
                      const ViewTransform& view, double w, double h, const HiddenSets& hidden, const StrokeOptions& o,
                      Sink& sink) {
  const PathMove& m = moves[n];
  if (m.type == MoveType::G4) return;
  if (hidden.typeHidden(m.type) || hidden.toolHidden(1, m.toolIndex)) return;
  if (o.stepView && static_cast<long>(n) >= o.step) return;
  const ScreenPoint origin = minimapOrigin(w, h);
  const auto arc = drawnArc(m, t);
  const PixelBox box = boxOf(m, arc, t, view);
  if (!visible(box, origin.px, origin.py, origin.px + kMinimapW, origin.py + kMinimapH)) return;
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
  const Flat f(m, arc, t, view);
  if (f.count() > 0) sink.add(s, f, box, n);
}

// A build over several calls: the moves it takes, how far it has got, and
// what it gathers them into.
template <class Col>
struct SteppedBuild {
  std::span<const PathMove> moves;
  int channel;
  ChannelTransform t;
  ViewTransform view;
  double w, h;
  HiddenSets hidden;
  StrokeOptions o;
  std::size_t next = 0, last = 0;
  Col col;
  bool minimap = false;  // the minimap's strokes instead of the view's

  SteppedBuild(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
               double w, double h, const HiddenSets& hidden, const StrokeOptions& o, Col c)
      : moves(moves), channel(channel), t(t), view(view), w(w), h(h), hidden(hidden), o(o), col(std::move(c)) {
    last = o.end >= 0 ? std::min(moves.size(), static_cast<std::size_t>(o.end)) : moves.size();
    // A range that begins past its end takes no move.
    next = o.begin > 0 ? std::min(static_cast<std::size_t>(o.begin), last) : 0;
  }
  bool step(std::size_t count) {
    const std::size_t stop = last - next > count ? next + count : last;
    for (; next < stop; ++next) {
      if (minimap) visitMinimapMove(moves, next, t, view, w, h, hidden, o, col);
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

struct StrokeBuilder::State : SteppedBuild<Collector> {
  using SteppedBuild::SteppedBuild;
};

StrokeBuilder::StrokeBuilder(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                             const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                             const StrokeOptions& o)
    : state_(new State(moves, channel, t, view, w, h, hidden, o, Collector{})) {}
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

StrokeList buildRegionStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                              const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                              const StrokeOptions& o, const PixelRect& region) {
  RegionCollector col(moves, t, view, region);
  visitStrokes(moves, channel, t, view, w, h, hidden, o, col);
  return col.finish();
}

struct RegionStrokeBuilder::State : SteppedBuild<RegionCollector> {
  using SteppedBuild::SteppedBuild;
};

RegionStrokeBuilder::RegionStrokeBuilder(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                                         const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                                         const StrokeOptions& o, const PixelRect& region)
    : state_(new State(moves, channel, t, view, w, h, hidden, o, RegionCollector(moves, t, view, region))) {}
RegionStrokeBuilder::~RegionStrokeBuilder() = default;
bool RegionStrokeBuilder::step(std::size_t count) { return state_->step(count); }
StrokeList RegionStrokeBuilder::finish() { return state_->finish(); }

MoveChange changedMoves(std::span<const PathMove> before, std::span<const PathMove> after) {
  MoveChange c;
  const std::size_t common = std::min(before.size(), after.size());
  while (c.begin < common && sameExceptLine(before[c.begin], after[c.begin]) &&
         before[c.begin].lineNumber == after[c.begin].lineNumber)
    ++c.begin;
  c.oldEnd = before.size();
  c.newEnd = after.size();
  if (c.begin == common && before.size() == after.size()) return c;
  if (!before.empty() && !after.empty()) c.lineShift = after.back().lineNumber - before.back().lineNumber;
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

struct ChangeRegionSearch::State {
  ChannelTransform t;
  ViewTransform view;
  HiddenSets hidden;
  StrokeOptions o;
  Painted old, now;
  ChangeRegion r;
  std::optional<PixelBox> box;
  std::optional<Regrouping> regroup;  // when the change can be painted by its region

  State(std::span<const PathMove> before, std::span<const PathMove> after, int channel, const ChannelTransform& t,
        const ViewTransform& view, double w, double h, const HiddenSets& hidden, const StrokeOptions& o)
      : t(t), view(view), hidden(hidden), o(o), old{before, channel, this->t, this->view, w, h, this->hidden, this->o},
        now{after, channel, this->t, this->view, w, h, this->hidden, this->o} {}
};

ChangeRegionSearch::ChangeRegionSearch(std::span<const PathMove> before, std::span<const PathMove> after, int channel,
                                       const ChannelTransform& t, const ViewTransform& view, double w, double h,
                                       const HiddenSets& hidden, const StrokeOptions& options)
    : state_(new State(before, after, channel, t, view, w, h, hidden, options)) {
  State& st = *state_;
  const StrokeOptions& o = st.o;
  ChangeRegion& r = st.r;
  r.change = changedMoves(before, after);
  const MoveChange& c = r.change;
  // Moves after the change whose index moved: their look follows the index
  // where the executed part, the selection or the hovered move lies past the
  // change, and the line number where lines are highlighted.
  if (c.newEnd != c.oldEnd) {
    const long at = static_cast<long>(c.begin);
    if (o.step > at || o.selected >= at || o.hovered >= at) r.exact = false;
  }
  if (c.lineShift != 0 && !o.highlightedLines.empty()) r.exact = false;
  if (c.begin == c.oldEnd && c.begin == c.newEnd) return;
  // A change of this many moves is painted whole sooner than sought out.
  if ((c.oldEnd - c.begin) + (c.newEnd - c.begin) > kMaxRegionMoves) {
    r.exact = false;
    return;
  }

  const Painted& old = st.old;
  const Painted& now = st.now;
  std::optional<PixelBox>& box = st.box;
  std::vector<StrokeStyle> styles;
  auto changed = [&](const Painted& p, std::size_t end) {
    for (std::size_t n = c.begin; n < end; ++n) {
      StrokeInfoSink sink;
      p.strokes(n, sink);
      for (int k = 0; k < sink.count; ++k) {
        grow(box, sink.found[k].box);
        if (std::find(styles.begin(), styles.end(), sink.found[k].style) == styles.end())
          styles.push_back(sink.found[k].style);
      }
    }
  };
  changed(old, c.oldEnd);
  changed(now, c.newEnd);
  // Batches are painted in the order their styles are first used: every
  // style of the changed moves must be in use before them.
  std::vector<bool> seen(styles.size(), false);
  std::size_t missing = styles.size();
  for (std::size_t n = c.begin; n > 0 && missing > 0;) {
    StrokeInfoSink sink;
    now.strokes(--n, sink);
    for (int k = 0; k < sink.count; ++k)
      for (std::size_t j = 0; j < styles.size(); ++j)
        if (!seen[j] && styles[j] == sink.found[k].style) {
          seen[j] = true;
          --missing;
        }
  }
  if (missing > 0) r.exact = false;
  // A polyline of more than one canvas path running on past the change is
  // split at points counted from its start: where that start or the count
  // before the change differ, its paths after the change split elsewhere.
  for (const StrokeStyle& s : styles) {
    const Chain a = chainAt(old, c.oldEnd, s);
    const Chain b = chainAt(now, c.newEnd, s);
    const bool splitA = a.exists && a.length > kPathPoints;
    const bool splitB = b.exists && b.length > kPathPoints;
    if (!splitA && !splitB) continue;
    if (splitA && splitB && a.start == b.start && a.start < c.begin && a.before == b.before) continue;
    if (a.after) grow(box, *a.after);
    if (b.after) grow(box, *b.after);
  }
  if (r.exact) st.regroup.emplace(std::move(styles));
}
ChangeRegionSearch::~ChangeRegionSearch() = default;

bool ChangeRegionSearch::step(std::size_t count) {
  State& st = *state_;
  return !st.regroup || st.regroup->prefix(st.now, st.r.change.begin, count);
}

ChangeRegion ChangeRegionSearch::finish() {
  State& st = *state_;
  if (st.regroup) st.regroup->finish(st.old, st.now, st.r.change, st.box);
  st.regroup.reset();
  if (st.box) st.r.box = PixelRect{st.box->minX, st.box->minY, st.box->maxX, st.box->maxY};
  return st.r;
}

ChangeRegion changeRegion(std::span<const PathMove> before, std::span<const PathMove> after, int channel,
                          const ChannelTransform& t, const ViewTransform& view, double w, double h,
                          const HiddenSets& hidden, const StrokeOptions& o) {
  return ChangeRegionSearch(before, after, channel, t, view, w, h, hidden, o).finish();
}

StrokeList buildMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, long step, bool stepView) {
  StrokeOptions o;
  o.step = step;
  o.stepView = stepView;
  return StrokeBuilder(StrokeBuilder::Minimap{}, moves, t, view, w, h, hidden, o).finish();
}

}  // namespace velquor::view
