// Object snap: candidate points and segments of the moves or of a drawing
// overlay on a uniform grid, and the query that picks the best snap.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>

#include "velquor/base/jsnum.h"
#include "velquor/view/pick.h"

namespace velquor::view {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180;
constexpr std::size_t kMaxSegCells = 400;
constexpr int kMaxRings = 6;

std::int64_t cellOf(double v, double cell) {
  const double k = std::floor(v / cell);
  if (!(k == k)) return 0;
  return static_cast<std::int64_t>(std::clamp(k, -4e18, 4e18));
}

struct SeenKey {
  SnapType type;
  double z;
  double x;
  friend bool operator==(const SeenKey&, const SeenKey&) = default;
};
// The wasm toolchain's C++ library has no std::bit_cast.
std::uint64_t bits(double v) {
  if (v == 0) return 0;
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

struct SeenKeyHash {
  std::size_t operator()(const SeenKey& k) const noexcept {
    // -0 and 0 are one key, as they are one text in the documents' key.
    const std::uint64_t a = bits(k.z);
    const std::uint64_t b = bits(k.x);
    std::uint64_t h = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL + (a << 6) + (a >> 2));
    h ^= static_cast<std::uint64_t>(k.type) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

class Builder {
 public:
  Builder(bool dedupe, std::size_t expected) : dedupe_(dedupe) {
    index_.candidates.reserve(expected * 4);
    index_.segments.reserve(expected);
    if (dedupe_) {
      std::size_t n = 64;
      while (n < expected * 8) n *= 2;
      slots_.assign(n, -1);
      keys_.reserve(expected * 4);
    }
  }

  void candidate(double z, double x, SnapType type, long entity, int channel, MoveType entityType) {
    if (dedupe_ && !firstSeen({type, jsRound(z * 10000), jsRound(x * 10000)})) return;
    index_.candidates.push_back({z, x, type, entity, channel, entityType});
  }

  void line(double z0, double x0, double z1, double x1, long entity, int channel, MoveType entityType) {
    SnapSegment s;
    s.channel = channel;
    s.entityId = entity;
    s.entityType = entityType;
    s.z0 = z0;
    s.x0 = x0;
    s.z1 = z1;
    s.x1 = x1;
    s.bbMinZ = std::min(z0, z1);
    s.bbMaxZ = std::max(z0, z1);
    s.bbMinX = std::min(x0, x1);
    s.bbMaxX = std::max(x0, x1);
    index_.segments.push_back(s);
  }

  void arc(const DrawnArc& a, DrawnPoint p0, DrawnPoint p1, long entity, int channel, MoveType entityType) {
    SnapSegment s;
    s.arc = true;
    s.channel = channel;
    s.entityId = entity;
    s.entityType = entityType;
    s.z0 = p0.z;
    s.x0 = p0.x;
    s.z1 = p1.z;
    s.x1 = p1.x;
    s.cz = a.cz;
    s.cx = a.cx;
    s.r = a.r;
    s.phi0 = a.phi0;
    s.da = a.da;
    s.bbMinZ = a.cz - a.r;
    s.bbMaxZ = a.cz + a.r;
    s.bbMinX = a.cx - a.r;
    s.bbMaxX = a.cx + a.r;
    index_.segments.push_back(s);
  }

  SnapIndex finish() {
    SnapIndex& ix = index_;
    double minZ = std::numeric_limits<double>::infinity(), maxZ = -minZ, minX = minZ, maxX = -minZ;
    auto extend = [&](double z, double x) {
      minZ = std::min(minZ, z);
      maxZ = std::max(maxZ, z);
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    };
    for (const SnapCandidate& c : ix.candidates) extend(c.z, c.x);
    for (const SnapSegment& s : ix.segments) {
      if (!s.arc) continue;
      extend(s.bbMinZ, s.bbMinX);
      extend(s.bbMaxZ, s.bbMaxX);
    }
    ix.cell = 0.5;
    if (minZ <= maxZ) {
      const double c = std::hypot(maxZ - minZ, maxX - minX) / 64;
      if (c > 0.5) ix.cell = c;  // also keeps a non-finite extent at 0.5
    }
    for (std::uint32_t k = 0; k < ix.candidates.size(); ++k) {
      const SnapCandidate& c = ix.candidates[k];
      ix.candGrid[{cellOf(c.z, ix.cell), cellOf(c.x, ix.cell)}].push_back(k);
    }
    for (std::uint32_t k = 0; k < ix.segments.size(); ++k) {
      const SnapSegment& s = ix.segments[k];
      const std::int64_t i0 = cellOf(s.bbMinZ, ix.cell), i1 = cellOf(s.bbMaxZ, ix.cell);
      const std::int64_t j0 = cellOf(s.bbMinX, ix.cell), j1 = cellOf(s.bbMaxX, ix.cell);
      const double cells = (static_cast<double>(i1) - static_cast<double>(i0) + 1) *
                           (static_cast<double>(j1) - static_cast<double>(j0) + 1);
      if (!(cells <= static_cast<double>(kMaxSegCells))) {
        ix.largeSegs.push_back(k);
        continue;
      }
      for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j) ix.segGrid[{i, j}].push_back(k);
    }
    return std::move(index_);
  }

 private:
  // Open addressing over the keys seen so far: a node-based set spends most
  // of the build in the allocator on programs with tens of thousands of moves.
  bool firstSeen(const SeenKey& k) {
    if (keys_.size() * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SeenKeyHash()(k) & mask;; i = (i + 1) & mask) {
      const std::int32_t at = slots_[i];
      if (at < 0) {
        slots_[i] = static_cast<std::int32_t>(keys_.size());
        keys_.push_back(k);
        return true;
      }
      if (keys_[static_cast<std::size_t>(at)] == k) return false;
    }
  }
  void grow() {
    std::vector<std::int32_t> next(slots_.size() * 2, -1);
    const std::size_t mask = next.size() - 1;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      std::size_t i = SeenKeyHash()(keys_[k]) & mask;
      while (next[i] >= 0) i = (i + 1) & mask;
      next[i] = static_cast<std::int32_t>(k);
    }
    slots_ = std::move(next);
  }

  bool dedupe_;
  SnapIndex index_;
  std::vector<std::int32_t> slots_;
  std::vector<SeenKey> keys_;
};

void addMoves(Builder& b, std::span<const PathMove> moves, int channel, const ChannelTransform& t) {
  for (std::size_t n = 0; n < moves.size(); ++n) {
    const PathMove& m = moves[n];
    if (m.type == MoveType::G4 || m.type == MoveType::G28) continue;
    const long i = static_cast<long>(n);
    const DrawnPoint p0 = drawn(m.from, t);
    const DrawnPoint p1 = drawn(m.to, t);
    b.candidate(p0.z, p0.x, SnapType::Endpoint, i, channel, m.type);
    b.candidate(p1.z, p1.x, SnapType::Endpoint, i, channel, m.type);
    if (m.type == MoveType::G0) {
      // A rapid offers no nearest point and no intersection.
      b.candidate((p0.z + p1.z) / 2, (p0.x + p1.x) / 2, SnapType::Midpoint, i, channel, m.type);
      continue;
    }
    if (const auto a = drawnArc(m, t)) {
      b.candidate(a->cz, a->cx, SnapType::Center, i, channel, m.type);
      const DrawnPoint mid = pointOnArc(*a, a->phi0 + a->da / 2);
      b.candidate(mid.z, mid.x, SnapType::Midpoint, i, channel, m.type);
      for (double q : {0.0, std::numbers::pi / 2, std::numbers::pi, -std::numbers::pi / 2}) {
        if (!angleOnArc(*a, q)) continue;
        const DrawnPoint p = pointOnArc(*a, q);
        b.candidate(p.z, p.x, SnapType::Quadrant, i, channel, m.type);
      }
      b.arc(*a, p0, p1, i, channel, m.type);
      continue;
    }
    b.candidate((p0.z + p1.z) / 2, (p0.x + p1.x) / 2, SnapType::Midpoint, i, channel, m.type);
    b.line(p0.z, p0.x, p1.z, p1.x, i, channel, m.type);
  }
}

DrawnPoint mapped(double x, double y, const DxfPlacement& p) {
  const DxfLathePoint q = detail::dxfToLathe(x, y, p);
  return {q.z, q.x};
}

}  // namespace

