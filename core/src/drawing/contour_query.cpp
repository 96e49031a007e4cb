// Undercut detection and bridging, crossing queries, and the conversions
// between offset segments, contour elements and nominal segments.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "velquor/drawing/compensation.h"
#include "velquor/drawing/contour.h"

namespace velquor::drawing {
namespace {

// Works on finished segment chains. For undercuts, the chain is reduced to a sequence of heights
// along one axis, and segments lying below the level that both sides would hold are marked; runs
// of marked segments are then replaced by a bridge or handed out as grooves. The crossing queries
// solve a line or circle for one coordinate and use the sweep position to keep what lies on the
// segment. The chain functions take a segment's end as the start of the next, so they expect
// connected input in path order.
constexpr double kPi = std::numbers::pi;

double coord(double z, double x, Axis axis) { return axis == Axis::X ? x : z; }

struct Runs {
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [first, last] marked
};

// Both indices of a span are inclusive, and at least one unmarked segment separates two spans.
Runs markedRuns(const std::vector<bool>& marks) {
  Runs r;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (!marks[i]) continue;
    std::size_t j = i;
    while (j + 1 < marks.size() && marks[j + 1]) ++j;
    r.spans.emplace_back(i, j);
    i = j;
  }
  return r;
}

// The bridge is tied to the neighbours that stay, so it starts at the previous segment's end; a
// run at the very front has no neighbour and uses its own start. runEnd mirrors this.
ContourPoint runStart(const std::vector<OffsetSegment>& s, std::size_t first) {
  return first > 0 ? ContourPoint{s[first - 1].z1, s[first - 1].x1} : ContourPoint{s[first].z0, s[first].x0};
}
ContourPoint runEnd(const std::vector<OffsetSegment>& s, std::size_t last) {
  return last + 1 < s.size() ? ContourPoint{s[last + 1].z0, s[last + 1].x0} : ContourPoint{s[last].z1, s[last].x1};
}

// How far pt lies beyond the line p→q on the side the fill comes from
// (positive: beyond), measured along the axis; 0 for a line along it.
double beyondLine(ContourPoint p, ContourPoint q, ContourPoint pt, bool upper, Axis axis) {
  const double u0 = axis == Axis::X ? p.z : p.x, u1 = axis == Axis::X ? q.z : q.x;
  const double uu = axis == Axis::X ? pt.z : pt.x;
  if (std::fabs(u1 - u0) < 1e-12) return 0;
  // Height of the line at pt's place across the axis, by linear interpolation; it also extends
  // past p and q.
  const double v = coord(p.z, p.x, axis) + (coord(q.z, q.x, axis) - coord(p.z, p.x, axis)) * (uu - u0) / (u1 - u0);
  const double here = coord(pt.z, pt.x, axis);
  return upper ? here - v : v - here;
}

ContourPoint arcPointAt(const OffsetSegment& a, double t) {
  return pointOnArc(a.cz, a.cx, a.r, CwRadians{a.phi0.value + a.da.value * t});
}

// Where the line from `from` touches the arc, as a position on it, when the
// arc rises over the straight bridge: at the run's start the arc's first part
// lies beyond the line from its start to `from` and its rest behind the
// tangent; at the run's end the other way round.
std::optional<double> bridgeTangent(const OffsetSegment& a, ContourPoint from, bool atStart, bool upper, Axis axis) {
  if (a.kind != SegmentKind::Arc || !(a.r > 1e-9)) return std::nullopt;
  const double dz = from.z - a.cz, dx = from.x - a.cx, d = std::hypot(dz, dx);
  // From a point on or inside the circle there is no tangent, and acos below needs r / d under 1.
  if (!(d > a.r + 1e-9)) return std::nullopt;
  // theta points from the centre to the outer point, and the two radii to the touch points stand
  // alpha to either side: r = 3 and d = 5 give alpha = 53.1 degrees. These angles grow towards +X,
  // CwRadians towards -X, hence -psi below.
  const double theta = std::atan2(dx, dz), alpha = std::acos(a.r / d);
  const ContourPoint s{a.z0, a.x0}, e{a.z1, a.x1};
  for (double psi : {theta + alpha, theta - alpha}) {
    const double t = arcSweepParam(a.phi0, a.da, CwRadians{-psi});
    if (!(t > 1e-6 && t < 1 - 1e-6)) continue;
    const ContourPoint T = arcPointAt(a, t);
    if (atStart) {
      // Each part of the arc is judged by its middle point: the kept part has to stand over the
      // straight bridge, the dropped part must not stand over the tangent.
      if (beyondLine(s, from, arcPointAt(a, t / 2), upper, axis) > 1e-9 &&
          beyondLine(T, from, arcPointAt(a, (1 + t) / 2), upper, axis) <= 1e-9)
        return t;
    } else if (beyondLine(from, e, arcPointAt(a, (1 + t) / 2), upper, axis) > 1e-9 &&
               beyondLine(from, T, arcPointAt(a, t / 2), upper, axis) <= 1e-9) {
      return t;
    }
  }
  return std::nullopt;
}

OffsetSegment partOfArc(const OffsetSegment& a, double t0, double t1) {
  OffsetSegment out = a;
  out.phi0 = CwRadians{a.phi0.value + a.da.value * t0};
  out.da = CwRadians{a.da.value * (t1 - t0)};
  const ContourPoint p = arcPointAt(a, t0), q = arcPointAt(a, t1);
  out.z0 = p.z;
  out.x0 = p.x;
  out.z1 = q.z;
  out.x1 = q.x;
  return out;
}

OffsetSegment lineOf(ContourPoint a, ContourPoint b) {
  OffsetSegment line;
  line.z0 = a.z;
  line.x0 = a.x;
  line.z1 = b.z;
  line.x1 = b.x;
  return line;
}

}  // namespace

