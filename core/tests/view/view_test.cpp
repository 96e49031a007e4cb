// Lathe view: transform, fits, grid, hit testing, snapping, measuring, strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "velquor/view/path.h"
#include "velquor/view/pick.h"
#include "velquor/view/strokes.h"
#include "velquor/view/transform.h"

using velquor::interpreter::ChannelTransform;
using velquor::interpreter::MoveType;

namespace velquor::view {
namespace {

PathMove line(MoveType type, double z0, double x0, double z1, double x1, int tool = 0, int lineNo = 1) {
  PathMove m;
  m.type = type;
  m.from = {x0, z0};
  m.to = {x1, z1};
  m.toolIndex = tool;
  m.lineNumber = lineNo;
  return m;
}

PathMove arc(bool cw, double z0, double x0, double z1, double x1, double cz, double cx, double r) {
  PathMove m = line(cw ? MoveType::G2 : MoveType::G3, z0, x0, z1, x1);
  m.clockwise = cw;
  m.hasArc = true;
  m.center = {cx, cz};
  m.radius = r;
  return m;
}

const ChannelTransform kK1{1, 1, 0};

TEST(ViewTransform, FitViewCases) {
  struct Case {
    double minZ, maxZ, minX, maxX, w, h;
    double scale, tx, ty;
    const char* note;
  } cases[] = {
      {-50, 50, 0, 20, 900, 480, 7.8, 450, 318, "Z decides: 780/100 against 360/20"},
      {0, 0, -10, 10, 900, 480, 18, 450, 240, "zero Z extent counts as 1 mm"},
      {0, 10, 5, 5, 900, 480, 78, 60, 630, "zero X extent counts as 1 mm"},
      {0, 10, 0, 10, 100, 100, 0.1, 49.5, 50.5, "canvas below both margins: usable size 1 px"},
  };
  for (const Case& c : cases) {
    const ViewTransform t = fitView(c.minZ, c.maxZ, c.minX, c.maxX, c.w, c.h);
    EXPECT_NEAR(t.scale, c.scale, 1e-9) << c.note;
    EXPECT_NEAR(t.tx, c.tx, 1e-9) << c.note;
    EXPECT_NEAR(t.ty, c.ty, 1e-9) << c.note;
  }
  // The box's centre lands on the canvas centre.
  const ViewTransform t = fitView(-50, 50, 0, 20, 900, 480);
  EXPECT_EQ(toScreen(0, 10, t), (ScreenPoint{450, 240}));
}

TEST(ViewTransform, ZoomAtKeepsThePointUnderThePointer) {
  const ViewTransform t{10, 120, 300};
  const DrawnPoint before = toWorld(333, 77, t);
  const ViewTransform in = zoomAt(t, 333, 77, kWheelFactor);
  EXPECT_NEAR(in.scale, 11.2, 1e-12);
  const DrawnPoint under = toWorld(333, 77, in);
  EXPECT_NEAR(under.z, before.z, 1e-9);
  EXPECT_NEAR(under.x, before.x, 1e-9);
  const ViewTransform back = zoomAt(in, 333, 77, 1 / kWheelFactor);
  EXPECT_NEAR(back.scale, 10, 1e-12);
  EXPECT_NEAR(back.tx, 120, 1e-9);
  EXPECT_NEAR(back.ty, 300, 1e-9);
  // A fit outside the wheel limits is clamped by the next wheel step.
  EXPECT_EQ(zoomAt({0.1, 0, 0}, 0, 0, kWheelFactor).scale, kZoomMin);
  EXPECT_EQ(zoomAt({5000, 0, 0}, 0, 0, 1 / kWheelFactor).scale, kZoomMax);
}

TEST(ViewTransform, ZoomLabels) {
  struct Case {
    double scale;
    const char* text;
  } cases[] = {{50, "5.0×"}, {3, "0.30×"}, {150, "15×"}, {10, "1.0×"}, {99.9, "10.0×"}, {100, "10×"}, {0.5, "0.05×"}};
  for (const Case& c : cases) EXPECT_EQ(zoomLabel(c.scale), c.text) << c.scale;
}

TEST(ViewGrid, Steps) {
  struct Case {
    double scale, coarse, fine;
  } cases[] = {{10, 10, 2}, {600, 0.1, 0.02}, {0.1, 500, 100}, {60, 1, 0.2}, {6, 10, 2}, {5.9, 20, 4}};
  for (const Case& c : cases) {
    const GridSteps s = gridSteps(c.scale);
    EXPECT_DOUBLE_EQ(s.coarse, c.coarse) << c.scale;
    EXPECT_DOUBLE_EQ(s.fine, c.fine) << c.scale;
  }
}

TEST(ViewGrid, LinesAndLabels) {
  // 10 px/mm with the origin at (100, 300) on 400 × 400: z −10..30, x −10..30.
  const ViewTransform t{10, 100, 300};
  const GridLines g = gridLines(t, 400, 400, 10);
  EXPECT_EQ(g.zs, (std::vector<double>{-10, 0, 10, 20, 30}));
  EXPECT_EQ(g.xs, (std::vector<double>{-10, 0, 10, 20, 30}));
  const GridLabels l = gridLabels(t, 400, 400);
  ASSERT_EQ(l.z.size(), 5u);
  EXPECT_EQ(l.z[0].text, "-10.0");
  EXPECT_EQ(l.z[1].text, "0.00");
  EXPECT_DOUBLE_EQ(l.z[2].pixel, 200);
  // x = 0 carries no X label; the rest are diameters.
  ASSERT_EQ(l.x.size(), 4u);
  EXPECT_EQ(l.x[0].text, "Ø-20.0");
  EXPECT_EQ(l.x[1].text, "Ø20.0");
  EXPECT_DOUBLE_EQ(l.x[1].pixel, 200);
  EXPECT_EQ("Ø" + formatGridValue(2 * 12.5), "Ø25.0");
  EXPECT_EQ(formatGridValue(250), "250");
  EXPECT_EQ(formatGridValue(-0.5), "-0.50");
}

TEST(ViewGrid, FarOffCoordinateAndTinyCanvasStayBounded) {
  // X999999999 in a program: the fit gives a scale at which even the coarsest
  // step is far below a pixel, so no level may draw its millions of lines.
  std::vector<PathMove> moves{line(MoveType::G1, 0, 0, -20, 499999999.5)};
  const auto box = cuttingFitBox(moves, kK1);
  ASSERT_TRUE(box);
  const ViewTransform t = fitBox(*box, 900, 480);
  ASSERT_GT(t.scale, 0);
  for (double step : {gridSteps(t.scale).coarse, gridSteps(t.scale).fine}) {
    const GridLines g = gridLines(t, 900, 480, step);
    EXPECT_LE(g.zs.size(), 450u);
    EXPECT_LE(g.xs.size(), 240u);
  }
  // A canvas narrower than both margins still fits with a positive scale and a finite grid.
  const ViewTransform small = fitView(-40, 10, -5, 40, 80, 300);
  ASSERT_GT(small.scale, 0);
  const GridLines g = gridLines(small, 80, 300, gridSteps(small.scale).fine);
  EXPECT_LE(g.zs.size(), 40u);
}

TEST(ViewFit, Boxes) {
  // One G1 z 0..-50, x 0..20: widened by 12 % of X (2.4) and of Z (6).
  std::vector<PathMove> k1{line(MoveType::G0, 10, 40, 0, 0), line(MoveType::G1, 0, 0, -50, 20)};
  const auto cut = cuttingFitBox(k1, kK1);
  ASSERT_TRUE(cut);
  EXPECT_NEAR(cut->minZ, -56, 1e-12);
  EXPECT_NEAR(cut->maxZ, 6, 1e-12);
  EXPECT_NEAR(cut->minX, -2.4, 1e-12);
  EXPECT_NEAR(cut->maxX, 22.4, 1e-12);
  // The rapid enters channelFitBox, with the minimum margins 2 and 5 mm on small boxes.
  const auto all = channelFitBox(std::vector<PathMove>{line(MoveType::G0, 0, 1, 1, 1)});
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (FitBox{-5, 6, -1, 3}));
  // K2 through its signs and zAdd; an arc contributes its whole circle.
  std::vector<PathMove> k2{arc(true, 0, 10, 10, 0, 0, 0, 10)};
  const auto b2 = cuttingFitBox(k2, {-1, 1, 100});
  ASSERT_TRUE(b2);
  EXPECT_NEAR(b2->minZ, 90 - 5, 1e-12);
  EXPECT_NEAR(b2->maxZ, 110 + 5, 1e-12);
  EXPECT_NEAR(b2->minX, -10 - 2.4, 1e-12);
  EXPECT_FALSE(cuttingFitBox(std::vector<PathMove>{}, kK1));
  EXPECT_FALSE(cuttingFitBox(std::vector<PathMove>{line(MoveType::G0, 0, 0, 5, 5)}, kK1));
  const auto wp = workpieceFitBox(k1, kK1, k2, {-1, 1, 100});
  ASSERT_TRUE(wp);
  EXPECT_EQ(wp->minZ, cut->minZ);
  EXPECT_EQ(wp->maxZ, b2->maxZ);
}

TEST(ViewFit, DxfBoxJoinsFiniteBounds) {
  DxfSnapSource o;
  o.placement.scale = 2;
  o.placement.diameterMode = true;
  o.shapes.push_back({DxfShapeKind::Line, 0, 0, 0, 10, 40});
  const DxfSnapSource* list[] = {&o, nullptr};
  const double inf = std::numeric_limits<double>::infinity();
  const auto box = dxfFitBox(list, {inf, -inf, -3, inf});
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (FitBox{0, 20, -3, 40}));
  DxfSnapSource empty;
  const DxfSnapSource* none[] = {&empty};
  EXPECT_FALSE(dxfFitBox(none, {0, 1, 0, 1}));
}

