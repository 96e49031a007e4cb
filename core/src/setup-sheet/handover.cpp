// The main window's hand-over read and checked field by field, and the
// window's data and drawing derived from its text in one pass.
#include <stdexcept>
#include <string>

#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::setupsheet {

namespace {

const Json& field(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) throw std::invalid_argument(std::string("hand-over without ") + key);
  return *it;
}

std::string textField(const Json& j, const char* key) {
  const Json& v = field(j, key);
  if (!v.is_string()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a text");
  return v.get<std::string>();
}

bool flagField(const Json& j, const char* key, bool optional) {
  const auto it = j.find(key);
  if (it == j.end() && optional) return false;
  const Json& v = field(j, key);
  if (!v.is_boolean()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a flag");
  return v.get<bool>();
}

MoveList movesField(const Json& j, const char* key) {
  const Json& v = field(j, key);
  if (!v.is_array()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a list");
  for (const Json& m : v)
    if (!m.is_object()) throw std::invalid_argument(std::string("hand-over: ") + key + " holds a move that is not a record");
  return movesFromJson(v);
}

ChannelTransform transformField(const Json& j, const char* key) {
  const Json& v = field(j, key);
  const auto number = [&](const char* k) {
    const auto it = v.is_object() ? v.find(k) : v.end();
    if (!v.is_object() || it == v.end() || !it->is_number())
      throw std::invalid_argument(std::string("hand-over: ") + key + " is not a transform");
    return it->get<double>();
  };
  return {number("xSign") < 0 ? -1 : 1, number("zSign") < 0 ? -1 : 1, number("zAdd")};
}

}  // namespace

ProgramDialect dialectFields(const Json& j) {
  ProgramDialect d;
  if (const auto it = j.find("dialect"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("hand-over: dialect is not a text");
    d.name = it->get<std::string>();
  }
  if (const auto it = j.find("mitsubishiGCodeList"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) throw std::invalid_argument("hand-over: mitsubishiGCodeList is not a number");
    d.options.mitsubishiGCodeList = it->get<double>() == 2 ? 2 : 3;
  }
  return d;
}

Handover handoverFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("the hand-over is not a record");
  Handover h;
  h.rawK1 = textField(j, "rawK1");
  h.rawK2 = textField(j, "rawK2");
  h.movesK1 = movesField(j, "movesK1");
  h.movesK2 = movesField(j, "movesK2");
  h.isDual = flagField(j, "isDual", false);
  h.k1t = transformField(j, "k1t");
  h.k2t = transformField(j, "k2t");
  const Json& sp = field(j, "syncPoints");
  if (!sp.is_array()) throw std::invalid_argument("hand-over: syncPoints is not a list");
  h.syncPoints = syncPointsFromJson(sp);
  h.isOptimizeMode = flagField(j, "isOptimizeMode", true);
  h.isCostAnalysisMode = flagField(j, "isCostAnalysisMode", true);
  h.dialect = dialectFields(j);
  return h;
}

SheetView setupSheetView(std::string_view text) { return setupSheetView(handoverFromText(text)); }

SheetView setupSheetView(const Handover& h) {
  SheetView v;
  v.data = buildSetupSheetData(h.rawK1, h.rawK2, h.movesK1, h.movesK2, h.isDual, h.syncPoints, h.dialect);
  v.svg = toolpathSvg(h.movesK1, h.movesK2, h.k1t, h.k2t, h.isDual, 900, 260, false, true);
  v.isOptimizeMode = h.isOptimizeMode;
  v.isCostAnalysisMode = h.isCostAnalysisMode;
  return v;
}

Json sheetViewToJson(const SheetView& v) {
  Json j = Json::object();
  j["data"] = setupSheetDataToJson(v.data);
  j["svg"] = v.svg;
  j["isOptimizeMode"] = v.isOptimizeMode;
  j["isCostAnalysisMode"] = v.isCostAnalysisMode;
  return j;
}

}  // namespace velquor::setupsheet
