// Exports of the drawing module: the DXF reader (as JSON for tests, and the
// import road that keeps the drawing in the module and hands its entities to
// the page once as typed columns), the colour table, the overlay mapping, the
// tool path writer, and the contour geometry with the nose radius
// compensation. Records keep their documented field order.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "args.h"
#include "handles.h"
#include "held.h"
#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/drawing/compensation.h"
#include "velquor/drawing/contour.h"
#include "velquor/interpreter/move_json.h"

using velquor::base::Json;
using velquor::base::jsNumber;
using velquor::base::jsNumberToString;
using velquor::interpreter::ChannelTransform;
using velquor::interpreter::MoveList;
using velquor::interpreter::movesFromJson;

namespace velquor::wasm {
namespace {

using namespace velquor::drawing;

// The DXF import, the overlay placement and the tool path writer's options
// read their values loosely (a value of another type takes its default):
// they come from the page's stored drawing settings, and a drawing is never
// refused over one of them.
double looseNumber(const Json& v, double fallback) {
  // A number in text form such as "2.5" is not parsed and gives the fallback; only the three
  // spellings JSON cannot write as numbers are converted. The result can thus be NaN or infinite,
  // which aciToHexExport and transformArg catch for themselves.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN" || s == "Infinity" || s == "-Infinity") return jsNumber(s);
  }
  return fallback;
}
double looseField(const Json& o, const char* name, double fallback = 0) { return looseNumber(member(o, name), fallback); }
// 0, 1 and "true" are not booleans and give the fallback, so a setting stored in such a form has
// no effect.
bool looseFlag(const Json& v, bool fallback = false) { return v.is_boolean() ? v.get<bool>() : fallback; }
// An empty text is still a text and is returned as such, so the fallback covers only values of
// another type.
std::string looseText(const Json& v, const char* fallback = "") { return v.is_string() ? v.get<std::string>() : fallback; }

// The drawing records carry null for a number that is not finite: the
// documents type their coordinates as number | null.
Json finiteOrNull(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The order of this list has a meaning: columnsOf numbers the layers by their position in
// d.layers, and the page finds an entity's layer by that index. Leaving out or sorting layers here
// would shift the colours and names of the entities.
Json layersJson(const DxfDocument& d) {
  Json layers = Json::array();
  for (const DxfLayer& l : d.layers) {
    Json j = Json::object();
    j["name"] = l.name;
    j["aciColor"] = l.aciColor;
    layers.push_back(std::move(j));
  }
  return layers;
}

// Writes only the fields of the entity's own type, so a reader must test type first. Lines leave
// at the early return, and the circle and arc share what follows.
Json entityJson(const DxfEntity& e) {
  Json j = Json::object();
  j["type"] = std::string(dxfEntityTypeName(e.type));
  j["layer"] = e.layer;
  if (e.type == DxfEntityType::Line) {
    j["x1"] = finiteOrNull(e.x1);
    j["y1"] = finiteOrNull(e.y1);
    j["x2"] = finiteOrNull(e.x2);
    j["y2"] = finiteOrNull(e.y2);
    return j;
  }
  j["cx"] = finiteOrNull(e.cx);
  j["cy"] = finiteOrNull(e.cy);
  j["r"] = finiteOrNull(e.r);
  // A circle's record has no angles, while the columns built by columnsOf carry five numbers for
  // every entity.
  if (e.type == DxfEntityType::Arc) {
    j["startAngle"] = finiteOrNull(e.startAngle);
    j["endAngle"] = finiteOrNull(e.endAngle);
  }
  return j;
}

// [text, filename = "overlay.dxf"] -> DxfDocument
Json parseDxfExport(const Json& a) {
  // The name is only taken along into the document; the text alone is parsed. Nothing is kept in
  // the module by this road, so the reply holds no handle for an overlay to name.
  const DxfDocument d = parseDxf(looseText(arg(a, 0)), looseText(arg(a, 1), "overlay.dxf"));
  Json j = Json::object();
  j["filename"] = d.filename;
  j["layers"] = layersJson(d);
  Json entities = Json::array();
  for (const DxfEntity& e : d.entities) entities.push_back(entityJson(e));
  // Moved rather than copied, since the list can hold a whole drawing.
  j["entities"] = std::move(entities);
  return j;
}

Json aciToHexExport(const Json& a) {
  const double v = looseNumber(arg(a, 0), 0);
  // A colour number must be whole and small enough for an int before the cast, which would be
  // undefined for NaN or a huge value. 7 stays 7, while 7.5, NaN and 1e12 are all looked up as 0.
  return aciToHex(std::isfinite(v) && std::fabs(v) < 1e9 && v == std::floor(v) ? static_cast<int>(v) : 0);
}

// Reads the placement alone and leaves o.dxf unset, which is enough for mapping a single point.
// Exports that need the entities use overlayArg, which is stricter and throws on a missing
// overlay.
DxfOverlay placementArg(const Json& j) {
  DxfOverlay o;
  // The test guards the call: value() throws on anything but an object, and this reader has to
  // turn a missing overlay into the default placement.
  const Json zero = j.is_object() ? j.value("zeroPoint", Json::object()) : Json::object();
  o.zeroPoint = {looseField(zero, "x"), looseField(zero, "y")};
  o.offsetZ = looseField(j, "offsetZ");
  o.offsetX = looseField(j, "offsetX");
  o.mirrorZ = looseFlag(member(j, "mirrorZ"));
  o.mirrorX = looseFlag(member(j, "mirrorX"));
  // 1 keeps the drawing's own size; the 0 that the other numbers fall back to would collapse it.
  o.scale = looseField(j, "scale", 1);
  o.diameterMode = looseFlag(member(j, "diameterMode"));
  return o;
}

// [x, y, overlay] -> {z, x}
Json dxfToLatheExport(const Json& a) {
  // x and y here are the drawing's axes and the reply names the lathe's, so the two x values are
  // not the same quantity.
  const auto p = dxfToLathe(looseNumber(arg(a, 0), 0), looseNumber(arg(a, 1), 0), placementArg(arg(a, 2)));
  Json j = Json::object();
  j["z"] = finiteOrNull(p.z);
  j["x"] = finiteOrNull(p.x);
  return j;
}

// Filled by position: the split flag first, then the diameter flag. Both are booleans, so a swap
// would compile without a warning.
ToolpathDxfOptions optionsArg(const Json& j) { return {looseFlag(member(j, "splitByTool")), looseFlag(member(j, "diameterMode"))}; }

// Reduces the signs to exactly 1 or -1, so the transform can mirror but not scale. -3 gives -1,
// while 0 and NaN give 1 because neither is less than 0.
ChannelTransform transformArg(const Json& j) {
  ChannelTransform t;
  t.xSign = looseField(j, "xSign", 1) < 0 ? -1 : 1;
  t.zSign = looseField(j, "zSign", 1) < 0 ? -1 : 1;
  const double z = looseField(j, "zAdd", 0);
  // looseField lets the infinities and NaN through, and one such shift would spoil every z it is
  // added to, so they are replaced by 0.
  t.zAdd = std::isfinite(z) ? z : 0;
  return t;
}

// [k1 moves, k2 moves, options, k1 transform, k2 transform] -> DXF text
Json buildToolpathDxfExport(const Json& a) {
  // A channel that is not a list counts as one without moves, so a single-channel program can pass
  // null for K2.
  const MoveList k1 = arg(a, 0).is_array() ? movesFromJson(arg(a, 0)) : MoveList{};
  const MoveList k2 = arg(a, 1).is_array() ? movesFromJson(arg(a, 1)) : MoveList{};
  return buildToolpathDxf(k1, k2, optionsArg(arg(a, 2)), transformArg(arg(a, 3)), transformArg(arg(a, 4)));
}

// [options, k1 transform, k2 transform] -> the DXF text of the final moves
// the pipeline holds (K2 only with two channels), or null when both are empty.
Json exportToolpathDxfExport(const Json& a) {
  // Here the moves come from the module itself instead of the arguments, so they need not travel
  // through JSON. The shared pointers keep the lists alive while the text is written.
  const auto k1 = heldPipelineMoves(1);
  // Without a second channel an empty list stands in, so the code below can dereference k2 in both
  // cases.
  const auto k2 = heldPipelineTwoChannel() ? heldPipelineMoves(2) : std::make_shared<const MoveList>();
  // The null reply lets the caller tell "nothing to export" from a DXF text that merely has no
  // moves in it. The export that takes its moves as arguments has no such case.
  if (k1->empty() && k2->empty()) return nullptr;
  // The options are argument 0 here but argument 2 in buildToolpathDxfExport, as no move lists
  // come before them.
  return buildToolpathDxf(*k1, *k2, optionsArg(arg(a, 0)), transformArg(arg(a, 1)), transformArg(arg(a, 2)));
}

// A drawing read for an overlay and its entities as columns: a type code
// (0 LINE, 1 ARC, 2 CIRCLE), the index of the entity's layer in `layers`, and
// five numbers (LINE x1 y1 x2 y2 -, ARC cx cy r start end, CIRCLE cx cy r 0 360).
struct HeldDxf {
  // Shared, not owned alone: an overlay made from the handle holds the drawing too, so dropping
  // the handle during its use does not destroy it.
  std::shared_ptr<const DxfDocument> doc;
  std::vector<std::uint8_t> types;
  std::vector<std::int32_t> layers;
  std::vector<double> values;
  std::string info;  // {filename, layers} as JSON
  // Holds raw positions of the four buffers above. They stay right when the record is moved, as a
  // moved vector hands over its buffer, but a copied record would still point into the original's
  // memory.
  std::array<std::int32_t, 6> header{};
};

// The one table behind the import, the column reader, the release and heldDxfDocument. Being a
// static inside a function, it is built on first use and does not depend on the order in which
// other globals are set up.
HandleTable<HeldDxf>& heldDrawings() {
  static HandleTable<HeldDxf> t;
  return t;
}

template <class T>
std::int32_t offsetOf(const std::vector<T>& v) {
  // In WebAssembly a pointer is a byte position in the module's linear memory, which is what the
  // page needs to lay a typed array over the column. It counts bytes, not elements. For an empty
  // column the value has no meaning, and the entity count of 0 says so.
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}

// Takes the document by value because it ends up owning it. The steps depend on each other:
// columns and info text are read from d, then d is moved into doc, and the header comes last, once
// no buffer will change again.
HeldDxf columnsOf(DxfDocument d) {
  HeldDxf h;
  const std::size_t n = d.entities.size();
  // All three columns get their final size before anything is stored, so the loop only assigns and
  // no buffer is reallocated.
  h.types.resize(n);
  h.layers.resize(n);
  h.values.resize(n * 5);
  // The keys are views of the names inside d.layers, not copies. The map may be used only while d
  // is untouched, which is why every lookup happens before the document is moved.
  std::unordered_map<std::string_view, std::int32_t> layerIndex;
  // emplace does not replace an existing key, so of two layers with the same name the entities
  // refer to the first.
  for (std::size_t i = 0; i < d.layers.size(); ++i) layerIndex.emplace(d.layers[i].name, static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < n; ++i) {
    const DxfEntity& e = d.entities[i];
    // The cast sends the enumerator's own value, so the order of DxfEntityType is part of the
    // agreement with the page: reordering it would change the codes 0, 1 and 2.
    h.types[i] = static_cast<std::uint8_t>(e.type);
    auto it = layerIndex.find(e.layer);
    // -1 marks an entity on a layer that the drawing's layer list does not contain; the page must
    // test for it before it indexes the list.
    h.layers[i] = it == layerIndex.end() ? -1 : it->second;
    // Five slots per entity at a fixed stride, so entity 2 starts at value 10 and no offset table
    // is needed. The numbers are stored as they are: NaN stays NaN here, where entityJson would
    // write null.
    double* v = &h.values[i * 5];
    if (e.type == DxfEntityType::Line) {
      // The fifth slot has no use for a line and is filled with 0 to keep the stride.
      v[0] = e.x1, v[1] = e.y1, v[2] = e.x2, v[3] = e.y2, v[4] = 0;
    } else {
      v[0] = e.cx, v[1] = e.cy, v[2] = e.r, v[3] = e.startAngle, v[4] = e.endAngle;
    }
  }
  Json info = Json::object();
  info["filename"] = d.filename;
  info["layers"] = layersJson(d);
  // The replace handler matters because names come from the drawing: with the default handler,
  // bytes that are not valid UTF-8 would make dump throw and lose the whole import over one layer
  // name.
  h.info = info.dump(-1, ' ', false, Json::error_handler_t::replace);
  // From here on d must not be read. The count was saved in n beforehand, and the layer names are
  // already in the info text.
  h.doc = std::make_shared<const DxfDocument>(std::move(d));
  // Even with no name and no layers the text {"filename":"","layers":[]} has 27 characters, more
  // than common libraries keep inside the string object itself. It therefore lies on the heap and
  // its position survives the move of the record; a much shorter info text would not have that
  // property.
  h.header = {static_cast<std::int32_t>(n), offsetOf(h.types), offsetOf(h.layers), offsetOf(h.values),
              static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h.info.data())),
              static_cast<std::int32_t>(h.info.size())};
  return h;
}

