// The main window's hand-over read and checked field by field (the one
// reader of the record, also for the report figures' fields), and the
// window's data and drawing derived from its text in one pass.
#include <stdexcept>
#include <string>

#include "velquor/base/json_read.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::setupsheet {

using base::Json;
using base::jsonField;
using base::jsonFlag;
using base::jsonNumber;
using base::jsonText;
using interpreter::ChannelTransform;
using interpreter::MoveList;
using interpreter::movesFromJson;

using velquor::sync::SyncPoint;
using velquor::sync::syncPointsFromJson;

namespace {

// One reader for both forms of the record: the window's hand-over, in which
// every field but the two mode flags must be there, and the report figures'
// fields, in which any field may be missing or null.
class HandoverReader {
 public:
  HandoverReader(const Json& j, bool complete) : j_(j), complete_(complete) {
    if (!j.is_object()) throw std::invalid_argument("the hand-over is not a record");
  }

  // The field; nullptr when it may be left out and is.
  const Json* get(const char* key, bool optional = false) const {
    const auto it = j_.find(key);
    if (it == j_.end()) {
      if (optional || !complete_) return nullptr;
      throw std::invalid_argument(std::string("hand-over without ") + key);
    }
    if (!complete_ && it->is_null()) return nullptr;
    return &*it;
  }

  std::string text(const char* key) const {
    const Json* v = get(key);
    if (!v) return "";
    const std::string* s = jsonText(*v);
    if (!s) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a text");
    return *s;
  }

  bool flag(const char* key, bool optional = false) const {
    const Json* v = get(key, optional);
    if (!v) return false;
    const auto b = jsonFlag(*v);
    if (!b) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a flag");
    return *b;
  }

  MoveList moves(const char* key) const {
    const Json* v = get(key);
    if (!v) return {};
    if (!v->is_array()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a list");
    for (const Json& m : *v)
      if (!m.is_object()) throw std::invalid_argument(std::string("hand-over: ") + key + " holds a move that is not a record");
    return movesFromJson(*v);
  }

  ChannelTransform transform(const char* key) const {
    const Json* v = get(key);
    if (!v) return {};
    const auto number = [&](const char* k) {
      const auto n = v->is_object() ? v->find(k) : v->end();
      if (!v->is_object() || n == v->end() || !n->is_number())
        throw std::invalid_argument(std::string("hand-over: ") + key + " is not a transform");
      return n->get<double>();
    };
    // Signs are +1 or -1 whatever number the record holds.
    return {number("xSign") < 0 ? -1 : 1, number("zSign") < 0 ? -1 : 1, number("zAdd")};
  }

  std::vector<SyncPoint> syncPoints() const {
    const Json* v = get("syncPoints");
    if (!v) return {};
    if (!v->is_array()) throw std::invalid_argument("hand-over: syncPoints is not a list");
    return syncPointsFromJson(*v);
  }

  const Json& record() const { return j_; }

 private:
  const Json& j_;
  bool complete_;
};

// The fields into `out` (a Handover, which has the move lists too, or
// HandoverFields), in the record's order.
template <typename T>
void readFields(const HandoverReader& r, T& out) {
  out.rawK1 = r.text("rawK1");
  out.rawK2 = r.text("rawK2");
  if constexpr (requires { out.movesK1; }) {
    out.movesK1 = r.moves("movesK1");
    out.movesK2 = r.moves("movesK2");
  }
  out.isDual = r.flag("isDual");
  out.k1t = r.transform("k1t");
  out.k2t = r.transform("k2t");
  out.syncPoints = r.syncPoints();
  // The mode flags came later: a window's record may still lack them.
  out.isOptimizeMode = r.flag("isOptimizeMode", true);
  out.isCostAnalysisMode = r.flag("isCostAnalysisMode", true);
  out.dialect = dialectFields(r.record());
}

}  // namespace

ProgramDialect dialectFields(const Json& j) {
  ProgramDialect d;
  if (const Json* v = jsonField(j, "dialect")) {
    const std::string* name = jsonText(*v);
    if (!name) throw std::invalid_argument("hand-over: dialect is not a text");
    d.name = *name;
  }
  if (const Json* v = jsonField(j, "mitsubishiGCodeList")) {
    const auto list = jsonNumber(*v);
    if (!list) throw std::invalid_argument("hand-over: mitsubishiGCodeList is not a number");
    d.options.mitsubishiGCodeList = *list == 2 ? 2 : 3;
  }
  return d;
}

Handover handoverFromJson(const Json& j) {
  const HandoverReader r(j, true);
  Handover h;
  readFields(r, h);
  return h;
}

HandoverFields handoverFieldsFromJson(const Json& j) {
  const HandoverReader r(j, false);
  HandoverFields f;
  readFields(r, f);
  return f;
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
