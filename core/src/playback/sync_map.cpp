// Where each channel meets its synchronisation entries, and the loop bounds.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "velquor/base/jsnum.h"
#include "velquor/playback/playback.h"

namespace velquor::playback {

using base::Json;
using base::jsNumberToString;
using base::jsParseInt;
using interpreter::Move;
using interpreter::MoveList;

using velquor::sync::SyncPoint;
using velquor::sync::SyncRef;
using velquor::sync::SyncSideType;
using velquor::sync::SyncStatement;
using velquor::sync::SyncStatementType;
using velquor::sync::SyncStatus;
using velquor::sync::parseSyncStatements;

// Places the synchronisation entries of two channels on the move steps where each channel reaches
// them, and converts loop bounds to steps, option ids and JSON. buildSyncMap looks lines up
// through MoveAtLine and appends paired barriers first, then setm and waitmc entries, then the
// WAITE statements of Siemens programs; the finished lists are not sorted by step as a whole.
// loopBoundStep uses the plain search firstMoveAtLine instead, which returns the list size when no
// move reaches the line.
int firstMoveAtLine(int line, const MoveList& moves) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].lineNumber >= line) return static_cast<int>(i);
  }
  return static_cast<int>(moves.size());
}

std::string_view syncEntryTypeName(SyncEntryType t) {
  switch (t) {
    case SyncEntryType::Barrier: return "barrier";
    case SyncEntryType::Setm: return "setm";
    case SyncEntryType::Waitmc: return "waitmc";
    case SyncEntryType::Waite: return "waite";
  }
  return "barrier";
}

namespace {

// firstMoveAtLine for many lines of one list: the first move whose line is at
// or past `line` is the first at which the running maximum of the line
// numbers reaches it, and that maximum never falls, so each lookup is a
// binary search (a program flow loop may revisit earlier lines).
class MoveAtLine {
 public:
  // `known`: that maximum as the list's digest holds it, if given.
  MoveAtLine(const MoveList& moves, const std::vector<int>* known) : runningMax_(known) {
    // A given maximum is used only when it has one element per move. It is not copied, so it must
    // outlive this object; otherwise own_ is built below.
    if (known && known->size() == moves.size()) return;
    own_.reserve(moves.size());
    int top = std::numeric_limits<int>::min();
    for (const Move& m : moves) own_.push_back(top = std::max(top, m.lineNumber));
    runningMax_ = &own_;
  }
  // A copy would keep a pointer to the own_ vector of its source, so copying is ruled out.
  MoveAtLine(const MoveAtLine&) = delete;
  MoveAtLine& operator=(const MoveAtLine&) = delete;
  int reachedAt(int line) const {
    const auto it = std::lower_bound(runningMax_->begin(), runningMax_->end(), line);
    return std::max(1, static_cast<int>(it - runningMax_->begin()));
  }

 private:
  std::vector<int> own_;
  const std::vector<int>* runningMax_;
};

// A side without a type counts as a barrier, just like an explicit Waitm.
bool isBarrierSide(const std::optional<SyncSideType>& t) { return !t || *t == SyncSideType::Waitm; }

// One channel's barriers in line order. Two codes on consecutive lines with no
// move between them would share a step; each is pushed one step past the
// previous so the channel meets them one after the other.
std::vector<SyncMapEntry> barriers(const std::vector<SyncPoint>& points, const MoveAtLine& moves, bool k2) {
  std::vector<SyncMapEntry> out;
  for (const SyncPoint& p : points) {
    if (p.status != SyncStatus::Paired || !p.k1 || !p.k2) continue;
    if (!isBarrierSide(p.k1Type) || !isBarrierSide(p.k2Type)) continue;
    const int line = k2 ? p.k2->lineNumber : p.k1->lineNumber;
    out.push_back({p.mCode, moves.reachedAt(line), SyncEntryType::Barrier, line, std::nullopt});
  }
  // The spreading below relies on line order. The stable sort keeps entries on the same line in
  // the order of the points.
  std::stable_sort(out.begin(), out.end(),
                   [](const SyncMapEntry& a, const SyncMapEntry& b) { return a.lineNumber < b.lineNumber; });
  for (std::size_t i = 1; i < out.size(); ++i) {
    // The comparison uses the already shifted predecessor, so steps 4, 4, 5 become 4, 5, 6.
    if (out[i].stepIdx <= out[i - 1].stepIdx) out[i].stepIdx = out[i - 1].stepIdx + 1;
  }
  return out;
}

void addWaite(std::vector<SyncMapEntry>& list, std::string_view text, const MoveAtLine& moves) {
  for (const SyncStatement& st : parseSyncStatements(text)) {
    if (st.type != SyncStatementType::WAITE) continue;
    // The marker is stored both as the entry's code and as waitFor, which the other entry types
    // leave empty.
    list.push_back({st.marker, moves.reachedAt(st.lineNumber), SyncEntryType::Waite, st.lineNumber, st.marker});
  }
}

}  // namespace

