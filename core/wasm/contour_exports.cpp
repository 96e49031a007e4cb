// Exports of the contour geometry and the nose radius compensation: chains
// picked from an overlay (its drawing named by the import's handle, or given
// as JSON entities), offset segments, grooves, crossings, conversions, the
// number formats and the G-code emitters. Records keep their documented
// field order; a value that is not a finite number travels as null.
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "held.h"
#include "velquor/base/jsnum.h"
#include "registry.h"
#include "velquor/drawing/compensation.h"
#include "velquor/drawing/contour.h"

namespace velquor::wasm {
namespace {

using namespace velquor::drawing;

// Marks a number that was not given: it is the default fallback of num and the one for the entity
// coordinates in overlayArg, so a gap is not taken for a real zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads one number strictly. Null takes the fallback, and three spellings stand for the values
// JSON has no literal for; everything else throws, so true and the text "12" are both refused
// rather than converted.
double numberOf(const Json& v, double fallback) {
  if (v.is_number()) return v.get<double>();
  if (v.is_null()) return fallback;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN") return kNaN;
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  throw std::invalid_argument("expected a number");
}
// The positional reader behind the exports. A null argument becomes NaN unless the call names a
// fallback, and integer refuses NaN, so an index or a code given as null ends in an error.
double num(const Json& a, std::size_t i, double fallback = kNaN) { return numberOf(arg(a, i), fallback); }
// The reader for named fields. Its fallback is 0 where num's is NaN, and a value that is not an
// object, a missing name and a null all take it. A coordinate that number() wrote as null
// therefore reads back as 0 unless the caller passes another fallback. A present value of a wrong
// type still throws in numberOf.
double field(const Json& o, const char* name, double fallback = 0) {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it == o.end() || it->is_null() ? fallback : numberOf(*it, fallback);
}
// Only a JSON boolean counts. 1, "true" and null take the fallback without an error, so flags are
// read more loosely than numbers are.
bool flagOf(const Json& v, bool fallback = false) { return v.is_boolean() ? v.get<bool>() : fallback; }
bool flag(const Json& o, const char* name, bool fallback = false) {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it == o.end() ? fallback : flagOf(*it, fallback);
}
// Never throws: a value that is not a string gives the fallback. Callers that need a known word
// compare the result afterwards and throw themselves. An empty string is a string and is kept.
std::string textOf(const Json& v, const char* fallback = "") { return v.is_string() ? v.get<std::string>() : fallback; }
// The bound of 2e9 lies below the largest 32-bit int (2147483647), so the cast stays defined, and
// NaN and the infinities are refused first. A fraction is cut toward zero, not rejected: 3.9 gives
// 3 and -3.9 gives -3.
int integer(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 2e9) throw std::invalid_argument("expected an integer");
  return static_cast<int>(v);
}
// The writing side of numberOf: a result that is NaN or infinite leaves as null, not as the
// spellings "NaN" or "Infinity" that the reading side accepts.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// Null throws here too, so a list that was not given is not mistaken for an empty one. The
// reference returned is the argument itself, which must outlive the loop that runs over it.
const Json& list(const Json& v) {
  if (!v.is_array()) throw std::invalid_argument("expected a list");
  return v;
}

// --- Records ----------------------------------------------------------------

Json pointJson(ContourPoint p) {
  Json j = Json::object();
  j["z"] = number(p.z);
  j["x"] = number(p.x);
  return j;
}
// An empty optional is an ordinary answer, such as two segments that do not meet, and travels as
// null rather than as an error.
Json pointOrNull(const std::optional<ContourPoint>& p) { return p ? pointJson(*p) : Json(nullptr); }
// The braces fill the point by position, z first and then x, the same order pointJson writes.
// Anything that is not an object gives the point 0, 0, since field falls back for both.
ContourPoint pointArg(const Json& j) { return {field(j, "z"), field(j, "x")}; }

// Writes what elementArg reads back. Keys that have a meaning for arcs alone are left out of a
// line's record.
Json elementJson(const ContourElement& e) {
  Json j = Json::object();
  j["entityIndex"] = e.entityIndex;
  j["type"] = elementTypeName(e.type);
  j["start"] = pointJson(e.start);
  j["end"] = pointJson(e.end);
  if (e.type == ElementType::Arc) {
    j["center"] = pointJson(e.center);
    j["radius"] = number(e.radius);
    j["acw"] = e.acw;
  }
  return j;
}
// Fills every field whatever the type is, so a line gets a centre of 0, 0 and a radius of 0. Only
// the element's shape and its type word are demanded; missing coordinates become 0.
ContourElement elementArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a contour element");
  ContourElement e;
  e.entityIndex = integer(field(j, "entityIndex"));
  const std::string type = textOf(j.value("type", Json()));
  // The comparison is exact: "line" in small letters, a CIRCLE and a missing type are all refused
  // here, so the choice below has just two outcomes.
  if (type != "LINE" && type != "ARC") throw std::invalid_argument("contour element without a known type");
  e.type = type == "ARC" ? ElementType::Arc : ElementType::Line;
  e.start = pointArg(j.value("start", Json::object()));
  e.end = pointArg(j.value("end", Json::object()));
  e.center = pointArg(j.value("center", Json::object()));
  e.radius = field(j, "radius");
  // A missing turn flag reads as true, while segmentArg takes false for the same name. Line
  // records are written without it, so a line read back carries true.
  e.acw = flag(j, "acw", true);
  return e;
}
Json elementsJson(const std::vector<ContourElement>& v) {
  Json a = Json::array();
  for (const ContourElement& e : v) a.push_back(elementJson(e));
  return a;
}
// One bad element throws and so refuses the whole chain; no shortened chain is passed on. An empty
// list gives an empty chain.
std::vector<ContourElement> elementsArg(const Json& j) {
  std::vector<ContourElement> v;
  for (const Json& e : list(j)) v.push_back(elementArg(e));
  return v;
}

