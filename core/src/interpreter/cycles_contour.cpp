// Contour cycles: reading the finishing contour P..Q, stock removal along Z
// (G71) and X (G72), finishing (G70) and pattern repeating (G73).
#include <algorithm>
#include <cmath>
#include <limits>

#include "interpreter/cycles.h"
#include "velquor/base/jsnum.h"

namespace velquor::interpreter {

namespace {

constexpr double kEps = 1e-9;

bool isArc(const ContourStep& s) { return s.arcCenter.has_value() && s.arcR.has_value(); }

double signOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The contour's x at descending z values as the last roughing pass follows
// it: the smallest (OD) or largest (ID) x of the cutting steps over z, none
// where no step is. The steps are swept in order of their upper z so that a
// long generated contour costs the steps near z only, not all of them.
class ProfileSweep {
 public:
  ProfileSweep(const Contour& steps, bool od) : steps_(steps), od_(od) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].type != MoveType::G0) order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return zHi(a) > zHi(b); });
  }

  // Calls must come with z descending.
  std::optional<double> at(double z) {
    while (next_ < order_.size() && zHi(order_[next_]) + kEps >= z) active_.push_back(order_[next_++]);
    std::erase_if(active_, [&](std::size_t i) { return zLo(i) - kEps > z; });
    std::optional<double> best;
    for (std::size_t i : active_) {
      const std::optional<double> x = xOf(steps_[i], z);
      if (x && (!best || (od_ ? *x < *best : *x > *best))) best = x;
    }
    return best;
  }

 private:
  double zHi(std::size_t i) const { return std::max(steps_[i].from.z, steps_[i].to.z); }
  double zLo(std::size_t i) const { return std::min(steps_[i].from.z, steps_[i].to.z); }

  static std::optional<double> xOf(const ContourStep& s, double z) {
    if (isArc(s)) {
      const LathePoint c = *s.arcCenter;
      const double r = *s.arcR;
      const double root = r * r - (z - c.z) * (z - c.z);
      if (root < 0) return std::nullopt;
      // The arc's half above or below its centre is the one its start (or,
      // for a start on the centre line, its end) lies in.
      const double side = std::fabs(s.from.x - c.x) < kEps ? signOf(s.to.x - c.x) : signOf(s.from.x - c.x);
      return c.x + side * std::sqrt(root);
    }
    if (std::fabs(s.to.z - s.from.z) < kEps) return s.to.x;
    return s.from.x + (s.to.x - s.from.x) * (z - s.from.z) / (s.to.z - s.from.z);
  }

  const Contour& steps_;
  bool od_;
  std::vector<std::size_t> order_;
  std::size_t next_ = 0;
  std::vector<std::size_t> active_;
};

// Where the pass line x = e meets the contour shifted by `a` in x: the
// largest such z, none when the line misses every cutting step.
std::optional<double> passMeetsContour(const Contour& steps, double e, double a) {
  std::optional<double> best;
  auto take = [&](double z) {
    if (!best || z > *best) best = z;
  };
  for (const ContourStep& s : steps) {
    if (s.type == MoveType::G0) continue;
    const double zLo = std::min(s.from.z, s.to.z);
    const double zHi = std::max(s.from.z, s.to.z);
    if (isArc(s)) {
      const LathePoint c = *s.arcCenter;
      const double r = *s.arcR;
      const double d = e - c.x - a;
      const double root = r * r - d * d;
      if (root < 0) continue;
      const double q = std::sqrt(root);
      for (double z : {c.z + q, c.z - q}) {
        if (z >= zLo - 1e-6 && z <= zHi + 1e-6) take(z);
      }
      continue;
    }
    const double x0 = s.from.x + a;
    const double x1 = s.to.x + a;
    if (e < std::min(x0, x1) - kEps || e > std::max(x0, x1) + kEps) continue;
    if (std::fabs(x1 - x0) < kEps) {
      take(s.from.z);
    } else {
      take(s.from.z + (s.to.z - s.from.z) * (e - x0) / (x1 - x0));
    }
  }
  return best;
}