TEST(ViewMinimap, ClickCentresTheView) {
  const FitBox bounds{-40, 10, -5, 40};
  const ViewTransform view{20, 0, 0};
  EXPECT_FALSE(minimapClick(bounds, view, 900, 480, 751, 480 - 89));
  const ViewTransform mm = minimapTransform(bounds);
  const ScreenPoint at = toScreen(-15, 17.5, mm);  // the bounds' centre
  const auto moved = minimapClick(bounds, view, 900, 480, 752 + at.px, 392 + at.py);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->scale, 20);
  const ScreenPoint c = toScreen(-15, 17.5, *moved);
  EXPECT_NEAR(c.px, 450, 1e-9);
  EXPECT_NEAR(c.py, 240, 1e-9);
}

TEST(ViewPath, ArcDirectionRule) {
  const PathMove g2 = arc(true, 10, 0, -10, 0, 0, 0, 10);
  EXPECT_FALSE(arcAnticlockwiseOnScreen(true, kK1));   // G2, K1 signs: clockwise on screen
  EXPECT_TRUE(arcAnticlockwiseOnScreen(true, {-1, 1, 0}));  // mirrored X turns it round
  EXPECT_FALSE(arcAnticlockwiseOnScreen(true, {-1, -1, 0}));
  EXPECT_TRUE(arcAnticlockwiseOnScreen(false, kK1));
  // Clockwise on screen with x up: from the right through the bottom (x < 0).
  const std::vector<PathMove> one{g2};
  const DrawnPoint half = positionOnMove(one, 0 + 0, 0, kK1);
  EXPECT_EQ(half, (DrawnPoint{10, 0}));
  const std::vector<PathMove> two{line(MoveType::G1, 20, 0, 10, 0), g2};
  const DrawnPoint k1 = positionOnMove(two, 1, 0.5, kK1);
  EXPECT_NEAR(k1.z, 0, 1e-9);
  EXPECT_NEAR(k1.x, -10, 1e-9);
  const DrawnPoint k2 = positionOnMove(two, 1, 0.5, {-1, 1, 0});  // drawn mirrored: through x = +10
  EXPECT_NEAR(k2.z, 0, 1e-9);
  EXPECT_NEAR(k2.x, 10, 1e-9);
}