// These five take their settings loosely. The contour exports further down mix loose flags with
// stricter numbers, records and lists.
VQ_EXPORT("parseDxf", parseDxfExport);
VQ_EXPORT("aciToHex", aciToHexExport);
VQ_EXPORT("dxfToLathe", dxfToLatheExport);
VQ_EXPORT("buildToolpathDxf", buildToolpathDxfExport);
VQ_EXPORT("exportToolpathDxf", exportToolpathDxfExport);

}  // namespace

// Stands outside the unnamed namespace so that other sources can call it through held.h. It
// returns a shared pointer rather than a reference, so the drawing outlives a later release of the
// handle; an unknown handle gives null, which the caller must test.
std::shared_ptr<const drawing::DxfDocument> heldDxfDocument(int handle) {
  const HeldDxf* h = heldDrawings().find(handle);
  return h ? h->doc : nullptr;
}

}  // namespace velquor::wasm

// ---- contours and nose radius compensation ---------------------------------
// Chains picked from an overlay (its drawing named by the import's handle, or
// given as JSON entities), offset segments, grooves, crossings, conversions,
// the number formats and the G-code emitters. Their flags and texts are read
// loosely as the placement's are, since the page passes the records back as
// the core wrote them, leaving out what was not set.

namespace velquor::wasm {
namespace {

// A chain or segment list is never left out: null is an error here.
const Json& list(const Json& v) {
  // Handed back by reference, so the loops below run over the caller's list without copying it.
  if (!v.is_array()) throw std::invalid_argument("expected a list");
  return v;
}

// --- Records ----------------------------------------------------------------

Json pointJson(ContourPoint p) {
  Json j = Json::object();
  j["z"] = finiteOrNull(p.z);
  j["x"] = finiteOrNull(p.x);
  return j;
}
// Keeps "no such point" apart from a point whose coordinates are null because they were not
// finite.
Json pointOrNull(const std::optional<ContourPoint>& p) { return p ? pointJson(*p) : Json(nullptr); }
// z comes first in the point's braces, the reverse of the usual x, z habit; both are plain
// numbers, so a swap would go unnoticed.
ContourPoint pointArg(const Json& j) { return {field(j, "z"), field(j, "x")}; }

Json elementJson(const ContourElement& e) {
  Json j = Json::object();
  j["entityIndex"] = e.entityIndex;
  j["type"] = elementTypeName(e.type);
  j["start"] = pointJson(e.start);
  j["end"] = pointJson(e.end);
  // Lines carry no centre, radius or turn. elementArg accepts their absence, so a record written
  // here can be passed back as it is.
  if (e.type == ElementType::Arc) {
    j["center"] = pointJson(e.center);
    j["radius"] = finiteOrNull(e.radius);
    j["acw"] = e.acw;
  }
  return j;
}
// Strict about what the element is and lenient about the rest: a wrong shape or type word throws,
// while absent points are read from an empty object.
ContourElement elementArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a contour element");
  ContourElement e;
  e.entityIndex = integer(field(j, "entityIndex"));
  const std::string type = looseText(j.value("type", Json()));
  // Circles are refused although the drawing has them, because a chain element has a start and an
  // end.
  if (type != "LINE" && type != "ARC") throw std::invalid_argument("contour element without a known type");
  e.type = type == "ARC" ? ElementType::Arc : ElementType::Line;
  e.start = pointArg(j.value("start", Json::object()));
  e.end = pointArg(j.value("end", Json::object()));
  e.center = pointArg(j.value("center", Json::object()));
  e.radius = field(j, "radius");
  // The fallback true applies to lines and to arcs without the key; segmentArg falls back to
  // false, so the two readers are not interchangeable.
  e.acw = looseFlag(member(j, "acw"), true);
  return e;
}
Json elementsJson(const std::vector<ContourElement>& v) {
  Json a = Json::array();
  for (const ContourElement& e : v) a.push_back(elementJson(e));
  return a;
}
std::vector<ContourElement> elementsArg(const Json& j) {
  std::vector<ContourElement> v;
  // Order is kept, since a chain is a sequence in which each element follows the one before. The
  // first bad element ends the call with an error.
  for (const Json& e : list(j)) v.push_back(elementArg(e));
  return v;
}

Json segmentJson(const OffsetSegment& s) {
  Json j = Json::object();
  // Two record shapes share one kind key. The line returns at once, so a field added below reaches
  // arcs only.
  if (s.kind == SegmentKind::Line) {
    j["kind"] = "line";
    j["z0"] = finiteOrNull(s.z0);
    j["x0"] = finiteOrNull(s.x0);
    j["z1"] = finiteOrNull(s.z1);
    j["x1"] = finiteOrNull(s.x1);
    // The key appears only when true, which keeps ordinary records short; its absence reads back
    // as false.
    if (s.isSynthetic) j["isSynthetic"] = true;
    return j;
  }
  j["kind"] = "arc";
  j["cz"] = finiteOrNull(s.cz);
  j["cx"] = finiteOrNull(s.cx);
  j["r"] = finiteOrNull(s.r);
  j["z0"] = finiteOrNull(s.z0);
  j["x0"] = finiteOrNull(s.x0);
  j["z1"] = finiteOrNull(s.z1);
  j["x1"] = finiteOrNull(s.x1);
  j["phi0"] = finiteOrNull(s.phi0.value);
  j["da"] = finiteOrNull(s.da.value);
  j["acw"] = s.acw;
  return j;
}
// Reads the fields of both kinds without looking at which one it has; the unused ones are harmless
// because s.kind decides how the segment is treated.
OffsetSegment segmentArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected an offset segment");
  OffsetSegment s;
  const std::string kind = looseText(j.value("kind", Json()));
  if (kind != "line" && kind != "arc") throw std::invalid_argument("offset segment without a known kind");
  s.kind = kind == "arc" ? SegmentKind::Arc : SegmentKind::Line;
  s.z0 = field(j, "z0");
  s.x0 = field(j, "x0");
  s.z1 = field(j, "z1");
  s.x1 = field(j, "x1");
  s.isSynthetic = looseFlag(member(j, "isSynthetic"));
  s.cz = field(j, "cz");
  s.cx = field(j, "cx");
  s.r = field(j, "r");
  // The braces wrap the bare number in the angle's own type again, undoing the .value in
  // segmentJson. The number itself is not converted.
  s.phi0 = {field(j, "phi0")};
  s.da = {field(j, "da")};
  s.acw = looseFlag(member(j, "acw"));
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
  // The type decides the keys. An Xpar segment from x 10 to x 20 at z -5 is written as z -5,
  // startX 10, endX 20, with no startZ or endZ, so readers must not expect end points in every
  // record.
  switch (s.type) {
    case NominalType::Zpar:
      j["x"] = finiteOrNull(s.x);
      j["startZ"] = finiteOrNull(s.startZ);
      j["endZ"] = finiteOrNull(s.endZ);
      break;
    case NominalType::Xpar:
      j["z"] = finiteOrNull(s.z);
      j["startX"] = finiteOrNull(s.startX);
      j["endX"] = finiteOrNull(s.endX);
      break;
    case NominalType::Arc:
      j["centerZ"] = finiteOrNull(s.centerZ);
      j["centerX"] = finiteOrNull(s.centerX);
      j["rNom"] = finiteOrNull(s.rNom);
      j["startAngleDeg"] = finiteOrNull(s.startAngleDeg.value);
      j["endAngleDeg"] = finiteOrNull(s.endAngleDeg.value);
      j["acw"] = s.acw;
      break;
    // The general case: a segment that has neither a fixed axis nor a centre needs both of its
    // ends in full.
    default:
      j["startZ"] = finiteOrNull(s.startZ);
      j["startX"] = finiteOrNull(s.startX);
      j["endZ"] = finiteOrNull(s.endZ);
      j["endX"] = finiteOrNull(s.endX);
      break;
  }
  return j;
}
// Takes back what nominalJson wrote, reading the same set of names for every type. For a segment
// parallel to an axis the shared coordinate is in x or z, not in the start and end fields.
NominalSegment nominalArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a nominal segment");
  const auto type = nominalTypeFromName(looseText(j.value("type", Json())));
  // The name lookup returns an empty optional for a word it does not know, and the test must come
  // before the dereference that follows.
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
  s.acw = looseFlag(member(j, "acw"), true);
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

