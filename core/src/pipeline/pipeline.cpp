// The workspace's program pipeline with a cache per channel and stage: each
// stage remembers the inputs of its last result and reruns only when one of
// them changed.
#include "velquor/pipeline/pipeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/sync/timing.h"

namespace velquor {
namespace {

const SharedMoves& emptyMoves() {
  static const SharedMoves empty = std::make_shared<const MoveList>();
  return empty;
}

// What the interpreter's result depends on besides the text.
struct InterpretKey {
  bool enabled = false;
  RefOptions refs;
  std::string dialect;
  bool enableGoto = false;
  double rapidFeedRate = 15000;
  int mitsubishiGCodeList = 3;

  bool operator==(const InterpretKey& o) const {
    return enabled == o.enabled && refs.refX == o.refs.refX && refs.refZ == o.refs.refZ &&
           refs.refReturnOrder == o.refs.refReturnOrder && dialect == o.dialect && enableGoto == o.enableGoto &&
           rapidFeedRate == o.rapidFeedRate && mitsubishiGCodeList == o.mitsubishiGCodeList;
  }
};

MoveList interpretSafely(IncrementalInterpreter& interp, const std::string& text, const InterpretKey& k,
                         MoveList previous) {
  // A failure of the interpreter leaves the channel without moves; the other
  // channel and the editor stay as they are.
  try {
    InterpretSettings s{k.refs, k.dialect, k.enableGoto, k.rapidFeedRate, k.mitsubishiGCodeList};
    return interp.interpret(text, s, std::move(previous));
  } catch (...) {
    interp.reset();
    return {};
  }
}

// Arc length with the sweep from start to end angle in the move's direction,
// taken modulo a full turn; 0.01 mm for anything but a line or an arc with
// centre and radius.
double couplingLength(const Move& m) {
  if (m.type == MoveType::G0 || m.type == MoveType::G1) {
    const double dx = m.to.x - m.from.x, dz = m.to.z - m.from.z;
    return std::sqrt(dx * dx + dz * dz);
  }
  if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    const double a0 = std::atan2(m.from.x - m.center->x, m.from.z - m.center->z);
    const double a1 = std::atan2(m.to.x - m.center->x, m.to.z - m.center->z);
    double sweep = m.clockwise ? a0 - a1 : a1 - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    return *m.radius * sweep;
  }
  return 0.01;
}

struct ChannelCache {
  bool primed = false;
  std::string text;
  MacroExtract extract;
  bool rSiemens = false;
  std::map<double, double> rParameters;

  bool mapPrimed = false;
  MacroValueMap mapBase;  // assignments and user values before the conditionals
  MacroValueMap map;

  bool subPrimed = false;
  MacroValueMap subMap;
  std::string substituted;

  bool rawPrimed = false;
  InterpretKey rawKey;
  std::string rawSource;
  // The interpreted list is moved into the final list unless it is needed
  // again (K2 under a spindle selection, recoupled whenever K1's speed
  // changes); once moved it is recovered from the final list when needed.
  std::optional<MoveList> raw;
  // Runs a changed text from the change on; it holds the last interpreted
  // list's checkpoints.
  IncrementalInterpreter interpreter;
  std::uint64_t rawGeneration = 0;
  double rawMaxRpm = 0;