std::string_view snapTypeName(SnapType t) {
  static constexpr std::string_view kNames[] = {"endpoint", "intersection", "midpoint", "center", "quadrant", "nearest"};
  return kNames[static_cast<std::size_t>(t)];
}

int snapClass(SnapType t) {
  switch (t) {
    case SnapType::Endpoint: return 0;
    case SnapType::Intersection: return 1;
    case SnapType::Midpoint: return 2;
    case SnapType::Center:
    case SnapType::Quadrant: return 3;
    case SnapType::Nearest: return 4;
  }
  return 4;
}

SnapIndex buildMoveSnapIndex(std::span<const PathMove> moves1, std::span<const PathMove> moves2,
                             const ChannelTransform& t1, const ChannelTransform& t2) {
  Builder b(true, moves1.size() + moves2.size());
  addMoves(b, moves1, 1, t1);
  addMoves(b, moves2, 2, t2);
  return b.finish();
}

SnapIndex buildDxfSnapIndex(const DxfSnapSource& overlay) {
  Builder b(false, overlay.shapes.size());
  const DxfPlacement& pl = overlay.placement;
  for (const DxfShape& s : overlay.shapes) {
    const long id = s.entityIndex;
    if (s.kind == DxfShapeKind::Line) {
      const DrawnPoint p0 = mapped(s.x1, s.y1, pl);
      const DrawnPoint p1 = mapped(s.x2, s.y2, pl);
      b.candidate(p0.z, p0.x, SnapType::Endpoint, id, 1, MoveType::G1);
      b.candidate(p1.z, p1.x, SnapType::Endpoint, id, 1, MoveType::G1);
      b.candidate((p0.z + p1.z) / 2, (p0.x + p1.x) / 2, SnapType::Midpoint, id, 1, MoveType::G1);
      b.line(p0.z, p0.x, p1.z, p1.x, id, 1, MoveType::G1);
      continue;
    }
    const DrawnPoint c = mapped(s.cx, s.cy, pl);
    const double rs = s.r * pl.scale;
    if (s.kind == DxfShapeKind::Circle) {
      const double rx = rs * (pl.diameterMode ? 0.5 : 1);
      b.candidate(c.z, c.x, SnapType::Center, id, 1, MoveType::G2);
      b.candidate(c.z + rs, c.x, SnapType::Quadrant, id, 1, MoveType::G2);
      b.candidate(c.z - rs, c.x, SnapType::Quadrant, id, 1, MoveType::G2);
      b.candidate(c.z, c.x + rx, SnapType::Quadrant, id, 1, MoveType::G2);
      b.candidate(c.z, c.x - rx, SnapType::Quadrant, id, 1, MoveType::G2);
      const DrawnPoint e{c.z + rs, c.x};
      b.arc({c.z, c.x, rs, 0, -kTwoPi}, e, e, id, 1, MoveType::G2);
      continue;
    }
    // ARC: degrees, counter-clockwise in the drawing.
    auto at = [&](double deg) { return mapped(s.cx + s.r * std::cos(deg * kDeg), s.cy + s.r * std::sin(deg * kDeg), pl); };
    double sweep = s.endAngle - s.startAngle;
    if (sweep <= 0) sweep += 360;
    const DrawnPoint p0 = at(s.startAngle);
    const DrawnPoint p1 = at(s.endAngle);
    const DrawnPoint mid = at(s.startAngle + sweep / 2);
    b.candidate(c.z, c.x, SnapType::Center, id, 1, MoveType::G2);
    b.candidate(p0.z, p0.x, SnapType::Endpoint, id, 1, MoveType::G2);
    b.candidate(p1.z, p1.x, SnapType::Endpoint, id, 1, MoveType::G2);
    b.candidate(mid.z, mid.x, SnapType::Midpoint, id, 1, MoveType::G2);
    for (double q : {0.0, 90.0, 180.0, 270.0}) {
      double off = std::fmod(q - s.startAngle, 360.0);
      if (off < 0) off += 360;
      if (!(off < sweep)) continue;
      const DrawnPoint p = at(q);
      b.candidate(p.z, p.x, SnapType::Quadrant, id, 1, MoveType::G2);
    }
    // One mirror turns the drawing's counter-clockwise arc round on screen.
    const bool acw = pl.mirrorZ == pl.mirrorX;
    DrawnArc a{c.z, c.x, rs, screenAngle(c.z, c.x, p0.z, p0.x), 0};
    double da = screenAngle(c.z, c.x, p1.z, p1.x) - a.phi0;
    if (acw && da > 0) da -= kTwoPi;
    if (!acw && da < 0) da += kTwoPi;
    a.da = da;
    b.arc(a, p0, p1, id, 1, MoveType::G2);
  }
  return b.finish();
}

