// Exports of the sync pairing, step timing, cycle time model and macro
// variables as JSON calls, and the program pipeline that keeps its caches in
// the module between calls.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "held.h"
#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/columns.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/macro/macro.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/sync/sync.h"
#include "velquor/sync/timing.h"

namespace velquor::wasm {
namespace {

// A number argument; JSON has no NaN or Infinity, so those arrive as null or
// as their JavaScript names.
double numberArg(const Json& v, double fallback) {
  if (v.is_number()) return v.get<double>();
  if (v.is_null()) return fallback;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN" || s == "Infinity" || s == "-Infinity") return jsNumber(s);
  }
  throw std::invalid_argument("expected a number");
}

std::optional<double> optionalNumberArg(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return numberArg(v, 0);
}

std::string textArg(const Json& v) {
  if (v.is_null()) return "";
  if (!v.is_string()) throw std::invalid_argument("expected a text");
  return v.get<std::string>();
}

Json numberResult(double v) {
  if (std::isfinite(v)) return v;
  return jsNumberToString(v);
}

MoveList movesArg(const Json& v) { return v.is_null() ? MoveList{} : movesFromJson(v); }

Json refsToJson(const std::vector<SyncRef>& refs) {
  Json a = Json::array();
  for (const auto& r : refs) a.push_back(syncRefToJson(r));
  return a;
}

// ---- sync ----------------------------------------------------------------

Json pairSyncPointsExport(const Json& a) {
  return syncPointsToJson(pairSyncPoints(textArg(arg(a, 0)), textArg(arg(a, 1)), syncConfigFromJson(arg(a, 2))));
}

Json parseSyncStatementsExport(const Json& a) {
  Json out = Json::array();
  for (const auto& s : parseSyncStatements(textArg(arg(a, 0)))) out.push_back(syncStatementToJson(s));
  return out;
}

Json findSyncMCodesExport(const Json& a) {
  return refsToJson(findSyncMCodes(textArg(arg(a, 0)), syncConfigFromJson(arg(a, 1))));
}

Json syncArgumentsExport(const Json& a) {
  const Json& kw = arg(a, 1);
  return syncArguments(textArg(arg(a, 0)), kw.is_null() ? "WAITM" : textArg(kw));
}

// [trimmed upper-cased line] -> {spindle: number | null} or null.
Json matchSetmsExport(const Json& a) {
  auto m = matchSetms(textArg(arg(a, 0)));
  if (!m) return nullptr;
  Json j = Json::object();
  j["spindle"] = m->spindle ? Json(*m->spindle) : Json(nullptr);
  return j;
}

// ---- timing ----------------------------------------------------------------

Json insertToolChangeDwellsExport(const Json& a) {
  const MoveList moves = insertToolChangeDwells(movesArg(arg(a, 0)), numberArg(arg(a, 1), 0));
  checkJsonMoves(moves.size());
  return movesToJson(moves);
}

Json stepDurationMsExport(const Json& a) {
  const MoveList moves = movesArg(arg(a, 0));
  const double index = numberArg(arg(a, 1), std::numeric_limits<double>::quiet_NaN());
  const double rapid = numberArg(arg(a, 2), 15000);
  // A fractional or non-finite index names no step.
  if (!(index == std::floor(index)) || std::fabs(index) > 1e15) return 100;
  return numberResult(stepDurationMs(moves, static_cast<long long>(index), rapid));
}

// ---- cycle time --------------------------------------------------------------

Json moveLengthExport(const Json& a) { return numberResult(moveLength(moveFromJson(arg(a, 0)))); }

Json moveTimeExport(const Json& a) {
  return numberResult(moveTime(moveFromJson(arg(a, 0)), timingSettingsFromJson(arg(a, 1))));
}

Json timeUpToLineExport(const Json& a) {
  return numberResult(timeUpToLine(movesArg(arg(a, 0)), numberArg(arg(a, 1), 0), timingSettingsFromJson(arg(a, 2))));
}

// Entries in order of first appearance, as [code, minutes] pairs.
Json timePerToolExport(const Json& a) {
  Json out = Json::array();
  for (const auto& [code, minutes] : timePerTool(movesArg(arg(a, 0)), timingSettingsFromJson(arg(a, 1)))) {
    out.push_back(Json::array({code, numberResult(minutes)}));
  }
  return out;
}

Json channelStatsExport(const Json& a) {
  return channelStatsToJson(channelStats(movesArg(arg(a, 0)), timingSettingsFromJson(arg(a, 1))));
}

Json programStatsExport(const Json& a) {
  const Json& sp = arg(a, 3);
  std::vector<SyncPoint> points;
  if (!sp.is_null()) points = syncPointsFromJson(sp);
  return programStatsToJson(programStats(movesArg(arg(a, 0)), movesArg(arg(a, 1)), timingSettingsFromJson(arg(a, 2)),
                                         sp.is_null() ? nullptr : &points));
}

Json formatMinutesExport(const Json& a) {
  return formatMinutes(numberArg(arg(a, 0), std::numeric_limits<double>::quiet_NaN()));
}

Json cuttingSpeedExport(const Json& a) {
  auto v = cuttingSpeed(optionalNumberArg(arg(a, 0)), optionalNumberArg(arg(a, 1)));
  return v ? Json(*v) : Json(nullptr);
}

// ---- macro variables ---------------------------------------------------------

MacroExtract extractArg(const Json& j) {
  MacroExtract e;
  if (!j.is_object()) return e;
  if (auto it = j.find("varNumbers"); it != j.end() && it->is_array()) {
    for (const auto& n : *it) {
      if (n.is_number()) e.varNumbers.push_back(n.get<double>());
    }
  }
  if (auto it = j.find("assignments"); it != j.end()) e.assignments = macroValueMapFromJson(*it);
  if (auto it = j.find("commentedAssignments"); it != j.end()) e.commentedAssignments = macroValueMapFromJson(*it);
  return e;
}

Json extractMacroVarsExport(const Json& a) { return macroExtractToJson(extractMacroVars(textArg(arg(a, 0)))); }

Json macroValueOfExport(const Json& a) {
  return macroValueToJson(macroValueOf(numberArg(arg(a, 0), 0), extractArg(arg(a, 1))));
}

Json applyMacroConditionalsExport(const Json& a) {
  return macroValueMapToJson(applyMacroConditionals(textArg(arg(a, 0)), macroValueMapFromJson(arg(a, 1))));
}

Json substituteMacroVarsExport(const Json& a) {
  return substituteMacroVars(textArg(arg(a, 0)), macroValueMapFromJson(arg(a, 1)));
}

// [textK1, textK2, scope, userK1, userK2] -> {k1, k2} value maps.
Json channelMacroMapsExport(const Json& a) {
  const std::string k1 = textArg(arg(a, 0)), k2 = textArg(arg(a, 1));
  const MacroMaps maps = channelMacroMaps(k1, extractMacroVars(k1), k2, extractMacroVars(k2), macroScopeFromJson(arg(a, 2)),
                                          macroValueMapFromJson(arg(a, 3)), macroValueMapFromJson(arg(a, 4)));
  Json j = Json::object();
  j["k1"] = macroValueMapToJson(maps.k1);
  j["k2"] = macroValueMapToJson(maps.k2);
  return j;
}

}  // namespace

