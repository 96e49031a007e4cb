// The software path raster: sums taken away exactly, a repainted region equal
// to the picture painted whole, styles laid on in a fixed order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velquor/view/path.h"
#include "velquor/view/raster.h"
#include "velquor/view/strokes.h"
#include "velquor/view/transform.h"

using velquor::interpreter::ChannelTransform;
using velquor::interpreter::MoveType;

namespace velquor::view {
namespace {

constexpr int kW = 64;
constexpr int kH = 48;
const ChannelTransform kK1{1, 1, 0};
// One millimetre a pixel with Z along the pixel x and X up, so moves are
// written in pixels: (px, py) is Z = px, X = −py.
const ViewTransform kView{1, 0, 0};

PathMove seg(MoveType type, double px0, double py0, double px1, double py1, int tool = 0) {
  PathMove m;
  m.type = type;
  m.from = {-py0, px0};
  m.to = {-py1, px1};
  m.toolIndex = tool;
  m.lineNumber = 1;
  return m;
}

// An arc about (pcx, pcy) from (px0, py0) to (px1, py1).
PathMove arc(bool cw, double px0, double py0, double px1, double py1, double pcx, double pcy) {
  PathMove m = seg(cw ? MoveType::G2 : MoveType::G3, px0, py0, px1, py1);
  m.clockwise = cw;
  m.hasArc = true;
  m.center = {-pcy, pcx};
  m.radius = std::hypot(px0 - pcx, py0 - pcy);
  return m;
}

// A colour for every style, from the style alone, several of them translucent
// so the painting order shows in the result.
void colourAll(PathRaster& r) {
  for (std::size_t i = 0; i < r.styles().size(); ++i) {
    const RasterStyle& rs = r.styles()[i];
    const StrokeStyle& s = rs.style;
    if (rs.arrow) {
      r.setColour(i, 250, 160, 20, 230);
    } else if (s.role == StrokeRole::RefLeg) {
      r.setColour(i, 245, 158, 11, 200);
    } else if (s.rapid) {
      r.setColour(i, 239, 68, 68, 170);
    } else {
      r.setColour(i, static_cast<std::uint8_t>(40 + 50 * s.slot), 229, static_cast<std::uint8_t>(255 - 30 * s.slot),
                  s.slot == 1 ? 120 : 255);
    }
  }
}

void addAll(PathRaster& r, const std::vector<PathMove>& moves, long begin = 0, long end = -1, int sign = 1) {
  StrokeOptions o;
  o.begin = begin;
  o.end = end;
  r.addMoves(moves, 1, kK1, kView, HiddenSets{}, o, sign);
}

std::vector<std::uint8_t> composeAll(const PathRaster& r, RasterRect rect = {0, 0, kW, kH}) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(rect.x1 - rect.x0) * (rect.y1 - rect.y0) * 4, 0xee);
  r.compose(rect, out.data());
  return out;
}

std::vector<std::uint8_t> wholePicture(const std::vector<PathMove>& moves) {
  PathRaster r(kW, kH);
  addAll(r, moves);
  colourAll(r);
  return composeAll(r);
}

// Moves of several styles crossing each other, over tile borders, some dashed
// or translucent, one partly off the raster.
std::vector<PathMove> listA() {
  return {
      seg(MoveType::G0, 2, 2, 60, 40),                  // rapid, dashed, diagonal over tiles
      seg(MoveType::G1, 3, 20.5, 61, 20.5),              // horizontal cut
      seg(MoveType::G1, 31.5, 1, 31.5, 46, 1),           // vertical, translucent tool slot
      arc(true, 20, 34, 40, 34, 30, 34),                 // half circle
      seg(MoveType::G28, 50, 44, 50, 10),                // reference leg with its arrow head
      seg(MoveType::G1, -20, 30, 90, 33),                // runs off both sides
      seg(MoveType::G1, 10, 40, 55, 8, 2),               // another tool
      seg(MoveType::G1, 300, 300, 320, 310),             // wholly outside
  };
}

