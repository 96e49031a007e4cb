// The dialog's texts turned into the generator's numbers, the default stock,
// the corner check and the pass estimate.
#include <algorithm>
#include <cmath>
#include <limits>

#include "velquor/base/jsnum.h"
#include "velquor/cam/cam.h"
#include "velquor/drawing/compensation.h"
#include "cam/internal.h"

namespace velquor::cam {

using base::jsNumberToString;
using base::jsParseFloat;
using base::jsTrim;

using namespace velquor::drawing;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps a typed 0, so a clearance or allowance of zero reaches the generator; only unreadable text
// takes the fallback.
double orWhenNaN(double v, double fallback) { return std::isnan(v) ? fallback : v; }
// For values where zero counts as not given: a feedrate of 0 falls back to the default just like
// unreadable text.
double orWhenNaNOrZero(double v, double fallback) { return std::isnan(v) || v == 0 ? fallback : v; }

bool isBlank(const std::string& s) { return jsTrim(s).empty(); }

// Round to 9 decimals first so 15.0000000001 does not step up a whole tenth.
double roundTenthUp(double v) { return std::ceil(std::round(v * 1e9) / 1e8) / 10; }
// The same rounding first, so 14.9999999999 becomes 150 tenths and stays 15 instead of dropping to
// 14.9.
double roundTenthDown(double v) { return std::floor(std::round(v * 1e9) / 1e8) / 10; }
}  // namespace

// Infinite results become NaN too, so the fallback helpers need only one test.
double numberOfText(const std::string& text) {
  const double v = jsParseFloat(text);
  return std::isfinite(v) ? v : kNaN;
}

// Unreadable texts give way to defaults without an error. The order matters in places: the feed
// unit must be set before the feedrate, and the feedrate before the final feedrate.
CamGeneratorParams camGeneratorParams(const CamParams& p, int channel, const velquor::interpreter::MachineConfig* config,
                                      const ContourChain* restStock) {
  CamGeneratorParams g;
  g.directionX = p.direction == "X";
  g.reverseDir = p.reverseDir;
  g.feedPerMinute = p.feedUnit == "mm/min";
  // Any value other than 2 ends up as 3.
  g.decimals = p.decimals == 2 ? 2 : 3;
  g.tipCode = p.tipCode;
  g.controllerComp = p.compMode == "G41G42";
  g.compAll = p.compScope == "all";
  g.isID = p.contourSide == "ID";
  g.evenDoc = p.docStrategy == "even";
  g.allowRadialGrooving = p.allowRadialGrooving;
  g.allowAxialGrooving = p.allowAxialGrooving;
  g.angledEntry = p.angledEntry;
  g.channel = channel;
  // The dialog holds a diameter, the generator works in radii: "50" becomes 25.
  g.stockX = orWhenNaNOrZero(numberOfText(p.stockXDia), 0) / 2;
  g.stockZ = orWhenNaNOrZero(numberOfText(p.stockZ), 0);
  g.depthOfCut = orWhenNaN(numberOfText(p.doc), 0);
  g.toolNoseRadius = orWhenNaN(numberOfText(p.noseRadius), 0);
  g.xAllowance = orWhenNaN(numberOfText(p.xAllow), 0);
  g.zAllowance = orWhenNaN(numberOfText(p.zAllow), 0);
  g.finalPassXOffset = orWhenNaN(numberOfText(p.finalPassXOffset), 0);
  g.finalPassZOffset = orWhenNaN(numberOfText(p.finalPassZOffset), 0);
  g.feedrate = orWhenNaNOrZero(numberOfText(p.feedrate), g.feedPerMinute ? 200 : 0.2);
  // With the same feed for both, finalFeedrate keeps the value the struct starts with; otherwise
  // bad or zero text falls back to the feedrate worked out above.
  if (!p.finalFeedSame) g.finalFeedrate = orWhenNaNOrZero(numberOfText(p.finalFeedrate), g.feedrate);
  g.uRetract = orWhenNaN(numberOfText(p.uRetract), 1);
  g.wRetract = orWhenNaN(numberOfText(p.wRetract), 1);
  g.zClearance = orWhenNaN(numberOfText(p.zClearance), 2);
  g.xClearance = orWhenNaN(numberOfText(p.xClearance), 1);
  g.entryAngle = orWhenNaN(numberOfText(p.entryAngle), 45);
  // Blank or unreadable text leaves entryFeedrate as the struct sets it, while a typed 0 is passed
  // on.
  if (!isBlank(p.entryFeedrate)) {
    const double e = numberOfText(p.entryFeedrate);
    if (!std::isnan(e)) g.entryFeedrate = e;
  }
  g.includeFinalPass = p.camMode != "roughing";
  g.finalPassOnly = p.camMode == "finalOnly";
  // Reversing the finish applies only when roughing comes before it; finalOnly ignores the flag.
  g.finishPassReverse = p.finishPassReverse && p.camMode == "roughingAndFinal";
  if (restStock && !restStock->empty()) g.stockContour = *restStock;
  if (config) {
    const auto t = velquor::interpreter::channelTransform(*config, channel);
    g.xSign = t.xSign;
    g.zSign = t.zSign;
    g.cncDialect = config->cncDialect;
  }
  return g;
}

