// Outside Z roughing run through the interpreter against a stock model held
// as a height over z (a bar turned from outside stays one): the tool is its
// nose circle with everything above it, tip code 3. Over random stepped
// shafts with grooves and allowances no move enters the finished contour
// grown by the allowances, no rapid meets stock, no pass cuts deeper than the
// depth of cut or only air, and what roughing leaves is the allowances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/cam/cam.h"
#include "velquor/interpreter/interpret.h"

#include "polyline.h"

using namespace velquor::cam;
using velquor::drawing::ContourChain;
using velquor::drawing::ContourElement;

namespace {

constexpr double kDz = 0.005;
constexpr double kNone = -1e9;

using camtest::polyline;
using camtest::Pt;

std::string num(double v) { return velquor::base::jsToFixed(v, 3); }

// Heights on a grid of z, sampled between the grid lines so that no wall
// falls on one.
struct Grid {
  double z0;
  int n;
  double zOf(int i) const { return z0 + (i + 0.5) * kDz; }
  int lo(double z) const { return std::max(0, static_cast<int>(std::ceil((z - z0) / kDz - 0.5))); }
  int hi(double z) const { return std::min(n - 1, static_cast<int>(std::floor((z - z0) / kDz - 0.5))); }
};

struct Case {
  std::string name;
  std::vector<Pt> pts;  // from the face at z 0 towards the chuck
  std::vector<std::pair<double, double>> grooves;  // z spans
  CamParams p;
};

struct Outcome {
  std::string failure;
  std::vector<std::string> warnings;
  std::string gcode;
};

Outcome run(const Case& c, bool checkLeft) {
  Outcome out;
  // The first fault of each kind.
  std::vector<std::string> kinds;
  auto fail = [&](const std::string& s) {
    const std::string kind = s.substr(0, s.find(' ', s.find(' ') + 1));
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return;
    kinds.push_back(kind);
    out.failure += (out.failure.empty() ? "" : "\n") + s;
  };
  const ContourChain chain = polyline(c.pts);
  const auto g = camGeneratorParams(c.p, 1, nullptr, nullptr);
  const auto res = generateTurningCycle(chain, g);
  out.gcode = res.gcode;
  out.warnings = res.warnings;
  const double R = g.toolNoseRadius, xA = g.xAllowance / 2, zA = g.zAllowance, doc = std::fabs(g.depthOfCut);
  const double zEnd = c.pts.back().z;
  Grid grid{zEnd, static_cast<int>(std::lround((g.stockZ + g.zClearance + 8 - zEnd) / kDz))};

  // The finished part, grown by the allowances, and what roughing must reach:
  // the grown part with its grooves bridged unless they are roughed.
  std::vector<double> part(grid.n, kNone), grown(grid.n, kNone), target(grid.n, kNone), stock(grid.n, kNone);
  for (int i = 0; i < grid.n; ++i) {
    const double z = grid.zOf(i);
    for (std::size_t k = 1; k < c.pts.size(); ++k) {
      const Pt a = c.pts[k - 1], b = c.pts[k];
      if (z <= std::max(a.z, b.z) && z >= std::min(a.z, b.z) && a.z != b.z)
        part[i] = std::max(part[i], a.x + (b.x - a.x) * (z - a.z) / (b.z - a.z));
    }
    if (z <= g.stockZ) stock[i] = g.stockX;
  }
  const int w = static_cast<int>(std::lround(zA / kDz));
  for (int i = 0; i < grid.n; ++i)
    for (int j = std::max(0, i - w); j <= std::min(grid.n - 1, i + w); ++j)
      if (part[j] > kNone) grown[i] = std::max(grown[i], part[j] + xA);
  target = grown;
  if (!g.allowRadialGrooving) {
    std::vector<double> back(grid.n, kNone);
    for (int i = 0; i < grid.n; ++i) back[i] = std::max(i ? back[i - 1] : kNone, grown[i]);
    double front = kNone;
    for (int i = grid.n - 1; i >= 0; --i) {
      front = std::max(front, grown[i]);
      if (grown[i] > kNone) target[i] = std::min(front, back[i]);
    }
  }

  const std::string program = "G0 X" + num(2 * (g.stockX + 5)) + " Z" + num(g.stockZ + 10) + "\n" + res.gcode;
  int finalLine = 1 << 30, n = 1;
  for (const auto& l : [&] {
         std::vector<std::string> v;
         std::size_t pos = 0;
         while (pos <= program.size()) {
           const auto nl = program.find('\n', pos);
           v.push_back(program.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
           if (nl == std::string::npos) break;
           pos = nl + 1;
         }
         return v;
       }()) {
    if (l.rfind("( Final pass", 0) == 0 && finalLine > n) finalLine = n;
    ++n;
  }
  const auto moves = velquor::interpreter::interpretProgram(program);
  std::vector<double> env(grid.n);
  bool first = true;
  for (const auto& m : moves) {
    const bool arcMove = m.type == velquor::interpreter::MoveType::G2 || m.type == velquor::interpreter::MoveType::G3;
    const bool rapid = m.type == velquor::interpreter::MoveType::G0;
    if (!rapid && m.type != velquor::interpreter::MoveType::G1 && !arcMove) continue;
    if (first) {
      first = false;
      continue;
    }
    const bool roughing = m.lineNumber < finalLine;
    const std::string where = " at line " + std::to_string(m.lineNumber - 1) + " \"" + m.rawLine + "\"";
    // The tip path, as points no further apart than the grid.
    std::vector<Pt> path;
    const Pt a{m.from.z, m.from.x}, b{m.to.z, m.to.x};
    if (arcMove && m.center) {
      const Pt cc{m.center->z, m.center->x};
      const double r = std::hypot(a.z - cc.z, a.x - cc.x), a0 = std::atan2(a.x - cc.x, a.z - cc.z);
      double da = std::atan2(b.x - cc.x, b.z - cc.z) - a0;
      while (da > M_PI) da -= 2 * M_PI;
      while (da <= -M_PI) da += 2 * M_PI;
      const int k = std::max(2, static_cast<int>(std::ceil(std::fabs(da) * r / kDz)));
      for (int i = 0; i <= k; ++i) path.push_back({cc.z + r * std::cos(a0 + da * i / k), cc.x + r * std::sin(a0 + da * i / k)});
    } else {
      const int k = std::max(1, static_cast<int>(std::ceil(std::hypot(b.z - a.z, b.x - a.x) / kDz)));
      for (int i = 0; i <= k; ++i) path.push_back({a.z + (b.z - a.z) * i / k, a.x + (b.x - a.x) * i / k});
    }
    // The lowest the nose reaches over each grid z.
    double zLo = INFINITY, zHi = -INFINITY;
    for (const Pt& t : path) {
      zLo = std::min(zLo, t.z);
      zHi = std::max(zHi, t.z + 2 * R);
    }
    const int lo = grid.lo(zLo), hi = grid.hi(zHi);
    for (int i = lo; i <= hi; ++i) env[i] = INFINITY;
    for (const Pt& t : path) {
      const double cz = t.z + R, cx = t.x + R;
      for (int i = grid.lo(cz - R), i1 = grid.hi(cz + R); i <= i1; ++i) {
        const double dz = grid.zOf(i) - cz;
        env[i] = std::min(env[i], cx - std::sqrt(std::max(0.0, R * R - dz * dz)));
      }
    }
    double removed = 0;
    for (int i = lo; i <= hi; ++i) {
      const double wall = roughing ? grown[i] : part[i];
      if (env[i] < wall - 0.003) {
        fail("into the finished contour by " + num(wall - env[i]) + " at Z" + num(grid.zOf(i)) + where);
        break;
      }
      if (rapid && stock[i] > env[i] + 0.003) {
        fail("rapid through stock " + num(stock[i] - env[i]) + " deep at Z" + num(grid.zOf(i)) + where);
        break;
      }
      if (!rapid) {
        removed = std::max(removed, stock[i] - env[i]);
        stock[i] = std::min(stock[i], env[i]);
      }
    }
    // A pass: a feed along z in roughing.
    if (roughing && !rapid && !arcMove && std::fabs(b.x - a.x) < 1e-9 && std::fabs(b.z - a.z) > 0.05) {
      if (removed > doc + 0.003) fail("pass cuts " + num(removed) + " deep" + where);
      if (removed < 0.003) fail("pass cuts only air" + where);
    }
  }
  if (checkLeft) {
    // Beside walls and slopes the nose leaves its cusp and the passes their
    // steps (a groove's near wall, which the nose's far side would touch, is
    // kept off by the nose's width); elsewhere the stock left is the
    // allowance.
    const int reach = static_cast<int>(std::ceil((2 * R + 0.05) / kDz));
    for (int i = grid.lo(zEnd + R + zA + 0.05); i < grid.n; ++i) {
      if (target[i] <= kNone) continue;
      // Roughing a groove keeps the nose off walls facing away from the
      // start side by its width, exact for square walls only: what it
      // leaves is not checked.
      const double z = grid.zOf(i);
      if (g.allowRadialGrooving &&
          std::any_of(c.grooves.begin(), c.grooves.end(),
                      [&](const auto& gr) { return z >= gr.first - zA - 0.05 && z <= gr.second + zA + 0.05; }))
        continue;
      bool flat = true;
      for (int j = std::max(0, i - reach); j <= std::min(grid.n - 1, i + reach); ++j)
        flat = flat && std::fabs(target[j] - target[i]) < 1e-9;
      const double excess = stock[i] - target[i];
      if (excess > (flat ? 0.015 : std::max(doc, R) + 0.015)) {
        fail("left " + num(excess) + " over the allowance at Z" + num(grid.zOf(i)) + " X" + num(2 * target[i]));
        break;
      }
    }
  }
  return out;
}

// A stepped shaft rising towards the chuck, with radial grooves of square or
// sloped walls wide enough for the nose and both Z allowances.
Case randomCase(unsigned seed) {
  std::mt19937 rng(seed);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](std::vector<double> v) { return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)]; };
  auto round1 = [](double v) { return std::round(v * 10) / 10; };
  Case c;
  c.name = "seed " + std::to_string(seed);
  CamParams& p = c.p;
  const double R = pick({0.4, 0.8});
  p.noseRadius = num(R);
  p.doc = num(pick({0.5, 0.7, 1, 1.5, 2}));
  p.docStrategy = rng() % 2 ? "even" : "constant";
  p.xAllow = num(pick({0, 0.2, 0.5}));
  p.zAllow = num(pick({0, 0.1, 0.5}));
  p.allowRadialGrooving = rng() % 2;
  p.camMode = "roughing";
  double x = round1(uni(5, 10)), z = 0;
  c.pts = {{0, 0}, {0, x}};
  const int features = 3 + static_cast<int>(rng() % 4);
  for (int f = 0; f < features; ++f) {
    z -= round1(uni(2, 6));
    c.pts.push_back({z, x});
    switch (rng() % 3) {
      case 0: {  // shoulder
        x = round1(x + uni(1, 4));
        c.pts.push_back({z, x});
        break;
      }
      case 1: {  // groove
        const double depth = round1(uni(1, 3)), width = round1(2 * R + 2 * numberOfText(p.zAllow) + uni(0.6, 3));
        const double slope = rng() % 2 ? round1(uni(0.5, 1.5)) : 0;
        c.pts.push_back({z - slope, x - depth});
        c.pts.push_back({z - slope - width, x - depth});
        c.grooves.push_back({z - 2 * slope - width, z});
        z -= 2 * slope + width;
        c.pts.push_back({z, x});
        break;
      }
      default: {  // taper
        const double len = round1(uni(2, 5));
        z -= len;
        x = round1(x + uni(0.5, 2));
        c.pts.push_back({z, x});
      }
    }
  }
  z -= round1(uni(2, 5));
  c.pts.push_back({z, x});
  p.stockXDia = num(round1(2 * (x + uni(0.5, 3))));
  p.stockZ = num(round1(uni(0, 2)));
  return c;
}

}  // namespace