SyncMap buildSyncMap(const SyncMapInput& in) {
  SyncMap map;
  // If the channels, the points or a move list are not given, the result is an empty map and not
  // an error.
  if (!in.twoChannel || !in.points || !in.k1 || !in.k2) return map;
  const std::vector<SyncPoint>& points = *in.points;
  const MoveAtLine k1(*in.k1, in.reachK1);
  const MoveAtLine k2(*in.k2, in.reachK2);
  map.k1 = barriers(points, k1, false);
  map.k2 = barriers(points, k2, true);
  for (const SyncPoint& p : points) {
    // A setm needs only its own side: without a k2 side, channel 1 still gets its entry and
    // channel 2 gets none.
    if (p.k1Type != SyncSideType::Setm || !p.k1) continue;
    map.k1.push_back({p.mCode, k1.reachedAt(p.k1->lineNumber), SyncEntryType::Setm, p.k1->lineNumber, std::nullopt});
    if (p.k2) {
      // A k2 side that is not a waitmc is entered as a barrier. barriers() has not added it
      // before, since it turns away points with a setm side.
      const SyncEntryType t = p.k2Type == SyncSideType::Waitmc ? SyncEntryType::Waitmc : SyncEntryType::Barrier;
      map.k2.push_back({p.mCode, k2.reachedAt(p.k2->lineNumber), t, p.k2->lineNumber, std::nullopt});
    }
  }
  for (const SyncPoint& p : points) {
    // Points with a setm side are left to the loop above, otherwise their waitmc would be entered
    // twice.
    if (p.k2Type != SyncSideType::Waitmc || p.k1Type == SyncSideType::Setm || !p.k2) continue;
    map.k2.push_back({p.mCode, k2.reachedAt(p.k2->lineNumber), SyncEntryType::Waitmc, p.k2->lineNumber, std::nullopt});
  }
  if (in.siemens) {
    addWaite(map.k1, in.textK1, k1);
    addWaite(map.k2, in.textK2, k2);
  }
  return map;
}

namespace {

Json entriesToJson(const std::vector<SyncMapEntry>& list) {
  Json out = Json::array();
  for (const SyncMapEntry& e : list) {
    Json j = Json::object();
    j["mCode"] = e.mCode;
    j["stepIdx"] = e.stepIdx;
    j["type"] = syncEntryTypeName(e.type);
    j["lineNumber"] = e.lineNumber;
    // The key is left out entirely when unset, instead of being written as null.
    if (e.waitFor) j["waitFor"] = *e.waitFor;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

Json syncMapToJson(const SyncMap& map) {
  Json j = Json::object();
  j["k1"] = entriesToJson(map.k1);
  j["k2"] = entriesToJson(map.k2);
  return j;
}

// ---- Loop bounds ---------------------------------------------------------

int loopBoundStep(const LoopBound& bound, const MoveList& moves, bool isK2, const std::vector<SyncPoint>& syncPoints) {
  switch (bound.type) {
    case LoopBoundType::Start: return 0;
    // One past the last move index, so the last move lies before this bound.
    case LoopBoundType::End: return static_cast<int>(moves.size());
    case LoopBoundType::Tool: {
      // A bound without a code, or with one that is not found, falls back to step 0, for tools and
      // sync points alike.
      if (bound.tCode.empty()) return 0;
      for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].toolCode == bound.tCode) return static_cast<int>(i);
      }
      return 0;
    }
    case LoopBoundType::Sync: {
      if (!bound.mCode) return 0;
      for (const SyncPoint& p : syncPoints) {
        if (p.mCode != *bound.mCode) continue;
        const std::optional<SyncRef>& side = isK2 ? p.k2 : p.k1;
        // The first point with the code decides. If it has no side on this channel the result is
        // 0, and later points with the same code are not tried.
        return side ? firstMoveAtLine(side->lineNumber, moves) : 0;
      }
      return 0;
    }
  }
  return 0;
}