TEST(ViewPath, PositionOnMove) {
  const std::vector<PathMove> moves{line(MoveType::G1, 0, 10, -20, 10), arc(true, -20, 10, -30, 0, -30, 10, 10),
                                    line(MoveType::G1, -30, 0, -30, -5)};
  struct Case {
    long step;
    double fraction;
    double z, x;
  } cases[] = {
      {0, 0.5, 0, 10},          // nothing executed: the first move's start
      {1, 0, -20, 10},          // no fraction: the end of the last executed move
      {0 + 1, 0.5, -20 - 10 + 10 * std::cos(std::numbers::pi / 4), 10 - 10 * std::sin(std::numbers::pi / 4)},
      {3, 0.5, -30, -5},        // past the end: the last move's end
      {2, 2.0, -30, -5},        // fraction clamped to 1
      {9, 0, -30, -5},
  };
  for (const Case& c : cases) {
    const DrawnPoint p = positionOnMove(moves, c.step, c.fraction, kK1);
    EXPECT_NEAR(p.z, c.z, 1e-9) << c.step << " " << c.fraction;
    EXPECT_NEAR(p.x, c.x, 1e-9) << c.step << " " << c.fraction;
  }
  // K2 signs apply to the drawn point.
  const DrawnPoint k2 = positionOnMove(moves, 1, 0, {-1, -1, 300});
  EXPECT_EQ(k2, (DrawnPoint{320, -10}));
  EXPECT_EQ(positionOnMove(std::vector<PathMove>{}, 3, 0.5, kK1), (DrawnPoint{0, 0}));
}

TEST(ViewPath, Texts) {
  EXPECT_EQ(moveTooltipTail(line(MoveType::G1, 5, 25, -20, 25)), " G1  Z-20.000  X50.000  L25.00mm");
  // A quarter arc of radius 10, clockwise in the program plane from (z 0, x 10) to (z 10, x 0).
  EXPECT_EQ(moveTooltipTail(arc(true, 0, 10, 10, 0, 0, 0, 10)), " G2  Z10.000  X0.000  L15.71mm");
  PathMove g28 = line(MoveType::G28, 0, 0, 0, 80);
  EXPECT_EQ(moveTooltipTail(g28), " G28  Z0.000  X160.000  L0.00mm");
  EXPECT_EQ(coordsTooltip({12.3456, -2.5}), "Z12.346  X-5.000");
  const std::vector<PathMove> moves{line(MoveType::G1, 5, 25, -20, 25), line(MoveType::G1, -20, 25, -20, 30)};
  EXPECT_EQ(toolMarkerTail(moves, 0), " X50.000 Z5.000");
  EXPECT_EQ(toolMarkerTail(moves, 1), " X50.000 Z-20.000");
  EXPECT_EQ(toolMarkerTail(moves, 7), " X60.000 Z-20.000");
  EXPECT_EQ(toolMarkerStep(moves, 1, true), 2);
  EXPECT_EQ(toolMarkerStep(moves, 2, true), 2);
  EXPECT_EQ(toolMarkerStep(moves, 1, false), 1);
}

// 10 px/mm, origin at (100, 300): the feed line z 0..20 at x 10 lies on row 200, px 100..300.
const ViewTransform kView{10, 100, 300};

TEST(ViewHit, ToleranceAcrossThePathAndSquareEnds) {
  const std::vector<PathMove> k1{line(MoveType::G1, 0, 10, 20, 10)};
  const HiddenSets none;
  struct Case {
    double px, py, tol;
    bool hit;
    const char* note;
  } cases[] = {
      {200, 209, kHoverTolerance, true, "9 px across hovers"},
      {200, 211, kHoverTolerance, false, "11 px across does not"},
      {200, 180, kContextTolerance, true, "a right click 20 px away still reports it"},
      {305, 200, kHoverTolerance, false, "beyond the end nothing counts"},
      {300, 205, kHoverTolerance, true, "at the end itself"},
  };
  for (const Case& c : cases) {
    const auto h = hitTestMove(c.px, c.py, k1, {}, kView, none, kK1, {-1, 1, 0}, c.tol);
    EXPECT_EQ(h.has_value(), c.hit) << c.note;
  }
}