// Fills the profile like water between its walls: the level at a point is the lower of the highest
// values to its left and right (mirrored when upper is false). Heights 10, 5, 5, 8 give levels 10,
// 8, 8, 8, so all three segments are marked, the last because it starts below its level.
std::vector<bool> findUndercuts(const std::vector<OffsetSegment>& segments, bool upper, Axis axis) {
  std::vector<bool> marks(segments.size(), false);
  if (segments.empty()) return marks;
  std::vector<double> seq;
  std::vector<std::size_t> endAt(segments.size());
  seq.push_back(coord(segments[0].z0, segments[0].x0, axis));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const OffsetSegment& s = segments[i];
    if (s.kind == SegmentKind::Arc) {
      // An arc can peak between its ends, so its extremes along the axis are added: a quarter turn
      // either way for X, 0 and a half turn for Z, if the sweep reaches them.
      const double a = axis == Axis::X ? kPi / 2 : 0;
      const double b = axis == Axis::X ? -kPi / 2 : kPi;
      std::vector<std::pair<double, double>> inner;  // position, value
      for (double phi : {a, b}) {
        const double pos = arcSweepParam(s.phi0, s.da, CwRadians{phi});
        if (pos < -1e-9 || pos > 1 + 1e-9) continue;
        const ContourPoint p = pointOnArc(s.cz, s.cx, s.r, CwRadians{phi});
        inner.emplace_back(pos, coord(p.z, p.x, axis));
      }
      std::stable_sort(inner.begin(), inner.end(), [](auto& l, auto& r) { return l.first < r.first; });
      for (auto& v : inner) seq.push_back(v.second);
    }
    seq.push_back(coord(s.z1, s.x1, axis));
    endAt[i] = seq.size() - 1;
  }
  const std::size_t n = seq.size();
  std::vector<double> left(n), right(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double v = seq[k];
    left[k] = k == 0 ? v : (upper ? std::max(left[k - 1], v) : std::min(left[k - 1], v));
  }
  for (std::size_t k = n; k-- > 0;) {
    const double v = seq[k];
    right[k] = k + 1 == n ? v : (upper ? std::max(right[k + 1], v) : std::min(right[k + 1], v));
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // The range begins at the previous segment's end value, which doubles as this one's start.
    const std::size_t from = i == 0 ? 0 : endAt[i - 1];
    for (std::size_t k = from; k <= endAt[i]; ++k) {
      const double fill = upper ? std::min(left[k], right[k]) : std::max(left[k], right[k]);
      if (std::fabs(seq[k] - fill) > 1e-9) {
        marks[i] = true;
        break;
      }
    }
  }
  return marks;
}

