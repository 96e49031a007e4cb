#pragma once

#include "velquor/drawing/contour.h"

namespace velquor::cam {
// An arc hollow towards the tool: its middle lies below its centre on the
// outside, above it in a bore.
bool concaveArc(const drawing::ContourElement& e, bool isID);
}  // namespace velquor::cam
