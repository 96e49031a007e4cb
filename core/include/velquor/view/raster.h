// The tool paths rasterised in software for the view's path layer. Each
// stroke style keeps the sum of its strokes' pixel coverage, and a pixel's
// colour is those sums laid on in a fixed order of the styles. A move's
// strokes can so be taken away as exactly as they were added: an edit or a
// playback step repaints only the pixels of the moves it changed, and the
// result is, to the last level, the picture painted whole. The canvas's own
// rasteriser costs a long program seconds for any region, since thousands of
// long strokes cross every part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "velquor/view/strokes.h"

namespace velquor::view {

// Whole pixels x0 <= x < x1, y0 <= y < y1.
struct RasterRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const RasterRect&, const RasterRect&) = default;
};

// A stroke style of the raster; `arrow` marks the filled arrow heads at the
// ends of a channel's reference legs (role RefLeg).
struct RasterStyle {
  StrokeStyle style;
  bool arrow = false;
  friend bool operator==(const RasterStyle&, const RasterStyle&) = default;
};

// The dash pattern (on, off) of a stroke dash, in pixels; {0, 0} when solid.
struct DashPattern {
  float on = 0, off = 0;
};
DashPattern dashPattern(StrokeDash d);

// Every style's sums of a raster, for another raster of the same size (in
// another instance of the core, on another thread) to add: integer sums add
// in any order, so moves rasterised in ranges on several threads and added
// give the sums of one raster that took them all.
struct RasterSums {
  int width = 0, height = 0;
  std::vector<RasterStyle> styles;  // by id
  std::vector<std::uint16_t> sums;  // per style its rows, width × height each
  bool overflowed = false;
};

class PathRaster {
 public:
  PathRaster(int width, int height);
  ~PathRaster();
  PathRaster(const PathRaster&) = delete;
  PathRaster& operator=(const PathRaster&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Adds (sign > 0) or takes away (sign < 0) the strokes buildStrokes paints
  // for moves [options.begin, options.end) with these arguments, in the
  // raster's pixels (w and h are its size). Taking away strokes that were
  // never added leaves the sums wrong: callers take away what they added,
  // with the arguments they added it with.
  void addMoves(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
                const HiddenSets& hidden, const StrokeOptions& options, int sign);

  // The same for the minimap's strokes (visitMinimapStrokes), of a canvas
  // of canvasW × canvasH whose minimap box is the raster.
  void addMinimapMoves(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                       const HiddenSets& hidden, const StrokeOptions& options, int sign, double canvasW,
                       double canvasH);

  // Everything empty again (the clip the whole raster).
  void clear();

  // Strokes added or taken away from now on change only the pixels within
  // `rect` (clamped to the raster); each pixel gets what it gets without a
  // clip, so clips that together cover the raster once each, one after the
  // other, leave the sums of the strokes added without one.
  void setClip(RasterRect rect);

  // The styles seen so far, by id (ids never change until `clear`).
  const std::vector<RasterStyle>& styles() const { return styles_; }
  // The colour a style is laid on in (straight RGBA); a style without one is
  // not painted.
  void setColour(std::size_t id, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

  // The box of the pixels whose sums changed since the last call (empty when
  // none did), and forgets it.
  RasterRect takeChanged();
  // The same as rects, at most one per row of tiles, together holding every
  // changed pixel (a long slanted stroke changes a small part of its box),
  // and forgets them with the box.
  std::vector<RasterRect> takeChangedRects();

  // The pixels within `rect` (clamped to the raster) as an image's rows of
  // straight RGBA bytes, transparent where nothing is drawn, into `out`
  // (4 · the clamped rect's area bytes).
  void compose(RasterRect rect, std::uint8_t* out) const;

  // True once a sum ran past what it can hold (more than about a thousand
  // strokes of one style over one pixel); the picture may then be wrong
  // until `clear`.
  bool overflowed() const { return overflowed_; }

  // The sums of every style (this makes the tiles of every style).
  RasterSums sums();
  // Adds the sums of `s`, styles matched by their equality and those not
  // seen yet taken in `s`'s order of ids, so that ranges of moves
  // rasterised apart, added in the order of the moves, give the ids, the
  // sums and the picture of one raster. A sum running past what it can
  // hold stays at the most and sets `overflowed`, as adding strokes does.
  // False (nothing added) when `s` is of another size.
  bool addSums(const RasterSums& s);

 private:
  struct Tiles;
  struct Visitor;
  std::size_t styleId(const RasterStyle& s);
  void coverSegment(std::size_t style, float ax, float ay, float bx, float by, float halfWidth, DashPattern dash,
                    float dashStart, int sign);
  void coverArrow(std::size_t style, float tipX, float tipY, int sign);
  void touch(int x0, int y0, int x1, int y1);
  // Pixels x0 .. x1-1 of row y changed, without the box (touchBox).
  void touchRow(int y, int x0, int x1);
  void touchBox(int x0, int y0, int x1, int y1);
  std::uint16_t* row(std::size_t style, int x, int y);

  int width_;
  int height_;
  int tilesX_;
  int tilesY_;
  std::vector<RasterStyle> styles_;
  std::vector<std::uint32_t> colours_;  // RGBA packed, 0 alpha: not painted
  std::vector<std::unique_ptr<Tiles>> tiles_;  // per style
  std::vector<std::size_t> order_;             // style ids in painting order
  RasterRect changed_;
  RasterRect clip_;
  // Per row of tiles the columns changed (x0 >= x1: none).
  std::vector<std::pair<int, int>> changedRows_;
  bool overflowed_ = false;
};

}  // namespace velquor::view
