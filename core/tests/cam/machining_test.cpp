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

#include "polyline.h"

using namespace velquor::cam;
using velquor::drawing::ContourChain;
using velquor::drawing::ContourElement;

namespace {

// The pitch, in radius, of the stock rows, and also the largest step between two tool positions in
// sweep, so a steep move advances at most one row from sample to sample.
constexpr double kRow = 0.005;
constexpr double kBody = 6;  // insert edge length

using camtest::polyline;
using camtest::Pt;

// Projects p on the segment and clamps the foot to its ends. A zero-length segment falls back to
// the distance from a; such a segment occurs when a contour starting on the axis is closed along
// it, which repeats its first point.
double segDist(Pt p, Pt a, Pt b) {
  const double dz = b.z - a.z, dx = b.x - a.x, l2 = dz * dz + dx * dx;
  const double t = l2 > 0 ? std::clamp(((p.z - a.z) * dz + (p.x - a.x) * dx) / l2, 0.0, 1.0) : 0;
  return std::hypot(p.z - (a.z + t * dz), p.x - (a.x + t * dx));
}

// A span of z with a <= b. sweep uses a > b to mean that nothing was met.
struct Interval {
  double a, b;
};

// The polygon closes itself: each loop starts with j on the last point, so the last edge joins
// back to the first. With no points the loops do not run, nothing is inside and distance is
// infinite.
struct Part {
  std::vector<Pt> poly;  // closed
  bool inside(Pt p) const {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const Pt a = poly[i], b = poly[j];
      // Counts the edges crossed on a ray in z. Comparing with > on both ends makes an edge of
      // constant x never cross, which keeps the divisor from being zero, and counts a vertex
      // shared by two edges consistently.
      if ((a.x > p.x) != (b.x > p.x) && p.z < (b.z - a.z) * (p.x - a.x) / (b.x - a.x) + a.z) in = !in;
    }
    return in;
  }
  // The z intervals the part holds at height x.
  std::vector<Interval> rowIntervals(double x) const {
    // A closed polygon crosses a row an even number of times, so sorted crossings pair up as entry
    // and exit. For the groove contour at x = 8 they are -30, -14, -10 and 0, giving [-30, -14]
    // and [-10, 0].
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
  // The result may lie outside the rows, below 0 or past the end, as the tool also moves in free
  // air; remove and overlaps both ignore such rows.
  int rowOf(double x) const { return static_cast<int>(std::lround((x - x0) / kRow)); }
  double xOf(int i) const { return x0 + i * kRow; }
  // Subtracts [a, b] from the row. Stock [-42, 2] cut by [-20, 8] leaves [-42, -20], and a cut in
  // the middle leaves two pieces. Intervals that only touch the cut stay whole.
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
      // Shared spans up to twice tol wide count as contact, not as a cut. Wider ones are sampled
      // from lo + tol on, so even a span narrower than the 0.01 step gets one test.
      if (hi - lo <= 2 * tol) continue;
      for (double z = lo + tol; z <= hi - tol; z += 0.01)
        if (part.distance({z, xOf(row)}) > near) return true;
    }
    return false;
  }
};

// Holds the first failure only, so the message names the move where things first went wrong and
// not the ones that follow from it.
struct Check {
  std::string failure;
  void fail(const std::string& s) {
    if (failure.empty()) failure = s;
  }
};

// zf and xp give the direction from the tip into the insert along z and x. bodySpan and sweep
// multiply lengths by them, so they have to be +1 or -1 for those lengths to come out true.
struct Tool {
  double nose;
  double zf, xp;  // nose centre from the tip
};

// The insert's z extent in a row at height x for a tip at p, or none.
bool bodySpan(const Tool& t, Pt tip, double x, double& a, double& b) {
  const double dx = (x - tip.x) * t.xp;  // height into the body
  // The small negative limit keeps a row lying exactly at tip height from being lost to rounding.
  if (dx < -1e-12 || dx > kBody) return false;
  double inset = 0;
  // Within the nose height the near edge follows the circle instead of the square corner. With a
  // nose of 0.8, a row 0.16 up is inset by 0.8 - sqrt(0.64 - 0.4096) = 0.32, and a row at 0.8 by
  // nothing. The inner max keeps the root valid when dx is a hair below zero.
  if (dx < t.nose) inset = t.nose - std::sqrt(std::max(0.0, t.nose * t.nose - (t.nose - dx) * (t.nose - dx)));
  const double z0 = tip.z + t.zf * inset, z1 = tip.z + t.zf * kBody;
  a = std::min(z0, z1);
  b = std::max(z0, z1);
  return true;
}