std::vector<OffsetSegment> bridgeUndercuts(const std::vector<OffsetSegment>& segments, bool upper, Axis axis) {
  const Runs runs = markedRuns(findUndercuts(segments, upper, axis));
  if (runs.spans.empty()) return segments;
  std::vector<OffsetSegment> out;
  std::size_t next = 0;
  for (auto [first, last] : runs.spans) {
    for (; next < first; ++next) out.push_back(segments[next]);
    ContourPoint a = runStart(segments, first);
    const ContourPoint b = runEnd(segments, last);
    // A convex arc at either end of the run (a rounded collar falling away
    // or rising) may stand over the straight line: the bridge keeps the arc
    // up to its tangent, so that it never cuts into it.
    if (const auto t = bridgeTangent(segments[first], b, true, upper, axis)) {
      const OffsetSegment kept = partOfArc(segments[first], 0, *t);
      out.push_back(kept);
      a = {kept.z1, kept.x1};
    }
    // When the run is a single segment and the last piece written is an arc, the end is not tried,
    // so one arc is not kept at both ends. Otherwise the tangent starts from a, which may already
    // have moved to the first touch point.
    const auto te = last != first || out.empty() || out.back().kind != SegmentKind::Arc
                        ? bridgeTangent(segments[last], a, false, upper, axis)
                        : std::nullopt;
    if (te) {
      const OffsetSegment kept = partOfArc(segments[last], *te, 1);
      out.push_back(lineOf(a, {kept.z0, kept.x0}));
      out.push_back(kept);
    } else {
      out.push_back(lineOf(a, b));
    }
    next = last + 1;
  }
  for (; next < segments.size(); ++next) out.push_back(segments[next]);
  return out;
}

