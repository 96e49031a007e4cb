// Offsets of a contour chain: one segment per element, then the joins that
// trim, round or link neighbouring offsets; the intersections they use.
#include <cmath>
#include <numbers>

#include "velquor/drawing/compensation.h"
#include "velquor/drawing/contour.h"

namespace velquor::drawing {
namespace {

// Builds a path beside a contour chain in the Z-X plane. The elements are first shifted one by
// one, along a normal or, with tip factors, by an amount that depends on their direction.
// Neighbours are then joined from front to back: the current segment gets its end and the next one
// its start, then the next becomes the current one. Arcs hold centre, radius, start angle and
// signed sweep beside their end points, so both forms have to change together.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

double cross(double az, double ax, double bz, double bx) { return az * bx - ax * bz; }

OffsetSegment lineSeg(double z0, double x0, double z1, double x1, bool synthetic = false) {
  OffsetSegment s;
  s.kind = SegmentKind::Line;
  s.z0 = z0;
  s.x0 = x0;
  s.z1 = z1;
  s.x1 = x1;
  s.isSynthetic = synthetic;
  return s;
}

OffsetSegment arcSeg(double cz, double cx, double r, CwRadians phi0, CwRadians da, bool acw) {
  OffsetSegment s;
  s.kind = SegmentKind::Arc;
  s.cz = cz;
  s.cx = cx;
  s.r = r;
  s.phi0 = phi0;
  s.da = da;
  s.acw = acw;
  const ContourPoint a = pointOnArc(cz, cx, r, phi0);
  const ContourPoint b = pointOnArc(cz, cx, r, CwRadians{phi0.value + da.value});
  s.z0 = a.z;
  s.x0 = a.x;
  s.z1 = b.z;
  s.x1 = b.x;
  return s;
}

// Swaps a sweep beyond a half turn for the rest of the circle run the other way: 3.5 becomes 3.5 -
// 6.283 = -2.783. The end points and acw stay as they are.
void shortenSweep(OffsetSegment& s, bool shortSweep) {
  if (shortSweep && std::fabs(s.da.value) > kPi) s.da.value -= (s.da.value > 0 ? 1 : -1) * kTwoPi;
}

void setEnd(OffsetSegment& s, ContourPoint p, bool shortSweep) {
  s.z1 = p.z;
  s.x1 = p.x;
  if (s.kind == SegmentKind::Arc) {
    s.da = signedSweep(s.phi0, angleOf(s.cz, s.cx, p.z, p.x), s.acw);
    shortenSweep(s, shortSweep);
  }
}

// The sweep is measured again from the new phi0 to the stored end. In offsetContour this runs
// before setEnd reaches the same segment, which then measures from the trimmed phi0.
void setStart(OffsetSegment& s, ContourPoint p, bool shortSweep) {
  s.z0 = p.z;
  s.x0 = p.x;
  if (s.kind == SegmentKind::Arc) {
    s.phi0 = angleOf(s.cz, s.cx, p.z, p.x);
    s.da = signedSweep(s.phi0, angleOf(s.cz, s.cx, s.z1, s.x1), s.acw);
    shortenSweep(s, shortSweep);
  }
}

// Lines by their own parameters, both within [lo, hi]; the point on a.
std::optional<ContourPoint> intersectLines(const OffsetSegment& a, const OffsetSegment& b, double lo, double hi) {
  const double dz1 = a.z1 - a.z0, dx1 = a.x1 - a.x0;
  const double dz2 = b.z1 - b.z0, dx2 = b.x1 - b.x0;
  const double den = cross(dz1, dx1, dz2, dx2);
  // den is the product of both lengths and the sine of the angle between them, so parallel lines
  // and zero-length placeholders stop here, before the division.
  if (std::fabs(den) < 1e-12) return std::nullopt;
  const double wz = b.z0 - a.z0, wx = b.x0 - a.x0;
  const double s = cross(wz, wx, dz2, dx2) / den;
  const double t = cross(wz, wx, dz1, dx1) / den;
  // s and t are fractions of each line's own length: with limits -0.01 and 1.01, a line of length
  // 10 may be overshot by 0.1 at either end.
  if (s < lo || s > hi || t < lo || t > hi) return std::nullopt;
  return ContourPoint{a.z0 + s * dz1, a.x0 + s * dx1};
}

// The limits bind only a pair of lines. Once an arc takes part, the called function's own window
// on the arc position decides, and a line counts as endless.
std::optional<ContourPoint> intersectAny(const OffsetSegment& a, const OffsetSegment& b, double lineLo,
                                         double lineHi) {
  const bool al = a.kind == SegmentKind::Line, bl = b.kind == SegmentKind::Line;
  if (al && bl) return intersectLines(a, b, lineLo, lineHi);
  if (al) return intersectLineArc(a, b);
  if (bl) return intersectLineArc(b, a);
  return intersectArcs(a, b);
}

double dist(double az, double ax, double bz, double bx) { return std::hypot(az - bz, ax - bx); }

// Rounding arc about the contour corner c from a to b.
OffsetSegment roundingArc(ContourPoint c, double r, ContourPoint a, ContourPoint b, bool acw) {
  const CwRadians p0 = angleOf(c.z, c.x, a.z, a.x);
  const CwRadians p1 = angleOf(c.z, c.x, b.z, b.x);
  OffsetSegment s = arcSeg(c.z, c.x, r, p0, signedSweep(p0, p1, acw), acw);
  // The arc runs exactly between the two offset ends.
  s.z0 = a.z;
  s.x0 = a.x;
  s.z1 = b.z;
  s.x1 = b.x;
  return s;
}

// Gives one segment per element, so that index i still matches the corner chain[i].end when
// joining; an element that vanishes becomes a zero-length line instead of being dropped.
OffsetSegment offsetElement(const ContourElement& e, double d, double xSign, double zSign, const TipFactors* tip) {
  if (e.type == ElementType::Line) {
    const double vz = e.end.z - e.start.z, vx = e.end.x - e.start.x;
    const double len = std::hypot(vz, vx);
    const double L = len > 0 ? len : 1e-9;
    const double dirZ = vz / L, dirX = vx / L;
    if (!tip) {
      const Normal n = normalFor(dirZ, dirX, xSign, zSign);
      return lineSeg(e.start.z + d * n.pz, e.start.x + d * n.px, e.end.z + d * n.pz, e.end.x + d * n.px);
    }
    const Normal n = normalFor(dirZ, dirX, xSign, tip->zFacing);
    // n and dir are perpendicular unit vectors, so u along n plus m along dir equals d * (n - T),
    // with T = (zFacing, xParallel). For T = (-1, 1), n = (0.707, 0.707) and dir = (0.707,
    // -0.707), u is d, m is 1.414 d and the shift is (1.707 d, -0.293 d).
    const double u = d * (1 - n.pz * tip->zFacing - n.px * tip->xParallel);
    double m = d * (-tip->zFacing * dirZ - tip->xParallel * dirX);
    // On a line along Z or X, m would only slide the ends along the line itself, so it is dropped.
    if (std::fabs(dirZ) < 1e-9 || std::fabs(dirX) < 1e-9) m = 0;
    const double sz = u * n.pz + m * dirZ, sx = u * n.px + m * dirX;
    return lineSeg(e.start.z + sz, e.start.x + sx, e.end.z + sz, e.end.x + sx);
  }
  const double cz = e.center.z, cx = e.center.x, r = e.radius;
  const CwRadians phi0 = angleOf(cz, cx, e.start.z, e.start.x);
  const CwRadians phi1 = angleOf(cz, cx, e.end.z, e.end.x);
  const CwRadians da = signedSweep(phi0, phi1, e.acw);
  // The middle of the sweep tells which way the arc bulges; the end points alone fit two arcs.
  const double midX = cx - r * std::sin(phi0.value + da.value / 2);
  if (!tip) {
    const bool convex = midX > cx;
    const double nr = convex ? r + d : r - d;
    // The offset has used up the radius: what remains is the start point, moved by d along the
    // normal there.
    if (nr <= 0) {
      const Normal n = normalFor(-(e.start.x - cx) / r, (e.start.z - cz) / r, xSign, zSign);
      const double z = e.start.z + d * n.pz, x = e.start.x + d * n.px;
      return lineSeg(z, x, z, x);
    }
    return arcSeg(cz, cx, nr, phi0, da, e.acw);
  }
  const double ncz = cz - d * tip->zFacing, ncx = cx - d * tip->xParallel;
  const bool convex = tip->xParallel > 0 ? midX > cx : midX < cx;
  const double nr = convex ? r + d : r - d;
  if (std::fabs(da.value) > kPi) {
    // A tip path cannot follow a sweep beyond a half turn: leave a
    // placeholder for the neighbours to join around.
    const ContourPoint p = pointOnArc(ncz, ncx, std::max(0.0, nr), phi0);
    return lineSeg(p.z, p.x, p.z, p.x, true);
  }
  if (nr <= 0) return lineSeg(ncz, ncx, ncz, ncx, true);
  return arcSeg(ncz, ncx, nr, phi0, da, e.acw);
}

}  // namespace

// Angle 0 points to +Z and a quarter turn to -X, hence cx - x. pointOnArc subtracts the sine for
// the same reason; the two have to change together.
CwRadians angleOf(double cz, double cx, double z, double x) { return {std::atan2(cx - x, z - cz)}; }

ContourPoint pointOnArc(double cz, double cx, double r, CwRadians phi) {
  return {cz + r * std::cos(phi.value), cx - r * std::sin(phi.value)};
}

// Expects angles from angleOf, so one added turn is enough. From 3 to -3 the difference is -6:
// without acw it becomes 0.283, with acw it stays -6. Equal angles give 0, not a full circle.
CwRadians signedSweep(CwRadians phi0, CwRadians phi1, bool acw) {
  double d = phi1.value - phi0.value;
  if (!acw && d < 0) d += kTwoPi;
  if (acw && d > 0) d -= kTwoPi;
  return {d};
}

double arcSweepParam(CwRadians phi0, CwRadians da, CwRadians phi) {
  if (std::fabs(da.value) < 1e-12) return 0;
  double n = phi.value - phi0.value;
  if (!std::isfinite(n)) return n;
  if (da.value >= 0) {
    n = std::fmod(n, kTwoPi);
    if (n < 0) n += kTwoPi;
  } else {
    n = std::fmod(n, kTwoPi);
    if (n > 0) n -= kTwoPi;
  }
  const double c1 = n / da.value;
  const double c2 = (da.value >= 0 ? n - kTwoPi : n + kTwoPi) / da.value;
  auto outside = [](double c) { return c < 0 ? -c : (c > 1 ? c - 1 : 0); };
  return outside(c2) < outside(c1) ? c2 : c1;
}

// Of the two perpendiculars, takes the one whose X part has the sign of xSign, whichever way the
// line runs. Only for a line along X does zSign choose, by the Z part.
Normal normalFor(double dirZ, double dirX, double xSign, double zSign) {
  if (xSign * -dirZ > 1e-12) return {dirX, -dirZ};
  if (xSign * dirZ > 1e-12) return {-dirX, dirZ};
  if (zSign * dirX > 0) return {dirX, -dirZ};
  if (zSign * -dirX > 0) return {-dirX, dirZ};
  return {0, xSign};
}

std::optional<ContourPoint> intersectLineArc(const OffsetSegment& line, const OffsetSegment& arc) {
  const double dz = line.z1 - line.z0, dx = line.x1 - line.x0;
  const double dd = dz * dz + dx * dx;
  if (dd < 1e-12) return std::nullopt;
  // Unit direction, so the discriminant's tolerance means the same at every
  // line length: a tangent touch that rounding pushed just apart still meets.
  const double len = std::sqrt(dd);
  const double uz = dz / len, ux = dx / len;
  const double fz = line.z0 - arc.cz, fx = line.x0 - arc.cx;
  const double b = fz * uz + fx * ux;
  const double c = fz * fz + fx * fx - arc.r * arc.r;
  double disc = b * b - c;
  if (disc < 0) {
    if (disc < -1e-9 * std::max(arc.r * arc.r, 1.0)) return std::nullopt;
    disc = 0;
  }
  const double sq = std::sqrt(disc);
  const double roots[2] = {-b - sq, -b + sq};
  const double mz = (line.z0 + line.z1) / 2, mx = (line.x0 + line.x1) / 2;
  std::optional<ContourPoint> best;
  double bestD = 0;
  for (double t : roots) {
    const ContourPoint p{line.z0 + t * uz, line.x0 + t * ux};
    const double pos = arcSweepParam(arc.phi0, arc.da, angleOf(arc.cz, arc.cx, p.z, p.x));
    // Half a sweep of slack at each end lets an arc be lengthened to meet its neighbour, not just
    // cut back.
    if (pos < -0.5 || pos > 1.5) continue;
    const double d = dist(p.z, p.x, mz, mx);
    if (!best || d < bestD) {
      best = p;
      bestD = d;
    }
  }
  return best;
}

std::optional<ContourPoint> intersectArcs(const OffsetSegment& a, const OffsetSegment& b) {
  const double d = dist(a.cz, a.cx, b.cz, b.cx);
  if (d < 1e-9 || d > a.r + b.r + 1e-6 || d < std::fabs(a.r - b.r) - 1e-6) return std::nullopt;
  // l runs from a's centre to the common chord and h is half that chord: radii 5 and 5 with
  // centres 6 apart give l = 3 and h = 4.
  const double l = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, a.r * a.r - l * l));
  const double ez = (b.cz - a.cz) / d, ex = (b.cx - a.cx) / d;
  const double bz = a.cz + l * ez, bx = a.cx + l * ex;
  const ContourPoint pts[2] = {{bz - h * ex, bx + h * ez}, {bz + h * ex, bx - h * ez}};
  const double mz = (a.z0 + a.z1) / 2, mx = (a.x0 + a.x1) / 2;
  std::optional<ContourPoint> best;
  double bestD = 0;
  for (const ContourPoint& p : pts) {
    const double pa = arcSweepParam(a.phi0, a.da, angleOf(a.cz, a.cx, p.z, p.x));
    const double pb = arcSweepParam(b.phi0, b.da, angleOf(b.cz, b.cx, p.z, p.x));
    if (pa < -0.5 || pa > 1.5 || pb < -0.5 || pb > 1.5) continue;
    const double dd = dist(p.z, p.x, mz, mx);
    if (!best || dd < bestD) {
      best = p;
      bestD = dd;
    }
  }
  return best;
}

