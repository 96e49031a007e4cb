// Exports of the drawing module: the DXF reader (as JSON for tests, and the
// import road that keeps the drawing in the module and hands its entities to
// the page once as typed columns), the colour table, the overlay mapping and
// the tool path writer.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "held.h"
#include "registry.h"
#include "velquor/interpreter/move_json.h"

namespace velquor::wasm {
namespace {

using namespace velquor::drawing;

double numberOf(const Json& v, double fallback) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  return fallback;
}
double field(const Json& o, const char* name, double fallback = 0) {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it == o.end() ? fallback : numberOf(*it, fallback);
}
bool flag(const Json& o, const char* name) {
  if (!o.is_object()) return false;
  auto it = o.find(name);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}
std::string text(const Json& v, const char* fallback = "") { return v.is_string() ? v.get<std::string>() : fallback; }

// JSON has no NaN: a value that did not read as a number travels as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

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

Json entityJson(const DxfEntity& e) {
  Json j = Json::object();
  j["type"] = std::string(dxfEntityTypeName(e.type));
  j["layer"] = e.layer;
  if (e.type == DxfEntityType::Line) {
    j["x1"] = number(e.x1);
    j["y1"] = number(e.y1);
    j["x2"] = number(e.x2);
    j["y2"] = number(e.y2);
    return j;
  }
  j["cx"] = number(e.cx);
  j["cy"] = number(e.cy);
  j["r"] = number(e.r);
  if (e.type == DxfEntityType::Arc) {
    j["startAngle"] = number(e.startAngle);
    j["endAngle"] = number(e.endAngle);
  }
  return j;
}

// [text, filename = "overlay.dxf"] -> DxfDocument
Json parseDxfExport(const Json& a) {
  const DxfDocument d = parseDxf(text(arg(a, 0)), text(arg(a, 1), "overlay.dxf"));
  Json j = Json::object();
  j["filename"] = d.filename;
  j["layers"] = layersJson(d);
  Json entities = Json::array();
  for (const DxfEntity& e : d.entities) entities.push_back(entityJson(e));
  j["entities"] = std::move(entities);
  return j;
}

Json aciToHexExport(const Json& a) {
  const double v = numberOf(arg(a, 0), 0);
  return aciToHex(std::isfinite(v) && std::fabs(v) < 1e9 && v == std::floor(v) ? static_cast<int>(v) : 0);
}

DxfOverlay placementArg(const Json& j) {
  DxfOverlay o;
  const Json zero = j.is_object() ? j.value("zeroPoint", Json::object()) : Json::object();
  o.zeroPoint = {field(zero, "x"), field(zero, "y")};
  o.offsetZ = field(j, "offsetZ");
  o.offsetX = field(j, "offsetX");
  o.mirrorZ = flag(j, "mirrorZ");
  o.mirrorX = flag(j, "mirrorX");
  o.scale = field(j, "scale", 1);
  o.diameterMode = flag(j, "diameterMode");
  return o;
}

// [x, y, overlay] -> {z, x}
Json dxfToLatheExport(const Json& a) {
  const auto p = dxfToLathe(numberOf(arg(a, 0), 0), numberOf(arg(a, 1), 0), placementArg(arg(a, 2)));
  Json j = Json::object();
  j["z"] = number(p.z);
  j["x"] = number(p.x);
  return j;
}

ToolpathDxfOptions optionsArg(const Json& j) { return {flag(j, "splitByTool"), flag(j, "diameterMode")}; }

ChannelTransform transformArg(const Json& j) {
  ChannelTransform t;
  t.xSign = field(j, "xSign", 1) < 0 ? -1 : 1;
  t.zSign = field(j, "zSign", 1) < 0 ? -1 : 1;
  const double z = field(j, "zAdd", 0);
  t.zAdd = std::isfinite(z) ? z : 0;
  return t;
}

// [k1 moves, k2 moves, options, k1 transform, k2 transform] -> DXF text
Json buildToolpathDxfExport(const Json& a) {
  const MoveList k1 = arg(a, 0).is_array() ? movesFromJson(arg(a, 0)) : MoveList{};
  const MoveList k2 = arg(a, 1).is_array() ? movesFromJson(arg(a, 1)) : MoveList{};
  return buildToolpathDxf(k1, k2, optionsArg(arg(a, 2)), transformArg(arg(a, 3)), transformArg(arg(a, 4)));
}

// [options, k1 transform, k2 transform] -> the DXF text of the final moves
// the pipeline holds (K2 only with two channels), or null when both are empty.
Json exportToolpathDxfExport(const Json& a) {
  const auto k1 = heldPipelineMoves(1);
  const auto k2 = heldPipelineTwoChannel() ? heldPipelineMoves(2) : std::make_shared<const MoveList>();
  if (k1->empty() && k2->empty()) return nullptr;
  return buildToolpathDxf(*k1, *k2, optionsArg(arg(a, 0)), transformArg(arg(a, 1)), transformArg(arg(a, 2)));
}

// A drawing read for an overlay and its entities as columns: a type code
// (0 LINE, 1 ARC, 2 CIRCLE), the index of the entity's layer in `layers`, and
// five numbers (LINE x1 y1 x2 y2 -, ARC cx cy r start end, CIRCLE cx cy r 0 360).
struct HeldDxf {
  std::shared_ptr<const DxfDocument> doc;
  std::vector<std::uint8_t> types;
  std::vector<std::int32_t> layers;
  std::vector<double> values;
  std::string info;  // {filename, layers} as JSON
  std::array<std::int32_t, 6> header{};
};

std::unordered_map<int, HeldDxf>& heldDrawings() {
  static std::unordered_map<int, HeldDxf> t;
  return t;
}

template <class T>
std::int32_t offsetOf(const std::vector<T>& v) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}

