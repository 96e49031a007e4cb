// Generated blocks run through the interpreter against a stock model: rows of
// stock intervals every 0.005 mm in x, cut by a square insert whose corner at
// the imaginary tip is rounded by the nose radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "velquor/cam/cam.h"
#include "velquor/drawing/compensation.h"
#include "velquor/interpreter/interpret.h"

using namespace velquor::cam;
using velquor::drawing::ContourChain;
using velquor::drawing::ContourElement;

namespace {

constexpr double kRow = 0.005;
constexpr double kBody = 6;  // insert edge length

struct Pt {
  double z, x;
};

ContourChain polyline(const std::vector<Pt>& pts) {
  ContourChain c;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    ContourElement e;
    e.entityIndex = static_cast<int>(i - 1);
    e.start = {pts[i - 1].z, pts[i - 1].x};
    e.end = {pts[i].z, pts[i].x};
    c.push_back(e);
  }
  return c;
}

double segDist(Pt p, Pt a, Pt b) {
  const double dz = b.z - a.z, dx = b.x - a.x, l2 = dz * dz + dx * dx;
  const double t = l2 > 0 ? std::clamp(((p.z - a.z) * dz + (p.x - a.x) * dx) / l2, 0.0, 1.0) : 0;
  return std::hypot(p.z - (a.z + t * dz), p.x - (a.x + t * dx));
}

struct Interval {
  double a, b;
};

struct Part {
  std::vector<Pt> poly;  // closed
  bool inside(Pt p) const {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const Pt a = poly[i], b = poly[j];
      if ((a.x > p.x) != (b.x > p.x) && p.z < (b.z - a.z) * (p.x - a.x) / (b.x - a.x) + a.z) in = !in;
    }
    return in;
  }
  // The z intervals the part holds at height x.
  std::vector<Interval> rowIntervals(double x) const {
    std::vector<double> zs;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const Pt a = poly[i], b = poly[j];
      if ((a.x > x) != (b.x > x)) zs.push_back((b.z - a.z) * (x - a.x) / (b.x - a.x) + a.z);
    }
    std::sort(zs.begin(), zs.end());
    std::vector<Interval> out;
    for (std::size_t i = 0; i + 1 < zs.size(); i += 2) out.push_back({zs[i], zs[i + 1]});
    return out;
  }
  // Signed: negative inside.
  double distance(Pt p) const {
    double d = INFINITY;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) d = std::min(d, segDist(p, poly[j], poly[i]));
    return inside(p) ? -d : d;
  }
};

struct Stock {
  double x0;  // row 0
  std::vector<std::vector<Interval>> rows;
  int rowOf(double x) const { return static_cast<int>(std::lround((x - x0) / kRow)); }
  double xOf(int i) const { return x0 + i * kRow; }
  void remove(int row, double a, double b) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    std::vector<Interval> out;
    for (const Interval& iv : rows[row]) {
      if (iv.b <= a || iv.a >= b) {
        out.push_back(iv);
        continue;
      }
      if (iv.a < a) out.push_back({iv.a, a});
      if (iv.b > b) out.push_back({b, iv.b});
    }
    rows[row] = std::move(out);
  }
  // Stock the span meets, beyond `near` from the part: the cusps a nose
  // leaves in a corner it cannot reach are not counted.
  template <class Part>
  bool overlaps(int row, double a, double b, double tol, const Part& part, double near) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    for (const Interval& iv : rows[row]) {
      const double lo = std::max(a, iv.a), hi = std::min(b, iv.b);
      if (hi - lo <= 2 * tol) continue;
      for (double z = lo + tol; z <= hi - tol; z += 0.01)
        if (part.distance({z, xOf(row)}) > near) return true;
    }
    return false;
  }
};

struct Check {
  std::string failure;
  void fail(const std::string& s) {
    if (failure.empty()) failure = s;
  }
};

struct Tool {
  double nose;
  double zf, xp;  // nose centre from the tip
};

// The insert's z extent in a row at height x for a tip at p, or none.
bool bodySpan(const Tool& t, Pt tip, double x, double& a, double& b) {
  const double dx = (x - tip.x) * t.xp;  // height into the body
  if (dx < -1e-12 || dx > kBody) return false;
  double inset = 0;
  if (dx < t.nose) inset = t.nose - std::sqrt(std::max(0.0, t.nose * t.nose - (t.nose - dx) * (t.nose - dx)));
  const double z0 = tip.z + t.zf * inset, z1 = tip.z + t.zf * kBody;
  a = std::min(z0, z1);
  b = std::max(z0, z1);
  return true;
}

