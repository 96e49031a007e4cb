/*
 * Runs small contours through the turning cycle generator and compares the G-code it writes line
 * by line, then tests the helpers around it. Settings start as the texts of a CamParams;
 * camGeneratorParams turns them into numbers, and generateTurningCycle combines those with the
 * contour into G-code, a count of roughing passes and warnings. Contour points are (Z, X) with X
 * as a radius, while the G-code has X as a diameter, so a radius of 15 appears as X30. The last
 * test works on program text alone: it finds marked blocks by line or id and replaces them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "velquor/cam/cam.h"

using namespace velquor::cam;
using velquor::drawing::ContourChain;
using velquor::drawing::ContourElement;
using velquor::drawing::ElementType;

namespace {

ContourElement line(int i, double z0, double x0, double z1, double x1) {
  ContourElement e;
  e.entityIndex = i;
  e.start = {z0, x0};
  e.end = {z1, x1};
  return e;
}
// The radius is taken as given and not derived from the centre, so a caller has to keep both ends
// at that distance from it.
ContourElement arc(int i, double z0, double x0, double z1, double x1, double cz, double cx, double r, bool acw) {
  ContourElement e = line(i, z0, x0, z1, x1);
  e.type = ElementType::Arc;
  e.center = {cz, cx};
  e.radius = r;
  e.acw = acw;
  return e;
}
// Joins neighbouring points, so n points give n - 1 elements, numbered from 0 as entity indices;
// fewer than two points give an empty chain.
ContourChain polyline(const std::vector<std::pair<double, double>>& pts) {
  ContourChain c;
  for (std::size_t i = 1; i < pts.size(); ++i)
    c.push_back(line(static_cast<int>(i - 1), pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second));
  return c;
}
// A face up to radius 9, a 1 mm chamfer, diameter 20 to Z-20, a shoulder, and diameter 30 to Z-40.
ContourChain shaft() { return polyline({{0, 0}, {0, 9}, {-1, 10}, {-20, 10}, {-20, 15}, {-40, 15}}); }

// A text ending in LF yields a last empty line, and an empty text yields one empty line. The
// checks counting from the back therefore also hold the generator to no line break at the end.
std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const auto nl = s.find('\n', pos);
    out.push_back(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}
// The whole line has to match: "G1 Z-40.8" is not found in "G1 Z-40.8 F0.2". The lists of absent
// lines rely on this.
bool hasLine(const std::string& text, const std::string& l) {
  for (const auto& x : linesOf(text))
    if (x == l) return true;
  return false;
}
int countPrefix(const std::string& text, const std::string& p) {
  int n = 0;
  for (const auto& x : linesOf(text))
    if (x.rfind(p, 0) == 0) ++n;
  return n;
}

// A bar 2 mm over the largest diameter of shaft(), with its face 2 mm in front of the contour.
CamParams shaftParams() {
  CamParams p;
  p.stockXDia = "32";
  p.stockZ = "2";
  return p;
}

}  // namespace

TEST(CamGenerator, ShaftRoughingAndFinishing) {
  const auto r = generateTurningCycle(shaft(), camGeneratorParams(shaftParams(), 1, nullptr, nullptr));
  SCOPED_TRACE(r.gcode);
  // From radius 16 down to 0 in steps of 1 mm: X30, X28 and so on to X0, 16 levels.
  EXPECT_EQ(r.passCount, 16);
  const auto l = linesOf(r.gcode);
  // Asserted, since fixed lines and lines counted from the end are read below.
  ASSERT_GT(l.size(), 8u);
  EXPECT_EQ(l[0], "( CAM: OD Roughing + Finishing — generated from DXF contour | P3 | −Z )");
  EXPECT_EQ(l[1], "( Tool nose radius: 0.4mm | Doc: 1mm | F0.2 mm/rev )");
  // The first pass is one depth of cut into the bar, and the approach 2 mm
  // before its face.
  EXPECT_EQ(l[3], "G0 X30. Z4.");
  EXPECT_EQ(l[4], "G1 Z-40.8 F0.2");
  EXPECT_EQ(l[5], "G0 U1. W1.");
  EXPECT_EQ(l[6], "G0 Z4.");
  // Levels on the finished diameters are cut, not skipped into a 2 mm cut.
  for (const char* x : {"G0 X30. Z4.", "G0 X28. Z4.", "G0 X22. Z4.", "G0 X20. Z4.", "G0 X18. Z4.", "G0 X0. Z4."})
    EXPECT_TRUE(hasLine(r.gcode, x)) << x;
  // X28 to X20 stop at the shoulder, 5 levels. X18 to X0 stop at the face, 10 levels, and the
  // finishing pass adds the eleventh Z0. With the X30 level these are the 16 passes.
  EXPECT_EQ(countPrefix(r.gcode, "G1 Z-20."), 5);
  EXPECT_EQ(countPrefix(r.gcode, "G1 Z0."), 11);
  // The finishing path allows for the 0.4 nose. At the 45 degree chamfer the shift is 0.4 * (2 -
  // √2) = 0.234, so X18 becomes 18 - 2 * 0.234 = 17.531 and Z-1 becomes Z-1.234, while the faces
  // and cylinders keep their sizes.
  for (const char* x : {"G0 X-1.6 Z4.", "G1 Z0.", "G1 X0. Z0.", "G1 X17.531 Z0.", "G1 X20. Z-1.234", "G1 X30. Z-40.8"})
    EXPECT_TRUE(hasLine(r.gcode, x)) << x;
  EXPECT_EQ(l[l.size() - 3], "G0 U1. W1.");
  EXPECT_EQ(l.back(), "( CAM end: 16 roughing passes + finishing )");
}

TEST(CamGenerator, Variants) {
  struct Case {
    const char* name;
    ContourChain chain;
    // A plain function pointer, so the lambdas in the table cannot capture; each changes only the
    // settings its case is about.
    void (*edit)(CamParams&);
    std::vector<std::string> present;
    std::vector<std::string> absent;
    int passes;  // -1: not checked
  };
  const std::vector<Case> cases = {
      {"fagor retract", shaft(),
       [](CamParams& p) {
         // This dialect gets the retract as an absolute position: from the level X20, ending at
         // Z-20, U1 is 1 mm on the radius and gives X22, and W1 gives Z-19.
         p.stockXDia = "24";
         p.doc = "2";
       },
       {"G0 X22. Z-19."}, {}, -1},
      {"fagor retract reads no comment", shaft(), [](CamParams& p) { p.xAllow = "0.4"; }, {"G0 X32.4 Z-39.8"}, {}, -1},
      {"negative W retract", shaft(), [](CamParams& p) { p.wRetract = "-1"; }, {"G0 U1. W1."}, {"G0 U1. W-1."}, -1},
      {"convex fillet", ContourChain{arc(0, 0, 8, -2, 10, -2, 8, 2, true), line(1, -2, 10, -20, 10)},
       [](CamParams& p) { p.stockXDia = "24"; }, {"G3 X20. Z-2.4 R2.4"}, {}, -1},
      {"doc zero", shaft(), [](CamParams& p) { p.doc = "0"; }, {"( CAM: depth of cut = 0, nothing generated )"}, {}, 0},
      {"doc zero finishing only", shaft(),
       [](CamParams& p) {
         // Finishing needs no depth of cut, so a zero here must not stop it. The pass count stays
         // 0 because it counts roughing only.
         p.doc = "0";
         p.camMode = "finalOnly";
       },
       {"( Final pass: contour follow )", "( CAM end: finishing pass only )"}, {}, 0},
      {"doc not finite", shaft(), [](CamParams& p) { p.doc = "Infinity"; },
       {"( CAM: depth of cut = 0, nothing generated )"}, {}, 0},
      {"finishing X offset", ContourChain{line(0, 0, 10, -20, 10)},
       [](CamParams& p) {
         // The offset counts on the diameter: radius 10 is X20 and becomes X20.2, not X20.4.
         p.camMode = "finalOnly";
         p.finalPassXOffset = "0.2";
         p.stockXDia = "24";
       },
       {"G1 X20.2 Z-20."}, {}, 0},
      {"bore", ContourChain{line(0, 0, 15, -30, 15)},
       [](CamParams& p) {
         // Boring works outwards from the existing hole: 20 to 30 in steps of 2 on the diameter is
         // 5 levels, X22 to X30. X20 is the hole itself and must not be cut, and the retract goes
         // towards the axis, U-1.
         p.contourSide = "ID";
         p.camMode = "roughing";
         p.stockXDia = "20";
         p.tipCode = 2;
       },
       {"G0 X22. Z4.", "G0 X28. Z4.", "G0 X30. Z4.", "G1 Z-30.8 F0.2", "G0 U-1. W1."}, {"G0 X20. Z4."}, 5},
      {"cylinder", polyline({{0, 0}, {0, 10}, {-30, 10}}),
       [](CamParams& p) {
         // The approach is measured from the stock face, 5 + 2 = Z7. A rapid to Z2 would end
         // inside the bar, which reaches to Z5. Radius 12 at 1 mm gives 12 levels.
         p.stockXDia = "24";
         p.stockZ = "5";
         p.camMode = "roughing";
       },
       {"G0 X22. Z7."}, {"G0 Z2."}, 12},
      {"clearance inside the stock is fed", shaft(), [](CamParams& p) { p.stockZ = "5"; }, {}, {"G0 Z2."}, -1},
      {"G41/G42 on all passes", shaft(),
       [](CamParams& p) {
         // Each pass switches compensation on with its cut and off on its way back, so no bare cut
         // to Z-40.8 may remain.
         p.compMode = "G41G42";
         p.compScope = "all";
       },
       {"G42 G1 Z-40.8 F0.2  ( ;;COMP_ON )", "G40 G0 Z4.  ( ;;COMP_OFF )"}, {"G1 Z-40.8"}, 16},
      {"G41/G42 facing outside", shaft(),
       [](CamParams& p) {
         // Even with the scope set to all passes, facing cuts outside must not carry G42; the
         // finishing pass still has to follow.
         p.direction = "X";
         p.compMode = "G41G42";
         p.compScope = "all";
       },
       {"( Final pass: contour follow )"}, {"G42 G1 X0. F0.2  ( ;;COMP_ON )"}, -1},
      {"G41/G42 reverse finishing runs forward", shaft(),
       [](CamParams& p) {
         // Running forward, the pass starts in front of the face at Z4 and switches G42 on while
         // moving to the contour's first point.
         p.compMode = "G41G42";
         p.finishPassReverse = true;
       },
       {"G0 X32. Z4.", "G42 G1 X0. Z0. F0.2  ( ;;COMP_ON )"}, {}, -1},
      {"entry feed", shaft(),
       [](CamParams& p) {
         // F stays in force until it is changed, so the cut after the slower entry has to state
         // its own F0.2 again.
         p.angledEntry = true;
         p.entryFeedrate = "0.1";
       },
       {"G1 X30. Z2. F0.1", "G1 Z-20. F0.2"}, {}, -1},
      {"too many passes", shaft(), [](CamParams& p) { p.doc = "0.001"; }, {}, {}, 0},
      {"mm/min feed", shaft(),
       [](CamParams& p) {
         // A feed per minute is written as a whole number, 249.5 as F250, whereas feeds per
         // revolution keep their decimals.
         p.feedUnit = "mm/min";
         p.feedrate = "249.5";
       },
       {"G1 Z-40.8 F250"}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each case, so that no edit reaches the next one.
    CamParams p = shaftParams();
    c.edit(p);
    velquor::interpreter::MachineConfig fagor;
    fagor.cncDialect = "fagor";
    // The start of the case's name selects the dialect: a case that needs the fagor configuration
    // must have a name beginning with "fagor".
    const bool useFagor = std::string(c.name).rfind("fagor", 0) == 0;
    const auto r = generateTurningCycle(c.chain, camGeneratorParams(p, 1, useFagor ? &fagor : nullptr, nullptr));
    SCOPED_TRACE(r.gcode);
    for (const auto& l : c.present) EXPECT_TRUE(hasLine(r.gcode, l)) << l;
    for (const auto& l : c.absent) EXPECT_FALSE(hasLine(r.gcode, l)) << l;
    if (c.passes >= 0) {
      EXPECT_EQ(r.passCount, c.passes);
    }
  }
}

TEST(CamGenerator, Warnings) {
  CamParams p = shaftParams();
  // 16 mm in steps of 0.001 would be 16000 levels. Over the limit the text stays empty instead of
  // being cut off partway.
  p.doc = "0.001";
  auto r = generateTurningCycle(shaft(), camGeneratorParams(p, 1, nullptr, nullptr));
  EXPECT_EQ(r.gcode, "");
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Too many passes (over 2000) — increase the depth of cut"});
  p = shaftParams();
  p.compMode = "G41G42";
  p.finishPassReverse = true;
  r = generateTurningCycle(shaft(), camGeneratorParams(p, 1, nullptr, nullptr));
  EXPECT_EQ(r.warnings, std::vector<std::string>{"G41/G42: finishing pass runs forward (reverse needs G40)"});
  // A concave R0.3 fillet under a 0.4 nose.
  const ContourChain fillet{line(0, 0, 10, -10, 10), arc(1, -10, 10, -10.3, 10.3, -10.3, 10, 0.3, false),
                            line(2, -10.3, 10.3, -10.3, 15)};
  r = generateTurningCycle(fillet, camGeneratorParams(shaftParams(), 1, nullptr, nullptr));
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings[0],
            "Arc entity 1: concave radius 0.3mm ≤ tool nose 0.4mm — G40 arc degenerates to a point (tool cannot "
            "trace this fillet)");
  // An error needs a nose at least as large as the fillet's 0.3. A nose of 0.26 still fits and
  // only draws a warning.
  const auto cc = cornerCheck(fillet, 0.4, false);
  ASSERT_EQ(cc.errors.size(), 1u);
  EXPECT_EQ(cc.errors[0].entityIndex, 1);
  EXPECT_TRUE(cornerCheck(fillet, 0.25, false).errors.empty());
  EXPECT_EQ(cornerCheck(fillet, 0.26, false).warnings.size(), 1u);
}

TEST(CamParamsTest, NumbersDefaultsAndEstimate) {
  CamParams p;
  // Texts without a number fall back to defaults, but a readable 0 is kept for the W retract. For
  // the finishing feed 0 is no usable value, and the roughing feed's 0.2 comes out. A blank entry
  // feed means none at all.
  p.feedrate = "abc";
  p.uRetract = "x";
  p.wRetract = "0";
  p.zClearance = "";
  p.entryFeedrate = "  ";
  p.finalFeedSame = false;
  p.finalFeedrate = "0";
  auto g = camGeneratorParams(p, 2, nullptr, nullptr);
  EXPECT_EQ(g.feedrate, 0.2);
  EXPECT_EQ(g.uRetract, 1);
  EXPECT_EQ(g.wRetract, 0);
  EXPECT_EQ(g.zClearance, 2);
  EXPECT_FALSE(g.entryFeedrate);
  EXPECT_EQ(g.finalFeedrate, 0.2);
  EXPECT_EQ(numberOfText("1.5mm"), 1.5);
  // A number too large for a double counts as unreadable and does not become infinity.
  EXPECT_TRUE(std::isnan(numberOfText("1e999")));

  // 2 mm is added around the contour: diameter 30 gives 32, the face at Z0 gives 2, the end at
  // Z-40 gives -42. For a bore the 2 is taken off instead, 20 to 18.
  const auto d = defaultStock(shaft());
  EXPECT_EQ(d.xDia, "32");
  EXPECT_EQ(d.z, "2");
  EXPECT_EQ(d.chuckZ, "-42");
  EXPECT_EQ(defaultStock(ContourChain{line(0, 0, 10, -20, 10)}, "ID").xDia, "18");
  EXPECT_EQ(defaultStock({}, "ID").xDia, "10");

  struct E {
    const char* name;
    ContourChain chain;
    void (*edit)(CamParams&);
    int expected;
  };
  // An estimate may differ from the real count: shaft() gives 17 here but 16 passes when generated
  // with the same settings.
  const std::vector<E> est = {
      {"shaft", shaft(), [](CamParams&) {}, 17},
      {"bore", ContourChain{line(0, 0, 15, -30, 15)},
       [](CamParams& q) {
         q.contourSide = "ID";
         q.stockXDia = "20";
       },
       5},
      {"finishing only", shaft(), [](CamParams& q) { q.camMode = "finalOnly"; }, 0},
      {"facing", shaft(),
       [](CamParams& q) {
         // Facing is counted along Z: from the stock face at 2 to the contour's end at -40 is 42
         // mm, at 1 mm a pass.
         q.direction = "X";
       },
       42},
  };
  for (const E& e : est) {
    CamParams q = shaftParams();
    e.edit(q);
    EXPECT_EQ(estimatePasses(e.chain, camGeneratorParams(q, 1, nullptr, nullptr)), e.expected) << e.name;
  }
}

TEST(CamBlocks, MarkersAndSplice) {
  const std::string a = wrapCamBlock("G0 X1.", "a1");
  EXPECT_EQ(a, "( CAM-GEN:id=a1 )\nG0 X1.\n( CAM-GEN-END:id=a1 )");
  const std::string text = "G0 X0.\n" + a + "\nG1 Z1.\n" + wrapCamBlock("G0 X2.", "b.*") + "\n(CAM-GEN-END:id=zz)";
  struct C {
    int line;
    std::optional<std::string> id;
    int start, end;
  };
  // Lines count from 1 and a block includes both its markers; a start of 0 in the table means that
  // no block is expected.
  for (const C& c : std::vector<C>{{1, std::nullopt, 0, 0}, {2, "a1", 2, 4}, {4, "a1", 2, 4}, {5, std::nullopt, 0, 0},
                                   {7, "b.*", 6, 8}}) {
    const auto r = camBlockAtLine(text, c.line);
    if (!c.start) {
      EXPECT_FALSE(r) << c.line;
      continue;
    }
    ASSERT_TRUE(r) << c.line;
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->startLine, c.start);
    EXPECT_EQ(r->endLine, c.end);
  }
  // Marker forms: blanks inside are optional, none before "(".
  EXPECT_TRUE(camBlockAtLine("(CAM-GEN:id=x)\nG0\n(  CAM-GEN-END:id=x  )  ", 2));
  // A blank before the bracket means the line is no marker; blanks after the closing bracket are
  // accepted above.
  EXPECT_FALSE(camBlockAtLine(" ( CAM-GEN:id=x )\nG0\n( CAM-GEN-END:id=x )", 2));
  EXPECT_FALSE(camBlockAtLine("( CAM-GEN:id=x )\nG0\n( CAM-GEN-END:id=y )", 2));
  // Two copies of one block: the line picks its own copy.
  const std::string copies = a + "\nG0\n" + a;
  EXPECT_EQ(camBlockAtLine(copies, 6)->startLine, 5);
  EXPECT_EQ(camBlockAtLine(copies, 2)->startLine, 1);
  // A missing end marker: not found by id.
  EXPECT_FALSE(camBlockById("( CAM-GEN:id=x )\nG0", "x"));
  EXPECT_FALSE(camBlockById(text, "b."));
  EXPECT_EQ(camBlockById(text, "b.*")->startLine, 6);
  // Legacy blocks.
  const std::string legacy = "G0\n( CAM: OD Roughing )\nG1 Z1.\n( CAM end: 1 roughing passes )\nM30";
  // Older blocks have no markers and are recognised by their opening and closing comments, so the
  // result has lines but no id.
  const auto lr = camBlockAtLine(legacy, 3);
  ASSERT_TRUE(lr);
  EXPECT_FALSE(lr->id);
  EXPECT_EQ(lr->startLine, 2);
  EXPECT_EQ(lr->endLine, 4);
  // Both comment lines go with the block, and the line breaks around it stay.
  EXPECT_EQ(spliceCamBlock(legacy, lr, "NEW"), "G0\nNEW\nM30");
  // The whole text replaced, appended after a missing block.
  EXPECT_EQ(spliceCamBlock(a, camBlockById(a, "a1"), "NEW"), "NEW");
  // Appending leaves exactly one line break before the new block, whether or not the text already
  // ended in one, and none when the text is empty.
  EXPECT_EQ(spliceCamBlock("G0", std::nullopt, "NEW"), "G0\nNEW");
  EXPECT_EQ(spliceCamBlock("G0\n", std::nullopt, "NEW"), "G0\nNEW");
  EXPECT_EQ(spliceCamBlock("", std::nullopt, "NEW"), "NEW");
}
