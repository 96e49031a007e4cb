// Cycles that work from the start point alone: face and radial grooving
// (G74, G75), threading (G76), drilling, tapping and boring (G83..G89) and
// the single-pass turning, threading and facing cycles (G90, G92, G94).
#include <algorithm>
#include <cmath>

#include "interpreter/cycles.h"

namespace velquor::interpreter::detail {

namespace {

constexpr double kEps = 1e-9;

// Counts the pecks of one cycle against their limit.
struct PeckBudget {
  int used = 0;
  bool hit = false;
  bool take() {
    if (used >= kPeckLimit) {
      hit = true;
      return false;
    }
    ++used;
    return true;
  }
};

// Pecks from `from` towards `to` along one axis in steps of c, each peck a
// feed followed (all but the last) by a retract of `retract` back towards
// `from`. `at` builds the point of an axis value. Returns false when the
// cycle must stop (a limit or a full move list).
template <class At>
bool peckAlong(double from, double to, double c, double retract, At at, PeckBudget& budget, CycleWriter& out) {
  const double dir = to < from ? -1 : 1;
  for (int k = 1;; ++k) {
    if (out.full() || !budget.take()) return false;
    double d = dir < 0 ? from - k * c : from + k * c;
    const bool last = dir < 0 ? d <= to + kEps : d >= to - kEps;
    if (last) d = to;
    out.feed(at(d));
    if (last) return true;
    out.rapid(at(dir < 0 ? d + retract : d - retract));
  }
}

}  // namespace

void runG74(const CycleWords& wd, CycleWriter& out) {
  const LathePoint s = out.start();
  const double endX = wd.x ? *wd.x / 2 : s.x;
  const double endZ = wd.z.value_or(s.z);
  const double step = wd.p.value_or(0) / 1000;
  const double c = std::max(0.001, std::fabs(wd.q.value_or(0) / 1000));
  const double retract = wd.r.value_or(0);
  const bool single = step <= 0 || endX == s.x;
  // The columns run towards the end x on either side of the start, as the
  // control shifts by P in the direction of the programmed X.
  const double dir = endX < s.x ? -1 : 1;
  PeckBudget budget;
  for (int k = 0;; ++k) {
    double xc = s.x;
    if (!single) {
      xc = dir < 0 ? s.x - k * step : s.x + k * step;
      if (dir < 0 ? xc < endX - kEps : xc > endX + kEps) break;
      xc = dir < 0 ? std::max(xc, endX) : std::min(xc, endX);
    }
    if (k >= kColumnLimit) {
      out.limitWarning("G74 limit reached (100000 columns) — cycle cut short");
      return;
    }
    if (out.full()) return;
    if (std::fabs(xc - out.at().x) > 1e-6 || std::fabs(s.z - out.at().z) > 1e-6) out.rapid({xc, s.z});
    // Pecks go towards -Z; an end above the start is reached in one feed.
    bool ok = true;
    for (int j = 1;; ++j) {
      if (out.full() || !budget.take()) {
        ok = false;
        break;
      }
      double d = s.z - j * c;
      const bool last = d <= endZ + kEps;
      if (last) d = endZ;
      out.feed({xc, d});
      if (last) break;
      out.rapid({xc, d + retract});
    }
    if (!ok) {
      if (budget.hit) out.limitWarning("G74 limit reached (100000 pecks) — cycle cut short");
      return;
    }
    out.rapid({xc, s.z});
    if (single) break;
  }
  out.rapidWhenAway(s);
}

void runG75(const CycleWords& wd, CycleWriter& out) {
  const LathePoint s = out.start();
  const double bottom = wd.x.value_or(2 * s.x) / 2;
  const double endZ = wd.z.value_or(s.z);
  const double c = std::max(0.001, std::fabs(wd.p.value_or(0) / 1000));
  const double step = wd.q.value_or(0) / 1000;
  const double retract = wd.r.value_or(0);
  const bool single = step <= 0 || endZ == s.z;
  const double dir = endZ < s.z ? -1 : 1;
  const double span = std::fabs(endZ - s.z);
  PeckBudget budget;
  for (int k = 0;; ++k) {
    double zc = s.z;
    bool lastColumn = single;
    if (!single) {
      zc = dir < 0 ? s.z - k * step : s.z + k * step;
      if (std::fabs(zc - s.z) > span + kEps) break;
      zc = dir < 0 ? std::max(zc, endZ) : std::min(zc, endZ);
      lastColumn = std::fabs(zc - endZ) <= kEps;
    }
    if (k >= kColumnLimit) {
      out.limitWarning("G75 limit reached (100000 columns) — cycle cut short");
      return;
    }
    if (out.full()) return;
    out.rapidWhenAway({s.x, zc});
    // An internal groove (bottom above the start) is pecked outwards, as the
    // control pecks towards the programmed X on either side.
    if (std::fabs(bottom - s.x) > kEps) {
      auto at = [zc](double x) { return LathePoint{x, zc}; };
      if (!peckAlong(s.x, bottom, c, retract, at, budget, out)) {
        if (budget.hit) out.limitWarning("G75 limit reached (100000 pecks) — cycle cut short");
        return;
      }
    }
    out.rapid({s.x, zc});
    if (lastColumn) break;
  }
  out.rapidWhenAway(s);
}

void runG76(const ThreadValues& tv, CycleWriter& out) {
  if (!(tv.pitch > 0) || !(tv.height > 0)) return;
  const LathePoint s = out.start();
  CycleContext threadCtx = out.context();
  threadCtx.feedRate = tv.pitch;
  threadCtx.feedMode = FeedMode::PerRev;
  const bool internal = s.x < tv.targetX;
  const double crest = internal ? tv.targetX - tv.height : tv.targetX + tv.height;
  const double f = std::max({tv.firstDepth, tv.minCut, 1e-6});
  const double limit = internal ? tv.targetX - tv.finAllowance : tv.targetX + tv.finAllowance;
  for (int k = 1; k <= kThreadRoughPassLimit; ++k) {
    if (out.full()) return;
    // Constant chip area: the infeed grows with the square root of the pass.
    const double depth = std::max(f * std::sqrt(static_cast<double>(k)), tv.minCut);
    const double px = internal ? std::min(crest + depth, limit) : std::max(crest - depth, limit);
    out.rapidWhenAway({px, s.z});
    out.feed({px, tv.endZ}, threadCtx);
    out.rapid({s.x, tv.endZ});
    out.rapid(s);
    if (std::fabs(px - limit) <= kEps) break;
  }
  double passes = std::max(1.0, tv.finPasses);
  const bool limited = passes > kThreadFinishPassLimit;
  if (limited) passes = kThreadFinishPassLimit;
  for (int j = 0; j < passes; ++j) {
    if (out.full()) return;
    out.rapid({tv.targetX, s.z});
    out.feed({tv.targetX, tv.endZ}, threadCtx);
    out.rapid({s.x, tv.endZ});
    out.rapid(s);
  }
  if (limited) out.limitWarning("G76 limit reached (99 finishing passes) — fewer passes drawn");
}

void runG83(const CycleWords& wd, CycleWriter& out) {
  const LathePoint s = out.start();
  const double endZ = wd.z.value_or(s.z);
  const double c = std::max(0.001, std::fabs(wd.q.value_or(5)));
  const double rz = wd.r.value_or(2);
  out.rapidWhenAway({s.x, rz});
  PeckBudget budget;
  for (int k = 1;; ++k) {
    if (out.full()) return;
    if (!budget.take()) {
      out.limitWarning("G83 limit reached (100000 pecks) — cycle cut short");
      return;
    }
    double d = rz - k * c;
    const bool last = d <= endZ + kEps;
    if (last) d = endZ;
    out.feed({s.x, d});
    if (last) break;
    out.rapid({s.x, rz});  // full retract to clear the chips
  }
  if (std::fabs(out.at().z - s.z) > 1e-6) out.rapid(s);
}

void runG84(const CycleWords& wd, CycleWriter& out) {
  const LathePoint s = out.start();
  const double rz = wd.r.value_or(2);
  out.rapidWhenAway({s.x, rz});
  out.feed({s.x, wd.z.value_or(s.z)});
  out.feed({s.x, rz});  // the tap feeds back out with the spindle reversed
  out.rapidWhenAway(s);
}

void runBoring(const CycleWords& wd, CycleWriter& out) {
  const LathePoint s = out.start();
  const double rz = wd.r.value_or(2);
  out.rapidWhenAway({s.x, rz});
  out.feed({s.x, wd.z.value_or(s.z)});
  out.rapid({s.x, rz});
  out.rapidWhenAway(s);
}

void runSimpleCycle(SimpleCycle kind, LathePoint target, std::optional<double> taper, CycleWriter& out) {
  const LathePoint s = out.start();
  if (kind == SimpleCycle::G94) {
    out.rapidWhenAway({s.x, taper ? target.z + *taper : target.z});
    out.feed(target);
    out.feed({target.x, s.z});
  } else {
    out.rapidWhenAway({taper ? target.x + *taper : target.x, s.z});
    out.feed(target);
    out.feed({s.x, target.z});
  }
  out.rapid(s);
}

}  // namespace velquor::interpreter::detail
