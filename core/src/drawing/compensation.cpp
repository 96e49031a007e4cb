// Nose radius compensation: the imaginary tip's path along a nominal contour
// and the G-code written for it, with the number formats of generated text.
#include "velquor/drawing/compensation.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "velquor/base/jsnum.h"

namespace velquor::drawing {

using base::isAsciiDigit;
using base::isWordBoundary;
using base::jsToFixed;

namespace {

// Turns nominal contour segments into the path of the imaginary tip and writes that path as
// G-code. Each segment first becomes a Work element with its own offset line or tip circle;
// junction then decides where neighbours meet and which link or roll arc goes between them, and
// compensateChain strings the results together. The emit and lead functions reach this through
// pathOf, while emitControllerCompBlock writes the nominal contour itself and leaves compensation
// to the control. Points are held as (z, x) with x a radius, and X is doubled only when text is
// formatted.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

double dist(ContourPoint a, ContourPoint b) { return std::hypot(a.z - b.z, a.x - b.x); }
double dist2(ContourPoint a, ContourPoint b) {
  const double dz = a.z - b.z, dx = a.x - b.x;
  return dz * dz + dx * dx;
}
double sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
ContourPoint mid(ContourPoint a, ContourPoint b) { return {(a.z + b.z) / 2, (a.x + b.x) / 2}; }

// Sweep of a nominal arc in degrees: (0, 360] anticlockwise, [−360, 0) clockwise.
double nominalSweep(double startDeg, double endDeg, bool acw) {
  // fmod keeps the sign of the difference and stays inside one turn, so a single correction is
  // enough: 350° to 10° anticlockwise gives −340, then 20. Equal angles give 0, which becomes a
  // full turn and not an empty arc.
  double s = std::fmod(endDeg - startDeg, 360.0);
  if (!std::isfinite(s)) return s;
  if (acw) {
    if (s <= 0) s += 360;
  } else if (s >= 0) {
    s -= 360;
  }
  return s;
}

// A half turn or more cannot be written as one R arc: the chord rule names
// the wrong direction and R cannot tell the long way round from the short.
constexpr double kSplitSweepDeg = 180 - 1e-6;

// A word that is not a number would reach the control as text: refuse it.
std::string xz(ContourPoint p, int dp) {
  if (!std::isfinite(p.z) || !std::isfinite(p.x)) throw std::invalid_argument("G-code coordinate is not a finite number");
  // X is written as a diameter: radius 10 at Z −5 gives "X20. Z-5.".
  return "X" + formatDiameter(p.x, dp) + " Z" + formatCoord(p.z, dp);
}
std::string withFeed(std::string line, const std::string& feed) {
  if (!feed.empty()) line += " " + feed;
  return line;
}

// Picks the direction word from the side of the chord on which the centre lies. From (1, 0) to (0,
// 1) about (0, 0) the cross product is −1, hence G3. This holds only below a half turn; at exactly
// a half turn the centre lies on the chord and the sign says nothing.
bool chordG2(ContourPoint from, ContourPoint to, ContourPoint c) {
  return (c.z - from.z) * (to.x - from.x) - (c.x - from.x) * (to.z - from.z) >= 0;
}

// Angle from the centre to p in degrees, anticlockwise.
double angleDeg(ContourPoint c, ContourPoint p) { return std::atan2(p.x - c.x, p.z - c.z) / kDeg; }

// The arc from `from` to `to` about c, travelled the given way, as one or two
// R arcs.
void arcLines(std::vector<std::string>& out, ContourPoint from, ContourPoint to, ContourPoint c, double r,
              bool travelAcw, const std::string& rWord, const std::string& feed, int dp) {
  const double a0 = angleDeg(c, from), a1 = angleDeg(c, to);
  double sweep = travelAcw ? a1 - a0 : a0 - a1;
  // Wrapped into [0, 360) along the travel direction: 0° to 90° travelled clockwise gives −90,
  // then 270, so the long way round is kept.
  sweep = std::fmod(sweep, 360);
  if (sweep < 0) sweep += 360;
  auto one = [&](ContourPoint f, ContourPoint t) {
    out.push_back(withFeed(std::string(chordG2(f, t, c) ? "G2" : "G3") + " " + xz(t, dp) + " R" + rWord, feed));
  };
  // A 270° arc is cut at its middle into two of 135°, each short enough for chordG2. A sweep
  // within 1e-6 of a full turn stays one arc, because rounding can wrap a tiny negative sweep to
  // almost 360.
  if (sweep >= kSplitSweepDeg && sweep < 360 - 1e-6 && r > 0) {
    const double m = (a0 + (travelAcw ? sweep : -sweep) / 2) * kDeg;
    const ContourPoint M{c.z + r * std::cos(m), c.x + r * std::sin(m)};
    one(from, M);
    one(M, to);
    return;
  }
  one(from, to);
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s += '\n';
    s += lines[i];
  }
  return s;
}

// --- compensateChain's working elements ------------------------------------

struct Work {
  // Selects which group of fields below is filled; the other group keeps its defaults.
  bool isArc = false;
  // Line: its working line through `base` along (dz, dx).
  ContourPoint base;
  double dz = 0, dx = 0;
  double senseZ = 0, senseX = 0;  // travel direction of the nominal line
  // Used only to find which end of a neighbouring arc is nearer. They are nominal ends, except for
  // a 45° chamfer, which stores its compensated ends here.
  ContourPoint natStart, natEnd;
  ContourPoint lastEnd;  // where the line ends as the last element
  // Arc.
  CompensatedArc ca;
  // Compensated ends P and nominal ends Q. Index 0 is the end at the start angle and 1 the end at
  // the end angle, so P[i] always belongs to Q[i].
  ContourPoint P[2], Q[2];
  bool degenerate = false;
  bool acw = true;
};

// Offsets one segment on its own, without looking at its neighbours. Axis-parallel lines take
// their offset from the segment's tipLineShift; diagonals, chamfers and arcs get it from the
// compensate functions, whose exceptions for unusable lines pass through to the caller.
Work workOf(const NominalSegment& s, double R, const TipFactors& f) {
  Work w;
  switch (s.type) {
    case NominalType::Zpar:
      w.base = {s.startZ, s.x + s.tipLineShift};
      // Fixed at −1 whichever way the segment is travelled, as dx is fixed at 1 for Xpar. The
      // intersection maths needs only the line, so the true direction is kept apart in senseZ and
      // senseX.
      w.dz = -1;
      w.natStart = {s.startZ, s.x};
      w.natEnd = {s.endZ, s.x};
      w.lastEnd = {s.endZ, s.x + s.tipLineShift};
      w.senseZ = s.endZ - s.startZ;
      break;
    case NominalType::Xpar:
      w.base = {s.z + s.tipLineShift, s.startX};
      w.dx = 1;
      w.natStart = {s.z, s.startX};
      w.natEnd = {s.z, s.endX};
      w.lastEnd = {s.z + s.tipLineShift, s.endX};
      w.senseX = s.endX - s.startX;
      break;
    case NominalType::Diag:
    case NominalType::Chamfer45: {
      const CompensatedLine c = s.type == NominalType::Diag
                                    ? compensateDiagonal(s.startZ, s.startX, s.endZ, s.endX, R, f)
                                    : compensateChamfer45(s.startZ, s.startX, s.endZ, s.endX, R, f);
      const double vz = s.endZ - s.startZ, vx = s.endX - s.startX;
      const double len = std::hypot(vz, vx);
      w.base = c.start;
      // The compensate call above has already refused a length below 1e-12, so this division
      // cannot be by zero.
      w.dz = vz / len;
      w.dx = vx / len;
      w.senseZ = vz;
      w.senseX = vx;
      if (s.type == NominalType::Diag) {
        w.natStart = {s.startZ, s.startX};
        w.natEnd = {s.endZ, s.endX};
      } else {
        w.natStart = c.start;
        w.natEnd = c.end;
      }
      w.lastEnd = c.end;
      break;
    }
    case NominalType::Arc: {
      w.isArc = true;
      w.acw = s.acw;
      w.ca = compensateArc(s.centerZ, s.centerX, s.rNom, s.startAngleDeg, s.endAngleDeg, s.acw, R, f);
      // In either case rProg is 0: both ends in P fall on the tip centre and there is no circle to
      // intersect.
      w.degenerate = w.ca.flags.gouge || w.ca.flags.degenerate;
      w.P[0] = {w.ca.startZ, w.ca.startX};
      w.P[1] = {w.ca.endZ, w.ca.endX};
      w.Q[0] = nominalStart(s);
      w.Q[1] = nominalEnd(s);
      break;
    }
  }
  return w;
}

// Where a working line meets a tip circle, nearest to p (p itself when the
// meeting is p up to rounding, as at tangent junctions); none when they do
// not meet.
std::optional<ContourPoint> lineCircleNear(ContourPoint base, double dz, double dx, const Work& arc, ContourPoint p) {
  if (arc.degenerate) return std::nullopt;
  const double len = std::hypot(dz, dx);
  if (len < 1e-12) return std::nullopt;
  const double uz = dz / len, ux = dx / len;
  const double r = arc.ca.rProg;
  const double fz = base.z - arc.ca.tipCenterZ, fx = base.x - arc.ca.tipCenterX;
  // With a unit direction the meetings solve t² + 2bt + (|f|² − r²) = 0. For a base 10 along and 3
  // beside the centre, direction (−1, 0) and r 5, b is −10 and disc 16, so t is 6 or 14 and the
  // line meets the circle 4 either side of the centre.
  const double b = fz * uz + fx * ux;
  double disc = b * b - (fz * fz + fx * fx - r * r);
  if (disc < 0) {
    // Rounding can push a tangent line slightly below zero, so a small negative value counts as
    // touching. The limit grows with r² because disc is a squared length.
    if (disc < -1e-9 * std::max(r * r, 1.0)) return std::nullopt;
    disc = 0;
  }
  const double sq = std::sqrt(disc);
  const ContourPoint a{base.z + (-b - sq) * uz, base.x + (-b - sq) * ux};
  const ContourPoint c{base.z + (-b + sq) * uz, base.x + (-b + sq) * ux};
  const ContourPoint j = dist2(a, p) <= dist2(c, p) ? a : c;
  return dist(j, p) <= 1e-7 ? p : j;
}

// The nose rolling round a contour corner q: the tip runs on a circle of
// radius R about q moved by −R·(zFacing, xParallel).
CompensatedElement cornerArc(ContourPoint q, ContourPoint from, ContourPoint to, double R, const TipFactors& f) {
  CompensatedElement e;
  e.endpoint = to;
  // A sharp tip has no circle to roll on, so the element carries nothing but its endpoint.
  if (R < 1e-9) return e;
  e.kind = SegmentKind::Arc;
  e.entryZ = from.z;
  e.entryX = from.x;
  e.centerZ = q.z - R * f.zFacing;
  e.centerX = q.x - R * f.xParallel;
  e.rProg = R;
  // The cross product of the two radii is positive when `to` lies anticlockwise of `from` by less
  // than a half turn, so the roll takes the short way.
  const double cr = (from.z - e.centerZ) * (to.x - e.centerX) - (from.x - e.centerX) * (to.z - e.centerZ);
  e.travelAcw = e.acwDxf = cr > 0;
  return e;
}

// True when the tip point p lies on the roll circle about the corner q: not
// so for a fillet tighter than the nose, which is left out with nothing to
// roll round.
bool rollsFrom(ContourPoint q, ContourPoint p, double R, const TipFactors& f) {
  // A concave arc of radius 5 with R 0.8 has its tip end 4.2 from the tip centre, which leaves 0.8
  // to the roll centre and passes. One of radius 0.5 collapses onto the tip centre, 0.5 from the
  // roll centre, and fails.
  return std::fabs(dist(p, {q.z - R * f.zFacing, q.x - R * f.xParallel}) - R) <= 1e-6;
}

// Foot of the perpendicular from p onto the working line through base.
ContourPoint footOn(ContourPoint base, double dz, double dx, ContourPoint p) {
  const double len2 = dz * dz + dx * dx;
  if (len2 < 1e-24) return base;
  const double t = ((p.z - base.z) * dz + (p.x - base.x) * dx) / len2;
  return {base.z + t * dz, base.x + t * dx};
}

// The result of joining elements t and t + 1. A side stays −1 when the element concerned is a
// line. When `inserted` holds an element, it runs from j to nextBegin, so the path has no gap.
struct Junction {
  ContourPoint j;          // where element t ends
  int exitSide = -1;       // arc t: which compensated end it leaves by
  int entrySide = -1;      // arc t + 1: which compensated end it starts from
  ContourPoint nextBegin;  // where element t + 1 begins
  std::vector<CompensatedElement> inserted;
};

CompensatedElement lineTo(ContourPoint p) {
  CompensatedElement e;
  e.kind = SegmentKind::Line;
  e.endpoint = p;
  return e;
}

int nearerSide(const ContourPoint (&Q)[2], ContourPoint p) { return dist(Q[0], p) <= dist(Q[1], p) ? 0 : 1; }

// Joins two neighbours, with separate handling for line to line, line to arc, arc to line and arc
// to arc. Each case first looks for a true meeting of the offset shapes and falls back to a roll
// or a link only when there is none. `prev` is where element a really begins and aEntry the arc
// end it was entered by, −1 if unknown.
Junction junction(const Work& a, const Work& b, const std::optional<ContourPoint>& prev, int aEntry, double R,
                  const TipFactors& f) {
  Junction J;
  if (!a.isArc && !b.isArc) {
    // The line is taken through its actual begin point when there is one, so the end computed here
    // lies on the line that will really be cut.
    const ContourPoint through = prev ? *prev : a.base;
    const double den = a.dz * b.dx - a.dx * b.dz;
    if (std::fabs(den) < 1e-12) {
      // CAD noise leaves a line split in two with the halves a hair apart;
      // only lines that turn back on each other cannot be joined.
      if (a.senseZ * b.senseZ + a.senseX * b.senseX < 0)
        throw std::invalid_argument("compensateChain: parallel adjacent line segments");
      J.j = a.lastEnd;
      // Parallel lines have no intersection: a runs to its own end and a short link bridges to b
      // when the offset lines differ by more than 1e-9.
      J.nextBegin = b.base;
      if (dist(J.j, b.base) > 1e-9) J.inserted.push_back(lineTo(b.base));
      else J.nextBegin = J.j;
      return J;
    }
    const double wz = b.base.z - through.z, wx = b.base.x - through.x;
    // Distance along a to the crossing. From (0, 10) along (−1, 0) to a line through (−20, 5)
    // along (0, 1), den is −1 and s is 20, so the lines meet at (−20, 10).
    const double s = (wz * b.dx - wx * b.dz) / den;
    J.j = {through.z + s * a.dz, through.x + s * a.dx};
    J.nextBegin = J.j;
    return J;
  }
  if (!a.isArc) {
    // The arc may be stored against the direction of the chain, so its entry end is found by
    // distance and not assumed to be the start angle.
    J.entrySide = nearerSide(b.Q, a.natEnd);
    const ContourPoint through = prev ? *prev : a.base;
    const ContourPoint P = b.P[J.entrySide];
    if (auto m = lineCircleNear(through, a.dz, a.dx, b, P)) {
      J.j = J.nextBegin = *m;
      return J;
    }
    J.j = J.nextBegin = P;
    // The line passes the tip circle by (a convex corner after a concave
    // arc, or a fillet the nose just fills): the nose rolls round the corner.
    const ContourPoint q = b.Q[J.entrySide];
    // Without a roll circle the line simply ends at the arc's compensated end, as set above.
    if (!rollsFrom(q, P, R, f)) return J;
    // The foot of the perpendicular from the roll centre is where the nose stops following the
    // line and starts to turn about the corner.
    const ContourPoint F = footOn(through, a.dz, a.dx, {q.z - R * f.zFacing, q.x - R * f.xParallel});
    J.j = F;
    J.nextBegin = P;
    if (dist(F, P) > 1e-7) J.inserted.push_back(cornerArc(q, F, P, R, f));
    else J.j = P;
    return J;
  }
  if (!b.isArc) {
    // An arc entered by one end leaves by the other, which is more reliable than comparing
    // distances.
    if (aEntry >= 0) {
      J.exitSide = 1 - aEntry;
    } else if (prev) {
      const double d1 = dist2(a.Q[0], *prev), d2 = dist2(a.Q[1], *prev);
      J.exitSide = std::fabs(d1 - d2) > 1e-12 ? (d1 < d2 ? 1 : 0) : nearerSide(a.Q, b.natStart);
    } else {
      J.exitSide = nearerSide(a.Q, b.natStart);
    }
    const ContourPoint P = a.P[J.exitSide];
    J.j = J.nextBegin = P;
    if (auto m = lineCircleNear(b.base, b.dz, b.dx, a, P)) {
      J.j = J.nextBegin = *m;
      return J;
    }
    const ContourPoint q = a.Q[J.exitSide];
    // The mirror image of the line to arc case: the arc ends at P, and the roll leads from P to
    // the foot on the following line.
    if (!rollsFrom(q, P, R, f)) return J;
    const ContourPoint F = footOn(b.base, b.dz, b.dx, {q.z - R * f.zFacing, q.x - R * f.xParallel});
    if (dist(F, P) > 1e-7) {
      J.inserted.push_back(cornerArc(q, P, F, R, f));
      J.nextBegin = F;
    }
    return J;
  }
  // Two arcs.
  if (aEntry >= 0) {
    J.exitSide = 1 - aEntry;
  } else {
    // Nothing fixes the direction of a first arc, so all four pairings of nominal ends are
    // compared and the closest one tells which end it leaves by. On a tie the earlier pairing
    // stands.
    double best = 0;
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 2; ++k) {
        const double d = dist(a.Q[i], b.Q[k]);
        if (J.exitSide < 0 || d < best) {
          best = d;
          J.exitSide = i;
        }
      }
    }
  }
  J.entrySide = nearerSide(b.Q, a.Q[J.exitSide]);
  const ContourPoint Pa = a.P[J.exitSide], Pb = b.P[J.entrySide];
  if (!a.degenerate && !b.degenerate) {
    const ContourPoint ca{a.ca.tipCenterZ, a.ca.tipCenterX}, cb{b.ca.tipCenterZ, b.ca.tipCenterX};
    const double ra = a.ca.rProg, rb = b.ca.rProg;
    const double d = dist(ca, cb);
    // The circles meet when the centre distance lies between the difference and the sum of the
    // radii. Concentric circles are excluded because d divides below.
    if (d > 1e-12 && d <= ra + rb + 1e-7 && d >= std::fabs(ra - rb) - 1e-7) {
      // Distance from ca to the common chord. Radii 5.8 and 4.2 with centres 10 apart give l = 116
      // / 20 = 5.8 and h = 0: the circles touch at one point. The max guards the root against a
      // slightly negative value there.
      const double l = (ra * ra - rb * rb + d * d) / (2 * d);
      const double h = std::sqrt(std::max(0.0, ra * ra - l * l));
      const double ez = (cb.z - ca.z) / d, ex = (cb.x - ca.x) / d;
      const ContourPoint base{ca.z + l * ez, ca.x + l * ex};
      const ContourPoint p1{base.z - h * ex, base.x + h * ez}, p2{base.z + h * ex, base.x - h * ez};
      // Half-circle arcs meet with their compensated points level with both
      // centres, leaving the two meetings equally near: a nudge to the
      // tool's side picks the one the nose can reach.
      const ContourPoint m{(Pa.z + Pb.z) / 2 + 1e-6 * f.zFacing, (Pa.x + Pb.x) / 2 + 1e-6 * f.xParallel};
      ContourPoint j = dist2(p1, m) <= dist2(p2, m) ? p1 : p2;
      // Snapping to the arc's own end at tangent junctions keeps rounding noise out of the
      // coordinates.
      if (dist(j, Pa) <= 1e-7) j = Pa;
      J.j = j;
      J.nextBegin = j;
      return J;
    }
  }
  // The tip circles do not meet: the nose rolls round the corner itself.
  J.j = Pa;
  J.nextBegin = Pb;
  if (dist(Pa, Pb) > 1e-9) {
    // The two nominal ends may differ slightly, so the corner is taken midway between them.
    const ContourPoint q = mid(a.Q[J.exitSide], b.Q[J.entrySide]);
    // Beside a fillet tighter than the nose there is no roll circle: link.
    J.inserted.push_back(rollsFrom(q, Pa, R, f) && rollsFrom(q, Pb, R, f) ? cornerArc(q, Pa, Pb, R, f) : lineTo(Pb));
  }
  return J;
}