Json segmentJson(const OffsetSegment& s) {
  Json j = Json::object();
  // The line case returns early with its own short record, so everything below it belongs to arcs.
  if (s.kind == SegmentKind::Line) {
    j["kind"] = "line";
    j["z0"] = number(s.z0);
    j["x0"] = number(s.x0);
    j["z1"] = number(s.z1);
    j["x1"] = number(s.x1);
    // Written only when set, and only for lines; segmentArg reads the missing key as false, so an
    // ordinary line survives the trip unchanged.
    if (s.isSynthetic) j["isSynthetic"] = true;
    return j;
  }
  j["kind"] = "arc";
  j["cz"] = number(s.cz);
  j["cx"] = number(s.cx);
  j["r"] = number(s.r);
  j["z0"] = number(s.z0);
  j["x0"] = number(s.x0);
  j["z1"] = number(s.z1);
  j["x1"] = number(s.x1);
  // The angle and the sweep are held in wrapper types. The record carries the bare number, and
  // segmentArg wraps it again with braces.
  j["phi0"] = number(s.phi0.value);
  j["da"] = number(s.da.value);
  j["acw"] = s.acw;
  return j;
}
// The counterpart of segmentJson. All fields of both kinds are read, with 0 or false for those the
// record leaves out, so s.kind alone tells which of them carry a meaning.
OffsetSegment segmentArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected an offset segment");
  OffsetSegment s;
  const std::string kind = textOf(j.value("kind", Json()));
  if (kind != "line" && kind != "arc") throw std::invalid_argument("offset segment without a known kind");
  s.kind = kind == "arc" ? SegmentKind::Arc : SegmentKind::Line;
  s.z0 = field(j, "z0");
  s.x0 = field(j, "x0");
  s.z1 = field(j, "z1");
  s.x1 = field(j, "x1");
  s.isSynthetic = flag(j, "isSynthetic");
  s.cz = field(j, "cz");
  s.cx = field(j, "cx");
  s.r = field(j, "r");
  s.phi0 = {field(j, "phi0")};
  s.da = {field(j, "da")};
  s.acw = flag(j, "acw");
  return s;
}
Json segmentsJson(const std::vector<OffsetSegment>& v) {
  Json a = Json::array();
  for (const OffsetSegment& s : v) a.push_back(segmentJson(s));
  return a;
}
std::vector<OffsetSegment> segmentsArg(const Json& j) {
  std::vector<OffsetSegment> v;
  for (const Json& s : list(j)) v.push_back(segmentArg(s));
  return v;
}

