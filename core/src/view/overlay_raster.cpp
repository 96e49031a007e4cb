// The overlay layer rasterised in software: each entity one sub-path, arcs
// flattened to within a fifth of a pixel, dashes laid along the sub-path,
// coverage from the distance of a pixel's centre to the stroke. A colour's
// coverage is the most any of its strokes gives a pixel (a path's stroke is
// the union of its pieces), laid on at the stroke's alpha over what the
// colours before it left.
#include "velquor/view/overlay_raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velquor::view {

namespace {

constexpr float kHalfWidth = 0.75f;
// Coverage falls from full to none over a pixel's width about the stroke's edge.
constexpr float kReach = kHalfWidth + 0.5f;
constexpr float kDashOn = 4.0f;
constexpr float kDashPeriod = 7.0f;
constexpr float kAlpha = 0.45f;
// The most a flattened arc's chord lies off the curve, in pixels.
constexpr double kFlatness = 0.2;
// An ellipse larger than this many pictures across is flattened only where
// it passes the picture (a drawing zoomed far in).
constexpr double kLargeArc = 4;
constexpr double kTwoPi = 2 * std::numbers::pi;

inline float clamp01(float v) { return v <= 0 ? 0.0f : (v >= 1 ? 1.0f : v); }

// The sweep the canvas's ellipse() runs from `start`: a whole turn at most;
// otherwise to `end` in the direction asked, the angles taken modulo a turn.
double sweepOf(double start, double end, bool anticlockwise) {
  if (!anticlockwise && end - start >= kTwoPi) return kTwoPi;
  if (anticlockwise && start - end >= kTwoPi) return -kTwoPi;
  if (!anticlockwise && start > end) return kTwoPi - std::fmod(start - end, kTwoPi);
  if (anticlockwise && start < end) return -(kTwoPi - std::fmod(end - start, kTwoPi));
  return end - start;
}

}  // namespace

// One sub-path being stroked: the dashes run on from piece to piece; a
// piece's end is butt-ended where a dash ends there, and rounded where the
// dash goes on into the next piece (so no seam shows at the joint).
struct OverlayImage::Path {
  OverlayImage& image;
  double x = 0, y = 0;
  double dash = 0;  // distance into the dash period

  // Moves on to (nx, ny) without drawing, as if `len` of the path had been drawn.
  void skip(double nx, double ny, double len) {
    dash = std::fmod(dash + len, double{kDashPeriod});
    x = nx;
    y = ny;
  }

  void to(double nx, double ny) {
    const double dx = nx - x, dy = ny - y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double start = dash;
    // Only the part within reach of the picture is walked (a line of a
    // drawing zoomed far in runs millions of pixels past it); the dashes
    // before it are skipped by their length.
    double t0 = 0, t1 = 1;
    const double W = image.width_, H = image.height_;
    const auto clip = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
      return t0 <= t1;
    };
    if (len > 0 && clip(-dx, x + kReach) && clip(dx, W + kReach - x) && clip(-dy, y + kReach) && clip(dy, H + kReach - y)) {
      double done = t0 * len;
      const double end = t1 * len;
      double d = std::fmod(start + done, double{kDashPeriod});
      while (done < end) {
        const bool on = d < kDashOn;
        const double left = (on ? kDashOn : kDashPeriod) - d;
        const double step = std::min(left, end - done);
        if (on) {
          const double a = done / len, b = (done + step) / len;
          image.cover(static_cast<float>(x + dx * a), static_cast<float>(y + dy * a), static_cast<float>(x + dx * b),
                      static_cast<float>(y + dy * b), d == 0, step == left);
        }
        done += step;
        d += step;
        if (step == left) d = on ? kDashOn : 0;
      }
    }
    dash = std::fmod(start + len, double{kDashPeriod});
    x = nx;
    y = ny;
  }
};

OverlayImage::OverlayImage(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0),
      coverage_(static_cast<std::size_t>(width_) * height_, 0) {}

void OverlayImage::clear() {
  for (int y = box_.y0; y < box_.y1; ++y) {
    std::uint8_t* row = &pixels_[(static_cast<std::size_t>(y) * width_ + box_.x0) * 4];
    std::fill(row, row + static_cast<std::size_t>(box_.x1 - box_.x0) * 4, std::uint8_t{0});
  }
  box_ = {};
}