// A compensated path ready for output. For an empty segment list, start is unset and elements is
// empty.
struct Path {
  std::optional<ContourPoint> start;
  std::vector<CompensatedElement> elements;
};

Path pathOf(const std::vector<NominalSegment>& segments, double R, const TipFactors& f) {
  Path p;
  p.start = compensatedStart(segments, R, f);
  p.elements = compensateChain(segments, R, f);
  return p;
}

// Begin point of element t: the compensated start, else the previous end.
ContourPoint beginOf(const Path& p, std::size_t t) {
  // Element 0 reads p.start without a check, so callers must have made sure that it is set.
  return t == 0 ? *p.start : p.elements[t - 1].endpoint;
}

}  // namespace

// An unknown code yields nullopt and no default factors, so callers have to handle it.
std::optional<TipFactors> tipCodeFactors(int code) {
  for (const TipCodeEntry& e : TIP_CODE_FACTORS) {
    if (e.code == code) return e.factors;
  }
  return std::nullopt;
}

// Keeps the decimal point even for whole numbers: 12.5 at three places gives "12.5" and 12 gives
// "12.".
std::string formatCoord(double value, int dp) {
  std::string s = jsToFixed(value, dp);
  // Returning here keeps the zero stripping below away from whole numbers, where "100" would
  // become "1". Exponents, Infinity and NaN get no point.
  if (s.find('.') == std::string::npos) {
    if (s.find_first_of("eIN") == std::string::npos) s += '.';
    return s;
  }
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

std::string formatDiameter(double radius, int dp) { return formatCoord(2 * radius, dp); }

// Unlike formatCoord, this also drops a bare point: "12.000" becomes "12". Zeros go only when
// there is a point, so "100" stays whole.
std::string formatTrimmed(double value, int dp) {
  std::string s = jsToFixed(value, dp);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s.empty() ? "0" : s;
}

// The centre moves by −R times the factors and the radius grows or shrinks by R, while the angles
// stay as they are. Each compensated end therefore sits at the same angle as its nominal end.
CompensatedArc compensateArc(double centerZ, double centerX, double rNom, AcwDegrees startAngle, AcwDegrees endAngle,
                             bool acw, double R, const TipFactors& f) {
  CompensatedArc a;
  const double sweep = nominalSweep(startAngle.value, endAngle.value, acw);
  const double middle = centerX + rNom * std::sin((startAngle.value + sweep / 2) * kDeg);
  // Convex means that the middle of the arc bulges to the side xParallel points to. The middle is
  // used because the ends alone cannot tell this for every sweep.
  const bool convex = f.xParallel > 0 ? middle > centerX : middle < centerX;
  a.tipCenterZ = centerZ - R * f.zFacing;
  a.tipCenterX = centerX - R * f.xParallel;
  double r = convex ? rNom + R : rNom - R;
  // The nose does not fit into a concave arc smaller than itself: radius 0.5 with R 0.8 gives
  // −0.3, which sets gouge and, through the next test, degenerate as well.
  if (r < 0) {
    a.flags.gouge = true;
    r = 0;
  }
  if (r < 1e-9) {
    a.flags.degenerate = true;
    r = 0;
  }
  a.rProg = r;
  a.startZ = a.tipCenterZ + r * std::cos(startAngle.value * kDeg);
  a.startX = a.tipCenterX + r * std::sin(startAngle.value * kDeg);
  a.endZ = a.tipCenterZ + r * std::cos(endAngle.value * kDeg);
  a.endX = a.tipCenterX + r * std::sin(endAngle.value * kDeg);
  return a;
}

// Moves the whole line parallel to itself, so both ends get the same shift along the normal. The
// ends are not trimmed to the neighbours; that is left to junction.
CompensatedLine compensateDiagonal(double z0, double x0, double z1, double x1, double R, const TipFactors& f) {
  const double len = std::hypot(z1 - z0, x1 - x0);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(len >= 1e-12)) throw std::invalid_argument("compensateDiagonal: zero-length segment");
  const double dz = (z1 - z0) / len, dx = (x1 - x0) / len;
  double nz, nx;
  // Of the two normals, takes the one whose x part agrees in sign with xParallel.
  if (f.xParallel * dz > 0) {
    nz = -dx;
    nx = dz;
  } else {
    nz = dx;
    nx = -dz;
  }
  // The nose centre lies R along the normal and the tip lies −R times the factors from that
  // centre; m is the sum measured along the normal. With factors (1, 1), a 45° normal and R 0.8 it
  // is 0.8 · (1 − 1.414) = −0.331.
  const double m = R * (1 - nz * f.zFacing - nx * f.xParallel);
  return {{z0 + m * nz, x0 + m * nx}, {z1 + m * nz, x1 + m * nx}};
}

