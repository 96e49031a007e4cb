// Object snap: candidate points and segments of the moves or of a drawing
// overlay on a uniform grid, and the query that picks the best snap.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/view/pick.h"

namespace velquor::view {

using base::asciiUpper;
using base::jsToFixed;
using interpreter::MoveType;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180;
constexpr std::size_t kMaxSegCells = 400;
constexpr int kMaxRings = 6;
// Most segments near the pointer that are intersected with each other: the
// pairs grow with the square of their number, and past this many (a dense
// drawing under a wide radius) the nearest ones keep a query within a frame.
constexpr std::size_t kMaxPairSegments = 256;
// The cell is a 64th of the extent's diagonal, so a finite extent spans at
// most about 67 x 67 block cells; more only comes from infinite coordinates.
constexpr double kMaxBlockCells = 1 << 16;
constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

std::int64_t cellOf(double v, double cell) {
  const double k = std::floor(v / cell);
  if (!(k == k)) return 0;
  return static_cast<std::int64_t>(std::clamp(k, -4e18, 4e18));
}

// Math.round (jsRound) inlined: the build rounds every candidate twice.
double roundKey(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return v;  // 2^52 and above are whole; also NaN
  const double f = std::floor(v);
  return v - f >= 0.5 ? f + 1 : f;  // exact below 2^52; -0 and 0 are one key anyway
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

// 64 bits on every target (size_t has 32 in wasm): the table keeps the high half.
struct SeenKeyHash {
  std::uint64_t operator()(const SeenKey& k) const noexcept {
    // -0 and 0 are one key, as they are one text in the documents' key.
    const std::uint64_t a = bits(k.z);
    const std::uint64_t b = bits(k.x);
    std::uint64_t h = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL + (a << 6) + (a >> 2));
    h ^= static_cast<std::uint64_t>(k.type) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
  }
};

struct Box {
  double minZ, maxZ, minX, maxX;
};
Box boxOf(const SnapSegment& s) {
  if (s.arc) return {s.cz - s.r, s.cz + s.r, s.cx - s.r, s.cx + s.r};
  return {std::min(s.z0, s.z1), std::max(s.z0, s.z1), std::min(s.x0, s.x1), std::max(s.x0, s.x1)};
}

class Builder {
 public:
  Builder(bool dedupe, std::size_t expected) : dedupe_(dedupe) {
    index_.candidates.reserve(expected * 4);
    index_.segments.reserve(expected);
    if (dedupe_) {
      std::size_t n = 64;
      while (n < expected * 2) n *= 2;  // grows when half full
      slots_.assign(n, kEmpty);
    }
  }

  void candidate(double z, double x, SnapType type, long entity, int channel, MoveType entityType) {
    if (dedupe_) {
      const SeenKey k{type, roundKey(z * 10000), roundKey(x * 10000)};
      // A move starts where the one before it ended: that key is known without a lookup.
      const bool fresh = !(k == lastEnd_) && firstSeen(k);
      if (type == SnapType::Endpoint) lastEnd_ = k;
      if (!fresh) return;
    }
    index_.candidates.push_back({z, x, type, entity, channel, entityType});
    extend(z, x);
  }

  void line(double z0, double x0, double z1, double x1, long entity, int channel, MoveType entityType) {
    SnapSegment& s = index_.segments.emplace_back();
    s.channel = channel;
    s.entityId = entity;
    s.entityType = entityType;
    s.z0 = z0;
    s.x0 = x0;
    s.z1 = z1;
    s.x1 = x1;
  }

  void arc(const DrawnArc& a, DrawnPoint p0, DrawnPoint p1, long entity, int channel, MoveType entityType) {
    SnapSegment& s = index_.segments.emplace_back();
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
    const Box b = boxOf(s);
    extend(b.minZ, b.minX);
    extend(b.maxZ, b.maxX);
  }

  // Squares about as wide as a typical segment: a long cut listed in every
  // cell it covers would cost the build one entry per cell.
  std::uint32_t segmentStep(double cell) const {
    double sum = 0;
    std::size_t counted = 0;
    for (const SnapSegment& s : index_.segments) {
      const Box b = boxOf(s);
      const double a = ((b.maxZ - b.minZ) / cell + 1) * ((b.maxX - b.minX) / cell + 1);
      if (!(a <= static_cast<double>(kMaxSegCells))) continue;
      sum += a;
      ++counted;
    }
    if (counted == 0) return 1;
    return static_cast<std::uint32_t>(std::clamp(std::sqrt(sum / static_cast<double>(counted)), 1.0, 4.0));
  }