// The z values at which the last pass takes the contour's x, descending:
// every cutting step's ends and interior samples of its arcs, strictly
// inside the cut, and the cut's end.
std::vector<double> breakpoints(const Contour& steps, double zEnd, double zs, bool& sampleLimitHit) {
  std::vector<double> zs_;
  auto add = [&](double z) {
    if (z > zEnd + kEps && z < zs - kEps) zs_.push_back(z);
  };
  for (const ContourStep& s : steps) {
    if (s.type == MoveType::G0) continue;
    add(s.from.z);
    add(s.to.z);
    if (!isArc(s)) continue;
    const double dz = s.to.z - s.from.z;
    double n = std::max(4.0, std::ceil(std::fabs(dz) / 0.25));
    if (!(n <= detail::kArcSampleLimit)) {
      n = detail::kArcSampleLimit;
      sampleLimitHit = true;
    }
    const int count = static_cast<int>(n);
    for (int k = 1; k < count; ++k) add(s.from.z + dz * k / n);
  }
  zs_.push_back(zEnd);
  std::sort(zs_.begin(), zs_.end(), [](double p, double q) { return p > q; });
  zs_.erase(std::unique(zs_.begin(), zs_.end()), zs_.end());
  return zs_;
}

bool differs(LathePoint a, LathePoint b) { return std::fabs(a.x - b.x) > kEps || std::fabs(a.z - b.z) > kEps; }

}  // namespace

Contour parseContourBlocks(const std::vector<std::string_view>& lines, LathePoint start, bool diameterMode) {
  Contour steps;
  LathePoint cur = start;
  bool absolute = true;
  MoveType motion = MoveType::G1;
  const double xScale = diameterMode ? 0.5 : 1.0;
  std::vector<double> gw;
  for (std::string_view raw : lines) {
    const std::string line = detail::cleanBlock(raw);
    if (line.empty()) continue;
    gWordList(line, gw);
    for (double g : gw) {
      if (g == 0) motion = MoveType::G0;
      else if (g == 1) motion = MoveType::G1;
      else if (g == 2) motion = MoveType::G2;
      else if (g == 3) motion = MoveType::G3;
      else if (g == 90) absolute = true;
      else if (g == 91) absolute = false;
    }
    LathePoint to = cur;
    if (auto x = addressValue(line, 'X')) {
      to.x = absolute ? *x * xScale : cur.x + *x * xScale;
    } else if (auto u = addressValue(line, 'U')) {
      to.x = cur.x + *u * xScale;
    }
    if (auto z = addressValue(line, 'Z')) {
      to.z = absolute ? *z : cur.z + *z;
    } else if (auto w = addressValue(line, 'W')) {
      to.z = cur.z + *w;
    }
    if (std::fabs(to.x - cur.x) > kEps || std::fabs(to.z - cur.z) > kEps) {
      ContourStep s{cur, to, motion, std::nullopt, std::nullopt};
      if (motion == MoveType::G2 || motion == MoveType::G3) {
        if (auto r = addressValue(line, 'R')) {
          if (auto arc = arcCenterFromRadius(cur, to, *r, motion == MoveType::G2)) {
            s.arcCenter = arc->center;
            s.arcR = arc->radius;
          }
        } else {
          auto i = addressValue(line, 'I');
          auto k = addressValue(line, 'K');
          if (i || k) {
            const double iv = i.value_or(0);
            const double kv = k.value_or(0);
            s.arcCenter = LathePoint{cur.x + iv, cur.z + kv};
            s.arcR = std::sqrt(iv * iv + kv * kv);
          }
        }
      }
      steps.push_back(s);
    }
    cur = to;
  }
  return steps;
}

RoughingSide roughingSide(double startX, double maxX, double minX) {
  return startX < (maxX + minX) / 2 ? RoughingSide::ID : RoughingSide::OD;
}

LathePoint contourEnd(const Contour& steps) { return steps.empty() ? LathePoint{0, 0} : steps.back().to; }

double contourMinX(const Contour& steps) {
  if (steps.empty()) return 0;
  double m = steps.front().from.x;
  for (const ContourStep& s : steps) m = std::min({m, s.from.x, s.to.x});
  return m;
}

double contourMaxX(const Contour& steps) {
  if (steps.empty()) return 0;
  double m = steps.front().from.x;
  for (const ContourStep& s : steps) m = std::max({m, s.from.x, s.to.x});
  return m;
}