// Shifts the start along X only and the end along Z only, so each stays on the axis line it was
// given on. The result is again a 45° line.
CompensatedLine compensateChamfer45(double z0, double x0, double z1, double x1, double R, const TipFactors& f) {
  const double len = std::hypot(z1 - z0, x1 - x0);
  if (!(len >= 1e-12)) throw std::invalid_argument("compensateChamfer45: zero-length segment");
  const double c = (z1 - z0) / len, d = (x1 - x0) / len;
  // Accepts |cos| from about 0.689 to 0.725, roughly 43.5° to 46.4°, because the shift below is
  // worked out for 45° alone.
  if (std::fabs(std::fabs(c) - std::sqrt(0.5)) > 0.018)
    throw std::invalid_argument("compensateChamfer45: segment is not 45° (tz=" + jsToFixed(c, 4) + ")");
  // About 0.586·R, or 0.469 for R 0.8: the diagonal's normal shift of 0.414·R measured along an
  // axis.
  const double k = R * (2 - std::numbers::sqrt2);
  return {{z0, x0 - sgn(d) * k * f.xParallel}, {z1 + sgn(c) * k, x1}};
}

ContourPoint nominalStart(const NominalSegment& s) {
  switch (s.type) {
    case NominalType::Zpar: return {s.startZ, s.x};
    case NominalType::Xpar: return {s.z, s.startX};
    case NominalType::Arc:
      return {s.centerZ + s.rNom * std::cos(s.startAngleDeg.value * kDeg),
              s.centerX + s.rNom * std::sin(s.startAngleDeg.value * kDeg)};
    default: return {s.startZ, s.startX};
  }
}