  SnapIndex finish() {
    // Freed before the grids are laid out so they can reuse its memory: in
    // the browser a first build spends much of its time faulting in new pages.
    std::vector<std::uint64_t>().swap(slots_);
    SnapIndex& ix = index_;
    ix.cell = 0.5;
    if (minZ_ <= maxZ_) {
      const double c = std::hypot(maxZ_ - minZ_, maxX_ - minX_) / 64;
      if (c > 0.5) ix.cell = c;  // also keeps a non-finite extent at 0.5
    }
    const double cell = ix.cell;
    // The block: the extent's cells and one more on each side, for line ends
    // that differ from their kept copy by less than the dedupe step.
    SnapGrid block;
    if (minZ_ <= maxZ_) {
      const std::int64_t i0 = cellOf(minZ_, cell), i1 = cellOf(maxZ_, cell);
      const std::int64_t j0 = cellOf(minX_, cell), j1 = cellOf(maxX_, cell);
      const double ni = static_cast<double>(i1) - static_cast<double>(i0) + 3;
      const double nj = static_cast<double>(j1) - static_cast<double>(j0) + 3;
      if (ni * nj <= kMaxBlockCells) {
        block.i0 = i0 - 1;
        block.j0 = j0 - 1;
        block.ni = static_cast<std::uint32_t>(ni);
        block.nj = static_cast<std::uint32_t>(nj);
      }
    }
    const std::uint32_t cells = block.ni * block.nj;
    auto blockCell = [&](std::int64_t i, std::int64_t j) {
      const std::uint64_t di = static_cast<std::uint64_t>(i - block.i0), dj = static_cast<std::uint64_t>(j - block.j0);
      if (di >= block.ni || dj >= block.nj) return kNoCell;
      return static_cast<std::uint32_t>(di * block.nj + dj);
    };
    // Counts per cell become running sums (each cell's end); filling from the
    // last entry back leaves each cell's entries in increasing order and its
    // offset at its start.
    auto sums = [](SnapGrid& g, std::uint32_t cells) {
      std::uint32_t total = 0;
      for (std::uint32_t c = 0; c < cells; ++c) g.offsets[c] = total += g.offsets[c];
      g.offsets[cells] = total;
      g.entries.resize(total);
    };

    SnapGrid& cg = ix.candGrid;
    cg.i0 = block.i0, cg.j0 = block.j0, cg.ni = block.ni, cg.nj = block.nj;
    cg.offsets.assign(cells + 1, 0);
    const std::uint32_t nc = static_cast<std::uint32_t>(ix.candidates.size());
    std::vector<std::uint32_t> where(nc);
    for (std::uint32_t k = 0; k < nc; ++k) {
      const SnapCandidate& c = ix.candidates[k];
      const std::int64_t i = cellOf(c.z, cell), j = cellOf(c.x, cell);
      const std::uint32_t at = blockCell(i, j);
      where[k] = at;
      if (at != kNoCell) ++cg.offsets[at];
      else cg.outside[{i, j}].push_back(k);
    }
    sums(cg, cells);
    for (std::uint32_t k = nc; k-- > 0;)
      if (where[k] != kNoCell) cg.entries[--cg.offsets[where[k]]] = k;
    std::vector<std::uint32_t>().swap(where);

    // A segment's squares: a rectangle from its first one (none when no
    // cell of it lies in the block).
    struct Span {
      std::uint32_t first = 0;
      std::uint16_t rows = 0;
      std::uint16_t cols = 0;
    };
    SnapGrid& sg = ix.segGrid;
    sg.i0 = block.i0, sg.j0 = block.j0, sg.ni = block.ni, sg.nj = block.nj;
    sg.step = segmentStep(cell);
    const std::uint32_t step = sg.step, squares = sg.squaresI() * sg.squaresJ(), sj = sg.squaresJ();
    sg.offsets.assign(squares + 1, 0);
    std::uint32_t* off = sg.offsets.data();
    const std::uint32_t ns = static_cast<std::uint32_t>(ix.segments.size());
    std::vector<Span> spans(ns);
    const std::int64_t lastI = block.i0 + static_cast<std::int64_t>(block.ni) - 1;
    const std::int64_t lastJ = block.j0 + static_cast<std::int64_t>(block.nj) - 1;
    for (std::uint32_t k = 0; k < ns; ++k) {
      const Box b = boxOf(ix.segments[k]);
      const std::int64_t i0 = cellOf(b.minZ, cell), i1 = cellOf(b.maxZ, cell);
      const std::int64_t j0 = cellOf(b.minX, cell), j1 = cellOf(b.maxX, cell);
      const double n = (static_cast<double>(i1) - static_cast<double>(i0) + 1) *
                       (static_cast<double>(j1) - static_cast<double>(j0) + 1);
      if (!(n <= static_cast<double>(kMaxSegCells))) {
        ix.largeSegs.push_back(k);
        continue;
      }
      if (i0 > i1 || j0 > j1) continue;  // a negative radius turns the box inside out: no cells
      const std::int64_t ci0 = std::max(i0, block.i0), ci1 = std::min(i1, lastI);
      const std::int64_t cj0 = std::max(j0, block.j0), cj1 = std::min(j1, lastJ);
      if (ci0 <= ci1 && cj0 <= cj1) {
        const auto si0 = static_cast<std::uint32_t>(ci0 - block.i0) / step, si1 = static_cast<std::uint32_t>(ci1 - block.i0) / step;
        const auto sj0 = static_cast<std::uint32_t>(cj0 - block.j0) / step, sj1 = static_cast<std::uint32_t>(cj1 - block.j0) / step;
        Span& r = spans[k];
        r.first = si0 * sj + sj0;
        r.rows = static_cast<std::uint16_t>(si1 - si0 + 1);
        r.cols = static_cast<std::uint16_t>(sj1 - sj0 + 1);
        for (std::uint32_t i = 0; i < r.rows; ++i) {
          std::uint32_t* row = off + r.first + i * sj;
          for (std::uint32_t j = 0; j < r.cols; ++j) ++row[j];
        }
        if (ci0 == i0 && ci1 == i1 && cj0 == j0 && cj1 == j1) continue;
      }
      // Cells beyond the block (only through coordinates that are not finite).
      for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j)
          if (!block.inBlock(i, j)) sg.outside[{i, j}].push_back(k);
    }
    sums(sg, squares);
    std::uint32_t* const out = sg.entries.data();
    for (std::uint32_t k = ns; k-- > 0;) {
      const Span& r = spans[k];
      for (std::uint32_t i = 0; i < r.rows; ++i) {
        std::uint32_t* row = off + r.first + i * sj;
        for (std::uint32_t j = 0; j < r.cols; ++j) out[--row[j]] = k;
      }
    }
    return std::move(index_);
  }

