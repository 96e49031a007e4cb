// Setup data as JSON records in their documented field order, and the
// readers of the records and cost inputs the window sends back.
#include <cmath>
#include <stdexcept>

#include "velquor/base/json_read.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

using base::Json;
using base::jsonField;
using base::jsonMember;
using base::jsonNumber;
using base::jsonText;
using base::readFlagField;
using base::readNumberField;
using base::readTextField;
using base::throwExpected;

namespace {

// JSON has no form for NaN or infinity, so those become null, the same as an absent value.
Json optNumber(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }

// The field has two types: the text "partial", or a flag that is true for On and false otherwise.
// toolEntryFromJson accepts the same three forms, so both must change together.
Json coolantToJson(Coolant c) {
  if (c == Coolant::Partial) return "partial";
  return c == Coolant::On;
}

// No field means no range, but a range that is there must be whole: {"min": 100} without max
// throws under the name of the outer key, not of the missing bound.
std::optional<ValueRange> readRange(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return std::nullopt;
  if (!v->is_object()) throwExpected("range", key);
  const auto lo = readNumberField(*v, "min");
  const auto hi = readNumberField(*v, "max");
  if (!lo || !hi) throwExpected("range", key);
  return ValueRange{*lo, *hi};
}

// Finite numbers only: a cleared field stored as text or null counts as empty.
std::optional<double> costNumber(const Json& j, const char* key) {
  const auto v = jsonNumber(jsonMember(j, key));
  return v && std::isfinite(*v) ? v : std::nullopt;
}

}  // namespace

Json valueRangeToJson(const std::optional<ValueRange>& r) {
  if (!r) return nullptr;
  Json j = Json::object();
  j["min"] = r->min;
  j["max"] = r->max;
  return j;
}

// Every key is written each time, with null for an absent optional, so the record's shape does not
// depend on the tool. A new field needs a line here, at its place in the order, and one in
// toolEntryFromJson.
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
  // Both branches are spelled as Json because the conditional operator needs one common type, and
  // a string and a null have none.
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
  // Starting from an explicit array makes a channel without tools come out as [] instead of null.
  // The second channel's list is written even when isDual is false.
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

// Unlike a tool entry, unset fields are left out instead of written as null. An override with
// nothing set gives {}, which costOverrideFromJson turns back into an empty one.
Json costOverrideToJson(const CostOverride& c) {
  Json j = Json::object();
  if (c.numEdges) j["numEdges"] = *c.numEdges;
  if (c.costPerInsert) j["costPerInsert"] = *c.costPerInsert;
  if (c.toolLifePerEdge) j["toolLifePerEdge"] = *c.toolLifePerEdge;
  if (c.toolLifeUnit) j["toolLifeUnit"] = *c.toolLifeUnit == ToolLifeUnit::Minutes ? "minutes" : "parts";
  return j;
}

// The strict reader: a record that is not an object, or a coolant or spindle direction of the
// wrong type, throws. Where spindleDir, coolant or opCount is absent, the default of ToolEntry
// stays.
ToolEntry toolEntryFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a tool entry");
  ToolEntry e;
  e.toolCode = readTextField(j, "toolCode");
  e.offsetNum = readTextField(j, "offsetNum");
  e.description = readTextField(j, "description");
  e.speedG96 = readRange(j, "speedG96");
  e.speedG97 = readRange(j, "speedG97");
  e.feedG98 = readRange(j, "feedG98");
  e.feedG99 = readRange(j, "feedG99");
  e.g50S = readNumberField(j, "g50S");
  e.noG50Warning = readFlagField(j, "noG50Warning");
  if (const Json* v = jsonField(j, "spindleDir")) {
    const std::string* dir = jsonText(*v);
    if (!dir) throwExpected("text", "spindleDir");
    e.spindleDir = *dir;
  }
  if (const Json* v = jsonField(j, "coolant")) {
    // A flag can mean just On or Off; Partial needs its text. Anything else, such as the number 1
    // or the text "on", throws.
    if (v->is_boolean()) e.coolant = v->get<bool>() ? Coolant::On : Coolant::Off;
    else if (v->is_string() && v->get<std::string>() == "partial") e.coolant = Coolant::Partial;
    else throw std::invalid_argument("expected true, false or \"partial\" for coolant");
  }
  e.insertPlate = readTextField(j, "insertPlate");
  e.radius = readTextField(j, "radius");
  e.rangeMinX = readNumberField(j, "rangeMinX");
  e.rangeMaxX = readNumberField(j, "rangeMaxX");
  e.rangeMinZ = readNumberField(j, "rangeMinZ");
  e.rangeMaxZ = readNumberField(j, "rangeMaxZ");
  e.estTimeMinutes = readNumberField(j, "estTimeMinutes");
  // The count arrives as a double and its fraction is cut, so 2.9 becomes 2.
  if (const auto n = readNumberField(j, "opCount")) e.opCount = static_cast<int>(*n);
  return e;
}

// The lenient reader: what it cannot use is left unset and the rest is kept. {"numEdges": 4,
// "toolLifeUnit": "hours"} gives four edges and no unit.
CostOverride costOverrideFromJson(const Json& j) {
  CostOverride c;
  if (!j.is_object()) return c;
  c.numEdges = costNumber(j, "numEdges");
  c.costPerInsert = costNumber(j, "costPerInsert");
  c.toolLifePerEdge = costNumber(j, "toolLifePerEdge");
  // The type is tested before get_ref, which throws when the value is not a string.
  if (const auto it = j.find("toolLifeUnit"); it != j.end() && it->is_string()) {
    const auto& u = it->get_ref<const std::string&>();
    if (u == "parts") c.toolLifeUnit = ToolLifeUnit::Parts;
    else if (u == "minutes") c.toolLifeUnit = ToolLifeUnit::Minutes;
  }
  return c;
}

// Entries that are not objects are skipped without an error, while an entry of {} stays in the map
// as an override with nothing set. A record that is not an object gives an empty map.
CostOverrideMap costOverrideMapFromJson(const Json& j) {
  CostOverrideMap m;
  if (!j.is_object()) return m;
  for (const auto& [key, value] : j.items())
    if (value.is_object()) m.emplace(key, costOverrideFromJson(value));
  return m;
}

}  // namespace velquor::setupsheet
