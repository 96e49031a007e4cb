// A drawing overlay rasterised in software for the view's overlay layer: a
// drawing of a hundred thousand entities and more costs the browser's canvas
// seconds to stroke (dashed ellipses, one sub-path each), where the core lays
// the same strokes into pixels in a fraction of that. The picture is the
// canvas's: each colour's entities one dashed path of width 1.5 (dashes 4 on,
// 3 off, restarted at each entity, butt ends), stroked at alpha 0.45, the
// colours laid on in the order their first entity comes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velquor/view/raster.h"
#include "velquor/view/transform.h"

namespace velquor::view {

// A drawing's entities as columns: per entity a type (0 LINE, 1 ARC,
// 2 CIRCLE), the index of its layer, and five numbers (LINE x1 y1 x2 y2 -,
// ARC cx cy r startAngle endAngle in degrees, CIRCLE cx cy r).
struct OverlayEntities {
  std::span<const std::uint8_t> types;
  std::span<const std::int32_t> layers;
  std::span<const double> values;
};

// Where the drawing lies on the lathe plane: drawing point `zero` goes to
// the offsets; mirrors, scale and diameter mode in between.
struct OverlayPlacement {
  double zeroX = 0, zeroY = 0;
  double offsetZ = 0, offsetX = 0;
  bool mirrorZ = false, mirrorX = false;
  double scale = 1;
  bool diameterMode = false;
};

// A transparent picture of w × h pixels that overlays are drawn onto, one
// after another, each over the last.
class OverlayImage {
 public:
  OverlayImage(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Transparent again.
  void clear();

  // Draws the entities whose layer has a colour: layerRgb[layer index] is
  // 0xRRGGBB, or negative for a layer not drawn (an index outside the list
  // is not drawn either). `view` maps the lathe plane to the pixels. An
  // entity whose numbers are not finite on screen is left out.
  void draw(const OverlayEntities& entities, std::span<const std::int32_t> layerRgb, const OverlayPlacement& placement,
            const ViewTransform& view);

  // The box of every pixel drawn since `clear` (empty when none was).
  RasterRect box() const { return box_; }

  // Rows of straight RGBA bytes, width() · height() · 4 of them.
  const std::uint8_t* pixels() const { return pixels_.data(); }

 private:
  struct Path;
  void cover(float ax, float ay, float bx, float by, bool capA, bool capB);
  void layOn(std::uint32_t rgb);

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  // One colour's coverage while its path is stroked, 0..255, and its box.
  std::vector<std::uint8_t> coverage_;
  RasterRect covered_;
  RasterRect box_;
};

}  // namespace velquor::view