struct Edit {
  const char* note;
  std::size_t begin, oldEnd;
  std::vector<PathMove> added;  // new moves [begin, begin + added.size())
};

std::vector<Edit> edits() {
  return {
      {"a move added", 2, 2, {seg(MoveType::G1, 5, 5, 58, 45)}},
      {"a move removed", 1, 2, {}},
      {"an arc changed", 3, 4, {arc(false, 22, 30, 38, 30, 30, 30)}},
      {"a reference leg moved", 4, 5, {seg(MoveType::G28, 44, 40, 46, 12)}},
      {"a rapid moved", 0, 1, {seg(MoveType::G0, 4, 3, 59, 42)}},
      {"a move off the raster changed", 7, 8, {seg(MoveType::G1, 300, 300, 330, 290)}},
      {"two moves replaced by three", 5, 7,
       {seg(MoveType::G0, 0, 47, 63, 0), seg(MoveType::G1, 12, 12, 12.3, 44), arc(true, 8, 24, 8, 24.001, 16, 24)}},
      {"the last move removed", 7, 8, {}},
  };
}

std::vector<PathMove> edited(const std::vector<PathMove>& a, const Edit& e) {
  std::vector<PathMove> b(a.begin(), a.begin() + static_cast<long>(e.begin));
  b.insert(b.end(), e.added.begin(), e.added.end());
  b.insert(b.end(), a.begin() + static_cast<long>(e.oldEnd), a.end());
  return b;
}

TEST(PathRaster, TakingAwayWhatWasAddedLeavesNothing) {
  struct Case {
    const char* note;
    std::vector<PathMove> moves;
  } cases[] = {
      {"all of list A", listA()},
      {"the same move twice", {seg(MoveType::G0, 1, 1, 62, 47), seg(MoveType::G0, 1, 1, 62, 47)}},
      {"short pieces within a pixel", {seg(MoveType::G1, 10.1, 10.2, 10.3, 10.25), arc(true, 30, 20, 30.2, 20, 30.1, 20)}},
  };
  for (const Case& c : cases) {
    PathRaster r(kW, kH);
    addAll(r, c.moves);
    colourAll(r);
    ASSERT_FALSE(r.takeChanged().empty()) << c.note;
    addAll(r, c.moves, 0, -1, -1);
    EXPECT_FALSE(r.overflowed()) << c.note;
    EXPECT_FALSE(r.takeChanged().empty()) << c.note;
    // Every style is coloured opaque or nearly: a sum of 1 already shows.
    const std::vector<std::uint8_t> img = composeAll(r);
    std::size_t lit = 0;
    for (std::uint8_t b : img) lit += b != 0;
    EXPECT_EQ(lit, 0u) << c.note;
  }
}

TEST(PathRaster, EditedRegionEqualsWholePicture) {
  const std::vector<PathMove> a = listA();
  for (const Edit& e : edits()) {
    const std::vector<PathMove> b = edited(a, e);
    PathRaster r(kW, kH);
    addAll(r, a);
    colourAll(r);
    const std::vector<std::uint8_t> before = composeAll(r);
    r.takeChanged();

    addAll(r, a, static_cast<long>(e.begin), static_cast<long>(e.oldEnd), -1);
    addAll(r, b, static_cast<long>(e.begin), static_cast<long>(e.begin + e.added.size()), 1);
    colourAll(r);
    const std::vector<RasterRect> rects = r.takeChangedRects();
    EXPECT_TRUE(r.takeChanged().empty()) << e.note << ": the box is forgotten with the rects";
    // The repaint: the old picture with the changed rects composed again.
    std::vector<std::uint8_t> after = before;
    for (const RasterRect& changed : rects) {
      const std::vector<std::uint8_t> part = composeAll(r, changed);
      const int w = changed.x1 - changed.x0;
      for (int y = changed.y0; y < changed.y1; ++y) {
        std::copy_n(part.data() + static_cast<std::size_t>(y - changed.y0) * w * 4, w * 4,
                    after.data() + (static_cast<std::size_t>(y) * kW + changed.x0) * 4);
      }
    }
    const std::vector<std::uint8_t> whole = wholePicture(b);
    EXPECT_EQ(composeAll(r), whole) << e.note;
    EXPECT_EQ(after, whole) << e.note;
    // Every pixel the edit changed lies in a changed rect.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        const bool differs = !std::equal(before.begin() + i, before.begin() + i + 4, whole.begin() + i);
        const bool inside = std::any_of(rects.begin(), rects.end(), [&](const RasterRect& c) {
          return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        });
        if (differs && !inside) ADD_FAILURE() << e.note << ": pixel " << x << "," << y << " outside the changed rects";
      }
    }
  }
}