Json nominalJson(const NominalSegment& s) {
  Json j = Json::object();
  j["type"] = nominalTypeName(s.type);
  // Each type writes only the fields that define it. A Zpar segment has one x and two z values, an
  // Xpar segment one z and two x values, so the shared coordinate cannot differ between the two
  // ends.
  switch (s.type) {
    case NominalType::Zpar:
      j["x"] = number(s.x);
      j["startZ"] = number(s.startZ);
      j["endZ"] = number(s.endZ);
      break;
    case NominalType::Xpar:
      j["z"] = number(s.z);
      j["startX"] = number(s.startX);
      j["endX"] = number(s.endX);
      break;
    case NominalType::Arc:
      j["centerZ"] = number(s.centerZ);
      j["centerX"] = number(s.centerX);
      j["rNom"] = number(s.rNom);
      j["startAngleDeg"] = number(s.startAngleDeg.value);
      j["endAngleDeg"] = number(s.endAngleDeg.value);
      j["acw"] = s.acw;
      break;
    // Every type not named above is written with both coordinates of both ends.
    default:
      j["startZ"] = number(s.startZ);
      j["startX"] = number(s.startX);
      j["endZ"] = number(s.endZ);
      j["endX"] = number(s.endX);
      break;
  }
  return j;
}
// Reads the union of all the fields, and the type decides which ones count. The record of a Zpar
// segment with x 10, startZ 0 and endZ -20 leaves startX and endX at 0, so code using the result
// must take x from s.x, not from startX.
NominalSegment nominalArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a nominal segment");
  const auto type = nominalTypeFromName(textOf(j.value("type", Json())));
  if (!type) throw std::invalid_argument("nominal segment without a known type");
  NominalSegment s;
  s.type = *type;
  s.x = field(j, "x");
  s.z = field(j, "z");
  s.startZ = field(j, "startZ");
  s.startX = field(j, "startX");
  s.endZ = field(j, "endZ");
  s.endX = field(j, "endX");
  s.centerZ = field(j, "centerZ");
  s.centerX = field(j, "centerX");
  s.rNom = field(j, "rNom");
  s.startAngleDeg = {field(j, "startAngleDeg")};
  s.endAngleDeg = {field(j, "endAngleDeg")};
  s.acw = flag(j, "acw", true);
  return s;
}
Json nominalsJson(const std::vector<NominalSegment>& v) {
  Json a = Json::array();
  for (const NominalSegment& s : v) a.push_back(nominalJson(s));
  return a;
}
std::vector<NominalSegment> nominalsArg(const Json& j) {
  std::vector<NominalSegment> v;
  for (const Json& s : list(j)) v.push_back(nominalArg(s));
  return v;
}

// A missing factor counts as 1, but a missing object throws. Only offsetContourExport allows no
// factors at all, and it tests for that before it calls this.
TipFactors tipArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected tip factors");
  return {field(j, "xParallel", 1), field(j, "zFacing", 1)};
}
Json tipJson(const TipFactors& f) {
  Json j = Json::object();
  j["xParallel"] = f.xParallel;
  j["zFacing"] = f.zFacing;
  return j;
}

// Both letter cases are taken because callers use both, such as the "Z"/"X" direction of
// applyGroovingRules. There is no default axis: null throws.
Axis axisArg(const Json& v) {
  const std::string s = textOf(v);
  if (s == "x" || s == "X") return Axis::X;
  if (s == "z" || s == "Z") return Axis::Z;
  throw std::invalid_argument("expected the axis \"x\" or \"z\"");
}

Json numbersJson(const std::vector<double>& v) {
  Json a = Json::array();
  for (double d : v) a.push_back(number(d));
  return a;
}