// Uses the same runs as bridgeUndercuts, but records the plain end points of each gap without the
// tangent treatment, together with a copy of the segments inside.
std::vector<GrooveRecord> grooveBridges(const std::vector<OffsetSegment>& segments, bool upper, Axis axis) {
  const Runs runs = markedRuns(findUndercuts(segments, upper, axis));
  std::vector<GrooveRecord> out;
  for (auto [first, last] : runs.spans) {
    GrooveRecord g;
    g.bridgeStart = runStart(segments, first);
    g.bridgeEnd = runEnd(segments, last);
    g.innerSegs.assign(segments.begin() + static_cast<std::ptrdiff_t>(first),
                       segments.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    out.push_back(std::move(g));
  }
  return out;
}

// Fills what may not be cut. Along Z, the radial pass comes first and the axial pass works on its
// result; reverse flips only the side of the axial one. Along X, allowRadial and isID play no
// part.
std::vector<OffsetSegment> applyGroovingRules(const std::vector<OffsetSegment>& segments, Axis direction, bool isID,
                                              bool reverse, bool allowRadial, bool allowAxial) {
  std::vector<OffsetSegment> s = segments;
  if (direction == Axis::Z) {
    if (!allowRadial) s = bridgeUndercuts(s, !isID, Axis::X);
    if (!allowAxial) s = bridgeUndercuts(s, reverse ? isID : !isID, Axis::Z);
  } else if (!allowAxial) {
    s = bridgeUndercuts(s, !reverse, Axis::Z);
  }
  return s;
}

std::vector<double> crossingsAtX(const OffsetSegment& s, double X) {
  std::vector<double> out;
  if (s.kind == SegmentKind::Line) {
    if (std::fabs(s.x1 - s.x0) < 1e-12) return out;
    const double t = (X - s.x0) / (s.x1 - s.x0);
    // Both ends count, so a crossing exactly at a joint is reported by both neighbours.
    if (t >= 0 && t <= 1) out.push_back(s.z0 + t * (s.z1 - s.z0));
    return out;
  }
  if (std::fabs(s.da.value) > kPi || std::fabs(s.cx - X) / s.r > 1 + 1e-9) return out;
  // Solves X = cx - r * sin(phi); the clamp takes up the 1e-9 let through above. At the lowest or
  // highest point both solutions coincide and the same Z can appear twice.
  const double sn = std::clamp((s.cx - X) / s.r, -1.0, 1.0);
  const double a = std::asin(sn);
  for (double phi : {a, kPi - a}) {
    const double pos = arcSweepParam(s.phi0, s.da, CwRadians{phi});
    if (pos >= 0 && pos <= 1) out.push_back(s.cz + s.r * std::cos(s.phi0.value + s.da.value * pos));
  }
  return out;
}

std::vector<double> crossingsAtZ(const OffsetSegment& s, double Z) {
  std::vector<double> out;
  if (s.kind == SegmentKind::Line) {
    if (std::fabs(s.z1 - s.z0) < 1e-12) {
      if (std::fabs(s.z0 - Z) < 1e-6) out.push_back((s.x0 + s.x1) / 2);
      return out;
    }
    const double t = (Z - s.z0) / (s.z1 - s.z0);
    if (t >= 0 && t <= 1) out.push_back(s.x0 + t * (s.x1 - s.x0));
    return out;
  }
  const double c = (Z - s.cz) / s.r;
  // Written as a negation so that the NaN of a zero radius is turned away too.
  if (!(std::fabs(c) <= 1)) return out;
  const double a = std::acos(c);
  for (double phi : {a, -a}) {
    const double pos = arcSweepParam(s.phi0, s.da, CwRadians{phi});
    if (pos >= 0 && pos <= 1) out.push_back(s.cx - s.r * std::sin(s.phi0.value + s.da.value * pos));
  }
  return out;
}

// Finds Z at a given X on a shifted course: for an arc, a circle of radius r - R around a centre
// moved by the tip factors; for a line, the line moved at one reference end. An arc that yields
// nothing this way falls back to the plain crossing.
std::vector<double> tipFloorCrossingsAtX(const OffsetSegment& s, double X, double R, const TipFactors& tip,
                                         bool ascending) {
  std::vector<double> out;
  if (s.kind == SegmentKind::Arc) {
    if (std::fabs(s.da.value) <= kPi && s.r - R > 1e-9) {
      const double mcz = s.cz - R * tip.zFacing, mcx = s.cx - R * tip.xParallel;
      const double a = s.r - R;
      const double sd = mcx - X;
      // q is half the chord squared: r = 5, R = 1 and X level with the centre give 16, so Z lies 4
      // to either side. Near 0 the circle is only touched, and the arc's X range decides instead
      // of the angle.
      const double q = a * a - sd * sd;
      if (q >= -1e-6) {
        if (q < 1e-6) {
          if (X >= std::min(s.x0, s.x1) - 1e-6 && X <= std::max(s.x0, s.x1) + 1e-6) out.push_back(mcz);
        } else {
          const double sq = std::sqrt(q);
          for (double z : {mcz + sq, mcz - sq}) {
            const double pos = arcSweepParam(s.phi0, s.da, angleOf(mcz, mcx, z, X));
            if (pos >= -0.01 && pos <= 1.01) out.push_back(z);
          }
        }
      }
      if (!out.empty()) return out;
    }
    return crossingsAtX(s, X);
  }
  const double vz = s.z1 - s.z0, vx = s.x1 - s.x0;
  const double len = std::hypot(vz, vx);
  if (len < 1e-9) return out;
  const double dirZ = vz / len, dirX = vx / len;
  if (std::fabs(dirX) < 1e-9) return out;
  if (X < std::min(s.x0, s.x1) - 1e-6 || X > std::max(s.x0, s.x1) + 1e-6) return out;
  if (std::fabs(dirZ) < 1e-9) {
    out.push_back(s.z0);
    return out;
  }
  const bool startIsLow = s.x0 <= s.x1;
  // The reference is the end met first when X runs the given way: the lower one if ascending,
  // otherwise the higher one. gz and g then point from it to the other end.
  const bool refIsStart = ascending ? startIsLow : !startIsLow;
  double refZ = refIsStart ? s.z0 : s.z1, refX = refIsStart ? s.x0 : s.x1;
  const double gz = refIsStart ? dirZ : -dirZ, g = refIsStart ? dirX : -dirX;
  // Catches slopes of about 43.6 to 46.5 degrees, which shift the reference along X only: R = 0.8
  // moves it by 0.8 * 0.586 = 0.469.
  if (std::fabs(std::fabs(dirX) - std::numbers::sqrt2 / 2) < 0.018) {
    refX -= R * (2 - std::numbers::sqrt2) * (g > 0 ? 1 : (g < 0 ? -1 : 0)) * tip.xParallel;
  } else {
    double nz, nx;
    if (tip.xParallel * dirZ > 0) {
      nz = -dirX;
      nx = dirZ;
    } else {
      nz = dirX;
      nx = -dirZ;
    }
    // The normal was turned to the xParallel side; m is the same amount that offsetElement applies
    // along its normal as u.
    const double m = R * (1 - nz * tip.zFacing - nx * tip.xParallel);
    refZ += m * nz;
    refX += m * nx;
  }
  out.push_back(refZ + (X - refX) / g * gz);
  return out;
}

// The ends alone are not enough for an arc: its lowest or highest point counts when the sweep
// passes through it. An empty list gives NaN.
double extremeX(const std::vector<OffsetSegment>& segments, bool lowest) {
  if (segments.empty()) return std::numeric_limits<double>::quiet_NaN();
  double v = lowest ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  auto take = [&](double x) { v = lowest ? std::min(v, x) : std::max(v, x); };
  for (const OffsetSegment& s : segments) {
    take(s.x0);
    take(s.x1);
    if (s.kind == SegmentKind::Arc) {
      const double pos = arcSweepParam(s.phi0, s.da, CwRadians{lowest ? kPi / 2 : -kPi / 2});
      if (pos >= -1e-9 && pos <= 1 + 1e-9) take(lowest ? s.cx - s.r : s.cx + s.r);
    }
  }
  return v;
}

std::vector<OffsetSegment> mergeCollinear(const std::vector<OffsetSegment>& segments) {
  std::vector<OffsetSegment> out;
  for (const OffsetSegment& s : segments) {
    if (!out.empty() && s.kind == SegmentKind::Line && out.back().kind == SegmentKind::Line) {
      OffsetSegment& p = out.back();
      const double az = p.z1 - p.z0, ax = p.x1 - p.x0, bz = s.z1 - s.z0, bx = s.x1 - s.x0;
      const double l1 = std::hypot(az, ax), l2 = std::hypot(bz, bx);
      // The positive dot product refuses a line that doubles back, and also keeps zero-length
      // lines apart. Only directions are compared, so a gap between the two lines would be closed
      // silently.
      if (std::fabs(az * bx - ax * bz) < 1e-9 * std::max({l1, l2, 1.0}) && az * bz + ax * bx > 0) {
        p.z1 = s.z1;
        p.x1 = s.x1;
        continue;
      }
    }
    out.push_back(s);
  }
  return out;
}

std::vector<ContourElement> segmentsToElements(const std::vector<OffsetSegment>& segments) {
  std::vector<ContourElement> out;
  out.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const OffsetSegment& s = segments[i];
    ContourElement e;
    // The index is the place in this list, not that of an entity in a drawing.
    e.entityIndex = static_cast<int>(i);
    e.start = {s.z0, s.x0};
    e.end = {s.z1, s.x1};
    if (s.kind == SegmentKind::Arc) {
      e.type = ElementType::Arc;
      e.center = {s.cz, s.cx};
      e.radius = s.r;
      e.acw = s.acw;
    }
    out.push_back(e);
  }
  return out;
}