// Two plain numbers filled by position, xParallel first. Each defaults to 1 by itself, but a value
// that is not an object is an error, so forgetting the factors does not silently mean 1 and 1.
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

// Has no fallback, unlike the other text settings: guessing the axis would give a plausible but
// wrong contour.
Axis axisArg(const Json& v) {
  const std::string s = looseText(v);
  if (s == "x" || s == "X") return Axis::X;
  if (s == "z" || s == "Z") return Axis::Z;
  throw std::invalid_argument("expected the axis \"x\" or \"z\"");
}

Json numbersJson(const std::vector<double>& v) {
  Json a = Json::array();
  for (double d : v) a.push_back(finiteOrNull(d));
  return a;
}

// The overlay's drawing: the import's handle, else JSON entities (tests).
DxfOverlay overlayArg(const Json& j) {
  // Unlike placementArg, this one refuses a missing overlay, because without a drawing there is
  // nothing to pick entities from.
  if (!j.is_object()) throw std::invalid_argument("expected an overlay");
  DxfOverlay o;
  const Json zero = j.value("zeroPoint", Json::object());
  o.zeroPoint = {field(zero, "x"), field(zero, "y")};
  o.offsetZ = field(j, "offsetZ");
  o.offsetX = field(j, "offsetX");
  o.mirrorZ = looseFlag(member(j, "mirrorZ"));
  o.mirrorX = looseFlag(member(j, "mirrorX"));
  o.scale = field(j, "scale", 1);
  o.diameterMode = looseFlag(member(j, "diameterMode"));
  const Json dxf = j.value("dxf", Json::object());
  // The handle is the road the page's imports take, and it goes first so a large drawing need not
  // be sent again. The contains test also protects the access, as a const object must not be asked
  // for an absent key.
  if (dxf.is_object() && dxf.contains("handle") && dxf["handle"].is_number()) {
    o.dxf = heldDxfDocument(integer(dxf["handle"].get<double>()));
    // A handle can outlive its drawing on the page's side, after vq_dxf_free for instance, so the
    // null pointer is turned into an error here rather than being dereferenced later.
    if (!o.dxf) throw std::invalid_argument("the overlay's drawing is no longer held");
    return o;
  }
  // Without a handle a fresh document is filled, which stays empty when no entity list is given.
  // Only entities are read; its layer list is not filled.
  auto doc = std::make_shared<DxfDocument>();
  if (dxf.is_object() && dxf.contains("entities") && dxf["entities"].is_array()) {
    for (const Json& e : dxf["entities"]) {
      DxfEntity d;
      const std::string type = looseText(e.value("type", Json()));
      // An unknown type word falls through to a line, whose coordinates are then NaN unless the
      // entity gives x1 to y2.
      d.type = type == "ARC" ? DxfEntityType::Arc : type == "CIRCLE" ? DxfEntityType::Circle : DxfEntityType::Line;
      d.layer = looseText(e.value("layer", Json()), "0");
      // All fields are read for all types, with NaN for those that do not belong to the type, so
      // using a wrong one shows up instead of passing for 0.
      d.x1 = field(e, "x1", kNaN);
      d.y1 = field(e, "y1", kNaN);
      d.x2 = field(e, "x2", kNaN);
      d.y2 = field(e, "y2", kNaN);
      d.cx = field(e, "cx", kNaN);
      d.cy = field(e, "cy", kNaN);
      d.r = field(e, "r", kNaN);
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
  // number() reads an argument in this half and finiteOrNull writes a result; do not confuse the
  // two directions.
  const auto e = entityToElement(integer(number(arg(a, 0))), overlayArg(arg(a, 1)), looseFlag(arg(a, 2)));
  return e ? elementJson(*e) : Json(nullptr);
}
// [chain, entity index, overlay, tolerance = 0.5] -> {chain, connected}
Json extendChainExport(const Json& a) {
  // The chain is not stored in the module. Each step sends it in and takes the extended one back,
  // with connected telling how the entity joined.
  const ChainExtension r = extendChain(elementsArg(arg(a, 0)), integer(number(arg(a, 1))), overlayArg(arg(a, 2)), number(arg(a, 3), 0.5));
  Json j = Json::object();
  j["chain"] = elementsJson(r.chain);
  j["connected"] = r.connected;
  return j;
}
// [chain, distance, xSign = 1, zSign = 1, gap mode = false, tip factors = null, short sweep = false]
Json offsetContourExport(const Json& a) {
  std::optional<TipFactors> tip;
  if (arg(a, 5).is_object()) tip = tipArg(arg(a, 5));
  // tip lives in this function until the call is over, so its address can be passed. Null factors
  // are allowed here and become a null pointer.
  return segmentsJson(offsetContour(elementsArg(arg(a, 0)), number(arg(a, 1), 0), number(arg(a, 2), 1), number(arg(a, 3), 1), looseFlag(arg(a, 4)),
                                    tip ? &*tip : nullptr, looseFlag(arg(a, 6))));
}
Json translateElementsExport(const Json& a) {
  return elementsJson(translateElements(elementsArg(arg(a, 0)), number(arg(a, 1), 0), number(arg(a, 2), 0)));
}
Json translateSegmentsExport(const Json& a) {
  return segmentsJson(translateSegments(segmentsArg(arg(a, 0)), number(arg(a, 1), 0), number(arg(a, 2), 0)));
}
Json intersectSegmentsExport(const Json& a) {
  return pointOrNull(intersectSegments(segmentArg(arg(a, 0)), segmentArg(arg(a, 1))));
}
Json findUndercutsExport(const Json& a) {
  Json out = Json::array();
  // The reply has no keys or indices; the position in the list is the link to the segment.
  for (bool b : findUndercuts(segmentsArg(arg(a, 0)), looseFlag(arg(a, 1)), axisArg(arg(a, 2)))) out.push_back(b);
  return out;
}
Json bridgeUndercutsExport(const Json& a) {
  return segmentsJson(bridgeUndercuts(segmentsArg(arg(a, 0)), looseFlag(arg(a, 1)), axisArg(arg(a, 2))));
}
Json grooveBridgesExport(const Json& a) {
  Json out = Json::array();
  // A record per groove, with its own copy of the inner segments. These have the same form as the
  // input, so they can be sent to another segment export directly.
  for (const GrooveRecord& g : grooveBridges(segmentsArg(arg(a, 0)), looseFlag(arg(a, 1)), axisArg(arg(a, 2)))) {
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
  // The axis and the four flags follow the order of the argument list above; the flags default to
  // false, so a permission left out is not granted.
  return segmentsJson(applyGroovingRules(segmentsArg(arg(a, 0)), axisArg(arg(a, 1)), looseFlag(arg(a, 2)),
                                         looseFlag(arg(a, 3)), looseFlag(arg(a, 4)), looseFlag(arg(a, 5))));
}
Json crossingsAtXExport(const Json& a) { return numbersJson(crossingsAtX(segmentArg(arg(a, 0)), number(arg(a, 1)))); }
Json crossingsAtZExport(const Json& a) { return numbersJson(crossingsAtZ(segmentArg(arg(a, 0)), number(arg(a, 1)))); }
Json tipFloorCrossingsAtXExport(const Json& a) {
  return numbersJson(
      tipFloorCrossingsAtX(segmentArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2), 0), tipArg(arg(a, 3)), looseFlag(arg(a, 4))));
}
// An extreme that is not finite is sent as null, so the caller must test the reply before
// computing with it.
Json extremeXExport(const Json& a) { return finiteOrNull(extremeX(segmentsArg(arg(a, 0)), looseFlag(arg(a, 1)))); }
Json mergeCollinearExport(const Json& a) { return segmentsJson(mergeCollinear(segmentsArg(arg(a, 0)))); }
Json segmentsToElementsExport(const Json& a) { return elementsJson(segmentsToElements(segmentsArg(arg(a, 0)))); }
// Leads from elements to nominal segments, the form that the compensation exports below take.
// segmentsToElementsExport above it covers the step from offset segments to elements.
Json toNominalSegmentsExport(const Json& a) { return nominalsJson(toNominalSegments(elementsArg(arg(a, 0)))); }

Json angleOfExport(const Json& a) { return finiteOrNull(angleOf(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3))).value); }
Json pointOnArcExport(const Json& a) {
  // Angles here are clockwise radians, matching the phi values of the offset segments, not the
  // degrees of a nominal arc.
  return pointJson(pointOnArc(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), CwRadians{number(arg(a, 3))}));
}
Json signedSweepExport(const Json& a) {
  return finiteOrNull(signedSweep(CwRadians{number(arg(a, 0))}, CwRadians{number(arg(a, 1))}, looseFlag(arg(a, 2))).value);
}
Json arcSweepParamExport(const Json& a) {
  return finiteOrNull(arcSweepParam(CwRadians{number(arg(a, 0))}, CwRadians{number(arg(a, 1))}, CwRadians{number(arg(a, 2))}));
}
Json normalForExport(const Json& a) {
  const Normal n = normalFor(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2), 1), number(arg(a, 3), 1));
  Json j = Json::object();
  j["pz"] = finiteOrNull(n.pz);
  j["px"] = finiteOrNull(n.px);
  return j;
}