VQ_EXPORT("pairSyncPoints", pairSyncPointsExport);
VQ_EXPORT("parseSyncStatements", parseSyncStatementsExport);
VQ_EXPORT("findSyncMCodes", findSyncMCodesExport);
VQ_EXPORT("syncArguments", syncArgumentsExport);
VQ_EXPORT("matchSetms", matchSetmsExport);
VQ_EXPORT("insertToolChangeDwells", insertToolChangeDwellsExport);
VQ_EXPORT("stepDurationMs", stepDurationMsExport);
VQ_EXPORT("moveLength", moveLengthExport);
VQ_EXPORT("moveTime", moveTimeExport);
VQ_EXPORT("timeUpToLine", timeUpToLineExport);
VQ_EXPORT("timePerTool", timePerToolExport);
VQ_EXPORT("channelStats", channelStatsExport);
VQ_EXPORT("programStats", programStatsExport);
VQ_EXPORT("formatMinutes", formatMinutesExport);
VQ_EXPORT("cuttingSpeed", cuttingSpeedExport);
VQ_EXPORT("extractMacroVars", extractMacroVarsExport);
VQ_EXPORT("macroValueOf", macroValueOfExport);
VQ_EXPORT("applyMacroConditionals", applyMacroConditionalsExport);
VQ_EXPORT("substituteMacroVars", substituteMacroVarsExport);
VQ_EXPORT("channelMacroMaps", channelMacroMapsExport);

}  // namespace velquor::wasm