ContourPoint nominalEnd(const NominalSegment& s) {
  switch (s.type) {
    case NominalType::Zpar: return {s.endZ, s.x};
    case NominalType::Xpar: return {s.z, s.endX};
    case NominalType::Arc:
      return {s.centerZ + s.rNom * std::cos(s.endAngleDeg.value * kDeg),
              s.centerX + s.rNom * std::sin(s.endAngleDeg.value * kDeg)};
    default: return {s.endZ, s.endX};
  }
}

// Must offset the first segment exactly as workOf does, since compensateChain never returns the
// point where its first element begins.
std::optional<ContourPoint> compensatedStart(const std::vector<NominalSegment>& segments, double R,
                                             const TipFactors& f) {
  if (segments.empty()) return std::nullopt;
  const NominalSegment& s = segments.front();
  switch (s.type) {
    case NominalType::Zpar: return ContourPoint{s.startZ, s.x + s.tipLineShift};
    case NominalType::Xpar: return ContourPoint{s.z + s.tipLineShift, s.startX};
    case NominalType::Diag: return compensateDiagonal(s.startZ, s.startX, s.endZ, s.endX, R, f).start;
    case NominalType::Chamfer45: return compensateChamfer45(s.startZ, s.startX, s.endZ, s.endX, R, f).start;
    case NominalType::Arc: {
      const CompensatedArc a = compensateArc(s.centerZ, s.centerX, s.rNom, s.startAngleDeg, s.endAngleDeg, s.acw, R, f);
      return ContourPoint{a.startZ, a.startX};
    }
  }
  return std::nullopt;
}