  bool finalPrimed = false;
  std::uint64_t finalRawGeneration = 0;
  double finalMs = 0;
  std::vector<SetmsEntry> finalEntries;
  double finalRpm = 0;
};

// The interpreted list, taken from the cache or recovered from the final list
// (the interpreted one plus the inserted dwells).
MoveList takeRaw(ChannelCache& cc, const SharedMoves& finalMoves) {
  if (cc.raw) {
    MoveList r = std::move(*cc.raw);
    cc.raw.reset();
    return r;
  }
  if (finalMoves.use_count() == 1) {
    // Nobody else holds the final list (it was made non-const, see below): its
    // moves are taken over instead of copied. The caller replaces it.
    MoveList& own = *std::const_pointer_cast<MoveList>(finalMoves);
    std::erase_if(own, [](const Move& m) { return m.isToolChangeDwell.value_or(false); });
    return std::move(own);
  }
  const MoveList& final = *finalMoves;
  MoveList back;
  back.reserve(final.size() + 1024);  // room for an edit that adds moves
  for (const Move& m : final) {
    if (!m.isToolChangeDwell.value_or(false)) back.push_back(m);
  }
  return back;
}

// The substitution of `text` given the substitution `oldSub` of `oldText`
// under the same values: only the changed lines are substituted again, since
// each line's substitution depends on that line alone.
std::string resubstitute(const std::string& oldText, const std::string& oldSub, const std::string& text,
                         const MacroValueMap& values) {
  const std::vector<std::string_view> a = splitLines(oldText), b = splitLines(text), sub = splitLines(oldSub);
  if (sub.size() != a.size()) return substituteMacroVars(text, values);
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
  std::size_t same = 0;
  while (same < a.size() - first && same < b.size() - first && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
  std::string out;
  out.reserve(oldSub.size() + text.size() - std::min(text.size(), oldText.size()) + 64);
  auto put = [&out](std::string_view line, bool sep) {
    if (sep) out.push_back('\n');
    out.append(line);
  };
  std::size_t n = 0;
  for (std::size_t i = 0; i < first; ++i) put(sub[i], n++ > 0);
  for (std::size_t i = first; i < b.size() - same; ++i) put(substituteMacroVars(b[i], values), n++ > 0);
  for (std::size_t i = a.size() - same; i < a.size(); ++i) put(sub[i], n++ > 0);
  return out;
}

struct SyncCache {
  bool primed = false;
  std::string text;
  bool siemens = false;
  double lo = 0, hi = 0;
  std::vector<SyncStatement> statements;
  std::vector<SyncRef> codes;

  void update(const std::string& t, const SyncConfig& c) {
    const bool siem = c.dialect == "siemens";
    if (primed && t == text && siem == siemens && (siem || (lo == c.rangeMin && hi == c.rangeMax))) return;
    const bool firstRun = !primed || siem != siemens;
    const bool sameRange = lo == c.rangeMin && hi == c.rangeMax;
    primed = true;
    const std::string old = std::exchange(text, t);
    siemens = siem;
    lo = c.rangeMin;
    hi = c.rangeMax;
    if (!siem && !firstRun && sameRange) {
      rescanChangedLines(old, c);
      return;
    }
    statements.clear();
    codes.clear();
    if (siem) {
      statements = parseSyncStatements(t);
    } else {
      codes = findSyncMCodes(t, c);
    }
  }

  // Each line's M code depends on that line alone: only the changed lines
  // are read again, the codes after them move with their lines.
  void rescanChangedLines(const std::string& oldText, const SyncConfig& c) {
    const std::vector<std::string_view> a = splitLines(oldText), b = splitLines(text);
    std::size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
    std::size_t same = 0;
    while (same < a.size() - first && same < b.size() - first && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
    const int oldEnd = static_cast<int>(a.size() - same), newEnd = static_cast<int>(b.size() - same);
    const int lo = static_cast<int>(first);
    std::vector<SyncRef> out;
    for (const SyncRef& r : codes) {
      if (r.lineNumber <= lo) out.push_back(r);
    }
    if (newEnd > lo) {
      const char* begin = b[first].data();
      const char* end = b[static_cast<std::size_t>(newEnd) - 1].data() + b[static_cast<std::size_t>(newEnd) - 1].size();
      for (SyncRef r : findSyncMCodes(std::string_view(begin, static_cast<std::size_t>(end - begin)), c)) {
        r.lineNumber += lo;
        out.push_back(r);
      }
    }
    for (SyncRef r : codes) {
      if (r.lineNumber > oldEnd) {
        r.lineNumber += newEnd - oldEnd;
        out.push_back(r);
      }
    }
    codes = std::move(out);
  }
};

Bounds mapped(const Bounds& b, const ChannelTransform& t) {
  Bounds m;
  if (t.xSign >= 0) {
    m.minX = b.minX;
    m.maxX = b.maxX;
  } else {
    m.minX = -b.maxX;
    m.maxX = -b.minX;
  }
  if (t.zSign >= 0) {
    m.minZ = b.minZ + t.zAdd;
    m.maxZ = b.maxZ + t.zAdd;
  } else {
    m.minZ = -b.maxZ + t.zAdd;
    m.maxZ = -b.minZ + t.zAdd;
  }
  return m;
}

MacroValueMap mapBaseOf(const MacroValueMap& own, const MacroValueMap* other, const MacroValueMap& user) {
  MacroValueMap base = own;
  if (other) {
    for (const auto& [n, v] : *other) base.emplace(n, v);
  }
  for (const auto& [n, v] : user) base[n] = v;
  return base;
}

}  // namespace

std::vector<SetmsEntry> findSetmsEntries(std::string_view text) {
  std::vector<SetmsEntry> out;
  std::size_t start = 0;
  int line = 1;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view raw = text.substr(start, nl - start);
    // Cheap test first: almost no line names a spindle.
    if (raw.find_first_of("sS") != std::string_view::npos) {
      if (auto m = matchSetms(asciiUpper(jsTrim(raw)))) out.push_back({line, m->spindle});
    }
    start = nl + 1;
    ++line;
  }
  return out;
}

double maxSpindleRpm(const MoveList& moves) {
  double r = 0;
  for (const Move& m : moves) {
    if (m.spindleRpm && *m.spindleRpm > r) r = *m.spindleRpm;
  }
  return r;
}

std::optional<MoveList> coupleSpindles(const MoveList& k2, const std::vector<SetmsEntry>& entries, double r) {
  if (entries.empty() || !(r > 0)) return std::nullopt;
  MoveList out = k2;
  for (Move& m : out) {
    auto it = std::upper_bound(entries.begin(), entries.end(), m.lineNumber,
                               [](int line, const SetmsEntry& e) { return line < e.lineNumber; });
    if (it == entries.begin()) continue;
    const SetmsEntry& e = *std::prev(it);
    if (!e.spindleN || *e.spindleN == 2) continue;
    m.spindleRpm = r;
    if (m.type == MoveType::G0 || m.type == MoveType::G4) continue;
    const double f = m.feedRate.value_or(0.2);
    const double v = m.feedMode == FeedMode::PerMin ? f : f * r;
    m.durationMs = std::max(10.0, 60000 * std::max(0.01, couplingLength(m)) / std::max(1.0, v));
  }
  return out;
}

Bounds combinedBounds(const Bounds& k1, const ChannelTransform& t1, const std::optional<Bounds>& k2,
                      const ChannelTransform& t2) {
  Bounds b = mapped(k1, t1);
  if (k2) {
    const Bounds o = mapped(*k2, t2);
    b.minX = std::min(b.minX, o.minX);
    b.maxX = std::max(b.maxX, o.maxX);
    b.minZ = std::min(b.minZ, o.minZ);
    b.maxZ = std::max(b.maxZ, o.maxZ);
  }
  return b;
}

struct ProgramPipeline::State {
  ChannelCache ch[2];
  SyncCache sync[2];
  bool setmsPrimed = false;
  std::string setmsText;
  std::vector<SetmsEntry> setmsAll;  // of the K2 text, whatever the dialect

