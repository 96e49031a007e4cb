// Part drawings: the ASCII DXF reader, the per-channel overlay that places a
// drawing on the lathe plane, the colour table and the tool path writer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move.h"
#include "velquor/view/dxf_source.h"

namespace velquor::drawing {

struct DxfLayer {
  std::string name;  // as read from the layer table
  int aciColor = 7;  // never 0
};

enum class DxfEntityType { Line, Arc, Circle };
std::string_view dxfEntityTypeName(DxfEntityType t);  // "LINE", "ARC", "CIRCLE"

// One LINE, ARC or CIRCLE in drawing units. Only the fields of its type carry
// meaning; a value that did not read as a finite number is NaN.
struct DxfEntity {
  DxfEntityType type = DxfEntityType::Line;
  std::string layer = "0";
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;                        // LINE
  double cx = 0, cy = 0, r = 0, startAngle = 0, endAngle = 360;  // ARC, CIRCLE (degrees, CCW)
};

// A drawing as read; never changed afterwards. An entity's position in
// `entities` is its identity (snap results, contour picking).
struct DxfDocument {
  std::string filename = "overlay.dxf";
  std::vector<DxfLayer> layers;     // always holds "0"
  std::vector<DxfEntity> entities;  // file order
};

struct DxfPoint {
  double x = 0;
  double y = 0;
};

// One channel's placement of a drawing on the lathe plane.
struct DxfOverlay {
  std::shared_ptr<const DxfDocument> dxf;
  DxfPoint zeroPoint;
  double offsetZ = 0;  // mm
  double offsetX = 0;  // mm, radius
  bool mirrorZ = false;
  bool mirrorX = false;
  double scale = 1;
  bool diameterMode = false;
  std::vector<std::string> visibleLayers;
};

// The text shown for a binary DXF, which the reader does not read.
inline constexpr std::string_view kBinaryDxfError =
    "Binary DXF is not supported: save the drawing as ASCII DXF.";

// True when the text is a binary DXF, which the reader does not read.
bool isBinaryDxf(std::string_view text);

// Never throws: unreadable input gives layer "0" only and no entities.
DxfDocument parseDxf(std::string_view text, std::string_view filename = "overlay.dxf");

// AutoCAD Colour Index to a CSS colour ("#888888" for indices off the table).
std::string aciToHex(int aci);

view::DxfPlacement placementOf(const DxfOverlay& o);
view::DxfLathePoint dxfToLathe(double x, double y, const DxfOverlay& o);

// True when `layer` is one of `visible` (exact, case included).
bool layerVisible(std::span<const std::string> visible, std::string_view layer);

// The entities of the visible layers in the view's form, in document order.
view::DxfSnapSource snapSource(const DxfDocument& doc, const view::DxfPlacement& placement,
                               std::span<const std::string> visibleLayers);

struct ToolpathDxfOptions {
  bool splitByTool = false;
  bool diameterMode = false;
};

// The tool paths of both channels as an R12 DXF drawing. The K1 transform's
// zAdd is not applied.
std::string buildToolpathDxf(std::span<const interpreter::Move> k1, std::span<const interpreter::Move> k2, const ToolpathDxfOptions& options,
                             const interpreter::ChannelTransform& t1 = {}, const interpreter::ChannelTransform& t2 = {});

}  // namespace velquor::drawing
