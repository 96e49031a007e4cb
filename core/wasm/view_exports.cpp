// Exports of the lathe view: transform, fits, grid, tool position, texts,
// hit testing, snapping and measuring as JSON calls, plus typed-array entry
// points for what runs per pointer move or per frame on large programs
// (moves held in the core, hit test, snap index build and query, stroke
// batches).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "args.h"
#include "handles.h"
#include "held.h"
#include "registry.h"
#include "velquor/view/overlay_raster.h"
#include "velquor/view/path.h"
#include "velquor/view/pick.h"
#include "velquor/view/raster.h"
#include "velquor/view/strokes.h"
#include "velquor/view/transform.h"

using velquor::base::Json;
using velquor::interpreter::ChannelTransform;
using velquor::interpreter::LathePoint;
using velquor::interpreter::MoveType;

namespace velquor::wasm {
namespace {

using velquor::pipeline::SharedPathMoves;

using namespace velquor::view;

// A switch in a move or overlay record is on only when it is true, any other
// value is off: a record never fails to draw over one.
bool looseFlag(const Json& o, const char* name) {
  const Json& v = member(o, name);
  return v.is_boolean() && v.get<bool>();
}

LathePoint lathePoint(const Json& o) { return {field(o, "x"), field(o, "z")}; }

PathMove moveArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a move");
  PathMove m;
  auto t = j.find("type");
  const auto type = t != j.end() && t->is_string() ? detail::typeFromText(t->get_ref<const std::string&>()) : std::nullopt;
  if (!type) throw std::invalid_argument("move without a known type");
  m.type = *type;
  m.from = lathePoint(j.value("from", Json::object()));
  m.to = lathePoint(j.value("to", Json::object()));
  m.clockwise = looseFlag(j, "clockwise");
  auto c = j.find("center");
  auto r = j.find("radius");
  if ((m.type == MoveType::G2 || m.type == MoveType::G3) && c != j.end() && c->is_object() && r != j.end() &&
      r->is_number()) {
    m.hasArc = true;
    m.center = lathePoint(*c);
    m.radius = r->get<double>();
  }
  m.toolIndex = integer(field(j, "toolIndex", 0));
  m.lineNumber = integer(field(j, "lineNumber", 0));
  return m;
}

std::vector<PathMove> movesArg(const Json& j) {
  std::vector<PathMove> out;
  if (j.is_null()) return out;
  if (!j.is_array()) throw std::invalid_argument("expected a move list");
  out.reserve(j.size());
  for (const Json& m : j) out.push_back(moveArg(m));
  return out;
}

ViewTransform transformArg(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a view transform");
  return {field(j, "scale", 10), field(j, "tx"), field(j, "ty")};
}
Json transformJson(const ViewTransform& t) {
  Json j = Json::object();
  j["scale"] = numberResult(t.scale);
  j["tx"] = numberResult(t.tx);
  j["ty"] = numberResult(t.ty);
  return j;
}

// {xSign, zSign, zAdd}, each optional.
ChannelTransform signsArg(const Json& j) {
  return channelSigns(field(j, "xSign", 1), field(j, "zSign", 1), field(j, "zAdd", 0));
}

FitBox boxArg(const Json& j) {
  return {field(j, "minZ"), field(j, "maxZ"), field(j, "minX"), field(j, "maxX")};
}
Json boxJson(const std::optional<FitBox>& b) {
  if (!b) return nullptr;
  Json j = Json::object();
  j["minZ"] = numberResult(b->minZ);
  j["maxZ"] = numberResult(b->maxZ);
  j["minX"] = numberResult(b->minX);
  j["maxX"] = numberResult(b->maxX);
  return j;
}

Json drawnJson(DrawnPoint p) {
  Json j = Json::object();
  j["z"] = numberResult(p.z);
  j["x"] = numberResult(p.x);
  return j;
}
DrawnPoint drawnArg(const Json& j) { return {field(j, "z"), field(j, "x")}; }

// A DxfOverlay record reduced to the entities of its visible layers; its
// `dxf` is either the document or {handle} of one kept in the module.
DxfSnapSource overlayArg(const Json& j) {
  DxfSnapSource o;
  if (!j.is_object()) throw std::invalid_argument("expected a drawing overlay");
  const Json zero = j.value("zeroPoint", Json::object());
  o.placement.zeroX = field(zero, "x");
  o.placement.zeroY = field(zero, "y");
  o.placement.offsetZ = field(j, "offsetZ");
  o.placement.offsetX = field(j, "offsetX");
  o.placement.mirrorZ = looseFlag(j, "mirrorZ");
  o.placement.mirrorX = looseFlag(j, "mirrorX");
  o.placement.scale = field(j, "scale", 1);
  o.placement.diameterMode = looseFlag(j, "diameterMode");
  std::vector<std::string> visible;
  for (const Json& l : j.value("visibleLayers", Json::array()))
    if (l.is_string()) visible.push_back(l.get<std::string>());
  const Json dxf = j.value("dxf", Json::object());
  // A drawing kept by the import is named by its handle.
  if (dxf.is_object() && dxf.contains("handle")) {
    const auto doc = heldDxfDocument(static_cast<int>(field(dxf, "handle", 0)));
    if (doc) o.shapes = drawing::snapSource(*doc, o.placement, visible).shapes;
    return o;
  }
  const Json entities = dxf.is_object() ? dxf.value("entities", Json::array()) : Json::array();
  int index = 0;
  for (const Json& e : entities) {
    const int id = index++;
    if (!e.is_object()) continue;
    const std::string layer = e.value("layer", std::string("0"));
    if (std::find(visible.begin(), visible.end(), layer) == visible.end()) continue;
    const std::string type = e.value("type", std::string());
    DxfShape s;
    s.entityIndex = id;
    if (type == "LINE") {
      s.kind = DxfShapeKind::Line;
      s.x1 = field(e, "x1");
      s.y1 = field(e, "y1");
      s.x2 = field(e, "x2");
      s.y2 = field(e, "y2");
    } else if (type == "ARC" || type == "CIRCLE") {
      s.kind = type == "ARC" ? DxfShapeKind::Arc : DxfShapeKind::Circle;
      s.cx = field(e, "cx");
      s.cy = field(e, "cy");
      s.r = field(e, "r");
      s.startAngle = field(e, "startAngle", 0);
      s.endAngle = field(e, "endAngle", 360);
    } else {
      continue;
    }
    o.shapes.push_back(s);
  }
  return o;
}

HiddenSets hiddenArg(const Json& tools, const Json& types, const Json& channels) {
  HiddenSets h;
  if (tools.is_array())
    for (const Json& t : tools) h.tools.insert(integer(number(t, 0)));
  if (types.is_array())
    for (const Json& t : types)
      if (t.is_string())
        if (auto mt = detail::typeFromText(t.get_ref<const std::string&>()))
          h.typeMask |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(*mt));
  if (channels.is_array())
    for (const Json& c : channels) {
      const double v = number(c, 0);
      if (v == 1 || v == 2) h.channelMask |= static_cast<std::uint8_t>(1u << static_cast<int>(v));
    }
  return h;
}

