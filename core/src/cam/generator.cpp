// The pass generator. Roughing passes run from the side the cutting starts
// from; rapids stay outside the stock (a clearance plane inside the stock is
// reached by feeding from the stock face), and the finishing pass follows the
// contour with the nose radius compensated.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "cam/internal.h"
#include "velquor/base/jsnum.h"
#include "velquor/cam/cam.h"
#include "velquor/drawing/compensation.h"

namespace velquor::cam {

using base::jsNumberToString;
using base::scanDecimal;

using namespace velquor::drawing;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxPasses = 2000;
const char* const kTooMany = "Too many passes (over 2000) — increase the depth of cut";

struct Extent {
  double loX = INFINITY, hiX = -INFINITY, loZ = INFINITY, hiZ = -INFINITY;
  void take(double z, double x) {
    loX = std::min(loX, x);
    hiX = std::max(hiX, x);
    loZ = std::min(loZ, z);
    hiZ = std::max(hiZ, z);
  }
};

// End points and, for arcs, the axis-parallel extremes inside their sweep.
Extent extentOf(const std::vector<OffsetSegment>& segs) {
  Extent e;
  for (const OffsetSegment& s : segs) {
    e.take(s.z0, s.x0);
    e.take(s.z1, s.x1);
    if (s.kind != SegmentKind::Arc) continue;
    for (double phi : {0.0, kPi / 2, kPi, 3 * kPi / 2}) {
      const double t = arcSweepParam(s.phi0, s.da, {phi});
      if (t >= 0 && t <= 1) {
        const ContourPoint p = pointOnArc(s.cz, s.cx, s.r, {phi});
        e.take(p.z, p.x);
      }
    }
  }
  return e;
}

bool sameSegments(const std::vector<OffsetSegment>& a, const std::vector<OffsetSegment>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].z0 != b[i].z0 || a[i].x0 != b[i].x0 || a[i].z1 != b[i].z1 ||
        a[i].x1 != b[i].x1)
      return false;
  }
  return true;
}

ContourChain reversedChain(const ContourChain& chain) {
  ContourChain r(chain.rbegin(), chain.rend());
  for (ContourElement& e : r) {
    std::swap(e.start, e.end);
    e.acw = !e.acw;
  }
  return r;
}

// The value of the last `letter` word outside comments in the lines.
std::optional<double> lastWord(const std::vector<std::string>& lines, char letter) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& l = *it;
    std::optional<double> found;
    int depth = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const char c = l[i];
      if (c == '(') ++depth;
      else if (c == ')') depth = std::max(0, depth - 1);
      else if (depth == 0 && c == letter && (i == 0 || l[i - 1] == ' ')) {
        const auto n = scanDecimal(std::string_view(l).substr(i + 1));
        if (n && std::isfinite(n->value)) found = n->value;
      }
    }
    if (found) return found;
  }
  return std::nullopt;
}

struct Gen {
  const CamGeneratorParams& g;
  int dp;
  bool id;
  double nose;
  std::string feedText;
  std::vector<std::string> lines;
  bool feedWritten = false;
  std::vector<std::string> warnings;

  std::string X(double r) const { return "X" + formatDiameter(r, dp); }
  std::string Z(double z) const { return "Z" + formatCoord(z, dp); }
  std::string feedWord() const { return "F" + feedText; }
  // The first cutting line of the block carries the feed; later ones none.
  std::string cut(const std::string& line) {
    if (feedWritten) return line;
    feedWritten = true;
    return line + " " + feedWord();
  }
  void retract() {
    const double u = std::fabs(g.uRetract), w = std::fabs(g.wRetract);
    if (u <= 1e-9 && w <= 1e-9) return;
    const double xd = id ? -1 : 1, zd = g.reverseDir ? -1 : 1;
    if (g.cncDialect == "fagor") {
      const auto lx = lastWord(lines, 'X');
      const auto lz = lastWord(lines, 'Z');
      const double x = lx ? *lx / 2 : g.stockX, z = lz ? *lz : g.stockZ;
      lines.push_back("G0 " + X(x + xd * u) + " " + Z(z + zd * w));
    } else {
      lines.push_back("G0 U" + formatCoord(xd * u, dp) + " W" + formatCoord(zd * w, dp));
    }
  }
};

