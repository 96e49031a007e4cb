// Number formats, one-segment compensation, the three emitters and their
// failures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "drawing/contour_fixture.h"

namespace velquor::drawing {
namespace {

using testing::arc;
using testing::line;

// With both factors at 1 the programmed tip lies one nose radius R below and behind the nose
// centre in both axes, so for R 0.4 a compensated arc centre moves by -0.4 in z and -0.4 in x.
const TipFactors P3{1, 1};

// Puts the newline before each line except the first and leaves none at the end, because the
// emitters' output is compared as one whole string. An empty first line would lose its newline,
// since the test looks at whether s is still empty.
std::string lines(std::initializer_list<const char*> ls) {
  std::string s;
  for (const char* l : ls) s += (s.empty() ? "" : "\n") + std::string(l);
  return s;
}
std::string joinedBlock(const std::vector<std::string>& ls) {
  std::string s;
  for (const std::string& l : ls) s += (s.empty() ? "" : "\n") + l;
  return s;
}

// Sets the shared x and the two z ends; startX and endX keep their defaults, so a case built here
// describes the line through x alone.
NominalSegment zpar(double x, double z0, double z1) {
  NominalSegment s;
  s.type = NominalType::Zpar;
  s.x = x, s.startZ = z0, s.endZ = z1;
  return s;
}
NominalSegment xpar(double z, double x0, double x1) {
  NominalSegment s;
  s.type = NominalType::Xpar;
  s.z = z, s.startX = x0, s.endX = x1;
  return s;
}
// Gives no end points: they follow from centre, radius and angles, measured in degrees from +z
// towards +x. With centre (-20,12), r 2 and angles -90 to 180 the arc runs from (z -20, x 10) to
// (z -22, x 12), so neighbouring segments must be written to meet those points.
NominalSegment arcNom(double cz, double cx, double r, double a0, double a1, bool acw) {
  NominalSegment s;
  s.type = NominalType::Arc;
  s.centerZ = cz, s.centerX = cx, s.rNom = r, s.startAngleDeg = {a0}, s.endAngleDeg = {a1}, s.acw = acw;
  return s;
}

TEST(Formats, Numbers) {
  struct C {
    std::string got, expected;
  };
  // The ties are decided by the stored binary value: 2.0005 is held slightly above the tie and
  // rounds up, 1.0005 slightly below and rounds down. A small negative value keeps its sign when
  // it rounds to zero, while a true -0.0 prints without one. formatDiameter doubles first, so
  // 0.00025 becomes 0.0005 and rounds to 0.001.
  const C cases[] = {
      {formatCoord(10, 3), "10."},         {formatCoord(12.5, 3), "12.5"},     {formatCoord(0, 3), "0."},
      {formatCoord(2.0005, 3), "2.001"},   {formatCoord(1.0005, 3), "1."},     {formatCoord(-0.0004, 3), "-0."},
      {formatCoord(-0.0, 3), "0."},        {formatDiameter(12.5, 3), "25."},   {formatDiameter(0.00025), "0.001"},
      {formatTrimmed(0.2, 4), "0.2"},      {formatTrimmed(200, 4), "200"},     {formatTrimmed(0, 4), "0"},
      {formatTrimmed(0.25, 4), "0.25"},
  };
  for (const C& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Compensation, OneSegment) {
  // A convex arc grows by the nose radius, 5 + 0.4 = 5.4, and its centre (0,10) moves to
  // (-0.4,9.6).
  const CompensatedArc convex = compensateArc(0, 10, 5, {0}, {90}, true, 0.4, P3);
  EXPECT_DOUBLE_EQ(convex.rProg, 5.4);
  EXPECT_DOUBLE_EQ(convex.tipCenterZ, -0.4);
  EXPECT_DOUBLE_EQ(convex.tipCenterX, 9.6);
  EXPECT_FALSE(convex.flags.gouge || convex.flags.degenerate);
  // A concave arc shrinks instead, and 0.3 - 0.4 is below zero: the nose does not fit, so the
  // result is flagged and the radius is held at 0 rather than going negative.
  const CompensatedArc concave = compensateArc(0, 10, 0.3, {270}, {180}, false, 0.4, P3);
  EXPECT_TRUE(concave.flags.gouge);
  // In the path below one point stands in for the arc, its moved centre z -0.4, x 9.6, written as
  // the diameter X19.2.
  EXPECT_EQ(concave.rProg, 0);
  // The gouging arc is left out of the path.
  EXPECT_EQ(emitCompensatedPath({zpar(9.7, 5, 0), arcNom(0, 10, 0.3, 270, 180, false), xpar(-0.3, 10, 12)}, 0.4,
                                P3, "F0.2", 3),
            lines({"G1 X19.4 Z5. F0.2", "G1 X19.2 Z-0.4 F0.2", "G1 X24. Z-0.3 F0.2"}));

  // The tip line of a 45 degree chamfer shifts by R(2 - sqrt 2) along either axis, 0.4686 for R
  // 0.8. The start slides down the face in x and the end slides further along the shaft in z, so
  // both points stay on the neighbouring lines.
  const CompensatedLine ch = compensateChamfer45(0, 9, -1, 10, 0.8, P3);
  EXPECT_NEAR(9 - ch.start.x, 0.8 * (2 - std::sqrt(2.0)), 1e-12);
  EXPECT_NEAR(ch.end.z - -1, -0.8 * (2 - std::sqrt(2.0)), 1e-12);
}

struct EmitCase {
  const char* name;
  std::vector<NominalSegment> segs;
  double R;
  int dp;
  std::string forward;
  // An empty string means the reversed path is not checked for this case.
  std::string reversed = "";
};

// Segments are compensated one by one and then joined, so the cases differ mainly in how
// neighbours meet: at a tangent, at a crossing, over a rolling arc or by a short link.
TEST(Compensation, TipPaths) {
  auto nominal = [](const ContourChain& c) { return toNominalSegments(c); };
  // In the concave fillet the centre (-20,12) moves to (-20.8,11.2) and the radius falls to 2 -
  // 0.8 = 1.2, so the arc begins at X20 Z-20.8 and ends at X22.4 Z-22. In the half-circle bead the
  // circle has centre (-8.4,9.6) and radius 3.4; it crosses x 10 at sqrt(3.4² - 0.4²) = 3.376
  // either side of the centre, which gives Z-5.024 and Z-11.776. In the filled fillet the radius
  // becomes 0, and the nose then rolls round the corner on an arc of its own radius.
  const EmitCase cases[] = {
      {"a line along z is its own tip path", {zpar(10, 0, -20)}, 0.8, 3,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-20. F0.2"}), lines({"G1 X20. Z0. F0.2"})},
      {"concave fillet into a face, tangent at both ends",
       {zpar(10, 0, -20), arcNom(-20, 12, 2, -90, 180, false), xpar(-22, 12, 20)}, 0.8, 4,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-20.8 F0.2", "G2 X22.4 Z-22. R1.2 F0.2", "G1 X40. Z-22. F0.2"}),
       lines({"G1 X22.4 Z-22. F0.2", "G3 X20. Z-20.8 R1.2", "G1 X20. Z0."})},
      {"shaft: face, chamfer, step, shoulder",
       nominal({line(0, 0, 0, 9), line(0, 9, -1, 10), line(-1, 10, -20, 10), line(-20, 10, -20, 15),
                line(-20, 15, -40, 15)}),
       0.4, 3,
       lines({"G1 X0. Z0. F0.2", "G1 X17.531 Z0. F0.2", "G1 X20. Z-1.234 F0.2", "G1 X20. Z-20. F0.2",
              "G1 X30. Z-20. F0.2", "G1 X30. Z-40. F0.2"})},
      {"convex R2 fillet", nominal({line(0, 0, 0, 8), arc(0, 8, -2, 10, -2, 8, true), line(-2, 10, -20, 10)}), 0.4,
       3, lines({"G1 X0. Z0. F0.2", "G1 X15.2 Z0. F0.2", "G3 X20. Z-2.4 R2.4 F0.2", "G1 X20. Z-20. F0.2"})},
      {"dome meeting its cylinder at a corner: the line stays on X20.",
       nominal({arc(5, 0, 0, 10, -7.5, 0, true), line(0, 10, -20, 10)}), 0.4, 3,
       lines({"G1 X-0.8 Z5. F0.2", "G3 X20. Z-0.268 R12.9 F0.2", "G1 X20. Z-20. F0.2"})},
      {"half-circle bead on a shaft: joined where the tip line crosses its tip circle",
       nominal({line(0, 10, -5, 10), arc(-5, 10, -11, 10, -8, 10, true), line(-11, 10, -20, 10)}), 0.4, 3,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-5.024 F0.2", "G3 X20. Z-11.776 R3.4 F0.2", "G1 X20. Z-20. F0.2"})},
      {"two beads: the arcs join where their tip circles meet",
       nominal({line(0, 10, -5, 10), arc(-5, 10, -11, 10, -8, 9, true), arc(-11, 10, -17, 10, -14, 9, true),
                line(-17, 10, -20, 10)}),
       0.4, 3,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-5.124 F0.2", "G3 X21.042 Z-11.4 R3.562 F0.2",
              "G3 X20. Z-17.676 R3.562 F0.2", "G1 X20. Z-20. F0.2"}),
       lines({"G1 X20. Z-17.676 F0.2", "G2 X21.042 Z-11.4 R3.562", "G2 X20. Z-5.124 R3.562", "G1 X20. Z0."})},
      {"tangent convex then concave arc",
       nominal({line(0, 10, -5, 10), arc(-5, 10, -8, 13, -8, 10, true), arc(-8, 13, -11, 16, -8, 16, false),
                line(-11, 16, -20, 16)}),
       0.4, 3,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-5.024 F0.2", "G3 X26. Z-8.4 R3.4 F0.2", "G2 X32. Z-10.969 R2.6 F0.2",
              "G1 X32. Z-20. F0.2"})},
      {"two scallops whose tip circles miss: the nose rolls over the ridge; a tip arc past a half turn is split",
       nominal({line(2, 11, 0, 11), arc(0, 11, -3.95, 11 - std::sqrt(4 - 3.8025), -2, 11, false),
                arc(-3.95, 11 - std::sqrt(4 - 3.8025), -7.9, 11, -5.9, 11, false), line(-7.9, 11, -15, 11)}),
       0.4, 3,
       lines({"G1 X22. Z2. F0.2", "G1 X22. Z-0.851 F0.2", "G2 X18.09 Z-2.022 R1.6 F0.2", "G2 X20.489 Z-3.96 R1.6 F0.2",
              "G3 X20.489 Z-4.74 R0.4 F0.2", "G2 X18.09 Z-6.678 R1.6 F0.2", "G2 X22. Z-7.849 R1.6 F0.2",
              "G1 X22. Z-15. F0.2"})},
      {"a fillet the nose just fills, then a corner: the nose rolls round it",
       nominal({line(0, 5, -4, 5), arc(-4, 5, -4.4, 5.4, -4, 5.4, false), line(-4.4, 5.4, -10, 5.4)}), 0.4, 3,
       lines({"G1 X10. Z0. F0.2", "G1 X10. Z-4.4 F0.2", "G3 X10.8 Z-4.8 R0.4 F0.2", "G1 X10.8 Z-10. F0.2"})},
      {"a line split by CAD noise is linked, not refused",
       nominal({line(0, 10, -5, 10), line(-5, 10.001, -9, 10.001), line(-9, 10.001, -12, 10.001)}), 0.4, 3,
       lines({"G1 X20. Z0. F0.2", "G1 X20. Z-5. F0.2", "G1 X20.002 Z-5. F0.2", "G1 X20.002 Z-9. F0.2",
              "G1 X20.002 Z-12. F0.2"})},
  };
  for (const EmitCase& c : cases) {
    EXPECT_EQ(emitCompensatedPath(c.segs, c.R, P3, "F0.2", c.dp), c.forward) << c.name;
    if (!c.reversed.empty()) {
      // The reversed path starts at the last point but one of the forward path, so the tool must
      // already stand at the contour's end. G2 and G3 swap, and the feed is written on the first
      // move alone.
      EXPECT_EQ(emitCompensatedPathReversed(c.segs, c.R, P3, "F0.2", c.dp), c.reversed) << c.name;
    }
  }
}

TEST(Compensation, LeadPoints) {
  const auto segs = toNominalSegments({line(0, 0, 0, 9), line(0, 9, -1, 10), line(-1, 10, -20, 10),
                                       line(-20, 10, -20, 15), line(-20, 15, -40, 15)});
  // The lead points extend the first and last segments outwards. The face runs towards +x from
  // (0,0), so 0.8 before it is x -0.8; the last line runs towards -z and ends at -40, so 0.8 after
  // it is z -40.8.
  const auto in = leadInPoint(segs, 0.4, P3, 0.8);
  const auto out = leadOutPoint(segs, 0.4, P3, 0.8);
  // Must be a fatal check, since both optionals are dereferenced below.
  ASSERT_TRUE(in && out);
  EXPECT_EQ(testing::pt(in->z, in->x), "(0,-0.8)");
  EXPECT_EQ(testing::pt(out->z, out->x), "(-40.8,15)");
  // A zero distance or an empty chain yields no lead point rather than a point on the contour.
  EXPECT_FALSE(leadInPoint(segs, 0.4, P3, 0));
  EXPECT_FALSE(leadOutPoint({}, 0.4, P3, 1));
  EXPECT_EQ(emitCompensatedPathReversed({}, 0.4, P3), "");
}

// Here the control applies the nose radius, so the blocks carry the nominal contour: the fillet
// keeps R2 and Z-20, where the tip path above has R1.2 and Z-20.8.
TEST(Compensation, ControllerBlocks) {
  struct C {
    const char* name;
    std::vector<NominalSegment> segs;
    // Decides which way the retract goes before G40: up past the highest x for OD, down past the
    // lowest for ID.
    std::string side;
    std::string expected;
  };
  // Both leads and the retract use the distance 1.6. The bead's crown lies at x 13, so the retract
  // goes to 14.6, written X29.2. The bore arc has radius sqrt(13) = 3.606 about x 12, so its
  // lowest point is 8.394 and the retract goes to 6.794, written X13.589. Taking the segment ends
  // alone would miss both of these points.
  const C cases[] = {
      {"concave fillet into a face",
       {zpar(10, 0, -20), arcNom(-20, 12, 2, -90, 180, false), xpar(-22, 12, 20)}, "OD",
       lines({"G0 X20. Z1.6", "G42 G1 X20. Z0. F0.2  ( ;;COMP_ON )", "G1 X20. Z-20.", "G2 X24. Z-22. R2.",
              "G1 X40. Z-22.", "G1 X43.2 Z-22.", "G0 X43.2", "G40 G0 Z1.6  ( ;;COMP_OFF )"})},
      {"half-circle bead: two arcs, and the retract clears its crown",
       toNominalSegments({line(0, 10, -5, 10), arc(-5, 10, -11, 10, -8, 10, true), line(-11, 10, -20, 10)}), "OD",
       lines({"G0 X20. Z1.6", "G42 G1 X20. Z0. F0.2  ( ;;COMP_ON )", "G1 X20. Z-5.", "G3 X26. Z-8. R3.",
              "G3 X20. Z-11. R3.", "G1 X20. Z-20.", "G1 X20. Z-21.6", "G0 X29.2",
              "G40 G0 Z1.6  ( ;;COMP_OFF )"})},
      {"bore: the retract clears the lowest point",
       toNominalSegments({line(0, 10, -5, 10), arc(-5, 10, -11, 10, -8, 12, false), line(-11, 10, -20, 10)}), "ID",
       lines({"G0 X20. Z1.6", "G42 G1 X20. Z0. F0.2  ( ;;COMP_ON )", "G1 X20. Z-5.", "G2 X20. Z-11. R3.606",
              "G1 X20. Z-20.", "G1 X20. Z-21.6", "G0 X13.589", "G40 G0 Z1.6  ( ;;COMP_OFF )"})},
  };
  for (const C& c : cases) {
    ControllerCompInput in;
    in.nomSegs = c.segs;
    in.compMode = "G42";
    in.feedStr = "F0.2";
    in.decimals = 3;
    in.leadInDist = 1.6;
    in.contourSide = c.side;
    EXPECT_EQ(joinedBlock(emitControllerCompBlock(in)), c.expected) << c.name;
  }
  // Input without segments gives no lines at all, not even the lead-in or the codes that switch
  // compensation.
  EXPECT_TRUE(emitControllerCompBlock({}).empty());
}

TEST(Compensation, Failures) {
  struct C {
    const char* name;
    // Holds the call back until the loop runs it, so that the exception is thrown inside the try
    // block.
    std::function<void()> run;
    const char* text;
  };
  // The lines in the first case run in opposite directions over the same x and have no single
  // meeting point. In the 45 degree case the direction (-1,2) has length sqrt 5, so its z part is
  // -1/2.236 = -0.4472, the value in the message. The infinite end angle passes through the arc's
  // geometry and is stopped when the coordinate is written.
  const C cases[] = {
      {"opposite adjacent lines", [] { compensateChain({zpar(10, 0, -5), zpar(10, -5, 0)}, 0.4, P3); },
       "compensateChain: parallel adjacent line segments"},
      {"zero-length diagonal", [] { compensateDiagonal(1, 1, 1, 1, 0.4, P3); },
       "compensateDiagonal: zero-length segment"},
      {"zero-length chamfer", [] { compensateChamfer45(1, 1, 1, 1, 0.4, P3); },
       "compensateChamfer45: zero-length segment"},
      {"chamfer not at 45 degrees", [] { compensateChamfer45(0, 0, -1, 2, 0.4, P3); },
       "compensateChamfer45: segment is not 45° (tz=-0.4472)"},
      {"a coordinate that is not a number",
       [] { emitCompensatedPath({arcNom(0, 10, 5, 0, INFINITY, true)}, 0.4, P3); },
       "G-code coordinate is not a finite number"},
  };
  for (const C& c : cases) {
    try {
      c.run();
      // Reached when the call returns normally; without it a case that no longer throws would pass
      // unnoticed.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
}

TEST(Compensation, CodesAndFeeds) {
  // An empty result is turned into "none" so that it can be compared as text; a zero vector, or
  // the third argument 5 with a vector that gives G42 for 3, yields no code.
  EXPECT_EQ(compCode(0, -1, 3).value_or("none"), "G42");
  EXPECT_EQ(compCode(-1, 0, 3).value_or("none"), "G41");
  EXPECT_EQ(compCode(0, -1, 5).value_or("none"), "none");
  EXPECT_EQ(compCode(0, 0, 3).value_or("none"), "none");

  struct F {
    const char* name;
    bool written;
    std::optional<std::string> final;
    std::string expected;
  };
  // The rapid move carries no feed and must come through unchanged in each case, while the three
  // cutting moves each carry one for the filter to keep, drop or replace.
  const std::string text = lines({"G0 X22. Z1.", "G1 X20. Z0. F0.2", "G1 X20. Z-5. F0.2", "G2 X24. Z-7. R2. F0.2"});
  const F feeds[] = {
      {"nothing written yet: the first keeps its feed", false, std::nullopt,
       lines({"G0 X22. Z1.", "G1 X20. Z0. F0.2", "G1 X20. Z-5.", "G2 X24. Z-7. R2."})},
      {"feed already written: none kept", true, std::nullopt,
       lines({"G0 X22. Z1.", "G1 X20. Z0.", "G1 X20. Z-5.", "G2 X24. Z-7. R2."})},
      {"a finishing feed replaces the first", true, std::string("F0.1"),
       lines({"G0 X22. Z1.", "G1 X20. Z0. F0.1", "G1 X20. Z-5.", "G2 X24. Z-7. R2."})},
  };
  // A final feed wins over the written flag: in the third case a feed was already written, yet the
  // first cutting move still gets F0.1.
  for (const F& f : feeds) EXPECT_EQ(keepFirstFeed(text, f.written, f.final), f.expected) << f.name;
  EXPECT_EQ(keepFirstFeed("G1 X20. Z0.", false, std::string("F0.1")), "G1 X20. Z0. F0.1") << "appended";
  // The motion word has to match as a whole. A plain prefix test would take G10 for G1 and strip
  // its F2, because the flag says a feed was already written.
  EXPECT_EQ(keepFirstFeed("G10 X1 F2", true, std::nullopt), "G10 X1 F2") << "G10 is no motion word";
}

}  // namespace
}  // namespace velquor::drawing
