// Exports of the turning cycle generator: the dialog's values turned into
// generator parameters, the generated block, the stock defaults, the corner
// check, the pass estimate and the block markers. Chains travel as the
// contour exports write them.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "registry.h"
#include "velquor/cam/cam.h"
#include "velquor/interpreter/machine_config.h"

using velquor::base::Json;
using velquor::interpreter::MachineConfig;
using velquor::interpreter::machineConfigFromJson;

namespace velquor::wasm {
namespace {

using namespace velquor::cam;
using velquor::drawing::ContourChain;
using velquor::drawing::ContourElement;
using velquor::drawing::ElementType;

// The cycle dialog's records are read loosely (a value of another type takes
// its default) and a number that is not finite goes out as null: the dialog
// passes its form state as it stands, and types its numbers number | null.
double numberOf(const Json& v, double fallback) { return v.is_number() ? v.get<double>() : fallback; }
// Unlike the reader of the same name in args.h, this one does not throw on a wrong type: a number
// sent as the text "5" gives the fallback, as does a null.
double field(const Json& o, const char* name, double fallback = 0) {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it == o.end() ? fallback : numberOf(*it, fallback);
}
// Only a real JSON boolean counts; 1 or "true" takes the fallback.
bool flag(const Json& o, const char* name, bool fallback = false) {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
// A value sent as the number 0.2 instead of the text "0.2" takes the fallback, which matters for
// paramsArg, where most fields are text.
std::string text(const Json& o, const char* name, const std::string& fallback = "") {
  if (!o.is_object()) return fallback;
  auto it = o.find(name);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An unset value and one that is not finite both go out as null, and generatorArg reads either
// back as unset.
Json optNumber(const std::optional<double>& v) { return v ? number(*v) : Json(nullptr); }

Json pointJson(drawing::ContourPoint p) {
  Json j = Json::object();
  j["z"] = number(p.z);
  j["x"] = number(p.x);
  return j;
}
// The braces fill the point by position, z before x, so this line depends on the member order of
// ContourPoint. A missing coordinate becomes 0.
drawing::ContourPoint pointArg(const Json& j) { return {field(j, "z"), field(j, "x")}; }

// The chain's structure is checked strictly, in contrast to the loose field readers: anything but
// an array of objects with type LINE or ARC throws, because a dropped or guessed element would
// change the contour. Null is an empty chain.
ContourChain chainArg(const Json& j) {
  ContourChain c;
  if (j.is_null()) return c;
  if (!j.is_array()) throw std::invalid_argument("expected a contour chain");
  for (const Json& e : j) {
    if (!e.is_object()) throw std::invalid_argument("expected a contour element");
    ContourElement el;
    el.entityIndex = static_cast<int>(field(e, "entityIndex"));
    const std::string type = text(e, "type");
    if (type != "LINE" && type != "ARC") throw std::invalid_argument("contour element without a known type");
    el.type = type == "ARC" ? ElementType::Arc : ElementType::Line;
    // A missing point is replaced by an empty object and so becomes 0, 0. That is the normal case
    // for the centre of a LINE, which chainJson does not write.
    el.start = pointArg(e.value("start", Json::object()));
    el.end = pointArg(e.value("end", Json::object()));
    el.center = pointArg(e.value("center", Json::object()));
    el.radius = field(e, "radius");
    el.acw = flag(e, "acw", true);
    c.push_back(el);
  }
  return c;
}
Json chainJson(const ContourChain& c) {
  Json a = Json::array();
  for (const ContourElement& e : c) {
    Json j = Json::object();
    j["entityIndex"] = e.entityIndex;
    j["type"] = e.type == ElementType::Arc ? "ARC" : "LINE";
    j["start"] = pointJson(e.start);
    j["end"] = pointJson(e.end);
    // A LINE goes out without these three fields; chainArg then reads them back as a centre of 0,
    // 0, a radius of 0 and acw true.
    if (e.type == ElementType::Arc) {
      j["center"] = pointJson(e.center);
      j["radius"] = number(e.radius);
      j["acw"] = e.acw;
    }
    a.push_back(j);
  }
  return a;
}

// Copies the dialog's form state, leaving the numeric entries as text for camGeneratorParams.
// Passing a field's own current value as the fallback keeps the default set by CamParams, so those
// defaults are not repeated here. An argument that is no object gives default values throughout,
// without an error.
CamParams paramsArg(const Json& o) {
  CamParams p;
  p.camMode = text(o, "camMode", p.camMode);
  p.contourSide = text(o, "contourSide", p.contourSide);
  p.direction = text(o, "direction", p.direction);
  p.reverseDir = flag(o, "reverseDir");
  p.stockXDia = text(o, "stockXDia");
  p.stockZ = text(o, "stockZ");
  p.doc = text(o, "doc", p.doc);
  p.docStrategy = text(o, "docStrategy", p.docStrategy);
  p.noseRadius = text(o, "noseRadius", p.noseRadius);
  p.feedrate = text(o, "feedrate", p.feedrate);
  p.finalFeedSame = flag(o, "finalFeedSame", true);
  p.finalFeedrate = text(o, "finalFeedrate", p.finalFeedrate);
  p.feedUnit = text(o, "feedUnit", p.feedUnit);
  // Only exactly 2 selects two decimals; 0, 2.5, 4 or a text all give 3.
  p.decimals = field(o, "decimals", 3) == 2 ? 2 : 3;
  p.xAllow = text(o, "xAllow", p.xAllow);
  p.zAllow = text(o, "zAllow", p.zAllow);
  p.zClearance = text(o, "zClearance", p.zClearance);
  p.xClearance = text(o, "xClearance", p.xClearance);
  p.angledEntry = flag(o, "angledEntry");
  p.entryAngle = text(o, "entryAngle", p.entryAngle);
  p.entryFeedrate = text(o, "entryFeedrate");
  p.uRetract = text(o, "uRetract", p.uRetract);
  p.wRetract = text(o, "wRetract", p.wRetract);
  // The range is tested on the double, before the cast, so a huge value never reaches the
  // conversion. For example 2.7 is cut to 2, while 0, 8.5 and 9 all give 3.
  const double tip = field(o, "tipCode", 3);
  p.tipCode = tip >= 1 && tip <= 8 ? static_cast<int>(tip) : 3;
  p.compMode = text(o, "compMode", p.compMode);
  p.compScope = text(o, "compScope", p.compScope);
  p.finalPassXOffset = text(o, "finalPassXOffset", p.finalPassXOffset);
  p.finalPassZOffset = text(o, "finalPassZOffset", p.finalPassZOffset);
  p.finishPassReverse = flag(o, "finishPassReverse");
  p.allowRadialGrooving = flag(o, "allowRadialGrooving");
  p.allowAxialGrooving = flag(o, "allowAxialGrooving");
  return p;
}

// Writes the two-way switches as words, and generatorArg compares against the same words, so the
// record can go out to the page and come back into the generator. A word or field name changed
// here must change there too.
Json generatorJson(const CamGeneratorParams& g) {
  Json j = Json::object();
  j["direction"] = g.directionX ? "X" : "Z";
  j["reverseDir"] = g.reverseDir;
  j["feedUnit"] = g.feedPerMinute ? "mm/min" : "mm/rev";
  j["decimals"] = g.decimals;
  j["tipCode"] = g.tipCode;
  j["compMode"] = g.controllerComp ? "G41G42" : "G40";
  j["compScope"] = g.compAll ? "all" : "finishing";
  j["contourSide"] = g.isID ? "ID" : "OD";
  j["docStrategy"] = g.evenDoc ? "even" : "constant";
  j["allowRadialGrooving"] = g.allowRadialGrooving;
  j["allowAxialGrooving"] = g.allowAxialGrooving;
  j["angledEntry"] = g.angledEntry;
  j["channel"] = g.channel;
  j["stockX"] = number(g.stockX);
  j["stockZ"] = number(g.stockZ);
  j["depthOfCut"] = number(g.depthOfCut);
  j["toolNoseRadius"] = number(g.toolNoseRadius);
  j["xAllowance"] = number(g.xAllowance);
  j["zAllowance"] = number(g.zAllowance);
  j["finalPassXOffset"] = number(g.finalPassXOffset);
  j["finalPassZOffset"] = number(g.finalPassZOffset);
  j["feedrate"] = number(g.feedrate);
  j["finalFeedrate"] = optNumber(g.finalFeedrate);
  j["uRetract"] = number(g.uRetract);
  j["wRetract"] = number(g.wRetract);
  j["zClearance"] = number(g.zClearance);
  j["xClearance"] = number(g.xClearance);
  j["entryAngle"] = number(g.entryAngle);
  j["entryFeedrate"] = optNumber(g.entryFeedrate);
  j["includeFinalPass"] = g.includeFinalPass;
  j["finalPassOnly"] = g.finalPassOnly;
  j["finishPassReverse"] = g.finishPassReverse;
  j["stockContour"] = g.stockContour ? chainJson(*g.stockContour) : Json(nullptr);
  j["xSign"] = g.xSign;
  j["zSign"] = g.zSign;
  j["cncDialect"] = g.cncDialect;
  return j;
}
// Reads the record generatorJson writes. A value that is no object throws here, whereas paramsArg
// would fall back to defaults, but the single fields are still read loosely.
CamGeneratorParams generatorArg(const Json& o) {
  if (!o.is_object()) throw std::invalid_argument("expected generator parameters");
  CamGeneratorParams g;
  // Each switch is compared with one word and anything else selects the other side: a missing or
  // misspelt direction means Z, and a missing compMode means G40.
  g.directionX = text(o, "direction") == "X";
  g.reverseDir = flag(o, "reverseDir");
  g.feedPerMinute = text(o, "feedUnit") == "mm/min";
  g.decimals = field(o, "decimals", 3) == 2 ? 2 : 3;
  g.tipCode = static_cast<int>(field(o, "tipCode", 3));
  g.controllerComp = text(o, "compMode") == "G41G42";
  g.compAll = text(o, "compScope") == "all";
  g.isID = text(o, "contourSide") == "ID";
  g.evenDoc = text(o, "docStrategy") == "even";
  g.allowRadialGrooving = flag(o, "allowRadialGrooving");
  g.allowAxialGrooving = flag(o, "allowAxialGrooving");
  g.angledEntry = flag(o, "angledEntry");
  g.channel = static_cast<int>(field(o, "channel", 1));
  g.stockX = field(o, "stockX");
  g.stockZ = field(o, "stockZ");
  g.depthOfCut = field(o, "depthOfCut");
  g.toolNoseRadius = field(o, "toolNoseRadius");
  g.xAllowance = field(o, "xAllowance");
  g.zAllowance = field(o, "zAllowance");
  g.finalPassXOffset = field(o, "finalPassXOffset");
  g.finalPassZOffset = field(o, "finalPassZOffset");
  // A number that went out as null because it was not finite returns as the default given here, so
  // such a feedrate comes back as 0.2 and such a stockX as 0.
  g.feedrate = field(o, "feedrate", 0.2);
  // The optional feeds stay unset unless a number is present; field() would have to invent a value
  // for them. The contains test must come first, because the library does not allow operator[] on
  // a const object for a key it lacks.
  if (o.contains("finalFeedrate") && o["finalFeedrate"].is_number()) g.finalFeedrate = o["finalFeedrate"].get<double>();
  g.uRetract = field(o, "uRetract", 1);
  g.wRetract = field(o, "wRetract", 1);
  g.zClearance = field(o, "zClearance", 2);
  g.xClearance = field(o, "xClearance", 1);
  g.entryAngle = field(o, "entryAngle", 45);
  if (o.contains("entryFeedrate") && o["entryFeedrate"].is_number()) g.entryFeedrate = o["entryFeedrate"].get<double>();
  g.includeFinalPass = flag(o, "includeFinalPass", true);
  g.finalPassOnly = flag(o, "finalPassOnly");
  g.finishPassReverse = flag(o, "finishPassReverse");
  // An empty array leaves the stock contour unset, the same as null, so a contour that is set has
  // at least one element.
  if (o.contains("stockContour") && o["stockContour"].is_array()) {
    auto c = chainArg(o["stockContour"]);
    if (!c.empty()) g.stockContour = std::move(c);
  }
  // The signs are reduced to exactly -1 or 1: -0.5 gives -1, while 0 and a missing value give 1.
  g.xSign = field(o, "xSign", 1) < 0 ? -1 : 1;
  g.zSign = field(o, "zSign", 1) < 0 ? -1 : 1;
  g.cncDialect = text(o, "cncDialect", "fanuc");
  return g;
}

// Two kinds of absence stay apart: no block at all is a null reply, while a block without an id is
// a record whose id is null.
Json rangeJson(const std::optional<CamBlockRange>& r) {
  if (!r) return Json(nullptr);
  Json j = Json::object();
  j["id"] = r->id ? Json(*r->id) : Json(nullptr);
  j["startLine"] = r->startLine;
  j["endLine"] = r->endLine;
  return j;
}

// [CamParams, channel, MachineConfig or null, rest-stock chain or null] -> generator parameters
Json camGeneratorParamsExport(const Json& a) {
  // The configuration and the stock chain are held in locals because camGeneratorParams takes them
  // by pointer, and they must live until the call returns. An argument that is no object leaves
  // the configuration empty and passes a null pointer.
  std::optional<MachineConfig> config;
  if (arg(a, 2).is_object()) config = machineConfigFromJson(arg(a, 2));
  // A missing chain and an empty one both end up as a null pointer below.
  const ContourChain stock = chainArg(arg(a, 3));
  return generatorJson(camGeneratorParams(paramsArg(arg(a, 0)), static_cast<int>(numberOf(arg(a, 1), 1)),
                                          config ? &*config : nullptr, stock.empty() ? nullptr : &stock));
}
// [chain, generator parameters] -> {gcode, passCount, warnings}
Json generateTurningCycleExport(const Json& a) {
  // Both readers throw on a malformed chain or a missing parameter record, which vq_call turns
  // into an error reply, so the generator never starts on half-read input.
  const CamResult r = generateTurningCycle(chainArg(arg(a, 0)), generatorArg(arg(a, 1)));
  Json j = Json::object();
  j["gcode"] = r.gcode;
  j["passCount"] = r.passCount;
  j["warnings"] = r.warnings;
  return j;
}
// [chain, side] -> {xDia, z, chuckZ}
Json defaultStockExport(const Json& a) {
  // A side that is no text counts as "OD"; any text is passed on as it stands.
  const DefaultStock d = defaultStock(chainArg(arg(a, 0)), arg(a, 1).is_string() ? arg(a, 1).get<std::string>() : "OD");
  Json j = Json::object();
  j["xDia"] = d.xDia;
  j["z"] = d.z;
  j["chuckZ"] = d.chuckZ;
  return j;
}
// [chain, nose radius, side] -> {errors, warnings}
Json cornerCheckExport(const Json& a) {
  // Only the exact text "ID" sets the last argument; a missing side or any other word is treated
  // like "OD". A nose radius that is no number counts as 0.
  const CornerCheck c = cornerCheck(chainArg(arg(a, 0)), numberOf(arg(a, 1), 0),
                                    arg(a, 2).is_string() && arg(a, 2).get<std::string>() == "ID");
  // Errors and warnings are lists of the same finding type, so one writer gives both the same
  // fields.
  auto list = [](const std::vector<CornerFinding>& v) {
    Json out = Json::array();
    for (const CornerFinding& f : v) {
      Json j = Json::object();
      j["entityIndex"] = f.entityIndex;
      j["radius"] = number(f.radius);
      j["noseRadius"] = number(f.noseRadius);
      j["compensated"] = number(f.compensated);
      out.push_back(j);
    }
    return out;
  };
  Json j = Json::object();
  j["errors"] = list(c.errors);
  j["warnings"] = list(c.warnings);
  return j;
}
// [chain, generator parameters] -> number
Json estimatePassesExport(const Json& a) { return estimatePasses(chainArg(arg(a, 0)), generatorArg(arg(a, 1))); }
// [text, text] -> text. An argument of any other type goes in as an empty text and raises no
// error.
Json wrapCamBlockExport(const Json& a) {
  return wrapCamBlock(arg(a, 0).is_string() ? arg(a, 0).get<std::string>() : "",
                      arg(a, 1).is_string() ? arg(a, 1).get<std::string>() : "");
}
// [text, 1-based line] -> {id, startLine, endLine} or null
Json camBlockAtLineExport(const Json& a) {
  // A line that is no number becomes 0, which is no line in a 1-based count.
  return rangeJson(camBlockAtLine(arg(a, 0).is_string() ? arg(a, 0).get<std::string>() : "",
                                  static_cast<int>(numberOf(arg(a, 1), 0))));
}
// [text, id] -> the same record or null as camBlockAtLine gives, since both go through rangeJson.
Json camBlockByIdExport(const Json& a) {
  return rangeJson(camBlockById(arg(a, 0).is_string() ? arg(a, 0).get<std::string>() : "",
                                arg(a, 1).is_string() ? arg(a, 1).get<std::string>() : ""));
}
// [text, {startLine, endLine} or null, block] -> text
Json spliceCamBlockExport(const Json& a) {
  // Stays empty when the second argument is no object, and the splice then gets no range.
  // Otherwise the range is rebuilt from its two line numbers alone, so a record from
  // camBlockAtLine or camBlockById can be handed back as it is and its id is ignored. A missing
  // line number is read as 0.
  std::optional<CamBlockRange> r;
  if (arg(a, 1).is_object())
    r = CamBlockRange{std::nullopt, static_cast<int>(field(arg(a, 1), "startLine")),
                      static_cast<int>(field(arg(a, 1), "endLine"))};
  return spliceCamBlock(arg(a, 0).is_string() ? arg(a, 0).get<std::string>() : "", r,
                        arg(a, 2).is_string() ? arg(a, 2).get<std::string>() : "");
}

}  // namespace

// Callers reach the functions by these names through vq_call. They must be unique across the whole
// module, because one name registered twice makes every call answer with an error.
VQ_EXPORT("camGeneratorParams", camGeneratorParamsExport);
VQ_EXPORT("generateTurningCycle", generateTurningCycleExport);
VQ_EXPORT("defaultStock", defaultStockExport);
VQ_EXPORT("cornerCheck", cornerCheckExport);
VQ_EXPORT("estimatePasses", estimatePassesExport);
VQ_EXPORT("wrapCamBlock", wrapCamBlockExport);
VQ_EXPORT("camBlockAtLine", camBlockAtLineExport);
VQ_EXPORT("camBlockById", camBlockByIdExport);
VQ_EXPORT("spliceCamBlock", spliceCamBlockExport);

}  // namespace velquor::wasm
