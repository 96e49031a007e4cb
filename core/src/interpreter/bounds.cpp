// Tools in order of first appearance and the view box of a move list.
#include <algorithm>
#include <cmath>

#include "velquor/interpreter/interpret.h"

namespace velquor {

std::vector<ToolListItem> listTools(const MoveList& moves) {
  std::vector<ToolListItem> out;
  const std::string* last = nullptr;
  for (const Move& m : moves) {
    // Runs of moves share their tool: look the code up only when it changes.
    if (last && *last == m.toolCode) continue;
    last = &m.toolCode;
    if (m.toolCode == "T0000") continue;
    bool seen = false;
    for (const ToolListItem& t : out) {
      if (t.code == m.toolCode) {
        seen = true;
        break;
      }
    }
    if (!seen) out.push_back({m.toolCode, m.toolIndex});
  }
  std::stable_sort(out.begin(), out.end(), [](const ToolListItem& a, const ToolListItem& b) { return a.index < b.index; });
  return out;
}

Bounds computeBounds(const MoveList& moves) {
  double minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
  bool any = false;
  auto take = [&](double x, double z) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  };
  for (const Move& m : moves) {
    if (m.type != MoveType::G1 && m.type != MoveType::G2 && m.type != MoveType::G3) continue;
    any = true;
    take(m.from.x, m.from.z);
    take(m.to.x, m.to.z);
    if (m.center && m.radius && *m.radius != 0) {
      double r = *m.radius;
      take(m.center->x + r, m.center->z + r);
      take(m.center->x - r, m.center->z - r);
    }
  }
  if (!any) return {-5, 40, -40, 10};
  double mX = std::max(0.12 * (maxX - minX), 2.0);
  double mZ = std::max(0.12 * (maxZ - minZ), 5.0);
  return {std::min(0.0, minX - mX), maxX + mX, minZ - mZ, maxZ + mZ};
}

}  // namespace velquor
