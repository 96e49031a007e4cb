// Tools in order of first appearance and the view box of a move list.
#include <algorithm>
#include <cmath>
#include <utility>

#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {

void ToolListBuilder::add(const MoveList& moves, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const Move& m = moves[i];
    // Runs of moves share their tool: look the code up only when it changes.
    if (last_ && *last_ == m.toolCode) continue;
    last_ = m.toolCode;
    if (m.toolCode == "T0000") continue;
    bool seen = false;
    for (const ToolListItem& t : out_) {
      if (t.code == m.toolCode) {
        seen = true;
        break;
      }
    }
    if (!seen) out_.push_back({m.toolCode, m.toolIndex});
  }
}

std::vector<ToolListItem> ToolListBuilder::finish() {
  std::stable_sort(out_.begin(), out_.end(), [](const ToolListItem& a, const ToolListItem& b) { return a.index < b.index; });
  last_.reset();
  return std::exchange(out_, {});
}

std::vector<ToolListItem> listTools(const MoveList& moves) {
  ToolListBuilder b;
  b.add(moves, 0, moves.size());
  return b.finish();
}

void BoundsBuilder::add(const MoveList& moves, std::size_t from, std::size_t to) {
  // A side and the points on it: a point beyond it starts a new count.
  auto side = [](double v, double& edge, std::size_t& on, bool below) {
    if (below ? v < edge : v > edge) {
      edge = v;
      on = 1;
    } else if (v == edge) {
      ++on;
    }
  };
  auto take = [&](double x, double z) {
    side(x, minX_, onMinX_, true);
    side(x, maxX_, onMaxX_, false);
    side(z, minZ_, onMinZ_, true);
    side(z, maxZ_, onMaxZ_, false);
  };
  for (std::size_t i = from; i < to; ++i) {
    const Move& m = moves[i];
    if (m.type != MoveType::G1 && m.type != MoveType::G2 && m.type != MoveType::G3) continue;
    any_ = true;
    take(m.from.x, m.from.z);
    take(m.to.x, m.to.z);
    if (m.center && m.radius && *m.radius != 0) {
      double r = *m.radius;
      take(m.center->x + r, m.center->z + r);
      take(m.center->x - r, m.center->z - r);
    }
  }
}

bool BoundsBuilder::drop(const MoveList& moves, std::size_t from, std::size_t to) {
  bool kept = true;
  auto give = [&](double x, double z) {
    if (x == minX_) kept = --onMinX_ > 0 && kept;
    if (x == maxX_) kept = --onMaxX_ > 0 && kept;
    if (z == minZ_) kept = --onMinZ_ > 0 && kept;
    if (z == maxZ_) kept = --onMaxZ_ > 0 && kept;
  };
  for (std::size_t i = from; i < to && kept; ++i) {
    const Move& m = moves[i];
    if (m.type != MoveType::G1 && m.type != MoveType::G2 && m.type != MoveType::G3) continue;
    give(m.from.x, m.from.z);
    give(m.to.x, m.to.z);
    if (m.center && m.radius && *m.radius != 0) {
      const double r = *m.radius;
      give(m.center->x + r, m.center->z + r);
      give(m.center->x - r, m.center->z - r);
    }
  }
  return kept;
}

Bounds BoundsBuilder::finish() const {
  if (!any_) return {-5, 40, -40, 10};
  double mX = std::max(0.12 * (maxX_ - minX_), 2.0);
  double mZ = std::max(0.12 * (maxZ_ - minZ_), 5.0);
  return {std::min(0.0, minX_ - mX), maxX_ + mX, minZ_ - mZ, maxZ_ + mZ};
}

Bounds computeBounds(const MoveList& moves) {
  BoundsBuilder b;
  b.add(moves, 0, moves.size());
  return b.finish();
}

}  // namespace velquor::interpreter