void sweep(Stock& s, const Tool& t, Pt from, Pt to, bool rapid, Check& c, const Part& part, double gougeTol) {
  const double len = std::hypot(to.z - from.z, to.x - from.x);
  const int n = std::max(1, static_cast<int>(std::ceil(len / kRow)));
  for (int k = 0; k <= n; ++k) {
    const Pt tip{from.z + (to.z - from.z) * k / n, from.x + (to.x - from.x) * k / n};
    const Pt centre{tip.z + t.nose * t.zf, tip.x + t.nose * t.xp};
    if (k % 4 == 0 && part.distance(centre) < t.nose - gougeTol)
      c.fail("nose in the part at Z" + std::to_string(tip.z) + " X" + std::to_string(2 * tip.x));
    const int r0 = s.rowOf(std::min(tip.x, tip.x + kBody * t.xp)), r1 = s.rowOf(std::max(tip.x, tip.x + kBody * t.xp));
    for (int r = r0; r <= r1; ++r) {
      double a, b;
      if (!bodySpan(t, tip, s.xOf(r), a, b)) continue;
      if (rapid) {
        if (s.overlaps(r, a, b, 0.002, part, t.nose + 0.01)) c.fail("G0 cuts at Z" + std::to_string(tip.z) + " X" + std::to_string(2 * tip.x));
      } else {
        s.remove(r, a, b);
      }
    }
  }
}

struct MachiningCase {
  const char* name;
  ContourChain chain;
  void (*edit)(CamParams&);
  bool id;
  double zChuck;  // stock box end on the chuck side
  ContourChain restStock = {};
};

