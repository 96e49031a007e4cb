// The stroke visits of strokes.h for a caller that paints only a part of the
// canvas (the path raster within its clip): moves whose pixel box, widened by
// `reach`, misses that part are left out before their points are worked out.
#pragma once

#include <span>

#include "velquor/view/strokes.h"

namespace velquor::view::detail {

// Pixels x0 <= x < x1, y0 <= y < y1, and how far beyond its points a stroke
// may change pixels (half its width, its arrow head, the rounding of its
// pixel bounds). A box within `reach` of the part's edge still counts, and so
// does one whose float points may round that far.
struct StrokePart {
  double x0, y0, x1, y1;
  double reach;
};

void visitMoveStrokesWithin(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                            const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                            const StrokeOptions& options, const StrokePart& part, StrokeVisitor& visitor);
void visitMinimapStrokesWithin(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, const StrokeOptions& options,
                               const StrokePart& part, StrokeVisitor& visitor);

}  // namespace velquor::view::detail
