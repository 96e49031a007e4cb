// Move-by-move comparison of the original and the optimised program.
#include "velquor/reports/optimize_diff.h"

#include <algorithm>
#include <cmath>

#include "velquor/interpreter/move_json.h"

namespace velquor::reports {

using base::Json;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;
using interpreter::moveToJson;

const char* diffStatusName(DiffStatus s) {
  switch (s) {
    case DiffStatus::Same: return "same";
    case DiffStatus::Changed: return "changed";
    case DiffStatus::Removed: return "removed";
    case DiffStatus::Added: return "added";
  }
  // Reached only by a value outside the enum. With no default label in the switch, compilers can
  // warn when a new status is not handled.
  return "same";
}

// The margin keeps a written change of 0.001 a change: 10.001 - 10 is
// 0.000999999999999446 in binary.
bool sameCoordinate(double a, double b) { return std::fabs(a - b) < 0.001 - 1e-9; }

namespace {

bool samePoint(const LathePoint& a, const LathePoint& b) { return sameCoordinate(a.x, b.x) && sameCoordinate(a.z, b.z); }

}  // namespace

// Type and both end points must agree for every move; arcs are looked at further.
bool sameMove(const Move& a, const Move& b) {
  if (a.type != b.type || !samePoint(a.from, b.from) || !samePoint(a.to, b.to)) return false;
  if (a.type == MoveType::G2 || a.type == MoveType::G3) {
    // Centre and radius count only when both moves carry them. An arc given by centre and one
    // given by radius are therefore equal if type and ends agree.
    if (a.center && b.center && !samePoint(*a.center, *b.center)) return false;
    if (a.radius && b.radius && !sameCoordinate(*a.radius, *b.radius)) return false;
  }
  return true;
}

// Moves are paired by index and never realigned. If A, B becomes X, A, B, the pairs A/X and B/A
// are changed and the last B is added.
std::optional<OptimizeDiff> computeOptimizeDiff(const MoveList& k1, const MoveList& k2) {
  if (k1.empty() || k2.empty()) return std::nullopt;
  OptimizeDiff d;
  // Prefilled for the tails: what lies beyond the common length keeps Removed or Added, and the
  // loop overwrites the rest.
  d.original.resize(k1.size(), DiffStatus::Removed);
  d.optimized.resize(k2.size(), DiffStatus::Added);
  const std::size_t common = std::min(k1.size(), k2.size());
  // Different lengths are a difference even when every shared move is the same.
  bool any = k1.size() != k2.size();
  for (std::size_t i = 0; i < common; ++i) {
    const DiffStatus s = sameMove(k1[i], k2[i]) ? DiffStatus::Same : DiffStatus::Changed;
    d.original[i] = s;
    d.optimized[i] = s;
    any = any || s != DiffStatus::Same;
  }
  d.hasDiff = any;
  return d;
}

Json optimizeDiffToJson(const std::optional<OptimizeDiff>& diff, const MoveList& k1, const MoveList& k2) {
  if (!diff) return nullptr;
  const auto side = [](const std::vector<DiffStatus>& st, const MoveList& moves) {
    Json out = Json::array();
    // The diff and the moves arrive separately, so the loop stops at the shorter one.
    for (std::size_t i = 0; i < st.size() && i < moves.size(); ++i) {
      Json e = Json::object();
      e["move"] = moveToJson(moves[i]);
      e["status"] = diffStatusName(st[i]);
      out.push_back(std::move(e));
    }
    return out;
  };
  Json j = Json::object();
  j["original"] = side(diff->original, k1);
  j["optimized"] = side(diff->optimized, k2);
  j["hasDiff"] = diff->hasDiff;
  return j;
}

}  // namespace velquor::reports
