// Corner fillets between two straight moves, built after the line loop.
#include "interpreter/fillets.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "interpreter/words.h"
#include "velquor/base/jsnum.h"

namespace velquor::interpreter::detail {

using base::jsNumberToString;

namespace {

bool isStraight(MoveType t) { return t == MoveType::G0 || t == MoveType::G1; }

double durationOf(const Move& m, double rapid) {
  return moveDurationMs(m.type, m.from, m.to, m.center, m.radius, m.clockwise, m.feedRate.value_or(0.2),
                        m.feedMode.value_or(FeedMode::PerRev), m.spindleRpm.value_or(200), m.dwellMs, rapid);
}

}  // namespace

void applyCornerFillets(MoveList& moves, const std::vector<CornerMark>& marks, double rapidFeedRate) {
  if (marks.empty()) return;
  // Where the list's block has room for an arc per mark (the line loop's
  // list is made with room for a move per line), the corners are rounded in
  // place and the arcs set aside with the move each follows; then the list
  // grows by that many and its moves shift towards the end, from the back,
  // to let the arcs in. A fresh list of a hundred thousand moves would cost
  // its pages, and the old one's freeing a read of every record, on each
  // run. A list without that room moves to a larger block anyway: the moves
  // and arcs go there in order, each moved once.
  const bool inPlace = moves.capacity() - moves.size() >= marks.size();
  MoveList out;
  std::vector<std::pair<std::size_t, Move>> arcs;
  // The room taken at once: growing it step by step would leave freed
  // blocks the allocator hands back to the system and then faults in again
  // on the next run.
  if (inPlace) arcs.reserve(marks.size());
  else out.reserve(moves.size() + marks.size());
  const auto keep = [&](Move& m) {
    if (!inPlace) out.push_back(std::move(m));
  };
  std::size_t next = 0;
  for (std::size_t k = 0; k < moves.size(); ++k) {
    Move& m = moves[k];
    double r = 0;
    while (next < marks.size() && marks[next].moveIndex < k) ++next;
    if (next < marks.size() && marks[next].moveIndex == k) r = marks[next].radius;
    if (!(r > 0) || !isStraight(m.type) || k + 1 >= moves.size() || !isStraight(moves[k + 1].type)) {
      keep(m);
      continue;
    }
    Move& n = moves[k + 1];
    double lz = m.to.z - m.from.z, lx = m.to.x - m.from.x;
    double nz = n.to.z - n.from.z, nx = n.to.x - n.from.x;
    double len = std::hypot(lz, lx), nlen = std::hypot(nz, nx);
    if (!(nlen > 1e-9) || !(len >= 1e-9)) {
      keep(m);
      continue;
    }
    double sz = lz / len, sx = lx / len, cz = nz / nlen, cx = nx / nlen;
    double theta = std::acos(std::clamp(sz * cz + sx * cx, -1.0, 1.0));
    double t = r * std::tan(theta / 2);
    if (!(theta >= 0.005) || !(theta <= std::numbers::pi - 0.005) || !(t > 0 && t < len - 1e-6)) {
      keep(m);
      continue;
    }
    LathePoint end = m.to;
    LathePoint p{end.x - t * sx, end.z - t * sz};
    LathePoint q{end.x + t * cx, end.z + t * cz};
    bool cw = sz * cx - sx * cz < 0;
    LathePoint c = cw ? LathePoint{p.x - r * sz, p.z + r * sx} : LathePoint{p.x + r * sz, p.z - r * sx};
    if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(q.x) || !std::isfinite(q.z) ||
        !std::isfinite(c.x) || !std::isfinite(c.z)) {
      keep(m);
      continue;
    }

    Move arc;
    arc.type = cw ? MoveType::G2 : MoveType::G3;
    arc.from = p;
    arc.to = q;
    arc.clockwise = cw;
    arc.toolIndex = m.toolIndex;
    arc.toolCode = m.toolCode;
    arc.lineNumber = m.lineNumber;
    arc.rawLine = m.rawLine + " [R" + jsNumberToString(r) + "]";
    arc.feedRate = m.feedRate;
    arc.feedMode = m.feedMode;
    arc.spindleRpm = m.spindleRpm;
    arc.center = c;
    arc.radius = r;
    arc.durationMs = durationOf(arc, rapidFeedRate);

    m.to = p;
    m.durationMs = durationOf(m, rapidFeedRate);
    n.from = q;
    n.durationMs = durationOf(n, rapidFeedRate);
    if (inPlace) {
      arcs.emplace_back(k, std::move(arc));
    } else {
      out.push_back(std::move(m));
      out.push_back(std::move(arc));
    }
  }
  if (!inPlace) {
    moves = std::move(out);
    return;
  }
  if (arcs.empty()) return;
  std::size_t left = arcs.size();
  std::size_t k = moves.size();
  moves.resize(moves.size() + arcs.size());
  std::size_t to = moves.size();
  // Each arc lands right after its move; the moves before the first arc stay.
  while (left > 0) {
    --k;
    if (arcs[left - 1].first == k) moves[--to] = std::move(arcs[--left].second);
    if (to - 1 != k) moves[to - 1] = std::move(moves[k]);
    --to;
  }
}

}  // namespace velquor::interpreter::detail
