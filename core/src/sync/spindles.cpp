// SETMS lines of K2 and the coupling of its moves to K1's spindle speed.
#include "velquor/sync/spindles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "velquor/base/jsnum.h"
#include "velquor/sync/sync.h"

namespace velquor::sync {

using base::asciiUpper;
using base::jsTrim;
using interpreter::FeedMode;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;

namespace {

// Arc length with the sweep from start to end angle in the move's direction,
// taken modulo a full turn; 0.01 mm for anything but a line or an arc with
// centre and radius.
double couplingLength(const Move& m) {
  if (m.type == MoveType::G0 || m.type == MoveType::G1) {
    const double dx = m.to.x - m.from.x, dz = m.to.z - m.from.z;
    return std::sqrt(dx * dx + dz * dz);
  }
  if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    const double a0 = std::atan2(m.from.x - m.center->x, m.from.z - m.center->z);
    const double a1 = std::atan2(m.to.x - m.center->x, m.to.z - m.center->z);
    double sweep = m.clockwise ? a0 - a1 : a1 - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    return *m.radius * sweep;
  }
  return 0.01;
}

}  // namespace

std::vector<SetmsEntry> findSetmsEntries(std::string_view text) {
  std::vector<SetmsEntry> out;
  std::size_t start = 0;
  int line = 1;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view raw = text.substr(start, nl - start);
    // Cheap test first: almost no line names a spindle.
    if (raw.find_first_of("sS") != std::string_view::npos) {
      if (auto m = matchSetms(asciiUpper(jsTrim(raw)))) out.push_back({line, m->spindle});
    }
    start = nl + 1;
    ++line;
  }
  return out;
}

double maxSpindleRpm(const MoveList& moves) {
  double r = 0;
  for (const Move& m : moves) {
    if (m.spindleRpm && *m.spindleRpm > r) r = *m.spindleRpm;
  }
  return r;
}

void coupleRange(MoveList& moves, std::size_t from, std::size_t to, const std::vector<SetmsEntry>& entries, double r) {
  for (std::size_t i = from; i < to; ++i) {
    Move& m = moves[i];
    auto it = std::upper_bound(entries.begin(), entries.end(), m.lineNumber,
                               [](int line, const SetmsEntry& e) { return line < e.lineNumber; });
    if (it == entries.begin()) continue;
    const SetmsEntry& e = *std::prev(it);
    if (!e.spindleN || *e.spindleN == 2) continue;
    m.spindleRpm = r;
    if (m.type == MoveType::G0 || m.type == MoveType::G4) continue;
    const double f = m.feedRate.value_or(0.2);
    const double v = m.feedMode == FeedMode::PerMin ? f : f * r;
    m.durationMs = std::max(10.0, 60000 * std::max(0.01, couplingLength(m)) / std::max(1.0, v));
  }
}

std::optional<MoveList> coupleSpindles(const MoveList& k2, const std::vector<SetmsEntry>& entries, double r) {
  if (entries.empty() || !(r > 0)) return std::nullopt;
  MoveList out = k2;
  coupleRange(out, 0, out.size(), entries, r);
  return out;
}

}  // namespace velquor::sync