TEST(ViewHit, OrderAndHiddenSets) {
  // K1 and K2 (mirrored in X) drawn on the same row; two K1 moves overlap too.
  const std::vector<PathMove> k1{line(MoveType::G1, 0, 10, 20, 10, 0), line(MoveType::G1, 20, 10, 0, 10, 1)};
  const std::vector<PathMove> k2{line(MoveType::G1, 5, -10, 15, -10, 3), line(MoveType::G4, 10, -10, 10, -10, 3)};
  const ChannelTransform t2{-1, 1, 0};
  HiddenSets hidden;
  EXPECT_EQ(hitTestMove(200, 200, k1, k2, kView, hidden, kK1, t2), (Hit{0, 2}));
  EXPECT_EQ(hitTestMove(120, 200, k1, k2, kView, hidden, kK1, t2), (Hit{1, 1}));  // the later K1 move wins
  hidden.tools = {1003};  // K2's tool 3
  EXPECT_EQ(hitTestMove(200, 200, k1, k2, kView, hidden, kK1, t2), (Hit{1, 1}));
  hidden.tools = {1};
  EXPECT_EQ(hitTestMove(200, 200, k1, k2, kView, hidden, kK1, t2), (Hit{0, 2}));
  hidden.channelMask = 1u << 2;
  EXPECT_EQ(hitTestMove(200, 200, k1, k2, kView, hidden, kK1, t2), (Hit{0, 1}));
  hidden.typeMask = 1u << static_cast<unsigned>(MoveType::G1);
  EXPECT_FALSE(hitTestMove(200, 200, k1, k2, kView, hidden, kK1, t2));
}

TEST(ViewHit, ArcFollowsTheDrawnDirection) {
  // G2 about (z 10, x 0) from (z 0, x 0) to (z 20, x 0): clockwise on screen
  // for K1, so it passes over the top (x = +10); mirrored in X it passes x = −10.
  const std::vector<PathMove> k1{arc(true, 0, 0, 20, 0, 10, 0, 10)};
  const HiddenSets none;
  const ScreenPoint top = toScreen(10, 10, kView);
  const ScreenPoint bottom = toScreen(10, -10, kView);
  EXPECT_TRUE(hitTestMove(top.px, top.py + 8, k1, {}, kView, none, kK1, kK1));
  EXPECT_FALSE(hitTestMove(bottom.px, bottom.py, k1, {}, kView, none, kK1, kK1));
  const ChannelTransform mirrored{-1, 1, 0};
  EXPECT_TRUE(hitTestMove(bottom.px, bottom.py, {}, k1, kView, none, kK1, mirrored));
  // The chord of the arc is not part of its path.
  const ScreenPoint chord = toScreen(10, 0, kView);
  EXPECT_FALSE(hitTestMove(chord.px, chord.py, k1, {}, kView, none, kK1, kK1));
}

std::vector<const SnapCandidate*> candidatesOf(const SnapIndex& ix, SnapType type) {
  std::vector<const SnapCandidate*> out;
  for (const SnapCandidate& c : ix.candidates)
    if (c.type == type) out.push_back(&c);
  return out;
}

TEST(ViewSnap, PriorityClasses) {
  // Two feed lines meeting at (z 0, x 10), a rapid, and a line crossing the first.
  const std::vector<PathMove> k1{line(MoveType::G1, -20, 10, 0, 10), line(MoveType::G1, 0, 10, 0, 30),
                                 line(MoveType::G0, 50, 0, 70, 0), line(MoveType::G1, -10, 0, -10, 40)};
  const SnapIndex ix = buildMoveSnapIndex(k1, {}, kK1, kK1);
  struct Case {
    double z, x;
    std::optional<SnapType> type;
    double sz, sx;
    const char* note;
  } cases[] = {
      {0.3, 10.6, SnapType::Endpoint, 0, 10, "endpoint beats a closer nearest point"},
      {-10.3, 10.4, SnapType::Intersection, -10, 10, "crossing lines"},
      {-5, 10.2, SnapType::Nearest, -5, 10, "on a feed line"},
      {55, 0.2, std::nullopt, 0, 0, "a rapid gives no nearest point"},
      {60.5, 0.2, SnapType::Midpoint, 60, 0, "but its midpoint"},
  };
  for (const Case& c : cases) {
    const auto s = findSnap(ix, c.z, c.x, 1);
    ASSERT_EQ(s.has_value(), c.type.has_value()) << c.note;
    if (!s) continue;
    EXPECT_EQ(s->type, *c.type) << c.note;
    EXPECT_NEAR(s->z, c.sz, 1e-9) << c.note;
    EXPECT_NEAR(s->x, c.sx, 1e-9) << c.note;
  }
  const auto e = findSnap(ix, 0.3, 10.6, 1);
  EXPECT_NEAR(e->dist, std::hypot(0.3, 0.6), 1e-12);
  EXPECT_EQ(e->entityId, 0);  // the shared end point is kept once, by the first move
  EXPECT_EQ(describeSnap(*e), "Endpoint · LINE");
}

