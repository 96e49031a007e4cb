// Offsets of contour chains and their joins, with and without tip factors.
#include <gtest/gtest.h>

#include "drawing/contour_fixture.h"

namespace velquor::drawing {
namespace {

using testing::arc;
using testing::line;
using testing::notation;

// Cases that pass its address get tip offsets; a null pointer asks for the plain offset at full
// distance.
const TipFactors P3{1, 1};

struct OffsetCase {
  const char* name;
  ContourChain chain;
  double distance;
  bool gapMode;
  const TipFactors* tip;
  std::string expected;
};

TEST(OffsetContour, Cases) {
  // Its corners cover both joins. At a convex corner a rounding arc about the corner fills the
  // gap, at the concave step the two lines are cut at their crossing. The chamfer's offset by 0.5
  // is 0.5/sqrt 2 = 0.3536 in each axis, so it starts at (0.3536,9.3536).
  const ContourChain shaft = {line(0, 0, 0, 9), line(0, 9, -1, 10), line(-1, 10, -20, 10), line(-20, 10, -20, 15),
                              line(-20, 15, -40, 15)};
  // The centre lies above the shaft line, so the arc covers about 217 degrees, more than the half
  // turn up to which arcs are handled as such.
  const ContourChain bead = {line(0, 10, -5, 10), arc(-5, 10, -11, 10, -8, 11, true), line(-11, 10, -20, 10)};
  // Under tip factors the tangent fillet keeps its tangency: centre (-2.2,7.8) moves to
  // (-2.6,7.4), the radius grows to 2.6, and the ends land on z 0 and x 10, where the neighbours
  // are trimmed. In the last case the start (0,10) moves 2 towards the centre (0,11), passes it
  // and ends at (0,12), where a line without length stands for the arc.
  const OffsetCase cases[] = {
      {"empty chain", {}, 1, false, nullptr, ""},
      {"distance 0 gives the contour itself", shaft, 0, false, nullptr,
       "L(0,0)->(0,9) | L(0,9)->(-1,10) | L(-1,10)->(-20,10) | L(-20,10)->(-20,15) | L(-20,15)->(-40,15)"},
      {"one element: no join", {line(0, 10, -10, 10)}, 0.5, false, nullptr, "L(0,10.5)->(-10,10.5)"},
      {"lines meet an enlarged convex quarter arc and are trimmed to it",
       {line(0, 0, 0, 5), arc(0, 5, -5, 10, -5, 5, true), line(-5, 10, -15, 10)}, 1, false, nullptr,
       "L(1,0)->(1,5) | A c(-5,5) r6 (1,5)->(-5,11) acw | L(-5,11)->(-15,11)"},
      {"convex 90 degree corner: quarter rounding arc about the corner",
       {line(0, 0, 0, 5), line(0, 5, -10, 5)}, 1, false, nullptr,
       "L(1,0)->(1,5) | A c(0,5) r1 (1,5)->(0,6) acw | L(0,6)->(-10,6)"},
      {"shaft: rounding arcs at chamfer ends, a trim at the step, a quarter arc at the shoulder", shaft, 0.5, false,
       nullptr,
       "L(0.5,0)->(0.5,9) | A c(0,9) r0.5 (0.5,9)->(0.3536,9.3536) acw | L(0.3536,9.3536)->(-0.6464,10.3536) | "
       "A c(-1,10) r0.5 (-0.6464,10.3536)->(-1,10.5) acw | L(-1,10.5)->(-19.5,10.5) | "
       "L(-19.5,10.5)->(-19.5,15) | A c(-20,15) r0.5 (-19.5,15)->(-20,15.5) acw | L(-20,15.5)->(-40,15.5)"},
      {"tip offset of a bead beyond a half turn: placeholder, linked in gap mode", bead, 0.4, true, &P3,
       "L(0,10)->(-5,10) | L(-5,10)->(-5.0205,9.4735) | L(-5.0205,9.4735)->(-5.0205,9.4735)* | "
       "L(-5.0205,9.4735)->(-11,10)* | L(-11,10)->(-20,10)"},
      {"tangent fillet under tip factors is trimmed, not linked",
       {line(0, 0, 0, 7.8), arc(0, 7.8, -2.2, 10, -2.2, 7.8, true), line(-2.2, 10, -20, 10)}, 0.4, true, &P3,
       "L(0,0)->(0,7.4) | A c(-2.6,7.4) r2.6 (0,7.4)->(-2.6,10) acw | L(-2.6,10)->(-20,10)"},
      {"concave arc smaller than the offset becomes a point", {arc(0, 10, -1, 11, 0, 11, false)}, 2, false, nullptr,
       "L(0,12)->(0,12)"},
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(notation(offsetContour(c.chain, c.distance, 1, 1, c.gapMode, c.tip)), c.expected) << c.name;
  }
}

TEST(OffsetContour, Intersections) {
  OffsetSegment a, b;
  a.z0 = 0, a.x0 = 0, a.z1 = 1, a.x1 = 0;
  b.z0 = 2.5, b.x0 = -1, b.z1 = 2.5, b.x1 = 1;
  auto p = intersectSegments(a, b);  // far beyond a's end: within the wide window
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->z, 2.5);
  // The window has an end: for a segment of length 1 a crossing at 2.5 is accepted and one at 3.5
  // is refused.
  b.z0 = b.z1 = 3.5;
  EXPECT_FALSE(intersectSegments(a, b));
  b.z0 = 0, b.x0 = 1, b.z1 = 1, b.x1 = 1;
  EXPECT_FALSE(intersectSegments(a, b)) << "parallel";

