// Exports of the interpreter and the machine model as JSON calls, plus the
// columnar fast path that hands a whole move list to the canvas as typed
// arrays (layout in velquor/interpreter/columns.h).
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "interpreter/words.h"
#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move_json.h"

namespace velquor::wasm {
namespace {

std::string text(const Json& v, const char* what) {
  if (v.is_string()) return v.get<std::string>();
  throw std::invalid_argument(std::string(what) + " must be a text");
}
std::string textOr(const Json& v, const char* fallback) { return v.is_null() ? fallback : text(v, "argument"); }
double numberOr(const Json& v, double fallback) {
  if (v.is_null()) return fallback;
  if (v.is_number()) return v.get<double>();
  throw std::invalid_argument("expected a number");
}
bool boolOr(const Json& v, bool fallback) {
  if (v.is_null()) return fallback;
  if (v.is_boolean()) return v.get<bool>();
  throw std::invalid_argument("expected a boolean");
}
std::optional<double> optNumber(const Json& o, const char* name) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(std::string(name) + " must be a number");
  return it->get<double>();
}
Json optionalNumber(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

LathePoint readPoint(const Json& v) {
  if (!v.is_object()) throw std::invalid_argument("a point must be an object");
  return {optNumber(v, "x").value_or(0), optNumber(v, "z").value_or(0)};
}

RefOptions readRefOptions(const Json& v) {
  RefOptions r;
  if (v.is_null()) return r;
  if (!v.is_object()) throw std::invalid_argument("refOptions must be an object");
  r.refX = optNumber(v, "refX");
  r.refZ = optNumber(v, "refZ");
  if (auto it = v.find("refReturnOrder"); it != v.end() && it->is_string()) {
    auto o = parseRefReturnOrder(it->get<std::string>());
    if (!o) throw std::invalid_argument("unknown refReturnOrder");
    r.refReturnOrder = *o;
  }
  return r;
}

Json toolsJson(const std::vector<ToolListItem>& tools) {
  Json j = Json::array();
  for (const ToolListItem& t : tools) {
    Json e = Json::object();
    e["code"] = t.code;
    e["index"] = t.index;
    j.push_back(std::move(e));
  }
  return j;
}

Json interpretProgramExport(const Json& a) {
  const MoveList moves = interpretProgram(text(arg(a, 0), "text"), readRefOptions(arg(a, 1)), textOr(arg(a, 2), "fanuc"),
                                          boolOr(arg(a, 3), false), numberOr(arg(a, 4), 15000),
                                          static_cast<int>(numberOr(arg(a, 5), 3)));
  checkJsonMoves(moves.size());
  return movesToJson(moves);
}
Json listToolsExport(const Json& a) { return toolsJson(listTools(movesFromJson(arg(a, 0)))); }
Json computeBoundsExport(const Json& a) { return boundsToJson(computeBounds(movesFromJson(arg(a, 0)))); }

Json normalizeDialectExport(const Json& a) {
  DialectOptions o;
  const Json& opts = arg(a, 2);
  if (opts.is_object()) {
    if (auto it = opts.find("enableGoto"); it != opts.end()) o.enableGoto = boolOr(*it, false);
    if (auto v = optNumber(opts, "mitsubishiGCodeList")) o.mitsubishiGCodeList = static_cast<int>(*v);
  }
  return normalizeDialect(text(arg(a, 0), "text"), textOr(arg(a, 1), "fanuc"), o);
}

Json parseRParametersExport(const Json& a) {
  Json j = Json::object();
  for (const auto& [k, v] : parseRParameters(text(arg(a, 0), "text"))) j[jsNumberToString(k)] = v;
  return j;
}

Json supportsTwoChannelsExport(const Json& a) {
  const Json& d = arg(a, 0);
  if (d.is_null()) return supportsTwoChannels(std::nullopt);
  return supportsTwoChannels(text(d, "dialect"));
}
Json channelTransformExport(const Json& a) {
  return channelTransformToJson(channelTransform(machineConfigFromJson(arg(a, 0)), static_cast<int>(numberOr(arg(a, 1), 1))));
}
Json optimizeModeConfigExport(const Json& a) {
  return machineConfigToJson(optimizeModeConfig(machineConfigFromJson(arg(a, 0))));
}
Json defaultMachineConfigExport(const Json&) { return machineConfigToJson(DEFAULT_MACHINE_CONFIG); }
Json systemPresetsExport(const Json&) {
  Json j = Json::array();
  for (const MachinePreset& p : SYSTEM_PRESETS()) j.push_back(machinePresetToJson(p));
  return j;
}
Json readLastConfigExport(const Json& a) {
  const Json& t = arg(a, 0);
  if (!t.is_string()) return nullptr;
  auto c = readLastConfig(t.get<std::string>());
  return c ? machineConfigToJson(*c) : Json(nullptr);
}
Json readSavedMachinesExport(const Json& a) {
  Json j = Json::array();
  const Json& t = arg(a, 0);
  if (!t.is_string()) return j;
  for (const SavedMachine& m : readSavedMachines(t.get<std::string>())) j.push_back(savedMachineToJson(m));
  return j;
}
Json machineConfigFromJsonExport(const Json& a) { return machineConfigToJson(machineConfigFromJson(arg(a, 0))); }

Json addressValueExport(const Json& a) {
  std::string letter = text(arg(a, 1), "letter");
  if (letter.size() != 1) throw std::invalid_argument("letter must be one character");
  return optionalNumber(addressValue(text(arg(a, 0), "line"), letter[0]));
}
Json gWordListExport(const Json& a) {
  Json j = Json::array();
  for (double g : gWordList(text(arg(a, 0), "line"))) j.push_back(g);
  return j;
}
Json rpmFromSurfaceSpeedExport(const Json& a) {
  return rpmFromSurfaceSpeed(numberOr(arg(a, 0), NAN), numberOr(arg(a, 1), NAN), numberOr(arg(a, 2), NAN));
}
Json moveDurationMsExport(const Json& a) {
  auto type = parseMoveType(text(arg(a, 0), "type"));
  if (!type) throw std::invalid_argument("unknown move type");
  std::optional<LathePoint> center;
  if (!arg(a, 3).is_null()) center = readPoint(arg(a, 3));
  std::optional<double> radius;
  if (!arg(a, 4).is_null()) radius = numberOr(arg(a, 4), 0);
  std::string mode = textOr(arg(a, 7), "per_rev");
  std::optional<double> dwell;
  if (!arg(a, 9).is_null()) dwell = numberOr(arg(a, 9), 0);
  return moveDurationMs(*type, readPoint(arg(a, 1)), readPoint(arg(a, 2)), center, radius, boolOr(arg(a, 5), false),
                        numberOr(arg(a, 6), 0.2), mode == "per_min" ? FeedMode::PerMin : FeedMode::PerRev,
                        numberOr(arg(a, 8), 200), dwell, numberOr(arg(a, 10), 15000));
}

VQ_EXPORT("interpretProgram", interpretProgramExport);
VQ_EXPORT("listTools", listToolsExport);
VQ_EXPORT("computeBounds", computeBoundsExport);
VQ_EXPORT("normalizeDialect", normalizeDialectExport);
VQ_EXPORT("parseRParameters", parseRParametersExport);
VQ_EXPORT("supportsTwoChannels", supportsTwoChannelsExport);
VQ_EXPORT("channelTransform", channelTransformExport);
VQ_EXPORT("optimizeModeConfig", optimizeModeConfigExport);
VQ_EXPORT("DEFAULT_MACHINE_CONFIG", defaultMachineConfigExport);
VQ_EXPORT("SYSTEM_PRESETS", systemPresetsExport);
VQ_EXPORT("readLastConfig", readLastConfigExport);
VQ_EXPORT("readSavedMachines", readSavedMachinesExport);
VQ_EXPORT("machineConfigFromJson", machineConfigFromJsonExport);
VQ_EXPORT("addressValue", addressValueExport);
VQ_EXPORT("gWordList", gWordListExport);
VQ_EXPORT("rpmFromSurfaceSpeed", rpmFromSurfaceSpeedExport);
VQ_EXPORT("moveDurationMs", moveDurationMsExport);

// ---------------------------------------------------------------- columns

struct HeldColumns {
  MoveList moves;
  MoveColumns cols;
  std::string side;
  std::array<std::int32_t, kColumnHeaderSize> header{};
  // Built on first request: the canvas never needs the line texts.
  std::vector<std::int32_t> rawLineIndex;
  std::string rawLinesJson;
  std::array<std::int32_t, 3> rawLinesHeader{};
};

std::unordered_map<int, std::unique_ptr<HeldColumns>>& heldColumns() {
  static std::unordered_map<int, std::unique_ptr<HeldColumns>> m;
  return m;
}

template <class T>
std::int32_t offsetOf(const std::vector<T>& v) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}

}  // namespace
}  // namespace velquor::wasm