namespace {

struct Point {
  double z;
  double x;
};

DrawnArc arcOf(const SnapSegment& s) { return {s.cz, s.cx, s.r, s.phi0, s.da}; }

Point nearestOn(const SnapSegment& s, double z, double x) {
  if (s.arc) {
    const DrawnArc a = arcOf(s);
    const double u = std::clamp(arcFraction(a, screenAngle(s.cz, s.cx, z, x)), 0.0, 1.0);
    const DrawnPoint p = pointOnArc(a, s.phi0 + s.da * u);
    return {p.z, p.x};
  }
  const double vz = s.z1 - s.z0;
  const double vx = s.x1 - s.x0;
  const double len2 = vz * vz + vx * vx;
  if (len2 == 0) return {s.z0, s.x0};
  const double u = std::clamp(((z - s.z0) * vz + (x - s.x0) * vx) / len2, 0.0, 1.0);
  return {s.z0 + vz * u, s.x0 + vx * u};
}

bool onArc(const SnapSegment& s, double z, double x) {
  return angleOnArc(arcOf(s), screenAngle(s.cz, s.cx, z, x));
}

template <typename Emit>
void lineLine(const SnapSegment& a, const SnapSegment& b, Emit emit) {
  const double rz = a.z1 - a.z0, rx = a.x1 - a.x0;
  const double sz = b.z1 - b.z0, sx = b.x1 - b.x0;
  const double det = rz * sx - rx * sz;
  if (std::fabs(det) < 1e-9) return;
  const double qz = b.z0 - a.z0, qx = b.x0 - a.x0;
  const double t = (qz * sx - qx * sz) / det;
  const double u = (qz * rx - qx * rz) / det;
  if (t < 0 || t > 1 || u < 0 || u > 1) return;
  emit(a.z0 + t * rz, a.x0 + t * rx);
}

template <typename Emit>
void lineArc(const SnapSegment& l, const SnapSegment& c, Emit emit) {
  const double dz = l.z1 - l.z0, dx = l.x1 - l.x0;
  const double A = dz * dz + dx * dx;
  if (A < 1e-12) return;
  const double fz = l.z0 - c.cz, fx = l.x0 - c.cx;
  const double B = 2 * (fz * dz + fx * dx);
  const double C = fz * fz + fx * fx - c.r * c.r;
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  for (double t : {(-B - root) / (2 * A), (-B + root) / (2 * A)}) {
    if (t < 0 || t > 1) continue;
    const double z = l.z0 + t * dz, x = l.x0 + t * dx;
    if (onArc(c, z, x)) emit(z, x);
  }
}

template <typename Emit>
void arcArc(const SnapSegment& a, const SnapSegment& b, Emit emit) {
  const double ez = b.cz - a.cz, ex = b.cx - a.cx;
  const double d = std::hypot(ez, ex);
  if (d < 1e-9 || d > a.r + b.r || d < std::fabs(a.r - b.r)) return;
  const double along = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, a.r * a.r - along * along));
  const double mz = a.cz + along * ez / d, mx = a.cx + along * ex / d;
  const Point pts[2] = {{mz + h * ex / d, mx - h * ez / d}, {mz - h * ex / d, mx + h * ez / d}};
  for (const Point& p : pts)
    if (onArc(a, p.z, p.x) && onArc(b, p.z, p.x)) emit(p.z, p.x);
}

}  // namespace

