// Machine configuration defaults, presets, channel transform and the
// defensive reading of what the documents stored.
#include "velquor/interpreter/machine_config.h"

#include <cmath>

#include "velquor/base/jsnum.h"

namespace velquor::interpreter {

using base::Json;
using base::jsTrim;
using base::parseOutsideJson;

// Holds the defaults, presets and coordinate transforms of a machine configuration and turns it
// into JSON and back. Reading is tolerant: it starts from DEFAULT_MACHINE_CONFIG and replaces a
// field only when the stored value has a usable type, so a damaged document still yields a
// complete configuration. Stored text passes through parseStored first, then
// machineConfigFromJson, which hands each channel to channelFromJson. Writers and readers rely on
// the same key names and direction strings, so both sides must change together.
const MachineConfig DEFAULT_MACHINE_CONFIG{};

namespace {

MachineConfig presetConfig(XDirection k2x, ZDirection k2z, double k2Offset, SyncRange sync) {
  MachineConfig c;
  // K2's offset is set even when it is 0, so channelToJson writes a zOffset key for K2 in these
  // presets.
  c.k2 = {k2x, k2z, k2Offset};
  c.syncRange = sync;
  // With the list cleared, the preset's JSON has no mitsubishiGCodeList key; reading that JSON
  // back gives 3.
  c.mitsubishiGCodeList.reset();
  return c;
}

// machineConfigFromJson compares against these exact strings; with a changed spelling,
// configurations already stored would fall back to the default mode.
const char* modeName(ChannelMode m) { return m == ChannelMode::OneChannel ? "1-channel" : "2-channel"; }
const char* xName(XDirection d) { return d == XDirection::TopDown ? "top-down" : "bottom-up"; }
const char* zName(ZDirection d) { return d == ZDirection::Normal ? "normal" : "mirrored"; }

Json channelToJson(const ChannelConfig& c) {
  Json j = Json::object();
  j["xDirection"] = xName(c.xDirection);
  j["zDirection"] = zName(c.zDirection);
  // An absent offset stays absent in the JSON, distinct from a stored 0, although channelTransform
  // treats both as 0 for K2.
  if (c.zOffset) j["zOffset"] = *c.zOffset;
  return j;
}

// The result points into j, so it must not outlive j or a change to it. A non-object and a missing
// key both give null.
const Json* member(const Json& j, const char* name) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

// Only a real JSON boolean replaces out; 1 or "true" leaves the caller's value in place.
void readBool(const Json& j, const char* name, bool& out) {
  if (const Json* v = member(j, name); v && v->is_boolean()) out = v->get<bool>();
}
void readNumber(const Json& j, const char* name, double& out) {
  if (const Json* v = member(j, name); v && v->is_number()) {
    double d = v->get<double>();
    if (std::isfinite(d)) out = d;
  }
}
void readInt(const Json& j, const char* name, int& out) {
  if (const Json* v = member(j, name); v && v->is_number()) {
    double d = v->get<double>();
    // The range is checked before the cast because converting a double that does not fit into int
    // is undefined. 100.0 is taken as 100, while 100.5 or 3e9 keeps the old value.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 2147483647.0) out = static_cast<int>(d);
  }
}
std::optional<std::string> readText(const Json& j, const char* name) {
  if (const Json* v = member(j, name); v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// The channel passed in supplies the value of each field the JSON lacks or spells wrongly. A null
// pointer is fine, so the result of member can be handed over directly.
ChannelConfig channelFromJson(const Json* j, ChannelConfig c) {
  if (!j || !j->is_object()) return c;
  if (auto s = readText(*j, "xDirection")) {
    if (*s == "top-down") c.xDirection = XDirection::TopDown;
    else if (*s == "bottom-up") c.xDirection = XDirection::BottomUp;
  }
  if (auto s = readText(*j, "zDirection")) {
    if (*s == "normal") c.zDirection = ZDirection::Normal;
    else if (*s == "mirrored") c.zDirection = ZDirection::Mirrored;
  }
  if (const Json* v = member(*j, "zOffset"); v && v->is_number() && std::isfinite(v->get<double>()))
    c.zOffset = v->get<double>();
  return c;
}

}  // namespace

const std::vector<MachinePreset>& SYSTEM_PRESETS() {
  // The list is built on the first call and shared by later ones, so references to its entries
  // stay valid until the program ends.
  static const std::vector<MachinePreset> presets = [] {
    std::vector<MachinePreset> p;
    p.push_back({"lr-turret", "Ľ+P revolver", "DMG CTX, Mazak Integrex — oba revolery nad osou, K2 posunutý v Z",
                 presetConfig(XDirection::TopDown, ZDirection::Normal, 0, {100, 199})});
    p.push_back({"hs-turret", "H+S revolver", "Doosan Puma TT, Nakamura — K1 hore, K2 dole (zrkadlený X)",
                 presetConfig(XDirection::BottomUp, ZDirection::Normal, 0, {100, 199})});
    p.push_back({"doosan-puma-mx", "Doosan Puma MX (Fanuc 31i-A5)",
                 "Upper (B-os hlava) + Lower (revolver) — Wait Code sync M900–M999 namiesto štandardných M100–M199",
                 presetConfig(XDirection::BottomUp, ZDirection::Normal, 0, {900, 999})});
    p.push_back({"subspindle", "Protivreteno", "K2 pracuje opačným smerom v Z, so Z offsetom",
                 presetConfig(XDirection::TopDown, ZDirection::Mirrored, 150, {100, 199})});
    // Takes the defaults whole, without presetConfig, so its mitsubishiGCodeList is not cleared as
    // it is in the other presets.
    p.push_back({"custom", "Vlastné", "Ručné nastavenie všetkých parametrov", DEFAULT_MACHINE_CONFIG});
    return p;
  }();
  return presets;
}

// No dialect counts as capable of two channels. The comparison is exact, so "Fanuc" with a capital
// gives false.
bool supportsTwoChannels(std::optional<std::string_view> dialect) {
  if (!dialect) return true;
  return *dialect == "fanuc" || *dialect == "siemens" || *dialect == "mitsubishi";
}

ChannelTransform channelTransform(const MachineConfig& config, int channel) {
  // Any channel number other than 1 selects K2. For K2 of the "subspindle" preset the result is
  // xSign 1, zSign -1 and zAdd 150.
  const ChannelConfig& c = channel == 1 ? config.k1 : config.k2;
  ChannelTransform t;
  t.xSign = c.xDirection == XDirection::TopDown ? 1 : -1;
  t.zSign = c.zDirection == ZDirection::Normal ? 1 : -1;
  // An offset stored on K1 is ignored here; only K2 is shifted.
  t.zAdd = channel == 1 ? 0 : config.k2.zOffset.value_or(0);
  return t;
}

MachineConfig optimizeModeConfig(const MachineConfig& config) {
  // Works on a copy, so the caller's configuration is untouched, and K2's offset, the sync range
  // and the remaining settings carry over.
  MachineConfig c = config;
  c.mode = ChannelMode::TwoChannel;
  c.k1.xDirection = XDirection::TopDown;
  c.k1.zDirection = ZDirection::Normal;
  c.k2.xDirection = XDirection::TopDown;
  c.k2.zDirection = ZDirection::Mirrored;
  return c;
}

RefOptions refOptionsOf(const MachineConfig& config) {
  RefOptions r;
  // Without useRefPoints the stored refX and refZ are not passed on and RefOptions keeps its own
  // initial values; the return order is passed on either way.
  if (config.useRefPoints) {
    r.refX = config.refX;
    r.refZ = config.refZ;
  }
  r.refReturnOrder = config.refReturnOrder;
  return r;
}

Json machineConfigToJson(const MachineConfig& c) {
  Json j = Json::object();
  j["mode"] = modeName(c.mode);
  j["cncDialect"] = c.cncDialect;
  j["k1"] = channelToJson(c.k1);
  j["k2"] = channelToJson(c.k2);
  // A brace list made only of pairs that begin with a string becomes a JSON object, not an array.
  j["syncRange"] = Json{{"min", c.syncRange.min}, {"max", c.syncRange.max}};
  j["useRefPoints"] = c.useRefPoints;
  j["refX"] = c.refX;
  j["refZ"] = c.refZ;
  j["refReturnOrder"] = std::string(refReturnOrderName(c.refReturnOrder));
  j["toolChangeTimeEnabled"] = c.toolChangeTimeEnabled;
  j["toolChangeTimeSeconds"] = c.toolChangeTimeSeconds;
  j["enableGoto"] = c.enableGoto;
  j["rapidFeedRate"] = c.rapidFeedRate;
  if (c.mitsubishiGCodeList) j["mitsubishiGCodeList"] = *c.mitsubishiGCodeList;
  return j;
}

Json channelTransformToJson(const ChannelTransform& t) {
  Json j = Json::object();
  j["xSign"] = t.xSign;
  j["zSign"] = t.zSign;
  j["zAdd"] = t.zAdd;
  return j;
}

Json machinePresetToJson(const MachinePreset& p) {
  Json j = Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["description"] = p.description;
  j["config"] = machineConfigToJson(p.config);
  return j;
}

// readSavedMachines requires these four keys and drops an entry that lacks one, so a renamed key
// would lose machines already saved.
Json savedMachineToJson(const SavedMachine& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["name"] = m.name;
  j["config"] = machineConfigToJson(m.config);
  j["createdAt"] = m.createdAt;
  return j;
}

MachineConfig machineConfigFromJson(const Json& j) {
  MachineConfig c = DEFAULT_MACHINE_CONFIG;
  if (!j.is_object()) return c;
  if (auto s = readText(j, "mode")) {
    if (*s == "1-channel") c.mode = ChannelMode::OneChannel;
    else if (*s == "2-channel") c.mode = ChannelMode::TwoChannel;
  }
  if (auto s = readText(j, "cncDialect")) c.cncDialect = *s;
  c.k1 = channelFromJson(member(j, "k1"), c.k1);
  c.k2 = channelFromJson(member(j, "k2"), c.k2);
  if (const Json* r = member(j, "syncRange"); r && r->is_object()) {
    readInt(*r, "min", c.syncRange.min);
    readInt(*r, "max", c.syncRange.max);
  }
  readBool(j, "useRefPoints", c.useRefPoints);
  readNumber(j, "refX", c.refX);
  readNumber(j, "refZ", c.refZ);
  if (auto s = readText(j, "refReturnOrder"))
    if (auto o = parseRefReturnOrder(*s)) c.refReturnOrder = *o;
  readBool(j, "toolChangeTimeEnabled", c.toolChangeTimeEnabled);
  readNumber(j, "toolChangeTimeSeconds", c.toolChangeTimeSeconds);
  readBool(j, "enableGoto", c.enableGoto);
  readNumber(j, "rapidFeedRate", c.rapidFeedRate);
  int list = 3;
  readInt(j, "mitsubishiGCodeList", list);
  // Anything but a stored 2 ends as 3, be it missing, 2.5 or 7, so a configuration read from an
  // object always holds a list number.
  c.mitsubishiGCodeList = (list == 2) ? 2 : 3;
  return c;
}

namespace {

std::optional<Json> parseStored(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Json j = parseOutsideJson(text);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

// No result means the text was empty, unparsable or not an object. An object with bad fields still
// counts: "{}" gives the full defaults.
std::optional<MachineConfig> readLastConfig(std::string_view storedText) {
  auto j = parseStored(storedText);
  if (!j || !j->is_object()) return std::nullopt;
  return machineConfigFromJson(*j);
}

std::vector<SavedMachine> readSavedMachines(std::string_view storedText) {
  std::vector<SavedMachine> out;
  auto j = parseStored(storedText);
  if (!j || !j->is_array()) return out;
  for (const Json& e : *j) {
    // A bad entry is skipped by itself; the good ones around it are kept in their stored order.
    if (!e.is_object()) continue;
    auto id = readText(e, "id");
    auto name = readText(e, "name");
    auto createdAt = readText(e, "createdAt");
    const Json* config = member(e, "config");
    // The tests run left to right, so name and config are checked for presence before they are
    // dereferenced. A name of blanks drops the entry, but a kept name is stored untrimmed.
    if (!id || !name || jsTrim(*name).empty() || !createdAt || !config || !config->is_object()) continue;
    out.push_back({*id, *name, machineConfigFromJson(*config), *createdAt});
  }
  return out;
}

}  // namespace velquor::interpreter