// A long slanted stroke changes a small part of its box: the rects hold its
// pixels, one rect per row of tiles, far less than the box.
// A picture painted a clip at a time, the part a view shows first and the
// margin around it after, is the one painted at once, to the byte, with the
// same changed box; and taking it away a clip at a time leaves nothing.
TEST(PathRaster, PaintedInClipsEqualsPaintedAtOnce) {
  PathRaster once(kW, kH);
  addAll(once, listA());
  const RasterRect box = once.takeChanged();
  colourAll(once);
  const std::vector<std::uint8_t> whole = composeAll(once);
  // The view's part across tiles and through the strokes, then the margin
  // around it; then the same with the view's part at an edge.
  const std::vector<std::vector<RasterRect>> tilings = {
      {{17, 13, 45, 37}, {0, 0, kW, 13}, {0, 37, kW, kH}, {0, 13, 17, 37}, {45, 13, kW, 37}},
      {{0, 0, 33, 48}, {33, 0, kW, kH}},
  };
  for (const auto& clips : tilings) {
    PathRaster r(kW, kH);
    RasterRect changed;
    for (const RasterRect& c : clips) {
      r.setClip(c);
      addAll(r, listA());
      const RasterRect part = r.takeChanged();
      // Nothing outside the clip changes.
      if (!part.empty()) {
        EXPECT_GE(part.x0, c.x0);
        EXPECT_GE(part.y0, c.y0);
        EXPECT_LE(part.x1, c.x1);
        EXPECT_LE(part.y1, c.y1);
        changed = changed.empty() ? part
                                  : RasterRect{std::min(changed.x0, part.x0), std::min(changed.y0, part.y0),
                                               std::max(changed.x1, part.x1), std::max(changed.y1, part.y1)};
      }
    }
    EXPECT_EQ(changed, box);
    colourAll(r);
    EXPECT_EQ(composeAll(r), whole) << clips.size() << " clips";
    for (const RasterRect& c : clips) {
      r.setClip(c);
      addAll(r, listA(), 0, -1, -1);
    }
    EXPECT_EQ(composeAll(r), composeAll(PathRaster(kW, kH))) << clips.size() << " clips taken away";
  }
  // Clearing the raster lifts the clip.
  PathRaster r(kW, kH);
  r.setClip({0, 0, 1, 1});
  r.clear();
  addAll(r, listA());
  colourAll(r);
  EXPECT_EQ(composeAll(r), whole);
}

