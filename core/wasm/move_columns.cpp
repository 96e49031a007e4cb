// The one writer of the move-column header and of the line texts beside it.
#include "move_columns.h"

#include <string_view>
#include <unordered_map>

#include "velquor/base/json.h"
#include "velquor/interpreter/move_json.h"

using velquor::base::Json;
using velquor::interpreter::Bounds;
using velquor::interpreter::Move;
using velquor::interpreter::MoveColumns;
using velquor::interpreter::MoveList;
using velquor::interpreter::ToolListItem;
using velquor::interpreter::boundsToJson;
using velquor::interpreter::kColCenterX;
using velquor::interpreter::kColCenterZ;
using velquor::interpreter::kColCount;
using velquor::interpreter::kColCssSpeed;
using velquor::interpreter::kColDurationMs;
using velquor::interpreter::kColDwellMs;
using velquor::interpreter::kColFeedRate;
using velquor::interpreter::kColFlags;
using velquor::interpreter::kColFromX;
using velquor::interpreter::kColFromZ;
using velquor::interpreter::kColLineNumber;
using velquor::interpreter::kColRadius;
using velquor::interpreter::kColSideJson;
using velquor::interpreter::kColSideJsonBytes;
using velquor::interpreter::kColSpindleRpm;
using velquor::interpreter::kColToX;
using velquor::interpreter::kColToZ;
using velquor::interpreter::kColToolCode;
using velquor::interpreter::kColToolIndex;
using velquor::interpreter::kColType;
using velquor::interpreter::kColWarning;
using velquor::interpreter::toColumns;

namespace velquor::wasm {
namespace {

// In WebAssembly an address is a byte offset into linear memory, which is what the page needs to
// lay a typed array over the buffer. For an empty vector the offset means nothing, so readers must
// go by the count.
template <class T, class Alloc>
std::int32_t offsetOf(const std::vector<T, Alloc>& v) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}
// A short string may keep its characters inside the string object itself, so such an offset holds
// only while the owning ColumnsOut stays where it is.
std::int32_t offsetOf(const std::string& s) { return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(s.data())); }

}  // namespace

void ColumnsOut::build(const MoveList& moves, const Bounds& bounds, const std::vector<ToolListItem>& tools) {
  // The columns are replaced before describe runs, since describe records the addresses of their
  // buffers. The same order holds in the other build and in take.
  cols = toColumns(moves);
  describe(bounds, tools);
}

void ColumnsOut::build(const MoveList& moves) {
  Bounds bounds;
  std::vector<ToolListItem> tools;
  // This overload fills bounds and tools while it makes the columns, so both are ready only after
  // the call.
  cols = toColumns(moves, bounds, tools);
  describe(bounds, tools);
}

void ColumnsOut::take(MoveColumns columns, const Bounds& bounds, const std::vector<ToolListItem>& tools) {
  cols = std::move(columns);
  describe(bounds, tools);
}

// The side table and the header of `cols`.
void ColumnsOut::describe(const Bounds& bounds, const std::vector<ToolListItem>& tools) {
  Json s = Json::object();
  s["toolCodes"] = cols.toolCodes;
  s["warnings"] = cols.warnings;
  s["bounds"] = boundsToJson(bounds);
  Json list = Json::array();
  for (const ToolListItem& t : tools) {
    Json item = Json::object();
    item["code"] = t.code;
    item["index"] = t.index;
    list.push_back(std::move(item));
  }
  s["tools"] = std::move(list);
  // The side text must be complete before its offset and length go into the header, because
  // assigning it can move its buffer. Invalid UTF-8 is replaced rather than thrown on.
  side = s.dump(-1, ' ', false, Json::error_handler_t::replace);
  const MoveColumns& m = cols;
  auto& h = header;
  h[kColCount] = static_cast<std::int32_t>(m.size());
  h[kColFromX] = offsetOf(m.fromX);
  h[kColFromZ] = offsetOf(m.fromZ);
  h[kColToX] = offsetOf(m.toX);
  h[kColToZ] = offsetOf(m.toZ);
  h[kColCenterX] = offsetOf(m.centerX);
  h[kColCenterZ] = offsetOf(m.centerZ);
  h[kColRadius] = offsetOf(m.radius);
  h[kColFeedRate] = offsetOf(m.feedRate);
  h[kColSpindleRpm] = offsetOf(m.spindleRpm);
  h[kColCssSpeed] = offsetOf(m.cssSpeed);
  h[kColDurationMs] = offsetOf(m.durationMs);
  h[kColDwellMs] = offsetOf(m.dwellMs);
  h[kColLineNumber] = offsetOf(m.lineNumber);
  h[kColToolIndex] = offsetOf(m.toolIndex);
  h[kColToolCode] = offsetOf(m.toolCode);
  h[kColWarning] = offsetOf(m.warning);
  h[kColType] = offsetOf(m.type);
  h[kColFlags] = offsetOf(m.flags);
  h[kColSideJson] = offsetOf(side);
  // The length is in UTF-8 bytes, not characters: "é" counts as 2.
  h[kColSideJsonBytes] = static_cast<std::int32_t>(side.size());
  // Line texts built for earlier columns no longer match, so the next rawLines call has to make
  // them anew.
  linesBuilt = false;
}

// Per move the index of its rawLine in a JSON list of the distinct texts.
const std::int32_t* ColumnsOut::rawLines(const MoveList& moves) {
  // The cached answer is returned without looking at `moves`, so a caller must not pass a
  // different list without a build or take in between.
  if (linesBuilt) return rawLinesHeader.data();
  Json texts = Json::array();
  // The keys are views into the moves' own texts, which spares a copy per move; they hold because
  // the list outlives this function's map.
  std::unordered_map<std::string_view, std::int32_t> index;
  // Without this, indexes from an earlier list would stay in front of the new ones.
  rawLineIndex.clear();
  rawLineIndex.reserve(moves.size());
  for (const Move& m : moves) {
    // The size before the push is the index a new text will get; for a known text emplace keeps
    // the first index. Lines A, A, B, A give the indexes 0, 0, 1, 0 and the list ["A","B"].
    auto [pos, added] = index.emplace(m.rawLine, static_cast<std::int32_t>(texts.size()));
    if (added) texts.push_back(m.rawLine.str());
    rawLineIndex.push_back(pos->second);
  }
  rawLinesJson = texts.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Offsets are taken only now that both buffers have stopped growing.
  rawLinesHeader = {offsetOf(rawLineIndex), offsetOf(rawLinesJson), static_cast<std::int32_t>(rawLinesJson.size())};
  // Set last, so that if a step above throws, the next call starts over instead of returning a
  // half-made header.
  linesBuilt = true;
  return rawLinesHeader.data();
}

}  // namespace velquor::wasm