 private:
  void extend(double z, double x) {
    minZ_ = std::min(minZ_, z);
    maxZ_ = std::max(maxZ_, z);
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
  }

  // Open addressing over the candidates kept so far: a node-based set spends
  // most of the build in the allocator on programs with tens of thousands of
  // moves. A slot holds a candidate's number and the high half of its key's
  // hash, so a probe reads the candidate only when the halves agree.
  static SeenKey keyOf(const SnapCandidate& c) { return {c.type, roundKey(c.z * 10000), roundKey(c.x * 10000)}; }
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  bool firstSeen(const SeenKey& k) {
    const std::size_t kept = index_.candidates.size();
    if (kept * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = SeenKeyHash()(k);
    const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint64_t at = slots_[i];
      if (at == kEmpty) {
        slots_[i] = tag | kept;
        return true;
      }
      if ((at & 0xFFFFFFFF00000000ULL) == tag && keyOf(index_.candidates[at & 0xFFFFFFFFu]) == k) return false;
    }
  }
  void grow() {
    std::vector<std::uint64_t> next(slots_.size() * 2, kEmpty);
    const std::size_t mask = next.size() - 1;
    for (std::uint32_t k = 0; k < index_.candidates.size(); ++k) {
      const std::uint64_t h = SeenKeyHash()(keyOf(index_.candidates[k]));
      std::size_t i = h & mask;
      while (next[i] != kEmpty) i = (i + 1) & mask;
      next[i] = (h & 0xFFFFFFFF00000000ULL) | k;
    }
    slots_ = std::move(next);
  }