std::vector<NominalSegment> toNominalSegments(const std::vector<ContourElement>& elements) {
  std::vector<NominalSegment> out;
  out.reserve(elements.size());
  for (const ContourElement& e : elements) {
    NominalSegment n;
    if (e.type == ElementType::Arc) {
      n.type = NominalType::Arc;
      n.centerZ = e.center.z;
      n.centerX = e.center.x;
      n.rNom = e.radius;
      // Measured from +Z towards +X in degrees, so the sign is opposite to CwRadians: a start
      // straight above the centre in X gives 90, where angleOf gives -pi/2.
      n.startAngleDeg = {std::atan2(e.start.x - e.center.x, e.start.z - e.center.z) * 180 / kPi};
      n.endAngleDeg = {std::atan2(e.end.x - e.center.x, e.end.z - e.center.z) * 180 / kPi};
      n.acw = e.acw;
      out.push_back(n);
      continue;
    }
    const double dz = e.end.z - e.start.z, dx = e.end.x - e.start.x;
    const double L = std::hypot(dz, dx);
    // a is the share of the length that runs along Z: dz = 3, dx = 4 gives 0.6 and a Diag, while
    // dz = dx gives 0.707 and a Chamfer45. Zero length is tested first and counts as Zpar.
    const double a = L > 0 ? std::fabs(dz) / L : 0;
    if (L < 1e-9) {
      n.type = NominalType::Zpar;
    } else if (a < 1e-6) {
      n.type = NominalType::Xpar;
    } else if (std::fabs(dx) / L < 1e-6) {
      n.type = NominalType::Zpar;
    } else if (std::fabs(a - std::sqrt(0.5)) < 0.018) {
      n.type = NominalType::Chamfer45;
    } else {
      n.type = NominalType::Diag;
    }
    switch (n.type) {
      case NominalType::Zpar:
        // Within the tolerance the two ends may differ slightly in X; the start's value stands for
        // both, as its Z does for Xpar.
        n.x = e.start.x;
        n.startZ = e.start.z;
        n.endZ = e.end.z;
        break;
      case NominalType::Xpar:
        n.z = e.start.z;
        n.startX = e.start.x;
        n.endX = e.end.x;
        break;
      default:
        n.startZ = e.start.z;
        n.startX = e.start.x;
        n.endZ = e.end.z;
        n.endX = e.end.x;
        break;
    }
    out.push_back(n);
  }
  return out;
}

std::string elementTypeName(ElementType t) { return t == ElementType::Arc ? "ARC" : "LINE"; }

std::string nominalTypeName(NominalType t) {
  switch (t) {
    case NominalType::Zpar: return "zpar";
    case NominalType::Xpar: return "xpar";
    case NominalType::Chamfer45: return "chamfer45";
    case NominalType::Diag: return "diag";
    case NominalType::Arc: return "arc";
  }
  return "zpar";
}

// Searches with nominalTypeName itself, so the two directions cannot drift apart; a new type still
// has to join this list. Upper and lower case are distinct.
std::optional<NominalType> nominalTypeFromName(const std::string& s) {
  for (NominalType t : {NominalType::Zpar, NominalType::Xpar, NominalType::Chamfer45, NominalType::Diag,
                        NominalType::Arc}) {
    if (nominalTypeName(t) == s) return t;
  }
  return std::nullopt;
}

}  // namespace velquor::drawing