// A clip that the widest strokes reach only with their width (a selected
// move's halo, a highlighted line's, an arrow head above its leg's end) gets
// their edge pixels: a strip of one row or column at every place near them,
// painted before the rest, gives the picture painted at once.
TEST(PathRaster, StripsBesideWideStrokesGetTheirEdges) {
  std::vector<PathMove> moves = {
      seg(MoveType::G1, 6, 20, 58, 20),           // selected: halo 9 px wide
      seg(MoveType::G28, 40, 44, 40, 30),         // reference leg, arrow head up to y 25
      seg(MoveType::G1, 8, 30, 30, 42),           // highlighted: halo 8 px wide
      arc(false, 10, 8, 22, 8, 16, 8),            // a plain arc
  };
  moves[2].lineNumber = 7;
  StrokeOptions o;
  o.selected = 0;
  o.highlightedLines = {7};
  auto add = [&](PathRaster& r) { r.addMoves(moves, 1, kK1, kView, HiddenSets{}, o, 1); };
  PathRaster once(kW, kH);
  add(once);
  colourAll(once);
  const std::vector<std::uint8_t> whole = composeAll(once);
  std::vector<RasterRect> strips;
  for (int y = 0; y < kH; ++y) strips.push_back({0, y, kW, y + 1});
  for (int x = 0; x < kW; ++x) strips.push_back({x, 0, x + 1, kH});
  for (const RasterRect& s : strips) {
    PathRaster r(kW, kH);
    for (const RasterRect& c : {s, RasterRect{0, 0, kW, s.y0}, RasterRect{0, s.y1, kW, kH},
                                RasterRect{0, s.y0, s.x0, s.y1}, RasterRect{s.x1, s.y0, kW, s.y1}}) {
      r.setClip(c);
      add(r);
    }
    colourAll(r);
    EXPECT_EQ(composeAll(r), whole) << "strip " << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1;
  }
}

// Moves whose styles change from one to the next (cut, rapid, other tools,
// arc, reference leg) painted in one call give the picture, styles and
// changed box of each move painted in a call of its own, for the view's
// strokes and the minimap's: no move is painted in the style of the one
// before it.
TEST(PathRaster, MovesInOneCallPaintAsEachInACallOfItsOwn) {
  std::vector<PathMove> moves = listA();
  for (const PathMove& m : std::vector<PathMove>{seg(MoveType::G1, 4, 44, 60, 4), seg(MoveType::G1, 4, 4, 60, 44, 1),
                                                 seg(MoveType::G0, 8, 2, 8, 46), seg(MoveType::G1, 2, 30, 62, 31)}) {
    moves.push_back(m);
  }
  using Add = void (*)(PathRaster&, const std::vector<PathMove>&, long, long);
  const std::pair<const char*, Add> kinds[] = {
      {"view", [](PathRaster& r, const std::vector<PathMove>& ms, long begin, long end) { addAll(r, ms, begin, end); }},
      {"minimap",
       [](PathRaster& r, const std::vector<PathMove>& ms, long begin, long end) {
         StrokeOptions o;
         o.begin = begin;
         o.end = end;
         // A canvas whose minimap box starts at the raster's corner.
         r.addMinimapMoves(ms, kK1, kView, HiddenSets{}, o, 1, 148, 88);
       }},
  };
  for (const auto& [kind, add] : kinds) {
    PathRaster once(kW, kH), each(kW, kH);
    add(once, moves, 0, -1);
    for (std::size_t i = 0; i < moves.size(); ++i) add(each, moves, static_cast<long>(i), static_cast<long>(i + 1));
    EXPECT_EQ(once.styles(), each.styles()) << kind;
    EXPECT_EQ(once.takeChanged(), each.takeChanged()) << kind;
    colourAll(once);
    colourAll(each);
    EXPECT_EQ(composeAll(once), composeAll(each)) << kind;
  }
}

TEST(PathRaster, ChangedRectsOfASlantedStrokeAreSmall) {
  PathRaster r(640, 480);
  addAll(r, {seg(MoveType::G1, 10, 10, 630, 470)});
  const RasterRect box = r.takeChanged();
  addAll(r, {seg(MoveType::G1, 10, 10, 630, 470)}, 0, -1, -1);
  const std::vector<RasterRect> rects = r.takeChangedRects();
  ASSERT_FALSE(rects.empty());
  long area = 0;
  for (const RasterRect& c : rects) area += static_cast<long>(c.x1 - c.x0) * (c.y1 - c.y0);
  EXPECT_LE(rects.size(), 15u);
  EXPECT_LT(area * 5, static_cast<long>(box.x1 - box.x0) * (box.y1 - box.y0));
  EXPECT_EQ(rects.front().y0, box.y0);
  EXPECT_EQ(rects.back().y1, box.y1);
}

