// Contour chains picked from a drawing overlay, entity by entity.
#include <cmath>
#include <numbers>

#include "velquor/drawing/contour.h"

namespace velquor::drawing {
namespace {

// Builds a contour chain by toggling drawing entities one at a time. entityToElement maps a line
// or arc through the overlay into lathe coordinates, and extendChain tries the result in both
// directions against the two ends of the chain. Entities that cannot be converted, or whose mapped
// points are not finite, leave the chain as it was.
bool finite(ContourPoint p) { return std::isfinite(p.z) && std::isfinite(p.x); }

ContourPoint mapped(double x, double y, const DxfOverlay& o) {
  const view::DxfLathePoint p = dxfToLathe(x, y, o);
  return {p.z, p.x};
}

double gap(ContourPoint a, ContourPoint b) { return std::hypot(a.z - b.z, a.x - b.x); }

}  // namespace

std::optional<ContourElement> entityToElement(int entityIndex, const DxfOverlay& overlay, bool reversed) {
  if (!overlay.dxf || entityIndex < 0 || static_cast<std::size_t>(entityIndex) >= overlay.dxf->entities.size())
    return std::nullopt;
  const DxfEntity& d = overlay.dxf->entities[static_cast<std::size_t>(entityIndex)];
  ContourElement e;
  e.entityIndex = entityIndex;
  if (d.type == DxfEntityType::Line) {
    e.type = ElementType::Line;
    e.start = mapped(d.x1, d.y1, overlay);
    e.end = mapped(d.x2, d.y2, overlay);
  } else if (d.type == DxfEntityType::Arc) {
    // An arc that closes on itself is a circle: its sweep would be 0 or a
    // full turn as rounding falls, so it is refused like one.
    const double turn = std::fmod(d.endAngle - d.startAngle, 360.0);
    // Also refuses NaN, since the comparison is negated. From 350° to 10° the remainder is −340,
    // which passes.
    if (!(std::fabs(turn) > 1e-9 && std::fabs(turn) < 360 - 1e-9)) return std::nullopt;
    const double a0 = d.startAngle * std::numbers::pi / 180, a1 = d.endAngle * std::numbers::pi / 180;
    e.type = ElementType::Arc;
    e.center = mapped(d.cx, d.cy, overlay);
    e.start = mapped(d.cx + d.r * std::cos(a0), d.cy + d.r * std::sin(a0), overlay);
    e.end = mapped(d.cx + d.r * std::cos(a1), d.cy + d.r * std::sin(a1), overlay);
    e.radius = d.r * overlay.scale;
    // Mirroring one axis reverses the sense of rotation; mirroring both or neither keeps it.
    e.acw = overlay.mirrorZ == overlay.mirrorX;
    if (!finite(e.center) || !std::isfinite(e.radius)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!finite(e.start) || !finite(e.end)) return std::nullopt;
  if (reversed) {
    std::swap(e.start, e.end);
    // Swapping the ends alone would describe the complementary arc, so the direction flips with
    // them.
    e.acw = !e.acw;
  }
  return e;
}

// The flag is true only when the entity was added. Picking one already in the chain removes it and
// leaves the others untouched.
ChainExtension extendChain(const ContourChain& chain, int entityIndex, const DxfOverlay& overlay, double tolerance) {
  const auto fwd = entityToElement(entityIndex, overlay, false);
  const auto rev = entityToElement(entityIndex, overlay, true);
  if (!fwd || !rev) return {chain, false};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].entityIndex == entityIndex) {
      ContourChain out = chain;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
      return {out, false};
    }
  }
  if (chain.empty()) return {{*fwd}, true};
  const ContourPoint last = chain.back().end, first = chain.front().start;
  ContourChain out = chain;
  // Appending is tried before prepending, and the drawn direction before the reversed one, so an
  // entity that would close the contour goes at the end. If the chain ends at (−20, 10), a line
  // drawn from (−20, 25) to (−20, 10) is appended reversed.
  if (gap(fwd->start, last) <= tolerance) {
    out.push_back(*fwd);
  } else if (gap(rev->start, last) <= tolerance) {
    out.push_back(*rev);
  } else if (gap(fwd->end, first) <= tolerance) {
    out.insert(out.begin(), *fwd);
  } else if (gap(rev->end, first) <= tolerance) {
    out.insert(out.begin(), *rev);
  } else {
    return {chain, false};
  }
  return {out, true};
}

}  // namespace velquor::drawing