// Walks the elements once, carrying forward where the next one begins and, for an arc, which end
// it is entered by. The result can be longer than the input because rolls and links are inserted
// between elements.
std::vector<CompensatedElement> compensateChain(const std::vector<NominalSegment>& segments, double R,
                                                const TipFactors& f) {
  std::vector<Work> w;
  w.reserve(segments.size());
  for (const NominalSegment& s : segments) w.push_back(workOf(s, R, f));
  std::vector<CompensatedElement> out;
  std::optional<ContourPoint> prev;  // j(t − 1), or where element t begins
  int entry = -1;                    // arc t: the compensated end it starts from
  for (std::size_t t = 0; t < w.size(); ++t) {
    const Work& a = w[t];
    std::optional<Junction> J;
    if (t + 1 < w.size()) J = junction(a, w[t + 1], prev, entry, R, f);
    CompensatedElement e;
    if (!a.isArc) {
      e = lineTo(J ? J->j : a.lastEnd);
    } else {
      e.kind = SegmentKind::Arc;
      const int exitSide = J ? J->exitSide : 1;
      // With no known entry, as for a first arc, the arc is entered at the end opposite its exit.
      const int entrySide = entry >= 0 ? entry : 1 - exitSide;
      const ContourPoint begin = prev ? *prev : a.P[1 - exitSide];
      e.endpoint = J ? J->j : a.P[1];
      e.entryZ = begin.z;
      e.entryX = begin.x;
      e.centerZ = a.ca.tipCenterZ;
      e.centerX = a.ca.tipCenterX;
      e.rProg = a.ca.rProg;
      e.acwDxf = a.acw;
      e.degenerate = a.degenerate;
      // Entering at the end-angle side means running the stored arc backwards, so the direction
      // flips.
      e.travelAcw = entrySide == 0 ? a.acw : !a.acw;
    }
    out.push_back(e);
    if (J) {
      // Inserted elements follow the element they continue, and prev then takes the point where
      // they stop.
      for (const CompensatedElement& x : J->inserted) out.push_back(x);
      prev = J->nextBegin;
      entry = J->entrySide;
    }
  }
  return out;
}

