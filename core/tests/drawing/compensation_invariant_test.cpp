// The tip path written for random outside and bore profiles, read back as a control
// reads it: the nose never cuts into the contour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include "drawing/contour_fixture.h"
#include "velquor/base/jsnum.h"

using velquor::base::jsParseFloat;

namespace velquor::drawing {
namespace {

using testing::arc;
using testing::line;

constexpr double kPi = std::numbers::pi;

// Uniform in [lo, hi) from a generator whose sequence the standard fixes.
struct Dice {
  std::mt19937 gen;
  explicit Dice(std::uint32_t seed) : gen(seed) {}
  double real(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0); }
  int pick(int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); }
};

// An outside profile walked towards −z from a face at z 0. Every straight
// piece is at least a nose diameter long: the nose touches each element in
// turn, none is swallowed by its neighbours.
ContourChain randomProfile(Dice& d, double R) {
  ContourChain c;
  const double m = 2 * R;
  double z = 0, x = d.real(3, 8);
  c.push_back(line(0, 0, 0, x));
  auto zline = [&](double len) {
    c.push_back(line(z, x, z - len, x));
    z -= len;
  };
  zline(m + d.real(1, 4));
  const int features = 3 + d.pick(6);
  for (int f = 0; f < features; ++f) {
    switch (d.pick(9)) {
      case 0: {  // taper, clear of the 45 degree window
        const double len = m + d.real(1, 5), a = d.real(5, 35) * kPi / 180;
        c.push_back(line(z, x, z - len, x + len * std::tan(a)));
        z -= len;
        x += len * std::tan(a);
        break;
      }
      case 1: {  // chamfer
        const double s = m + d.real(0.3, 2);
        c.push_back(line(z, x, z - s, x + s));
        z -= s;
        x += s;
        break;
      }
      case 2: {  // step up
        const double h = m + d.real(0.5, 4);
        c.push_back(line(z, x, z, x + h));
        x += h;
        break;
      }
      case 3: {  // concave fillet into a step up
        const double rf = R + d.pick(2) * d.real(0, 2.5), h = d.pick(2) * (m + d.real(0, 3));
        c.push_back(arc(z, x, z - rf, x + rf, z, x + rf, false));
        z -= rf;
        x += rf;
        if (h > 0) {
          c.push_back(line(z, x, z, x + h));
          x += h;
        }
        break;
      }
      case 4: {  // step up rounded convexly into the next line
        const double rf = d.real(0.2, 3), h = rf + d.pick(2) * (m + d.real(0, 3));
        if (h > rf) c.push_back(line(z, x, z, x + h - rf));
        c.push_back(arc(z, x + h - rf, z - rf, x + h, z - rf, x + h - rf, true));
        z -= rf;
        x += h;
        break;
      }
      case 5:
      case 6: {  // bead on the line, up to a half circle; sometimes two in a row
        // Half circles only under noses from 0.4: the tip arc of a half-circle
        // bead under a smaller nose comes within a few degrees of a half
        // turn, where a four-decimal R word alone moves its crown by more
        // than the tolerance.
        const int n = 1 + d.pick(2);
        for (int k = 0; k < n; ++k) {
          const double w = d.real(0.5, 4), e = d.pick(3) == 0 && R >= 0.4 ? 0 : d.real(0, w);
          c.push_back(arc(z, x, z - 2 * w, x, z - w, x - e, true));
          z -= 2 * w;
        }
        break;
      }
      case 7: {  // dome rising from the line, meeting the next line at a corner
        const double rr = d.real(2, 10), a0 = d.real(0, 30) * kPi / 180, a1 = d.real(45, 85) * kPi / 180;
        const double cz = z - rr * std::cos(a0), cx = x - rr * std::sin(a0);
        const double ez = cz + rr * std::cos(a1), ex = cx + rr * std::sin(a1);
        c.push_back(arc(z, x, ez, ex, cz, cx, true));
        z = ez;
        x = ex;
        break;
      }
      default: {  // a line split in two by CAD noise
        const double a = m + d.real(0.5, 3);
        zline(a);
        x += 1e-7;
        c.push_back(line(z, x, z - a, x));
        z -= a;
        break;
      }
    }
    zline(m + d.real(0.5, 4));
  }
  return c;
}

double segmentDistance(double pz, double px, ContourPoint a, ContourPoint b) {
  const double vz = b.z - a.z, vx = b.x - a.x;
  const double L2 = vz * vz + vx * vx;
  double t = L2 > 0 ? ((pz - a.z) * vz + (px - a.x) * vx) / L2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(pz - (a.z + t * vz), px - (a.x + t * vx));
}