  bool dedupe_;
  SeenKey lastEnd_{SnapType::Endpoint, std::numeric_limits<double>::quiet_NaN(), 0};  // equal to no key
  SnapIndex index_;
  std::vector<std::uint64_t> slots_;
  double minZ_ = std::numeric_limits<double>::infinity(), maxZ_ = -minZ_, minX_ = minZ_, maxX_ = -minZ_;
};

// The quadrant angles with their cosine and sine, taken from the same library
// calls as pointOnArc makes (not folded by the compiler), so the points come
// out the same to the last bit at a fraction of the cost.
struct Quadrant {
  double phi, cos, sin;
};
const std::array<Quadrant, 4>& quadrants() {
  static const std::array<Quadrant, 4> q = [] {
    volatile double angles[4] = {0.0, std::numbers::pi / 2, std::numbers::pi, -std::numbers::pi / 2};
    std::array<Quadrant, 4> out{};
    for (int n = 0; n < 4; ++n) {
      const double phi = angles[n];
      out[n] = {phi, std::cos(phi), std::sin(phi)};
    }
    return out;
  }();
  return q;
}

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
      for (const Quadrant& q : quadrants()) {
        if (!angleOnArc(*a, q.phi)) continue;
        // pointOnArc(*a, q.phi) with its cosine and sine known
        b.candidate(a->cz + a->r * q.cos, a->cx - a->r * q.sin, SnapType::Quadrant, i, channel, m.type);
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

// The exact shape of a segment, so coincident copies are found as one: its
// nine numbers, z0 to da, lie one after another.
static_assert(offsetof(SnapSegment, da) == offsetof(SnapSegment, z0) + 8 * sizeof(double));
bool sameShape(const SnapSegment& a, const SnapSegment& b) {
  return a.arc == b.arc && std::memcmp(&a.z0, &b.z0, 9 * sizeof(double)) == 0;
}
std::uint64_t shapeHash(const SnapSegment& s) {
  std::uint64_t words[9];
  std::memcpy(words, &s.z0, sizeof words);
  std::uint64_t h = s.arc ? 0x9E3779B97F4A7C15ULL : 0;
  for (std::uint64_t u : words) {
    h ^= u + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
    h *= 0x94D049BB133111EBULL;
  }
  return h ^ (h >> 29);
}

// The segments of `near` (in index order, with their distances) that take
// part in the pairs. A coincident copy meets the other segments only where
// the first copy does, and itself nowhere (no crossing of two equal lines or
// two circles about one centre), so only the first copy stays: the pairs of
// a loop that draws one move a hundred thousand times are those of one
// move. Past kMaxPairSegments only the nearest stay, in index order.
void boundPairSegments(std::vector<const SnapSegment*>& near, std::vector<double>& dist) {
  if (near.size() <= kMaxPairSegments / 4) return;
  // Open addressing over positions in `near`: one probe a segment mostly.
  thread_local std::vector<std::uint32_t> table;
  std::size_t cap = 1;
  while (cap < near.size() * 2) cap <<= 1;
  table.assign(cap, UINT32_MAX);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < near.size(); ++i) {
    const SnapSegment& s = *near[i];
    // Copies drawn one after another are the common case: no probe.
    if (kept > 0 && sameShape(*near[kept - 1], s)) continue;
    bool copy = false;
    for (std::size_t h = shapeHash(s) & (cap - 1);; h = (h + 1) & (cap - 1)) {
      if (table[h] == UINT32_MAX) {
        table[h] = static_cast<std::uint32_t>(kept);
        break;
      }
      if (sameShape(*near[table[h]], s)) {
        copy = true;
        break;
      }
    }
    if (copy) continue;
    near[kept] = near[i];
    dist[kept++] = dist[i];
  }
  near.resize(kept);
  dist.resize(kept);
  if (near.size() <= kMaxPairSegments) return;
  thread_local std::vector<std::uint32_t> order;
  order.resize(near.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  auto closer = [&](std::uint32_t a, std::uint32_t b) { return dist[a] < dist[b] || (dist[a] == dist[b] && a < b); };
  std::nth_element(order.begin(), order.begin() + kMaxPairSegments, order.end(), closer);
  order.resize(kMaxPairSegments);
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) {
    near[i] = near[order[i]];
    dist[i] = dist[order[i]];
  }
  near.resize(kMaxPairSegments);
  dist.resize(kMaxPairSegments);
}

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