TEST(ViewSnap, ArcCandidatesAndK2) {
  // G2 about the origin from (z 10, x 0) to (z −10, x 0): screen angles 0 → π.
  const std::vector<PathMove> k1{arc(true, 10, 0, -10, 0, 0, 0, 10)};
  const SnapIndex ix = buildMoveSnapIndex(k1, {}, kK1, kK1);
  const auto quads = candidatesOf(ix, SnapType::Quadrant);
  bool bottom = false, top = false;
  for (const SnapCandidate* q : quads) {
    bottom |= std::fabs(q->z) < 1e-9 && std::fabs(q->x + 10) < 1e-9;
    top |= std::fabs(q->z) < 1e-9 && std::fabs(q->x - 10) < 1e-9;
  }
  EXPECT_TRUE(bottom);
  EXPECT_FALSE(top);
  const auto centre = findSnap(ix, 0.2, 0.1, 1);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->type, SnapType::Center);
  EXPECT_EQ(describeSnap(*centre), "Center · ARC");
  const auto onArc = findSnap(ix, 7.2, -7.0, 1);
  ASSERT_TRUE(onArc);
  EXPECT_EQ(onArc->type, SnapType::Nearest);
  EXPECT_NEAR(std::hypot(onArc->z, onArc->x), 10, 1e-9);

  // K2 through its signs: its end point lies mirrored, with channel 2.
  const std::vector<PathMove> k2{line(MoveType::G1, 0, 10, -20, 10)};
  const SnapIndex both = buildMoveSnapIndex({}, k2, kK1, {-1, -1, 100});
  const auto s = findSnap(both, 120.1, -10, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->channel, 2);
  EXPECT_EQ(s->type, SnapType::Endpoint);
  EXPECT_EQ(describeSnap({0, 0, SnapType::Midpoint, 0, 1, MoveType::G0, 0}), "Midpoint · RAPID");
}

TEST(ViewSnap, LongSegmentsOutsideTheGridStillSnap) {
  // A long line beside many short ones lands in largeSegs and is still found.
  std::vector<PathMove> moves{line(MoveType::G1, 0, 0, 1000, 1000)};
  for (int i = 0; i < 50; ++i) moves.push_back(line(MoveType::G1, i * 20.0, 0, i * 20.0 + 1, 0));
  const SnapIndex ix = buildMoveSnapIndex(moves, {}, kK1, kK1);
  EXPECT_FALSE(ix.largeSegs.empty());
  const auto s = findSnap(ix, 300.3, 299.7, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type, SnapType::Nearest);
  EXPECT_EQ(s->entityId, 0);
}

TEST(ViewSnap, OddCoordinatesBesideNormalMoves) {
  // A far-off, an infinite or a missing coordinate next to normal moves: the
  // index builds with a small grid, and the normal moves still snap.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double z, x;
    const char* note;
  } cases[] = {
      {-20, 999999999, "far off"}, {-inf, 10, "infinite z"}, {-20, inf, "infinite x"},
      {nan, 30, "missing z"},      {-20, nan, "missing x"},
  };
  for (const Case& c : cases) {
    const std::vector<PathMove> k1{line(MoveType::G1, 0, 10, -20, 10), line(MoveType::G1, -20, 10, c.z, c.x),
                                   line(MoveType::G1, -20, 12, -25, 12)};
    const SnapIndex ix = buildMoveSnapIndex(k1, {}, kK1, kK1);
    EXPECT_LE(ix.candGrid.offsets.size(), 70u * 70u + 1) << c.note;
    const auto end = findSnap(ix, -25.1, 12.1, 1);
    ASSERT_TRUE(end) << c.note;
    EXPECT_EQ(end->type, SnapType::Endpoint) << c.note;
    EXPECT_EQ(end->entityId, 2) << c.note;
    const auto onLine = findSnap(ix, -5, 10.2, 1);
    ASSERT_TRUE(onLine) << c.note;
    EXPECT_EQ(onLine->type, SnapType::Nearest) << c.note;
    EXPECT_EQ(onLine->entityId, 0) << c.note;
  }
}

TEST(ViewSnap, CoincidentCopiesAndCrowdsStayCheap) {
  // A loop that draws one feed move 100,003 times, crossed by another line:
  // the copies answer as the first one does (before, every pair of copies was
  // tried: minutes a query).
  std::vector<PathMove> k1;
  for (int i = 0; i < 100003; ++i) k1.push_back(line(MoveType::G1, -20, 10, 0, 10));
  k1.push_back(line(MoveType::G1, -10, 0, -10, 40));
  const SnapIndex ix = buildMoveSnapIndex(k1, {}, kK1, kK1);
  const SnapIndex one = buildMoveSnapIndex(std::vector<PathMove>{k1.front(), k1.back()}, {}, kK1, kK1);
  for (double z : {-10.3, -5.0}) {
    const auto s = findSnap(ix, z, 10.2, 1);
    const auto t = findSnap(one, z, 10.2, 1);
    ASSERT_TRUE(s && t);
    EXPECT_EQ(s->type, t->type);
    EXPECT_EQ(s->z, t->z);
    EXPECT_EQ(s->x, t->x);
    EXPECT_EQ(s->entityId, 0);
  }
  // 20,000 distinct arcs through the pointer's reach, crossed by a line: the
  // pairs are those of the segments nearest the pointer, so the pointer at a
  // crossing still finds it.
  std::vector<PathMove> arcs{line(MoveType::G1, 3, -11, 3, -9)};
  for (int i = 0; i < 20000; ++i) {
    const double r = 10 + i * 1e-5;
    arcs.push_back(arc(true, r, 0, -r, 0, 0, 0, r));
  }
  const SnapIndex crowd = buildMoveSnapIndex(arcs, {}, kK1, kK1);
  const double x = -std::sqrt(10.05 * 10.05 - 9);
  const auto c = findSnap(crowd, 3.0001, x, 0.5);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, SnapType::Intersection);
  EXPECT_NEAR(c->x, x, 1e-4);
}