TEST(PathRaster, ComposedPartEqualsWholeThere) {
  PathRaster r(kW, kH);
  addAll(r, listA());
  colourAll(r);
  const std::vector<std::uint8_t> whole = composeAll(r);
  struct Case {
    RasterRect rect;
    RasterRect clamped;
  } cases[] = {
      {{0, 0, kW, kH}, {0, 0, kW, kH}},
      {{30, 19, 35, 23}, {30, 19, 35, 23}},       // across a tile corner
      {{33, 33, 34, 34}, {33, 33, 34, 34}},       // one pixel inside a tile
      {{-10, -5, 40, 10}, {0, 0, 40, 10}},        // clamped at the top left
      {{50, 40, 100, 100}, {50, 40, kW, kH}},     // clamped at the bottom right
  };
  for (const Case& c : cases) {
    const RasterRect& k = c.clamped;
    std::vector<std::uint8_t> part(static_cast<std::size_t>(k.x1 - k.x0) * (k.y1 - k.y0) * 4 + 4, 0xee);
    r.compose(c.rect, part.data());
    EXPECT_EQ(part.back(), 0xee) << "wrote past the clamped rect " << c.rect.x0 << "," << c.rect.y0;
    for (int y = k.y0; y < k.y1; ++y) {
      for (int x = k.x0; x < k.x1; ++x) {
        const std::uint8_t* p = part.data() + (static_cast<std::size_t>(y - k.y0) * (k.x1 - k.x0) + (x - k.x0)) * 4;
        const std::uint8_t* q = whole.data() + (static_cast<std::size_t>(y) * kW + x) * 4;
        ASSERT_TRUE(std::equal(p, p + 4, q)) << "pixel " << x << "," << y << " of rect " << c.rect.x0 << ","
                                             << c.rect.y0;
      }
    }
  }
  // An empty or wholly outside rect writes nothing.
  std::uint8_t guard[4] = {1, 2, 3, 4};
  r.compose({70, 0, 90, 10}, guard);
  r.compose({5, 5, 5, 9}, guard);
  EXPECT_EQ(guard[0], 1);
}

TEST(PathRaster, StylesPaintedInFixedOrder) {
  const std::vector<PathMove> a = listA();
  PathRaster reversed(kW, kH);
  for (long i = static_cast<long>(a.size()) - 1; i >= 0; --i) addAll(reversed, a, i, i + 1);
  colourAll(reversed);
  EXPECT_EQ(composeAll(reversed), wholePicture(a));

  // Cuts lie over rapids whichever came first: an opaque cut over the start
  // of a rapid (on its first dash) shows the cut's colour alone.
  const PathMove rapid = seg(MoveType::G0, 2, 10.5, 40, 10.5);
  const PathMove cut = seg(MoveType::G1, 4.5, 2, 4.5, 40);
  for (const auto& moves : {std::vector<PathMove>{rapid, cut}, std::vector<PathMove>{cut, rapid}}) {
    PathRaster r(kW, kH);
    addAll(r, moves);
    colourAll(r);
    std::uint8_t px[4];
    r.compose({4, 10, 5, 11}, px);
    EXPECT_EQ(px[0], 40);
    EXPECT_EQ(px[1], 229);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
  }
}

