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
#include "args.h"
#include "handles.h"
#include "move_columns.h"
#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move_json.h"

using velquor::base::Json;
using velquor::base::jsNumberToString;
using velquor::gcode::addressValue;
using velquor::gcode::gWordList;
using velquor::interpreter::DEFAULT_MACHINE_CONFIG;
using velquor::interpreter::DialectOptions;
using velquor::interpreter::FeedMode;
using velquor::interpreter::LathePoint;
using velquor::interpreter::MachinePreset;
using velquor::interpreter::MoveList;
using velquor::interpreter::RefOptions;
using velquor::interpreter::RefReturnOrder;
using velquor::interpreter::SYSTEM_PRESETS;
using velquor::interpreter::SavedMachine;
using velquor::interpreter::ToolListItem;
using velquor::interpreter::boundsToJson;
using velquor::interpreter::channelTransform;
using velquor::interpreter::channelTransformToJson;
using velquor::interpreter::computeBounds;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::interpretToColumns;
using velquor::interpreter::listTools;
using velquor::interpreter::machineConfigFromJson;
using velquor::interpreter::machineConfigToJson;
using velquor::interpreter::machinePresetToJson;
using velquor::interpreter::moveToJson;
using velquor::interpreter::movesFromJson;
using velquor::interpreter::movesToJson;
using velquor::interpreter::normalizeDialect;
using velquor::interpreter::optimizeModeConfig;
using velquor::interpreter::parseMoveType;
using velquor::interpreter::parseRParameters;
using velquor::interpreter::parseRefReturnOrder;
using velquor::interpreter::readLastConfig;
using velquor::interpreter::readSavedMachines;
using velquor::interpreter::rpmFromSurfaceSpeed;
using velquor::interpreter::savedMachineToJson;
using velquor::interpreter::supportsTwoChannels;