// The overlay's drawing: the import's handle, else JSON entities (tests).
DxfOverlay overlayArg(const Json& j) {
  // Unlike the drawing inside it, the overlay object itself is required. Its placement values may
  // be left out one by one.
  if (!j.is_object()) throw std::invalid_argument("expected an overlay");
  DxfOverlay o;
  const Json zero = j.value("zeroPoint", Json::object());
  o.zeroPoint = {field(zero, "x"), field(zero, "y")};
  o.offsetZ = field(j, "offsetZ");
  o.offsetX = field(j, "offsetX");
  o.mirrorZ = flag(j, "mirrorZ");
  o.mirrorX = flag(j, "mirrorX");
  // The fallback is 1, not field's usual 0, because a scale of 0 would shrink the whole drawing to
  // one point.
  o.scale = field(j, "scale", 1);
  o.diameterMode = flag(j, "diameterMode");
  const Json dxf = j.value("dxf", Json::object());
  // A numeric handle wins over entities given beside it. The test for the key must come before the
  // access, since dxf is const and reading an absent key of a const object is undefined in the
  // JSON library.
  if (dxf.is_object() && dxf.contains("handle") && dxf["handle"].is_number()) {
    // The pointer shares ownership of the drawing, so the overlay keeps it alive for the call. A
    // handle that is not known gives a null pointer, which is reported here before any geometry
    // could use it.
    o.dxf = heldDxfDocument(integer(dxf["handle"].get<double>()));
    if (!o.dxf) throw std::invalid_argument("the overlay's drawing is no longer held");
    return o;
  }
  auto doc = std::make_shared<DxfDocument>();
  if (dxf.is_object() && dxf.contains("entities") && dxf["entities"].is_array()) {
    for (const Json& e : dxf["entities"]) {
      DxfEntity d;
      const std::string type = textOf(e.value("type", Json()));
      // Any type other than ARC and CIRCLE, a missing one included, is read as a line.
      d.type = type == "ARC" ? DxfEntityType::Arc : type == "CIRCLE" ? DxfEntityType::Circle : DxfEntityType::Line;
      d.layer = textOf(e.value("layer", Json()), "0");
      // NaN marks the coordinates an entity does not have. With field's default of 0 an incomplete
      // entity would look like a real one at the origin.
      d.x1 = field(e, "x1", kNaN);
      d.y1 = field(e, "y1", kNaN);
      d.x2 = field(e, "x2", kNaN);
      d.y2 = field(e, "y2", kNaN);
      d.cx = field(e, "cx", kNaN);
      d.cy = field(e, "cy", kNaN);
      d.r = field(e, "r", kNaN);
      // Without angles an entity spans 0 to 360, the full turn.
      d.startAngle = field(e, "startAngle", 0);
      d.endAngle = field(e, "endAngle", 360);
      doc->entities.push_back(d);
    }
  }
  o.dxf = doc;
  return o;
}

// --- Exports ------------------------------------------------------------------

