// Arc geometry shared by the move information and the path lengths.
#include "detail.h"

#include <cmath>
#include <numbers>

namespace velquor::playback::detail {

using interpreter::LathePoint;
using interpreter::Move;

double arcSweep(const Move& m) {
  const LathePoint c = *m.center;
  const double a0 = std::atan2(m.from.x - c.x, m.from.z - c.z);
  const double a1 = std::atan2(m.to.x - c.x, m.to.z - c.z);
  double sweep = m.clockwise ? a0 - a1 : a1 - a0;
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  return sweep;
}

}  // namespace velquor::playback::detail