TEST(PathRaster, PixelCoverage) {
  struct Case {
    const char* note;
    std::vector<PathMove> moves;
    int x, y;
    std::uint8_t alpha;  // of the pixel; the style's colour when not 0
  } cases[] = {
      {"under a whole line", {seg(MoveType::G1, 4, 10.5, 40, 10.5)}, 20, 10, 255},
      {"a quarter under the line's edge", {seg(MoveType::G1, 4, 10.5, 40, 10.5)}, 20, 9, 64},
      {"beside the line", {seg(MoveType::G1, 4, 10.5, 40, 10.5)}, 20, 8, 0},
      {"beyond the butt end", {seg(MoveType::G1, 4, 10.5, 40, 10.5)}, 40, 10, 0},
      // 0.35 and 1.06 px from a diagonal's middle: 0.90 and 0.19 of a pixel.
      {"near a diagonal", {seg(MoveType::G1, 0, 0.5, 40, 40.5)}, 20, 21, 227},
      {"at a diagonal's edge", {seg(MoveType::G1, 0, 0.5, 40, 40.5)}, 20, 22, 48},
      {"past a diagonal's edge", {seg(MoveType::G1, 0, 0.5, 40, 40.5)}, 20, 23, 0},
      {"on a rapid's first dash", {seg(MoveType::G0, 4, 30.5, 60, 30.5)}, 6, 30, 170},
      {"in a rapid's first gap", {seg(MoveType::G0, 4, 30.5, 60, 30.5)}, 12, 30, 0},
      {"translucent, covered twice",
       {seg(MoveType::G1, 4, 10.5, 40, 10.5, 1), seg(MoveType::G1, 6, 10.5, 30, 10.5, 1)}, 20, 10, 120},
  };
  for (const Case& c : cases) {
    PathRaster r(kW, kH);
    addAll(r, c.moves);
    colourAll(r);
    std::uint8_t px[4];
    r.compose({c.x, c.y, c.x + 1, c.y + 1}, px);
    EXPECT_EQ(px[3], c.alpha) << c.note;
    if (c.alpha == 255) {
      // An opaque style's colour comes out as it is.
      EXPECT_EQ(px[0], 40) << c.note;
      EXPECT_EQ(px[1], 229) << c.note;
      EXPECT_EQ(px[2], 255) << c.note;
    }
  }
  // A translucent style (alpha 89) over a pixel twice is that pixel covered
  // once: the pixels wholly under both copies of the line.
  const PathMove m = seg(MoveType::G1, 4, 10.5, 40, 10.5);
  PathRaster once(kW, kH), twice(kW, kH);
  addAll(once, {m});
  addAll(twice, {m, m});
  once.setColour(0, 200, 100, 50, 89);
  twice.setColour(0, 200, 100, 50, 89);
  std::vector<std::uint8_t> a(30 * 4), b(30 * 4);
  once.compose({5, 10, 35, 11}, a.data());
  twice.compose({5, 10, 35, 11}, b.data());
  EXPECT_EQ(a[3], 89);
  EXPECT_EQ(a[a.size() - 1], 89);
  EXPECT_EQ(b, a);
}


// An upright and a level rapid, long enough to cross several tiles both ways,
// work out their pixels' dash shares by different paths (a column's rows, a
// row's columns): each picture is the other one transposed.
TEST(PathRaster, UprightDashedStrokeIsLevelOneTransposed) {
  constexpr int n = 160;
  struct Case {
    const char* note;
    double from, to, at;
  } cases[] = {
      {"from the raster's edge", 0, 150, 10.5},
      {"starting mid-tile, ending past the raster", 37.25, 170, 70.3},
      {"short, within one tile", 65, 90, 100.5},
  };
  for (const Case& c : cases) {
    PathRaster upright(n, n), level(n, n);
    upright.addMoves(std::vector<PathMove>{seg(MoveType::G0, c.at, c.from, c.at, c.to)}, 1, kK1, kView, HiddenSets{},
                     StrokeOptions{}, 1);
    level.addMoves(std::vector<PathMove>{seg(MoveType::G0, c.from, c.at, c.to, c.at)}, 1, kK1, kView, HiddenSets{},
                   StrokeOptions{}, 1);
    colourAll(upright);
    colourAll(level);
    std::vector<std::uint8_t> a(n * n * 4), b(n * n * 4);
    upright.compose({0, 0, n, n}, a.data());
    level.compose({0, 0, n, n}, b.data());
    int differing = 0, lit = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * n + x) * 4, j = (static_cast<std::size_t>(x) * n + y) * 4;
        differing += !std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + j);
        lit += a[i + 3] != 0;
      }
    }
    EXPECT_EQ(differing, 0) << c.note;
    EXPECT_GT(lit, 10) << c.note;
  }
}