// [entity index, overlay, reversed = false] -> ContourElement or null
Json entityToElementExport(const Json& a) {
  // The index has no default: NaN from a null argument throws in integer. No element for this
  // entity is not an error but a null reply.
  const auto e = entityToElement(integer(num(a, 0)), overlayArg(arg(a, 1)), flagOf(arg(a, 2)));
  return e ? elementJson(*e) : Json(nullptr);
}
// [chain, entity index, overlay, tolerance = 0.5] -> {chain, connected}
Json extendChainExport(const Json& a) {
  // Chain and overlay are both rebuilt from JSON on each call, and the extended chain goes back
  // whole, so the caller must pass it in again for the next step.
  const ChainExtension r = extendChain(elementsArg(arg(a, 0)), integer(num(a, 1)), overlayArg(arg(a, 2)), num(a, 3, 0.5));
  Json j = Json::object();
  j["chain"] = elementsJson(r.chain);
  j["connected"] = r.connected;
  return j;
}
// [chain, distance, xSign = 1, zSign = 1, gap mode = false, tip factors = null, short sweep = false]
Json offsetContourExport(const Json& a) {
  // The optional holds the factors in this frame, so the pointer handed to offsetContour stays
  // valid for the whole call.
  std::optional<TipFactors> tip;
  // Here a value that is not an object means no tip factors and a null pointer, where the other
  // exports with factors throw.
  if (arg(a, 5).is_object()) tip = tipArg(arg(a, 5));
  return segmentsJson(offsetContour(elementsArg(arg(a, 0)), num(a, 1, 0), num(a, 2, 1), num(a, 3, 1), flagOf(arg(a, 4)),
                                    tip ? &*tip : nullptr, flagOf(arg(a, 6))));
}
Json translateElementsExport(const Json& a) {
  // A shift that is null counts as 0 on its axis, so moving along one axis needs only that value.
  return elementsJson(translateElements(elementsArg(arg(a, 0)), num(a, 1, 0), num(a, 2, 0)));
}
Json translateSegmentsExport(const Json& a) {
  return segmentsJson(translateSegments(segmentsArg(arg(a, 0)), num(a, 1, 0), num(a, 2, 0)));
}
Json intersectSegmentsExport(const Json& a) {
  return pointOrNull(intersectSegments(segmentArg(arg(a, 0)), segmentArg(arg(a, 1))));
}
Json findUndercutsExport(const Json& a) {
  Json out = Json::array();
  // The flags are in a plain list without keys, so the caller matches them to the segments by
  // position.
  for (bool b : findUndercuts(segmentsArg(arg(a, 0)), flagOf(arg(a, 1)), axisArg(arg(a, 2)))) out.push_back(b);
  return out;
}
Json bridgeUndercutsExport(const Json& a) {
  return segmentsJson(bridgeUndercuts(segmentsArg(arg(a, 0)), flagOf(arg(a, 1)), axisArg(arg(a, 2))));
}
Json grooveBridgesExport(const Json& a) {
  Json out = Json::array();
  // Each groove carries both its bridge and the segments under it, so the caller can work on the
  // groove without searching the segment list again.
  for (const GrooveRecord& g : grooveBridges(segmentsArg(arg(a, 0)), flagOf(arg(a, 1)), axisArg(arg(a, 2)))) {
    Json j = Json::object();
    j["bridgeStart"] = pointJson(g.bridgeStart);
    j["bridgeEnd"] = pointJson(g.bridgeEnd);
    j["innerSegs"] = segmentsJson(g.innerSegs);
    out.push_back(std::move(j));
  }
  return out;
}
// [segments, direction "Z"/"X", isID, reverse, allowRadial, allowAxial]
Json applyGroovingRulesExport(const Json& a) {
  // Four flags stand side by side here; swapping two of them would still compile, so check them
  // against the order in the argument list above.
  return segmentsJson(applyGroovingRules(segmentsArg(arg(a, 0)), axisArg(arg(a, 1)), flagOf(arg(a, 2)),
                                         flagOf(arg(a, 3)), flagOf(arg(a, 4)), flagOf(arg(a, 5))));
}
Json crossingsAtXExport(const Json& a) { return numbersJson(crossingsAtX(segmentArg(arg(a, 0)), num(a, 1))); }
Json crossingsAtZExport(const Json& a) { return numbersJson(crossingsAtZ(segmentArg(arg(a, 0)), num(a, 1))); }
Json tipFloorCrossingsAtXExport(const Json& a) {
  // The third number defaults to 0, but the tip factors are required: tipArg throws on null.
  return numbersJson(
      tipFloorCrossingsAtX(segmentArg(arg(a, 0)), num(a, 1), num(a, 2, 0), tipArg(arg(a, 3)), flagOf(arg(a, 4))));
}
// The result passes through number(), so a maximum or minimum that is not finite arrives as null.
Json extremeXExport(const Json& a) { return number(extremeX(segmentsArg(arg(a, 0)), flagOf(arg(a, 1)))); }
Json mergeCollinearExport(const Json& a) { return segmentsJson(mergeCollinear(segmentsArg(arg(a, 0)))); }
Json segmentsToElementsExport(const Json& a) { return elementsJson(segmentsToElements(segmentsArg(arg(a, 0)))); }
Json toNominalSegmentsExport(const Json& a) { return nominalsJson(toNominalSegments(elementsArg(arg(a, 0)))); }