extern "C" {

using namespace velquor;
using namespace velquor::wasm;

EMSCRIPTEN_KEEPALIVE int vq_moves_columns(const char* textPtr, int textBytes, const char* dialect, int enableGoto,
                                          double rapidFeedRate, int mitsubishiGCodeList, double refX, double refZ,
                                          int refReturnOrder) {
  static int next = 1;
  try {
    if (textBytes < 0 || (textBytes > 0 && !textPtr)) return 0;
    RefOptions ref;
    if (!std::isnan(refX)) ref.refX = refX;
    if (!std::isnan(refZ)) ref.refZ = refZ;
    ref.refReturnOrder = refReturnOrder == 1   ? RefReturnOrder::XFirst
                         : refReturnOrder == 2 ? RefReturnOrder::ZFirst
                                               : RefReturnOrder::Simultaneous;
    auto held = std::make_unique<HeldColumns>();
    held->moves = interpretProgram(std::string_view(textPtr ? textPtr : "", static_cast<std::size_t>(textBytes)), ref,
                                   dialect ? dialect : "fanuc", enableGoto != 0, rapidFeedRate, mitsubishiGCodeList);
    held->cols = toColumns(held->moves);
    Json side = Json::object();
    side["toolCodes"] = held->cols.toolCodes;
    side["warnings"] = held->cols.warnings;
    side["bounds"] = boundsToJson(computeBounds(held->moves));
    side["tools"] = toolsJson(listTools(held->moves));
    held->side = side.dump(-1, ' ', false, Json::error_handler_t::replace);

    const MoveColumns& c = held->cols;
    auto& h = held->header;
    h[kColCount] = static_cast<std::int32_t>(c.size());
    h[kColFromX] = offsetOf(c.fromX);
    h[kColFromZ] = offsetOf(c.fromZ);
    h[kColToX] = offsetOf(c.toX);
    h[kColToZ] = offsetOf(c.toZ);
    h[kColCenterX] = offsetOf(c.centerX);
    h[kColCenterZ] = offsetOf(c.centerZ);
    h[kColRadius] = offsetOf(c.radius);
    h[kColFeedRate] = offsetOf(c.feedRate);
    h[kColSpindleRpm] = offsetOf(c.spindleRpm);
    h[kColCssSpeed] = offsetOf(c.cssSpeed);
    h[kColDurationMs] = offsetOf(c.durationMs);
    h[kColDwellMs] = offsetOf(c.dwellMs);
    h[kColLineNumber] = offsetOf(c.lineNumber);
    h[kColToolIndex] = offsetOf(c.toolIndex);
    h[kColToolCode] = offsetOf(c.toolCode);
    h[kColWarning] = offsetOf(c.warning);
    h[kColType] = offsetOf(c.type);
    h[kColFlags] = offsetOf(c.flags);
    h[kColSideJson] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(held->side.data()));
    h[kColSideJsonBytes] = static_cast<std::int32_t>(held->side.size());
    const int id = next++;
    heldColumns().emplace(id, std::move(held));
    return id;
  } catch (...) {
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_moves_columns_header(int handle) {
  auto it = heldColumns().find(handle);
  return it == heldColumns().end() ? nullptr : it->second->header.data();
}

EMSCRIPTEN_KEEPALIVE char* vq_moves_columns_move(int handle, int index) {
  try {
    auto it = heldColumns().find(handle);
    if (it == heldColumns().end() || index < 0 || static_cast<std::size_t>(index) >= it->second->moves.size())
      return nullptr;
    std::string s = moveToJson(it->second->moves[static_cast<std::size_t>(index)])
                        .dump(-1, ' ', false, Json::error_handler_t::replace);
    return velquor::wasm::copyOut(s);
  } catch (...) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_moves_columns_rawlines(int handle) {
  try {
    auto it = heldColumns().find(handle);
    if (it == heldColumns().end()) return nullptr;
    HeldColumns& h = *it->second;
    if (h.rawLinesHeader[1] == 0 && !h.moves.empty()) {
      Json texts = Json::array();
      std::unordered_map<std::string_view, std::int32_t> index;
      h.rawLineIndex.reserve(h.moves.size());
      for (const Move& m : h.moves) {
        auto [pos, added] = index.emplace(m.rawLine, static_cast<std::int32_t>(texts.size()));
        if (added) texts.push_back(m.rawLine);
        h.rawLineIndex.push_back(pos->second);
      }
      h.rawLinesJson = texts.dump(-1, ' ', false, Json::error_handler_t::replace);
      h.rawLinesHeader = {offsetOf(h.rawLineIndex),
                          static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h.rawLinesJson.data())),
                          static_cast<std::int32_t>(h.rawLinesJson.size())};
    }
    return h.rawLinesHeader.data();
  } catch (...) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE void vq_moves_columns_free(int handle) { heldColumns().erase(handle); }

}  // extern "C"