void OverlayImage::cover(float ax, float ay, float bx, float by, bool capA, bool capB) {
  const float dx = bx - ax, dy = by - ay;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 1e-6f)) return;
  const float lo = std::min(ay, by) - kReach, hi = std::max(ay, by) + kReach;
  const float left = std::min(ax, bx) - kReach, right = std::max(ax, bx) + kReach;
  if (hi < 0 || lo > static_cast<float>(height_) || right < 0 || left > static_cast<float>(width_)) return;
  const float ux = dx / len, uy = dy / len;
  const int y0 = std::max(0, static_cast<int>(std::ceil(lo - 0.5f)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::floor(hi - 0.5f)));
  const bool level = std::abs(uy) < 1e-4f;
  // Within kReach of the line through the piece: |(x - ax)·uy - (py - ay)·ux| <= kReach.
  const float slope = level ? 0.0f : ux / uy;
  const float band = level ? 0.0f : kReach / std::abs(uy);
  int bx0 = width_, bx1 = -1, by0 = height_, by1 = -1;
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    float xl = left, xr = right;
    if (!level) {
      const float c = ax + (py - ay) * slope;
      xl = std::max(xl, c - band);
      xr = std::min(xr, c + band);
    }
    // The pixels whose centres lie in [xl, xr] (one more at an end exactly
    // at the reach gets no coverage): rounded by truncation, as both are
    // clamped to the picture first.
    xl = std::max(xl, 0.0f);
    xr = std::min(xr, static_cast<float>(width_));
    if (xr < xl) continue;
    const int x0 = static_cast<int>(xl + 0.5f);
    const int x1 = static_cast<int>(xr + 0.5f) - 1;
    if (x1 < x0) continue;
    std::uint8_t* row = &coverage_[static_cast<std::size_t>(y) * width_];
    const float ry = py - ay;
    // Along the piece and across it at the row's first pixel, then a pixel on at a time.
    const float rx0 = static_cast<float>(x0) + 0.5f - ax;
    float t = rx0 * ux + ry * uy;
    float across = rx0 * uy - ry * ux;
    for (int x = x0; x <= x1; ++x, t += ux, across += uy) {
      float d = std::abs(across);
      float along = 1;
      if (t < 0) {
        if (capA) along = clamp01(t + 0.5f);
        else d = std::sqrt(t * t + across * across);
      } else if (t > len) {
        if (capB) along = clamp01(len - t + 0.5f);
        else {
          const float past = t - len;
          d = std::sqrt(past * past + across * across);
        }
      }
      const float c = clamp01(kReach - d) * along;
      const auto v = static_cast<std::uint8_t>(c * 255.0f + 0.5f);
      if (v > row[x]) row[x] = v;
    }
    bx0 = std::min(bx0, x0);
    bx1 = std::max(bx1, x1);
    by0 = std::min(by0, y);
    by1 = std::max(by1, y);
  }
  if (bx1 < bx0) return;
  const RasterRect r{bx0, by0, bx1 + 1, by1 + 1};
  covered_ = covered_.empty() ? r
                              : RasterRect{std::min(covered_.x0, r.x0), std::min(covered_.y0, r.y0),
                                           std::max(covered_.x1, r.x1), std::max(covered_.y1, r.y1)};
}

// The colour's coverage laid on at the stroke's alpha, source over, and cleared.
void OverlayImage::layOn(std::uint32_t rgb) {
  const RasterRect c = covered_;
  covered_ = {};
  if (c.empty()) return;
  const float sr = static_cast<float>((rgb >> 16) & 255), sg = static_cast<float>((rgb >> 8) & 255),
              sb = static_cast<float>(rgb & 255);
  for (int y = c.y0; y < c.y1; ++y) {
    std::uint8_t* cov = &coverage_[static_cast<std::size_t>(y) * width_];
    std::uint8_t* px = &pixels_[static_cast<std::size_t>(y) * width_ * 4];
    for (int x = c.x0; x < c.x1; ++x) {
      const unsigned k = cov[x];
      if (k == 0) continue;
      cov[x] = 0;
      std::uint8_t* p = px + static_cast<std::size_t>(x) * 4;
      const float sa = kAlpha * static_cast<float>(k) / 255.0f;
      const float da = static_cast<float>(p[3]) / 255.0f;
      const float keep = da * (1 - sa);
      const float oa = sa + keep;
      const auto mix = [&](float s, std::uint8_t d) {
        return static_cast<std::uint8_t>(std::min(255.0f, (s * sa + static_cast<float>(d) * keep) / oa + 0.5f));
      };
      p[0] = mix(sr, p[0]);
      p[1] = mix(sg, p[1]);
      p[2] = mix(sb, p[2]);
      p[3] = static_cast<std::uint8_t>(std::min(255.0f, oa * 255.0f + 0.5f));
    }
  }
  if (box_.empty()) box_ = c;
  box_ = {std::min(box_.x0, c.x0), std::min(box_.y0, c.y0), std::max(box_.x1, c.x1), std::max(box_.y1, c.y1)};
}

