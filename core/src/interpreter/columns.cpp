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
  // Moves ahead of the one written whose column lines are asked for.
  static constexpr std::size_t kAhead = 64;

  ColumnWriter(MoveColumns& columns, std::size_t n) : c(columns) {
    // Room for the moves expected, taken once; more moves grow it as a vector grows.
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
  if (to <= from) return;
  // Every column grown once for the run and then written through plain
  // pointers: appending value by value would check each column's capacity
  // and store its end again for every value.
  const std::size_t at = c.type.size();
  const std::size_t n = to - from;
  std::size_t room = static_cast<std::size_t>(-1);
  auto grow = [&](auto& v) {
    v.resize(at + n);
    room = std::min(room, v.capacity());
    return v.data() + at;
  };
  double* const fromX = grow(c.fromX);
  double* const fromZ = grow(c.fromZ);
  double* const toX = grow(c.toX);
  double* const toZ = grow(c.toZ);
  double* const centerX = grow(c.centerX);
  double* const centerZ = grow(c.centerZ);
  double* const radius = grow(c.radius);
  double* const feedRate = grow(c.feedRate);
  double* const spindleRpm = grow(c.spindleRpm);
  double* const cssSpeed = grow(c.cssSpeed);
  double* const durationMs = grow(c.durationMs);
  double* const dwellMs = grow(c.dwellMs);
  std::int32_t* const lineNumber = grow(c.lineNumber);
  std::int32_t* const toolIndex = grow(c.toolIndex);
  std::int32_t* const toolCode = grow(c.toolCode);
  std::int32_t* const warning = grow(c.warning);
  std::uint8_t* const type = grow(c.type);
  std::uint8_t* const flags = grow(c.flags);
  const Move* const src = moves.data() + from;
  // The tool slot and the box in locals, where they stay in registers: as
  // far as the compiler knows, a store into a byte column may change any
  // member, which would then be read again for every move.
  std::int32_t tool = lastTool;
  BoundsBuilder bounds = box ? *box : BoundsBuilder();
  for (std::size_t k = 0; k < n; ++k) {
    // The columns are eighteen streams of stores into memory the cache no
    // longer holds, more than the hardware's prefetcher follows: without a
    // hint each store into a new line waits for that line. Asked for
    // kAhead moves ahead, once per line of each column, they have arrived
    // by the time they are written. (Where the target has no prefetch, as
    // WebAssembly, the hints compile to nothing.)
    if (k % 8 == 0 && at + k + kAhead < room) {
      const std::size_t j = k + kAhead;
      for (double* col : {fromX, fromZ, toX, toZ, centerX, centerZ, radius, feedRate, spindleRpm, cssSpeed,
                          durationMs, dwellMs})
        __builtin_prefetch(col + j, 1);
      if (k % 16 == 0)
        for (std::int32_t* col : {lineNumber, toolIndex, toolCode, warning}) __builtin_prefetch(col + j, 1);
      if (k % 64 == 0)
        for (std::uint8_t* col : {type, flags}) __builtin_prefetch(col + j, 1);
    }
    const Move& m = src[k];
    fromX[k] = m.from.x;
    fromZ[k] = m.from.z;
    toX[k] = m.to.x;
    toZ[k] = m.to.z;
    centerX[k] = m.center ? m.center->x : NAN;
    centerZ[k] = m.center ? m.center->z : NAN;
    radius[k] = m.radius.value_or(NAN);
    feedRate[k] = m.feedRate.value_or(NAN);
    spindleRpm[k] = m.spindleRpm.value_or(NAN);
    cssSpeed[k] = m.cssSpeed.value_or(NAN);
    durationMs[k] = m.durationMs;
    dwellMs[k] = m.dwellMs.value_or(NAN);
    lineNumber[k] = m.lineNumber;
    toolIndex[k] = m.toolIndex;
    if (tool < 0 || lastCode != m.toolCode) [[unlikely]] {
      tool = slotOf(m.toolCode, c.toolCodes, toolIdx);
      lastCode = m.toolCode;
      // The tool list looks only at moves whose code differs from the one
      // before, the same moves as here.
      if (list) list->add(m);
    }
    bounds.add(m);
    toolCode[k] = tool;
    warning[k] = m.warning ? slotOf(*m.warning, c.warnings, warnIdx) : -1;
    type[k] = static_cast<std::uint8_t>(m.type);
    std::uint8_t f = 0;
    if (m.clockwise) f |= kFlagClockwise;
    if (m.feedMode) f |= kFlagHasFeedMode | (*m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0);
    if (m.spindleMode) f |= kFlagHasSpindleMode | (*m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0);
    if (m.isToolChangeDwell) f |= kFlagHasToolChangeDwell | (*m.isToolChangeDwell ? kFlagToolChangeDwell : 0);
    flags[k] = f;
  }
  lastTool = tool;
  if (box) *box = bounds;
}

}  // namespace velquor::interpreter