// Under G41/G42 the control keeps the nose on the programmed path's tool
// side, so that path itself must stay out of the part.
void sweep(Stock& s, const Tool& t, Pt from, Pt to, bool rapid, Check& c, const Part& part, double gougeTol,
           bool compensated) {
  // At least one step, so a move of no length still tests and cuts where the tool stands.
  const double len = std::hypot(to.z - from.z, to.x - from.x);
  const int n = std::max(1, static_cast<int>(std::ceil(len / kRow)));
  // The insert is convex, so what one straight move sweeps in a row is one
  // interval: gather it over the samples, then cut or test it once.
  const double xLo = std::min({from.x, to.x, from.x + kBody * t.xp, to.x + kBody * t.xp});
  const double xHi = std::max({from.x, to.x, from.x + kBody * t.xp, to.x + kBody * t.xp});
  // The rows the body can reach anywhere on the move; span is indexed by r - r0.
  const int r0 = s.rowOf(xLo), r1 = s.rowOf(xHi);
  // Seeded inside out so that the first min and max set both ends. A row no sample reaches keeps a
  // > b and is skipped below.
  std::vector<Interval> span(static_cast<std::size_t>(std::max(0, r1 - r0 + 1)), Interval{INFINITY, -INFINITY});
  for (int k = 0; k <= n; ++k) {
    const Pt tip{from.z + (to.z - from.z) * k / n, from.x + (to.x - from.x) * k / n};
    const Pt centre{tip.z + t.nose * t.zf, tip.x + t.nose * t.xp};
    // The distance to the part walks the whole polygon, so it is taken at every fourth sample, at
    // most 0.02 mm apart, with k = 0 always among them. Without compensation the nose centre must
    // stay a nose radius from the part, less the tolerance; a negative tolerance demands extra
    // distance.
    if (k % 4 == 0 && (compensated ? part.distance(tip) < -gougeTol : part.distance(centre) < t.nose - gougeTol))
      c.fail(std::string(compensated ? "programmed path" : "nose") + " in the part at Z" + std::to_string(tip.z) +
             " X" + std::to_string(2 * tip.x));
    const int q0 = s.rowOf(std::min(tip.x, tip.x + kBody * t.xp)), q1 = s.rowOf(std::max(tip.x, tip.x + kBody * t.xp));
    for (int r = q0; r <= q1; ++r) {
      double a, b;
      // rowOf rounds to the nearest row, which can pick one just outside the body; bodySpan
      // rejects it.
      if (!bodySpan(t, tip, s.xOf(r), a, b)) continue;
      Interval& iv = span[static_cast<std::size_t>(r - r0)];
      iv.a = std::min(iv.a, a);
      iv.b = std::max(iv.b, b);
    }
  }
  // Stock is touched only after all samples are gathered, so a rapid is judged against the stock
  // as it stood before the move.
  for (int r = r0; r <= r1; ++r) {
    const Interval iv = span[static_cast<std::size_t>(r - r0)];
    if (iv.a > iv.b) continue;
    if (!rapid) {
      // Only feed moves take stock away. What a rapid runs into stays in the model and is reported
      // instead.
      s.remove(r, iv.a, iv.b);
    } else if (s.overlaps(r, iv.a, iv.b, 0.002, part, t.nose + 0.01)) {
      c.fail("G0 cuts from Z" + std::to_string(from.z) + " X" + std::to_string(2 * from.x) + " to Z" +
             std::to_string(to.z) + " X" + std::to_string(2 * to.x) + " in row X" + std::to_string(2 * s.xOf(r)));
    }
  }
}

// One contour with its settings. The chain holds radii, while stockXDia in the settings is a
// diameter. edit is a plain function pointer, so the lambdas given for it cannot capture anything.
struct MachiningCase {
  const char* name;
  ContourChain chain;
  void (*edit)(CamParams&);
  // True for a bore: the part then lies outside the contour and the stock begins at the stock
  // radius instead of the axis.
  bool id;
  double zChuck;  // the stock box's other end in z (the face when reversed)
  // Left empty, the stock is a plain box; otherwise this outline, clipped to the box in z, is what
  // the rows start from.
  ContourChain restStock = {};
};

