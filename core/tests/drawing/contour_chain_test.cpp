// Picking contour chains from a drawing overlay, click by click.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "drawing/contour_fixture.h"

namespace velquor::drawing {
namespace {

// The drawing's x becomes the contour's z and its y becomes the contour's x, so dline(0, 10, -10,
// 10) reads as (0,10)->(-10,10).
DxfEntity dline(double x1, double y1, double x2, double y2) {
  DxfEntity e;
  e.type = DxfEntityType::Line;
  e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
  return e;
}
DxfEntity darc(double cx, double cy, double r, double a0, double a1) {
  DxfEntity e;
  e.type = DxfEntityType::Arc;
  e.cx = cx, e.cy = cy, e.r = r, e.startAngle = a0, e.endAngle = a1;
  return e;
}

// The clicks in the cases are positions in this list, so new entities belong at its end; an
// insertion would shift the later numbers.
DxfOverlay overlay(bool diameterMode = false, bool mirrorX = false) {
  auto doc = std::make_shared<DxfDocument>();
  doc->entities = {
      dline(0, 10, -10, 10),         // 0
      dline(-10, 10, -10, 15),       // 1
      dline(-20, 15, -10, 15),       // 2: drawn against the chain's way
      dline(-20.5, 15, -30, 15),     // 3: starts 0.5 from 2's far end
      dline(-20.6, 15, -30, 15),     // 4: starts 0.6 from it
      DxfEntity{DxfEntityType::Circle, "0", 0, 0, 0, 0, -5, 10, 5, 0, 360},  // 5
      darc(-5, 10, 5, 30, 390),      // 6: closes on itself
      darc(-10, 20, 5, 90, 180),     // 7
      dline(0, 0, 0, 10),            // 8: ends at 0's start
      dline(0, 10, 2, 0),            // 9: starts at 0's start
      dline(std::numeric_limits<double>::quiet_NaN(), 10, 0, 10),  // 10
  };
  DxfOverlay o;
  o.dxf = doc;
  o.diameterMode = diameterMode;
  o.mirrorX = mirrorX;
  return o;
}

struct ChainCase {
  const char* name;
  std::vector<int> clicks;
  std::string expected;
  bool connected;
  // Cases that name no overlay get a plain one, without diameter mode or mirror.
  DxfOverlay o = overlay();
};

TEST(ExtendChain, Clicks) {
  // A click on an element already in the chain removes it. After 0, 1, 2 and 1 again, the free
  // ends are (0,10) and (-20,15); element 1 touches just the two inner ends at the gap, so a
  // further click on it is refused. The attach limit includes 0.5 itself: element 3 starts at
  // -20.5 against the end at -20.
  const ChainCase cases[] = {
      {"first click starts the chain", {0}, "LINE#0 (0,10)->(-10,10)", true},
      {"append forward, then reversed", {0, 1, 2},
       "LINE#0 (0,10)->(-10,10) | LINE#1 (-10,10)->(-10,15) | LINE#2 (-10,15)->(-20,15)", true},
      {"prepend forward", {0, 8}, "LINE#8 (0,0)->(0,10) | LINE#0 (0,10)->(-10,10)", true},
      {"prepend reversed", {0, 9}, "LINE#9 (2,0)->(0,10) | LINE#0 (0,10)->(-10,10)", true},
      {"0.5 mm attaches", {0, 1, 2, 3},
       "LINE#0 (0,10)->(-10,10) | LINE#1 (-10,10)->(-10,15) | LINE#2 (-10,15)->(-20,15) | "
       "LINE#3 (-20.5,15)->(-30,15)",
       true},
      {"0.6 mm does not", {0, 1, 2, 4},
       "LINE#0 (0,10)->(-10,10) | LINE#1 (-10,10)->(-10,15) | LINE#2 (-10,15)->(-20,15)", false},
      {"removal from the middle leaves a gap", {0, 1, 2, 1},
       "LINE#0 (0,10)->(-10,10) | LINE#2 (-10,15)->(-20,15)", false},
      {"after removal only the two ends attach", {0, 1, 2, 1, 1},
       "LINE#0 (0,10)->(-10,10) | LINE#2 (-10,15)->(-20,15)", false},
      {"circle refused", {0, 5}, "LINE#0 (0,10)->(-10,10)", false},
      {"circle on an empty chain", {5}, "", false},
      {"full-circle arc refused", {6}, "", false},
      {"missing index", {0, 99}, "LINE#0 (0,10)->(-10,10)", false},
      {"value that is not a number", {10}, "", false},
      {"arc: anticlockwise without mirrors", {7}, "ARC#7 (-10,25)->(-15,20) c(-10,20) r5 acw", true},
      {"diameter mode halves an arc's x, not its radius", {7}, "ARC#7 (-10,12.5)->(-15,10) c(-10,10) r5 acw", true,
       overlay(true)},
      {"one mirror turns the arc clockwise", {7}, "ARC#7 (-10,-25)->(-15,-20) c(-10,-20) r5 cw", true,
       overlay(false, true)},
  };
  for (const ChainCase& c : cases) {
    ContourChain chain;
    bool connected = false;
    for (int i : c.clicks) {
      ChainExtension r = extendChain(chain, i, c.o);
      // The result replaces the chain even after a refusal, because a refused click hands back the
      // chain as it was. The flag kept for the check is that of the last click.
      chain = r.chain;
      connected = r.connected;
    }
    EXPECT_EQ(testing::notation(chain), c.expected) << c.name;
    EXPECT_EQ(connected, c.connected) << c.name;
  }
  // Asking for the reversed element swaps the end points and must also flip the turn, or the arc
  // would take the other way round its circle.
  const auto reversedArc = entityToElement(7, overlay(), true);
  ASSERT_TRUE(reversedArc);
  EXPECT_EQ(testing::notation(*reversedArc), "ARC#7 (-15,20)->(-10,25) c(-10,20) r5 cw");
}

}  // namespace
}  // namespace velquor::drawing