// The compensator takes the wall of an axis-parallel line, and a 45° chamfer,
// to face the nose direction. A wall facing away (a groove's near wall, a
// collar's back) is touched by the nose's far side, so its tip line lies 2R
// further on; such a chamfer is compensated as a general slope. The tool's
// side comes from the part the contour bounds, closed towards the axis
// outside and away from it in a bore; a contour enclosing no area keeps the
// compensator's reading.
void markWallsFacingAway(std::vector<NominalSegment>& F, double R, const TipFactors& tf, bool id, double xSign) {
  if (F.empty() || R <= 0) return;
  std::vector<ContourPoint> poly;
  double loX = INFINITY, hiX = -INFINITY;
  for (const NominalSegment& s : F) {
    poly.push_back(nominalStart(s));
    if (s.type == NominalType::Arc) {
      double sweep = std::fmod(s.endAngleDeg.value - s.startAngleDeg.value, 360.0);
      if (s.acw && sweep <= 0) sweep += 360;
      if (!s.acw && sweep >= 0) sweep -= 360;
      const double m = (s.startAngleDeg.value + sweep / 2) * kPi / 180;
      poly.push_back({s.centerZ + s.rNom * std::cos(m), s.centerX + s.rNom * std::sin(m)});
    }
  }
  poly.push_back(nominalEnd(F.back()));
  for (const ContourPoint& p : poly) {
    loX = std::min(loX, p.x);
    hiX = std::max(hiX, p.x);
  }
  const double closeX = !id ? 0.0 : xSign > 0 ? hiX + 1 : loX - 1;
  poly.push_back({poly.back().z, closeX});
  poly.push_back({poly.front().z, closeX});
  double area2 = 0;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    area2 += poly[j].z * poly[i].x - poly[i].z * poly[j].x;
  if (!(std::fabs(area2) > 1e-9)) return;
  // The part lies left of the travel when it runs anticlockwise round it.
  const double toolLeft = area2 > 0 ? -1 : 1;
  for (NominalSegment& s : F) {
    if (s.type == NominalType::Xpar) {
      const double nz = -toolLeft * (s.endX > s.startX ? 1 : -1);
      if (nz * tf.zFacing < 0) s.tipLineShift = -2 * R * tf.zFacing;
    } else if (s.type == NominalType::Zpar) {
      if (std::fabs(s.endZ - s.startZ) < 1e-12) continue;
      const double nx = toolLeft * (s.endZ > s.startZ ? 1 : -1);
      if (nx * tf.xParallel < 0) s.tipLineShift = -2 * R * tf.xParallel;
    } else if (s.type == NominalType::Chamfer45) {
      const double vz = s.endZ - s.startZ, vx = s.endX - s.startX, len = std::hypot(vz, vx);
      if (!(len > 1e-12)) continue;
      const double dz = vz / len, dx = vx / len;
      const double nz = -toolLeft * dx, nx = toolLeft * dz;
      // The general slope serves when its normal is the tool's side.
      if ((tf.xParallel * dz > 0 ? 1 : -1) != toolLeft) continue;
      // Where the nose touching the chamfer puts the tip, against the
      // chamfer rule's start.
      const ContourPoint tip{s.startZ + R * (nz - tf.zFacing), s.startX + R * (nx - tf.xParallel)};
      const ContourPoint c = compensateChamfer45(s.startZ, s.startX, s.endZ, s.endX, R, tf).start;
      if (std::fabs((c.z - tip.z) * dx - (c.x - tip.x) * dz) > 1e-9) s.type = NominalType::Diag;
    }
  }
}

std::string feedTextOf(double v, bool perMinute) {
  return perMinute ? jsNumberToString(std::floor(v + 0.5) + 0.0) : formatTrimmed(v, 4);
}

}  // namespace

