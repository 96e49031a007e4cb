// The lathe view's mapping between plane millimetres and canvas pixels: the
// view transform, zooming, the fit boxes, the minimap and the background grid.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velquor/interpreter/move.h"
#include "velquor/view/dxf_source.h"
#include "velquor/view/path.h"

namespace velquor::view {

// scale in pixels per mm; a plane point (z, x) lies at (z·scale + tx, −x·scale + ty).
struct ViewTransform {
  double scale = 10;
  double tx = 0;
  double ty = 0;
  friend bool operator==(const ViewTransform&, const ViewTransform&) = default;
};

ScreenPoint toScreen(double z, double x, const ViewTransform& t);
inline ScreenPoint toScreen(DrawnPoint p, const ViewTransform& t) { return toScreen(p.z, p.x, t); }
DrawnPoint toWorld(double px, double py, const ViewTransform& t);

constexpr double kFitMargin = 60;
constexpr double kZoomMin = 0.5;
constexpr double kZoomMax = 3000;
constexpr double kWheelFactor = 1.12;

// Centres the box in a w × h canvas. An extent of 0 counts as 1 mm, and the
// usable size (w or h less both margins) never drops below 1 px, so a tiny
// canvas still gets a positive scale.
ViewTransform fitView(double minZ, double maxZ, double minX, double maxX, double w, double h,
                      double margin = kFitMargin);

// Scales about the pixel (cx, cy), keeping the plane point under it in place.
ViewTransform zoomAt(const ViewTransform& t, double cx, double cy, double factor, double min = kZoomMin,
                     double max = kZoomMax);

// "1×" at the start scale: scale/10, whole from 10 up, one decimal from 1, two below.
std::string zoomLabel(double scale);

// Centres the view on a drawn point at unchanged scale.
ViewTransform centreOn(const ViewTransform& t, double z, double x, double w, double h);

struct FitBox {
  double minZ = 0;
  double maxZ = 0;
  double minX = 0;
  double maxX = 0;
  friend bool operator==(const FitBox&, const FitBox&) = default;
};

// Box of the moves in drawn coordinates (arcs by their whole circle), widened
// by max(12 %, 2 mm) in X and max(12 %, 5 mm) in Z; none for an empty list.
std::optional<FitBox> channelFitBox(std::span<const PathMove> moves, const ChannelTransform& t = {});
// The same over the moves of type G1, G2 and G3 only (the K1 and K2 fits).
std::optional<FitBox> cuttingFitBox(std::span<const PathMove> moves, const ChannelTransform& t);
// Union of both channels' cutting boxes, each widened on its own.
std::optional<FitBox> workpieceFitBox(std::span<const PathMove> moves1, const ChannelTransform& t1,
                                      std::span<const PathMove> moves2, const ChannelTransform& t2);
// Overlay fit: the mapped ends of every visible LINE and the square corners of
// every ARC and CIRCLE, joined with the finite sides of `bounds`; none
// without a single overlay point.
std::optional<FitBox> dxfFitBox(std::span<const DxfSnapSource* const> overlays, const FitBox& bounds);
ViewTransform fitBox(const FitBox& box, double w, double h, double margin = kFitMargin);

// The minimap: 140 × 80 px, its top-left corner 148 px left of the right edge
// and 88 px above the bottom; the bounds fitted into it with margin 6.
constexpr double kMinimapW = 140;
constexpr double kMinimapH = 80;
ScreenPoint minimapOrigin(double w, double h);
ViewTransform minimapTransform(const FitBox& bounds);
// The same transform placed on the canvas (for drawing).
ViewTransform minimapCanvasTransform(const FitBox& bounds, double w, double h);
bool insideMinimap(double px, double py, double w, double h);
// A click inside the minimap centres the view on the point under it.
std::optional<ViewTransform> minimapClick(const FitBox& bounds, const ViewTransform& view, double w, double h,
                                          double px, double py);

// Grid steps in mm: coarse is the first of 0.1 … 500 that spans at least 60 px.
struct GridSteps {
  double coarse = 0;
  double fine = 0;
};
GridSteps gridSteps(double scale);

// Plane values of the grid lines of one step inside the canvas. A direction
// whose lines would come closer than two pixels apart is left empty: a far-off
// coordinate fits to a scale at which the coarsest step is below a pixel.
struct GridLines {
  std::vector<double> zs;  // vertical lines
  std::vector<double> xs;  // horizontal lines (radius)
};
GridLines gridLines(const ViewTransform& t, double w, double h, double step);

// |v| ≥ 100 no decimals, ≥ 10 one, else two.
std::string formatGridValue(double v);
struct GridLabel {
  std::string text;
  double value = 0;  // plane value of the line
  double pixel = 0;  // px of a vertical line or py of a horizontal one
};
struct GridLabels {
  std::vector<GridLabel> z;  // under every vertical coarse line
  std::vector<GridLabel> x;  // "Ø" and the diameter, beside every horizontal coarse line but x = 0
};
GridLabels gridLabels(const ViewTransform& t, double w, double h);

// Pixel row of x = 0 when it lies strictly inside the canvas.
std::optional<double> centreLineRow(const ViewTransform& t, double h);

}  // namespace velquor::view