// Ranges of moves rasterised in rasters of their own (another thread's) and
// their sums added to one raster: the same sums and picture as one raster
// that took every move, whatever order the ranges are added in, and an
// overflow only the added sums run into is the one raster's overflow.
TEST(PathRaster, RangesAddedAsSumsEqualOneRaster) {
  // The same move over and over: 1100 whole strokes over a pixel pass what a
  // sum holds, 550 do not.
  std::vector<PathMove> many(1100, seg(MoveType::G1, 2, 20.5, 60, 20.5));
  many.push_back(seg(MoveType::G0, 2, 2, 60, 40));
  struct Case {
    const char* note;
    std::vector<PathMove> moves;
    std::vector<long> cuts;  // range starts after the first
    bool minimap;
    bool reversed;           // ranges added last first
  } cases[] = {
      {"list A in three ranges", listA(), {2, 5}, false, false},
      {"list A a move a range, last first", listA(), {1, 2, 3, 4, 5, 6, 7}, false, true},
      {"list A's minimap in ranges", listA(), {3, 4}, true, false},
      {"list A's minimap, last first", listA(), {1, 6}, true, true},
      {"an overflow of the added sums alone", many, {550}, false, false},
      {"an overflow within a range", many, {1090}, false, true},
  };
  for (const Case& c : cases) {
    auto add = [&](PathRaster& r, long begin, long end) {
      StrokeOptions o;
      o.begin = begin;
      o.end = end;
      if (c.minimap) {
        r.addMinimapMoves(c.moves, kK1, kView, HiddenSets{}, o, 1, kW + 8, kH + 8);
      } else {
        r.addMoves(c.moves, 1, kK1, kView, HiddenSets{}, o, 1);
      }
    };
    PathRaster whole(kW, kH);
    add(whole, 0, -1);
    std::vector<long> starts{0};
    starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
    std::vector<RasterSums> parts;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      PathRaster part(kW, kH);
      add(part, starts[i], i + 1 < starts.size() ? starts[i + 1] : -1);
      parts.push_back(part.sums());
    }
    if (c.reversed) std::reverse(parts.begin(), parts.end());
    PathRaster joined(kW, kH);
    for (const RasterSums& s : parts) ASSERT_TRUE(joined.addSums(s)) << c.note;
    if (!c.reversed) {
      EXPECT_TRUE(joined.styles() == whole.styles()) << c.note << ": the ids of one raster";
    }
    ASSERT_EQ(joined.styles().size(), whole.styles().size()) << c.note;
    const RasterSums a = whole.sums(), b = joined.sums();
    const std::size_t area = static_cast<std::size_t>(kW) * kH;
    for (std::size_t i = 0; i < a.styles.size(); ++i) {
      const auto at = std::find(b.styles.begin(), b.styles.end(), a.styles[i]);
      ASSERT_NE(at, b.styles.end()) << c.note;
      const std::size_t j = static_cast<std::size_t>(at - b.styles.begin());
      EXPECT_TRUE(std::equal(a.sums.begin() + i * area, a.sums.begin() + (i + 1) * area, b.sums.begin() + j * area))
          << c.note << ": the sums of style " << i;
    }
    EXPECT_EQ(joined.overflowed(), whole.overflowed()) << c.note;
    EXPECT_EQ(whole.overflowed(), c.moves.size() == many.size()) << c.note;
    colourAll(whole);
    colourAll(joined);
    EXPECT_EQ(composeAll(joined), composeAll(whole)) << c.note;
    EXPECT_FALSE(joined.takeChanged().empty()) << c.note;
  }
  // Sums of another size are not added.
  PathRaster small(kW / 2, kH);
  small.addMoves(listA(), 1, kK1, kView, HiddenSets{}, StrokeOptions{}, 1);
  PathRaster r(kW, kH);
  EXPECT_FALSE(r.addSums(small.sums()));
  EXPECT_TRUE(r.styles().empty());
}

}  // namespace
}  // namespace velquor::view