TEST(ViewSnap, DxfOverlay) {
  DxfSnapSource o;
  o.placement.scale = 1;
  o.placement.diameterMode = true;  // drawing Y is a diameter
  o.shapes.push_back({DxfShapeKind::Line, 0, 0, 0, 20, 40});
  DxfShape a;
  a.kind = DxfShapeKind::Arc;
  a.entityIndex = 3;
  a.cx = 50;
  a.cy = 0;
  a.r = 10;
  a.startAngle = 0;
  a.endAngle = 90;
  o.shapes.push_back(a);
  const SnapIndex ix = buildDxfSnapIndex(o);
  const auto end = findSnap(ix, 20.2, 20.1, 1);  // (20, 40) drawn at x 20
  ASSERT_TRUE(end);
  EXPECT_EQ(end->type, SnapType::Endpoint);
  EXPECT_EQ(end->entityType, MoveType::G1);
  const auto centre = findSnap(ix, 50.1, 0.1, 1);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->type, SnapType::Center);
  EXPECT_EQ(centre->entityId, 3);
  // Quadrants: 0° lies on the sweep, 90° is its end (distance 90 is not below the sweep).
  EXPECT_EQ(candidatesOf(ix, SnapType::Quadrant).size(), 1u);
}

TEST(ViewMeasure, Measurement) {
  const Measurement m = makeMeasurement({0, 10}, {-30, 25}, false);
  const MeasurementTexts t = measurementTexts(m);
  EXPECT_EQ(t.dz, "-30.000");
  EXPECT_EQ(t.dx, "15.000");
  EXPECT_EQ(t.dist, "33.541");
  EXPECT_EQ(t.angle, "153.43°");
  EXPECT_FALSE(m.live);
}

TEST(ViewStrokes, BatchesFollowTheDrawingRules) {
  std::vector<PathMove> moves{line(MoveType::G0, 0, 0, 0, 10, 0), line(MoveType::G1, 0, 10, 10, 10, 0),
                              line(MoveType::G1, 10, 10, 20, 10, 0), line(MoveType::G1, 20, 10, 30, 10, -1),
                              line(MoveType::G4, 30, 10, 30, 10, -1), line(MoveType::G28, 30, 10, 30, 40, -1)};
  StrokeOptions o;
  o.step = 2;
  o.selected = 2;
  const StrokeList s = buildStrokes(moves, 1, kK1, kView, 900, 480, {}, o);
  auto find = [&](StrokeRole role, int slot, bool faded) -> const StrokeBatch* {
    for (const StrokeBatch& b : s.batches)
      if (b.style.role == role && b.style.slot == slot && b.style.faded == faded && !b.style.rapid) return &b;
    return nullptr;
  };
  const StrokeBatch* neutral = find(StrokeRole::Plain, kNeutralSlot, true);
  ASSERT_TRUE(neutral);  // the move after T0000 is drawn grey, faded as usual
  EXPECT_EQ(neutral->points.size(), 4u);
  const StrokeBatch* last = find(StrokeRole::Plain, 0, false);
  ASSERT_TRUE(last);
  EXPECT_FLOAT_EQ(last->style.width, 2.8f);  // the last executed move
  ASSERT_TRUE(find(StrokeRole::Selected, 0, false));
  EXPECT_EQ(s.arrowTips, (std::vector<float>{400, 200 - 300}));
  // Painting order: plain first, emphasis last.
  EXPECT_EQ(s.batches.back().style.role, StrokeRole::Selected);
  // A range takes only its moves, in the same styles.
  StrokeOptions range = o;
  range.begin = 1;
  range.end = 2;
  const StrokeList one = buildStrokes(moves, 1, kK1, kView, 900, 480, {}, range);
  ASSERT_EQ(one.batches.size(), 1u);
  EXPECT_FLOAT_EQ(one.batches[0].style.width, 2.8f);
  EXPECT_EQ(one.batches[0].points.size(), 4u);
  range.widenLast = false;
  EXPECT_FLOAT_EQ(buildStrokes(moves, 1, kK1, kView, 900, 480, {}, range).batches[0].style.width, 1.8f);
  // "step" view with step 0 draws nothing.
  StrokeOptions none;
  none.stepView = true;
  EXPECT_TRUE(buildStrokes(moves, 1, kK1, kView, 900, 480, {}, none).batches.empty());
}

TEST(ViewStrokes, FlattenedArcStaysOnTheCircleAndEndsAtTheMove) {
  const PathMove g2 = arc(true, 0, 0, 20, 0, 10, 0, 10);
  const std::vector<float> pts = flattenMove(g2, kK1, kView);
  ASSERT_GE(pts.size(), 8u);
  const ScreenPoint c = toScreen(10, 0, kView);
  for (std::size_t i = 0; i < pts.size(); i += 2)
    EXPECT_NEAR(std::hypot(pts[i] - c.px, pts[i + 1] - c.py), 100, 1e-3);
  EXPECT_NEAR(pts[0], 100, 1e-3);
  EXPECT_NEAR(pts[pts.size() - 2], 300, 1e-3);
  // Clockwise on screen from the left end: the first piece rises (py decreases).
  EXPECT_LT(pts[3], pts[1]);
  // Chords of 0.25 px sagitta at most: a radius of 100 px needs at least 23 pieces for a half turn.
  EXPECT_GE(pts.size() / 2 - 1, 23u);
  // A part of the move, as the move in progress is drawn.
  const std::vector<float> half = flattenMove(line(MoveType::G1, 0, 10, 20, 10), kK1, kView, 0, 0.5);
  EXPECT_EQ(half, (std::vector<float>{100, 200, 200, 200}));
}