  PipelineResult result;
  PipelineCounters counters;
};

ProgramPipeline::ProgramPipeline() : state_(std::make_unique<State>()) {
  state_->result.k1.moves = emptyMoves();
  state_->result.k2.moves = emptyMoves();
}
ProgramPipeline::~ProgramPipeline() = default;

const PipelineResult& ProgramPipeline::result() const { return state_->result; }
const PipelineCounters& ProgramPipeline::counters() const { return state_->counters; }

const PipelineResult& ProgramPipeline::run(const PipelineInput& in) {
  State& s = *state_;
  PipelineResult& out = s.result;
  const MachineConfig eff = in.optimizeMode ? optimizeModeConfig(in.config) : in.config;
  // A dialect without a second channel runs in one-channel mode whatever the
  // stored mode says (the optimise copy is always two-channel).
  const bool twoChannel =
      eff.mode == ChannelMode::TwoChannel && (in.optimizeMode || supportsTwoChannels(eff.cncDialect));
  const bool siemens = eff.cncDialect == "siemens";
  out.twoChannel = twoChannel;
  const std::string* texts[2] = {&in.textK1, &in.textK2};

  // Macro extraction and the R parameters of the panel, per text.
  bool textChanged[2];
  std::string oldTexts[2];
  for (int c = 0; c < 2; ++c) {
    ChannelCache& cc = s.ch[c];
    textChanged[c] = !cc.primed || cc.text != *texts[c];
    if (textChanged[c]) {
      cc.primed = true;
      oldTexts[c] = std::move(cc.text);
      cc.text = *texts[c];
      cc.extract = extractMacroVars(cc.text);
    }
    if (textChanged[c] || cc.rSiemens != siemens) {
      cc.rSiemens = siemens;
      cc.rParameters = siemens ? parseRParameters(cc.text) : std::map<double, double>{};
    }
  }

  // Value maps by scope: in "global" scope K2 shares K1's map.
  const bool global = in.macroScope == MacroScope::Global;
  {
    ChannelCache& k1 = s.ch[0];
    MacroValueMap base = mapBaseOf(k1.extract.assignments, global ? &s.ch[1].extract.assignments : nullptr,
                                   in.userValuesK1);
    if (!k1.mapPrimed || textChanged[0] || base != k1.mapBase) {
      k1.mapPrimed = true;
      k1.map = applyMacroConditionals(k1.text, base);
      k1.mapBase = std::move(base);
    }
    ChannelCache& k2 = s.ch[1];
    if (global) {
      k2.map = k1.map;
      k2.mapPrimed = false;  // its own base is not what the map came from
    } else {
      MacroValueMap base2 = mapBaseOf(k2.extract.assignments, nullptr, in.userValuesK2);
      if (!k2.mapPrimed || textChanged[1] || base2 != k2.mapBase) {
        k2.mapPrimed = true;
        k2.map = applyMacroConditionals(k2.text, base2);
        k2.mapBase = std::move(base2);
      }
    }
  }

  // Substitution, then interpretation of what changed.
  InterpretKey key;
  key.enabled = true;
  key.refs = refOptionsOf(eff);
  key.dialect = eff.cncDialect;
  key.enableGoto = eff.enableGoto;
  key.rapidFeedRate = eff.rapidFeedRate;
  key.mitsubishiGCodeList = eff.mitsubishiGCodeList.value_or(3);
  const PipelineChannel* finals[2] = {&out.k1, &out.k2};
  for (int c = 0; c < 2; ++c) {
    ChannelCache& cc = s.ch[c];
    if (!cc.subPrimed || textChanged[c] || cc.map != cc.subMap) {
      const bool sameValues = cc.subPrimed && cc.map == cc.subMap;
      cc.subPrimed = true;
      cc.subMap = cc.map;
      cc.substituted = sameValues && textChanged[c] && !cc.map.empty()
                           ? resubstitute(oldTexts[c], cc.substituted, cc.text, cc.map)
                           : substituteMacroVars(cc.text, cc.map);
    }
    InterpretKey k = key;
    if (c == 1 && (!twoChannel || cc.substituted.empty())) k = InterpretKey{};  // K2 is not interpreted
    if (!cc.rawPrimed || !(k == cc.rawKey) || cc.substituted != cc.rawSource) {
      const bool wasPrimed = cc.rawPrimed, wasEnabled = cc.rawKey.enabled;
      cc.rawPrimed = true;
      cc.rawKey = k;
      cc.rawSource = cc.substituted;
      if (k.enabled) {
        // The last interpreted list, when there is one, lets the run start
        // at the change.
        MoveList previous;
        if (wasPrimed && wasEnabled && cc.finalPrimed) previous = takeRaw(cc, finals[c]->moves);
        cc.raw = interpretSafely(cc.interpreter, cc.substituted, k, std::move(previous));
        ++(c == 0 ? s.counters.interpretedK1 : s.counters.interpretedK2);
        if (cc.interpreter.lastRun().reused) ++(c == 0 ? s.counters.resumedK1 : s.counters.resumedK2);
      } else {
        cc.raw = MoveList{};
      }
      cc.rawMaxRpm = maxSpindleRpm(*cc.raw);
      ++cc.rawGeneration;
    }
  }

  // Siemens spindle coupling of K2 to K1's highest programmed speed.
  if (!s.setmsPrimed || textChanged[1]) {
    s.setmsPrimed = true;
    s.setmsAll = findSetmsEntries(in.textK2);
  }
  static const std::vector<SetmsEntry> none;
  const std::vector<SetmsEntry>& entries = (siemens && !in.optimizeMode) ? s.setmsAll : none;
  out.setmsEntries = entries;
  out.lastSpindle = entries.empty() ? std::nullopt : entries.back().spindleN;

  // Coupling, tool-change dwells, then bounds and tools of the final lists.
  const double dwellMs = eff.toolChangeTimeEnabled ? 1000 * eff.toolChangeTimeSeconds : 0;
  PipelineChannel* results[2] = {&out.k1, &out.k2};
  for (int c = 0; c < 2; ++c) {
    ChannelCache& cc = s.ch[c];
    PipelineChannel& r = *results[c];
    r.macroExtract = cc.extract;
    r.macroMap = cc.map;
    r.rParameters = cc.rParameters;
    const std::vector<SetmsEntry>& own = c == 1 ? entries : none;
    const double rpm = own.empty() ? 0 : s.ch[0].rawMaxRpm;
    if (cc.finalPrimed && cc.finalRawGeneration == cc.rawGeneration && cc.finalMs == dwellMs &&
        cc.finalEntries == own && cc.finalRpm == rpm) {
      continue;
    }
    if (!cc.raw) cc.raw = takeRaw(cc, r.moves);
    MoveList base;
    if (!own.empty()) {
      ++s.counters.coupledK2;
      auto coupled = coupleSpindles(*cc.raw, own, rpm);
      base = coupled ? std::move(*coupled) : *cc.raw;
    } else {
      base = std::move(*cc.raw);
      cc.raw.reset();
    }
    cc.finalPrimed = true;
    cc.finalRawGeneration = cc.rawGeneration;
    cc.finalMs = dwellMs;
    cc.finalEntries = own;
    cc.finalRpm = rpm;
    r.moves = std::make_shared<MoveList>(insertToolChangeDwells(std::move(base), dwellMs));
    r.bounds = computeBounds(*r.moves);
    r.tools = listTools(*r.moves);
    ++r.generation;
  }

  // Sync points from the interpreter texts (not the substituted ones).
  if (twoChannel && !in.optimizeMode && supportsTwoChannels(eff.cncDialect)) {
    const SyncConfig sc{eff.cncDialect, static_cast<double>(eff.syncRange.min), static_cast<double>(eff.syncRange.max)};
    s.sync[0].update(in.textK1, sc);
    s.sync[1].update(in.textK2, sc);
    out.syncPoints = siemens ? pairSiemensStatements(s.sync[0].statements, s.sync[1].statements)
                             : pairSyncCodes(s.sync[0].codes, s.sync[1].codes);
  } else {
    out.syncPoints.clear();
  }

  const bool k2Drawn = twoChannel && !out.k2.moves->empty();
  out.viewBounds = combinedBounds(out.k1.bounds, channelTransform(eff, 1),
                                  k2Drawn ? std::optional<Bounds>(out.k2.bounds) : std::nullopt,
                                  channelTransform(eff, 2));
  return out;
}

Json setmsEntryToJson(const SetmsEntry& e) {
  Json j = Json::object();
  j["lineNumber"] = e.lineNumber;
  j["spindleN"] = e.spindleN ? Json(*e.spindleN) : Json(nullptr);
  return j;
}


namespace {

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

PipelineInput pipelineInputFromJson(const Json& j) {
  PipelineInput in;
  if (!j.is_object()) return in;
  auto text = [&](const char* name) -> std::string {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  in.textK1 = text("textK1");
  in.textK2 = text("textK2");
  if (auto it = j.find("config"); it != j.end()) in.config = machineConfigFromJson(*it);
  if (auto it = j.find("optimizeMode"); it != j.end() && it->is_boolean()) in.optimizeMode = it->get<bool>();
  if (auto it = j.find("macroScope"); it != j.end()) in.macroScope = macroScopeFromJson(*it);
  if (auto it = j.find("userValuesK1"); it != j.end()) in.userValuesK1 = macroValueMapFromJson(*it);
  if (auto it = j.find("userValuesK2"); it != j.end()) in.userValuesK2 = macroValueMapFromJson(*it);
  return in;
}

}  // namespace velquor