// `near` says whether a point is close enough to be worth the arc test: the
// angle costs an atan2, the distance test a few subtractions.
template <typename Near, typename Emit>
void lineLine(const SnapSegment& a, const SnapSegment& b, Near, Emit emit) {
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

template <typename Near, typename Emit>
void lineArc(const SnapSegment& l, const SnapSegment& c, Near near, Emit emit) {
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
    if (near(z, x) && onArc(c, z, x)) emit(z, x);
  }
}

template <typename Near, typename Emit>
void arcArc(const SnapSegment& a, const SnapSegment& b, Near near, Emit emit) {
  const double ez = b.cz - a.cz, ex = b.cx - a.cx;
  const double d = std::hypot(ez, ex);
  if (d < 1e-9 || d > a.r + b.r || d < std::fabs(a.r - b.r)) return;
  const double along = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, a.r * a.r - along * along));
  const double mz = a.cz + along * ez / d, mx = a.cx + along * ex / d;
  const Point pts[2] = {{mz + h * ex / d, mx - h * ez / d}, {mz - h * ex / d, mx + h * ez / d}};
  for (const Point& p : pts)
    if (near(p.z, p.x) && onArc(a, p.z, p.x) && onArc(b, p.z, p.x)) emit(p.z, p.x);
}

}  // namespace

std::span<const std::uint32_t> SnapGrid::at(std::int64_t i, std::int64_t j) const {
  if (inBlock(i, j))
    return square(static_cast<std::uint32_t>(i - i0) / step, static_cast<std::uint32_t>(j - j0) / step);
  if (outside.empty()) return {};
  const auto it = outside.find({i, j});
  if (it == outside.end()) return {};
  return it->second;
}

