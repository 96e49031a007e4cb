// The view's fit box: each channel's bounds mapped by its transform onto the
// drawing plane, then joined.
#include "velquor/view/fit_box.h"

#include <algorithm>

namespace velquor::view {

using interpreter::Bounds;
using interpreter::ChannelTransform;

namespace {

Bounds mapped(const Bounds& b, const ChannelTransform& t) {
  Bounds m;
  if (t.xSign >= 0) {
    m.minX = b.minX;
    m.maxX = b.maxX;
  } else {
    m.minX = -b.maxX;
    m.maxX = -b.minX;
  }
  if (t.zSign >= 0) {
    m.minZ = b.minZ + t.zAdd;
    m.maxZ = b.maxZ + t.zAdd;
  } else {
    m.minZ = -b.maxZ + t.zAdd;
    m.maxZ = -b.minZ + t.zAdd;
  }
  return m;
}

}  // namespace

Bounds combinedBounds(const Bounds& k1, const ChannelTransform& t1, const std::optional<Bounds>& k2,
                      const ChannelTransform& t2) {
  Bounds b = mapped(k1, t1);
  if (k2) {
    const Bounds o = mapped(*k2, t2);
    b.minX = std::min(b.minX, o.minX);
    b.maxX = std::max(b.maxX, o.maxX);
    b.minZ = std::min(b.minZ, o.minZ);
    b.maxZ = std::max(b.maxZ, o.maxZ);
  }
  return b;
}

}  // namespace velquor::view