// Wider than the trimming test: a line may be extended by up to two of its own lengths past its
// end.
std::optional<ContourPoint> intersectSegments(const OffsetSegment& a, const OffsetSegment& b) {
  return intersectAny(a, b, -0.05, 3);
}

std::vector<OffsetSegment> offsetContour(const ContourChain& chain, double distance, double xSign, double zSign,
                                         bool gapMode, const TipFactors* tip, bool shortSweep) {
  std::vector<OffsetSegment> segs;
  segs.reserve(chain.size());
  for (const ContourElement& e : chain) segs.push_back(offsetElement(e, distance, xSign, zSign, tip));
  if (segs.size() <= 1) return segs;

  std::vector<OffsetSegment> out;
  out.reserve(segs.size() * 2);
  OffsetSegment n = segs[0];
  // The order of the tests matters: a crossing within the segments trims both, ends that already
  // touch are left alone, and only a real gap is extended, rounded or linked.
  for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
    OffsetSegment l = segs[i + 1];
    auto link = [&] { out.push_back(lineSeg(n.z1, n.x1, l.z0, l.x0, n.isSynthetic)); };
    if (auto p = intersectAny(n, l, -0.01, 1.01)) {
      setEnd(n, *p, shortSweep);
      setStart(l, *p, shortSweep);
      out.push_back(n);
    } else if (dist(n.z1, n.x1, l.z0, l.x0) <= 1e-6) {
      out.push_back(n);
    } else if (gapMode) {
      if (auto q = intersectSegments(n, l)) {
        setEnd(n, *q, shortSweep);
        setStart(l, *q, shortSweep);
        out.push_back(n);
      } else {
        out.push_back(n);
        link();
      }
    } else if (distance > 1e-9) {
      const ContourPoint C = chain[i].end;
      // The sign gives the way round C: from (0, 1) to (1, 0) it is -1, so acw is false and the
      // sweep +90 degrees. Near 0 both ends lie in line with C and the sign decides nothing.
      const double cr = cross(n.z1 - C.z, n.x1 - C.x, l.z0 - C.z, l.x0 - C.x);
      if (std::fabs(cr) > 1e-12) {
        out.push_back(n);
        out.push_back(roundingArc(C, distance, {n.z1, n.x1}, {l.z0, l.x0}, cr > 0));
      } else if (auto q = intersectSegments(n, l)) {
        if (n.kind == SegmentKind::Line) setEnd(n, *q, shortSweep);
        if (l.kind == SegmentKind::Line) setStart(l, *q, shortSweep);
        out.push_back(n);
      } else if (n.kind == SegmentKind::Line) {
        const double vz = n.z1 - n.z0, vx = n.x1 - n.x0;
        const double len = std::hypot(vz, vx);
        const double uz = len > 0 ? vz / len : 0, ux = len > 0 ? vx / len : 0;
        const ContourPoint back{C.z - uz * distance, C.x - ux * distance};
        ContourPoint from{n.z1, n.x1};
        // The end moves to the point one distance short of the corner along n, unless that lies
        // before n's start, which would turn the line round.
        if ((back.z - n.z0) * uz + (back.x - n.x0) * ux >= -1e-9) {
          n.z1 = back.z;
          n.x1 = back.x;
          from = back;
        }
        out.push_back(n);
        if (dist(from.z, from.x, l.z0, l.x0) > 1e-6) {
          const double c2 = cross(from.z - C.z, from.x - C.x, l.z0 - C.z, l.x0 - C.x);
          out.push_back(roundingArc(C, distance, from, {l.z0, l.x0}, c2 > 0));
        }
      } else {
        out.push_back(n);
        link();
      }
    } else {
      out.push_back(n);
      link();
    }
    // l takes its trimmed start into the next round, where its end is settled.
    n = l;
  }
  out.push_back(n);
  return out;
}

std::vector<ContourElement> translateElements(const std::vector<ContourElement>& elements, double dx, double dz) {
  if (std::fabs(dx) < 1e-12 && std::fabs(dz) < 1e-12) return elements;
  std::vector<ContourElement> out = elements;
  for (ContourElement& e : out) {
    for (ContourPoint* p : {&e.start, &e.end, &e.center}) {
      p->z += dz;
      p->x += dx;
    }
  }
  return out;
}

// A shift leaves radius, start angle and sweep unchanged, so only positions are touched.
std::vector<OffsetSegment> translateSegments(const std::vector<OffsetSegment>& segments, double dx, double dz) {
  if (std::fabs(dx) < 1e-12 && std::fabs(dz) < 1e-12) return segments;
  std::vector<OffsetSegment> out = segments;
  for (OffsetSegment& s : out) {
    s.z0 += dz;
    s.z1 += dz;
    s.x0 += dx;
    s.x1 += dx;
    if (s.kind == SegmentKind::Arc) {
      s.cz += dz;
      s.cx += dx;
    }
  }
  return out;
}

}  // namespace velquor::drawing