TEST(ViewStrokes, ChangedMovesAcrossEdits) {
  // A zigzag of lines 1..6; `at` moves of the new version replace `drop` old ones at `from`.
  auto zigzag = [](int n, int lineBase) {
    std::vector<PathMove> v;
    for (int i = 0; i < n; ++i) v.push_back(line(MoveType::G1, -i, 10 + i % 2, -i - 1, 10 + (i + 1) % 2, 0, lineBase + i));
    return v;
  };
  const std::vector<PathMove> before = zigzag(6, 1);
  struct Case {
    std::vector<PathMove> after;
    MoveChange want;
    const char* note;
  };
  std::vector<PathMove> moved = before;
  moved[2].to.x = 30;
  moved[3].from.x = 30;
  std::vector<PathMove> inserted = before;
  inserted.insert(inserted.begin() + 3, line(MoveType::G1, -3, 11, -3, 20, 0, 4));
  for (std::size_t i = 4; i < inserted.size(); ++i) inserted[i].lineNumber += 1;
  std::vector<PathMove> removed(before.begin(), before.begin() + 2);
  for (std::size_t i = 3; i < before.size(); ++i) {
    removed.push_back(before[i]);
    removed.back().lineNumber -= 1;
  }
  std::vector<PathMove> renumbered = before;
  for (PathMove& m : renumbered) m.lineNumber += 2;  // a comment line added on top
  std::vector<PathMove> other = zigzag(4, 1);
  for (PathMove& m : other) {
    m.from.x += 5;
    m.to.x += 5;
  }
  const Case cases[] = {
      {before, {6, 6, 6, 0}, "the same list"},
      {moved, {2, 4, 4, 0}, "one point moved: the two moves through it"},
      {inserted, {3, 3, 4, 1}, "a line added: the moves below keep their look, one line lower"},
      {removed, {2, 3, 2, -1}, "a line removed"},
      {zigzag(8, 1), {6, 6, 8, 0}, "lines added at the end"},
      {renumbered, {0, 0, 0, 2}, "only the line numbers moved"},
      {other, {0, 6, 4, 0}, "every move different"},
  };
  for (const Case& c : cases) {
    const MoveChange& w = c.want;
    // A change known to hold, as the pipeline knows of a list it patched, is
    // read only inside: the change itself, one wider on both sides, none, and
    // one that does not fit the lists (passed over).
    const std::size_t tail = before.size() - w.oldEnd;
    const MoveChange wider{w.begin / 2, w.oldEnd + tail / 2, w.newEnd + tail / 2, w.lineShift};
    const MoveChange none{0, before.size(), c.after.size(), 0};
    const MoveChange unfit{0, before.size() + 1, c.after.size(), 0};
    const MoveChange* knowns[] = {nullptr, &w, &wider, &none, &unfit};
    for (std::size_t k = 0; k < std::size(knowns); ++k) {
      const MoveChange got = changedMoves(before, c.after, knowns[k]);
      const std::string note = std::string(c.note) + ", known change " + std::to_string(k);
      EXPECT_EQ(got.begin, w.begin) << note;
      EXPECT_EQ(got.oldEnd, w.oldEnd) << note;
      EXPECT_EQ(got.newEnd, w.newEnd) << note;
      EXPECT_EQ(got.lineShift, w.lineShift) << note;
    }
  }
}

// The same batches, polylines and arrow heads.
void expectSameStrokes(const StrokeList& got, const StrokeList& want) {
  ASSERT_EQ(got.batches.size(), want.batches.size());
  for (std::size_t k = 0; k < want.batches.size(); ++k) {
    EXPECT_EQ(got.batches[k].style, want.batches[k].style);
    EXPECT_EQ(got.batches[k].points, want.batches[k].points);
    EXPECT_EQ(got.batches[k].polyStarts, want.batches[k].polyStarts);
  }
  EXPECT_EQ(got.arrowTips, want.arrowTips);
}

TEST(ViewStrokes, BuildInStepsGivesTheOneShotBuild) {
  // Feeds in two tools with arcs and a reference leg.
  std::vector<PathMove> moves;
  for (int i = 0; i < 120; ++i) {
    const double z = i * 0.5;
    if (i % 7 == 3) moves.push_back(arc(true, z, 10, z + 0.5, 10, z + 0.25, 10, 0.25));
    else moves.push_back(line(i % 5 == 0 ? MoveType::G0 : MoveType::G1, z, 10 + i % 3, z + 0.5, 10 + (i + 1) % 3, i / 60));
  }
  moves.push_back(line(MoveType::G28, 60, 10, 60, 20));
  const StrokeList whole = buildStrokes(moves, 1, kK1, kView, 900, 480, {}, {});
  // Built a few moves at a time: the same batches.
  for (std::size_t count : {1u, 7u, 1000u}) {
    StrokeBuilder builder(moves, 1, kK1, kView, 900, 480, {}, {});
    while (!builder.step(count)) {
    }
    expectSameStrokes(builder.finish(), whole);
  }
  // A range that begins past the last move (a playback layer after the list shrank) takes none.
  StrokeOptions late;
  late.begin = static_cast<long>(moves.size()) + 5;
  StrokeBuilder past(moves, 1, kK1, kView, 900, 480, {}, late);
  EXPECT_TRUE(past.step(3));
  EXPECT_TRUE(past.finish().batches.empty());
}