// Writes a move to the compensated start and then one for each element, with the feed word on
// every line. An empty contour gives an empty string.
std::string emitCompensatedPath(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                const std::string& feedWord, int dp) {
  const Path p = pathOf(segments, R, f);
  if (!p.start) return "";
  std::vector<std::string> lines;
  lines.push_back(withFeed("G1 " + xz(*p.start, dp), feedWord));
  for (const CompensatedElement& e : p.elements) {
    // A degenerate arc writes nothing: both its ends are the tip centre, where the path already
    // stands.
    if (e.kind == SegmentKind::Line) {
      lines.push_back(withFeed("G1 " + xz(e.endpoint, dp), feedWord));
    } else if (!e.degenerate) {
      arcLines(lines, {e.entryZ, e.entryX}, e.endpoint, {e.centerZ, e.centerX}, e.rProg, e.travelAcw,
               formatCoord(std::fabs(e.rProg), dp), feedWord, dp);
    }
  }
  return joinLines(lines);
}

// Writes the same path from its end to its start. There is no opening move to the end of the path,
// so the tool must already stand there.
std::string emitCompensatedPathReversed(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                        const std::string& feedWord, int dp) {
  const Path p = pathOf(segments, R, f);
  if (!p.start || p.elements.empty()) return "";
  std::vector<std::string> lines;
  for (std::size_t t = p.elements.size(); t-- > 0;) {
    const CompensatedElement& e = p.elements[t];
    const ContourPoint b = beginOf(p, t);
    if (e.kind == SegmentKind::Line || e.degenerate) {
      // Going backwards, each element is left at the point where it begins, so that point is the
      // target.
      lines.push_back("G1 " + xz(b, dp));
    } else {
      arcLines(lines, e.endpoint, b, {e.centerZ, e.centerX}, e.rProg, !e.travelAcw,
               formatCoord(std::fabs(e.rProg), dp), "", dp);
    }
  }
  // Only the first line carries the feed, which stays in force for the rest. There is always a
  // line here, since every element writes at least one.
  if (!feedWord.empty()) lines.front() += " " + feedWord;
  return joinLines(lines);
}