// [] -> {"1": {xParallel, zFacing}, ...}
Json tipCodeFactorsExport(const Json&) {
  Json j = Json::object();
  // The key is the code as JavaScript would print it, so 1 becomes "1" and not "1.0"; otherwise
  // the page's lookup by number would miss.
  for (const TipCodeEntry& e : TIP_CODE_FACTORS) j[jsNumberToString(e.code)] = tipJson(e.factors);
  return j;
}
int decimalsArg(const Json& a, std::size_t i, int fallback) {
  const int dp = integer(number(arg(a, i), fallback));
  // Checked before the value reaches a formatter. 0 and 20 are both allowed, and the fallback
  // passes through the same test.
  if (dp < 0 || dp > 20) throw std::invalid_argument("decimals out of range");
  return dp;
}
Json formatCoordExport(const Json& a) { return formatCoord(number(arg(a, 0)), decimalsArg(a, 1, 3)); }
Json formatDiameterExport(const Json& a) { return formatDiameter(number(arg(a, 0)), decimalsArg(a, 1, 3)); }
Json formatTrimmedExport(const Json& a) { return formatTrimmed(number(arg(a, 0)), decimalsArg(a, 1, 3)); }

// [centerZ, centerX, rNom, startAngleDeg, endAngleDeg, acw, R, tip factors]
Json compensateArcExport(const Json& a) {
  // The angles are wrapped as counter-clockwise degrees, as the arc of a nominal segment states
  // them. The tip factors are required, while R falls back to 0.
  const CompensatedArc c = compensateArc(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), AcwDegrees{number(arg(a, 3))}, AcwDegrees{number(arg(a, 4))},
                                         looseFlag(arg(a, 5)), number(arg(a, 6), 0), tipArg(arg(a, 7)));
  Json j = Json::object();
  j["rProg"] = finiteOrNull(c.rProg);
  j["tipCenterZ"] = finiteOrNull(c.tipCenterZ);
  j["tipCenterX"] = finiteOrNull(c.tipCenterX);
  j["startZ"] = finiteOrNull(c.startZ);
  j["startX"] = finiteOrNull(c.startX);
  j["endZ"] = finiteOrNull(c.endZ);
  j["endX"] = finiteOrNull(c.endX);
  // Kept in an object of their own beside the coordinates. The coordinates are sent even when a
  // flag is set, so the flags have to be read first.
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
  return lineJson(compensateDiagonal(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4), 0), tipArg(arg(a, 5))));
}
Json compensateChamfer45Export(const Json& a) {
  return lineJson(compensateChamfer45(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4), 0), tipArg(arg(a, 5))));
}
Json compensatedStartExport(const Json& a) {
  return pointOrNull(compensatedStart(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2))));
}
Json nominalStartExport(const Json& a) { return pointJson(nominalStart(nominalArg(arg(a, 0)))); }
Json nominalEndExport(const Json& a) { return pointJson(nominalEnd(nominalArg(arg(a, 0)))); }

