// Exports of the sync pairing, step timing and cycle time model as JSON
// calls.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "args.h"
#include "registry.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/sync/sync.h"
#include "velquor/sync/timing.h"

using velquor::base::Json;
using velquor::interpreter::MoveList;
using velquor::interpreter::moveFromJson;
using velquor::interpreter::movesFromJson;
using velquor::interpreter::movesToJson;

namespace velquor::wasm {
namespace {

using velquor::sync::SyncPoint;
using velquor::sync::SyncRef;
using velquor::sync::channelStats;
using velquor::sync::channelStatsToJson;
using velquor::sync::cuttingSpeed;
using velquor::sync::findSyncMCodes;
using velquor::sync::formatMinutes;
using velquor::sync::insertToolChangeDwells;
using velquor::sync::matchSetms;
using velquor::sync::moveLength;
using velquor::sync::moveTime;
using velquor::sync::pairSyncPoints;
using velquor::sync::parseSyncStatements;
using velquor::sync::programStats;
using velquor::sync::programStatsToJson;
using velquor::sync::stepDurationMs;
using velquor::sync::syncArguments;
using velquor::sync::syncConfigFromJson;
using velquor::sync::syncPointsFromJson;
using velquor::sync::syncPointsToJson;
using velquor::sync::syncRefToJson;
using velquor::sync::syncStatementToJson;
using velquor::sync::timePerTool;
using velquor::sync::timeUpToLine;
using velquor::sync::timingSettingsFromJson;

// An omitted move list counts as empty; any other value has to satisfy movesFromJson. The timing
// and cycle time exports that take a list read it through here.
MoveList movesArg(const Json& v) { return v.is_null() ? MoveList{} : movesFromJson(v); }

Json refsToJson(const std::vector<SyncRef>& refs) {
  Json a = Json::array();
  for (const auto& r : refs) a.push_back(syncRefToJson(r));
  return a;
}

// ---- sync ----------------------------------------------------------------

Json pairSyncPointsExport(const Json& a) {
  return syncPointsToJson(pairSyncPoints(text(arg(a, 0)), text(arg(a, 1)), syncConfigFromJson(arg(a, 2))));
}

Json parseSyncStatementsExport(const Json& a) {
  Json out = Json::array();
  for (const auto& s : parseSyncStatements(text(arg(a, 0)))) out.push_back(syncStatementToJson(s));
  return out;
}

Json findSyncMCodesExport(const Json& a) {
  return refsToJson(findSyncMCodes(text(arg(a, 0)), syncConfigFromJson(arg(a, 1))));
}

Json syncArgumentsExport(const Json& a) {
  const Json& kw = arg(a, 1);
  // An omitted keyword and an explicit null both mean WAITM.
  return syncArguments(text(arg(a, 0)), kw.is_null() ? "WAITM" : text(kw));
}

// [trimmed upper-cased line] -> {spindle: number | null} or null.
Json matchSetmsExport(const Json& a) {
  auto m = matchSetms(text(arg(a, 0)));
  // Two different nulls can come back: null alone means the line did not match, while {"spindle":
  // null} means it matched without naming a spindle.
  if (!m) return nullptr;
  Json j = Json::object();
  j["spindle"] = m->spindle ? Json(*m->spindle) : Json(nullptr);
  return j;
}

// ---- timing ----------------------------------------------------------------

Json insertToolChangeDwellsExport(const Json& a) {
  const MoveList moves = insertToolChangeDwells(movesArg(arg(a, 0)), number(arg(a, 1), 0));
  // Counted after the insertion, because the dwells can make the list longer than the one passed
  // in, and before movesToJson, because running out of memory while the JSON is built could not be
  // answered.
  checkJsonMoves(moves.size());
  return movesToJson(moves);
}

Json stepDurationMsExport(const Json& a) {
  const MoveList moves = movesArg(arg(a, 0));
  // NaN as the fallback makes a missing index fail the whole-number test below, since NaN equals
  // nothing, itself included; the answer is then 100, as for an index of 2.5.
  const double index = number(arg(a, 1), std::numeric_limits<double>::quiet_NaN());
  const double rapid = number(arg(a, 2), 15000);
  // A fractional or non-finite index names no step.
  if (!(index == std::floor(index)) || std::fabs(index) > 1e15) return 100;
  // The cast is defined only because of the test above: infinity equals its own floor and is
  // caught by the 1e15 limit, which also lies well inside the range of long long. Negative whole
  // numbers do pass, so stepDurationMs receives them as they are.
  return numberResult(stepDurationMs(moves, static_cast<long long>(index), rapid));
}

// ---- cycle time --------------------------------------------------------------

Json moveLengthExport(const Json& a) { return numberResult(moveLength(moveFromJson(arg(a, 0)))); }

Json moveTimeExport(const Json& a) {
  return numberResult(moveTime(moveFromJson(arg(a, 0)), timingSettingsFromJson(arg(a, 1))));
}

Json timeUpToLineExport(const Json& a) {
  // The line number falls back to 0 when it is omitted.
  return numberResult(timeUpToLine(movesArg(arg(a, 0)), number(arg(a, 1), 0), timingSettingsFromJson(arg(a, 2))));
}

// Entries in order of first appearance, as [code, minutes] pairs.
Json timePerToolExport(const Json& a) {
  Json out = Json::array();
  // Pairs such as [["T1", 2.5], ["T2", 0.8]] carry the order of first appearance, which a JSON
  // object keyed by code could not promise.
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
  // Declared outside the branch because programStats receives its address below.
  std::vector<SyncPoint> points;
  if (!sp.is_null()) points = syncPointsFromJson(sp);
  // Null and an empty array are not the same here: null passes no points at all (nullptr), while
  // [] passes a pointer to an empty list, so programStats can tell the two apart.
  return programStatsToJson(programStats(movesArg(arg(a, 0)), movesArg(arg(a, 1)), timingSettingsFromJson(arg(a, 2)),
                                         sp.is_null() ? nullptr : &points));
}

Json formatMinutesExport(const Json& a) {
  return formatMinutes(number(arg(a, 0)));
}

Json cuttingSpeedExport(const Json& a) {
  // The test below asks whether there is a result, not whether it is nonzero, so a speed of 0 is
  // answered as 0 and only a missing result as null.
  auto v = cuttingSpeed(optionalNumber(arg(a, 0)), optionalNumber(arg(a, 1)));
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// The strings are what callers look up, so changing one changes the module's interface, while the
// handler functions can be renamed freely.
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

}  // namespace velquor::wasm