void runCase(const MachiningCase& mc) {
  SCOPED_TRACE(mc.name);
  CamParams p;
  mc.edit(p);
  const auto g = camGeneratorParams(p, 1, nullptr, mc.restStock.empty() ? nullptr : &mc.restStock);
  const auto res = generateTurningCycle(mc.chain, g);
  ASSERT_FALSE(res.gcode.empty());
  SCOPED_TRACE(res.gcode);
  const double nose = g.toolNoseRadius;
  Tool tool{nose, 1, 1};
  if (const auto f = velquor::drawing::tipCodeFactors(g.tipCode)) tool = {nose, f->zFacing, f->xParallel};

  // The part: the contour closed along the axis (outside) or far out (bore).
  Part part;
  auto outline = [](const ContourChain& ch, std::vector<Pt>& poly) {
    for (const auto& e : ch) {
      if (e.type != velquor::drawing::ElementType::Arc) {
        poly.push_back({e.start.z, e.start.x});
        continue;
      }
      const double a0 = std::atan2(e.start.x - e.center.x, e.start.z - e.center.z);
      double a1 = std::atan2(e.end.x - e.center.x, e.end.z - e.center.z);
      if (e.acw && a1 < a0) a1 += 2 * M_PI;
      if (!e.acw && a1 > a0) a1 -= 2 * M_PI;
      for (int k = 0; k < 64; ++k) {
        const double a = a0 + (a1 - a0) * k / 64;
        poly.push_back({e.center.z + e.radius * std::cos(a), e.center.x + e.radius * std::sin(a)});
      }
    }
  };
  outline(mc.chain, part.poly);
  part.poly.push_back({mc.chain.back().end.z, mc.chain.back().end.x});
  const double far = mc.id ? 1000 : 0;
  part.poly.push_back({mc.chain.back().end.z, far});
  part.poly.push_back({mc.chain.front().start.z, far});

  const double stockR = g.stockX, stockZ = g.stockZ;
  double partLoX = INFINITY, partHiX = -INFINITY, partLoZ = INFINITY, partHiZ = -INFINITY;
  for (const auto& e : mc.chain)
    for (auto q : {e.start, e.end}) {
      partLoX = std::min(partLoX, q.x);
      partHiX = std::max(partHiX, q.x);
      partLoZ = std::min(partLoZ, q.z);
      partHiZ = std::max(partHiZ, q.z);
    }
  Stock s;
  s.x0 = mc.id ? stockR + kRow : 0;
  const double top = mc.id ? partHiX + 1 : stockR;
  Part rest;
  if (!mc.restStock.empty()) {
    outline(mc.restStock, rest.poly);
    rest.poly.push_back({mc.restStock.back().end.z, mc.restStock.back().end.x});
    rest.poly.push_back({mc.restStock.back().end.z, far});
    rest.poly.push_back({mc.restStock.front().start.z, far});
  }
  // Rows strictly inside the stock: a tool running along its surface cuts nothing.
  for (double x = s.x0; x < top - 1e-9; x += kRow) {
    if (rest.poly.empty()) {
      s.rows.push_back({{mc.zChuck, stockZ}});
      continue;
    }
    std::vector<Interval> row;
    for (Interval iv : rest.rowIntervals(x)) {
      iv.a = std::max(iv.a, mc.zChuck);
      if (iv.b > iv.a) row.push_back(iv);
    }
    s.rows.push_back(row);
  }

  const std::string program = "G0 X" + std::to_string(2 * (mc.id ? 0.0 : stockR + 5)) + " Z" +
                              std::to_string(stockZ + 10) + "\n" + res.gcode;
  const auto moves = velquor::interpretProgram(program);
  Check c;
  double margin = 2 * nose + std::max({std::fabs(g.uRetract), std::fabs(g.wRetract), g.xClearance}) + 1e-6;
  if (g.angledEntry) margin += g.zClearance * std::tan(g.entryAngle * M_PI / 180);
  bool first = true;
  for (const auto& m : moves) {
    const bool arcMove = m.type == velquor::MoveType::G2 || m.type == velquor::MoveType::G3;
    if (m.type != velquor::MoveType::G0 && m.type != velquor::MoveType::G1 && !arcMove) continue;
    const Pt a{m.from.z, m.from.x}, b{m.to.z, m.to.x};  // the interpreter holds radii
    if (first) {
      first = false;
      continue;  // from the start position to the block's first point
    }
    for (Pt q : {a, b}) {
      const bool inBox = q.z <= stockZ + g.zClearance + margin && q.z >= mc.zChuck - margin &&
                         (mc.id ? q.x >= stockR - margin && q.x <= partHiX + margin : q.x <= stockR + margin);
      if (!inBox) c.fail("move outside the stock box at Z" + std::to_string(q.z) + " X" + std::to_string(2 * q.x));
    }
    const double gougeTol = g.decimals == 2 ? 0.01 : 0.002;
    if (arcMove && m.center) {
      // Arcs of the block are at most a half turn: the short way round.
      const Pt cc{m.center->z, m.center->x};
      const double r = std::hypot(a.z - cc.z, a.x - cc.x);
      const double a0 = std::atan2(a.x - cc.x, a.z - cc.z);
      double da = std::atan2(b.x - cc.x, b.z - cc.z) - a0;
      while (da > M_PI) da -= 2 * M_PI;
      while (da <= -M_PI) da += 2 * M_PI;
      const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(da) * r / 0.02)));
      Pt prev = a;
      for (int k = 1; k <= n; ++k) {
        const double ang = a0 + da * k / n;
        const Pt q = k == n ? b : Pt{cc.z + r * std::cos(ang), cc.x + r * std::sin(ang)};
        sweep(s, tool, prev, q, false, c, part, gougeTol);
        prev = q;
      }
      continue;
    }
    sweep(s, tool, a, b, m.type == velquor::MoveType::G0, c, part, gougeTol);
  }
  EXPECT_EQ(c.failure, "");
  // What is left of the stock beside the part, within its z range.
  const double tol = 0.01 + (g.includeFinalPass ? 0 : std::fabs(g.depthOfCut));
  std::string left;
  for (std::size_t r = 0; r < s.rows.size() && left.empty(); ++r) {
    const double x = s.xOf(static_cast<int>(r));
    // Stock the part hides from the start side stays (axial undercuts the
    // options leave bridged).
    const auto held = part.rowIntervals(x);
    const bool rev = g.reverseDir;
    auto hidden = [&](double z) {
      if (g.directionX) return false;
      for (const Interval& h : held)
        if (rev ? h.b < z : h.a > z) return true;
      return false;
    };
    for (const Interval& iv : s.rows[r]) {
      // An open contour end keeps the cusp its passes' nose leaves there.
      for (double z = std::max(iv.a, partLoZ + nose + 0.01); z <= std::min(iv.b, partHiZ) && left.empty(); z += 0.01) {
        bool inPart = false;
        for (const Interval& h : held) inPart = inPart || (z >= h.a && z <= h.b);
        if (!inPart && !hidden(z) && part.distance({z, x}) > tol + nose) left = "stock left at Z" + std::to_string(z) + " X" + std::to_string(2 * x);
      }
    }
  }
  EXPECT_EQ(left, "");
}

}  // namespace