std::optional<SnapResult> findSnap(const SnapIndex& index, double z, double x, double radius) {
  std::optional<SnapResult> best[5];
  auto compete = [&](SnapResult r) {
    std::optional<SnapResult>& slot = best[snapClass(r.type)];
    if (!slot || r.dist < slot->dist) slot = r;
  };
  // hypot(a, b) is never below |a| or |b| (less a rounding step, hence the
  // slack), so a point farther than the radius along either axis is out
  // without computing its distance.
  const double reach = radius * (1 + 1e-12);
  auto outOfReach = [&](double pz, double px) { return std::fabs(pz - z) > reach || std::fabs(px - x) > reach; };
  // The nearest point of a segment lies in its box, give or take a rounding
  // step of the line's end (an arc's point stays inside), so a box farther
  // off than the radius along an axis has no point within it. The slack is
  // far above any rounding; a box that is not finite is never skipped.
  auto boxOutOfReach = [&](const SnapSegment& s) {
    // Sorted again: a negative radius turns an arc's box inside out.
    const Box b = boxOf(s);
    const double z0 = std::min(b.minZ, b.maxZ), z1 = std::max(b.minZ, b.maxZ);
    const double x0 = std::min(b.minX, b.maxX), x1 = std::max(b.minX, b.maxX);
    const double tz = reach + 1e-9 * (std::fabs(z0) + std::fabs(z1) + std::fabs(z));
    const double tx = reach + 1e-9 * (std::fabs(x0) + std::fabs(x1) + std::fabs(x));
    return z0 - z > tz || z - z1 > tz || x0 - x > tx || x - x1 > tx;
  };
  const double cell = index.cell;
  const std::int64_t ci = cellOf(z, cell), cj = cellOf(x, cell);
  const double ringsWanted = std::ceil(radius / cell);
  const int n = ringsWanted >= kMaxRings ? kMaxRings : ringsWanted > 0 ? static_cast<int>(ringsWanted) : 0;
  // Kept between calls: the pointer asks on every move of the mouse.
  thread_local std::vector<std::uint32_t> segs;
  thread_local std::vector<const SnapSegment*> near;
  thread_local std::vector<double> nearDist;
  segs.clear();
  near.clear();
  nearDist.clear();
  for (int di = -n; di <= n; ++di) {
    for (int dj = -n; dj <= n; ++dj) {
      for (std::uint32_t k : index.candGrid.at(ci + di, cj + dj)) {
        const SnapCandidate& c = index.candidates[k];
        if (outOfReach(c.z, c.x)) continue;
        const double d = std::hypot(c.z - z, c.x - x);
        if (d <= radius) compete({c.z, c.x, c.type, c.entityId, c.channel, c.entityType, d});
      }
    }
  }
  // Segments whose cells meet the query's: their squares may hold others.
  // A segment lies in every square its box meets (a large circle in all of
  // them), so each is looked at once: `seen` marks the ones looked at,
  // `taken` the ones kept, read back in index order.
  const std::int64_t wi0 = ci - n, wi1 = ci + n, wj0 = cj - n, wj1 = cj + n;
  thread_local std::vector<std::uint64_t> seen, taken;
  const std::size_t words = (index.segments.size() + 63) / 64;
  seen.assign(words, 0);
  taken.assign(words, 0);
  auto take = [&](std::uint32_t k) {
    std::uint64_t& w = seen[k >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (k & 63);
    if (w & bit) return;
    w |= bit;
    const SnapSegment& s = index.segments[k];
    if (boxOutOfReach(s)) return;
    const Box b = boxOf(s);
    if (cellOf(b.minZ, cell) <= wi1 && cellOf(b.maxZ, cell) >= wi0 && cellOf(b.minX, cell) <= wj1 &&
        cellOf(b.maxX, cell) >= wj0)
      taken[k >> 6] |= bit;
  };
  const SnapGrid& sg = index.segGrid;
  const std::int64_t li0 = std::max(wi0, sg.i0), li1 = std::min(wi1, sg.i0 + static_cast<std::int64_t>(sg.ni) - 1);
  const std::int64_t lj0 = std::max(wj0, sg.j0), lj1 = std::min(wj1, sg.j0 + static_cast<std::int64_t>(sg.nj) - 1);
  if (li0 <= li1 && lj0 <= lj1) {
    const auto si1 = static_cast<std::uint32_t>(li1 - sg.i0) / sg.step, sj1 = static_cast<std::uint32_t>(lj1 - sg.j0) / sg.step;
    for (std::uint32_t si = static_cast<std::uint32_t>(li0 - sg.i0) / sg.step; si <= si1; ++si)
      for (std::uint32_t sj = static_cast<std::uint32_t>(lj0 - sg.j0) / sg.step; sj <= sj1; ++sj)
        for (std::uint32_t k : sg.square(si, sj)) take(k);
  }
  if (!sg.outside.empty())
    for (std::int64_t i = wi0; i <= wi1; ++i)
      for (std::int64_t j = wj0; j <= wj1; ++j)
        if (!sg.inBlock(i, j))
          if (const auto it = sg.outside.find({i, j}); it != sg.outside.end())
            for (std::uint32_t k : it->second) take(k);
  for (std::uint32_t k : index.largeSegs)
    if (!boxOutOfReach(index.segments[k])) taken[k >> 6] |= std::uint64_t{1} << (k & 63);
  for (std::size_t w = 0; w < words; ++w)
    for (std::uint64_t t = taken[w]; t; t &= t - 1)
      segs.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(t))));

  for (std::uint32_t k : segs) {
    const SnapSegment& s = index.segments[k];
    const Point p = nearestOn(s, z, x);
    if (outOfReach(p.z, p.x)) continue;
    const double d = std::hypot(p.z - z, p.x - x);
    if (d <= radius) {
      near.push_back(&s);
      nearDist.push_back(d);
      compete({p.z, p.x, SnapType::Nearest, s.entityId, s.channel, s.entityType, d});
    }
  }
  boundPairSegments(near, nearDist);
  for (std::size_t i = 0; i < near.size(); ++i) {
    for (std::size_t j = i + 1; j < near.size(); ++j) {
      const SnapSegment& a = *near[i];
      const SnapSegment& b = *near[j];
      auto emit = [&](double pz, double px) {
        if (outOfReach(pz, px)) return;
        const double d = std::hypot(pz - z, px - x);
        if (d <= radius) compete({pz, px, SnapType::Intersection, a.entityId, a.channel, a.entityType, d});
      };
      auto within = [&](double pz, double px) { return !outOfReach(pz, px); };
      if (!a.arc && !b.arc) lineLine(a, b, within, emit);
      else if (!a.arc) lineArc(a, b, within, emit);
      else if (!b.arc) lineArc(b, a, within, emit);
      else arcArc(a, b, within, emit);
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