Json compensatedJson(const CompensatedElement& e) {
  Json j = Json::object();
  j["kind"] = e.kind == SegmentKind::Arc ? "arc" : "line";
  j["endpoint"] = pointJson(e.endpoint);
  // Only arcs get an entry point, centre, programmed radius and turn. For a line the endpoint
  // alone is enough, because it starts where the previous element ended.
  if (e.kind == SegmentKind::Arc) {
    j["entryZ"] = finiteOrNull(e.entryZ);
    j["entryX"] = finiteOrNull(e.entryX);
    j["centerZ"] = finiteOrNull(e.centerZ);
    j["centerX"] = finiteOrNull(e.centerX);
    j["rProg"] = finiteOrNull(e.rProg);
    j["acwDxf"] = e.acwDxf;
    j["degenerate"] = e.degenerate;
  }
  return j;
}
// [segments, R, tip factors] -> compensated elements
Json compensateChainExport(const Json& a) {
  Json out = Json::array();
  for (const CompensatedElement& e : compensateChain(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2))))
    out.push_back(compensatedJson(e));
  return out;
}
// [segments, R, tip factors, feed word = "F0.2", dp = 4] -> text
Json emitCompensatedPathExport(const Json& a) {
  // The feed word goes into the program text as given, without a check of its form. Any value that
  // is not a text gives the default word.
  return emitCompensatedPath(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2)), looseText(arg(a, 3), "F0.2"),
                             decimalsArg(a, 4, 4));
}
Json emitCompensatedPathReversedExport(const Json& a) {
  return emitCompensatedPathReversed(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2)),
                                     looseText(arg(a, 3), "F0.2"), decimalsArg(a, 4, 4));
}
// [segments, R, tip factors, distance] -> point or null
Json leadInPointExport(const Json& a) {
  return pointOrNull(leadInPoint(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2)), number(arg(a, 3), 0)));
}
Json leadOutPointExport(const Json& a) {
  return pointOrNull(leadOutPoint(nominalsArg(arg(a, 0)), number(arg(a, 1), 0), tipArg(arg(a, 2)), number(arg(a, 3), 0)));
}
// [dirX, dirZ, tip code] -> "G41", "G42" or null
Json compCodeExport(const Json& a) {
  // A null reply means that no code fits this direction and tip, which the caller has to treat as
  // a case of its own.
  const auto c = compCode(number(arg(a, 0)), number(arg(a, 1)), integer(number(arg(a, 2))));
  return c ? Json(*c) : Json(nullptr);
}
// [{nomSegs, compMode, feedStr, finalFeedStr?, decimals, leadInDist, contourSide}] -> lines
Json emitControllerCompBlockExport(const Json& a) {
  const Json& o = arg(a, 0);
  if (!o.is_object()) throw std::invalid_argument("expected the block's settings");
  ControllerCompInput in;
  // An absent key gives an empty list, but an explicit null is handed on and refused by list.
  in.nomSegs = nominalsArg(o.value("nomSegs", Json::array()));
  in.compMode = looseText(o.value("compMode", Json()), "G42");
  in.feedStr = looseText(o.value("feedStr", Json()));
  // Left unset unless a text is given, so the emitter can tell a missing final feed from an empty
  // one.
  if (o.contains("finalFeedStr") && o["finalFeedStr"].is_string()) in.finalFeedStr = o["finalFeedStr"].get<std::string>();
  const double dp = field(o, "decimals", 3);
  in.decimals = integer(dp);
  if (in.decimals < 0 || in.decimals > 20) throw std::invalid_argument("decimals out of range");
  in.leadInDist = field(o, "leadInDist", 0);
  // Everything except the exact text "ID" ends up as "OD", so a misspelt side is not reported.
  in.contourSide = looseText(o.value("contourSide", Json()), "OD") == "ID" ? "ID" : "OD";
  Json out = Json::array();
  for (const std::string& l : emitControllerCompBlock(in)) out.push_back(l);
  return out;
}
// [text, feed already written, final feed word or null] -> text
Json keepFirstFeedExport(const Json& a) {
  std::optional<std::string> f;
  // A null stays an empty optional, meaning there is no final feed word.
  if (arg(a, 2).is_string()) f = arg(a, 2).get<std::string>();
  return keepFirstFeed(looseText(arg(a, 0)), looseFlag(arg(a, 1)), f);
}
// [fromZ, fromX, toZ, toX, centerZ, centerX, r, feed word, dp = 4] -> line
Json formatArcBlockExport(const Json& a) {
  return formatArcBlock(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4)), number(arg(a, 5)), number(arg(a, 6)),
                        looseText(arg(a, 7)), decimalsArg(a, 8, 4));
}

