// Tool-change dwells and the real-time length of one playback step.
#include "velquor/sync/timing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velquor/base/jsnum.h"

namespace velquor::sync {

using base::jsNumberToString;
using interpreter::FeedMode;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;

namespace {

Move toolChangeDwell(const Move& next, double ms, const std::string& rawLine) {
  Move d;
  d.type = MoveType::G4;
  d.from = next.from;
  d.to = next.from;
  d.clockwise = false;
  d.toolIndex = next.toolIndex;
  d.toolCode = next.toolCode;
  d.lineNumber = next.lineNumber;
  d.rawLine = rawLine;
  d.feedRate = next.feedRate;
  d.feedMode = next.feedMode;
  d.spindleRpm = next.spindleRpm;
  d.durationMs = ms;
  d.dwellMs = ms;
  d.isToolChangeDwell = true;
  return d;
}

// Path length for playback: chord, arc length, or 0.1 mm for a reference leg
// or an arc without centre; never below 0.01 mm.
double stepLength(const Move& m) {
  double len = 0.1;
  if (m.type == MoveType::G0 || m.type == MoveType::G1) {
    const double dx = m.to.x - m.from.x, dz = m.to.z - m.from.z;
    len = std::sqrt(dx * dx + dz * dz);
  } else if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    const double a0 = std::atan2(m.from.x - m.center->x, m.from.z - m.center->z);
    const double a1 = std::atan2(m.to.x - m.center->x, m.to.z - m.center->z);
    double sweep = m.clockwise ? a0 - a1 : a1 - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    len = *m.radius * sweep;
  }
  return std::max(0.01, len);
}

}  // namespace

MoveList insertToolChangeDwells(MoveList moves, double ms) {
  if (!(ms > 0)) return moves;
  // A dwell goes before move i when the code differs from the one of the
  // element before it, which is always move i - 1 (a dwell carries the code
  // of the move it stands before).
  auto needsDwell = [&](std::size_t i) {
    const Move& m = moves[i];
    return i > 0 && moves[i - 1].toolCode != m.toolCode && m.type != MoveType::G28 && m.type != MoveType::G4;
  };
  std::size_t count = 0;
  for (std::size_t i = 1; i < moves.size(); ++i) count += needsDwell(i) ? 1 : 0;
  if (count == 0) return moves;
  const std::string rawLine = "; [TCT " + jsNumberToString(ms / 1000) + "s]";
  // Tool changes are few: the list is widened in place and the moves are
  // shifted back to front, so a long program is not copied into a new one.
  const std::size_t n = moves.size();
  moves.resize(n + count);
  std::size_t shift = count;
  for (std::size_t j = n; j-- > 0 && shift > 0;) {
    const bool dwell = needsDwell(j);
    moves[j + shift] = std::move(moves[j]);
    if (dwell) {
      --shift;
      moves[j + shift] = toolChangeDwell(moves[j + shift + 1], ms, rawLine);
    }
  }
  return moves;
}

double stepDurationMs(const MoveList& moves, long long index, double rapid) {
  if (index < 0 || index >= static_cast<long long>(moves.size())) return 100;
  const Move& m = moves[static_cast<std::size_t>(index)];
  if (m.durationMs > 0) return m.durationMs;
  if (m.type == MoveType::G4) {
    // A dwell written with a negative time (G4 X-1) must not turn playback
    // back: it takes no time at all.
    const double dwell = m.dwellMs.value_or(1000);
    return dwell > 0 ? dwell : 0;
  }
  const double len = stepLength(m);
  if (m.type == MoveType::G0) return std::max(5.0, 60000 * len / std::max(1.0, rapid));
  double feed;
  if (m.feedMode == FeedMode::PerMin) {
    feed = m.feedRate.value_or(300);
  } else {
    feed = m.feedRate.value_or(0.2) * std::max(1.0, m.spindleRpm.value_or(200));
  }
  return std::max(10.0, 60000 * len / std::max(1.0, feed));
}

}  // namespace velquor::sync
