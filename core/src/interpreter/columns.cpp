// Moves into typed columns for the canvas.
#include "velquor/interpreter/columns.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace velquor::interpreter {

namespace {

std::int32_t slotOf(const std::string& s, std::vector<std::string>& table,
                    std::unordered_map<std::string, std::int32_t>& index) {
  // Consecutive moves nearly always share their tool: check the last first.
  if (!table.empty() && table.back() == s) return static_cast<std::int32_t>(table.size() - 1);
  auto [it, added] = index.emplace(s, static_cast<std::int32_t>(table.size()));
  if (added) table.push_back(s);
  return it->second;
}

}  // namespace

namespace {

// Columns of moves [from, to) appended to `c`.
struct ColumnWriter {
  MoveColumns& c;
  std::unordered_map<std::string, std::int32_t> toolIdx, warnIdx;
  std::int32_t lastTool = -1;
  ShortText lastCode;
  // When set, the bounds and the tool list are read in the same pass.
  BoundsBuilder* box = nullptr;
  ToolListBuilder* list = nullptr;

  ColumnWriter(MoveColumns& columns, std::size_t n) : c(columns) {
    // Reserved and appended rather than resized: each column is written once.
    for (auto* v : {&c.fromX, &c.fromZ, &c.toX, &c.toZ, &c.centerX, &c.centerZ, &c.radius, &c.feedRate, &c.spindleRpm,
                    &c.cssSpeed, &c.durationMs, &c.dwellMs})
      v->reserve(n);
    for (auto* v : {&c.lineNumber, &c.toolIndex, &c.toolCode, &c.warning}) v->reserve(n);
    c.type.reserve(n);
    c.flags.reserve(n);
  }

  void add(const MoveList& moves, std::size_t from, std::size_t to);
};

}  // namespace

MoveColumns toColumns(const MoveList& moves) {
  MoveColumns c;
  ColumnWriter w(c, moves.size());
  w.add(moves, 0, moves.size());
  return c;
}

MoveColumns toColumns(const MoveList& moves, Bounds& bounds, std::vector<ToolListItem>& tools) {
  ColumnsBuilder b(moves.size());
  // A block at a time, as the interpreter hands its moves over: the columns,
  // bounds and tools are read in one pass over each move.
  constexpr std::size_t kBlock = 256;
  for (std::size_t from = 0; from < moves.size(); from += kBlock)
    b.add(moves, from, std::min(moves.size(), from + kBlock));
  return b.finish(bounds, tools);
}

struct ColumnsBuilder::Impl {
  MoveColumns c;
  ColumnWriter w;
  BoundsBuilder box;
  ToolListBuilder list;
  explicit Impl(std::size_t n) : w(c, n) {
    w.box = &box;
    w.list = &list;
  }
};

ColumnsBuilder::ColumnsBuilder(std::size_t expectedMoves) : impl_(new Impl(expectedMoves)) {}
ColumnsBuilder::~ColumnsBuilder() = default;

void ColumnsBuilder::add(const MoveList& moves, std::size_t from, std::size_t to) {
  impl_->w.add(moves, from, to);
}

MoveColumns ColumnsBuilder::finish(Bounds& bounds, std::vector<ToolListItem>& tools) {
  bounds = impl_->box.finish();
  tools = impl_->list.finish();
  return std::move(impl_->c);
}

void ColumnWriter::add(const MoveList& moves, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const Move& m = moves[i];
    c.fromX.push_back(m.from.x);
    c.fromZ.push_back(m.from.z);
    c.toX.push_back(m.to.x);
    c.toZ.push_back(m.to.z);
    c.centerX.push_back(m.center ? m.center->x : NAN);
    c.centerZ.push_back(m.center ? m.center->z : NAN);
    c.radius.push_back(m.radius.value_or(NAN));
    c.feedRate.push_back(m.feedRate.value_or(NAN));
    c.spindleRpm.push_back(m.spindleRpm.value_or(NAN));
    c.cssSpeed.push_back(m.cssSpeed.value_or(NAN));
    c.durationMs.push_back(m.durationMs);
    c.dwellMs.push_back(m.dwellMs.value_or(NAN));
    c.lineNumber.push_back(m.lineNumber);
    c.toolIndex.push_back(m.toolIndex);
    if (lastTool < 0 || lastCode != m.toolCode) {
      lastTool = slotOf(m.toolCode, c.toolCodes, toolIdx);
      lastCode = m.toolCode;
      // The tool list looks only at moves whose code differs from the one
      // before, the same moves as here.
      if (list) list->add(m);
    }
    if (box) box->add(m);
    c.toolCode.push_back(lastTool);
    c.warning.push_back(m.warning ? slotOf(*m.warning, c.warnings, warnIdx) : -1);
    c.type.push_back(static_cast<std::uint8_t>(m.type));
    std::uint8_t f = 0;
    if (m.clockwise) f |= kFlagClockwise;
    if (m.feedMode) f |= kFlagHasFeedMode | (*m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0);
    if (m.spindleMode) f |= kFlagHasSpindleMode | (*m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0);
    if (m.isToolChangeDwell) f |= kFlagHasToolChangeDwell | (*m.isToolChangeDwell ? kFlagToolChangeDwell : 0);
    c.flags.push_back(f);
  }
}

}  // namespace velquor::interpreter
