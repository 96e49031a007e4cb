// Undercut detection and bridging, crossing queries and segment conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/contour_fixture.h"

namespace velquor::drawing {
namespace {

using testing::arc;
using testing::joined;
using testing::line;
using testing::notation;

const TipFactors P3{1, 1};

// Outside profile 20 -> 10 -> 20: a groove between z -5 and z -10.
std::vector<OffsetSegment> grooved() {
  return offsetContour({line(0, 20, -5, 20), line(-5, 20, -5, 10), line(-5, 10, -10, 10), line(-10, 10, -10, 20),
                        line(-10, 20, -15, 20)},
                       0);
}

std::string marks(const std::vector<bool>& m) {
  std::string s;
  for (bool b : m) s += b ? '1' : '0';
  return s;
}

TEST(Undercuts, GrooveOfAnOutsideProfile) {
  const auto segs = grooved();
  EXPECT_EQ(marks(findUndercuts(segs, true, Axis::X)), "01110");
  EXPECT_EQ(marks(findUndercuts(segs, false, Axis::X)), "00000") << "seen from below nothing is hidden";
  EXPECT_EQ(notation(bridgeUndercuts(segs, true, Axis::X)),
            "L(0,20)->(-5,20) | L(-5,20)->(-10,20) | L(-10,20)->(-15,20)");
  const auto grooves = grooveBridges(segs, true, Axis::X);
  ASSERT_EQ(grooves.size(), 1u);
  EXPECT_EQ(testing::pt(grooves[0].bridgeStart.z, grooves[0].bridgeStart.x), "(-5,20)");
  EXPECT_EQ(testing::pt(grooves[0].bridgeEnd.z, grooves[0].bridgeEnd.x), "(-10,20)");
  EXPECT_EQ(grooves[0].innerSegs.size(), 3u);

  // Radial grooving allowed keeps the groove; along X only axial rules apply.
  EXPECT_EQ(applyGroovingRules(segs, Axis::Z, false, false, true, true).size(), 5u);
  EXPECT_EQ(applyGroovingRules(segs, Axis::Z, false, false, false, true).size(), 3u);
  EXPECT_EQ(applyGroovingRules(segs, Axis::X, false, false, false, true).size(), 5u);
}

TEST(Undercuts, ArcValleyIsFoundByItsInteriorLowPoint) {
  // A concave dip whose ends are level with its neighbours.
  const auto segs = offsetContour(
      {line(0, 10, -2, 10), arc(-2, 10, -6, 10, -4, 10, false), line(-6, 10, -8, 10)}, 0);
  EXPECT_EQ(marks(findUndercuts(segs, true, Axis::X)), "010");
  EXPECT_DOUBLE_EQ(extremeX(segs, true), 8);
  EXPECT_DOUBLE_EQ(extremeX(segs, false), 10);
  EXPECT_TRUE(std::isnan(extremeX({}, true)));
}

TEST(Undercuts, BridgeLeavesARoundedCollarAtItsTangent) {
  // An R5 collar edge falling into a valley before a lower collar: a
  // straight bridge from the arc's start would cut through the arc.
  const auto segs = offsetContour({line(0, 10, -15, 10), arc(-15, 10, -20, 5, -15, 5, true), line(-20, 5, -26, 5),
                                   line(-26, 5, -26, 8), line(-26, 8, -40, 8)},
                                  0);
  const auto b = bridgeUndercuts(segs, true, Axis::X);
  ASSERT_EQ(b.size(), 4u);
  ASSERT_EQ(b[1].kind, SegmentKind::Arc);
  EXPECT_EQ(testing::pt(b[1].z0, b[1].x0), "(-15,10)");
  // The line from the arc's new end to the lower collar touches the circle.
  const double ux = b[2].z1 - b[2].z0, vx = b[2].x1 - b[2].x0, len = std::hypot(ux, vx);
  const double toCentre = std::fabs((b[2].z0 + 15) * vx - (b[2].x0 - 5) * ux) / len;
  EXPECT_NEAR(toCentre, 5, 1e-9);
  EXPECT_EQ(testing::pt(b[2].z1, b[2].x1), "(-26,8)");
  EXPECT_NEAR(b[1].z1, b[2].z0, 1e-12);
  // Where the line already clears the arc nothing changes.
  EXPECT_EQ(bridgeUndercuts(grooved(), true, Axis::X).size(), 3u);
}

TEST(Crossings, Cases) {
  const auto segs = offsetContour({line(0, 0, -10, 10)}, 0);
  const auto quarter = offsetContour({arc(0, 10, -10, 20, -10, 10, true)}, 0);  // convex, from angle 0 to 90
  const auto big = offsetContour({arc(-5, 10, -11, 10, -8, 11, true)}, 0);     // beyond a half turn
  struct C {
    const char* name;
    std::vector<double> got;
    std::string expected;
  };
  const C cases[] = {
      {"line at X", crossingsAtX(segs[0], 4), "-4"},
      {"line outside its range", crossingsAtX(segs[0], 11), ""},
      {"line at Z", crossingsAtZ(segs[0], -2.5), "2.5"},
      {"arc at X", crossingsAtX(quarter[0], 10 + 5 * std::sqrt(3.0)), "-5"},
      {"arc at Z", crossingsAtZ(quarter[0], -5), "18.6603"},
      {"arc beyond a half turn gives nothing", crossingsAtX(big[0], 13), ""},
      {"line along x at its Z", crossingsAtZ(offsetContour({line(-3, 0, -3, 4)}, 0)[0], -3), "2"},
      {"tip on a 45 degree line, ascending", tipFloorCrossingsAtX(segs[0], 5, 0.4, P3, true), "-5.2343"},
      {"tip on a line along x", tipFloorCrossingsAtX(offsetContour({line(-3, 0, -3, 4)}, 0)[0], 2, 0.4, P3, true),
       "-3"},
      {"tip under a concave arc: the moved centre's circle",
       tipFloorCrossingsAtX(offsetContour({arc(0, 10, -4, 14, 0, 14, false)}, 0)[0], 11, 0.4, P3, true),
       "-2.89"},
  };
  for (const C& c : cases) EXPECT_EQ(joined(c.got), c.expected) << c.name;
}

TEST(Conversions, NominalSegmentsAndMerging) {
  const double d44 = std::tan(44 * std::numbers::pi / 180), d40 = std::tan(40 * std::numbers::pi / 180);
  const auto nom = toNominalSegments({line(0, 5, -10, 5), line(-10, 5, -10, 9), line(0, 0, -1, d44),
                                      line(0, 0, -1, d40), line(1, 1, 1, 1), arc(0, 10, -1, 11, -1, 10, true)});
  std::string kinds;
  for (const NominalSegment& n : nom) kinds += nominalTypeName(n.type) + " ";
  EXPECT_EQ(kinds, "zpar xpar chamfer45 diag zpar arc ");
  EXPECT_EQ(nom[0].x, 5);
  EXPECT_EQ(nom[1].z, -10);
  EXPECT_DOUBLE_EQ(nom[5].startAngleDeg.value, 0);
  EXPECT_DOUBLE_EQ(nom[5].endAngleDeg.value, 90);

  // Same-sense collinear lines merge; a hair of noise or a turn back keeps them.
  const auto merged = mergeCollinear(offsetContour(
      {line(0, 10, -5, 10), line(-5, 10, -9, 10), line(-9, 10, -12, 10 + 1e-7), line(-12, 10, -20, 10)}, 0));
  EXPECT_EQ(notation(merged), "L(0,10)->(-9,10) | L(-9,10)->(-12,10) | L(-12,10)->(-20,10)");
  const auto back = mergeCollinear(offsetContour({line(0, 10, -5, 10), line(-5, 10, -2, 10)}, 0));
  EXPECT_EQ(back.size(), 2u);

  const auto elements = segmentsToElements(offsetContour({line(0, 10, -5, 10), arc(-5, 10, -6, 11, -6, 10, true)}, 0));
  EXPECT_EQ(testing::notation(elements), "LINE#0 (0,10)->(-5,10) | ARC#1 (-5,10)->(-6,11) c(-6,10) r1 acw");
}

}  // namespace
}  // namespace velquor::drawing