Json angleOfExport(const Json& a) { return number(angleOf(num(a, 0), num(a, 1), num(a, 2), num(a, 3)).value); }
Json pointOnArcExport(const Json& a) {
  // The angle is wrapped as clockwise radians, while compensateArcExport takes counter-clockwise
  // degrees. The wrapper types keep the two conventions from being mixed, so name the right one
  // when adding an export.
  return pointJson(pointOnArc(num(a, 0), num(a, 1), num(a, 2), CwRadians{num(a, 3)}));
}
Json signedSweepExport(const Json& a) {
  return number(signedSweep(CwRadians{num(a, 0)}, CwRadians{num(a, 1)}, flagOf(arg(a, 2))).value);
}
Json arcSweepParamExport(const Json& a) {
  return number(arcSweepParam(CwRadians{num(a, 0)}, CwRadians{num(a, 1)}, CwRadians{num(a, 2)}));
}
Json normalForExport(const Json& a) {
  // Both signs default to 1; the first two arguments have no such default and turn into NaN when
  // null.
  const Normal n = normalFor(num(a, 0), num(a, 1), num(a, 2, 1), num(a, 3, 1));
  Json j = Json::object();
  j["pz"] = number(n.pz);
  j["px"] = number(n.px);
  return j;
}

// [] -> {"1": {xParallel, zFacing}, ...}
Json tipCodeFactorsExport(const Json&) {
  // Takes no arguments and builds the table anew on each call. The codes become text keys written
  // as JavaScript writes numbers, so the page can look one up with a plain number as the key.
  Json j = Json::object();
  for (const TipCodeEntry& e : TIP_CODE_FACTORS) j[jsNumberToString(e.code)] = tipJson(e.factors);
  return j;
}
// The range is tested after integer has cut the fraction, so 20.9 passes as 20 and -0.5 as 0,
// while 21 and -1 throw. The limits hold for a fallback too.
int decimalsArg(const Json& a, std::size_t i, int fallback) {
  const int dp = integer(num(a, i, fallback));
  if (dp < 0 || dp > 20) throw std::invalid_argument("decimals out of range");
  return dp;
}
Json formatCoordExport(const Json& a) { return formatCoord(num(a, 0), decimalsArg(a, 1, 3)); }
Json formatDiameterExport(const Json& a) { return formatDiameter(num(a, 0), decimalsArg(a, 1, 3)); }
Json formatTrimmedExport(const Json& a) { return formatTrimmed(num(a, 0), decimalsArg(a, 1, 3)); }

// [centerZ, centerX, rNom, startAngleDeg, endAngleDeg, acw, R, tip factors]
Json compensateArcExport(const Json& a) {
  // The radius R defaults to 0, while null centre, radius and angle values turn into NaN. The two
  // flags go back beside the numbers, so a caller has to look at them before using the arc.
  const CompensatedArc c = compensateArc(num(a, 0), num(a, 1), num(a, 2), AcwDegrees{num(a, 3)}, AcwDegrees{num(a, 4)},
                                         flagOf(arg(a, 5)), num(a, 6, 0), tipArg(arg(a, 7)));
  Json j = Json::object();
  j["rProg"] = number(c.rProg);
  j["tipCenterZ"] = number(c.tipCenterZ);
  j["tipCenterX"] = number(c.tipCenterX);
  j["startZ"] = number(c.startZ);
  j["startX"] = number(c.startX);
  j["endZ"] = number(c.endZ);
  j["endX"] = number(c.endX);
  Json flags = Json::object();
  flags["gouge"] = c.flags.gouge;
  flags["degenerate"] = c.flags.degenerate;
  j["flags"] = std::move(flags);
  return j;
}
Json lineJson(const CompensatedLine& l) {
  Json j = Json::object();
  j["start"] = pointJson(l.start);
  j["end"] = pointJson(l.end);
  return j;
}
// [z0, x0, z1, x1, R, tip factors] -> {start, end}
Json compensateDiagonalExport(const Json& a) {
  return lineJson(compensateDiagonal(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4, 0), tipArg(arg(a, 5))));
}
Json compensateChamfer45Export(const Json& a) {
  return lineJson(compensateChamfer45(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4, 0), tipArg(arg(a, 5))));
}
Json compensatedStartExport(const Json& a) {
  // Needs the whole segment list, not just its first entry, and replies null when there is no
  // start.
  return pointOrNull(compensatedStart(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2))));
}
Json nominalStartExport(const Json& a) { return pointJson(nominalStart(nominalArg(arg(a, 0)))); }
Json nominalEndExport(const Json& a) { return pointJson(nominalEnd(nominalArg(arg(a, 0)))); }