// ---- the program pipeline ------------------------------------------------------
// One pipeline lives in the module between calls, so its per-channel caches
// survive from one quiet period to the next. Texts may be handed in through
// memory (vq_pipeline_set_text) instead of inside the JSON record; the final
// moves go out as JSON pages or as columns in the interpreter's layout.

namespace velquor::wasm {
namespace {

struct HeldPipeline {
  ProgramPipeline pipeline;
  std::string texts[2];
  setupsheet::ProgramDialect dialect;
  // Grows with every change of a text, so the page can tell whether the text
  // it last handed in is still the one held before sending only a part.
  std::uint32_t revisions[2] = {0, 0};
  // The texts handed to runs in slices: the last one of each channel, at the
  // revision it was made at, and the storage of those handed before, which a
  // changed text is copied into once the pipeline has let go of it (a fresh
  // copy of a long text costs its first touch of memory, many times the copy).
  struct Shared {
    std::shared_ptr<std::string> last;
    std::uint32_t revision = 0;
    std::vector<std::shared_ptr<std::string>> pool;
  };
  Shared shared[2];
  std::shared_ptr<const std::string> share(int c);
  // Columns of each channel's final moves, built on request for a generation.
  struct Columns {
    std::uint64_t generation = 0;
    bool built = false;
    MoveColumns cols;
    std::string side;
    std::array<std::int32_t, kColumnHeaderSize> header{};
    // The line texts, built on first request (the canvas never needs them).
    bool linesBuilt = false;
    std::vector<std::int32_t> rawLineIndex;
    std::string rawLinesJson;
    std::array<std::int32_t, 3> rawLinesHeader{};
  } columns[2];
};

HeldPipeline& held() {
  static HeldPipeline h;
  return h;
}

int channelArg(const Json& v) {
  const double c = numberArg(v, 1);
  if (c != 1 && c != 2) throw std::invalid_argument("channel must be 1 or 2");
  return static_cast<int>(c);
}

const PipelineChannel& channelResult(int channel) {
  const PipelineResult& r = held().pipeline.result();
  return channel == 1 ? r.k1 : r.k2;
}

// [input] -> summary. `input` is the record of pipelineInputFromJson; a
// missing textK1 or textK2 means the text last handed in through memory.
Json runPipelineExport(const Json& a) { return pipelineSummaryToJson(held().pipeline.run(heldPipelineInput(arg(a, 0)))); }

// [channel, start = 0, count = all] -> the final moves as JSON records.
Json pipelineMovesExport(const Json& a) {
  const MoveList& moves = *channelResult(channelArg(arg(a, 0))).moves;
  const double start = std::max(0.0, numberArg(arg(a, 1), 0));
  const double count = numberArg(arg(a, 2), static_cast<double>(moves.size()));
  Json out = Json::array();
  const std::size_t from = static_cast<std::size_t>(std::min(start, static_cast<double>(moves.size())));
  const std::size_t to = static_cast<std::size_t>(
      std::min(static_cast<double>(moves.size()), static_cast<double>(from) + std::max(0.0, count)));
  checkJsonMoves(to - from);
  for (std::size_t i = from; i < to; ++i) out.push_back(moveToJson(moves[i]));
  return out;
}

template <class T>
std::int32_t offsetOf(const std::vector<T>& v) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}

const std::int32_t* columnsOf(int channel) {
  const PipelineChannel& r = channelResult(channel);
  auto& c = held().columns[channel - 1];
  if (c.built && c.generation == r.generation) return c.header.data();
  c.cols = toColumns(*r.moves);
  Json side = Json::object();
  side["toolCodes"] = c.cols.toolCodes;
  side["warnings"] = c.cols.warnings;
  side["bounds"] = boundsToJson(r.bounds);
  Json tools = Json::array();
  for (const auto& t : r.tools) {
    Json item = Json::object();
    item["code"] = t.code;
    item["index"] = t.index;
    tools.push_back(std::move(item));
  }
  side["tools"] = std::move(tools);
  c.side = side.dump(-1, ' ', false, Json::error_handler_t::replace);
  const MoveColumns& m = c.cols;
  auto& h = c.header;
  h[kColCount] = static_cast<std::int32_t>(m.size());
  h[kColFromX] = offsetOf(m.fromX);
  h[kColFromZ] = offsetOf(m.fromZ);
  h[kColToX] = offsetOf(m.toX);
  h[kColToZ] = offsetOf(m.toZ);
  h[kColCenterX] = offsetOf(m.centerX);
  h[kColCenterZ] = offsetOf(m.centerZ);
  h[kColRadius] = offsetOf(m.radius);
  h[kColFeedRate] = offsetOf(m.feedRate);
  h[kColSpindleRpm] = offsetOf(m.spindleRpm);
  h[kColCssSpeed] = offsetOf(m.cssSpeed);
  h[kColDurationMs] = offsetOf(m.durationMs);
  h[kColDwellMs] = offsetOf(m.dwellMs);
  h[kColLineNumber] = offsetOf(m.lineNumber);
  h[kColToolIndex] = offsetOf(m.toolIndex);
  h[kColToolCode] = offsetOf(m.toolCode);
  h[kColWarning] = offsetOf(m.warning);
  h[kColType] = offsetOf(m.type);
  h[kColFlags] = offsetOf(m.flags);
  h[kColSideJson] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(c.side.data()));
  h[kColSideJsonBytes] = static_cast<std::int32_t>(c.side.size());
  c.generation = r.generation;
  c.built = true;
  c.linesBuilt = false;
  return h.data();
}

