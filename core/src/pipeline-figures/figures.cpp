// Report figures and the setup sheet hand-over over move lists the caller
// already holds (the pipeline's final moves).
#include "velquor/pipeline-figures/figures.h"

#include <cmath>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::pipeline_figures {

using base::Json;
using base::jsNumberToString;
using interpreter::FeedMode;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::SpindleMode;
using interpreter::channelTransformToJson;
using interpreter::moveTypeName;

// Only one program is priced, so an empty text and an empty move list fill the other places.
setupsheet::SetupSheetData singleProgramData(std::string_view text, const MoveList& moves,
                                             const setupsheet::ProgramDialect& dialect) {
  return setupsheet::buildSetupSheetData(text, "", moves, MoveList{}, false, {}, dialect);
}

namespace {

// The move lists are by far the largest part of the record: they are written
// straight as text, field for field as moveToJson has them, instead of
// building a JSON tree of a few million nodes first.
void putNumber(std::string& out, double v) {
  // JSON has no notation for NaN or infinity; writing them as numbers would make the whole record
  // unreadable.
  if (!std::isfinite(v)) {
    out += "null";  // as JSON.stringify writes it
    return;
  }
  out += jsNumberToString(v);
}

void putText(std::string& out, std::string_view s) {
  // The whole text is checked before the first quote is written, because dump() adds its own
  // quotes and a half-written string could not be handed over to it.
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

// Names and order of the fields must stay in step with moveToJson. Optional fields that are not
// set are left out, whereas one that is set but not finite is written as null.
void putMove(std::string& out, const Move& m) {
  out += "{\"type\":\"";
  // Written between hand-made quotes without escaping, so a type name must not contain a quote,
  // backslash or control character.
  out += moveTypeName(m.type);
  out += "\",\"from\":";
  putPoint(out, m.from);
  out += ",\"to\":";
  putPoint(out, m.to);
  out += m.clockwise ? ",\"clockwise\":true" : ",\"clockwise\":false";
  out += ",\"toolIndex\":";
  out += jsNumberToString(m.toolIndex);
  out += ",\"toolCode\":";
  // Tool codes, raw lines and warnings can hold any character, so they go through putText.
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
  // Three states are kept apart: not set leaves the field out, while false is written as false.
  if (m.isToolChangeDwell) out += *m.isToolChangeDwell ? ",\"isToolChangeDwell\":true" : ",\"isToolChangeDwell\":false";
  out += '}';
}

void putMoves(std::string& out, const MoveList& moves) {
  out += '[';
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // The comma goes before each move but the first, so an empty list gives "[]".
    if (i) out += ',';
    putMove(out, moves[i]);
  }
  out += ']';
}

// For the small parts that are still built as a JSON tree; compact, and with the same handling of
// broken UTF-8 as putText.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string setupSheetHandoverText(const HandoverFields& f, const MoveList& k1, const MoveList& k2) {
  const MoveList none;
  // Both choices are named const lists, so the reference binds without copying k2. For a single
  // channel, movesK2 is written empty even if k2 holds moves.
  const MoveList& second = f.isDual ? k2 : none;
  std::string out;
  // A rough size to avoid repeated growth: 1000 moves reserve 320000 bytes plus the two texts and
  // 256. A longer result still fits, as the string grows.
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
  // Transforms and sync points are small, so they go through the tree; the pieces are joined by
  // hand, and each key brings its own leading comma.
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

}  // namespace velquor::pipeline_figures