namespace velquor::wasm {
namespace {

// An empty optional becomes JSON null, so the page can tell "no value" from a real 0.
Json optionalResult(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }
std::optional<double> optionalField(const Json& o, const char* name) { return optionalNumber(member(o, name)); }

// A coordinate that yields no number counts as 0, so a point with only x = 5 reads as (5, 0). Null
// or any other non-object throws, so callers with an optional point must test for null first, as
// moveDurationMsExport does for its center.
LathePoint readPoint(const Json& v) {
  if (!v.is_object()) throw std::invalid_argument("a point must be an object");
  return {optionalField(v, "x").value_or(0), optionalField(v, "z").value_or(0)};
}

// Null means no options and gives the defaults of RefOptions, while any other non-object throws.
// refX and refZ are read independently, so one may be set while the other stays empty.
RefOptions readRefOptions(const Json& v) {
  RefOptions r;
  if (v.is_null()) return r;
  if (!v.is_object()) throw std::invalid_argument("refOptions must be an object");
  r.refX = optionalField(v, "refX");
  r.refZ = optionalField(v, "refZ");
  // A refReturnOrder that is missing or not a string leaves the default order standing; a string
  // that parseRefReturnOrder does not know throws instead of falling back.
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

// Arguments by position: program text, refOptions, dialect ("fanuc"), GOTO handling (off), rapid
// feed rate (15000) and Mitsubishi G-code list (3). The values in brackets are the fallbacks.
// vq_moves_columns takes the same inputs but has no such numeric fallbacks, so its caller must
// pass each number.
Json interpretProgramExport(const Json& a) {
  const MoveList moves = interpretProgram(text(arg(a, 0)), readRefOptions(arg(a, 1)), text(arg(a, 2), "fanuc"),
                                          flag(arg(a, 3), false), number(arg(a, 4), 15000),
                                          integer(number(arg(a, 5), 3)));
  // The count is checked before movesToJson, so a list that is refused never costs the building of
  // its JSON records.
  checkJsonMoves(moves.size());
  return movesToJson(moves);
}
Json listToolsExport(const Json& a) { return toolsJson(listTools(movesFromJson(arg(a, 0)))); }
Json computeBoundsExport(const Json& a) { return boundsToJson(computeBounds(movesFromJson(arg(a, 0)))); }

// Options that are not an object leave DialectOptions at its defaults, and each field that is
// present replaces only its own default.
Json normalizeDialectExport(const Json& a) {
  DialectOptions o;
  const Json& opts = arg(a, 2);
  if (opts.is_object()) {
    if (auto it = opts.find("enableGoto"); it != opts.end()) o.enableGoto = flag(*it, false);
    if (auto v = optionalField(opts, "mitsubishiGCodeList")) o.mitsubishiGCodeList = integer(*v);
  }
  return normalizeDialect(text(arg(a, 0)), text(arg(a, 1), "fanuc"), o);
}

Json parseRParametersExport(const Json& a) {
  Json j = Json::object();
  // JSON object keys are strings, so the numeric parameter keys are spelled the way JavaScript
  // spells numbers. A script can then look up parameter 10 as "10", not as "10.000000".
  for (const auto& [k, v] : parseRParameters(text(arg(a, 0)))) j[jsNumberToString(k)] = v;
  return j;
}

Json supportsTwoChannelsExport(const Json& a) {
  const Json& d = arg(a, 0);
  // A null dialect is passed on as "none given", which stays distinct from an empty dialect name.
  if (d.is_null()) return supportsTwoChannels(std::nullopt);
  return supportsTwoChannels(text(d));
}
Json channelTransformExport(const Json& a) {
  return channelTransformToJson(channelTransform(machineConfigFromJson(arg(a, 0)), integer(number(arg(a, 1), 1))));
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
// Null is the one answer both for an argument that is not a string and for a text that
// readLastConfig finds no configuration in, so the page has a single case to handle.
Json readLastConfigExport(const Json& a) {
  const Json& t = arg(a, 0);
  if (!t.is_string()) return nullptr;
  auto c = readLastConfig(t.get<std::string>());
  return c ? machineConfigToJson(*c) : Json(nullptr);
}
// Unlike readLastConfigExport, an argument that is not a string answers with an empty array, so
// the page can loop over the result without a null test.
Json readSavedMachinesExport(const Json& a) {
  Json j = Json::array();
  const Json& t = arg(a, 0);
  if (!t.is_string()) return j;
  for (const SavedMachine& m : readSavedMachines(t.get<std::string>())) j.push_back(savedMachineToJson(m));
  return j;
}
// The record goes through the typed configuration and back, so the page receives it as the module
// itself reads it.
Json machineConfigFromJsonExport(const Json& a) { return machineConfigToJson(machineConfigFromJson(arg(a, 0))); }

Json addressValueExport(const Json& a) {
  std::string letter = text(arg(a, 1));
  // The size is counted in bytes, so an empty string is refused and so is a single non-ASCII
  // character, which takes two or more bytes in UTF-8.
  if (letter.size() != 1) throw std::invalid_argument("letter must be one character");
  return optionalResult(addressValue(text(arg(a, 0)), letter[0]));
}
Json gWordListExport(const Json& a) {
  Json j = Json::array();
  for (double g : gWordList(text(arg(a, 0)))) j.push_back(g);
  return j;
}
Json rpmFromSurfaceSpeedExport(const Json& a) {
  // A missing number goes in as NaN rather than as a default, so no invented speed or diameter can
  // stand in for it.
  return rpmFromSurfaceSpeed(number(arg(a, 0), NAN), number(arg(a, 1), NAN), number(arg(a, 2), NAN));
}
// The two end points are required, and a null there throws in readPoint. Center, radius and dwell
// may be null and then stay empty optionals, which keeps "not given" apart from 0.
Json moveDurationMsExport(const Json& a) {
  auto type = parseMoveType(text(arg(a, 0)));
  if (!type) throw std::invalid_argument("unknown move type");
  std::optional<LathePoint> center;
  if (!arg(a, 3).is_null()) center = readPoint(arg(a, 3));
  std::optional<double> radius;
  if (!arg(a, 4).is_null()) radius = number(arg(a, 4), 0);
  std::string mode = text(arg(a, 7), "per_rev");
  std::optional<double> dwell;
  if (!arg(a, 9).is_null()) dwell = number(arg(a, 9), 0);
  // Only the exact text "per_min" selects feed per minute; every other mode text counts as feed
  // per revolution.
  return moveDurationMs(*type, readPoint(arg(a, 1)), readPoint(arg(a, 2)), center, radius, flag(arg(a, 5), false),
                        number(arg(a, 6), 0.2), mode == "per_min" ? FeedMode::PerMin : FeedMode::PerRev,
                        number(arg(a, 8), 200), dwell, number(arg(a, 10), 15000));
}

VQ_EXPORT("interpretProgram", interpretProgramExport);
VQ_EXPORT("listTools", listToolsExport);
VQ_EXPORT("computeBounds", computeBoundsExport);
VQ_EXPORT("normalizeDialect", normalizeDialectExport);
VQ_EXPORT("parseRParameters", parseRParametersExport);
VQ_EXPORT("supportsTwoChannels", supportsTwoChannelsExport);
VQ_EXPORT("channelTransform", channelTransformExport);
VQ_EXPORT("optimizeModeConfig", optimizeModeConfigExport);
// The two constants are exported as calls as well; their functions ignore the arguments they
// receive.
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
  // Kept beside the columns because single records and line texts are read from the moves
  // themselves, on later calls.
  MoveList moves;
  ColumnsOut out;
};

// The table stores pointers, so a HeldColumns keeps its address when the table grows. That matters
// because the header array lies inside the object and the page holds a raw pointer to it.
HandleTable<std::unique_ptr<HeldColumns>>& heldColumns() {
  static HandleTable<std::unique_ptr<HeldColumns>> t;
  return t;
}

}  // namespace
}  // namespace velquor::wasm

extern "C" {

using namespace velquor;
using namespace velquor::wasm;

// Interprets the text once, gathers moves, columns, bounds and tools in that one call, and returns
// a handle for the other vq_moves_columns calls. The caller must end it with
// vq_moves_columns_free. The result is 0 for bad arguments as well as for any failure.
EMSCRIPTEN_KEEPALIVE int vq_moves_columns(const char* textPtr, int textBytes, const char* dialect, int enableGoto,
                                          double rapidFeedRate, int mitsubishiGCodeList, double refX, double refZ,
                                          int refReturnOrder) {
  try {
    // A null pointer is accepted only with a length of 0, which stands for an empty program.
    if (textBytes < 0 || (textBytes > 0 && !textPtr)) return 0;
    RefOptions ref;
    // A plain double has no null, so NaN marks a reference coordinate that was not given. Each of
    // the two is tested by itself.
    if (!std::isnan(refX)) ref.refX = refX;
    if (!std::isnan(refZ)) ref.refZ = refZ;
    // 1 selects X first and 2 selects Z first; any other code, 0 included, means both axes
    // together.
    ref.refReturnOrder = refReturnOrder == 1   ? RefReturnOrder::XFirst
                         : refReturnOrder == 2 ? RefReturnOrder::ZFirst
                                               : RefReturnOrder::Simultaneous;
    auto held = std::make_unique<HeldColumns>();
    MoveColumns columns;
    Bounds bounds;
    std::vector<ToolListItem> tools;
    held->moves = interpretToColumns(std::string_view(textPtr ? textPtr : "", static_cast<std::size_t>(textBytes)),
                                     ref, dialect ? dialect : "fanuc", enableGoto != 0, rapidFeedRate,
                                     mitsubishiGCodeList, columns, bounds, tools);
    // The header is written here, after the columns are in their final place. Handing the
    // unique_ptr to the table afterwards moves neither the object nor its buffers, so the stored
    // offsets stay right.
    held->out.take(std::move(columns), bounds, tools);
    return heldColumns().keep(std::move(held));
  } catch (...) {
    // No exception may cross the C boundary into the page, so each failure ends as a plain return
    // value.
    return 0;
  }
}

// The pointer leads into the held object, not to a copy: it must not be freed and is valid only
// until the handle is freed. An unknown handle gives null.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_moves_columns_header(int handle) {
  auto* held = heldColumns().find(handle);
  return held ? (*held)->out.header.data() : nullptr;
}

// Returns one record as a separate copy that outlives the handle; release it with vq_result_free.
// An unknown handle, a negative index or one equal to the list's length gives null.
EMSCRIPTEN_KEEPALIVE char* vq_moves_columns_move(int handle, int index) {
  try {
    auto* held = heldColumns().find(handle);
    if (!held || index < 0 || static_cast<std::size_t>(index) >= (*held)->moves.size()) return nullptr;
    // Program text may hold bytes that are not valid UTF-8. The replace handler puts a substitute
    // character there, where the default handler would throw.
    std::string s = moveToJson((*held)->moves[static_cast<std::size_t>(index)])
                        .dump(-1, ' ', false, Json::error_handler_t::replace);
    return velquor::wasm::copyOut(s);
  } catch (...) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_moves_columns_rawlines(int handle) {
  try {
    auto* held = heldColumns().find(handle);
    if (!held) return nullptr;
    HeldColumns& h = **held;
    // An empty list answers zeros: it has no line texts to point at.
    if (h.moves.empty()) return h.out.rawLinesHeader.data();
    // The list passed must be the one the columns were made from, so that entry i of the index
    // column belongs to move i. The first call does the work and later ones return the same
    // header.
    return h.out.rawLines(h.moves);
  } catch (...) {
    return nullptr;
  }
}

// Releases moves, columns and line texts together, so every header or offset obtained through this
// handle is invalid afterwards.
EMSCRIPTEN_KEEPALIVE void vq_moves_columns_free(int handle) { heldColumns().drop(handle); }

}  // extern "C"
