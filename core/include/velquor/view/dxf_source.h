// The part of a drawing overlay the view fits to and snaps on: its placement
// on the lathe plane and the entities of its visible layers.
#pragma once

#include <vector>

namespace velquor::view {

struct DxfPlacement {
  double zeroX = 0;  // drawing point that maps to the lathe origin
  double zeroY = 0;
  double offsetZ = 0;
  double offsetX = 0;  // radius
  bool mirrorZ = false;
  bool mirrorX = false;
  double scale = 1;  // drawing units to mm
  bool diameterMode = false;
};

enum class DxfShapeKind { Line, Arc, Circle };

// One entity in drawing units; `entityIndex` is its position in the document.
struct DxfShape {
  DxfShapeKind kind = DxfShapeKind::Line;
  int entityIndex = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;                        // LINE
  double cx = 0, cy = 0, r = 0, startAngle = 0, endAngle = 360;  // ARC, CIRCLE (degrees)
};

// An overlay reduced to its visible entities, in document order.
struct DxfSnapSource {
  DxfPlacement placement;
  std::vector<DxfShape> shapes;
};

struct DxfLathePoint {
  double z = 0;
  double x = 0;  // radius
};
namespace detail {
// The overlay's mapping from drawing units to the lathe plane, kept here so
// the view does not depend on the drawing module.
DxfLathePoint dxfToLathe(double x, double y, const DxfPlacement& p);
}  // namespace detail

}  // namespace velquor::view