TEST(CamMachining, BlocksCutTheStockAndSpareThePart) {
  const auto shaft = polyline({{0, 0}, {0, 9}, {-1, 10}, {-20, 10}, {-20, 15}, {-40, 15}});
  (void)0;
  const auto bore = polyline({{0, 15}, {-30, 15}});
  const auto steppedBore = polyline({{0, 15}, {-10, 15}, {-10, 12}, {-30, 12}});
  auto arc = [](double z0, double x0, double z1, double x1, double cz, double cx, double r, bool acw) {
    ContourElement e;
    e.type = velquor::drawing::ElementType::Arc;
    e.start = {z0, x0};
    e.end = {z1, x1};
    e.center = {cz, cx};
    e.radius = r;
    e.acw = acw;
    return e;
  };
  auto join = [](std::vector<ContourChain> parts) {
    ContourChain c;
    for (auto& p : parts)
      for (auto& e : p) {
        e.entityIndex = static_cast<int>(c.size());
        c.push_back(e);
      }
    return c;
  };
  // R2 fillet, 30° taper, concave R1 at the shoulder.
  const auto profiled = join({polyline({{0, 0}, {0, 8}}), {arc(0, 8, -2, 10, -2, 8, 2, true)},
                              polyline({{-2, 10}, {-8, 10}, {-16.66, 15}, {-24, 15}}),
                              {arc(-24, 15, -25, 16, -24, 16, 1, false)}, polyline({{-25, 16}, {-25, 18}, {-40, 18}})});
  const auto groove = polyline({{0, 0}, {0, 10}, {-10, 10}, {-10, 7}, {-14, 7}, {-14, 10}, {-30, 10}});
  const auto cast = polyline({{2, 0}, {2, 12}, {-19, 12}, {-19, 17}, {-42, 17}});
  const std::vector<MachiningCase> cases = {
      {"profiled", profiled, [](CamParams& p) { p.stockXDia = "38"; p.stockZ = "2"; }, false, -42},
      {"profiled even, 2 decimals", profiled,
       [](CamParams& p) {
         p.stockXDia = "38";
         p.stockZ = "2";
         p.docStrategy = "even";
         p.decimals = 2;
         p.doc = "1.3";
       },
       false, -42},
      {"groove bridged", groove, [](CamParams& p) { p.stockXDia = "22"; p.stockZ = "2"; }, false, -32},
      {"cast rest stock", shaft, [](CamParams& p) { p.stockXDia = "36"; p.stockZ = "2"; }, false, -42, cast},
      {"allowances roughing", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.camMode = "roughing";
         p.xAllow = "0.4";
         p.zAllow = "0.1";
       },
       false, -42},
      {"G41/G42 everywhere", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.compMode = "G41G42";
         p.compScope = "all";
       },
       false, -42},
      {"angled entry", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.angledEntry = true;
         p.entryFeedrate = "0.1";
       },
       false, -42},
      {"facing", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.direction = "X";
       },
       false, -42},
      {"shaft", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
       },
       false, -42},
      {"shaft roughing", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.camMode = "roughing";
       },
       false, -42},
      {"shaft with the face inside the stock", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "3";
         p.zClearance = "1";
       },
       false, -42},
      {"bore", bore,
       [](CamParams& p) {
         p.contourSide = "ID";
         p.stockXDia = "20";
         p.tipCode = 2;
       },
       true, -30},
      {"stepped bore", steppedBore,
       [](CamParams& p) {
         p.contourSide = "ID";
         p.stockXDia = "16";
         p.tipCode = 2;
         p.doc = "0.5";
       },
       true, -30},
  };
  for (const auto& c : cases) runCase(c);
}

// A wall facing away from the start side (a groove's near wall, a collar's
// back) is touched by the far side of the nose.
TEST(CamMachining, WallsFacingAwayFromTheStartSide) {
  const auto groove = polyline({{0, 0}, {0, 10}, {-10, 10}, {-10, 7}, {-14, 7}, {-14, 10}, {-30, 10}});
  const auto collar = polyline({{0, 0}, {0, 8}, {-10, 8}, {-10, 12}, {-14, 12}, {-14, 8}, {-30, 8}});
  const std::vector<MachiningCase> cases = {
      {"groove roughed", groove,
       [](CamParams& p) {
         p.stockXDia = "22";
         p.stockZ = "2";
         p.allowRadialGrooving = true;
       },
       false, -32},
      {"collar", collar, [](CamParams& p) { p.stockXDia = "26"; p.stockZ = "2"; }, false, -32},
  };
  for (const auto& c : cases) runCase(c);
}
