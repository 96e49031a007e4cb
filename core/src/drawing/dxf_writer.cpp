// The tool paths of both channels as an R12 DXF drawing, one layer per
// channel and motion kind (or per tool), for comparison with the part drawing.
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/drawing/dxf.h"

namespace velquor::drawing {

using base::asciiUpper;
using base::isAsciiDigit;
using base::jsNumberToString;
using base::jsToFixed;
using interpreter::ChannelTransform;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveType;

namespace {

// Indexed by channel, first channel at 0; like the tool colours below, the values go out as group
// 62 of the layer table.
constexpr int kFeedColour[2] = {4, 30};
constexpr int kRapidColour[2] = {5, 1};
constexpr int kToolColours[2][6] = {{4, 5, 3, 6, 9, 11}, {1, 30, 2, 40, 50, 6}};
constexpr double kDeg = 180.0 / std::numbers::pi;
// Largest distance a chord of a stretched arc may keep from the curve (mm).
constexpr double kChordTolerance = 0.005;

bool isRapid(MoveType t) { return t == MoveType::G0 || t == MoveType::G28; }

// Called for the layer table and again for the entities, so a move must yield the same name both
// times. Rapids are never split by tool. Characters outside A-Z, 0-9 and _ become _, so on channel
// 1 tool code "t01.1" gives CH1_T01_1, and codes that differ only in such characters share a
// layer.
std::string layerOf(const Move& m, int channel, bool splitByTool) {
  std::string name = channel == 1 ? "CH1" : "CH2";
  if (isRapid(m.type)) return name + "_RAPID";
  if (!splitByTool) return name + "_FEED";
  name += '_';
  for (char c : m.toolCode.empty() ? std::string("T0000") : m.toolCode) {
    const char u = asciiUpper(c);
    name += (isAsciiDigit(u) || (u >= 'A' && u <= 'Z') || u == '_') ? u : '_';
  }
  return name;
}

struct Point {
  double x, y;
};

class Writer {
 public:
  // The line break goes before each code except the first, so code and value keep to alternate
  // lines and the text ends without a break.
  void group(int code, std::string_view value) {
    if (!out_.empty()) out_ += '\n';
    out_ += jsNumberToString(code);
    out_ += '\n';
    out_ += value;
  }
  // Negative zero equals 0 here and so loses its sign; mirroring a point at x = 0 produces one.
  void number(int code, double v) { group(code, v == 0 ? std::string("0.000000") : jsToFixed(v, 6)); }
  void integer(int code, long v) { group(code, jsNumberToString(static_cast<double>(v))); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Lathe Z runs along the drawing's X and lathe X along its Y. With signs xSign 1 and zSign -1,
// zAdd 100 and f 2, the point x 10, z -5 lands at (105, 20).
struct Mapping {
  ChannelTransform t;
  double f = 1;
  Point operator()(const LathePoint& p) const { return {p.z * t.zSign + t.zAdd, p.x * t.xSign * f}; }
};

void line(Writer& w, const std::string& layer, Point a, Point b) {
  w.group(0, "LINE");
  w.group(8, layer);
  w.number(10, a.x);
  w.number(20, a.y);
  w.number(30, 0);
  w.number(11, b.x);
  w.number(21, b.y);
  w.number(31, 0);
}

double angleOf(Point c, Point p) { return std::atan2(p.y - c.y, p.x - c.x) * kDeg; }
// fmod keeps the sign of its argument, so one pass can leave a negative angle: -90 stays -90, then
// becomes 270 after the addition.
double normaliseDegrees(double v) { return std::fmod(std::fmod(v, 360.0) + 360.0, 360.0); }

// An arc whose Y is stretched by the diameter factor is no longer a circle:
// chords from the transformed start to the transformed end, the radius
// running from the start's to the end's, follow it within the tolerance.
void stretchedArc(Writer& w, const std::string& layer, const Move& m, const Mapping& map, bool anticlockwise) {
  // Radii and angles are measured before the stretch, where the path is still round; f is applied
  // to each computed point afterwards.
  Mapping flat = map;
  flat.f = 1;
  const Point c = flat(*m.center);
  const Point s = flat(m.from);
  const Point e = flat(m.to);
  const double r0 = std::hypot(s.x - c.x, s.y - c.y);
  const double r1 = std::hypot(e.x - c.x, e.y - c.y);
  const double a0 = std::atan2(s.y - c.y, s.x - c.x);
  // The difference is turned into the wanted direction: from 90 to 0 degrees is -90, which
  // anticlockwise becomes 270. Coinciding start and end angles give a full turn.
  double sweep = std::atan2(e.y - c.y, e.x - c.x) - a0;
  if (anticlockwise) {
    while (sweep <= 0) sweep += 2 * std::numbers::pi;
  } else {
    while (sweep >= 0) sweep -= 2 * std::numbers::pi;
  }
  // The chord error of a curve is at most |P''| h^2 / 8 for a parameter step
  // h; with Y stretched by f, |P''| <= f * r.
  const double rMax = std::max(r0, r1) * std::max(1.0, map.f);
  // A zero radius or a value that is not finite leaves one chord, straight from start to end.
  int n = 1;
  if (std::isfinite(sweep) && rMax > 0 && std::isfinite(rMax)) {
    // The error bound solved for h. Radius 10 with f 2 gives rMax 20 and h about 0.0447, so a
    // quarter turn takes 36 chords.
    const double h = std::sqrt(8 * kChordTolerance / rMax);
    // The cap is applied before the cast, which keeps the value within the range of int.
    n = static_cast<int>(std::min(100000.0, std::ceil(std::fabs(sweep) / h)));
    if (n < 1) n = 1;
  }
  Point prev = map(m.from);
  const Point last = map(m.to);
  for (int i = 1; i <= n; ++i) {
    // The last chord ends on the mapped end point itself, not on a computed one, so rounding
    // leaves no gap before the next move.
    Point next = last;
    if (i < n) {
      const double t = static_cast<double>(i) / n;
      const double a = a0 + sweep * t;
      const double r = r0 + (r1 - r0) * t;
      next = {c.x + r * std::cos(a), (c.y + r * std::sin(a)) * map.f};
    }
    line(w, layer, prev, next);
    prev = next;
  }
}

}  // namespace

std::string buildToolpathDxf(std::span<const Move> k1, std::span<const Move> k2, const ToolpathDxfOptions& options,
                             const ChannelTransform& t1, const ChannelTransform& t2) {
  const std::span<const Move> lists[2] = {k1, k2};
  const double f = options.diameterMode ? 2 : 1;
  // Only the signs of t1 are used, while t2 applies whole, with its Z shift.
  const Mapping maps[2] = {{{t1.xSign, t1.zSign, 0}, f}, {t2, f}};

  struct Layer {
    std::string name;
    int colour;
  };
  std::vector<Layer> layers;
  std::unordered_set<std::string> seen;
  // The layers are gathered before anything is written, because the table precedes the entities
  // and states its length first. Both passes must skip the same moves, or an entity could name a
  // layer missing from the table.
  for (int ch = 0; ch < 2; ++ch) {
    int tools = 0;
    for (const Move& m : lists[ch]) {
      if (m.type == MoveType::G4) continue;
      std::string name = layerOf(m, ch + 1, options.splitByTool);
      if (!seen.insert(name).second) continue;
      // The tool counter advances only for a new feed layer, so rapids use up no colour; a
      // channel's seventh tool layer starts the row again.
      const int colour = isRapid(m.type)          ? kRapidColour[ch]
                         : options.splitByTool ? kToolColours[ch][tools++ % 6]
                                               : kFeedColour[ch];
      layers.push_back({std::move(name), colour});
    }
  }

  Writer w;
  w.group(0, "SECTION");
  w.group(2, "HEADER");
  w.group(9, "$ACADVER");
  w.group(1, "AC1009");
  w.group(9, "$INSUNITS");
  w.group(70, "4");
  w.group(0, "ENDSEC");
  w.group(0, "SECTION");
  w.group(2, "TABLES");
  w.group(0, "TABLE");
  w.group(2, "LAYER");
  w.integer(70, static_cast<long>(layers.size()));
  for (const Layer& l : layers) {
    w.group(0, "LAYER");
    w.group(2, l.name);
    w.group(70, "0");
    w.integer(62, l.colour);
    w.group(6, "CONTINUOUS");
  }
  w.group(0, "ENDTAB");
  w.group(0, "ENDSEC");
  w.group(0, "SECTION");
  w.group(2, "ENTITIES");
  for (int ch = 0; ch < 2; ++ch) {
    const Mapping& map = maps[ch];
    const ChannelTransform& t = map.t;
    // Mirroring one axis reverses the sense of rotation, mirroring both restores it.
    const bool oddMirror = (t.xSign < 0) != (t.zSign < 0);
    for (const Move& m : lists[ch]) {
      if (m.type == MoveType::G4) continue;
      const std::string layer = layerOf(m, ch + 1, options.splitByTool);
      // An arc move lacking its centre or radius is drawn as a straight line.
      const bool arc = (m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius;
      if (!arc) {
        line(w, layer, map(m.from), map(m.to));
        continue;
      }
      // A DXF arc runs counter-clockwise from code 50 to code 51.
      const bool anticlockwise = m.clockwise == oddMirror;
      if (options.diameterMode) {
        stretchedArc(w, layer, m, map, anticlockwise);
        continue;
      }
      const Point c = map(*m.center);
      const Point s = map(m.from);
      const Point e = map(m.to);
      const double a = normaliseDegrees(angleOf(c, s));
      const double b = normaliseDegrees(angleOf(c, e));
      w.group(0, "ARC");
      w.group(8, layer);
      w.number(10, c.x);
      w.number(20, c.y);
      w.number(30, 0);
      w.number(40, std::hypot(s.x - c.x, s.y - c.y));
      // A clockwise arc is written with its ends swapped: from 90 to 0 degrees goes out as 0 to
      // 90, the same curve.
      w.number(50, anticlockwise ? a : b);
      w.number(51, anticlockwise ? b : a);
    }
  }
  w.group(0, "ENDSEC");
  w.group(0, "EOF");
  return w.take();
}

}  // namespace velquor::drawing
