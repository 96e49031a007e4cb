// The software overlay raster: dashes restarted at each entity, one path per
// colour laid on in the order of its first entity, entities of hidden layers
// or without finite numbers left out, the placement and the view applied as
// the page applies them, and a line far longer than the picture dashed in
// its own phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "velquor/view/overlay_raster.h"

namespace velquor::view {
namespace {

constexpr int kW = 96;
constexpr int kH = 64;
// One drawing unit a pixel, drawing y up from the bottom row's edge.
const ViewTransform kView{1, 0, kH};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Drawing {
  std::vector<std::uint8_t> types;
  std::vector<std::int32_t> layers;
  std::vector<double> values;
  Drawing& line(int layer, double x1, double y1, double x2, double y2) {
    return add(0, layer, {x1, y1, x2, y2, 0});
  }
  Drawing& arc(int layer, double cx, double cy, double r, double a0, double a1) { return add(1, layer, {cx, cy, r, a0, a1}); }
  Drawing& circle(int layer, double cx, double cy, double r) { return add(2, layer, {cx, cy, r, 0, 360}); }
  Drawing& add(std::uint8_t type, int layer, std::vector<double> v) {
    types.push_back(type);
    layers.push_back(layer);
    values.insert(values.end(), v.begin(), v.end());
    return *this;
  }
  OverlayEntities entities() const { return {types, layers, values}; }
};

const std::vector<std::int32_t> kRedBlue{0xFF4040, 0x4488FF};

struct Px {
  int r, g, b, a;
};
Px at(const OverlayImage& im, int x, int y) {
  const std::uint8_t* p = im.pixels() + (static_cast<std::size_t>(y) * im.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Pixel row y's centre is drawing y = kH - y - 0.5.
double rowY(int y) { return kH - y - 0.5; }

TEST(OverlayRaster, DashesRestartAtEachEntityAndOneColourIsOnePath) {
  OverlayImage im(kW, kH);
  Drawing d;
  // Two lines end to end on row 10: the second's dashes start afresh at x 40
  // (carried on from the first, x 40..42 would lie in a gap).
  d.line(0, 0, rowY(10), 40, rowY(10)).line(0, 40, rowY(10), 80, rowY(10));
  // Two lines over each other on row 30, same colour: covered once.
  d.line(0, 0, rowY(30), 20, rowY(30)).line(0, 0, rowY(30), 20, rowY(30));
  im.draw(d.entities(), kRedBlue, {}, kView);
  const int full = 115;  // 0.45 of 255
  struct Case {
    const char* note;
    int x, y, alpha;
  } cases[] = {
      {"first dash", 1, 10, full},
      {"the gap after it", 5, 10, 0},
      {"second dash", 8, 10, full},
      {"the second line's first dash", 41, 10, full},
      {"beyond the last line", 85, 10, 0},
      {"a row beside the line, partly covered", 1, 9, 29},
      {"two rows off", 1, 8, 0},
      {"the same colour twice, covered once", 1, 30, full},
  };
  for (const Case& c : cases) {
    const Px p = at(im, c.x, c.y);
    EXPECT_NEAR(p.a, c.alpha, 1) << c.note;
    if (c.alpha > 0) {
      EXPECT_EQ(p.r * 65536 + p.g * 256 + p.b, 0xFF4040) << c.note;
    }
  }
}

TEST(OverlayRaster, LaysColoursOnInTheOrderOfTheirFirstEntityAndOverlaysOneAfterAnother) {
  OverlayImage im(kW, kH);
  Drawing d;
  // Blue comes first, red over it, though red's second line comes last.
  d.line(1, 0, rowY(10), 30, rowY(10)).line(0, 0, rowY(10), 30, rowY(10)).line(0, 0, rowY(20), 30, rowY(20));
  im.draw(d.entities(), kRedBlue, {}, kView);
  const Px both = at(im, 1, 10);
  EXPECT_GT(both.r, both.b);
  EXPECT_NEAR(both.a, 115 + 115 * 140 / 255, 2);
  // A second overlay lies over the first.
  Drawing blue;
  blue.line(1, 0, rowY(20), 30, rowY(20));
  im.draw(blue.entities(), kRedBlue, {}, kView);
  const Px over = at(im, 1, 20);
  EXPECT_GT(over.b, over.r);
  im.clear();
  EXPECT_TRUE(im.box().empty());
  EXPECT_EQ(at(im, 1, 20).a, 0);
}

TEST(OverlayRaster, LeavesOutHiddenLayersAndNumbersThatAreNotFinite) {
  struct Case {
    const char* note;
    Drawing d;
  } cases[] = {
      {"a layer not shown", Drawing{}.line(0, 0, 10, 30, 10)},
      {"a layer index past the list", Drawing{}.line(5, 0, 10, 30, 10)},
      {"a layer the table lacks", Drawing{}.line(-1, 0, 10, 30, 10)},
      {"a coordinate not a number", Drawing{}.line(1, 0, kNaN, 30, 10)},
      {"a radius not a number", Drawing{}.circle(1, 30, 30, kNaN)},
      {"an end angle not a number", Drawing{}.arc(1, 30, 30, 5, 0, kNaN)},
      {"wholly outside the picture", Drawing{}.circle(1, -50, 30, 10)},
  };
  const std::vector<std::int32_t> blueOnly{-1, 0x4488FF};
  for (const Case& c : cases) {
    OverlayImage im(kW, kH);
    im.draw(c.d.entities(), blueOnly, {}, kView);
    EXPECT_TRUE(im.box().empty()) << c.note;
  }
}

TEST(OverlayRaster, PlacesTheDrawingAsThePageMapsIt) {
  // A line placed (zero point, mirror, scale, diameter, offsets) is the line
  // drawn unplaced between the points the page's overlayPoint gives: drawing
  // point (100, 0) is the lathe origin, Z mirrored, scale 2, the diameter
  // halved, offsets 1 and 2: (90, 8) goes to (21, 10), (80, 2) to (41, 4).
  const OverlayPlacement o{100, 0, 1, 2, true, false, 2, true};
  OverlayImage placed(kW, kH), plain(kW, kH);
  placed.draw(Drawing{}.line(0, 90, 8, 80, 2).entities(), kRedBlue, o, kView);
  plain.draw(Drawing{}.line(0, 21, 10, 41, 4).entities(), kRedBlue, {}, kView);
  ASSERT_FALSE(placed.box().empty());
  EXPECT_EQ(placed.box(), plain.box());
  EXPECT_EQ(0, std::memcmp(placed.pixels(), plain.pixels(), kW * kH * 4));

  // A quarter arc from 0 to 90 degrees about (40, 32), radius 12, lies in the
  // quadrant the mirrors turn it to (on screen, y down), its height halved
  // in diameter mode; the wrong direction would draw the other three quarters.
  struct Case {
    const char* note;
    bool mirrorZ, mirrorX, diameter;
    int sx, sy;  // the quadrant on screen
  } cases[] = {
      {"unmirrored: right and up", false, false, false, 1, -1},
      {"Z mirrored: left and up", true, false, false, -1, -1},
      {"X mirrored: right and down", false, true, false, 1, 1},
      {"both: left and down", true, true, false, -1, 1},
      {"diameter mode: half as high", false, false, true, 1, -1},
  };
  const double cx = 40, cy = 32, r = 12;
  for (const Case& c : cases) {
    OverlayImage im(kW, kH);
    const OverlayPlacement q{cx, cy, cx, cy, c.mirrorZ, c.mirrorX, 1, c.diameter};
    im.draw(Drawing{}.arc(0, cx, cy, r, 0, 90).entities(), kRedBlue, q, kView);
    const RasterRect b = im.box();
    // The centre's pixel: z cx, x cy (halved about the zero point, which is the centre).
    const int px = static_cast<int>(cx), py = static_cast<int>(kH - cy);
    const int ry = c.diameter ? 6 : 12;
    const RasterRect want{c.sx > 0 ? px - 1 : px - 12 - 1, c.sy > 0 ? py - 1 : py - ry - 1, c.sx > 0 ? px + 12 + 1 : px + 1,
                          c.sy > 0 ? py + ry + 1 : py + 1};
    EXPECT_GE(b.x0, want.x0) << c.note;
    EXPECT_LE(b.x1, want.x1) << c.note;
    EXPECT_GE(b.y0, want.y0) << c.note;
    EXPECT_LE(b.y1, want.y1) << c.note;
    EXPECT_GE(b.x1 - b.x0, 10) << c.note;
    EXPECT_GE(b.y1 - b.y0, ry - 2) << c.note;
  }
}

TEST(OverlayRaster, DrawsAnArcFarLargerThanThePictureThroughIt) {
  // Radius 10^12 pixels about a centre that far below: its top runs straight
  // along row 10, dashed across the whole width (chords of a coarse
  // flattening would cut below it, or miss the picture).
  OverlayImage im(kW, kH);
  im.draw(Drawing{}.arc(0, 48.3, rowY(10) - 1e12, 1e12, 0.5, 359.5).entities(), kRedBlue, {}, kView);
  EXPECT_EQ(im.box().y0, 9);
  EXPECT_EQ(im.box().y1, 12);
  int on = 0;
  for (int x = 0; x < kW; ++x) on += at(im, x, 10).a > 100 ? 1 : 0;
  EXPECT_GT(on, kW / 2);
  EXPECT_LT(on, kW * 5 / 7);
}

TEST(OverlayRaster, DashesALineFarLongerThanThePictureInItsOwnPhase) {
  OverlayImage im(kW, kH);
  Drawing d;
  // Ten million pixels each side: 10^7 = 3 (mod 7), so pixel x lies at
  // 10^7 + x + 0.5 along the line, on a dash where that is below 4 (mod 7).
  d.line(0, -1e7, rowY(10), 1e7, rowY(10));
  im.draw(d.entities(), kRedBlue, {}, kView);
  std::string row, want;
  for (int x = 2; x < 30; ++x) {
    row += at(im, x, 10).a > 100 ? '-' : (at(im, x, 10).a == 0 ? ' ' : '~');
    want += std::fmod(3 + x + 0.5, 7) < 4 ? '-' : ' ';
  }
  EXPECT_EQ(row, want);
}

}  // namespace
}  // namespace velquor::view