// Generates the block, builds the part polygon and the stock rows from the same parameters,
// replays the interpreted moves through sweep in program order, and finally looks for stock left
// beside the part. The order matters because each move is judged against what earlier ones left.
void runCase(const MachiningCase& mc) {
  SCOPED_TRACE(mc.name);
  CamParams p;
  mc.edit(p);
  const auto g = camGeneratorParams(p, 1, nullptr, mc.restStock.empty() ? nullptr : &mc.restStock);
  const auto res = generateTurningCycle(mc.chain, g);
  // A fatal assertion returns from this function only, so the remaining cases of the table still
  // run.
  ASSERT_FALSE(res.gcode.empty());
  SCOPED_TRACE(res.gcode);
  const double nose = g.toolNoseRadius;
  Tool tool{nose, 1, 1};
  if (const auto f = velquor::drawing::tipCodeFactors(g.tipCode)) tool = {nose, f->zFacing, f->xParallel};

  // The part: the contour closed along the axis (outside) or far out (bore).
  Part part;
  // Adds the start of each element but not its end, since the next element starts there; the
  // caller adds the last end. Arcs become 64 chords, which for a quarter turn of radius 5 stray
  // less than 0.0004 mm from the circle.
  auto outline = [](const ContourChain& ch, std::vector<Pt>& poly) {
    for (const auto& e : ch) {
      if (e.type != velquor::drawing::ElementType::Arc) {
        poly.push_back({e.start.z, e.start.x});
        continue;
      }
      const double a0 = std::atan2(e.start.x - e.center.x, e.start.z - e.center.z);
      double a1 = std::atan2(e.end.x - e.center.x, e.end.z - e.center.z);
      // atan2 jumps at half a turn, so the end angle is moved by a full turn to lie on the side
      // the arc runs to. The R1 fillet of profiled goes clockwise from -90° to 180°; the end
      // becomes -180°, a quarter turn and not three.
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
  // A radius far beyond any contour here, so that a bore's part is solid outwards; 0 closes an
  // outside part on the axis.
  const double far = mc.id ? 1000 : 0;
  part.poly.push_back({mc.chain.back().end.z, far});
  part.poly.push_back({mc.chain.front().start.z, far});

  const double stockR = g.stockX, stockZ = g.stockZ;
  const bool rev = g.reverseDir;
  // The start face is the upper end normally and the lower one when reversed: stockZ -42 with
  // zChuck 2 gives the same ordered box.
  const double zLo = std::min(mc.zChuck, stockZ), zHi = std::max(mc.zChuck, stockZ);
  // Taken from element ends alone, which is exact as long as arcs have their extremes there, as
  // the quarter turns in these tables do.
  double partLoX = INFINITY, partHiX = -INFINITY, partLoZ = INFINITY, partHiZ = -INFINITY;
  for (const auto& e : mc.chain)
    for (auto q : {e.start, e.end}) {
      partLoX = std::min(partLoX, q.x);
      partHiX = std::max(partHiX, q.x);
      partLoZ = std::min(partLoZ, q.z);
      partHiZ = std::max(partHiZ, q.z);
    }
  Stock s;
  // A bore's first row lies one pitch outside the stock radius, since a row at the radius itself
  // would be the surface.
  s.x0 = mc.id ? stockR + kRow : 0;
  // Bore rows reach 1 mm past the largest contour radius, far enough to show a cut into the wall.
  // Outside rows stop just short of the stock radius: 19 mm gives 3800 rows, the last at 18.995.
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
      s.rows.push_back({{zLo, zHi}});
      continue;
    }
    // The row is added even when it ends up empty, because a row's index stands for its height.
    std::vector<Interval> row;
    for (Interval iv : rest.rowIntervals(x)) {
      iv.a = std::max(iv.a, zLo);
      iv.b = std::min(iv.b, zHi);
      if (iv.b > iv.a) row.push_back(iv);
    }
    s.rows.push_back(row);
  }

  // A start position clear of the stock, on the axis for a bore. This extra line shifts the line
  // numbers by one, so the search for the final pass below runs over the same joined text.
  const std::string program = "G0 X" + std::to_string(2 * (mc.id ? 0.0 : stockR + 5)) + " Z" +
                              std::to_string(rev ? stockZ - 10 : stockZ + 10) + "\n" + res.gcode;
  const auto moves = velquor::interpreter::interpretProgram(program);
  Check c;
  // How far a move may leave the stock box: nose, the largest retract or clearance, and a little
  // for rounding.
  double margin = 2 * nose + std::max({std::fabs(g.uRetract), std::fabs(g.wRetract), g.xClearance}) + 1e-6;
  // An angled entry also shifts in x while crossing the clearance; at 30° a clearance of 2 mm adds
  // 1.15 mm.
  if (g.angledEntry) margin += g.zClearance * std::tan(g.entryAngle * M_PI / 180);
  bool first = true;
  bool compensated = false;
  // Roughing keeps the nose off the part grown by the allowances (the
  // smaller of the two, whichever side a pass comes from).
  int finalLine = 1 << 30;
  {
    int n = 1;
    for (std::size_t i = 0; i < program.size(); ++i) {
      // The count 23 is the length of the literal and has to change with it. If no line starts so,
      // finalLine keeps its huge value and every move is held to the roughing limit.
      if (program.compare(i, 23, "( Final pass: contour f") == 0 && (i == 0 || program[i - 1] == '\n')) {
        finalLine = n;
        break;
      }
      if (program[i] == '\n') ++n;
    }
  }
  // xAllowance is on the diameter, hence the half: 0.4 in x and 0.15 in z give min(0.2, 0.15) =
  // 0.15.
  const double grown = std::min(std::fabs(g.xAllowance) / 2, std::fabs(g.zAllowance));
  for (const auto& m : moves) {
    // Done before moves are filtered by type, so a code on a line without travel still switches
    // the state. A move on the same line already counts under the new state.
    if (m.rawLine.find("G40") != std::string::npos) compensated = false;
    if (m.rawLine.find("G41") != std::string::npos || m.rawLine.find("G42") != std::string::npos) compensated = true;
    const bool arcMove = m.type == velquor::interpreter::MoveType::G2 || m.type == velquor::interpreter::MoveType::G3;
    if (m.type != velquor::interpreter::MoveType::G0 && m.type != velquor::interpreter::MoveType::G1 && !arcMove) continue;
    const Pt a{m.from.z, m.from.x}, b{m.to.z, m.to.x};  // the interpreter holds radii
    if (first) {
      first = false;
      continue;  // from the start position to the block's first point
    }
    for (Pt q : {a, b}) {
      // The Z clearance is granted on the start side only, which is the upper end normally and the
      // lower end when reversed.
      const bool inBox = q.z <= zHi + (rev ? 0 : g.zClearance) + margin && q.z >= zLo - (rev ? g.zClearance : 0) - margin &&
                         (mc.id ? q.x >= stockR - margin && q.x <= partHiX + margin : q.x <= stockR + margin);
      if (!inBox) c.fail("move outside the stock box at Z" + std::to_string(q.z) + " X" + std::to_string(2 * q.x));
    }
    // Roughing turns the tolerance into a required gap: with grown = 0.15 it is 0.002 - 0.15 =
    // -0.148, so the nose must stay at least 0.148 off the part. Output with two decimals gets the
    // wider base of 0.01.
    const double gougeTol = (g.decimals == 2 ? 0.01 : 0.002) - (m.lineNumber < finalLine ? grown : 0);
    if (arcMove && m.center) {
      // Arcs of the block are at most a half turn: the short way round.
      const Pt cc{m.center->z, m.center->x};
      const double r = std::hypot(a.z - cc.z, a.x - cc.x);
      const double a0 = std::atan2(a.x - cc.x, a.z - cc.z);
      double da = std::atan2(b.x - cc.x, b.z - cc.z) - a0;
      while (da > M_PI) da -= 2 * M_PI;
      while (da <= -M_PI) da += 2 * M_PI;
      // Chords of at most 0.02 mm along the arc, and never fewer than two.
      const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(da) * r / 0.02)));
      Pt prev = a;
      for (int k = 1; k <= n; ++k) {
        const double ang = a0 + da * k / n;
        // The last chord ends on the programmed point itself, so a rounded centre or radius opens
        // no gap to the next move.
        const Pt q = k == n ? b : Pt{cc.z + r * std::cos(ang), cc.x + r * std::sin(ang)};
        sweep(s, tool, prev, q, false, c, part, gougeTol, compensated);
        prev = q;
      }
      continue;
    }
    sweep(s, tool, a, b, m.type == velquor::interpreter::MoveType::G0, c, part, gougeTol, compensated);
  }
  EXPECT_EQ(c.failure, "");
  // What is left of the stock beside the part, within its z range.
  const double tol = 0.01 + (g.includeFinalPass ? 0 : std::fabs(g.depthOfCut));
  std::string left;
  for (std::size_t r = 0; r < s.rows.size() && left.empty(); ++r) {
    const double x = s.xOf(static_cast<int>(r));
    // Stock the part hides from the start side stays (axial undercuts the
    // options leave bridged).
    // After roughing the part counts grown by the allowances.
    const double xA = g.includeFinalPass ? 0 : g.xAllowance / 2, zA = g.includeFinalPass ? 0 : g.zAllowance;
    // Growing the part by xA means looking up the part xA nearer its solid side: with xA = 0.2,
    // the row at 10.1 on a shaft is compared with the part at 9.9. A bore's solid side is
    // outwards, so the sign turns.
    auto held = part.rowIntervals(mc.id ? x + xA : x - xA);
    for (Interval& h : held) {
      h.a -= zA;
      h.b += zA;
    }
    // Passes along z cannot get past material the part holds between them and the start side. In
    // the groove contour at x = 8, z = -12 lies behind the interval starting at -10 and is hidden.
    // Facing comes in along x, so nothing is hidden from it.
    auto hidden = [&](double z) {
      if (g.directionX) return false;
      for (const Interval& h : held)
        if (rev ? h.b < z : h.a > z) return true;
      return false;
    };
    for (const Interval& iv : s.rows[r]) {
      // An open contour end keeps the cusp its passes' nose leaves there,
      // and the Z allowance.
      for (double z = std::max(iv.a, partLoZ + nose + std::fabs(g.zAllowance) + 0.01); z <= std::min(iv.b, partHiZ) && left.empty(); z += 0.01) {
        bool inPart = false;
        for (const Interval& h : held) inPart = inPart || (z >= h.a && z <= h.b);
        // A point counts as left over only outside the grown part, reachable from the start side,
        // and further from the part than the cusp a nose can leave plus the tolerance.
        if (!inPart && !hidden(z) && part.distance({z, x}) > tol + nose) left = "stock left at Z" + std::to_string(z) + " X" + std::to_string(2 * x);
      }
    }
  }
  EXPECT_EQ(left, "");
}

}  // namespace