TEST(CamStockModel, RandomShaftsWithGroovesAndAllowances) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const Case c = randomCase(seed);
    const Outcome o = run(c, true);
    std::string pts;
    for (const Pt& q : c.pts) pts += " (" + num(q.z) + ", " + num(q.x) + ")";
    EXPECT_EQ(o.failure, "") << c.name << ", contour" << pts << ", doc " << c.p.doc << " " << c.p.docStrategy
                             << ", nose " << c.p.noseRadius << ", allowances " << c.p.xAllow << " " << c.p.zAllow
                             << (c.p.allowRadialGrooving ? ", grooves roughed" : "") << "\n"
                             << o.gcode;
  }
}

TEST(CamStockModel, GroovesAndClearances) {
  // A shaft with a radial groove 3 mm deep and 3 mm wide.
  const std::vector<Pt> shaft = {{0, 0}, {0, 10}, {-10, 10}, {-10, 7}, {-13, 7}, {-13, 10}, {-30, 10}, {-30, 12}, {-40, 12}};
  const std::vector<Pt> narrow = {{0, 0}, {0, 10}, {-10, 10}, {-10, 7}, {-12, 7}, {-12, 10}, {-30, 10}};
  struct Row {
    const char* name;
    std::vector<Pt> pts;
    void (*edit)(CamParams&);
    const char* warning;  // a warning starting so, or none
    bool checkLeft;
  };
  const std::vector<Row> rows = {
      {"Z allowance 0.1", shaft, [](CamParams& p) { p.zAllow = "0.1"; }, nullptr, true},
      {"Z allowance 0.5", shaft, [](CamParams& p) { p.zAllow = "0.5"; }, nullptr, true},
      {"roughing and finishing with allowances", shaft,
       [](CamParams& p) {
         p.camMode = "roughingAndFinal";
         p.xAllow = "0.4";
         p.zAllow = "0.3";
       },
       nullptr, false},
      {"nose and allowance wider than the groove", narrow,
       [](CamParams& p) {
         p.noseRadius = "0.8";
         p.zAllow = "0.5";
       },
       "Groove Z-10 to Z-12: too narrow for the tool nose and the Z allowance", false},
      {"the stock face at the contour front", shaft, [](CamParams& p) { p.stockZ = "0"; }, nullptr, true},
  };
  for (const Row& r : rows) {
    Case c{r.name, r.pts, {{r.pts[4].z, r.pts[3].z}}, {}};
    const auto stock = defaultStock(polyline(r.pts));
    c.p.stockXDia = stock.xDia;
    c.p.stockZ = stock.z;
    c.p.camMode = "roughing";
    c.p.allowRadialGrooving = true;
    r.edit(c.p);
    const Outcome o = run(c, r.checkLeft);
    EXPECT_EQ(o.failure, "") << r.name << "\n" << o.gcode;
    const bool warned = std::any_of(o.warnings.begin(), o.warnings.end(), [&](const std::string& w) {
      return r.warning && w.rfind(r.warning, 0) == 0;
    });
    EXPECT_EQ(warned, r.warning != nullptr) << r.name;
  }

  // The default stock face stands 2 mm before the contour: every approach
  // keeps the 2 mm clearance before it, and the finishing lead-in is fed
  // from there.
  CamParams p;
  const auto stock = defaultStock(polyline(shaft));
  p.stockXDia = stock.xDia;
  p.stockZ = stock.z;
  const auto res = generateTurningCycle(polyline(shaft), camGeneratorParams(p, 1, nullptr, nullptr));
  EXPECT_NE(res.gcode.find("\nG0 X24. Z4.\nG1 Z-40.8 F0.2\n"), std::string::npos) << res.gcode;
  EXPECT_NE(res.gcode.find("\nG0 X-1.6 Z4.\nG1 Z0.\n"), std::string::npos) << res.gcode;
  EXPECT_EQ(res.gcode.find(" Z2."), std::string::npos) << res.gcode;
}