CamResult generateTurningCycle(const ContourChain& chain, const CamGeneratorParams& g) {
  CamResult res;
  if (chain.empty()) {
    res.gcode = "( CAM: no contour selected )";
    return res;
  }
  const double doc = std::fabs(g.depthOfCut);
  if (!g.finalPassOnly && doc < 1e-6) {
    res.gcode = "( CAM: depth of cut = 0, nothing generated )";
    return res;
  }
  Gen w{g, g.decimals, g.isID, g.toolNoseRadius, feedTextOf(g.feedrate, g.feedPerMinute), {}, false, {}};
  const bool id = g.isID;
  const bool rev = g.reverseDir;
  const bool dirX = g.directionX;
  const double nose = g.toolNoseRadius;
  const int dp = g.decimals;
  const double xSign = g.xSign, zSign = g.zSign;
  const Axis passAxis = dirX ? Axis::X : Axis::Z;

  std::optional<std::string> rc;
  if (g.controllerComp && g.compAll) {
    // The code follows the tool's real travel: along −Z (+Z reversed), or in
    // facing towards the axis outside and away from it in a bore.
    rc = dirX ? compCode(id ? 1 : -1, 0, g.tipCode) : compCode(0, rev ? 1 : -1, g.tipCode);
  }

  for (const ContourElement& e : chain) {
    if (e.type != ElementType::Arc || !concaveArc(e, id) || !(e.radius < nose)) continue;
    const std::string head = "Arc entity " + std::to_string(e.entityIndex) + ": concave radius " +
                             formatTrimmed(e.radius, 3) + "mm ";
    if (g.controllerComp)
      w.warnings.push_back(head + "< tool nose " + formatTrimmed(nose, 3) +
                           "mm — controller compensation (G41/G42) may alarm or gouge on this arc");
    else
      w.warnings.push_back(head + "≤ tool nose " + formatTrimmed(nose, 3) +
                           "mm — G40 arc degenerates to a point (tool cannot trace this fillet)");
  }

  const auto Q = offsetContour(chain, 0, xSign, zSign, false, nullptr, true);
  const double s0 = chain.front().start.z * zSign, e0 = chain.back().end.z * zSign;
  const bool chainReversed = rev ? s0 > e0 : s0 < e0;
  const ContourChain C = chainReversed ? reversedChain(chain) : chain;

  const double zShift = !dirX && rev ? -g.zAllowance : g.zAllowance;
  const double xShift = id ? -g.xAllowance / 2 : g.xAllowance / 2;
  const auto B0 = translateSegments(Q, xShift, zShift);

  const bool upper = dirX ? !rev : !id;
  const Axis axis = dirX ? Axis::Z : Axis::X;
  const bool zUpper = rev ? id : !id;
  std::vector<GrooveRecord> G;
  if (!dirX && g.allowRadialGrooving) G = grooveBridges(B0, upper, axis);
  std::vector<OffsetSegment> B;
  if (!G.empty()) {
    B = bridgeUndercuts(B0, upper, axis);
    if (!dirX && !g.allowAxialGrooving) B = bridgeUndercuts(B, zUpper, Axis::Z);
  } else {
    B = applyGroovingRules(B0, passAxis, id, rev, g.allowRadialGrooving, g.allowAxialGrooving);
  }

  TipFactors TF{xSign, zSign};
  if (const auto f = tipCodeFactors(g.tipCode)) TF = *f;
  // The tip path carries both allowances, like the roughing boundary.
  const auto TP = translateSegments(offsetContour(C, nose, id ? -xSign : xSign, zSign, true, &TF), xShift, zShift);
  std::vector<OffsetSegment> TB;
  if (!G.empty()) {
    TB = bridgeUndercuts(TP, upper, axis);
    if (!dirX && !g.allowAxialGrooving && rev) TB = bridgeUndercuts(TB, zUpper, Axis::Z);
  } else {
    TB = applyGroovingRules(TP, passAxis, id, rev, g.allowRadialGrooving,
                            g.allowAxialGrooving || (!dirX && !rev));
  }
  std::vector<GrooveRecord> AX;
  if (!dirX && !g.allowAxialGrooving) AX = grooveBridges(B0, zUpper, Axis::Z);
  const bool tbBridged = !sameSegments(TB, TP);

  std::vector<OffsetSegment> RS;
  if (g.stockContour) RS = offsetContour(*g.stockContour, 0, xSign, zSign);
  const bool hasRS = !RS.empty();
  const Extent rsExt = extentOf(RS);

  // Header.
  {
    const std::string mode = g.finalPassOnly      ? "Finishing"
                             : g.includeFinalPass ? "Roughing + Finishing"
                                                  : "Roughing";
    const std::string dir = dirX ? (rev ? "+X" : "−X") : (rev ? "+Z" : "−Z");
    w.lines.push_back("( CAM: " + std::string(id ? "ID" : "OD") + " " + mode + " — generated from DXF contour | P" +
                      std::to_string(g.tipCode) + " | " + dir + " )");
    std::string h = "( Tool nose radius: " + jsNumberToString(nose) + "mm | Doc: " + jsNumberToString(doc) + "mm" +
                    (g.evenDoc ? " even" : "") + " | F" + w.feedText + " " + (g.feedPerMinute ? "mm/min" : "mm/rev");
    if (g.xAllowance > 0 || g.zAllowance > 0)
      h += " | Allow X" + jsNumberToString(g.xAllowance / 2) + " Z" + jsNumberToString(g.zAllowance);
    w.lines.push_back(h + " )");
  }

  auto tooMany = [&]() {
    res.warnings = w.warnings;
    res.warnings.push_back(kTooMany);
    return res;
  };
  auto stepOf = [&](double depth) {
    return g.evenDoc && doc > 1e-6 && depth > 0 ? depth / std::ceil(depth / doc) : doc;
  };
  const double clampedAngle = std::clamp(g.entryAngle * kPi / 180, 1e-6, kPi / 2 - 1e-6);
  const bool angled = g.angledEntry && !hasRS && !rc;
  std::optional<std::string> entryFeed;
  if (g.entryFeedrate && std::fabs(*g.entryFeedrate - g.feedrate) > 1e-9)
    entryFeed = "F" + feedTextOf(*g.entryFeedrate, g.feedPerMinute);
  auto entryLine = [&](const std::string& line) {
    if (entryFeed) {
      w.feedWritten = true;
      return line + " " + *entryFeed;
    }
    return w.cut(line);
  };
  bool afterEntry = false;
  auto cutLine = [&](const std::string& line) {
    if (afterEntry && entryFeed) {
      afterEntry = false;
      return line + " " + w.feedWord();
    }
    afterEntry = false;
    return w.cut(line);
  };

  const Extent bExt = extentOf(B);
  double y0 = g.stockX;  // start level of Z roughing
  if (hasRS && std::isfinite(rsExt.hiX)) y0 = id ? rsExt.loX : rsExt.hiX;
  double x0 = g.stockX;  // start X of facing
  if (hasRS && std::isfinite(rsExt.hiX)) x0 = id ? rsExt.loX : rsExt.hiX;

  if (!g.finalPassOnly && !dirX) {
    const double floor = id ? bExt.hiX : bExt.loX;
    const double zStart = rev ? bExt.loZ : bExt.hiZ, zEnd = rev ? bExt.hiZ : bExt.loZ;
    // The clearance is kept in front of the bar, not of the contour, whose
    // front the default stock face already lies beyond by the clearance.
    const double zc = rev ? g.stockZ - g.zClearance : g.stockZ + g.zClearance;
    const double beyond = rev ? g.stockZ - zc : zc - g.stockZ;  // > 0: outside the stock
    double approach = !hasRS && beyond > 0.099999 ? zc : g.stockZ;
    if (hasRS) {
      // Rapids towards the rest stock stop short of it.
      const double edge = rev ? rsExt.loZ - 0.5 : rsExt.hiZ + 0.5;
      if (std::isfinite(edge)) approach = rev ? std::min(approach, edge) : std::max(approach, edge);
    }
    const double rise = angled ? g.zClearance * std::tan(clampedAngle) : 0;
    const double depth = id ? floor - y0 : y0 - floor;
    const double step = stepOf(depth);
    if (std::isfinite(depth) && depth / step > kMaxPasses) return tooMany();

    struct StepLevel {
      double x;
      std::optional<double> openEnd;
      double farZ;
      double nearZ = 0;
      bool dropsAfter = false;
    };
    std::vector<StepLevel> steps;
    for (std::size_t i = 0; i < B.size(); ++i) {
      const OffsetSegment& s = B[i];
      if (s.kind != SegmentKind::Line || std::fabs(s.z1 - s.z0) < 1e-9 || std::fabs(s.x1 - s.x0) > 1e-9) continue;
      const double x = s.x0;
      const bool between = id ? (x > y0 + 1e-6 && x < floor - 1e-6) : (x < y0 - 1e-6 && x > floor + 1e-6);
      if (!between) continue;
      if (std::any_of(steps.begin(), steps.end(), [&](const StepLevel& t) { return std::fabs(t.x - x) <= 1e-6; }))
        continue;
      StepLevel st{x, std::nullopt, rev ? std::max(s.z0, s.z1) : std::min(s.z0, s.z1)};
      if ((i == 0 || i + 1 == B.size()) && std::fabs(x - y0) < std::fabs(x - floor))
        st.openEnd = rev ? st.farZ - zShift + 2 * nose : st.farZ - zShift - 2 * nose;
      st.nearZ = rev ? std::min(s.z0, s.z1) : std::max(s.z0, s.z1);
      // The contour falls away past the line's far end, as behind a collar.
      const double past = rev ? st.farZ + 0.01 : st.farZ - 0.01;
      double surface = id ? INFINITY : -INFINITY;
      for (const OffsetSegment& b : B)
        for (double cx : crossingsAtZ(b, past)) surface = id ? std::min(surface, cx) : std::max(surface, cx);
      st.dropsAfter = std::isfinite(surface) && (id ? surface > x + 1e-6 : surface < x - 1e-6);
      steps.push_back(st);
    }
    std::sort(steps.begin(), steps.end(),
              [&](const StepLevel& a, const StepLevel& b) { return id ? a.x < b.x : a.x > b.x; });

    struct Concave {
      double cz, cx, r;
      CwRadians phi0, da;
    };
    std::vector<Concave> concaves;
    if (!rc) {
      for (const ContourElement& e : C) {
        if (e.type != ElementType::Arc) continue;
        const CwRadians p0 = angleOf(e.center.z, e.center.x, e.start.z, e.start.x);
        const CwRadians da = signedSweep(p0, angleOf(e.center.z, e.center.x, e.end.z, e.end.x), e.acw);
        const double m = e.center.x - e.radius * std::sin(p0.value + da.value / 2);
        const bool conc = TF.xParallel > 0 ? e.center.x >= m : e.center.x <= m;
        if (e.radius >= nose - 1e-9 && e.radius - nose > 0 && std::fabs(da.value) <= kPi && conc)
          concaves.push_back({e.center.z, e.center.x, e.radius, p0, da});
      }
    }
    auto nearer = [&](double a, double b) { return rev ? std::min(a, b) : std::max(a, b); };
    const double none = rev ? INFINITY : -INFINITY;

    w.lines.push_back("");
    double P = y0;
    std::size_t guard = 0;
    while (true) {
      if (++guard > 4 * static_cast<std::size_t>(kMaxPasses) + steps.size() + 8) return tooMany();
      // Each level lies one depth of cut past the previous one, and no pass
      // goes past a finished step before it has run at the step: so no cut
      // is deeper than the depth of cut and the layer over a step is what
      // the allowance leaves. Even division spreads the passes down to the
      // next step or the floor.
      double stop = floor;
      for (const StepLevel& st : steps)
        if (id ? st.x > P + 1e-6 : st.x < P - 1e-6) {
          stop = st.x;
          break;
        }
      const double gap = std::fabs(stop - P);
      const double inc = g.evenDoc && gap > 1e-6 ? gap / std::ceil(gap / doc - 1e-9) : step;
      const double v = id ? P + inc : P - inc;
      const bool reached = id ? v >= floor - 1e-6 : v <= floor + 1e-6;
      const double target = reached ? floor : v;
      const StepLevel* stepHere = nullptr;
      for (const StepLevel& st : steps) {
        const bool pastP = id ? st.x > P + 1e-6 : st.x < P - 1e-6;
        const bool beforeTarget = id ? st.x < target + 1e-6 : st.x > target - 1e-6;
        if (pastP && beforeTarget) {
          stepHere = &st;
          break;
        }
        if (pastP) break;
      }
      enum { Regular, Step, Floor } kind = Regular;
      double level = v;
      if (stepHere) {
        kind = Step;
        level = stepHere->x;
      } else if (reached) {
        if (std::fabs(P - floor) <= 1e-6) break;
        kind = Floor;
        level = floor;
      }
      const StepLevel* pastDrop = kind == Step && stepHere->dropsAfter ? stepHere : nullptr;
      double end = none;
      if (pastDrop) {
        // The first place beyond the step line where the contour rises
        // through the level again, else the far end.
        for (const OffsetSegment& s : rc ? B : TB) {
          if (s.isSynthetic) continue;
          for (double z : crossingsAtX(s, level)) {
            const double lo = std::min(pastDrop->nearZ, pastDrop->farZ), hi = std::max(pastDrop->nearZ, pastDrop->farZ);
            if (z >= lo - 1e-6 && z <= hi + 1e-6) continue;
            double dx = s.x1 - s.x0;
            if (s.kind == SegmentKind::Arc) dx = -std::cos(angleOf(s.cz, s.cx, z, level).value) * s.da.value;
            // The tip boundary runs from the start side; the boundary the
            // control compensates keeps the picked order.
            if (rc && chainReversed) dx = -dx;
            if (id ? dx < -1e-12 : dx > 1e-12) end = nearer(end, z);
          }
        }
        // Past the contour's end, as an open end, so that no cusp of the nose
        // stays at the end.
        if (!std::isfinite(end)) {
          end = std::fabs(zStart - g.stockZ) > std::fabs(zEnd - g.stockZ) ? zStart : zEnd;
          end = rev ? end - zShift + 2 * nose : end - zShift - 2 * nose;
        }
      } else if (kind == Step && !rc) {
        // The pass runs along the step until the boundary rises above it:
        // the step's own line and the wall up to it only touch the level.
        // Nothing rising above it: on to the contour's open end, over any
        // bridge at the step's height.
        const double above = id ? level - 1e-6 : level + 1e-6;
        for (const OffsetSegment& s : TB)
          for (double z : crossingsAtX(s, above)) end = nearer(end, z);
        if (!std::isfinite(end)) {
          end = std::fabs(zStart - g.stockZ) > std::fabs(zEnd - g.stockZ) ? zStart : zEnd;
          end = rev ? end - zShift + 2 * nose : end - zShift - 2 * nose;
        }
      } else {
        for (const OffsetSegment& s : rc ? B : TB)
          for (double z : crossingsAtX(s, level)) end = nearer(end, z);
        if (!rc && tbBridged) {
          bool grooveTop = false;
          for (const GrooveRecord& gr : G) {
            const double top = (id ? std::min(gr.bridgeStart.x, gr.bridgeEnd.x) : std::max(gr.bridgeStart.x, gr.bridgeEnd.x)) - xShift;
            if (std::fabs(level - top) <= 0.001) grooveTop = true;
          }
          if (!grooveTop)
            for (const OffsetSegment& s : TP)
              for (double z : crossingsAtX(s, level)) end = nearer(end, z);
        }
        if (!rc && kind != Step) {
          for (const GrooveRecord& ax : AX) {
            const double a = ax.bridgeStart.x - xShift, b = ax.bridgeEnd.x - xShift;
            if (level >= std::min(a, b) - 1e-9 && level <= std::max(a, b) + 1e-9)
              end = nearer(end, rev ? std::min(ax.bridgeStart.z, ax.bridgeEnd.z)
                                    : std::max(ax.bridgeStart.z, ax.bridgeEnd.z));
          }
          const double h = level + nose * TF.xParallel;
          for (const Concave& c : concaves) {
            const double q = c.r * c.r - (h - c.cx) * (h - c.cx);
            if (q < -1e-9) continue;
            const double root = std::sqrt(std::max(0.0, q));
            for (double z : {c.cz - root, c.cz + root}) {
              const double t = arcSweepParam(c.phi0, c.da, angleOf(c.cz, c.cx, z, h));
              if (t < -1e-6 || t > 1 + 1e-6) continue;
              end = nearer(end, c.cz - nose * TF.zFacing + (z - c.cz));
            }
          }
        }
      }
      bool skip = false;
      if (!pastDrop && !std::isfinite(end)) {
        const bool above = id ? level < floor - 1e-6 : level > floor + 1e-6;
        // The floor pass runs too where it lies on the finished contour: the
        // finishing pass takes only the allowance.
        if (kind == Floor || above) {
          // Past the contour's open end, as a step pass there: the Z
          // allowance does not pull an open end back, and each level ends
          // where the one before did.
          end = std::fabs(zStart - g.stockZ) > std::fabs(zEnd - g.stockZ) ? zStart : zEnd;
          end = rev ? end - zShift + 2 * nose : end - zShift - 2 * nose;
        } else {
          skip = true;
        }
      }
      // The open end stands where nothing nearer the start blocks the way to
      // the line (a tail below a collar is reached over it, not through it).
      if (!skip && !pastDrop && kind == Step && stepHere->openEnd &&
          !(rev ? end < stepHere->nearZ - 1e-6 : end > stepHere->nearZ + 1e-6))
        end = *stepHere->openEnd;
      // A pass ending before the bar's face runs in air only (an allowance
      // before a face at the bar's face).
      if (!skip && !hasRS && (rev ? end <= g.stockZ + 1e-6 : end >= g.stockZ - 1e-6)) skip = true;
      std::optional<double> rsRapid;
      if (!skip && hasRS) {
        double cr = none;
        for (const OffsetSegment& s : RS)
          for (double z : crossingsAtX(s, level)) cr = nearer(cr, z);
        if (std::isfinite(cr)) {
          if (rev ? end <= cr + 1e-6 : end >= cr - 1e-6) skip = true;
          else rsRapid = rev ? cr - 0.5 : cr + 0.5;
        }
      }
      if (!skip) {
        if (rise > 0) {
          w.lines.push_back("G0 " + w.X(id ? level - rise : level + rise) + " " + w.Z(approach));
          w.lines.push_back(entryLine("G1 " + w.X(level) + " " + w.Z(g.stockZ)));
          afterEntry = true;
        } else {
          w.lines.push_back("G0 " + w.X(level) + " " + w.Z(approach));
          if (rsRapid && (rev ? *rsRapid > approach : *rsRapid < approach)) w.lines.push_back("G0 " + w.Z(*rsRapid));
        }
        if (rc) {
          w.lines.push_back(*rc + " " + cutLine("G1 " + w.Z(end)) + "  " + COMP_ON_TAG);
          w.lines.push_back("G40 G0 " + w.Z(approach) + "  " + COMP_OFF_TAG);
        } else {
          w.lines.push_back(cutLine("G1 " + w.Z(end)));
          w.retract();
          w.lines.push_back("G0 " + w.Z(approach));
        }
        ++res.passCount;
      }
      P = level;
      if (kind == Floor) break;
    }

    if (!G.empty()) {
      w.lines.push_back("");
      w.lines.push_back("( Groove roughing: angled-wall-aware passes )");
      const double gstep = doc <= 1e-6 ? 0.5 : doc;
      int grooveLevels = 0;
      for (const GrooveRecord& gr : G) {
        const double top = id ? std::min(gr.bridgeStart.x, gr.bridgeEnd.x) : std::max(gr.bridgeStart.x, gr.bridgeEnd.x);
        double entryZ, exitZ;
        const double bHi = std::max(gr.bridgeStart.z, gr.bridgeEnd.z), bLo = std::min(gr.bridgeStart.z, gr.bridgeEnd.z);
        if (rc) {
          entryZ = rev ? bLo : bHi;
          exitZ = rev ? bHi : bLo;
        } else {
          double lo = INFINITY, hi = -INFINITY;
          for (const OffsetSegment& s : gr.innerSegs)
            for (double z : tipFloorCrossingsAtX(s, top, nose, TF, id)) {
              lo = std::min(lo, z);
              hi = std::max(hi, z);
            }
          if (!std::isfinite(lo)) {
            lo = bLo;
            hi = bHi;
          }
          entryZ = rev ? lo : hi;
          exitZ = rev ? hi : lo;
        }
        // The near wall faces away from the start side: the tip stays far
        // enough off it that the nose does not reach into it.
        // The Z allowance moved the whole contour along z, so the near wall
        // moved into the part: it is taken back by twice the allowance, away
        // from the wall as on the far one.
        const double nearShift = (rc ? 0 : rev ? nose * (1 - TF.zFacing) : -nose * (1 + TF.zFacing)) - 2 * zShift;
        entryZ += nearShift;
        double bottom = id ? -INFINITY : INFINITY;
        const Extent ie = extentOf(gr.innerSegs);
        bottom = id ? ie.hiX : ie.loX;
        if (!std::isfinite(bottom) || std::fabs(bottom - top) <= 1e-6) continue;
        std::vector<double> levels;
        for (int i = 1;; ++i) {
          const double l = id ? top + i * gstep : top - i * gstep;
          if (id ? l >= bottom - 1e-9 : l <= bottom + 1e-9) break;
          levels.push_back(l);
          if (static_cast<int>(levels.size()) + grooveLevels + res.passCount > kMaxPasses) return tooMany();
        }
        levels.push_back(bottom);
        grooveLevels += static_cast<int>(levels.size());
        if (grooveLevels + res.passCount > kMaxPasses) return tooMany();
        w.lines.push_back("G0 " + w.X(y0));
        bool narrow = false;
        for (double l : levels) {
          std::vector<double> cr;
          for (const OffsetSegment& s : gr.innerSegs) {
            const auto c = rc ? crossingsAtX(s, l) : tipFloorCrossingsAtX(s, l, nose, TF, id);
            cr.insert(cr.end(), c.begin(), c.end());
          }
          if (cr.size() < 2) {
            narrow = true;
            continue;
          }
          std::sort(cr.begin(), cr.end());
          const double entryWall = (rev ? cr.front() : cr.back()) + nearShift, farWall = rev ? cr.back() : cr.front();
          if (rev ? entryWall > farWall + 1e-9 : entryWall < farWall - 1e-9) {
            narrow = true;
            continue;
          }
          // Rapid only along z at the start level; onto, along and off the
          // groove top the tool may still meet what the rim level left.
          w.lines.push_back("G0 " + w.Z(entryZ));
          w.lines.push_back(w.cut("G1 " + w.X(top)));
          if (rc) {
            w.lines.push_back(*rc + " G1 " + w.X(l) + " " + w.Z(entryWall) + "  " + COMP_ON_TAG);
            w.lines.push_back("G1 " + w.Z(farWall));
            w.lines.push_back("G1 " + w.X(top) + " " + w.Z(exitZ));
            w.lines.push_back("G40 G1 " + w.X(y0) + "  " + COMP_OFF_TAG);
          } else {
            w.lines.push_back("G1 " + w.X(l) + " " + w.Z(entryWall));
            w.lines.push_back("G1 " + w.Z(farWall));
            w.lines.push_back("G1 " + w.X(top) + " " + w.Z(exitZ));
            w.lines.push_back("G1 " + w.X(y0));
          }
        }
        // Levels where the nose, kept off both walls by the allowance, does
        // not fit are left uncut rather than cut into a wall.
        if (narrow)
          w.warnings.push_back("Groove Z" + formatTrimmed(bHi - zShift, 3) + " to Z" + formatTrimmed(bLo - zShift, 3) +
                               ": too narrow for the tool nose" +
                               (std::fabs(g.zAllowance) > 1e-6 ? std::string(" and the Z allowance") : "") +
                               " — not roughed to its bottom");
      }
    }
  }

  if (!g.finalPassOnly && dirX) {
    const double farZ = rev ? bExt.hiZ : bExt.loZ;
    double xLow = bExt.loX, xHigh = bExt.hiX;
    if (!std::isfinite(xLow) || xLow < 0) xLow = 0;
    if (!std::isfinite(xHigh)) xHigh = xLow;
    const double defaultEnd = id ? xHigh : xLow;
    // Clear of the bar's surface, as in Z roughing.
    const double xc = id ? x0 - g.xClearance : x0 + g.xClearance;
    const double beyond = id ? x0 - xc : xc - x0;
    const double approach = !hasRS && beyond > 0.099999 ? xc : x0;
    const double run = angled ? g.xClearance / std::tan(clampedAngle) : 0;
    const double depth = std::fabs(g.stockZ - farZ);
    const double step = stepOf(depth);
    if (std::isfinite(depth) && depth / step > kMaxPasses) return tooMany();
    w.lines.push_back("");
    // The first level lies one depth of cut into the bar: the face itself
    // is air.
    int k = 1;
    double P = g.stockZ;
    const bool zAllow = std::fabs(g.zAllowance) >= 1e-6;
    while (true) {
      if (k > kMaxPasses + 2) return tooMany();
      double level = rev ? g.stockZ + k * step : g.stockZ - k * step;
      bool last = false;
      if (rev ? level >= farZ - 1e-6 : level <= farZ + 1e-6) {
        if (std::fabs(P - farZ) <= 1e-6 || !zAllow) break;
        level = farZ;
        last = true;
      }
      double end = id ? -INFINITY : INFINITY;
      for (const OffsetSegment& s : rc ? B : TB) {
        // A face lying on the level is faced over its whole height.
        if (s.kind == SegmentKind::Line && std::fabs(s.z1 - s.z0) < 1e-12 && std::fabs(s.z0 - level) < 1e-6) {
          end = id ? std::max({end, s.x0, s.x1}) : std::min({end, s.x0, s.x1});
          continue;
        }
        for (double x : crossingsAtZ(s, level)) end = id ? std::max(end, x) : std::min(end, x);
      }
      bool skip = false;
      if (!std::isfinite(end)) {
        const bool before = rev ? level < farZ - 1e-6 : level > farZ + 1e-6;
        if (before || (last && zAllow)) end = defaultEnd;
        else skip = true;
      }
      if (!skip && hasRS) {
        double cr = id ? -INFINITY : INFINITY;
        for (const OffsetSegment& s : RS)
          for (double x : crossingsAtZ(s, level)) cr = id ? std::max(cr, x) : std::min(cr, x);
        if (std::isfinite(cr) && !(id ? cr < end - 1e-6 : cr > end + 1e-6)) skip = true;
      }
      if (!skip) {
        if (run > 0) {
          w.lines.push_back("G0 " + w.X(approach) + " " + w.Z(rev ? level - run : level + run));
          w.lines.push_back(entryLine("G1 " + w.X(x0) + " " + w.Z(level)));
          afterEntry = true;
        } else {
          w.lines.push_back("G0 " + w.X(approach) + " " + w.Z(level));
        }
        if (rc) {
          w.lines.push_back(*rc + " " + cutLine("G1 " + w.X(end)) + "  " + COMP_ON_TAG);
          w.lines.push_back("G40 G0 " + w.X(approach) + "  " + COMP_OFF_TAG);
        } else {
          w.lines.push_back(cutLine("G1 " + w.X(end)));
          w.retract();
          w.lines.push_back("G0 " + w.X(approach));
        }
        ++res.passCount;
      }
      P = level;
      if (last) break;
      ++k;
    }
  }

  if (g.includeFinalPass || g.finalPassOnly) {
    std::vector<NominalSegment> F;
    try {
      F = toNominalSegments(segmentsToElements(mergeCollinear(
          applyGroovingRules(offsetContour(translateElements(C, g.finalPassXOffset / 2, g.finalPassZOffset), 0,
                                           xSign, zSign),
                             passAxis, id, rev, g.allowRadialGrooving, g.allowAxialGrooving))));
      // The control compensates the nominal contour itself.
      std::vector<NominalSegment> tipF = F;
      markWallsFacingAway(tipF, nose, TF, id, xSign);
      if (!F.empty()) {
        // The control's block lists the contour forward, so the code is
        // chosen for forward travel (in facing as along Z) and a reversed
        // finishing pass runs forward under G41/G42.
        const auto code = g.controllerComp ? compCode(0, rev ? 1 : -1, g.tipCode) : std::nullopt;
        bool reverseFinish = g.finishPassReverse && !dirX;
        if (code && reverseFinish) {
          w.warnings.push_back("G41/G42: finishing pass runs forward (reverse needs G40)");
          reverseFinish = false;
        }
        // In front of the bar by the clearance.
        const double zClear = rev ? g.stockZ - g.zClearance : g.stockZ + g.zClearance;
        if (!g.finalPassOnly) {
          if (dirX) w.lines.push_back("G0 " + w.X(x0) + " " + w.Z(zClear));
          else if (reverseFinish) w.lines.push_back("G0 " + w.X(y0));
          else w.lines.push_back("G0 " + w.X(y0) + " " + w.Z(zClear));
        }
        w.lines.push_back("");
        w.lines.push_back("( Final pass: contour follow )");
        std::optional<std::string> finalFeed;
        if (g.finalFeedrate && std::fabs(*g.finalFeedrate - g.feedrate) > 1e-9)
          finalFeed = "F" + feedTextOf(*g.finalFeedrate, g.feedPerMinute);
        // The lead-in point lies at the part, or in the layer before the face
        // that an allowance or the facing levels left: it is reached by rapid
        // to the clearance plane and fed from there.
        auto leadIn = [&](const std::string& xWord, double z) {
          if (rev ? z > zClear + 1e-6 : z < zClear - 1e-6) {
            w.lines.push_back("G0 " + xWord + " " + w.Z(zClear));
            w.lines.push_back(w.cut("G1 " + w.Z(z)));
          } else {
            w.lines.push_back("G0 " + xWord + " " + w.Z(z));
          }
        };
        bool g40 = true;
        if (g.controllerComp) {
          if (code) {
            ControllerCompInput in{F, *code, w.feedWord(), finalFeed, dp, 2 * nose, id ? "ID" : "OD"};
            auto block = emitControllerCompBlock(in);
            if (!block.empty()) {
              // The block opens with its rapid to the lead-in point.
              const std::string& first = block.front();
              const std::size_t zAt = first.rfind(" Z");
              double lz = NAN;
              if (zAt != std::string::npos)
                if (const auto n = scanDecimal(std::string_view(first).substr(zAt + 2))) lz = n->value;
              if (first.rfind("G0 X", 0) == 0 && std::isfinite(lz)) {
                const std::string xWord = first.substr(3, zAt - 3);
                block.erase(block.begin());
                leadIn(xWord, lz);
              }
            }
            for (std::string& l : block) w.lines.push_back(std::move(l));
            w.feedWritten = true;
            g40 = false;
          } else {
            w.warnings.push_back("G41/G42: P-code " + std::to_string(g.tipCode) +
                                 " not in TIP_CODE_FACTORS — falling back to G40 for finishing pass");
          }
        }
        if (g40) {
          const auto lin = leadInPoint(tipF, nose, TF, 2 * nose);
          const auto lout = leadOutPoint(tipF, nose, TF, 2 * nose);
          auto xz = [&](ContourPoint p) { return w.X(p.x) + " " + w.Z(p.z); };
          auto append = [&](const std::string& text) {
            std::size_t pos = 0;
            while (true) {
              const std::size_t nl = text.find('\n', pos);
              w.lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
              if (nl == std::string::npos) break;
              pos = nl + 1;
            }
          };
          if (!reverseFinish) {
            if (lin) leadIn(w.X(lin->x), lin->z);
            append(keepFirstFeed(emitCompensatedPath(tipF, nose, TF, w.feedWord(), dp), w.feedWritten, finalFeed));
            w.feedWritten = true;
            // Fed: beyond the contour end the stock may go on.
            if (lout) w.lines.push_back("G1 " + xz(*lout));
          } else {
            // The lead-out point lies in the stock beyond the contour end:
            // rapid along z at the start level only, then feed down.
            bool fedIn = false;
            if (lout) {
              w.lines.push_back("G0 " + w.Z(lout->z));
              std::string l = "G1 " + w.X(lout->x);
              if (finalFeed) l += " " + *finalFeed;
              else if (!w.feedWritten) l += " " + w.feedWord();
              w.lines.push_back(l);
              fedIn = true;
              w.feedWritten = true;
            }
            append(keepFirstFeed(emitCompensatedPathReversed(tipF, nose, TF, w.feedWord(), dp), w.feedWritten,
                                 fedIn ? std::nullopt : finalFeed));
            w.feedWritten = true;
            if (lin) w.lines.push_back("G1 " + xz(*lin));
          }
        }
      }
    } catch (const std::exception& e) {
      CamResult failed;
      failed.warnings = {e.what()};
      return failed;
    }
  }

  w.retract();
  w.lines.push_back("");
  w.lines.push_back("( CAM end: " +
                    (g.finalPassOnly      ? std::string("finishing pass only")
                     : g.includeFinalPass ? std::to_string(res.passCount) + " roughing passes + finishing"
                                          : std::to_string(res.passCount) + " roughing passes") +
                    " )");
  std::string out;
  for (std::size_t i = 0; i < w.lines.size(); ++i) {
    if (i) out += '\n';
    out += w.lines[i];
  }
  res.gcode = std::move(out);
  res.warnings = std::move(w.warnings);
  return res;
}

}  // namespace velquor::cam