// Snap indexes live in the core between calls, known to the page by a number.
HandleTable<SnapIndex>& snapIndexes() {
  static HandleTable<SnapIndex> t;
  return t;
}
int keepSnapIndex(SnapIndex ix) { return snapIndexes().keep(std::move(ix)); }
const SnapIndex& snapIndexArg(double id) {
  const SnapIndex* ix = snapIndexes().find(static_cast<int>(id));
  if (!ix) throw std::invalid_argument("unknown snap index");
  return *ix;
}

Json snapJson(const std::optional<SnapResult>& s) {
  if (!s) return nullptr;
  Json j = Json::object();
  j["z"] = numberResult(s->z);
  j["x"] = numberResult(s->x);
  j["type"] = std::string(snapTypeName(s->type));
  j["entityId"] = s->entityId;
  j["channel"] = s->channel;
  j["entityType"] = std::string(detail::typeText(s->entityType));
  j["dist"] = numberResult(s->dist);
  return j;
}
SnapResult snapArg(const Json& j) {
  SnapResult s;
  s.z = field(j, "z");
  s.x = field(j, "x");
  const std::string type = j.value("type", std::string("nearest"));
  for (int t = 0; t <= static_cast<int>(SnapType::Nearest); ++t)
    if (snapTypeName(static_cast<SnapType>(t)) == type) s.type = static_cast<SnapType>(t);
  const std::string et = j.value("entityType", std::string("G1"));
  s.entityType = detail::typeFromText(et).value_or(MoveType::G1);
  return s;
}

Json measurementJson(const Measurement& m) {
  Json j = Json::object();
  j["from"] = drawnJson(m.from);
  j["to"] = drawnJson(m.to);
  j["dz"] = numberResult(m.dz);
  j["dx"] = numberResult(m.dx);
  j["dist"] = numberResult(m.dist);
  j["angleDeg"] = numberResult(m.angleDeg);
  j["live"] = m.live;
  return j;
}