TEST(ViewStrokes, MinimapBuildInStepsKeepsK1InTheBox) {
  // Box-local minimap (a 148 x 88 canvas puts its box at 0, 0): the view centres the part in it.
  const ViewTransform mini{1, 70, 40};
  std::vector<PathMove> moves;
  for (int i = 0; i < 40; ++i) moves.push_back(line(i % 4 == 0 ? MoveType::G0 : MoveType::G1, -i, 5 + i % 3, -i - 1, 5 + (i + 1) % 3, i / 20));
  moves.push_back(line(MoveType::G4, -40, 5, -40, 5));
  moves.push_back(line(MoveType::G28, -40, 5, -40, 20));
  moves.push_back(line(MoveType::G1, -500, 5, -520, 5));  // far outside the box
  HiddenSets hidden;
  hidden.tools.insert(1);  // tool 1 of K1 hidden
  const StrokeList once = buildMinimapStrokes(moves, kK1, mini, 148, 88, hidden, 0, false);
  // Tool 0's feeds and rapids, and the reference leg; nothing of tool 1, the dwell or the far move.
  ASSERT_EQ(once.batches.size(), 3u);
  for (const StrokeBatch& b : once.batches) {
    EXPECT_EQ(b.style.width, 0.8f);
    EXPECT_EQ(b.style.slot, 0);
    for (std::size_t i = 0; i + 1 < b.points.size(); i += 2) {
      EXPECT_GE(b.points[i], -1.f);
      EXPECT_LE(b.points[i], 141.f);
    }
  }
  const auto leg = std::find_if(once.batches.begin(), once.batches.end(),
                                [](const StrokeBatch& b) { return b.style.role == StrokeRole::RefLeg; });
  ASSERT_NE(leg, once.batches.end());
  EXPECT_EQ(leg->style.dash, StrokeDash::Minimap);
  StrokeOptions o;  // a range of moves is not the minimap's: it takes them all
  o.begin = 30;
  o.end = 31;
  for (std::size_t count : {1u, 3u}) {
    StrokeBuilder builder(StrokeBuilder::Minimap{}, moves, kK1, mini, 148, 88, hidden, o);
    while (!builder.step(count)) {
    }
    expectSameStrokes(builder.finish(), once);
  }
}

// What visitMinimapStrokes hands on, gathered as the builds gather their
// strokes, for moves none of which starts where the one before ended (so no
// stroke goes on from another's polyline).
StrokeList gatheredMinimapVisit(const std::vector<PathMove>& moves, const ViewTransform& view, const HiddenSets& hidden,
                                const StrokeOptions& o) {
  struct Gather : StrokeVisitor {
    StrokeList list;
    void stroke(const StrokeStyle& style, std::span<const float> points) override {
      auto b = std::find_if(list.batches.begin(), list.batches.end(), [&](const StrokeBatch& x) { return x.style == style; });
      if (b == list.batches.end()) {
        list.batches.push_back({style, {}, {}});
        b = list.batches.end() - 1;
      }
      b->polyStarts.push_back(static_cast<std::uint32_t>(b->points.size() / 2));
      b->points.insert(b->points.end(), points.begin(), points.end());
    }
    void arrow(float x, float y) override {
      list.arrowTips.push_back(x);
      list.arrowTips.push_back(y);
    }
  } g;
  visitMinimapStrokes(moves, kK1, view, 148, 88, hidden, o, g);
  std::stable_sort(g.list.batches.begin(), g.list.batches.end(), [](const StrokeBatch& a, const StrokeBatch& b) {
    return static_cast<int>(a.style.role) < static_cast<int>(b.style.role);
  });
  return g.list;
}

TEST(ViewStrokes, MinimapVisitHandsOnTheBuiltStrokes) {
  // Box-local minimap: feeds and rapids of two tools, arcs both ways, a
  // dwell, a reference leg and a move far outside the box, each a little
  // apart from the one before.
  const ViewTransform mini{1, 70, 40};
  std::vector<PathMove> moves;
  for (int i = 0; i < 36; ++i) {
    const double z = -2.0 * i, x = 5 + i % 3;
    if (i % 9 == 4) moves.push_back(arc(i % 2 == 0, z, x, z - 1, x + 1, z - 1, x, 1));
    else if (i % 9 == 7) moves.push_back(arc(true, z, 20, z - 4, 24, z - 4, 20, 4));
    else moves.push_back(line(i % 4 == 0 ? MoveType::G0 : MoveType::G1, z, x, z - 1.2, x + 0.7, i / 18));
  }
  moves.push_back(line(MoveType::G4, -60, 5, -60, 5));
  moves.push_back(line(MoveType::G28, -62, 5, -62, 20));
  moves.push_back(line(MoveType::G1, -500, 5, -520, 5));
  struct Case {
    const char* name;
    std::uint8_t typeMask;
    int hiddenTool;  // -1: none
    bool stepView;
    long step;
  };
  const Case cases[] = {
      {"everything", 0, -1, false, 0},
      {"tool 1 hidden", 0, 1, false, 0},
      {"rapids and arcs G2 hidden", static_cast<std::uint8_t>(1u << static_cast<unsigned>(MoveType::G0) |
                                                             1u << static_cast<unsigned>(MoveType::G2)),
       -1, false, 0},
      {"step view, 13 moves executed", 0, -1, true, 13},
      {"executed moves outside step view", 0, -1, false, 13},
  };
  for (const Case& c : cases) {
    HiddenSets hidden;
    hidden.typeMask = c.typeMask;
    if (c.hiddenTool >= 0) hidden.tools.insert(c.hiddenTool);
    StrokeOptions o;
    o.step = c.step;
    o.stepView = c.stepView;
    SCOPED_TRACE(c.name);
    const StrokeList built = buildMinimapStrokes(moves, kK1, mini, 148, 88, hidden, c.step, c.stepView);
    ASSERT_FALSE(built.batches.empty());
    expectSameStrokes(gatheredMinimapVisit(moves, mini, hidden, o), built);
  }
}

}  // namespace
}  // namespace velquor::view