// Per move the index of its rawLine in a JSON list of the distinct texts.
const std::int32_t* rawLinesOf(int channel) {
  columnsOf(channel);
  auto& c = held().columns[channel - 1];
  if (c.linesBuilt) return c.rawLinesHeader.data();
  const MoveList& moves = *channelResult(channel).moves;
  Json texts = Json::array();
  std::unordered_map<std::string_view, std::int32_t> index;
  c.rawLineIndex.clear();
  c.rawLineIndex.reserve(moves.size());
  for (const Move& m : moves) {
    auto [pos, added] = index.emplace(m.rawLine, static_cast<std::int32_t>(texts.size()));
    if (added) texts.push_back(m.rawLine);
    c.rawLineIndex.push_back(pos->second);
  }
  c.rawLinesJson = texts.dump(-1, ' ', false, Json::error_handler_t::replace);
  c.rawLinesHeader = {offsetOf(c.rawLineIndex),
                      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(c.rawLinesJson.data())),
                      static_cast<std::int32_t>(c.rawLinesJson.size())};
  c.linesBuilt = true;
  return c.rawLinesHeader.data();
}

}  // namespace

// [] -> {k1: {generation}, k2: {generation}}: cheap check whether moves taken
// earlier are still the current ones.
static Json pipelineGenerationsExport(const Json&) {
  const PipelineResult& r = held().pipeline.result();
  Json j = Json::object();
  j["k1"] = Json{{"generation", r.k1.generation}};
  j["k2"] = Json{{"generation", r.k2.generation}};
  return j;
}

// [settings, twoChannel, syncPoints|null] -> the statistics over the held
// final moves: channelStats of K1 alone, or programStats of both channels.
// The panels total the lists where they are instead of receiving copies.
static Json pipelineStatsExport(const Json& a) {
  const PipelineResult& r = held().pipeline.result();
  const TimingSettings settings = timingSettingsFromJson(arg(a, 0));
  const Json& two = arg(a, 1);
  if (!(two.is_boolean() && two.get<bool>())) return channelStatsToJson(channelStats(*r.k1.moves, settings));
  const Json& sp = arg(a, 2);
  std::vector<SyncPoint> points;
  if (!sp.is_null()) points = syncPointsFromJson(sp);
  return programStatsToJson(programStats(*r.k1.moves, *r.k2.moves, settings, sp.is_null() ? nullptr : &points));
}

std::shared_ptr<const MoveList> heldPipelineMoves(int channel) { return channelResult(channel == 2 ? 2 : 1).moves; }
playback::SharedMoveDigest heldPipelineMoveDigest(int channel) { return channelResult(channel == 2 ? 2 : 1).digest; }
bool heldPipelineTwoChannel() { return held().pipeline.result().twoChannel; }
ProgramPipeline& heldProgramPipeline() { return held().pipeline; }
std::string& heldPipelineText(int channel) { return held().texts[channel == 2 ? 1 : 0]; }
std::uint32_t& heldPipelineTextRevision(int channel) { return held().revisions[channel == 2 ? 1 : 0]; }
std::shared_ptr<const std::string> HeldPipeline::share(int c) {
  Shared& s = shared[c];
  if (s.last && s.revision == revisions[c]) return s.last;
  constexpr std::size_t kPooled = 4;
  const std::size_t size = texts[c].size();
  // Storage far larger than the text would stay with it for good: it goes.
  std::erase_if(s.pool, [&](const std::shared_ptr<std::string>& p) {
    return p.use_count() == 1 && p->capacity() > 2 * size + 65536;
  });
  std::shared_ptr<std::string> room;
  for (const auto& p : s.pool) {
    if (p.use_count() == 1) {
      room = p;
      break;
    }
  }
  if (!room) {
    room = std::make_shared<std::string>();
    if (s.pool.size() < kPooled) s.pool.push_back(room);
  }
  room->assign(texts[c]);
  s.last = room;
  s.revision = revisions[c];
  return room;
}