// The endpoint is common to both kinds; the other keys exist for arcs only, so a reader must test
// kind before using them.
Json compensatedJson(const CompensatedElement& e) {
  Json j = Json::object();
  j["kind"] = e.kind == SegmentKind::Arc ? "arc" : "line";
  j["endpoint"] = pointJson(e.endpoint);
  if (e.kind == SegmentKind::Arc) {
    j["entryZ"] = number(e.entryZ);
    j["entryX"] = number(e.entryX);
    j["centerZ"] = number(e.centerZ);
    j["centerX"] = number(e.centerX);
    j["rProg"] = number(e.rProg);
    j["acwDxf"] = e.acwDxf;
    j["degenerate"] = e.degenerate;
  }
  return j;
}
// [segments, R, tip factors] -> compensated elements
Json compensateChainExport(const Json& a) {
  Json out = Json::array();
  for (const CompensatedElement& e : compensateChain(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2))))
    out.push_back(compensatedJson(e));
  return out;
}
// [segments, R, tip factors, feed word = "F0.2", dp = 4] -> text
Json emitCompensatedPathExport(const Json& a) {
  // Any feed value that is not a string becomes "F0.2", but an empty string is passed on empty.
  // The default of 4 decimals differs from the 3 of the format exports.
  return emitCompensatedPath(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2)), textOf(arg(a, 3), "F0.2"),
                             decimalsArg(a, 4, 4));
}
Json emitCompensatedPathReversedExport(const Json& a) {
  return emitCompensatedPathReversed(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2)),
                                     textOf(arg(a, 3), "F0.2"), decimalsArg(a, 4, 4));
}
// [segments, R, tip factors, distance] -> point or null
Json leadInPointExport(const Json& a) {
  return pointOrNull(leadInPoint(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2)), num(a, 3, 0)));
}
Json leadOutPointExport(const Json& a) {
  return pointOrNull(leadOutPoint(nominalsArg(arg(a, 0)), num(a, 1, 0), tipArg(arg(a, 2)), num(a, 3, 0)));
}
// [dirX, dirZ, tip code] -> "G41", "G42" or null
Json compCodeExport(const Json& a) {
  // The tip code must be given, as integer refuses NaN; the two directions may be NaN and reach
  // compCode so.
  const auto c = compCode(num(a, 0), num(a, 1), integer(num(a, 2)));
  return c ? Json(*c) : Json(nullptr);
}
// [{nomSegs, compMode, feedStr, finalFeedStr?, decimals, leadInDist, contourSide}] -> lines
Json emitControllerCompBlockExport(const Json& a) {
  const Json& o = arg(a, 0);
  if (!o.is_object()) throw std::invalid_argument("expected the block's settings");
  ControllerCompInput in;
  // A missing key means an empty list, while a key holding null is passed on as null and throws in
  // list.
  in.nomSegs = nominalsArg(o.value("nomSegs", Json::array()));
  in.compMode = textOf(o.value("compMode", Json()), "G42");
  in.feedStr = textOf(o.value("feedStr", Json()));
  // Set only from a string, so "no final feed word" stays distinct from an empty one.
  if (o.contains("finalFeedStr") && o["finalFeedStr"].is_string()) in.finalFeedStr = o["finalFeedStr"].get<std::string>();
  // The same limits as decimalsArg, repeated because that one reads a position in the argument
  // list and this value is a named field.
  const double dp = field(o, "decimals", 3);
  in.decimals = integer(dp);
  if (in.decimals < 0 || in.decimals > 20) throw std::invalid_argument("decimals out of range");
  in.leadInDist = field(o, "leadInDist", 0);
  // Only the exact text "ID" selects the inside; "id", null and any other text fall back to "OD".
  in.contourSide = textOf(o.value("contourSide", Json()), "OD") == "ID" ? "ID" : "OD";
  Json out = Json::array();
  for (const std::string& l : emitControllerCompBlock(in)) out.push_back(l);
  return out;
}
// [text, feed already written, final feed word or null] -> text
Json keepFirstFeedExport(const Json& a) {
  // An empty optional tells keepFirstFeed that no final feed word was given, which differs from
  // passing an empty text.
  std::optional<std::string> f;
  if (arg(a, 2).is_string()) f = arg(a, 2).get<std::string>();
  return keepFirstFeed(textOf(arg(a, 0)), flagOf(arg(a, 1)), f);
}
// [fromZ, fromX, toZ, toX, centerZ, centerX, r, feed word, dp = 4] -> line
Json formatArcBlockExport(const Json& a) {
  // Seven numbers in a row with no names: start, end and centre each as z before x, then the
  // radius. None of them has a default but NaN.
  return formatArcBlock(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4), num(a, 5), num(a, 6),
                        textOf(arg(a, 7)), decimalsArg(a, 8, 4));
}

