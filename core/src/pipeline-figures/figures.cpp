// Report figures and the setup sheet hand-over over move lists the caller
// already holds (the pipeline's final moves).
#include "velquor/pipeline-figures/figures.h"

#include <cmath>
#include <stdexcept>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor {

setupsheet::SetupSheetData singleProgramData(std::string_view text, const MoveList& moves,
                                             const setupsheet::ProgramDialect& dialect) {
  return setupsheet::buildSetupSheetData(text, "", moves, MoveList{}, false, {}, dialect);
}

namespace {

std::string textOr(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a text");
  return it->get<std::string>();
}

bool flagOr(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw std::invalid_argument(std::string("hand-over: ") + key + " is not a flag");
  return it->get<bool>();
}

ChannelTransform transformOr(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  const auto number = [&](const char* k) {
    const auto n = it->is_object() ? it->find(k) : it->end();
    if (!it->is_object() || n == it->end() || !n->is_number())
      throw std::invalid_argument(std::string("hand-over: ") + key + " is not a transform");
    return n->get<double>();
  };
  // Signs are +1 or -1, as the setup sheet reads them.
  return {number("xSign") < 0 ? -1 : 1, number("zSign") < 0 ? -1 : 1, number("zAdd")};
}

}  // namespace

HandoverFields handoverFieldsFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("the hand-over is not a record");
  HandoverFields f;
  f.rawK1 = textOr(j, "rawK1");
  f.rawK2 = textOr(j, "rawK2");
  f.isDual = flagOr(j, "isDual");
  f.k1t = transformOr(j, "k1t");
  f.k2t = transformOr(j, "k2t");
  const auto sp = j.find("syncPoints");
  if (sp != j.end() && !sp->is_null()) {
    if (!sp->is_array()) throw std::invalid_argument("hand-over: syncPoints is not a list");
    f.syncPoints = syncPointsFromJson(*sp);
  }
  f.isOptimizeMode = flagOr(j, "isOptimizeMode");
  f.isCostAnalysisMode = flagOr(j, "isCostAnalysisMode");
  f.dialect = setupsheet::dialectFields(j);
  return f;
}

namespace {

// The move lists are by far the largest part of the record: they are written
// straight as text, field for field as moveToJson has them, instead of
// building a JSON tree of a few million nodes first.
void putNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // as JSON.stringify writes it
    return;
  }
  out += jsNumberToString(v);
}

void putText(std::string& out, std::string_view s) {
  for (const unsigned char c : s) {
    if (c >= 0x80) {
      // Not plain ASCII: the JSON writer checks the UTF-8 and mends it.
      out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void putPoint(std::string& out, const LathePoint& p) {
  out += "{\"x\":";
  putNumber(out, p.x);
  out += ",\"z\":";
  putNumber(out, p.z);
  out += '}';
}

void putMove(std::string& out, const Move& m) {
  out += "{\"type\":\"";
  out += moveTypeName(m.type);
  out += "\",\"from\":";
  putPoint(out, m.from);
  out += ",\"to\":";
  putPoint(out, m.to);
  out += m.clockwise ? ",\"clockwise\":true" : ",\"clockwise\":false";
  out += ",\"toolIndex\":";
  out += jsNumberToString(m.toolIndex);
  out += ",\"toolCode\":";
  putText(out, m.toolCode);
  out += ",\"lineNumber\":";
  out += jsNumberToString(m.lineNumber);
  out += ",\"rawLine\":";
  putText(out, m.rawLine);
  if (m.feedRate) {
    out += ",\"feedRate\":";
    putNumber(out, *m.feedRate);
  }
  if (m.feedMode) out += *m.feedMode == FeedMode::PerRev ? ",\"feedMode\":\"per_rev\"" : ",\"feedMode\":\"per_min\"";
  if (m.spindleRpm) {
    out += ",\"spindleRpm\":";
    putNumber(out, *m.spindleRpm);
  }
  if (m.spindleMode) out += *m.spindleMode == SpindleMode::G96 ? ",\"spindleMode\":\"G96\"" : ",\"spindleMode\":\"G97\"";
  if (m.cssSpeed) {
    out += ",\"cssSpeed\":";
    putNumber(out, *m.cssSpeed);
  }
  out += ",\"durationMs\":";
  putNumber(out, m.durationMs);
  if (m.center) {
    out += ",\"center\":";
    putPoint(out, *m.center);
  }
  if (m.radius) {
    out += ",\"radius\":";
    putNumber(out, *m.radius);
  }
  if (m.warning) {
    out += ",\"warning\":";
    putText(out, *m.warning);
  }
  if (m.dwellMs) {
    out += ",\"dwellMs\":";
    putNumber(out, *m.dwellMs);
  }
  if (m.isToolChangeDwell) out += *m.isToolChangeDwell ? ",\"isToolChangeDwell\":true" : ",\"isToolChangeDwell\":false";
  out += '}';
}

void putMoves(std::string& out, const MoveList& moves) {
  out += '[';
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (i) out += ',';
    putMove(out, moves[i]);
  }
  out += ']';
}

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string setupSheetHandoverText(const HandoverFields& f, const MoveList& k1, const MoveList& k2) {
  const MoveList none;
  const MoveList& second = f.isDual ? k2 : none;
  std::string out;
  out.reserve((k1.size() + second.size()) * 320 + f.rawK1.size() + f.rawK2.size() + 256);
  out += "{\"rawK1\":";
  putText(out, f.rawK1);
  out += ",\"rawK2\":";
  putText(out, f.rawK2);
  out += ",\"movesK1\":";
  putMoves(out, k1);
  out += ",\"movesK2\":";
  putMoves(out, second);
  out += f.isDual ? ",\"isDual\":true" : ",\"isDual\":false";
  out += ",\"k1t\":";
  out += dumped(channelTransformToJson(f.k1t));
  out += ",\"k2t\":";
  out += dumped(channelTransformToJson(f.k2t));
  out += ",\"syncPoints\":";
  out += dumped(syncPointsToJson(f.syncPoints));
  out += f.isOptimizeMode ? ",\"isOptimizeMode\":true" : ",\"isOptimizeMode\":false";
  out += f.isCostAnalysisMode ? ",\"isCostAnalysisMode\":true" : ",\"isCostAnalysisMode\":false";
  out += ",\"dialect\":";
  putText(out, f.dialect.name);
  out += ",\"mitsubishiGCodeList\":";
  putNumber(out, f.dialect.options.mitsubishiGCodeList);
  out += '}';
  return out;
}

}  // namespace velquor