Json toScreenExport(const Json& a) {
  const ScreenPoint p = toScreen(number(arg(a, 0)), number(arg(a, 1)), transformArg(arg(a, 2)));
  Json j = Json::object();
  j["px"] = numberResult(p.px);
  j["py"] = numberResult(p.py);
  return j;
}
Json toWorldExport(const Json& a) { return drawnJson(toWorld(number(arg(a, 0)), number(arg(a, 1)), transformArg(arg(a, 2)))); }
Json fitViewExport(const Json& a) {
  return transformJson(fitView(number(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4)), number(arg(a, 5)), number(arg(a, 6), kFitMargin)));
}
Json zoomAtExport(const Json& a) {
  return transformJson(zoomAt(transformArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4), kZoomMin),
                              number(arg(a, 5), kZoomMax)));
}
Json zoomLabelExport(const Json& a) { return zoomLabel(number(arg(a, 0))); }
Json centreOnExport(const Json& a) {
  return transformJson(centreOn(transformArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4))));
}
// [moves, xSign, zSign, zAdd]
Json channelFitBoxExport(const Json& a) {
  return boxJson(channelFitBox(movesArg(arg(a, 0)), channelSigns(number(arg(a, 1), 1), number(arg(a, 2), 1), number(arg(a, 3), 0))));
}
// [moves, signs]
Json cuttingFitBoxExport(const Json& a) { return boxJson(cuttingFitBox(movesArg(arg(a, 0)), signsArg(arg(a, 1)))); }
// [moves1, signs1, moves2, signs2]
Json workpieceFitBoxExport(const Json& a) {
  return boxJson(workpieceFitBox(movesArg(arg(a, 0)), signsArg(arg(a, 1)), movesArg(arg(a, 2)), signsArg(arg(a, 3))));
}
// [overlay1 | null, overlay2 | null, bounds]
Json dxfFitBoxExport(const Json& a) {
  std::vector<DxfSnapSource> sources;
  for (std::size_t i = 0; i < 2; ++i)
    if (!arg(a, i).is_null()) sources.push_back(overlayArg(arg(a, i)));
  std::vector<const DxfSnapSource*> list;
  for (const auto& s : sources) list.push_back(&s);
  return boxJson(dxfFitBox(list, boxArg(arg(a, 2))));
}
Json minimapTransformExport(const Json& a) { return transformJson(minimapTransform(boxArg(arg(a, 0)))); }
Json minimapCanvasTransformExport(const Json& a) {
  return transformJson(minimapCanvasTransform(boxArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2))));
}
// [bounds, view, w, h, px, py] -> the centred view or null outside the minimap
Json minimapClickExport(const Json& a) {
  const auto t = minimapClick(boxArg(arg(a, 0)), transformArg(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)), number(arg(a, 4)), number(arg(a, 5)));
  return t ? transformJson(*t) : Json(nullptr);
}
Json gridStepsExport(const Json& a) {
  const GridSteps s = gridSteps(number(arg(a, 0)));
  Json j = Json::object();
  j["coarse"] = s.coarse;
  j["fine"] = s.fine;
  return j;
}
Json gridLinesExport(const Json& a) {
  const GridLines g = gridLines(transformArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)));
  Json j = Json::object();
  j["zs"] = g.zs;
  j["xs"] = g.xs;
  return j;
}
Json gridLabelsExport(const Json& a) {
  const GridLabels g = gridLabels(transformArg(arg(a, 0)), number(arg(a, 1)), number(arg(a, 2)));
  auto list = [](const std::vector<GridLabel>& ls) {
    Json out = Json::array();
    for (const GridLabel& l : ls) {
      Json j = Json::object();
      j["text"] = l.text;
      j["value"] = l.value;
      j["pixel"] = l.pixel;
      out.push_back(std::move(j));
    }
    return out;
  };
  Json j = Json::object();
  j["z"] = list(g.z);
  j["x"] = list(g.x);
  return j;
}
Json centreLineRowExport(const Json& a) {
  const auto row = centreLineRow(transformArg(arg(a, 0)), number(arg(a, 1)));
  return row ? Json(*row) : Json(nullptr);
}
Json arcDirectionExport(const Json& a) {
  return arcAnticlockwiseOnScreen(arg(a, 0).is_boolean() && arg(a, 0).get<bool>(), channelSigns(number(arg(a, 1), 1), number(arg(a, 2), 1)));
}
// [moves, step, fraction, signs]
Json positionOnMoveExport(const Json& a) {
  const double step = number(arg(a, 1), 0);
  if (!std::isfinite(step)) throw std::invalid_argument("expected a step");
  return drawnJson(positionOnMove(movesArg(arg(a, 0)), static_cast<long>(std::clamp(step, -1e15, 1e15)), number(arg(a, 2), 0),
                                  signsArg(arg(a, 3))));
}
Json moveTooltipTailExport(const Json& a) { return moveTooltipTail(moveArg(arg(a, 0))); }
Json coordsTooltipExport(const Json& a) { return coordsTooltip(drawnArg(arg(a, 0))); }
Json toolMarkerTailExport(const Json& a) {
  return toolMarkerTail(movesArg(arg(a, 0)), static_cast<long>(std::clamp(number(arg(a, 1), 0), -1e15, 1e15)));
}
Json toolMarkerStepExport(const Json& a) {
  return toolMarkerStep(movesArg(arg(a, 0)), static_cast<long>(std::clamp(number(arg(a, 1), 0), -1e15, 1e15)),
                        arg(a, 2).is_boolean() && arg(a, 2).get<bool>());
}
// [px, py, moves1, moves2, transform, hiddenTools, hiddenTypes, hiddenChannels,
//  k2XSign, k2ZAdd, k1XSign, k1ZSign, k2ZSign, tolerance]
Json hitTestMoveExport(const Json& a) {
  const auto hit = hitTestMove(number(arg(a, 0)), number(arg(a, 1)), movesArg(arg(a, 2)), movesArg(arg(a, 3)), transformArg(arg(a, 4)),
                               hiddenArg(arg(a, 5), arg(a, 6), arg(a, 7)), channelSigns(number(arg(a, 10), 1), number(arg(a, 11), 1)),
                               channelSigns(number(arg(a, 8), -1), number(arg(a, 12), 1), number(arg(a, 9), 0)), number(arg(a, 13), kHoverTolerance));
  if (!hit) return nullptr;
  Json j = Json::object();
  j["index"] = hit->index;
  j["channel"] = hit->channel;
  return j;
}
// [moves1, moves2, {k1XSign, k1ZSign, k2XSign, k2ZSign, k2ZAdd}] -> index handle
Json buildMoveSnapIndexExport(const Json& a) {
  const Json& s = arg(a, 2);
  return keepSnapIndex(buildMoveSnapIndex(movesArg(arg(a, 0)), movesArg(arg(a, 1)),
                                          channelSigns(field(s, "k1XSign", 1), field(s, "k1ZSign", 1)),
                                          channelSigns(field(s, "k2XSign", -1), field(s, "k2ZSign", 1), field(s, "k2ZAdd", 0))));
}
Json buildDxfSnapIndexExport(const Json& a) { return keepSnapIndex(buildDxfSnapIndex(overlayArg(arg(a, 0)))); }
Json dropSnapIndexExport(const Json& a) { return snapIndexes().drop(static_cast<int>(number(arg(a, 0), 0))); }
// [handle, z, x, radius]
Json findSnapExport(const Json& a) { return snapJson(findSnap(snapIndexArg(number(arg(a, 0))), number(arg(a, 1)), number(arg(a, 2)), number(arg(a, 3)))); }
Json describeSnapExport(const Json& a) { return describeSnap(snapArg(arg(a, 0))); }
Json makeMeasurementExport(const Json& a) {
  return measurementJson(makeMeasurement(drawnArg(arg(a, 0)), drawnArg(arg(a, 1)), arg(a, 2).is_boolean() && arg(a, 2).get<bool>()));
}
Json measurementTextsExport(const Json& a) {
  Measurement m;
  const Json& j = arg(a, 0);
  m.dz = field(j, "dz");
  m.dx = field(j, "dx");
  m.dist = field(j, "dist");
  m.angleDeg = field(j, "angleDeg");
  const MeasurementTexts t = measurementTexts(m);
  Json out = Json::object();
  out["dz"] = t.dz;
  out["dx"] = t.dx;
  out["dist"] = t.dist;
  out["angle"] = t.angle;
  return out;
}
// [move, signs, transform, f0, f1] -> [px, py, ...]
Json flattenMoveExport(const Json& a) {
  const auto pts = flattenMove(moveArg(arg(a, 0)), signsArg(arg(a, 1)), transformArg(arg(a, 2)), number(arg(a, 3), 0), number(arg(a, 4), 1));
  Json out = Json::array();
  for (float v : pts) out.push_back(static_cast<double>(v));
  return out;
}

}  // namespace