// The input of a runPipeline record whose texts, where it has them, become
// the held ones (moved out of the input).
PipelineInput holdRecordTexts(const Json& j) {
  PipelineInput in = pipelineInputFromJson(j);
  HeldPipeline& h = held();
  h.dialect.name = in.config.cncDialect;
  h.dialect.options.mitsubishiGCodeList = in.config.mitsubishiGCodeList.value_or(3);
  const char* names[2] = {"textK1", "textK2"};
  std::string* texts[2] = {&in.textK1, &in.textK2};
  for (int c = 0; c < 2; ++c) {
    if (j.is_object() && j.contains(names[c])) {
      h.texts[c] = std::move(*texts[c]);
      ++h.revisions[c];
    }
  }
  return in;
}

void beginHeldPipeline(const Json& j) {
  PipelineInput in = holdRecordTexts(j);
  HeldPipeline& h = held();
  h.pipeline.begin(std::move(in), h.share(0), h.share(1));
}

setupsheet::ProgramDialect heldPipelineDialect() { return held().dialect; }

PipelineInput heldPipelineInput(const Json& j) {
  PipelineInput in = holdRecordTexts(j);
  in.textK1 = held().texts[0];
  in.textK2 = held().texts[1];
  return in;
}

VQ_EXPORT("runPipeline", runPipelineExport);
VQ_EXPORT("pipelineGenerations", pipelineGenerationsExport);
VQ_EXPORT("pipelineMoves", pipelineMovesExport);
VQ_EXPORT("pipelineStats", pipelineStatsExport);

}  // namespace velquor::wasm

extern "C" {

// Hands in a channel's interpreter text (UTF-8 bytes) for the next
// runPipeline call that leaves that text out. Returns 0, or -1 for a bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_set_text(int channel, const char* text, int bytes) {
  if ((channel != 1 && channel != 2) || bytes < 0 || (bytes > 0 && !text)) return -1;
  try {
    velquor::wasm::held().texts[channel - 1].assign(text ? text : "", static_cast<std::size_t>(bytes));
    ++velquor::wasm::held().revisions[channel - 1];
    return 0;
  } catch (...) {
    return -1;
  }
}

// The header of a channel's final moves as columns (the layout of
// vq_moves_columns_header), valid until the channel's generation changes.
// Null for a bad channel or when the columns cannot be built.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_pipeline_columns(int channel) {
  if (channel != 1 && channel != 2) return nullptr;
  try {
    return velquor::wasm::columnsOf(channel);
  } catch (...) {
    return nullptr;
  }
}

// Three int32 words for a channel's final moves (the layout of
// vq_moves_columns_rawlines): the byte offset of an Int32 column of indexes,
// then the byte offset and length of the UTF-8 JSON list of distinct line
// texts. Valid until the channel's generation changes.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_pipeline_rawlines(int channel) {
  if (channel != 1 && channel != 2) return nullptr;
  try {
    return velquor::wasm::rawLinesOf(channel);
  } catch (...) {
    return nullptr;
  }
}

// One final move as its JSON record; free with vq_result_free. Null when the
// channel or index is out of range.
EMSCRIPTEN_KEEPALIVE char* vq_pipeline_move(int channel, int index) {
  if ((channel != 1 && channel != 2) || index < 0) return nullptr;
  try {
    const velquor::MoveList& moves = *velquor::wasm::channelResult(channel).moves;
    if (static_cast<std::size_t>(index) >= moves.size()) return nullptr;
    const std::string s =
        velquor::moveToJson(moves[static_cast<std::size_t>(index)]).dump(-1, ' ', false, velquor::Json::error_handler_t::replace);
    return velquor::wasm::copyOut(s);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