namespace detail {

void runG71(const CycleWords& wd, const Contour& contour, double depth, double escape, CycleWriter& out) {
  if (contour.empty()) return;
  const LathePoint s = out.start();
  const double i = std::max(0.001, depth);
  const double c = std::max(0.0, escape);
  const double zs = s.z;
  const double a = wd.u.value_or(0) / 2;
  const double zEnd = contourEnd(contour).z + wd.w.value_or(0);
  const double maxX = contourMaxX(contour);
  const double minX = contourMinX(contour);
  const bool od = roughingSide(s.x, maxX, minX) == RoughingSide::OD;
  const double p = od ? minX + a : maxX + a;  // the pass that lies on the contour
  const double f = od ? maxX : s.x;           // the stock's surface
  const double v = od ? 1 : -1;
  for (int k = 1; k <= kStockRemovalPassLimit && !out.full(); ++k) {
    // From the surface and the pass index, so every pass lies where the
    // control puts it rather than where repeated steps drift to.
    const double x = od ? f - k * i : f + k * i;
    const double e = od ? std::max(x, p) : std::min(x, p);
    if (od ? e > f - kEps : e < f + kEps) return;
    const bool last = std::fabs(e - p) <= kEps;
    out.rapid({e + v * c, zs});
    out.rapid({e, zs});
    if (last) {
      bool sampleLimitHit = false;
      ProfileSweep profile(contour, od);
      for (double z : breakpoints(contour, zEnd, zs, sampleLimitHit)) {
        if (out.full()) return;
        const std::optional<double> cx = profile.at(z);
        const double px = cx ? *cx + a : e;
        const LathePoint pt{od ? std::max(e, px) : std::min(e, px), z};
        if (differs(pt, out.at())) out.feed(pt);
      }
      out.rapid({out.at().x + v * c, out.at().z + c});
      out.rapid(s);
      if (sampleLimitHit) out.limitWarning("G71 limit reached (10000 samples per arc) — profile simplified");
      return;
    }
    const std::optional<double> met = passMeetsContour(contour, e, a);
    const double zCut = (met && *met > zEnd + kEps && *met < zs - kEps) ? *met : zEnd;
    if (std::fabs(zCut - out.at().z) > kEps) out.feed({e, zCut});
    out.rapid({out.at().x + v * c, out.at().z + c});  // 45 degree lift off the wall
    out.rapid({out.at().x, zs});
  }
}

void runG72(const CycleWords& wd, const Contour& contour, double depth, double escape, CycleWriter& out) {
  if (contour.empty()) return;
  const LathePoint s = out.start();
  const double i = std::max(0.001, depth);
  const double zEnd = contourEnd(contour).z + std::fabs(wd.w.value_or(0));
  const double cutX = contourMinX(contour) + std::fabs(wd.u.value_or(0)) / 2;
  for (int k = 1; k <= kStockRemovalPassLimit && !out.full(); ++k) {
    const double z = std::max(s.z - k * i, zEnd);
    const bool last = std::fabs(z - zEnd) <= kEps;
    if (z >= s.z - kEps) {
      if (last) return;  // the contour ends above the start: nothing to face
      continue;
    }
    out.rapid({s.x, z + escape});
    out.rapid({s.x, z});
    out.feed({cutX, z});
    out.rapid({cutX, z + escape});
    if (last) {
      out.rapid(s);
      return;
    }
    out.rapid({s.x, out.at().z});
  }
}

void runG70(const Contour& contour, CycleWriter& out) {
  if (contour.empty()) return;
  out.rapidWhenAway(contour.front().from);
  for (const ContourStep& s : contour) {
    if (out.full()) return;
    if (std::hypot(s.to.x - s.from.x, s.to.z - s.from.z) < kEps) continue;
    // Arcs are finished as straight moves to their end points.
    if (s.type == MoveType::G0) {
      out.rapid(s.to);
    } else {
      out.feed(s.to);
    }
  }
}

void runG73(const Contour& contour, const PatternValues& pv, CycleWriter& out) {
  if (contour.empty() || !(pv.divisions >= 1)) return;
  double n = pv.divisions;
  const bool limited = n > kPatternDivisionLimit;
  if (limited) n = kPatternDivisionLimit;
  const int count = static_cast<int>(n);
  const LathePoint s = out.start();
  for (int k = 0; k < count; ++k) {
    if (out.full()) return;
    const double ox = pv.xRelief * (n - 1 - k) / n;
    const double oz = pv.zRelief * (n - 1 - k) / n;
    auto passPoint = [&](LathePoint q) { return LathePoint{q.x + ox + pv.allowanceU / 2, q.z + oz + pv.allowanceW}; };
    out.rapidWhenAway(passPoint(contour.front().from));
    for (const ContourStep& st : contour) {
      const LathePoint t = passPoint(st.to);
      if (std::hypot(t.x - out.at().x, t.z - out.at().z) < kEps) continue;
      if (st.type == MoveType::G0) {
        out.rapid(t);
      } else {
        out.feed(t);
      }
    }
    if (k < count - 1) out.rapid(s);
  }
  if (limited) out.limitWarning("G73 limit reached (500 divisions) — fewer passes drawn");
}

}  // namespace detail
}  // namespace velquor::interpreter