VQ_EXPORT("toScreen", toScreenExport);
VQ_EXPORT("toWorld", toWorldExport);
VQ_EXPORT("fitView", fitViewExport);
VQ_EXPORT("zoomAt", zoomAtExport);
VQ_EXPORT("zoomLabel", zoomLabelExport);
VQ_EXPORT("centreOn", centreOnExport);
VQ_EXPORT("channelFitBox", channelFitBoxExport);
VQ_EXPORT("cuttingFitBox", cuttingFitBoxExport);
VQ_EXPORT("workpieceFitBox", workpieceFitBoxExport);
VQ_EXPORT("dxfFitBox", dxfFitBoxExport);
VQ_EXPORT("minimapTransform", minimapTransformExport);
VQ_EXPORT("minimapCanvasTransform", minimapCanvasTransformExport);
VQ_EXPORT("minimapClick", minimapClickExport);
VQ_EXPORT("gridSteps", gridStepsExport);
VQ_EXPORT("gridLines", gridLinesExport);
VQ_EXPORT("gridLabels", gridLabelsExport);
VQ_EXPORT("centreLineRow", centreLineRowExport);
VQ_EXPORT("arcAnticlockwiseOnScreen", arcDirectionExport);
VQ_EXPORT("positionOnMove", positionOnMoveExport);
VQ_EXPORT("moveTooltipTail", moveTooltipTailExport);
VQ_EXPORT("coordsTooltip", coordsTooltipExport);
VQ_EXPORT("toolMarkerTail", toolMarkerTailExport);
VQ_EXPORT("toolMarkerStep", toolMarkerStepExport);
VQ_EXPORT("hitTestMove", hitTestMoveExport);
VQ_EXPORT("buildMoveSnapIndex", buildMoveSnapIndexExport);
VQ_EXPORT("buildDxfSnapIndex", buildDxfSnapIndexExport);
VQ_EXPORT("dropSnapIndex", dropSnapIndexExport);
VQ_EXPORT("findSnap", findSnapExport);
VQ_EXPORT("describeSnap", describeSnapExport);
VQ_EXPORT("makeMeasurement", makeMeasurementExport);
VQ_EXPORT("measurementTexts", measurementTextsExport);
VQ_EXPORT("flattenMove", flattenMoveExport);

// ---- typed-array entry points ------------------------------------------------
// Moves are handed over once as packed numbers (12 per move, layout of
// unpackMoves) and kept in the core under a handle, so the per-pointer and
// per-frame calls pass only a handle and a few numbers. The pipeline's lists
// are kept shared with it, not copied.
namespace {

struct StoredMoves {
  SharedPathMoves moves;
  // The pipeline's record of the list these were patched from, if any.
  std::weak_ptr<const std::vector<PathMove>> from;
  MoveChange change;
};
HandleTable<StoredMoves>& storedMoves() {
  static HandleTable<StoredMoves> t;
  return t;
}
std::span<const PathMove> movesOf(int id) {
  const StoredMoves* m = storedMoves().find(id);
  if (!m) return {};
  return *m->moves;
}

HiddenSets hiddenOf(const int* tools, int nTools, double typeMask, double channelMask) {
  HiddenSets h;
  for (int i = 0; tools && i < nTools; ++i) h.tools.insert(tools[i]);
  h.typeMask = static_cast<std::uint8_t>(static_cast<int>(typeMask) & 0x3F);
  h.channelMask = static_cast<std::uint8_t>(static_cast<int>(channelMask) & 0x6);
  return h;
}

StrokeList& lastStrokes() {
  static StrokeList s;
  return s;
}
std::vector<std::int32_t>& strokeMeta() {
  static std::vector<std::int32_t> m;
  return m;
}
std::vector<float>& strokePoints() {
  static std::vector<float> p;
  return p;
}
std::vector<std::uint32_t>& strokePolys() {
  static std::vector<std::uint32_t> p;
  return p;
}

// The options of a stroke build from its parameters (see vq_view_strokes_build).
struct StrokeParams {
  int channel;
  ChannelTransform t;
  ViewTransform view;
  double w, h;
  HiddenSets hidden;
  StrokeOptions o;
};
StrokeParams strokeParams(const double* p, const int* hiddenTools, int nHidden, const int* highlighted, int nHighlighted) {
  auto clampStep = [](double v) { return static_cast<long>(std::clamp(std::isfinite(v) ? v : 0.0, -1e15, 1e15)); };
  StrokeParams s{static_cast<int>(p[0]), channelSigns(p[1], p[2], p[3]), {p[4], p[5], p[6]}, p[7], p[8],
                 hiddenOf(hiddenTools, nHidden, p[14], 0), {}};
  s.o.step = clampStep(p[9]);
  s.o.selected = clampStep(p[10]);
  s.o.hovered = clampStep(p[11]);
  s.o.stepView = p[12] != 0;
  s.o.progressActive = p[13] != 0;
  for (int i = 0; highlighted && i < nHighlighted; ++i) s.o.highlightedLines.insert(highlighted[i]);
  s.o.begin = clampStep(p[16]);
  s.o.end = clampStep(p[17]);
  s.o.widenLast = p[18] != 0;
  return s;
}

// Lays a build out for the page's reads; returns the batch count.
int publishStrokes(StrokeList list) {
  auto& meta = strokeMeta();
  auto& pts = strokePoints();
  auto& polys = strokePolys();
  meta.clear();
  pts.clear();
  polys.clear();
  for (const StrokeBatch& b : list.batches) {
    const StrokeStyle& s = b.style;
    meta.insert(meta.end(), {static_cast<std::int32_t>(s.role), s.channel, s.rapid ? 1 : 0, s.slot, s.faded ? 1 : 0,
                             static_cast<std::int32_t>(s.dash), static_cast<std::int32_t>(std::lround(s.width * 1000)),
                             static_cast<std::int32_t>(pts.size() / 2), static_cast<std::int32_t>(b.points.size() / 2),
                             static_cast<std::int32_t>(polys.size()), static_cast<std::int32_t>(b.polyStarts.size())});
    pts.insert(pts.end(), b.points.begin(), b.points.end());
    polys.insert(polys.end(), b.polyStarts.begin(), b.polyStarts.end());
  }
  lastStrokes().arrowTips = std::move(list.arrowTips);
  return static_cast<int>(list.batches.size());
}


// A fit box into `out` (minZ, maxZ, minX, maxX); 0 when there is none.
template <class Box>
int writeFitBox(const Box& box, double* out) {
  if (!box) return 0;
  const double v[4] = {box->minZ, box->maxZ, box->minX, box->maxX};
  std::memcpy(out, v, sizeof v);
  return 1;
}

}  // namespace
}  // namespace velquor::wasm