namespace {

std::string_view boundTypeName(LoopBoundType t) {
  switch (t) {
    case LoopBoundType::Start: return "start";
    case LoopBoundType::End: return "end";
    case LoopBoundType::Tool: return "tool";
    case LoopBoundType::Sync: return "sync";
  }
  return "start";
}

LoopBoundType boundTypeFromName(std::string_view s) {
  if (s == "end") return LoopBoundType::End;
  if (s == "tool") return LoopBoundType::Tool;
  if (s == "sync") return LoopBoundType::Sync;
  return LoopBoundType::Start;
}

std::optional<int> integerCode(double v) {
  // The range test has to come before the cast, because converting a double that does not fit into
  // an int is undefined.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return std::nullopt;  // NaN included
  return static_cast<int>(v);
}

}  // namespace

std::string loopOptionId(const LoopBound& bound) {
  switch (bound.type) {
    case LoopBoundType::Tool: return "tool:" + bound.tCode;
    // The colon is written for each type, giving ids such as "start:", "tool:T0101" and
    // "sync:200".
    case LoopBoundType::Sync: return bound.mCode ? "sync:" + jsNumberToString(*bound.mCode) : "sync:";
    default: return std::string(boundTypeName(bound.type)) + ":";
  }
}

LoopBound parseLoopOptionId(std::string_view id) {
  const std::size_t colon = id.find(':');
  // Without a colon the whole text is the type and the code stays empty, so "end" and "end:" mean
  // the same. Only the first colon splits; later ones stay in the code.
  const std::string_view type = id.substr(0, colon);
  const std::string_view code = colon == std::string_view::npos ? std::string_view() : id.substr(colon + 1);
  LoopBound b;
  b.type = boundTypeFromName(type);
  if (b.type == LoopBoundType::Tool) b.tCode = std::string(code);
  if (b.type == LoopBoundType::Sync) b.mCode = integerCode(jsParseInt(code));
  return b;
}

std::vector<LoopOption> loopOptions(bool twoChannel, bool siemens, const std::vector<SyncPoint>& syncPoints,
                                    const MoveList& k1) {
  std::vector<LoopOption> out;
  auto add = [&](std::string label, std::string key, LoopBound b) {
    // The id must be built before b is moved into the option.
    std::string id = loopOptionId(b);
    out.push_back({std::move(label), std::move(key), std::move(b), std::move(id)});
  };
  add("", "loopStart", LoopBound{});
  // Two channels offer one option for each sync point. A single channel offers each tool code
  // once, in order of first use. In both cases the start comes first and the end last.
  if (twoChannel) {
    for (const SyncPoint& p : syncPoints) {
      const std::string code = jsNumberToString(p.mCode);
      add(siemens ? "WAITM(" + code + ")" : "M" + code, "", LoopBound{LoopBoundType::Sync, {}, p.mCode});
    }
  } else {
    // These views point into the tool codes of k1, which must stay unchanged while the loop runs.
    std::vector<std::string_view> seen;
    for (const Move& m : k1) {
      if (m.toolCode.empty() || m.toolCode == "T0000") continue;
      if (std::find(seen.begin(), seen.end(), m.toolCode) != seen.end()) continue;
      seen.push_back(m.toolCode);
      add(m.toolCode, "", LoopBound{LoopBoundType::Tool, m.toolCode, std::nullopt});
    }
  }
  add("", "loopEnd", LoopBound{LoopBoundType::End, {}, std::nullopt});
  return out;
}

Json loopBoundToJson(const LoopBound& b) {
  Json j = Json::object();
  j["type"] = boundTypeName(b.type);
  if (b.type == LoopBoundType::Tool) j["tCode"] = b.tCode;
  if (b.type == LoopBoundType::Sync) j["mCode"] = b.mCode ? Json(*b.mCode) : Json(nullptr);
  return j;
}

LoopBound loopBoundFromJson(const Json& j) {
  // Accepts an option id as well as an object. In an object, fields that are missing or of the
  // wrong type keep their defaults, and an unknown type name becomes the start bound.
  if (j.is_string()) return parseLoopOptionId(j.get<std::string>());
  if (!j.is_object()) throw std::invalid_argument("a loop bound is an object or an option text");
  LoopBound b;
  if (auto it = j.find("type"); it != j.end() && it->is_string()) b.type = boundTypeFromName(it->get<std::string>());
  if (auto it = j.find("tCode"); it != j.end() && it->is_string()) b.tCode = it->get<std::string>();
  if (auto it = j.find("mCode"); it != j.end() && it->is_number()) b.mCode = integerCode(it->get<double>());
  return b;
}

Json loopOptionToJson(const LoopOption& o) {
  Json j = Json::object();
  j["label"] = o.label;
  j["bound"] = loopBoundToJson(o.bound);
  j["id"] = o.id;
  j["labelKey"] = o.labelKey;
  return j;
}

}  // namespace velquor::playback