double contourDistance(const ContourChain& chain, double pz, double px) {
  double best = std::numeric_limits<double>::infinity();
  for (const ContourElement& e : chain) {
    double d;
    if (e.type == ElementType::Line) {
      d = segmentDistance(pz, px, e.start, e.end);
    } else {
      // Anticlockwise angles from the start; the point's angle inside the sweep.
      auto ang = [&](double z, double x) { return std::atan2(x - e.center.x, z - e.center.z); };
      double sweep = ang(e.end.z, e.end.x) - ang(e.start.z, e.start.x);
      double at = ang(pz, px) - ang(e.start.z, e.start.x);
      if (!e.acw) {
        sweep = -sweep;
        at = -at;
      }
      sweep = std::fmod(sweep + 4 * kPi, 2 * kPi);
      at = std::fmod(at + 4 * kPi, 2 * kPi);
      d = at <= sweep ? std::fabs(std::hypot(pz - e.center.z, px - e.center.x) - e.radius)
                      : std::min(std::hypot(pz - e.start.z, px - e.start.x), std::hypot(pz - e.end.z, px - e.end.x));
    }
    best = std::min(best, d);
  }
  return best;
}

struct Word {
  bool found = false;
  double value = 0;
};
Word word(const std::string& line, char letter) {
  std::size_t p = 0;
  while ((p = line.find(letter, p)) != std::string::npos) {
    if (p == 0 || line[p - 1] == ' ') return {true, jsParseFloat(std::string_view(line).substr(p + 1))};
    ++p;
  }
  return {};
}

// Walks the G1/G2/G3 lines as a control does (X a diameter, R the short
// arc) and gives the smallest distance of the nose centre from the contour.
double closestApproach(const std::string& text, const ContourChain& chain, double R, const TipFactors& f,
                       std::string& where) {
  double best = std::numeric_limits<double>::infinity();
  bool have = false;
  double z = 0, x = 0;
  auto check = [&](double tz, double tx, const std::string& l) {
    const double d = contourDistance(chain, tz + R * f.zFacing, tx + R * f.xParallel);
    if (d < best) {
      best = d;
      where = l;
    }
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    const double nz = word(l, 'Z').value, nx = word(l, 'X').value / 2;
    if (!have) {
      z = nz, x = nx, have = true;
      check(z, x, l);
      continue;
    }
    const int samples = 200;
    if (l.rfind("G1", 0) == 0) {
      for (int i = 1; i <= samples; ++i) check(z + (nz - z) * i / samples, x + (nx - x) * i / samples, l);
    } else {
      const double r = word(l, 'R').value;
      const double cz = nz - z, cx = nx - x, chord = std::hypot(cz, cx);
      EXPECT_LE(chord, 2 * r + 2e-4) << "R too small for its chord: " << l;
      const double h = std::sqrt(std::max(0.0, r * r - chord * chord / 4));
      const bool cw = l.rfind("G2", 0) == 0;
      // The centre lies right of the chord for G2, left for G3.
      const double sgn = cw ? 1 : -1;
      const double mz = (z + nz) / 2 + sgn * h * cx / chord, mx = (x + nx) / 2 - sgn * h * cz / chord;
      const double a0 = std::atan2(x - mx, z - mz);
      double sweep = std::atan2(nx - mx, nz - mz) - a0;
      if (cw) {
        while (sweep > 0) sweep -= 2 * kPi;
      } else {
        while (sweep < 0) sweep += 2 * kPi;
      }
      for (int i = 1; i <= samples; ++i) {
        const double a = a0 + sweep * i / samples;
        check(mz + r * std::cos(a), mx + r * std::sin(a), l);
      }
    }
    z = nz, x = nx;
  }
  return best;
}

// The same profile as a bore wall: mirrored across x = 40, material above.
ContourChain asBore(const ContourChain& od) {
  ContourChain c = od;
  for (ContourElement& e : c) {
    for (ContourPoint* p : {&e.start, &e.end, &e.center}) p->x = 40 - p->x;
    e.acw = !e.acw;
  }
  return c;
}

struct Side {
  const char* name;
  TipFactors tip;
  bool bore;
};

TEST(CompensationInvariant, NoseNeverCutsIntoRandomProfiles) {
  const double radii[] = {0.2, 0.4, 0.8, 1.2};
  const Side sides[] = {{"OD P3", {1, 1}, false}, {"ID P2", {-1, 1}, true}};
  for (const Side& side : sides) {
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
      Dice d(seed);
      const double R = radii[d.pick(4)];
      const ContourChain od = randomProfile(d, R);
      const ContourChain chain = side.bore ? asBore(od) : od;
      const auto nominal = toNominalSegments(chain);
      const std::string forward = emitCompensatedPath(nominal, R, side.tip, "F0.2", 4);
      // The way back starts where the tool was left: the path's end.
      const ContourPoint end = compensateChain(nominal, R, side.tip).back().endpoint;
      const std::string back = "G1 X" + formatDiameter(end.x, 4) + " Z" + formatCoord(end.z, 4) + "\n" +
                               emitCompensatedPathReversed(nominal, R, side.tip, "F0.2", 4);
      for (const std::string& text : {forward, back}) {
        std::string where;
        const double closest = closestApproach(text, chain, R, side.tip, where);
        EXPECT_GE(closest, R - 0.001) << side.name << " seed " << seed << " R " << R << " at " << where << "\n"
                                      << testing::notation(chain) << "\n"
                                      << text;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace velquor::drawing
