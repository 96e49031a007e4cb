// Test contours written as their corner points: a chain of straight elements
// from each point to the next, in drawing coordinates (z, x).
#pragma once

#include <cstddef>
#include <vector>

#include "velquor/drawing/contour.h"

namespace camtest {

struct Pt {
  double z, x;
};

inline velquor::drawing::ContourChain polyline(const std::vector<Pt>& pts) {
  velquor::drawing::ContourChain c;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    velquor::drawing::ContourElement e;
    e.entityIndex = static_cast<int>(i - 1);
    e.start = {pts[i - 1].z, pts[i - 1].x};
    e.end = {pts[i].z, pts[i].x};
    c.push_back(e);
  }
  return c;
}

}  // namespace camtest