  // A line just clear of a circle by rounding still touches it.
  const OffsetSegment circle = offsetContour({arc(1, 0, -1, 0, 0, 0, true)}, 0)[0];
  OffsetSegment touch;
  // The line misses the unit circle by 1e-10 and still counts as touching; a miss of 1e-6 does
  // not. Without this margin tangent joins would fail on rounding.
  touch.z0 = -2, touch.x0 = 1 + 1e-10, touch.z1 = 2, touch.x1 = 1 + 1e-10;
  ASSERT_TRUE(intersectLineArc(touch, circle));
  touch.x0 = touch.x1 = 1 + 1e-6;
  EXPECT_FALSE(intersectLineArc(touch, circle));
}

TEST(OffsetContour, Helpers) {
  using std::numbers::pi;
  EXPECT_DOUBLE_EQ(angleOf(0, 0, 0, -1).value, pi / 2) << "clockwise: below the centre is +90";
  // An anticlockwise sweep is negative, so going from 0 to +90, which lies clockwise, takes the
  // long way round: 90 - 360 = -270 degrees.
  EXPECT_DOUBLE_EQ(signedSweep({0}, {pi / 2}, true).value, pi / 2 - 2 * pi);
  EXPECT_DOUBLE_EQ(signedSweep({pi / 2}, {0}, false).value, 2 * pi - pi / 2);
  struct P {
    double phi0, da, phi, expected;
  };
  // The parameter is the share of the sweep covered at phi, 0 at the start and 1 at the end. An
  // angle slightly before the start gives a small negative share instead of nearly a whole turn,
  // an extra full turn is taken off, and a sweep near zero gives 0 rather than a huge quotient.
  const P params[] = {
      {0, pi / 2, pi / 4, 0.5}, {0, -pi / 2, -pi / 4, 0.5}, {0, pi / 2, -0.1, -0.1 / (pi / 2)},
      {0, 1e-13, 1, 0},          {0, pi / 2, 2 * pi + pi / 2, 1},
  };
  for (const P& p : params) EXPECT_NEAR(arcSweepParam({p.phi0}, {p.da}, {p.phi}), p.expected, 1e-12) << p.phi;
  struct N {
    double dz, dx, xs, zs, pz, px;
  };
  // The chosen side fixes the normal, not the direction of travel: a line along z takes the x side
  // whichever way it runs, and a line along x takes the z side. Without a direction the x side is
  // used.
  const N normals[] = {
      {-1, 0, 1, 1, 0, 1}, {1, 0, 1, 1, 0, 1}, {-1, 0, -1, 1, 0, -1}, {0, 1, 1, 1, 1, 0},
      {0, 1, 1, -1, -1, 0}, {0, -1, 1, 1, 1, 0}, {0, 0, -1, 1, 0, -1},
  };
  for (const N& n : normals) {
    const Normal r = normalFor(n.dz, n.dx, n.xs, n.zs);
    // Adding 0.0 turns negative zero into plain zero, which keeps a failure message readable; the
    // comparison treats the two as equal anyway.
    EXPECT_EQ(r.pz + 0.0, n.pz) << n.dz << "," << n.dx << " sides " << n.xs << "," << n.zs;
    EXPECT_EQ(r.px + 0.0, n.px) << n.dz << "," << n.dx << " sides " << n.xs << "," << n.zs;
  }
}

TEST(OffsetContour, Translate) {
  const ContourChain chain = {arc(0, 10, -1, 11, -1, 10, true)};
  // The shift is given x first and then z, the reverse of the notation: 1, -2 takes (0,10) to
  // (-2,11). The centre moves along, while radius and turn stay as they were.
  const auto moved = translateElements(chain, 1, -2);
  EXPECT_EQ(testing::notation(moved), "ARC#0 (-2,11)->(-3,12) c(-3,11) r1 acw");
  const auto segs = translateSegments(offsetContour(chain, 0), 1, -2);
  EXPECT_EQ(notation(segs), "A c(-3,11) r1 (-2,11)->(-3,12) acw");
}

}  // namespace
}  // namespace velquor::drawing