// The quoted name is the one callers use, so it must stay when a C++ function is renamed. Each
// handler takes the argument list as one JSON value.
VQ_EXPORT("entityToElement", entityToElementExport);
VQ_EXPORT("extendChain", extendChainExport);
VQ_EXPORT("offsetContour", offsetContourExport);
VQ_EXPORT("translateElements", translateElementsExport);
VQ_EXPORT("translateSegments", translateSegmentsExport);
VQ_EXPORT("intersectSegments", intersectSegmentsExport);
VQ_EXPORT("findUndercuts", findUndercutsExport);
VQ_EXPORT("bridgeUndercuts", bridgeUndercutsExport);
VQ_EXPORT("grooveBridges", grooveBridgesExport);
VQ_EXPORT("applyGroovingRules", applyGroovingRulesExport);
VQ_EXPORT("crossingsAtX", crossingsAtXExport);
VQ_EXPORT("crossingsAtZ", crossingsAtZExport);
VQ_EXPORT("tipFloorCrossingsAtX", tipFloorCrossingsAtXExport);
VQ_EXPORT("extremeX", extremeXExport);
VQ_EXPORT("mergeCollinear", mergeCollinearExport);
VQ_EXPORT("segmentsToElements", segmentsToElementsExport);
VQ_EXPORT("toNominalSegments", toNominalSegmentsExport);
VQ_EXPORT("angleOf", angleOfExport);
VQ_EXPORT("pointOnArc", pointOnArcExport);
VQ_EXPORT("signedSweep", signedSweepExport);
VQ_EXPORT("arcSweepParam", arcSweepParamExport);
VQ_EXPORT("normalFor", normalForExport);
// Named like the constant it returns, since it depends on no argument.
VQ_EXPORT("TIP_CODE_FACTORS", tipCodeFactorsExport);
VQ_EXPORT("formatCoord", formatCoordExport);
VQ_EXPORT("formatDiameter", formatDiameterExport);
VQ_EXPORT("formatTrimmed", formatTrimmedExport);
VQ_EXPORT("compensateArc", compensateArcExport);
VQ_EXPORT("compensateDiagonal", compensateDiagonalExport);
VQ_EXPORT("compensateChamfer45", compensateChamfer45Export);
VQ_EXPORT("compensatedStart", compensatedStartExport);
VQ_EXPORT("nominalStart", nominalStartExport);
VQ_EXPORT("nominalEnd", nominalEndExport);
VQ_EXPORT("compensateChain", compensateChainExport);
VQ_EXPORT("emitCompensatedPath", emitCompensatedPathExport);
VQ_EXPORT("emitCompensatedPathReversed", emitCompensatedPathReversedExport);
VQ_EXPORT("leadInPoint", leadInPointExport);
VQ_EXPORT("leadOutPoint", leadOutPointExport);
VQ_EXPORT("compCode", compCodeExport);
VQ_EXPORT("emitControllerCompBlock", emitControllerCompBlockExport);
VQ_EXPORT("keepFirstFeed", keepFirstFeedExport);
VQ_EXPORT("formatArcBlock", formatArcBlockExport);

}  // namespace
}  // namespace velquor::wasm
