// Moves into typed columns for the canvas.
#include "velquor/interpreter/columns.h"

#include <cmath>
#include <unordered_map>

namespace velquor {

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

MoveColumns toColumns(const MoveList& moves) {
  MoveColumns c;
  const std::size_t n = moves.size();
  for (auto* v : {&c.fromX, &c.fromZ, &c.toX, &c.toZ, &c.centerX, &c.centerZ, &c.radius, &c.feedRate, &c.spindleRpm,
                  &c.cssSpeed, &c.durationMs, &c.dwellMs})
    v->resize(n);
  for (auto* v : {&c.lineNumber, &c.toolIndex, &c.toolCode, &c.warning}) v->resize(n);
  c.type.resize(n);
  c.flags.resize(n);
  std::unordered_map<std::string, std::int32_t> toolIdx, warnIdx;
  std::int32_t lastTool = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Move& m = moves[i];
    c.fromX[i] = m.from.x;
    c.fromZ[i] = m.from.z;
    c.toX[i] = m.to.x;
    c.toZ[i] = m.to.z;
    c.centerX[i] = m.center ? m.center->x : NAN;
    c.centerZ[i] = m.center ? m.center->z : NAN;
    c.radius[i] = m.radius.value_or(NAN);
    c.feedRate[i] = m.feedRate.value_or(NAN);
    c.spindleRpm[i] = m.spindleRpm.value_or(NAN);
    c.cssSpeed[i] = m.cssSpeed.value_or(NAN);
    c.durationMs[i] = m.durationMs;
    c.dwellMs[i] = m.dwellMs.value_or(NAN);
    c.lineNumber[i] = m.lineNumber;
    c.toolIndex[i] = m.toolIndex;
    if (lastTool >= 0 && c.toolCodes[static_cast<std::size_t>(lastTool)] == m.toolCode) {
      c.toolCode[i] = lastTool;
    } else {
      lastTool = slotOf(m.toolCode, c.toolCodes, toolIdx);
      c.toolCode[i] = lastTool;
    }
    c.warning[i] = m.warning ? slotOf(*m.warning, c.warnings, warnIdx) : -1;
    c.type[i] = static_cast<std::uint8_t>(m.type);
    std::uint8_t f = 0;
    if (m.clockwise) f |= kFlagClockwise;
    if (m.feedMode) f |= kFlagHasFeedMode | (*m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0);
    if (m.spindleMode) f |= kFlagHasSpindleMode | (*m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0);
    if (m.isToolChangeDwell) f |= kFlagHasToolChangeDwell | (*m.isToolChangeDwell ? kFlagToolChangeDwell : 0);
    c.flags[i] = f;
  }
  return c;
}

}  // namespace velquor
