// Compact notation for contour tests: elements built from points, segments
// written as "L(z,x)->(z,x)" and "A c(z,x) r (z,x)->(z,x)" with 4 decimals.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/drawing/compensation.h"
#include "velquor/drawing/contour.h"

namespace velquor::drawing::testing {

using velquor::base::jsNumberToString;

// Leaves the type at its default, which the notation prints as LINE.
inline ContourElement line(double z0, double x0, double z1, double x1, int index = 0) {
  ContourElement e;
  e.entityIndex = index;
  e.start = {z0, x0};
  e.end = {z1, x1};
  return e;
}

// Takes the radius from the start point and does not check the end, so the caller must choose an
// end equally far from the centre, as with (5,0) and (0,10) about (-7.5,0), both 12.5 away.
inline ContourElement arc(double z0, double x0, double z1, double x1, double cz, double cx, bool acw,
                          int index = 0) {
  ContourElement e = line(z0, x0, z1, x1, index);
  e.type = ElementType::Arc;
  e.center = {cz, cx};
  e.radius = std::hypot(z0 - cz, x0 - cx);
  e.acw = acw;
  return e;
}

// Negative zero equals 0 and is replaced by plain zero, so its sign cannot reach the expected
// strings.
inline std::string num(double v) { return formatTrimmed(v == 0 ? 0 : v, 4); }
inline std::string pt(double z, double x) { return "(" + num(z) + "," + num(x) + ")"; }

// A star marks a synthetic line, one put in as a link between segments; arcs carry no such mark.
inline std::string notation(const OffsetSegment& s) {
  std::string out;
  if (s.kind == SegmentKind::Line) {
    out = "L" + pt(s.z0, s.x0) + "->" + pt(s.z1, s.x1);
    if (s.isSynthetic) out += "*";
  } else {
    out = "A c" + pt(s.cz, s.cx) + " r" + num(s.r) + " " + pt(s.z0, s.x0) + "->" + pt(s.z1, s.x1);
    // Angles count clockwise as positive, so a negative sweep is anticlockwise.
    out += s.da.value < 0 ? " acw" : " cw";
  }
  return out;
}

inline std::string notation(const std::vector<OffsetSegment>& segs) {
  std::string out;
  for (const OffsetSegment& s : segs) out += (out.empty() ? "" : " | ") + notation(s);
  return out;
}

inline std::string notation(const ContourElement& e) {
  std::string out = std::string(e.type == ElementType::Arc ? "ARC" : "LINE") + "#" + jsNumberToString(e.entityIndex) +
                    " " + pt(e.start.z, e.start.x) + "->" + pt(e.end.z, e.end.x);
  if (e.type == ElementType::Arc)
    out += " c" + pt(e.center.z, e.center.x) + " r" + num(e.radius) + (e.acw ? " acw" : " cw");
  return out;
}

inline std::string notation(const std::vector<ContourElement>& chain) {
  std::string out;
  for (const ContourElement& e : chain) out += (out.empty() ? "" : " | ") + notation(e);
  return out;
}

// An empty list gives an empty string, which is how a query without crossings is written in the
// cases.
inline std::string joined(const std::vector<double>& v) {
  std::string out;
  for (double d : v) out += (out.empty() ? "" : " ") + num(d);
  return out;
}

}  // namespace velquor::drawing::testing