void OverlayImage::draw(const OverlayEntities& e, std::span<const std::int32_t> layerRgb, const OverlayPlacement& o,
                        const ViewTransform& view) {
  if (width_ == 0 || height_ == 0) return;
  const std::size_t n = std::min({e.types.size(), e.layers.size(), e.values.size() / 5});
  // The entities of each colour, the colours in the order of their first entity.
  std::vector<std::uint32_t> colours;
  std::vector<std::vector<std::uint32_t>> groups;
  {
    std::int32_t lastRgb = -1;
    std::size_t lastGroup = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t layer = e.layers[i];
      if (layer < 0 || static_cast<std::size_t>(layer) >= layerRgb.size()) continue;
      const std::int32_t rgb = layerRgb[static_cast<std::size_t>(layer)];
      if (rgb < 0) continue;
      if (rgb != lastRgb) {
        const auto at = std::find(colours.begin(), colours.end(), static_cast<std::uint32_t>(rgb));
        lastGroup = static_cast<std::size_t>(at - colours.begin());
        if (at == colours.end()) {
          colours.push_back(static_cast<std::uint32_t>(rgb));
          groups.emplace_back();
        }
        lastRgb = rgb;
      }
      groups[lastGroup].push_back(static_cast<std::uint32_t>(i));
    }
  }
  // The placement, then the view (the page's overlayPoint and toScreen).
  const auto screen = [&](double x, double y, double& px, double& py) {
    double dz = x - o.zeroX, dx = y - o.zeroY;
    if (o.mirrorZ) dz = -dz;
    if (o.mirrorX) dx = -dx;
    dz *= o.scale;
    dx *= o.scale;
    if (o.diameterMode) dx /= 2;
    px = (dz + o.offsetZ) * view.scale + view.tx;
    py = -(dx + o.offsetX) * view.scale + view.ty;
  };
  const bool oneMirror = o.mirrorZ != o.mirrorX;
  const auto mirrored = [&](double a) {
    return o.mirrorZ && o.mirrorX ? a - 180 : o.mirrorZ ? 180 - a : o.mirrorX ? -a : a;
  };
  const double rad = std::numbers::pi / 180;
  const double W = width_, H = height_;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t i : groups[g]) {
      const double* v = &e.values[static_cast<std::size_t>(i) * 5];
      Path path{*this};
      if (e.types[i] == 0) {
        double ax, ay, bx, by;
        screen(v[0], v[1], ax, ay);
        screen(v[2], v[3], bx, by);
        if (!std::isfinite(ax + ay + bx + by)) continue;
        if (std::max(ax, bx) < -kReach || std::min(ax, bx) > W + kReach || std::max(ay, by) < -kReach ||
            std::min(ay, by) > H + kReach) {
          continue;
        }
        path.x = ax;
        path.y = ay;
        path.to(bx, by);
        continue;
      }
      double cx, cy;
      screen(v[0], v[1], cx, cy);
      const double r = v[2] * o.scale;
      const double rz = std::abs(r * view.scale);
      const double rx = std::abs(r * (o.diameterMode ? 0.5 : 1) * view.scale);
      const bool arc = e.types[i] == 1;
      const double a0 = arc ? -mirrored(v[3]) * rad : 0;
      const double a1 = arc ? -mirrored(v[4]) * rad : kTwoPi;
      if (!std::isfinite(cx + cy + rz + rx + a0 + a1)) continue;
      if (cx + rz < -kReach || cx - rz > W + kReach || cy + rx < -kReach || cy - rx > H + kReach) continue;
      const double sweep = sweepOf(a0, a1, arc ? !oneMirror : false);
      const double big = std::max(rz, rx);
      const auto point = [&](double a, double& px, double& py) {
        px = cx + rz * std::cos(a);
        py = cy + rx * std::sin(a);
      };
      point(a0, path.x, path.y);
      if (big <= kLargeArc * std::max(W, H)) {
        const double step = big > kFlatness ? 2 * std::acos(1 - kFlatness / big) : kTwoPi;
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / step)));
        // The points turned on a piece at a time (a sine and cosine each cost
        // more than the piece's pixels at this size).
        double c = std::cos(a0), sn = std::sin(a0);
        const double dc = std::cos(sweep / pieces), ds = std::sin(sweep / pieces);
        for (int k = 1; k <= pieces; ++k) {
          const double nc = c * dc - sn * ds;
          sn = sn * dc + c * ds;
          c = nc;
          path.to(cx + rz * c, cy + rx * sn);
        }
      } else {
        // Halved until flat enough, a half that passes wide of the picture
        // skipped with its length (the arc lies within the sagitta of its chord).
        struct Part {
          double a, b;
        };
        std::vector<Part> todo{{a0, a0 + sweep}};
        while (!todo.empty()) {
          const Part q = todo.back();
          todo.pop_back();
          const double half = std::abs(q.b - q.a) / 2;
          const double sag = big * (1 - std::cos(std::min(half, std::numbers::pi / 2)));
          double bx, by;
          point(q.b, bx, by);
          if (sag <= kFlatness || half < 1e-12) {
            path.to(bx, by);
            continue;
          }
          const double reach = (half >= std::numbers::pi / 2 ? big : sag) + kReach;
          if (std::max(path.x, bx) < -reach || std::min(path.x, bx) > W + reach || std::max(path.y, by) < -reach ||
              std::min(path.y, by) > H + reach) {
            const double m = (q.a + q.b) / 2;
            path.skip(bx, by, std::hypot(rz * std::sin(m), rx * std::cos(m)) * 2 * half);
            continue;
          }
          const double m = (q.a + q.b) / 2;
          todo.push_back({m, q.b});
          todo.push_back({q.a, m});
        }
      }
    }
    layOn(colours[g]);
  }
}

}  // namespace velquor::view