HeldDxf columnsOf(DxfDocument d) {
  HeldDxf h;
  const std::size_t n = d.entities.size();
  h.types.resize(n);
  h.layers.resize(n);
  h.values.resize(n * 5);
  std::unordered_map<std::string_view, std::int32_t> layerIndex;
  for (std::size_t i = 0; i < d.layers.size(); ++i) layerIndex.emplace(d.layers[i].name, static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < n; ++i) {
    const DxfEntity& e = d.entities[i];
    h.types[i] = static_cast<std::uint8_t>(e.type);
    auto it = layerIndex.find(e.layer);
    h.layers[i] = it == layerIndex.end() ? -1 : it->second;
    double* v = &h.values[i * 5];
    if (e.type == DxfEntityType::Line) {
      v[0] = e.x1, v[1] = e.y1, v[2] = e.x2, v[3] = e.y2, v[4] = 0;
    } else {
      v[0] = e.cx, v[1] = e.cy, v[2] = e.r, v[3] = e.startAngle, v[4] = e.endAngle;
    }
  }
  Json info = Json::object();
  info["filename"] = d.filename;
  info["layers"] = layersJson(d);
  h.info = info.dump(-1, ' ', false, Json::error_handler_t::replace);
  h.doc = std::make_shared<const DxfDocument>(std::move(d));
  h.header = {static_cast<std::int32_t>(n), offsetOf(h.types), offsetOf(h.layers), offsetOf(h.values),
              static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h.info.data())),
              static_cast<std::int32_t>(h.info.size())};
  return h;
}

VQ_EXPORT("parseDxf", parseDxfExport);
VQ_EXPORT("aciToHex", aciToHexExport);
VQ_EXPORT("dxfToLathe", dxfToLatheExport);
VQ_EXPORT("buildToolpathDxf", buildToolpathDxfExport);
VQ_EXPORT("exportToolpathDxf", exportToolpathDxfExport);

}  // namespace

std::shared_ptr<const drawing::DxfDocument> heldDxfDocument(int handle) {
  auto it = heldDrawings().find(handle);
  return it == heldDrawings().end() ? nullptr : it->second.doc;
}

}  // namespace velquor::wasm

extern "C" {

// Reads a DXF text (UTF-8 bytes) and keeps the drawing. Returns its handle,
// -2 for a binary DXF (nothing kept) or -1 on failure.
EMSCRIPTEN_KEEPALIVE int vq_dxf_import(const char* text, int bytes, const char* name, int nameBytes) {
  static int next = 1;
  if (bytes < 0 || nameBytes < 0 || (bytes > 0 && !text) || (nameBytes > 0 && !name)) return -1;
  try {
    const std::string_view t(text ? text : "", static_cast<std::size_t>(bytes));
    if (velquor::drawing::isBinaryDxf(t)) return -2;
    const std::string_view n(name ? name : "", static_cast<std::size_t>(nameBytes));
    auto held = velquor::wasm::columnsOf(velquor::drawing::parseDxf(t, n.empty() ? "overlay.dxf" : n));
    const int id = next++;
    velquor::wasm::heldDrawings().emplace(id, std::move(held));
    return id;
  } catch (...) {
    return -1;
  }
}

// Six int32 words: entity count, byte offsets of the type (Uint8), layer
// index (Int32) and value (Float64, 5 per entity) columns, then the byte
// offset and length of the UTF-8 JSON {filename, layers}. Null for an
// unknown handle. Valid until the handle is freed.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_dxf_columns(int handle) {
  auto it = velquor::wasm::heldDrawings().find(handle);
  return it == velquor::wasm::heldDrawings().end() ? nullptr : it->second.header.data();
}

EMSCRIPTEN_KEEPALIVE void vq_dxf_free(int handle) { velquor::wasm::heldDrawings().erase(handle); }

}  // extern "C"
