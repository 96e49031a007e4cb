// Background grid of the lathe view: its steps, lines and labels.
#include <cmath>

#include "velquor/base/jsnum.h"
#include "velquor/view/transform.h"

namespace velquor::view {

using base::jsToFixed;

GridSteps gridSteps(double scale) {
  static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
  const double r = 60 / scale;
  double coarse = 500;
  for (double s : kSteps) {
    if (s >= r) {
      coarse = s;
      break;
    }
  }
  return {coarse, coarse / 5};
}

namespace {

// Multiples k·step from the first at or above `lo` up to `hi` inclusive, or
// nothing when they would lie closer than two pixels apart on `size` pixels.
std::vector<double> multiples(double lo, double hi, double step, double size) {
  std::vector<double> out;
  if (!(step > 0)) return out;
  const double k0 = std::ceil(lo / step);
  const double k1 = std::floor(hi / step);
  if (!std::isfinite(k0) || !std::isfinite(k1) || k1 < k0) return out;
  if (k1 - k0 + 1 > size / 2) return out;
  for (double k = k0; k * step <= hi; k += 1) out.push_back(k * step);
  return out;
}

}  // namespace

GridLines gridLines(const ViewTransform& t, double w, double h, double step) {
  GridLines g;
  if (!(t.scale > 0) || !std::isfinite(t.scale)) return g;
  g.zs = multiples((0 - t.tx) / t.scale, (w - t.tx) / t.scale, step, w);
  g.xs = multiples((t.ty - h) / t.scale, t.ty / t.scale, step, h);
  return g;
}

std::string formatGridValue(double v) {
  const double a = std::fabs(v);
  return jsToFixed(v, a >= 100 ? 0 : a >= 10 ? 1 : 2);
}

GridLabels gridLabels(const ViewTransform& t, double w, double h) {
  const double step = gridSteps(t.scale).coarse;
  const GridLines lines = gridLines(t, w, h, step);
  GridLabels out;
  for (double z : lines.zs) out.z.push_back({formatGridValue(z), z, toScreen(z, 0, t).px});
  for (double x : lines.xs) {
    if (std::fabs(x) < 0.1 * step) continue;
    out.x.push_back({"Ø" + formatGridValue(2 * x), x, toScreen(0, x, t).py});
  }
  return out;
}

std::optional<double> centreLineRow(const ViewTransform& t, double h) {
  const double py = toScreen(0, 0, t).py;
  if (py > 0 && py < h) return py;
  return std::nullopt;
}

}  // namespace velquor::view