std::optional<SnapResult> findSnap(const SnapIndex& index, double z, double x, double radius) {
  std::optional<SnapResult> best[5];
  auto compete = [&](SnapResult r) {
    std::optional<SnapResult>& slot = best[snapClass(r.type)];
    if (!slot || r.dist < slot->dist) slot = r;
  };
  const double cell = index.cell;
  const std::int64_t ci = cellOf(z, cell), cj = cellOf(x, cell);
  const double ringsWanted = std::ceil(radius / cell);
  const int n = ringsWanted >= kMaxRings ? kMaxRings : ringsWanted > 0 ? static_cast<int>(ringsWanted) : 0;
  std::vector<std::uint32_t> segs;
  for (int di = -n; di <= n; ++di) {
    for (int dj = -n; dj <= n; ++dj) {
      const CellKey key{ci + di, cj + dj};
      if (auto it = index.candGrid.find(key); it != index.candGrid.end()) {
        for (std::uint32_t k : it->second) {
          const SnapCandidate& c = index.candidates[k];
          const double d = std::hypot(c.z - z, c.x - x);
          if (d <= radius) compete({c.z, c.x, c.type, c.entityId, c.channel, c.entityType, d});
        }
      }
      if (auto it = index.segGrid.find(key); it != index.segGrid.end())
        segs.insert(segs.end(), it->second.begin(), it->second.end());
    }
  }
  segs.insert(segs.end(), index.largeSegs.begin(), index.largeSegs.end());
  std::sort(segs.begin(), segs.end());
  segs.erase(std::unique(segs.begin(), segs.end()), segs.end());

  std::vector<const SnapSegment*> near;
  for (std::uint32_t k : segs) {
    const SnapSegment& s = index.segments[k];
    const Point p = nearestOn(s, z, x);
    const double d = std::hypot(p.z - z, p.x - x);
    if (d <= radius) {
      near.push_back(&s);
      compete({p.z, p.x, SnapType::Nearest, s.entityId, s.channel, s.entityType, d});
    }
  }
  for (std::size_t i = 0; i < near.size(); ++i) {
    for (std::size_t j = i + 1; j < near.size(); ++j) {
      const SnapSegment& a = *near[i];
      const SnapSegment& b = *near[j];
      auto emit = [&](double pz, double px) {
        const double d = std::hypot(pz - z, px - x);
        if (d <= radius) compete({pz, px, SnapType::Intersection, a.entityId, a.channel, a.entityType, d});
      };
      if (!a.arc && !b.arc) lineLine(a, b, emit);
      else if (!a.arc) lineArc(a, b, emit);
      else if (!b.arc) lineArc(b, a, emit);
      else arcArc(a, b, emit);
    }
  }
  for (const auto& r : best)
    if (r) return r;
  return std::nullopt;
}

std::string describeSnap(const SnapResult& s) {
  std::string type(snapTypeName(s.type));
  type[0] = asciiUpper(type[0]);
  const char* what = s.entityType == MoveType::G0                                   ? "RAPID"
                     : (s.entityType == MoveType::G2 || s.entityType == MoveType::G3) ? "ARC"
                                                                                       : "LINE";
  return type + " · " + what;
}

Measurement makeMeasurement(DrawnPoint a, DrawnPoint b, bool live) {
  Measurement m;
  m.from = a;
  m.to = b;
  m.dz = b.z - a.z;
  m.dx = b.x - a.x;
  m.dist = std::hypot(m.dz, m.dx);
  m.angleDeg = std::atan2(m.dx, m.dz) * 180 / std::numbers::pi;
  m.live = live;
  return m;
}

MeasurementTexts measurementTexts(const Measurement& m) {
  return {jsToFixed(m.dz, 3), jsToFixed(m.dx, 3), jsToFixed(m.dist, 3), jsToFixed(m.angleDeg, 2) + "°"};
}

}  // namespace velquor::view
