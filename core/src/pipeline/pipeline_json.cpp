// The pipeline's records as JSON: its input, and its result without the move
// lists.
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/pipeline.h"

namespace velquor::pipeline {

using base::Json;
using base::jsNumberToString;
using interpreter::boundsToJson;
using interpreter::machineConfigFromJson;

using velquor::sync::SetmsEntry;
using velquor::sync::syncPointsToJson;

using velquor::macro::macroExtractToJson;
using velquor::macro::macroScopeFromJson;
using velquor::macro::macroValueMapFromJson;
using velquor::macro::macroValueMapToJson;

// An entry without a spindle number still gets the key `spindleN`, holding null, so a reader can
// tell it from a number without testing for the key.
Json setmsEntryToJson(const SetmsEntry& e) {
  Json j = Json::object();
  j["lineNumber"] = e.lineNumber;
  j["spindleN"] = e.spindleN ? Json(*e.spindleN) : Json(nullptr);
  return j;
}

namespace {

// Writes one channel with only the length of its move list. `c.moves` is dereferenced unchecked,
// so it must point to a list even when there are no moves; the pipeline's constructor sets the
// shared empty list for this.
Json channelToJson(const PipelineChannel& c) {
  Json j = Json::object();
  j["generation"] = c.generation;
  j["moveCount"] = c.moves->size();
  j["bounds"] = boundsToJson(c.bounds);
  Json tools = Json::array();
  for (const auto& t : c.tools) {
    Json item = Json::object();
    item["code"] = t.code;
    item["index"] = t.index;
    tools.push_back(std::move(item));
  }
  j["tools"] = std::move(tools);
  j["macroExtract"] = macroExtractToJson(c.macroExtract);
  j["macroMap"] = macroValueMapToJson(c.macroMap);
  Json r = Json::object();
  // JSON object keys are strings, so the numeric parameter keys are turned into text; the values
  // stay numbers.
  for (const auto& [n, v] : c.rParameters) r[jsNumberToString(n)] = v;
  j["rParameters"] = std::move(r);
  return j;
}

}  // namespace

Json pipelineSummaryToJson(const PipelineResult& r) {
  Json j = Json::object();
  j["twoChannel"] = r.twoChannel;
  j["k1"] = channelToJson(r.k1);
  j["k2"] = channelToJson(r.k2);
  Json setms = Json::array();
  for (const auto& e : r.setmsEntries) setms.push_back(setmsEntryToJson(e));
  j["setmsEntries"] = std::move(setms);
  j["lastSpindle"] = r.lastSpindle ? Json(*r.lastSpindle) : Json(nullptr);
  j["syncPoints"] = syncPointsToJson(r.syncPoints);
  j["viewBounds"] = boundsToJson(r.viewBounds);
  return j;
}

// Starts from a default PipelineInput and overwrites only what `j` holds, so a missing key keeps
// its default and a `j` that is not an object gives the default input. `twoChannelMoveCap` is not
// read here and keeps its default too.
PipelineInput pipelineInputFromJson(const Json& j) {
  PipelineInput in;
  if (!j.is_object()) return in;
  // A missing key and a value that is not a string both give an empty text, so {"textK1": 5} reads
  // like {}.
  auto text = [&](const char* name) -> std::string {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  in.textK1 = text("textK1");
  in.textK2 = text("textK2");
  if (auto it = j.find("config"); it != j.end()) in.config = machineConfigFromJson(*it);
  // Only a real boolean is taken: 1 or "true" leaves the default instead of being converted.
  if (auto it = j.find("optimizeMode"); it != j.end() && it->is_boolean()) in.optimizeMode = it->get<bool>();
  if (auto it = j.find("macroScope"); it != j.end()) in.macroScope = macroScopeFromJson(*it);
  if (auto it = j.find("userValuesK1"); it != j.end()) in.userValuesK1 = macroValueMapFromJson(*it);
  if (auto it = j.find("userValuesK2"); it != j.end()) in.userValuesK2 = macroValueMapFromJson(*it);
  return in;
}

}  // namespace velquor::pipeline