extern "C" {

using namespace velquor::wasm;
using namespace velquor::view;

// Stores `count` packed moves; returns the handle, or -1 when they are malformed.
EMSCRIPTEN_KEEPALIVE int vq_view_moves_store(const double* packed, int count) {
  try {
    if (count < 0) return -1;
    auto moves = std::make_shared<const std::vector<PathMove>>(
        unpackMoves(std::span<const double>(packed, static_cast<std::size_t>(count) * kPackedMoveStride)));
    return storedMoves().keep(StoredMoves{std::move(moves), {}, {}});
  } catch (...) {
    return -1;
  }
}

// Stores the final moves the workspace pipeline holds for `channel` (1 or 2)
// as vq_view_moves_store would, without the trip through the page: the
// pipeline built them in the view's form beside its own, so the handle only
// shares them. -1 for a bad channel.
EMSCRIPTEN_KEEPALIVE int vq_view_moves_store_pipeline(int channel) {
  try {
    if (channel != 1 && channel != 2) return -1;
    const velquor::pipeline::PipelineResult& r = heldProgramPipeline().result();
    const velquor::pipeline::PipelineChannel& c = channel == 2 ? r.k2 : r.k1;
    return storedMoves().keep(StoredMoves{c.pathMoves, c.pathFrom, c.pathChange});
  } catch (...) {
    return -1;
  }
}

EMSCRIPTEN_KEEPALIVE void vq_view_moves_free(int id) { storedMoves().drop(id); }

// The moves of a handle as their bytes in this build's layout, for another
// instance of the same module (a worker painting part of the path layer):
// a pointer to them, their byte count in `*bytes`; null for no moves.
static_assert(std::is_trivially_copyable_v<PathMove>);
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vq_view_moves_bytes(int id, int* bytes) {
  const std::span<const PathMove> m = movesOf(id);
  *bytes = static_cast<int>(m.size_bytes());
  return m.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(m.data());
}

// Stores `count` moves from the bytes vq_view_moves_bytes gave out (of the
// same build); returns the handle, or -1.
EMSCRIPTEN_KEEPALIVE int vq_view_moves_store_bytes(const std::uint8_t* data, int count) {
  try {
    if (count < 0) return -1;
    auto moves = std::make_shared<std::vector<PathMove>>(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(moves->data(), data, moves->size() * sizeof(PathMove));
    return storedMoves().keep(StoredMoves{std::move(moves), {}, {}});
  } catch (...) {
    return -1;
  }
}

// A new list: the moves of `base` with [begin, oldEnd) replaced by `count`
// moves from bytes in vq_view_moves_bytes's form and the lines of the moves
// after shifted by `lineShift`, as the change between two lists has it
// (changedMoves); a worker so follows an edit from the list it holds with
// the changed moves alone. The handle, or -1.
EMSCRIPTEN_KEEPALIVE int vq_view_moves_splice(int base, int begin, int oldEnd, const std::uint8_t* data, int count,
                                              int lineShift) {
  try {
    const StoredMoves* b = storedMoves().find(base);
    if (!b || begin < 0 || oldEnd < begin || count < 0 || static_cast<std::size_t>(oldEnd) > b->moves->size()) return -1;
    const std::vector<PathMove>& from = *b->moves;
    auto moves = std::make_shared<std::vector<PathMove>>(from.size() - static_cast<std::size_t>(oldEnd - begin) +
                                                         static_cast<std::size_t>(count));
    PathMove* to = moves->data();
    std::copy(from.begin(), from.begin() + begin, to);
    if (count > 0) std::memcpy(to + begin, data, static_cast<std::size_t>(count) * sizeof(PathMove));
    PathMove* after = to + begin + count;
    std::copy(from.begin() + oldEnd, from.end(), after);
    if (lineShift != 0) {
      for (PathMove* m = after; m != to + moves->size(); ++m) m->lineNumber += lineShift;
    }
    return storedMoves().keep(StoredMoves{std::move(moves), {}, {}});
  } catch (...) {
    return -1;
  }
}

// params: k1XSign, k1ZSign, k2XSign, k2ZSign, k2ZAdd, scale, tx, ty, px, py,
// tolerance, hidden type mask, hidden channel mask. out: index, channel.
EMSCRIPTEN_KEEPALIVE int vq_view_hit_test(int moves1, int moves2, const double* p, const int* hiddenTools,
                                          int nHidden, double* out) {
  try {
    const auto hit = hitTestMove(p[8], p[9], movesOf(moves1), movesOf(moves2), {p[5], p[6], p[7]},
                                 hiddenOf(hiddenTools, nHidden, p[11], p[12]), channelSigns(p[0], p[1]), channelSigns(p[2], p[3], p[4]),
                                 p[10]);
    if (!hit) return 0;
    out[0] = static_cast<double>(hit->index);
    out[1] = hit->channel;
    return 1;
  } catch (...) {
    return 0;
  }
}

// The K1 and K2 fits over stored moves: the box of the G1, G2 and G3 moves
// of `moves` placed by signs (xSign, zSign, zAdd). out: minZ, maxZ, minX,
// maxX. Returns 1, or 0 when there is no such move.
EMSCRIPTEN_KEEPALIVE int vq_view_cutting_fit_box(int moves, const double* s, double* out) {
  try {
    return writeFitBox(cuttingFitBox(movesOf(moves), channelSigns(s[0], s[1], s[2])), out);
  } catch (...) {
    return 0;
  }
}

// The workpiece fit over both channels' stored moves. s: k1 xSign, zSign,
// zAdd, then k2's. out and result as vq_view_cutting_fit_box.
EMSCRIPTEN_KEEPALIVE int vq_view_workpiece_fit_box(int moves1, int moves2, const double* s, double* out) {
  try {
    return writeFitBox(
        workpieceFitBox(movesOf(moves1), channelSigns(s[0], s[1], s[2]), movesOf(moves2), channelSigns(s[3], s[4], s[5])),
        out);
  } catch (...) {
    return 0;
  }
}

// signs: k1XSign, k1ZSign, k2XSign, k2ZSign, k2ZAdd. Returns the index handle or -1.
EMSCRIPTEN_KEEPALIVE int vq_view_snap_build(int moves1, int moves2, const double* s) {
  try {
    return keepSnapIndex(buildMoveSnapIndex(movesOf(moves1), movesOf(moves2), channelSigns(s[0], s[1]), channelSigns(s[2], s[3], s[4])));
  } catch (...) {
    return -1;
  }
}

// out: z, x, type (0 endpoint … 5 nearest), entityId, channel, entityType (0 G0 … 5 G28), dist.
EMSCRIPTEN_KEEPALIVE int vq_view_snap_find(int index, double z, double x, double radius, double* out) {
  try {
    const SnapIndex* ix = snapIndexes().find(index);
    if (!ix) return 0;
    const auto s = findSnap(*ix, z, x, radius);
    if (!s) return 0;
    const double v[7] = {s->z, s->x, static_cast<double>(s->type), static_cast<double>(s->entityId),
                         static_cast<double>(s->channel), static_cast<double>(s->entityType), s->dist};
    std::memcpy(out, v, sizeof v);
    return 1;
  } catch (...) {
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE void vq_view_snap_free(int index) { snapIndexes().drop(index); }

// Builds the stroke batches of one channel. params: channel, xSign, zSign,
// zAdd, scale, tx, ty, w, h, step, selected, hovered, stepView,
// progressActive, hidden type mask, minimap (1: K1 in the minimap, `scale`,
// `tx`, `ty` being the minimap's canvas transform), begin, end (the range of
// moves, end < 0 for all), widenLast (0: the last executed move keeps the
// executed width). Returns the batch count
// (-1 on failure); read the result with vq_view_strokes_*.
EMSCRIPTEN_KEEPALIVE int vq_view_strokes_build(int moves, const double* p, const int* hiddenTools, int nHidden,
                                               const int* highlighted, int nHighlighted) {
  try {
    const StrokeParams s = strokeParams(p, hiddenTools, nHidden, highlighted, nHighlighted);
    if (p[15] != 0) {
      return publishStrokes(buildMinimapStrokes(movesOf(moves), s.t, s.view, s.w, s.h, s.hidden, s.o.step, s.o.stepView));
    }
    return publishStrokes(buildStrokes(movesOf(moves), s.channel, s.t, s.view, s.w, s.h, s.hidden, s.o));
  } catch (...) {
    return -1;
  }
}


// Per batch 11 numbers: role, channel, rapid, palette slot (-1 neutral),
// faded, dash, width × 1000, first point, point count, first polyline,
// polyline count. Points are pixel pairs; a polyline start is a point index
// relative to its batch's first point.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_view_strokes_meta() { return strokeMeta().data(); }
EMSCRIPTEN_KEEPALIVE const float* vq_view_strokes_points() { return strokePoints().data(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vq_view_strokes_polys() { return strokePolys().data(); }
EMSCRIPTEN_KEEPALIVE const float* vq_view_strokes_arrows() { return lastStrokes().arrowTips.data(); }
// out: point floats, polyline count, arrow floats.
EMSCRIPTEN_KEEPALIVE void vq_view_strokes_sizes(std::int32_t* out) {
  out[0] = static_cast<std::int32_t>(strokePoints().size());
  out[1] = static_cast<std::int32_t>(strokePolys().size());
  out[2] = static_cast<std::int32_t>(lastStrokes().arrowTips.size());
}

}  // extern "C"

namespace {
// Path layer rasters (PathRaster) by handle, each with the pixels of its
// last compose and the styles it was last asked for.
struct HeldRaster {
  std::unique_ptr<PathRaster> raster;
  std::vector<std::uint8_t> pixels;
  std::vector<std::int32_t> styles;
};
HandleTable<HeldRaster>& rasters() {
  static HandleTable<HeldRaster> t;
  return t;
}
HeldRaster* rasterOf(int id) { return rasters().find(id); }
}  // namespace

extern "C" {

// A transparent raster of w × h pixels; its handle, or -1.
EMSCRIPTEN_KEEPALIVE int vq_view_raster_new(int w, int h) {
  try {
    // A browser canvas holds at most 2^28 pixels; the raster's tiles are made
    // only where strokes are.
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 268435456.0) return -1;
    return rasters().keep(HeldRaster{std::make_unique<PathRaster>(w, h), {}, {}});
  } catch (...) {
    return -1;
  }
}
EMSCRIPTEN_KEEPALIVE void vq_view_raster_free(int r) { rasters().drop(r); }
EMSCRIPTEN_KEEPALIVE void vq_view_raster_clear(int r) {
  if (auto* h = rasterOf(r)) h->raster->clear();
}
// Strokes added or taken away from now on change only the pixels x0 <= x < x1,
// y0 <= y < y1 (PathRaster::setClip).
EMSCRIPTEN_KEEPALIVE void vq_view_raster_clip(int r, int x0, int y0, int x1, int y1) {
  if (auto* h = rasterOf(r)) h->raster->setClip({x0, y0, x1, y1});
}

// Adds (sign 1) or takes away (sign -1) the strokes vq_view_strokes_build
// would build with these parameters (its begin and end choose the moves; the
// minimap's with w × h the canvas whose minimap box is the raster). Returns
// the style count (-1 on failure).
EMSCRIPTEN_KEEPALIVE int vq_view_raster_add(int r, int moves, const double* p, const int* hiddenTools, int nHidden,
                                            const int* highlighted, int nHighlighted, int sign) {
  try {
    auto* h = rasterOf(r);
    if (!h) return -1;
    const StrokeParams s = strokeParams(p, hiddenTools, nHidden, highlighted, nHighlighted);
    if (p[15] != 0) {
      h->raster->addMinimapMoves(movesOf(moves), s.t, s.view, s.hidden, s.o, sign < 0 ? -1 : 1, s.w, s.h);
    } else {
      h->raster->addMoves(movesOf(moves), s.channel, s.t, s.view, s.hidden, s.o, sign < 0 ? -1 : 1);
    }
    return static_cast<int>(h->raster->styles().size());
  } catch (...) {
    return -1;
  }
}

// Per style 8 numbers: role, channel, rapid, palette slot, faded, dash,
// width × 1000, arrow heads (1) or strokes (0).
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_view_raster_styles(int r) {
  auto* h = rasterOf(r);
  if (!h) return nullptr;
  h->styles.clear();
  for (const RasterStyle& rs : h->raster->styles()) {
    const StrokeStyle& s = rs.style;
    h->styles.insert(h->styles.end(), {static_cast<std::int32_t>(s.role), s.channel, s.rapid ? 1 : 0, s.slot,
                                       s.faded ? 1 : 0, static_cast<std::int32_t>(s.dash),
                                       static_cast<std::int32_t>(std::lround(s.width * 1000)), rs.arrow ? 1 : 0});
  }
  return h->styles.data();
}
EMSCRIPTEN_KEEPALIVE void vq_view_raster_colour(int r, int style, int red, int green, int blue, int alpha) {
  auto c = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  if (auto* h = rasterOf(r)) h->raster->setColour(static_cast<std::size_t>(std::max(0, style)), c(red), c(green), c(blue), c(alpha));
}
// out: x0, y0, x1, y1 of the pixels changed since the last call; 0 when none.
EMSCRIPTEN_KEEPALIVE int vq_view_raster_changed(int r, std::int32_t* out) {
  auto* h = rasterOf(r);
  if (!h) return 0;
  const RasterRect c = h->raster->takeChanged();
  out[0] = c.x0, out[1] = c.y0, out[2] = c.x1, out[3] = c.y1;
  return c.empty() ? 0 : 1;
}
// The changed pixels since the last call as rects (x0, y0, x1, y1 each),
// at most one per row of tiles, into `out` (room for `max`); returns how many
// were written: their box alone when they are more than `max`. Forgets them.
EMSCRIPTEN_KEEPALIVE int vq_view_raster_changed_rects(int r, std::int32_t* out, int max) {
  try {
    auto* h = rasterOf(r);
    if (!h || max < 1) return 0;
    const std::vector<RasterRect> rects = h->raster->takeChangedRects();
    if (static_cast<int>(rects.size()) > max) {
      RasterRect box = rects.front();
      for (const RasterRect& c : rects) {
        box.x0 = std::min(box.x0, c.x0), box.y0 = std::min(box.y0, c.y0);
        box.x1 = std::max(box.x1, c.x1), box.y1 = std::max(box.y1, c.y1);
      }
      out[0] = box.x0, out[1] = box.y0, out[2] = box.x1, out[3] = box.y1;
      return 1;
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
      out[4 * i] = rects[i].x0, out[4 * i + 1] = rects[i].y0, out[4 * i + 2] = rects[i].x1, out[4 * i + 3] = rects[i].y1;
    }
    return static_cast<int>(rects.size());
  } catch (...) {
    return 0;
  }
}
// The straight RGBA pixels of the rect (clamped to the raster by the
// caller), valid until the next compose; null on failure.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vq_view_raster_compose(int r, int x0, int y0, int x1, int y1) {
  try {
    auto* h = rasterOf(r);
    if (!h || x1 <= x0 || y1 <= y0) return nullptr;
    h->pixels.resize(static_cast<std::size_t>(x1 - x0) * (y1 - y0) * 4);
    h->raster->compose({x0, y0, x1, y1}, h->pixels.data());
    return h->pixels.data();
  } catch (...) {
    return nullptr;
  }
}
EMSCRIPTEN_KEEPALIVE int vq_view_raster_overflowed(int r) {
  auto* h = rasterOf(r);
  return h && h->raster->overflowed() ? 1 : 0;
}

// Every style's sums of the raster (PathRaster::sums) as bytes for a raster
// of the same size in another instance of the module (a worker's): int32
// width, height, style count, overflowed (1 or 0); per style its 8 numbers
// as vq_view_raster_styles gives them, but the width as its float's bits
// (styles are matched by equality); then the sums, uint16 each, style after
// style. Valid until the next compose; null on failure.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vq_view_raster_sums(int r, int* bytes) {
  try {
    auto* h = rasterOf(r);
    if (!h) return nullptr;
    const RasterSums s = h->raster->sums();
    std::vector<std::int32_t> head{s.width, s.height, static_cast<std::int32_t>(s.styles.size()), s.overflowed ? 1 : 0};
    for (const RasterStyle& rs : s.styles) {
      const StrokeStyle& st = rs.style;
      std::int32_t width = 0;
      std::memcpy(&width, &st.width, sizeof width);
      head.insert(head.end(), {static_cast<std::int32_t>(st.role), st.channel, st.rapid ? 1 : 0, st.slot, st.faded ? 1 : 0,
                               static_cast<std::int32_t>(st.dash), width, rs.arrow ? 1 : 0});
    }
    const std::size_t headBytes = head.size() * sizeof(std::int32_t), sumBytes = s.sums.size() * sizeof(std::uint16_t);
    h->pixels.resize(headBytes + sumBytes);
    std::memcpy(h->pixels.data(), head.data(), headBytes);
    if (sumBytes) std::memcpy(h->pixels.data() + headBytes, s.sums.data(), sumBytes);
    *bytes = static_cast<int>(h->pixels.size());
    return h->pixels.data();
  } catch (...) {
    return nullptr;
  }
}
// Adds sums in vq_view_raster_sums's form (PathRaster::addSums); the style
// count, or -1 when they are not of this raster's size or not whole.
EMSCRIPTEN_KEEPALIVE int vq_view_raster_add_sums(int r, const std::uint8_t* data, int bytes) {
  try {
    auto* h = rasterOf(r);
    if (!h || !data || bytes < 16) return -1;
    const auto at = [&](std::size_t i) {
      std::int32_t v = 0;
      std::memcpy(&v, data + 4 * i, sizeof v);
      return v;
    };
    RasterSums s;
    s.width = at(0);
    s.height = at(1);
    const std::int32_t n = at(2);
    s.overflowed = at(3) != 0;
    if (s.width != h->raster->width() || s.height != h->raster->height() || n < 0 || n > 4096) return -1;
    const std::size_t area = static_cast<std::size_t>(s.width) * s.height;
    const std::size_t headBytes = (4 + 8 * static_cast<std::size_t>(n)) * 4;
    if (static_cast<std::size_t>(bytes) != headBytes + area * n * sizeof(std::uint16_t)) return -1;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::size_t b = 4 + 8 * static_cast<std::size_t>(i);
      RasterStyle rs;
      rs.style.role = static_cast<StrokeRole>(at(b));
      rs.style.channel = at(b + 1);
      rs.style.rapid = at(b + 2) != 0;
      rs.style.slot = at(b + 3);
      rs.style.faded = at(b + 4) != 0;
      rs.style.dash = static_cast<StrokeDash>(at(b + 5));
      const std::int32_t width = at(b + 6);
      std::memcpy(&rs.style.width, &width, sizeof width);
      rs.arrow = at(b + 7) != 0;
      s.styles.push_back(rs);
    }
    s.sums.resize(area * n);
    if (!s.sums.empty()) std::memcpy(s.sums.data(), data + headBytes, s.sums.size() * sizeof(std::uint16_t));
    if (!h->raster->addSums(s)) return -1;
    return static_cast<int>(h->raster->styles().size());
  } catch (...) {
    return -1;
  }
}

// Where the moves of `after` differ from those of `before` (see
// changedMoves); when the pipeline patched `after` from `before`, only the
// moves between its change's ends are read. out: begin, old end, new end,
// line shift. 0 on failure.
EMSCRIPTEN_KEEPALIVE int vq_view_moves_changed(int before, int after, double* out) {
  try {
    const StoredMoves* b = storedMoves().find(before);
    const StoredMoves* a = storedMoves().find(after);
    const bool patched = b && a && a->from.lock() == b->moves;
    const MoveChange c = changedMoves(movesOf(before), movesOf(after), patched ? &a->change : nullptr);
    out[0] = static_cast<double>(c.begin);
    out[1] = static_cast<double>(c.oldEnd);
    out[2] = static_cast<double>(c.newEnd);
    out[3] = static_cast<double>(c.lineShift);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

// The drawing's columns (drawing_exports.cpp): count, then the byte offsets
// of the type, layer and value columns.
extern "C" const std::int32_t* vq_dxf_columns(int handle);

namespace {
HandleTable<OverlayImage>& overlayImages() {
  static HandleTable<OverlayImage> t;
  return t;
}
}  // namespace

extern "C" {

// A transparent overlay picture of w × h pixels; its handle, or -1.
EMSCRIPTEN_KEEPALIVE int vq_view_overlay_new(int w, int h) {
  try {
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 268435456.0) return -1;
    return overlayImages().keep(OverlayImage(w, h));
  } catch (...) {
    return -1;
  }
}
EMSCRIPTEN_KEEPALIVE void vq_view_overlay_free(int id) { overlayImages().drop(id); }
EMSCRIPTEN_KEEPALIVE void vq_view_overlay_clear(int id) {
  if (auto* image = overlayImages().find(id)) image->clear();
}

// Draws the drawing kept under `drawing` onto the picture, over what it holds.
// p: zero x, zero y, offset Z, offset X, mirror Z, mirror X, scale, diameter
// mode (booleans as 0 or 1); layerRgb: 0xRRGGBB per layer index, negative for
// a layer not drawn; view: scale, tx, ty. 1 when drawn, 0 on failure.
EMSCRIPTEN_KEEPALIVE int vq_view_overlay_draw(int id, int drawing, const double* p, const std::int32_t* layerRgb,
                                              int layers, const double* view) {
  try {
    auto* image = overlayImages().find(id);
    const std::int32_t* c = vq_dxf_columns(drawing);
    if (!image || !c || !p || !view || layers < 0 || (layers > 0 && !layerRgb)) return 0;
    const auto n = static_cast<std::size_t>(std::max(0, c[0]));
    const auto at = [](std::int32_t offset) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)); };
    const OverlayEntities entities{{static_cast<const std::uint8_t*>(at(c[1])), n},
                                   {static_cast<const std::int32_t*>(at(c[2])), n},
                                   {static_cast<const double*>(at(c[3])), n * 5}};
    const OverlayPlacement placement{p[0], p[1], p[2], p[3], p[4] != 0, p[5] != 0, p[6], p[7] != 0};
    image->draw(entities, {layerRgb, static_cast<std::size_t>(layers)}, placement, {view[0], view[1], view[2]});
    return 1;
  } catch (...) {
    return 0;
  }
}

// out: the box of the pixels drawn since the last clear. 0 when none were.
EMSCRIPTEN_KEEPALIVE int vq_view_overlay_box(int id, std::int32_t* out) {
  auto* image = overlayImages().find(id);
  if (!image || image->box().empty()) return 0;
  const RasterRect b = image->box();
  out[0] = b.x0, out[1] = b.y0, out[2] = b.x1, out[3] = b.y1;
  return 1;
}

// The picture's rows of straight RGBA bytes (w · h · 4), valid until it is
// freed; null for an unknown handle.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vq_view_overlay_pixels(int id) {
  auto* image = overlayImages().find(id);
  return image ? image->pixels() : nullptr;
}

}  // extern "C"