TEST(CamMachining, BlocksCutTheStockAndSpareThePart) {
  // Contours run from the face at z 0 to the chuck at negative z, with x as radius: the 15 here
  // sits 1 mm below a stockXDia of 32.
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
  // The parts must meet end to start, since outline takes each element's end from the next one's
  // start. Each part numbers its elements from 0, so they are renumbered over the whole chain.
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
  // Stands 2 mm over the shaft in radius and before its face, with the step 1 mm ahead of the
  // shoulder at -20.
  const auto cast = polyline({{2, 0}, {2, 12}, {-19, 12}, {-19, 17}, {-42, 17}});
  const auto grooves = polyline({{0, 0}, {0, 10}, {-6, 10}, {-6, 8}, {-9, 8}, {-9, 10}, {-16, 10}, {-17.5, 6.5},
                                 {-19.5, 6.5}, {-21, 10}, {-32, 10}});
  const auto boreGroove = polyline({{0, 15}, {-10, 15}, {-10, 17}, {-14, 17}, {-14, 15}, {-30, 15}});
  // A taper running into a concave arc, a rounded collar falling away by a
  // convex arc, a back taper and a 45° chamfer down.
  const auto tapersAndArcs =
      join({polyline({{0, 0}, {0, 6}, {-6, 9}}), {arc(-6, 9, -9, 12, -6, 12, 3, false)},
            polyline({{-9, 12}, {-9, 14}, {-20, 14}}), {arc(-20, 14, -22, 12, -20, 12, 2, true)},
            polyline({{-22, 12}, {-26, 10}, {-30, 10}, {-32, 8}, {-42, 8}})});
  // Fillets: a concave R1.5 and a convex R0.5 under a 1.2 nose.
  const auto fillets = join({polyline({{0, 0}, {0, 7.5}}), {arc(0, 7.5, -0.5, 8, -0.5, 7.5, 0.5, true)},
                             polyline({{-0.5, 8}, {-10, 8}}), {arc(-10, 8, -11.5, 9.5, -10, 9.5, 1.5, false)},
                             polyline({{-11.5, 9.5}, {-11.5, 12}, {-25, 12}})});
  const auto small = polyline({{0, 0}, {0, 5}, {-5, 5}});
  // A rounded collar falling away into a valley before a lower collar: the
  // bridge over the valley leaves the arc at its tangent.
  const auto roundedCollar = join({polyline({{0, 0}, {0, 10}, {-15, 10}}), {arc(-15, 10, -20, 5, -15, 5, 5, true)},
                                   polyline({{-20, 5}, {-26, 5}, {-26, 8}, {-40, 8}})});
  // The same part the other way round, its face on the chuck side.
  auto mirrored = [](ContourChain c) {
    // Maps z to far - z, so the shaft's face goes from 0 to -40 and its chuck end to 0. The
    // element order stays, but mirroring reverses the sense of every arc.
    const double far = c.back().end.z;
    for (auto& e : c) {
      e.start.z = far - e.start.z;
      e.end.z = far - e.end.z;
      e.center.z = far - e.center.z;
      e.acw = !e.acw;
    }
    return c;
  };
  // What a finishing pass alone meets: the part 0.3 mm thicker.
  auto lifted = [](ContourChain c) {
    // Start, end and centre move together, so arcs keep their radius. Nothing moves in z, so faces
    // square to the axis get no extra stock.
    for (auto& e : c) {
      e.start.x += 0.3;
      e.end.x += 0.3;
      e.center.x += 0.3;
    }
    return c;
  };
  // The settings not named in a case keep the defaults of CamParams, so a changed default alters
  // what these cases exercise.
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
      {"allowances, then finishing with its own feed", profiled,
       [](CamParams& p) {
         p.stockXDia = "38";
         p.stockZ = "2";
         p.xAllow = "0.4";
         p.zAllow = "0.15";
         p.finalFeedSame = false;
         p.finalFeedrate = "0.1";
       },
       false, -42},
      {"rounded collar before a lower one", roundedCollar,
       [](CamParams& p) {
         p.stockXDia = "22";
         p.stockZ = "2";
       },
       false, -40},
      {"reversed", mirrored(shaft),
       [](CamParams& p) {
         p.stockXDia = "32";
         // The start face is now the lower end, 2 mm before the mirrored part's face at -40, and
         // zChuck is 2 on the far side.
         p.stockZ = "-42";
         p.reverseDir = true;
         p.tipCode = 4;
       },
       false, 2},
      {"finishing reversed", profiled,
       [](CamParams& p) {
         p.stockXDia = "38";
         p.stockZ = "2";
         p.finishPassReverse = true;
       },
       false, -42},
      {"bore reversed", mirrored(steppedBore),
       [](CamParams& p) {
         p.contourSide = "ID";
         p.stockXDia = "16";
         p.stockZ = "-32";
         p.reverseDir = true;
         p.tipCode = 1;
       },
       true, 2},
      {"bore groove roughed", boreGroove,
       [](CamParams& p) {
         p.contourSide = "ID";
         p.stockXDia = "26";
         p.tipCode = 2;
         p.allowRadialGrooving = true;
       },
       true, -30},
      {"grooves of two shapes roughed, doc 0.7", grooves,
       [](CamParams& p) {
         p.stockXDia = "22";
         p.stockZ = "2";
         p.doc = "0.7";
         p.allowRadialGrooving = true;
       },
       false, -34},
      {"grooves roughed, 2 decimals", grooves,
       [](CamParams& p) {
         p.stockXDia = "22.3";
         p.stockZ = "1.7";
         p.doc = "1.15";
         p.decimals = 2;
         p.allowRadialGrooving = true;
       },
       false, -34},
      {"grooves roughed under rest stock", grooves,
       [](CamParams& p) {
         p.stockXDia = "26";
         p.stockZ = "2";
         p.allowRadialGrooving = true;
       },
       false, -34, polyline({{1, 0}, {1, 11.5}, {-34, 11.5}})},
      {"grooves roughed with G41/G42", grooves,
       [](CamParams& p) {
         p.stockXDia = "22";
         p.stockZ = "2";
         p.allowRadialGrooving = true;
         p.compMode = "G41G42";
         p.compScope = "all";
       },
       false, -34},
      {"tapers meeting arcs", tapersAndArcs,
       [](CamParams& p) {
         p.stockXDia = "30";
         p.stockZ = "2";
       },
       false, -42},
      {"tapers meeting arcs, allowances", tapersAndArcs,
       [](CamParams& p) {
         p.stockXDia = "30";
         p.stockZ = "2";
         p.camMode = "roughing";
         p.xAllow = "0.3";
         p.zAllow = "0.2";
         p.docStrategy = "even";
         p.doc = "1.6";
       },
       false, -42},
      {"large nose, small fillets", fillets,
       [](CamParams& p) {
         p.stockXDia = "26";
         p.stockZ = "2";
         // Larger than the convex R0.5 but smaller than the concave R1.5, so the nose still fits
         // into the inner fillet.
         p.noseRadius = "1.2";
       },
       false, -27},
      {"very small depth", small,
       [](CamParams& p) {
         p.stockXDia = "11";
         p.stockZ = "0.5";
         // Half a millimetre of radius lies over the part, ten times this depth.
         p.doc = "0.05";
         p.zClearance = "0.5";
       },
       false, -7},
      {"stock smaller than the contour", shaft,
       [](CamParams& p) {
         // A radius of 14 under a contour reaching 15: there are no rows above the stock, and cuts
         // there are ignored.
         p.stockXDia = "28";
         p.stockZ = "2";
       },
       false, -42},
      {"facing with arcs", profiled,
       [](CamParams& p) {
         p.stockXDia = "38";
         p.stockZ = "2";
         p.direction = "X";
         p.zAllow = "0.2";
       },
       false, -42},
      {"facing with angled entry", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.direction = "X";
         p.angledEntry = true;
         p.entryAngle = "30";
       },
       false, -42},
      {"facing under rest stock", shaft,
       [](CamParams& p) {
         p.stockXDia = "36";
         p.stockZ = "2";
         p.direction = "X";
       },
       false, -42, cast},
      {"facing a bore", steppedBore,
       [](CamParams& p) {
         p.contourSide = "ID";
         p.stockXDia = "16";
         p.stockZ = "2";
         p.direction = "X";
         p.tipCode = 2;
       },
       true, -30},
      {"finishing only with G41/G42", shaft,
       [](CamParams& p) {
         p.stockXDia = "32";
         p.stockZ = "2";
         p.camMode = "finalOnly";
         // The stock is the lifted contour, so the finishing pass has only 0.3 mm of radius to
         // remove and no roughing goes before it.
         p.compMode = "G41G42";
       },
       false, -42, lifted(shaft)},
      {"finishing only, G40", tapersAndArcs,
       [](CamParams& p) {
         p.stockXDia = "30";
         p.stockZ = "2";
         p.camMode = "finalOnly";
       },
       false, -42, lifted(tapersAndArcs)},
  };
  for (const auto& c : cases) runCase(c);
}