// Returns the X diameter, then the upper and lower Z, as dialog texts. With the contour's largest
// radius at 20, outside stock gets 2 * (20 + 1) = 42; a bore takes 1 off its smallest radius
// instead, never going below 0.
DefaultStock defaultStock(const ContourChain& chain, const std::string& side) {
  const bool id = side == "ID";
  if (chain.empty()) return {id ? "10" : "50", "10", "-10"};
  double loX = INFINITY, hiX = -INFINITY, loZ = INFINITY, hiZ = -INFINITY;
  auto take = [&](double z, double x) {
    loX = std::min(loX, x);
    hiX = std::max(hiX, x);
    loZ = std::min(loZ, z);
    hiZ = std::max(hiZ, z);
  };
  for (const ContourElement& e : chain) {
    take(e.start.z, e.start.x);
    take(e.end.z, e.end.x);
    // An arc can bulge past its end points, so its full circle is taken. That may make the stock
    // larger than needed, but not too small for the arc.
    if (e.type == ElementType::Arc) {
      take(e.center.z + e.radius, e.center.x + e.radius);
      take(e.center.z - e.radius, e.center.x - e.radius);
    }
  }
  const double xDia = id ? roundTenthDown(2 * std::max(0.0, loX - 1)) : roundTenthUp(2 * (hiX + 1));
  // Adding 0.0 turns a negative zero into plain zero: hiZ = -2.05 rounds up to -0.
  return {jsNumberToString(xDia + 0.0), jsNumberToString(roundTenthUp(hiZ + 2) + 0.0),
          jsNumberToString(roundTenthDown(loZ - 2) + 0.0)};
}

bool concaveArc(const ContourElement& e, bool isID) {
  const double phi0 = angleOf(e.center.z, e.center.x, e.start.z, e.start.x).value;
  // The sweep carries its sign, so half of it added to the start angle lands on the arc's middle
  // in either direction of travel.
  const double sweep = signedSweep({phi0}, angleOf(e.center.z, e.center.x, e.end.z, e.end.x), e.acw).value;
  const double m = e.center.x - e.radius * std::sin(phi0 + sweep / 2);
  // A middle level with the centre counts as concave on both sides.
  return isID ? e.center.x <= m : e.center.x >= m;
}

// A nose of zero, below zero or NaN gives no findings. With nose 0.8, a hollow radius of 0.4 is an
// error, while 0.8 and 0.82 are warnings because they leave less than 0.05.
CornerCheck cornerCheck(const ContourChain& chain, double nose, bool isID) {
  CornerCheck c;
  if (!(nose > 0)) return c;
  for (const ContourElement& e : chain) {
    if (e.type != ElementType::Arc || !concaveArc(e, isID)) continue;
    const double d = e.radius - nose;
    const CornerFinding f{e.entityIndex, e.radius, nose, d};
    if (d < 0) c.errors.push_back(f);
    else if (d < 0.05) c.warnings.push_back(f);
  }
  return c;
}

// Measures from the stock to the deepest point of the contour, after offsetting by the nose radius
// and shifting by the allowances, and divides by the depth of cut. Only stockX or stockZ is used,
// not stockContour.
int estimatePasses(const ContourChain& chain, const CamGeneratorParams& g) {
  if (g.finalPassOnly || chain.empty()) return 0;
  const double zShift = !g.directionX && g.reverseDir ? -g.zAllowance : g.zAllowance;
  // The X allowance is a diameter value, hence the half, and in a bore it points towards the axis.
  const double xShift = (g.isID ? -g.xAllowance : g.xAllowance) / 2;
  const auto s = translateSegments(offsetContour(chain, g.toolNoseRadius, g.isID ? -g.xSign : g.xSign, g.zSign),
                                   xShift, zShift);
  if (s.empty()) return 0;
  double doc = std::fabs(g.depthOfCut);
  // Keeps the divisions below away from zero.
  if (doc < 1e-6) return 0;
  // Facing towards the chuck side mirrors the count in z; a bore in x.
  const bool high = g.directionX ? g.reverseDir : g.isID;
  double m = high ? -INFINITY : INFINITY;
  for (const OffsetSegment& sg : s) {
    const double a = g.directionX ? sg.z0 : sg.x0, b = g.directionX ? sg.z1 : sg.x1;
    m = high ? std::max({m, a, b}) : std::min({m, a, b});
  }
  if (!std::isfinite(m)) return 0;
  if (g.directionX) {
    const double r = high ? m - g.stockZ : g.stockZ - m;
    return r > 0 ? static_cast<int>(std::ceil(r / doc)) : 0;
  }
  const double r = high ? m - g.stockX : g.stockX - m;
  if (r <= 0) return 0;
  // Stock radius 25, deepest radius 20 and depth 2 give ceil(2.5) + 1 = 4.
  int n = static_cast<int>(std::ceil(r / doc)) + 1;
  for (const OffsetSegment& sg : s) {
    // A line parallel to Z at the deepest radius saves the extra pass, so the 4 becomes 3. The
    // break takes off one pass at most, however many such lines there are.
    if (sg.kind == SegmentKind::Line && std::fabs(sg.x0 - sg.x1) < 1e-9 && std::fabs(sg.x0 - m) <= 1e-6) {
      --n;
      break;
    }
  }
  return n;
}

}  // namespace velquor::cam
