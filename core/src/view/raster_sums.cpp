// A raster's sums handed out and added to another's, for moves rasterised
// in ranges on several threads.
#include <algorithm>

#include "velquor/view/raster.h"

namespace velquor::view {

namespace {

// Calls fn(x0, x1, sums) for each run of row y lying in one tile: `row`
// gives a tile's row from its first column, so the columns of one tile are
// those that give the same pointer.
template <class Row, class Fn>
void eachRun(int width, int y, Row row, Fn fn) {
  for (int x = 0; x < width;) {
    std::uint16_t* p = row(x, y);
    int x1 = x + 1;
    while (x1 < width && row(x1, y) == p) ++x1;
    fn(x, x1, p);
    x = x1;
  }
}

}  // namespace

RasterSums PathRaster::sums() {
  RasterSums out;
  out.width = width_;
  out.height = height_;
  out.styles = styles_;
  out.overflowed = overflowed_;
  const std::size_t area = static_cast<std::size_t>(width_) * height_;
  out.sums.assign(area * styles_.size(), 0);
  for (std::size_t id = 0; id < styles_.size(); ++id) {
    std::uint16_t* to = out.sums.data() + id * area;
    for (int y = 0; y < height_; ++y) {
      eachRun(width_, y, [&](int x, int yy) { return row(id, x, yy); }, [&](int x0, int x1, const std::uint16_t* p) {
        std::copy(p, p + (x1 - x0), to + static_cast<std::size_t>(y) * width_ + x0);
      });
    }
  }
  return out;
}

bool PathRaster::addSums(const RasterSums& s) {
  const std::size_t area = static_cast<std::size_t>(width_) * height_;
  if (s.width != width_ || s.height != height_ || s.sums.size() != area * s.styles.size()) return false;
  int bx0 = width_, by0 = height_, bx1 = 0, by1 = 0;
  for (std::size_t from = 0; from < s.styles.size(); ++from) {
    const std::uint16_t* add = s.sums.data() + from * area;
    if (std::all_of(add, add + area, [](std::uint16_t v) { return v == 0; })) {
      // A style without pixels still takes its id and its place in the order.
      styleId(s.styles[from]);
      continue;
    }
    const std::size_t id = styleId(s.styles[from]);
    for (int y = 0; y < height_; ++y) {
      const std::uint16_t* line = add + static_cast<std::size_t>(y) * width_;
      if (std::all_of(line, line + width_, [](std::uint16_t v) { return v == 0; })) continue;
      eachRun(width_, y, [&](int x, int yy) { return row(id, x, yy); }, [&](int x0, int x1, std::uint16_t* p) {
        for (int x = x0; x < x1; ++x) {
          const unsigned v = line[x];
          if (!v) continue;
          const unsigned sum = p[x - x0] + v;
          if (sum > 0xffff) overflowed_ = true;
          p[x - x0] = static_cast<std::uint16_t>(std::min(sum, 0xffffu));
          bx0 = std::min(bx0, x), bx1 = std::max(bx1, x + 1);
          by0 = std::min(by0, y), by1 = std::max(by1, y + 1);
        }
      });
    }
  }
  if (s.overflowed) overflowed_ = true;
  if (bx0 < bx1) touch(bx0, by0, bx1, by1);
  return true;
}

}  // namespace velquor::view
