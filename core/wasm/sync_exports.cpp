// Exports of the sync pairing, step timing, cycle time model and macro
// variables as JSON calls.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/cycle_time.h"
#include "velquor/interpreter/macro.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/interpreter/sync.h"
#include "velquor/interpreter/timing.h"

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
  return movesToJson(insertToolChangeDwells(movesArg(arg(a, 0)), numberArg(arg(a, 1), 0)));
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