// A wall facing away from the start side (a groove's near wall, a collar's
// back) is touched by the far side of the nose.
TEST(CamMachining, WallsFacingAwayFromTheStartSide) {
  const auto groove = polyline({{0, 0}, {0, 10}, {-10, 10}, {-10, 7}, {-14, 7}, {-14, 10}, {-30, 10}});
  const auto collar = polyline({{0, 0}, {0, 8}, {-10, 8}, {-10, 12}, {-14, 12}, {-14, 8}, {-30, 8}});
  // Gives the same shape walked from the chuck end to the face: the order is reversed, each
  // element's ends are swapped and its turning sense flipped. All three are needed for the chain
  // to stay connected and the arcs to keep their bulge.
  auto backwards = [](ContourChain c) {
    std::reverse(c.begin(), c.end());
    for (auto& e : c) {
      std::swap(e.start, e.end);
      e.acw = !e.acw;
    }
    return c;
  };
  const std::vector<MachiningCase> cases = {
      {"groove roughed", groove,
       [](CamParams& p) {
         p.stockXDia = "22";
         p.stockZ = "2";
         p.allowRadialGrooving = true;
       },
       false, -32},
      {"collar", collar, [](CamParams& p) { p.stockXDia = "26"; p.stockZ = "2"; }, false, -32},
      {"collar picked from the chuck end, G41/G42 on all passes", backwards(collar),
       [](CamParams& p) {
         p.stockXDia = "26";
         p.stockZ = "2";
         p.compMode = "G41G42";
         p.compScope = "all";
       },
       false, -32},
  };
  for (const auto& c : cases) runCase(c);
}

