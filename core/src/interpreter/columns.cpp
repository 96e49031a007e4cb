// Moves into typed columns for the canvas.
#include "velquor/interpreter/columns.h"

#include <cmath>
#include <string_view>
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
  // Sized once and written through pointers: one pass over the moves with
  // no capacity test per field.
  for (auto* v : {&c.fromX, &c.fromZ, &c.toX, &c.toZ, &c.centerX, &c.centerZ, &c.radius, &c.feedRate, &c.spindleRpm,
                  &c.cssSpeed, &c.durationMs, &c.dwellMs})
    v->resize(n);
  for (auto* v : {&c.lineNumber, &c.toolIndex, &c.toolCode, &c.warning}) v->resize(n);
  c.type.resize(n);
  c.flags.resize(n);
  double *fromX = c.fromX.data(), *fromZ = c.fromZ.data(), *toX = c.toX.data(), *toZ = c.toZ.data(),
         *centerX = c.centerX.data(), *centerZ = c.centerZ.data(), *radius = c.radius.data(),
         *feedRate = c.feedRate.data(), *spindleRpm = c.spindleRpm.data(), *cssSpeed = c.cssSpeed.data(),
         *durationMs = c.durationMs.data(), *dwellMs = c.dwellMs.data();
  std::int32_t *lineNumber = c.lineNumber.data(), *toolIndex = c.toolIndex.data(), *toolCode = c.toolCode.data(),
               *warning = c.warning.data();
  std::uint8_t *type = c.type.data(), *flags = c.flags.data();
  std::unordered_map<std::string, std::int32_t> toolIdx, warnIdx;
  std::int32_t lastTool = -1;
  std::string_view lastCode;
  for (std::size_t i = 0; i < n; ++i) {
    const Move& m = moves[i];
    fromX[i] = m.from.x;
    fromZ[i] = m.from.z;
    toX[i] = m.to.x;
    toZ[i] = m.to.z;
    centerX[i] = m.center ? m.center->x : NAN;
    centerZ[i] = m.center ? m.center->z : NAN;
    radius[i] = m.radius.value_or(NAN);
    feedRate[i] = m.feedRate.value_or(NAN);
    spindleRpm[i] = m.spindleRpm.value_or(NAN);
    cssSpeed[i] = m.cssSpeed.value_or(NAN);
    durationMs[i] = m.durationMs;
    dwellMs[i] = m.dwellMs.value_or(NAN);
    lineNumber[i] = m.lineNumber;
    toolIndex[i] = m.toolIndex;
    if (lastTool < 0 || lastCode != m.toolCode) {
      lastTool = slotOf(m.toolCode, c.toolCodes, toolIdx);
      lastCode = c.toolCodes[static_cast<std::size_t>(lastTool)];
    }
    toolCode[i] = lastTool;
    warning[i] = m.warning ? slotOf(*m.warning, c.warnings, warnIdx) : -1;
    type[i] = static_cast<std::uint8_t>(m.type);
    std::uint8_t f = 0;
    if (m.clockwise) f |= kFlagClockwise;
    if (m.feedMode) f |= kFlagHasFeedMode | (*m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0);
    if (m.spindleMode) f |= kFlagHasSpindleMode | (*m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0);
    if (m.isToolChangeDwell) f |= kFlagHasToolChangeDwell | (*m.isToolChangeDwell ? kFlagToolChangeDwell : 0);
    flags[i] = f;
  }
  return c;
}

}  // namespace velquor
