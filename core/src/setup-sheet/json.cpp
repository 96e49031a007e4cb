// Setup data as JSON records in their documented field order, and the
// readers of the records and cost inputs the window sends back.
#include <cmath>
#include <stdexcept>

#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

namespace {

Json optNumber(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }

Json coolantToJson(Coolant c) {
  if (c == Coolant::Partial) return "partial";
  return c == Coolant::On;
}

std::optional<double> readOptNumber(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(std::string("expected a number for ") + key);
  return it->get<double>();
}

std::string readText(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string("expected a text for ") + key);
  return it->get<std::string>();
}

std::optional<ValueRange> readRange(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw std::invalid_argument(std::string("expected a range for ") + key);
  const auto lo = readOptNumber(*it, "min");
  const auto hi = readOptNumber(*it, "max");
  if (!lo || !hi) throw std::invalid_argument(std::string("expected a range for ") + key);
  return ValueRange{*lo, *hi};
}

// Finite numbers only: a cleared field stored as text or null counts as empty.
std::optional<double> costNumber(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

Json valueRangeToJson(const std::optional<ValueRange>& r) {
  if (!r) return nullptr;
  Json j = Json::object();
  j["min"] = r->min;
  j["max"] = r->max;
  return j;
}

Json toolEntryToJson(const ToolEntry& e) {
  Json j = Json::object();
  j["toolCode"] = e.toolCode;
  j["offsetNum"] = e.offsetNum;
  j["description"] = e.description;
  j["speedG96"] = valueRangeToJson(e.speedG96);
  j["speedG97"] = valueRangeToJson(e.speedG97);
  j["feedG98"] = valueRangeToJson(e.feedG98);
  j["feedG99"] = valueRangeToJson(e.feedG99);
  j["g50S"] = optNumber(e.g50S);
  j["noG50Warning"] = e.noG50Warning;
  j["spindleDir"] = e.spindleDir ? Json(*e.spindleDir) : Json(nullptr);
  j["coolant"] = coolantToJson(e.coolant);
  j["insertPlate"] = e.insertPlate;
  j["radius"] = e.radius;
  j["rangeMinX"] = optNumber(e.rangeMinX);
  j["rangeMaxX"] = optNumber(e.rangeMaxX);
  j["rangeMinZ"] = optNumber(e.rangeMinZ);
  j["rangeMaxZ"] = optNumber(e.rangeMaxZ);
  j["estTimeMinutes"] = optNumber(e.estTimeMinutes);
  j["opCount"] = e.opCount;
  return j;
}

Json setupSheetDataToJson(const SetupSheetData& d) {
  Json j = Json::object();
  j["programName"] = d.programName;
  Json a = Json::array();
  for (const auto& e : d.ch1Tools) a.push_back(toolEntryToJson(e));
  j["ch1Tools"] = std::move(a);
  Json b = Json::array();
  for (const auto& e : d.ch2Tools) b.push_back(toolEntryToJson(e));
  j["ch2Tools"] = std::move(b);
  j["isDual"] = d.isDual;
  j["stats"] = programStatsToJson(d.stats);
  return j;
}

Json costOverrideToJson(const CostOverride& c) {
  Json j = Json::object();
  if (c.numEdges) j["numEdges"] = *c.numEdges;
  if (c.costPerInsert) j["costPerInsert"] = *c.costPerInsert;
  if (c.toolLifePerEdge) j["toolLifePerEdge"] = *c.toolLifePerEdge;
  if (c.toolLifeUnit) j["toolLifeUnit"] = *c.toolLifeUnit == ToolLifeUnit::Minutes ? "minutes" : "parts";
  return j;
}

ToolEntry toolEntryFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a tool entry");
  ToolEntry e;
  e.toolCode = readText(j, "toolCode");
  e.offsetNum = readText(j, "offsetNum");
  e.description = readText(j, "description");
  e.speedG96 = readRange(j, "speedG96");
  e.speedG97 = readRange(j, "speedG97");
  e.feedG98 = readRange(j, "feedG98");
  e.feedG99 = readRange(j, "feedG99");
  e.g50S = readOptNumber(j, "g50S");
  if (const auto it = j.find("noG50Warning"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) throw std::invalid_argument("expected a flag for noG50Warning");
    e.noG50Warning = it->get<bool>();
  }
  if (const auto it = j.find("spindleDir"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("expected a text for spindleDir");
    e.spindleDir = it->get<std::string>();
  }
  if (const auto it = j.find("coolant"); it != j.end() && !it->is_null()) {
    if (it->is_boolean()) e.coolant = it->get<bool>() ? Coolant::On : Coolant::Off;
    else if (it->is_string() && it->get<std::string>() == "partial") e.coolant = Coolant::Partial;
    else throw std::invalid_argument("expected true, false or \"partial\" for coolant");
  }
  e.insertPlate = readText(j, "insertPlate");
  e.radius = readText(j, "radius");
  e.rangeMinX = readOptNumber(j, "rangeMinX");
  e.rangeMaxX = readOptNumber(j, "rangeMaxX");
  e.rangeMinZ = readOptNumber(j, "rangeMinZ");
  e.rangeMaxZ = readOptNumber(j, "rangeMaxZ");
  e.estTimeMinutes = readOptNumber(j, "estTimeMinutes");
  if (const auto n = readOptNumber(j, "opCount")) e.opCount = static_cast<int>(*n);
  return e;
}

CostOverride costOverrideFromJson(const Json& j) {
  CostOverride c;
  if (!j.is_object()) return c;
  c.numEdges = costNumber(j, "numEdges");
  c.costPerInsert = costNumber(j, "costPerInsert");
  c.toolLifePerEdge = costNumber(j, "toolLifePerEdge");
  if (const auto it = j.find("toolLifeUnit"); it != j.end() && it->is_string()) {
    const auto& u = it->get_ref<const std::string&>();
    if (u == "parts") c.toolLifeUnit = ToolLifeUnit::Parts;
    else if (u == "minutes") c.toolLifeUnit = ToolLifeUnit::Minutes;
  }
  return c;
}

CostOverrideMap costOverrideMapFromJson(const Json& j) {
  CostOverrideMap m;
  if (!j.is_object()) return m;
  for (const auto& [key, value] : j.items())
    if (value.is_object()) m.emplace(key, costOverrideFromJson(value));
  return m;
}

}  // namespace velquor::setupsheet