// Extends the chord of the first element backwards past the start: a path from (0, 10) to (−20,
// 10) with distance 2 gives (2, 10). For an arc this follows the chord, not the tangent. Too small
// a distance or a zero-length chord gives nullopt.
std::optional<ContourPoint> leadInPoint(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                        double distance) {
  if (distance < 1e-9) return std::nullopt;
  const Path p = pathOf(segments, R, f);
  if (!p.start || p.elements.empty()) return std::nullopt;
  const ContourPoint s = *p.start, e = p.elements.front().endpoint;
  const double len = dist(s, e);
  if (len < 1e-9) return std::nullopt;
  return ContourPoint{s.z + (s.z - e.z) / len * distance, s.x + (s.x - e.x) / len * distance};
}

std::optional<ContourPoint> leadOutPoint(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                         double distance) {
  if (distance < 1e-9) return std::nullopt;
  const Path p = pathOf(segments, R, f);
  if (p.elements.empty()) return std::nullopt;
  const CompensatedElement& last = p.elements.back();
  ContourPoint from;
  // An arc records its own begin point; a line does not, so its begin is taken from the element
  // before it or from the start of the path.
  if (last.kind == SegmentKind::Arc) from = {last.entryZ, last.entryX};
  else if (p.elements.size() >= 2) from = p.elements[p.elements.size() - 2].endpoint;
  else if (p.start) from = *p.start;
  else return std::nullopt;
  const ContourPoint e = last.endpoint;
  const double len = dist(from, e);
  if (len < 1e-9) return std::nullopt;
  return ContourPoint{e.z + (e.z - from.z) / len * distance, e.x + (e.x - from.x) / len * distance};
}

// The sign of the cross product of travel and tip factors gives the side. Travel towards −Z with
// xParallel 1 gives −1 and so G42; travel along the factor direction gives 0 and no code.
std::optional<std::string> compCode(double dirX, double dirZ, int tipCode) {
  const auto f = tipCodeFactors(tipCode);
  if (!f) return std::nullopt;
  const double a = dirZ * f->xParallel - dirX * f->zFacing;
  if (a > 0) return "G41";
  if (a < 0) return "G42";
  return std::nullopt;
}