// The quoted texts are the names the page calls by, and they must not change together with the C++
// names.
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

extern "C" {

// Reads a DXF text (UTF-8 bytes) and keeps the drawing. Returns its handle,
// -2 for a binary DXF (nothing kept) or -1 on failure.
EMSCRIPTEN_KEEPALIVE int vq_dxf_import(const char* text, int bytes, const char* name, int nameBytes) {
  // A null pointer is accepted only together with a length of 0. Negative lengths are refused
  // because the cast to an unsigned size would make them huge.
  if (bytes < 0 || nameBytes < 0 || (bytes > 0 && !text) || (nameBytes > 0 && !name)) return -1;
  try {
    // A literal replaces a null pointer so that the view always has a valid address, even with
    // length 0.
    const std::string_view t(text ? text : "", static_cast<std::size_t>(bytes));
    // Tested before parsing, because the reader works on text; the separate code lets the page
    // tell the user why nothing was loaded.
    if (velquor::drawing::isBinaryDxf(t)) return -2;
    const std::string_view n(name ? name : "", static_cast<std::size_t>(nameBytes));
    // An empty name gets the same default as parseDxfExport. Parsing and building the columns both
    // finish before anything is kept, so a failure leaves no half-made entry in the table.
    auto held = velquor::wasm::columnsOf(velquor::drawing::parseDxf(t, n.empty() ? "overlay.dxf" : n));
    // Moved in, not copied: the header's positions belong to exactly these buffers.
    return velquor::wasm::heldDrawings().keep(std::move(held));
  } catch (...) {
    // Catches everything, running out of memory included, since a C++ exception must not pass
    // through the C interface to the page.
    return -1;
  }
}

// The same from a chosen file's bytes as read, so its text is never decoded
// into a page string and encoded back: a leading byte order mark is dropped
// as the page's UTF-8 decoding drops it, and -3 (nothing kept) says the bytes
// are not well-formed UTF-8, which the page decodes itself, replacing the
// ill-formed sequences, and hands over as text.
EMSCRIPTEN_KEEPALIVE int vq_dxf_import_file(const char* bytes, int size, const char* name, int nameBytes) {
  // Only the text is checked here; the name goes through unchanged and is checked by
  // vq_dxf_import.
  if (size < 0 || (size > 0 && !bytes)) return -1;
  std::string_view t(bytes ? bytes : "", static_cast<std::size_t>(size));
  // These three bytes are the UTF-8 byte order mark. Left in place they would stand before the
  // first group code. A text shorter than three bytes is no problem, as substr simply returns
  // less, and only one mark is removed.
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  // Must come before the UTF-8 test: a binary drawing can also be ill-formed as UTF-8, and -3
  // would send the page off to decode it as text.
  if (velquor::drawing::isBinaryDxf(t)) return -2;
  if (!velquor::base::wellFormedUtf8(t)) return -3;
  // The size fits an int, since it started as one and can only have shrunk. From here both roads
  // are the same, so the handles they return are used alike.
  return vq_dxf_import(t.data(), static_cast<int>(t.size()), name, nameBytes);
}

// Six int32 words: entity count, byte offsets of the type (Uint8), layer
// index (Int32) and value (Float64, 5 per entity) columns, then the byte
// offset and length of the UTF-8 JSON {filename, layers}. Null for an
// unknown handle. Valid until the handle is freed.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_dxf_columns(int handle) {
  const auto* h = velquor::wasm::heldDrawings().find(handle);
  // The pointer leads into the held record, not to a copy. Growing the module's memory detaches
  // the page's typed arrays, so views must be made anew from these offsets after a call that may
  // allocate.
  return h ? h->header.data() : nullptr;
}

// Ends the life of the columns, so the page must have copied or finished with its views before.
// The parsed document itself lasts as long as some overlay still shares it.
EMSCRIPTEN_KEEPALIVE void vq_dxf_free(int handle) { velquor::wasm::heldDrawings().drop(handle); }

}  // extern "C"