std::vector<std::string> emitControllerCompBlock(const ControllerCompInput& in) {
  std::vector<std::string> lines;
  if (in.nomSegs.empty()) return lines;
  const int dp = in.decimals;
  auto direction = [](const NominalSegment& s, bool atEnd) -> ContourPoint {
    switch (s.type) {
      case NominalType::Zpar: return {s.endZ - s.startZ < 0 ? -1.0 : 1.0, 0};
      case NominalType::Xpar: return {0, s.endX - s.startX < 0 ? -1.0 : 1.0};
      case NominalType::Arc: {
        const double th = (atEnd ? s.endAngleDeg.value : s.startAngleDeg.value) * kDeg;
        const double sg = s.acw ? 1 : -1;
        // The tangent is the radius turned a quarter turn: at 0° an anticlockwise arc heads for
        // +X.
        return {-sg * std::sin(th), sg * std::cos(th)};
      }
      default: {
        const double vz = s.endZ - s.startZ, vx = s.endX - s.startX;
        const double len = std::hypot(vz, vx);
        return len > 0 ? ContourPoint{vz / len, vx / len} : ContourPoint{0, 0};
      }
    }
  };
  const ContourPoint u = nominalStart(in.nomSegs.front());
  const ContourPoint m = nominalEnd(in.nomSegs.back());
  const ContourPoint h = direction(in.nomSegs.front(), false);
  const ContourPoint p = direction(in.nomSegs.back(), true);
  // Both lead points lie on the tangents, so the contour is entered and left without a change of
  // direction.
  const ContourPoint L{u.z - h.z * in.leadInDist, u.x - h.x * in.leadInDist};
  const ContourPoint E{m.z + p.z * in.leadInDist, m.x + p.x * in.leadInDist};
  const bool id = in.contourSide == "ID";

  lines.push_back("G0 " + xz(L, dp));
  lines.push_back(in.compMode + " G1 " + xz(u, dp) + " " + (in.finalFeedStr ? *in.finalFeedStr : in.feedStr) + "  " +
                  COMP_ON_TAG);
  // Tracks the extreme radius reached, smallest for "ID" and largest otherwise. Starting at
  // infinity lets the first point replace it.
  double c = id ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  auto take = [&](double x) { c = id ? std::min(c, x) : std::max(c, x); };
  ContourPoint at = u;
  for (const NominalSegment& s : in.nomSegs) {
    const ContourPoint a = nominalStart(s), b = nominalEnd(s);
    take(a.x);
    take(b.x);
    if (s.type != NominalType::Arc) {
      lines.push_back("G1 " + xz(b, dp));
    } else {
      const double sweep = nominalSweep(s.startAngleDeg.value, s.endAngleDeg.value, s.acw);
      // The retract must clear the arc's crown, not just its ends.
      double n = std::fmod(sweep > 0 ? (id ? 270 : 90) - s.startAngleDeg.value
                                     : s.startAngleDeg.value - (id ? 270 : 90),
                           360);
      // n is the angle travelled from the start to the crown, at 90° outside or 270° for "ID".
      // Starting at 45° with a sweep of 90°, n is 45, so the crown is passed and its radius
      // counts.
      if (n < 0) n += 360;
      if (n <= std::fabs(sweep)) take(id ? s.centerX - s.rNom : s.centerX + s.rNom);
      arcLines(lines, at, b, {s.centerZ, s.centerX}, s.rNom, s.acw, formatCoord(s.rNom, dp), "", dp);
    }
    at = b;
  }
  lines.push_back("G1 " + xz(E, dp));
  // X clears the contour before Z returns, and compensation stays on until that last move. With a
  // largest radius of 20 and a lead distance of 2 this is X44.
  lines.push_back("G0 X" + formatDiameter(id ? c - in.leadInDist : c + in.leadInDist, dp));
  lines.push_back("G40 G0 Z" + formatCoord(L.z, dp) + "  " + COMP_OFF_TAG);
  return lines;
}

// Leaves a feed word on the first G1, G2 or G3 line at most and strips it from later ones.
// finalFeedWord wins over feedAlreadyWritten; with neither, the first line stays as it is.
std::string keepFirstFeed(const std::string& text, bool feedAlreadyWritten,
                          const std::optional<std::string>& finalFeedWord) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t nl = text.find('\n', pos);
    // A trailing newline yields a last empty line, so joining the lines restores the text's
    // ending.
    lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  // Length of the trailing " F<digits and points>" word, 0 when none.
  auto feedTail = [](const std::string& l) -> std::size_t {
    // Scans back over digits and points, then requires " F" in front: "G1 X20. F0.2" gives 5.
    // Anything written after the feed hides it.
    std::size_t i = l.size();
    while (i > 0 && (isAsciiDigit(l[i - 1]) || l[i - 1] == '.')) --i;
    if (i == l.size() || i < 2 || l[i - 1] != 'F' || l[i - 2] != ' ') return 0;
    return l.size() - (i - 2);
  };
  auto isMotion = [](const std::string& l) {
    if (l.size() < 2 || l[0] != 'G' || (l[1] != '1' && l[1] != '2' && l[1] != '3')) return false;
    return isWordBoundary(l, 2);
  };
  bool first = true;
  for (std::string& l : lines) {
    if (!isMotion(l)) continue;
    const std::size_t tail = feedTail(l);
    if (first) {
      first = false;
      if (finalFeedWord) {
        l = l.substr(0, l.size() - tail) + " " + *finalFeedWord;
      } else if (feedAlreadyWritten) {
        l.resize(l.size() - tail);
      }
    } else {
      l.resize(l.size() - tail);
    }
  }
  return joinLines(lines);
}

// Writes a single R arc without splitting it, so it suits only arcs under a half turn. A negative
// radius is written as its absolute value.
std::string formatArcBlock(double fromZ, double fromX, double toZ, double toX, double centerZ, double centerX,
                           double r, const std::string& feedWord, int dp) {
  const ContourPoint to{toZ, toX};
  return withFeed(std::string(chordG2({fromZ, fromX}, to, {centerZ, centerX}) ? "G2" : "G3") + " " + xz(to, dp) +
                      " R" + formatCoord(std::fabs(r), dp),
                  feedWord);
}

}  // namespace velquor::drawing
