// The path layer rasterised in software: butt-ended lines, dashes restarted
// at each move, coverage from the overlap of a line's band with each pixel,
// summed per style in tiles that exist only where a style has strokes.
#include "velquor/view/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

#include "view/strokes_within.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace velquor::view {

namespace {

constexpr int kTile = 32;
constexpr int kTileArea = kTile * kTile;
// A stroke covering a pixel wholly adds this much to its style's sum: 64
// levels of smoothing, and a thousand whole strokes of a style over one pixel.
constexpr unsigned kFull = 64;
// A tile's sums row by row, and room for a group of eight sums starting in
// its last row to run past it.
using TileSums = std::array<std::uint16_t, kTileArea + 8>;

// How much of the interval [c - 0.5, c + 0.5] lies in [lo, hi].
inline float overlap(float c, float lo, float hi) {
  const float v = std::min(c + 0.5f, hi) - std::max(c - 0.5f, lo);
  return v <= 0 ? 0.0f : (v >= 1 ? 1.0f : v);
}

// The share of a pixel at distance `u` along a dashed line that falls on a
// dash: the dash of this period, the one before and the one after.
inline float dashShare(float u, DashPattern d) {
  const float period = d.on + d.off;
  float m;
  if (u >= 0 && u < 268435456.0f) {
    // std::fmod(u, period) without the library call: u − k · period is exact
    // in doubles for such u, and k is put right where the quotient, taken
    // with the reciprocal, came out a whole number too high or too low.
    const double du = u, dp = period;
    double r = du - std::floor(du * (1.0 / dp)) * dp;
    if (r < 0) {
      r += dp;
    } else if (r >= dp) {
      r -= dp;
    }
    m = static_cast<float>(r);
  } else {
    m = std::fmod(u, period);
    if (m < 0) m += period;
  }
  return std::min(1.0f, overlap(m, 0, d.on) + overlap(m, period, period + d.on) + overlap(m, -period, d.on - period));
}

#if defined(__SSE2__)
// Four floats, and two doubles, made whole toward zero as static_cast<int>
// does (they lie well inside int). WebAssembly's SIMD converts them in one
// instruction, where its SSE2 header goes lane by lane through lrint.
inline __m128i truncated(__m128 v) {
#if defined(__wasm_simd128__)
  return wasm_i32x4_trunc_sat_f32x4(v);
#else
  return _mm_cvttps_epi32(v);
#endif
}
inline __m128i truncated(__m128d v) {
#if defined(__wasm_simd128__)
  return wasm_i32x4_trunc_sat_f64x2_zero(v);
#else
  return _mm_cvttpd_epi32(v);
#endif
}

// _mm_min_ps and _mm_max_ps: (a < b ? a : b) and (a > b ? a : b). Their
// WebAssembly header makes each a compare and a select; WebAssembly's
// pmin and pmax (b < a ? b : a, a < b ? b : a) with the operands swapped are
// the same picks in one instruction each (minps and maxps on x86).
inline __m128 min4(__m128 a, __m128 b) {
#if defined(__wasm_simd128__)
  return __builtin_wasm_pmin_f32x4(b, a);
#else
  return _mm_min_ps(a, b);
#endif
}
inline __m128 max4(__m128 a, __m128 b) {
#if defined(__wasm_simd128__)
  return __builtin_wasm_pmax_f32x4(b, a);
#else
  return _mm_max_ps(a, b);
#endif
}

// dashShare for pixels 0, 1, … of `share` and `along` (their distances along
// the segment) four at a time, each pixel with dashShare's operations, while
// the distances lie where dashShare takes them without std::fmod; the share
// of a pixel with none is 0 either way. The last group runs past `n` (the
// arrays have room for it, and what it makes there is not used). `run`
// returns the first pixel not done. The constants are a segment's, made once
// for all its rows.
struct DashLanes {
  __m128 start, vlen, zero, half, one, limit, on, per, perOn, nper, onNper, invf;
  __m128d dp, inv, dzero;
  DashLanes(float dashStart, float len, DashPattern d) {
    const float period = d.on + d.off;
    start = _mm_set1_ps(dashStart);
    vlen = _mm_set1_ps(len);
    zero = _mm_setzero_ps();
    half = _mm_set1_ps(0.5f);
    one = _mm_set1_ps(1.0f);
    limit = _mm_set1_ps(268435456.0f);
    on = _mm_set1_ps(d.on);
    per = _mm_set1_ps(period);
    perOn = _mm_set1_ps(period + d.on);
    nper = _mm_set1_ps(-period);
    onNper = _mm_set1_ps(d.on - period);
    dp = _mm_set1_pd(period);
    inv = _mm_set1_pd(1.0 / period);
    dzero = _mm_setzero_pd();
    invf = _mm_set1_ps(1.0f / period);
    // Every distance lies in [dashStart, dashStart + len] (the sum of floats
    // rounds monotonically), so within [0, 2^28) for all pixels at once
    // when it is for those two.
    checked = !(dashStart >= 0 && dashStart + len < 268435456.0f);
    // A pixel's m lies in [0, period]: the dash of the period before covers
    // none of it once the gap is a pixel or more, its overlap is +0 (never
    // −0), and adding it changes no sum.
    third = !(d.off >= 1);
    // A whole period up to 16 and distances below 2^24: u − k · period in
    // floats is then as exact as in doubles, with k from the float quotient
    // put right the same way (bench/raster_dash_check.cpp holds the two
    // against each other for every such distance and period). WebAssembly
    // converts between floats and doubles a lane at a time.
    narrow = !checked && period >= 1 && period <= 16 && std::floor(period) == period &&
             dashStart + len < 16777216.0f;
  }
  bool checked, third, narrow;
  __m128 overlap4(__m128 c, __m128 lo, __m128 hi) const {
    return min4(max4(_mm_sub_ps(min4(_mm_add_ps(c, half), hi), max4(_mm_sub_ps(c, half), lo)), zero),
                      one);
  }
  __m128d mod2(__m128d u) const {
    const __m128d k = _mm_cvtepi32_pd(truncated(_mm_mul_pd(u, inv)));
    __m128d r = _mm_sub_pd(u, _mm_mul_pd(k, dp));
    const __m128d low = _mm_cmplt_pd(r, dzero);
    const __m128d high = _mm_andnot_pd(low, _mm_cmpge_pd(r, dp));
    r = _mm_add_pd(r, _mm_and_pd(low, dp));
    return _mm_sub_pd(r, _mm_and_pd(high, dp));
  }
  __m128 mod4(__m128 u) const {
    const __m128 k = _mm_cvtepi32_ps(truncated(_mm_mul_ps(u, invf)));
    __m128 r = _mm_sub_ps(u, _mm_mul_ps(k, per));
    const __m128 low = _mm_cmplt_ps(r, zero);
    const __m128 high = _mm_andnot_ps(low, _mm_cmpge_ps(r, per));
    r = _mm_add_ps(r, _mm_and_ps(low, per));
    return _mm_sub_ps(r, _mm_and_ps(high, per));
  }
  __attribute__((always_inline)) int run(float* share, const float* along, int n) const {
    if (narrow) {
      for (int i = 0; i < n; i += 4) {
        const __m128 u = _mm_add_ps(start, min4(max4(_mm_loadu_ps(along + i), zero), vlen));
        const __m128 m = mod4(u);
        __m128 sum = _mm_add_ps(overlap4(m, zero, on), overlap4(m, per, perOn));
        if (third) sum = _mm_add_ps(sum, overlap4(m, nper, onNper));
        _mm_storeu_ps(share + i, _mm_mul_ps(_mm_loadu_ps(share + i), min4(sum, one)));
      }
      return n;
    }
    if (!checked && !third) {
      for (int i = 0; i < n; i += 4) {
        const __m128 u = _mm_add_ps(start, min4(max4(_mm_loadu_ps(along + i), zero), vlen));
        const __m128 m = _mm_movelh_ps(_mm_cvtpd_ps(mod2(_mm_cvtps_pd(u))),
                                       _mm_cvtpd_ps(mod2(_mm_cvtps_pd(_mm_movehl_ps(u, u)))));
        const __m128 sum = _mm_add_ps(overlap4(m, zero, on), overlap4(m, per, perOn));
        _mm_storeu_ps(share + i, _mm_mul_ps(_mm_loadu_ps(share + i), min4(sum, one)));
      }
      return n;
    }
    int i = 0;
    for (; i < n; i += 4) {
      const __m128 u = _mm_add_ps(start, min4(max4(_mm_loadu_ps(along + i), zero), vlen));
      if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmplt_ps(u, limit))) != 0xf) break;
      const __m128 m = _mm_movelh_ps(_mm_cvtpd_ps(mod2(_mm_cvtps_pd(u))),
                                     _mm_cvtpd_ps(mod2(_mm_cvtps_pd(_mm_movehl_ps(u, u)))));
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(overlap4(m, zero, on), overlap4(m, per, perOn)), overlap4(m, nper, onNper));
      _mm_storeu_ps(share + i, _mm_mul_ps(_mm_loadu_ps(share + i), min4(sum, one)));
    }
    return i;
  }
};
#endif

// std::floor(v) as an int, for a v well inside int (a pixel's column):
// without SSE4.1 the library's floor is a call or a long sequence.
inline int floorInt(float v) {
  const int t = static_cast<int>(v);
  return static_cast<float>(t) > v ? t - 1 : t;
}

// std::min and std::max by value, so they need no branches.
inline float lesser(float a, float b) { return b < a ? b : a; }
inline float greater(float a, float b) { return a < b ? b : a; }

inline unsigned div255(unsigned v) { return (v + 127) / 255; }

// Painting order: K1 before K2; within a channel plain strokes first and
// emphasis last, as the stroke lists order their batches, the arrow heads
// after everything else of the channel; rapids under the cuts, pending moves
// under executed ones; then by the rest of the style, so the order never
// depends on which move came first.
auto orderKey(const RasterStyle& r) {
  const StrokeStyle& s = r.style;
  return std::make_tuple(s.channel, r.arrow ? 1 : 0, static_cast<int>(s.role), s.rapid ? 0 : 1, s.faded ? 0 : 1, s.slot,
                         s.width, static_cast<int>(s.dash));
}

}  // namespace

DashPattern dashPattern(StrokeDash d) {
  switch (d) {
    case StrokeDash::Move: return {6, 5};
    case StrokeDash::RefLeg: return {5, 4};
    case StrokeDash::Minimap: return {3, 3};
    case StrokeDash::None: break;
  }
  return {0, 0};
}

// One style's sums, a tile of kTile × kTile at a time, made when first touched.
struct PathRaster::Tiles {
  std::vector<std::unique_ptr<TileSums>> tiles;
};

PathRaster::PathRaster(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      tilesX_((width_ + kTile - 1) / kTile),
      tilesY_((height_ + kTile - 1) / kTile),
      clip_{0, 0, width_, height_},
      changedRows_(static_cast<std::size_t>(tilesY_), {width_, 0}) {}

PathRaster::~PathRaster() = default;

void PathRaster::clear() {
  styles_.clear();
  colours_.clear();
  tiles_.clear();
  order_.clear();
  changed_ = {};
  clip_ = {0, 0, width_, height_};
  std::fill(changedRows_.begin(), changedRows_.end(), std::pair<int, int>{width_, 0});
  overflowed_ = false;
}

void PathRaster::setClip(RasterRect rect) {
  clip_ = {std::clamp(rect.x0, 0, width_), std::clamp(rect.y0, 0, height_), std::clamp(rect.x1, 0, width_),
           std::clamp(rect.y1, 0, height_)};
}

std::size_t PathRaster::styleId(const RasterStyle& s) {
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_[i] == s) return i;
  }
  styles_.push_back(s);
  colours_.push_back(0);
  auto t = std::make_unique<Tiles>();
  t->tiles.resize(static_cast<std::size_t>(tilesX_) * tilesY_);
  tiles_.push_back(std::move(t));
  order_.push_back(styles_.size() - 1);
  std::stable_sort(order_.begin(), order_.end(),
                   [this](std::size_t a, std::size_t b) { return orderKey(styles_[a]) < orderKey(styles_[b]); });
  return styles_.size() - 1;
}

void PathRaster::setColour(std::size_t id, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (id < colours_.size()) colours_[id] = r | (g << 8) | (b << 16) | (static_cast<std::uint32_t>(a) << 24);
}

RasterRect PathRaster::takeChanged() {
  const RasterRect r = changed_;
  changed_ = {};
  std::fill(changedRows_.begin(), changedRows_.end(), std::pair<int, int>{width_, 0});
  return r;
}

std::vector<RasterRect> PathRaster::takeChangedRects() {
  std::vector<RasterRect> rects;
  if (!changed_.empty()) {
    for (int ty = 0; ty < tilesY_; ++ty) {
      const auto [x0, x1] = changedRows_[static_cast<std::size_t>(ty)];
      if (x0 >= x1) continue;
      const int y0 = std::max(changed_.y0, ty * kTile), y1 = std::min(changed_.y1, (ty + 1) * kTile);
      // A row with the same columns as the one above joins its rect.
      if (!rects.empty() && rects.back().x0 == x0 && rects.back().x1 == x1 && rects.back().y1 == y0) {
        rects.back().y1 = y1;
      } else {
        rects.push_back({x0, y0, x1, y1});
      }
    }
  }
  takeChanged();
  return rects;
}

void PathRaster::touchRow(int y, int x0, int x1) {
  auto& r = changedRows_[static_cast<std::size_t>(y / kTile)];
  r.first = std::min(r.first, x0);
  r.second = std::max(r.second, x1);
}

void PathRaster::touch(int x0, int y0, int x1, int y1) {
  for (int ty = y0 / kTile; ty * kTile < y1; ++ty) touchRow(ty * kTile, x0, x1);
  touchBox(x0, y0, x1, y1);
}

void PathRaster::touchBox(int x0, int y0, int x1, int y1) {
  if (changed_.empty()) {
    changed_ = {x0, y0, x1, y1};
    return;
  }
  changed_.x0 = std::min(changed_.x0, x0);
  changed_.y0 = std::min(changed_.y0, y0);
  changed_.x1 = std::max(changed_.x1, x1);
  changed_.y1 = std::max(changed_.y1, y1);
}

// The sums of row y of the tile holding (x, y), from the tile's first column.
std::uint16_t* PathRaster::row(std::size_t style, int x, int y) {
  auto& slot = tiles_[style]->tiles[static_cast<std::size_t>(y / kTile) * tilesX_ + x / kTile];
  if (!slot) {
    slot = std::make_unique<TileSums>();
    slot->fill(0);
  }
  return slot->data() + (y % kTile) * kTile;
}

void PathRaster::coverSegment(std::size_t style, float ax, float ay, float bx, float by, float hw, DashPattern dash,
                              float dashStart, int sign) {
  const float reach = hw + 1.0f;
  const int bx0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - reach)));
  const int bx1 = std::min(width_, static_cast<int>(std::ceil(std::max(ax, bx) + reach)));
  const int by0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - reach)));
  const int by1 = std::min(height_, static_cast<int>(std::ceil(std::max(ay, by) + reach)));
  if (bx0 >= bx1 || by0 >= by1) return;
  // The pixels the clip lets change: the bounds above stay the segment's own
  // (the shares below are worked out from them). A segment wholly outside
  // (most of them, for each part of a margin) ends here.
  const int colLo = std::max(bx0, clip_.x0), colHi = std::min(bx1, clip_.x1);
  const int rowLo = std::max(by0, clip_.y0), rowHi = std::min(by1, clip_.y1);
  if (colLo >= colHi || rowLo >= rowHi) return;
  const float dx = bx - ax;
  const float dy = by - ay;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 1e-6f)) return;
  const float ux = dx / len;
  const float uy = dy / len;
  const bool dashed = dash.on > 0 && dash.off > 0;
  // Only a pixel whose centre lies less than `band` across the line and less
  // than half a pixel beyond its ends gets a share. Each row is cut to the
  // centres within that, `slack` wider than the rounding of the bounds and of
  // the shares below can reach, so that no pixel left out would have had one.
  const float band = hw + 0.5f;
  const float slack = 0.05f + 2e-6f * (std::fabs(ax) + std::fabs(ay) + len);
  // Across: |uy| · |xc − (ax + ry · ux / uy)| < band.
  const bool across = std::fabs(uy) > 1e-4f;
  const float crossX = across ? ux / uy : 0.0f;
  const float halfSpan = across ? (band + slack) / std::fabs(uy) : 0.0f;
  // Nearly level: |ry · ux| less the most that rx · uy can take off.
  const float tilt = std::fabs(uy) * (std::max(std::fabs(bx0 - ax), std::fabs(bx1 - ax)) + 1.0f);
  // Along: −0.5 < (xc − ax) · ux + ry · uy < len + 0.5.
  const bool along = std::fabs(ux) > 1e-4f;
  const float alongX = along ? uy / ux : 0.0f;
  const float end0 = along ? (-0.5f - slack) / ux : 0.0f;
  const float end1 = along ? (len + 0.5f + slack) / ux : 0.0f;
  bool any = false;
  int cx0 = bx1, cx1 = bx0, cy0 = by1, cy1 = by0;
  // The columns changed in the row of tiles being walked, handed on once the
  // walk leaves it (rows go down, so each row of tiles is seen in one run).
  int rowTy = -1, rowX0 = width_, rowX1 = 0;
  auto& tiles = tiles_[style]->tiles;
  // A tile part's pixels from 0, with room for the last group of four (or,
  // for the levels, eight) to run past it. Each part's loops write what they
  // read, those groups too (zeroing the arrays for every segment cost the
  // minimap's sub-pixel segments more than some of their pixels did).
  alignas(16) float share[kTile + 4];
  alignas(16) float sAt[kTile + 4];
#if defined(__SSE2__)
  alignas(16) std::uint16_t level[kTile + 8];
  const __m128 vax = _mm_set1_ps(ax), vux = _mm_set1_ps(ux), vuy = _mm_set1_ps(uy);
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 vhw = _mm_set1_ps(hw), vnhw = _mm_set1_ps(-hw), vlen = _mm_set1_ps(len);
  const __m128 full = _mm_set1_ps(static_cast<float>(kFull));
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128i zeroI = _mm_setzero_si128();
  // A dashed segment's lane constants (two divisions and a dozen registers'
  // worth): most segments are solid, and the minimap's are mostly too short
  // for their setup to be small beside their pixels.
  std::optional<DashLanes> lanes;
  if (dashed) lanes.emplace(dashStart, len, dash);
#else
  int level[kTile];
#endif
  // Lays the shares of pixels x .. x+n-1 of row y (within one tile, in
  // `share` from 0) onto the sums as levels, and notes what changed. Always
  // inlined, as DashLanes::run is: WebAssembly's compiler made each a call a
  // row, reading what it shares with the segment's loops from memory.
  auto lay = [&](int y, int x, int n) __attribute__((always_inline)) {
    const int ty = y / kTile;
    const int tx = x / kTile;
    int first = 0, last = 0;
#if defined(__SSE2__)
    // The levels eight at a time (as static_cast<int>(share · kFull + 0.5),
    // which lies in 0 .. kFull), those past the part 0, and a bit pair a
    // pixel of the ones not 0.
    std::uint64_t lit = 0;
    for (int i = 0; i < n; i += 8) {
      const __m128 lo4 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(share + i), full), half);
      const __m128 hi4 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(share + i + 4), full), half);
      const __m128i v = _mm_packs_epi32(truncated(lo4), truncated(hi4));
      _mm_store_si128(reinterpret_cast<__m128i*>(level + i), v);
      const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zeroI)));
      lit |= static_cast<std::uint64_t>(~zeros & 0xffffu) << (2 * i);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(level + n), zeroI);
    if (n < kTile) lit &= (std::uint64_t{1} << (2 * n)) - 1;
    if (!lit) return;
    first = __builtin_ctzll(lit) / 2;
    last = (63 - __builtin_clzll(lit)) / 2;
#else
    for (int i = 0; i < n; ++i) level[i] = static_cast<int>(share[i] * static_cast<float>(kFull) + 0.5f);
    while (first < n && !level[first]) ++first;
    if (first == n) return;
    last = n - 1;
    while (!level[last]) --last;
#endif
    auto& slot = tiles[static_cast<std::size_t>(ty) * tilesX_ + tx];
    if (!slot) {
      slot = std::make_unique<TileSums>();
      slot->fill(0);
    }
    std::uint16_t* sums = slot->data() + (y - ty * kTile) * kTile + (x - tx * kTile);
#if defined(__SSE2__)
    // Eight sums at a time from the first level not 0, saturating as the
    // loop below does; the levels past the last are 0 and leave their sums
    // (the tile has room for a group to run past its last row).
    if (sign > 0) {
      __m128i same = _mm_set1_epi16(-1);
      for (int i = first; i <= last; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level + i));
        const __m128i sum = _mm_adds_epu16(a, b);
        same = _mm_and_si128(same, _mm_cmpeq_epi16(sum, _mm_add_epi16(a, b)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum);
      }
      if (_mm_movemask_epi8(same) != 0xffff) overflowed_ = true;
    } else {
      for (int i = first; i <= last; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm_subs_epu16(a, b));
      }
    }
#else
    if (sign > 0) {
      unsigned over = 0;
      for (int i = first; i <= last; ++i) {
        const unsigned sum = sums[i] + static_cast<unsigned>(level[i]);
        over |= sum > 0xffff ? 1u : 0u;
        sums[i] = static_cast<std::uint16_t>(std::min(sum, 0xffffu));
      }
      if (over) overflowed_ = true;
    } else {
      for (int i = first; i <= last; ++i) {
        const unsigned v = static_cast<unsigned>(level[i]);
        sums[i] = static_cast<std::uint16_t>(sums[i] >= v ? sums[i] - v : 0u);
      }
    }
#endif
    any = true;
    if (ty != rowTy) {
      if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
      rowTy = ty;
      rowX0 = width_;
      rowX1 = 0;
    }
    rowX0 = std::min(rowX0, x + first);
    rowX1 = std::max(rowX1, x + last + 1);
    cx0 = std::min(cx0, x + first);
    cx1 = std::max(cx1, x + last + 1);
    cy0 = std::min(cy0, y);
    cy1 = std::max(cy1, y + 1);
  };
  // An upright segment (a move along X alone, most of a turning program's
  // short ones) covers the same few columns in every row, and with ux = 0 a
  // pixel's distance across the line (|rx · uy|) is its column's and its
  // distance along it (ry · uy) its row's: each pixel's share is then its
  // column's share across times its row's along (and dash), the product the
  // loop below forms, without that loop's work for each row.
  if (ux == 0.0f && across) {
    const float mid = ax + (by0 + 0.5f - ay) * crossX;
    const float lo = std::max(bx0 + 0.5f, mid - halfSpan), hi = std::min(bx1 - 0.5f, mid + halfSpan);
    const int rx0 = lo <= hi ? std::max(colLo, floorInt(lo - 0.5f)) : 0;
    const int rx1 = lo <= hi ? std::min(colHi, floorInt(hi - 0.5f) + 1) : 0;
    const int n = rx1 - rx0;
    if (n <= 0) return;
    if (n <= kTile) {
      float acrossShare[kTile];
      for (int i = 0; i < n; ++i) {
        const float d = std::fabs((static_cast<float>(rx0 + i) + 0.5f - ax) * uy);
        acrossShare[i] = lesser(1.0f, greater(0.0f, lesser(d + 0.5f, hw) - greater(d - 0.5f, -hw)));
      }
      int colX0 = rx1, colX1 = rx0;
#if defined(__SSE2__)
      // A dashed segment's rows' dash shares, for kTile rows at a time four
      // at a time (dashShare's operations, as for the pixels of a row).
      alignas(16) float rowDash[kTile + 4];
      int rowDashFrom = rowHi;
      // The levels of a row whose share along (and dash) is whole, a tile's
      // part of the columns at a time (at most two parts), 0 past each
      // part: acrossShare · 1 · 1 is acrossShare, so they are the levels the
      // loop below makes for such a row, and every row of a long segment
      // but its ends is one.
      struct WholePart {
        int x = 0, first = 0, last = -1;
        alignas(16) std::uint16_t level[kTile + 8];  // 0 past the part (set below)
      } whole[2];
      int wholeParts = 0;
      for (int x = rx0; x < rx1; ++wholeParts) {
        const int end = std::min(rx1, (x / kTile + 1) * kTile);
        WholePart& p = whole[wholeParts];
        p.x = x;
        p.first = end - x;
        for (int i = 0; i < end - x; ++i) {
          const int v = static_cast<int>(acrossShare[x - rx0 + i] * static_cast<float>(kFull) + 0.5f);
          p.level[i] = static_cast<std::uint16_t>(v);
          if (v) {
            p.first = std::min(p.first, i);
            p.last = i;
          }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.level + (end - x)), _mm_setzero_si128());
        x = end;
      }
#endif
      for (int y = rowLo; y < rowHi; ++y) {
        const float sv = (y + 0.5f - ay) * uy;
        const float alongShare = lesser(1.0f, greater(0.0f, lesser(sv + 0.5f, len) - greater(sv - 0.5f, 0.0f)));
        if (!(alongShare > 0)) continue;
#if defined(__SSE2__)
        float dashed1 = 1.0f;
        if (dashed) {
          if (y >= rowDashFrom + kTile || y < rowDashFrom) {
            rowDashFrom = y;
            const int m = std::min(kTile, rowHi - y);
            for (int j = 0; j < m; ++j) sAt[j] = (y + j + 0.5f - ay) * uy;
            _mm_storeu_ps(sAt + m, zero);  // the rest of the last group of four
            std::fill(rowDash, rowDash + ((m + 3) & ~3), 1.0f);
            for (int j = lanes->run(rowDash, sAt, m); j < m; ++j) {
              rowDash[j] = dashShare(dashStart + std::clamp(sAt[j], 0.0f, len), dash);
            }
          }
          dashed1 = rowDash[y - rowDashFrom];
        }
#else
        const float dashed1 = dashed ? dashShare(dashStart + std::clamp(sv, 0.0f, len), dash) : 1.0f;
#endif
        const int ty = y / kTile;
        auto* tileRow = tiles.data() + static_cast<std::size_t>(ty) * tilesX_;
        const int rowInTile = (y - ty * kTile) * kTile;
#if defined(__SSE2__)
        // A row in a dash's gap: every product below is 0, as is its level.
        if (dashed1 == 0.0f) continue;
        if (alongShare == 1.0f && dashed1 == 1.0f) {
          // The whole row's levels onto its sums eight at a time, as lay
          // does (0 levels past a part leave their sums).
          bool lit = false;
          for (int k = 0; k < wholeParts; ++k) {
            const WholePart& p = whole[k];
            if (p.last < 0) continue;
            auto& slot = tileRow[p.x / kTile];
            if (!slot) {
              slot = std::make_unique<TileSums>();
              slot->fill(0);
            }
            std::uint16_t* sums = slot->data() + rowInTile + p.x % kTile;
            if (sign > 0) {
              __m128i same = _mm_set1_epi16(-1);
              for (int i = p.first; i <= p.last; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.level + i));
                const __m128i sum = _mm_adds_epu16(a, b);
                same = _mm_and_si128(same, _mm_cmpeq_epi16(sum, _mm_add_epi16(a, b)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum);
              }
              if (_mm_movemask_epi8(same) != 0xffff) overflowed_ = true;
            } else {
              for (int i = p.first; i <= p.last; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.level + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm_subs_epu16(a, b));
              }
            }
            if (ty != rowTy) {
              if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
              rowTy = ty;
              rowX0 = width_;
              rowX1 = 0;
            }
            rowX0 = std::min(rowX0, p.x + p.first);
            rowX1 = std::max(rowX1, p.x + p.last + 1);
            colX0 = std::min(colX0, p.x + p.first);
            colX1 = std::max(colX1, p.x + p.last + 1);
            lit = true;
          }
          if (lit) {
            cy0 = std::min(cy0, y);
            cy1 = std::max(cy1, y + 1);
          }
          continue;
        }
#endif
        int first = n, last = -1;
        for (int i = 0; i < n; ++i) {
          float sh = acrossShare[i] * alongShare;
          if (dashed && sh > 0) sh *= dashed1;
          const unsigned v = static_cast<unsigned>(static_cast<int>(sh * static_cast<float>(kFull) + 0.5f));
          if (!v) continue;
          const int x = rx0 + i;
          auto& slot = tileRow[x / kTile];
          if (!slot) {
            slot = std::make_unique<TileSums>();
            slot->fill(0);
          }
          std::uint16_t& cell = (*slot)[static_cast<std::size_t>(rowInTile + x % kTile)];
          if (sign > 0) {
            const unsigned sum = cell + v;
            if (sum > 0xffff) overflowed_ = true;
            cell = static_cast<std::uint16_t>(std::min(sum, 0xffffu));
          } else {
            cell = static_cast<std::uint16_t>(cell >= v ? cell - v : 0u);
          }
          first = std::min(first, i);
          last = i;
        }
        if (last < 0) continue;
        if (ty != rowTy) {
          if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
          rowTy = ty;
          rowX0 = width_;
          rowX1 = 0;
        }
        rowX0 = std::min(rowX0, rx0 + first);
        rowX1 = std::max(rowX1, rx0 + last + 1);
        colX0 = std::min(colX0, rx0 + first);
        colX1 = std::max(colX1, rx0 + last + 1);
        cy0 = std::min(cy0, y);
        cy1 = std::max(cy1, y + 1);
      }
      if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
      if (colX0 < colX1) touchBox(colX0, cy0, colX1, cy1);
      return;
    }
  }
  // A level segment (a move along Z alone: most of a turning program's
  // pixels, in long cuts and rapids) the same way: with uy = 0 every row
  // covers the same columns, a pixel's distance along the line (rx · ux) and
  // so its dash are its column's, and its distance across (|ry · ux|) its
  // row's. A tile's part of the columns is worked out once for all the rows.
  if (uy == 0.0f && along) {
    const float ry0 = by0 + 0.5f - ay;  // any row gives the same columns
    float e0 = ax + end0 - ry0 * alongX;
    float e1 = ax + end1 - ry0 * alongX;
    if (e0 > e1) std::swap(e0, e1);
    const float lo = std::max(bx0 + 0.5f, e0), hi = std::min(bx1 - 0.5f, e1);
    if (!(lo <= hi)) return;
    const int rx0 = std::max(colLo, floorInt(lo - 0.5f));
    const int rx1 = std::min(colHi, floorInt(hi - 0.5f) + 1);
    if (rx0 >= rx1) return;
    // The rows' shares across, those of no pixel left out.
    float acrossShare[8];
    int rowY[8];
    int rows = 0;
    for (int y = rowLo; y < rowHi; ++y) {
      const float d = std::fabs((y + 0.5f - ay) * ux);
      const float c1 = lesser(1.0f, greater(0.0f, lesser(d + 0.5f, hw) - greater(d - 0.5f, -hw)));
      if (!(c1 > 0)) continue;
      if (rows == 8) {
        rows = -1;
        break;
      }
      acrossShare[rows] = c1;
      rowY[rows++] = y;
    }
    if (rows == 0) return;
    if (rows > 0) {
      alignas(16) float alongShare[kTile + 4];  // each part's groups of four, written before read
      alignas(16) float dashShare1[kTile + 4];
      for (int x = rx0; x < rx1;) {
        const int end = std::min(rx1, (x / kTile + 1) * kTile);
        const int n = end - x;
#if defined(__SSE2__)
        // Four columns at a time with the operations of the loop below (as
        // the slanted segments' loop does).
        {
          __m128i xi = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
          for (int i = 0; i < n; i += 4) {
            const __m128 sv = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xi), half), vax), vux);
            _mm_store_ps(alongShare + i,
                         min4(max4(_mm_sub_ps(min4(_mm_add_ps(sv, half), vlen),
                                                          max4(_mm_sub_ps(sv, half), zero)),
                                               zero),
                                    one));
            _mm_store_ps(sAt + i, sv);
            xi = _mm_add_epi32(xi, _mm_set1_epi32(4));
          }
        }
#else
        for (int i = 0; i < n; ++i) {
          const float sv = (static_cast<float>(x + i) + 0.5f - ax) * ux;
          alongShare[i] = lesser(1.0f, greater(0.0f, lesser(sv + 0.5f, len) - greater(sv - 0.5f, 0.0f)));
          sAt[i] = sv;
        }
#endif
        if (dashed) {
          std::fill(dashShare1, dashShare1 + ((n + 3) & ~3), 1.0f);
          int i = 0;
#if defined(__SSE2__)
          i = lanes->run(dashShare1, sAt, n);
#endif
          for (; i < n; ++i) dashShare1[i] = dashShare(dashStart + std::clamp(sAt[i], 0.0f, len), dash);
        }
        for (int r = 0; r < rows; ++r) {
          const float c1 = acrossShare[r];
#if defined(__SSE2__)
          const __m128 vc1 = _mm_set1_ps(c1);
          if (dashed) {
            for (int i = 0; i < n; i += 4) {
              _mm_store_ps(share + i,
                           _mm_mul_ps(_mm_mul_ps(vc1, _mm_load_ps(alongShare + i)), _mm_load_ps(dashShare1 + i)));
            }
          } else {
            for (int i = 0; i < n; i += 4) _mm_store_ps(share + i, _mm_mul_ps(vc1, _mm_load_ps(alongShare + i)));
          }
          _mm_store_ps(share + ((n + 3) & ~3), zero);
#else
          for (int i = 0; i < n; ++i) share[i] = c1 * alongShare[i];
          if (dashed) {
            for (int i = 0; i < n; ++i) share[i] *= dashShare1[i];
          }
#endif
          lay(rowY[r], x, n);
        }
        x = end;
      }
      if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
      if (any) touchBox(cx0, cy0, cx1, cy1);
      return;
    }
  }
  for (int y = rowLo; y < rowHi; ++y) {
    const float ry = y + 0.5f - ay;
    float lo = bx0 + 0.5f, hi = bx1 - 0.5f;
    if (across) {
      const float mid = ax + ry * crossX;
      lo = std::max(lo, mid - halfSpan);
      hi = std::min(hi, mid + halfSpan);
    } else if (std::fabs(ry * ux) - tilt > band + slack) {
      continue;
    }
    if (along) {
      float e0 = ax + end0 - ry * alongX;
      float e1 = ax + end1 - ry * alongX;
      if (e0 > e1) std::swap(e0, e1);
      lo = std::max(lo, e0);
      hi = std::min(hi, e1);
    }
    if (!(lo <= hi)) continue;
    const int rx0 = std::max(colLo, floorInt(lo - 0.5f));
    const int rx1 = std::min(colHi, floorInt(hi - 0.5f) + 1);
#if defined(__SSE2__)
    const __m128 vryuy = _mm_set1_ps(ry * uy), vryux = _mm_set1_ps(ry * ux);
#endif
    for (int x = rx0; x < rx1;) {
      // One tile's part of the row at a time: the levels first, then the sums.
      const int tx = x / kTile;
      const int end = std::min(rx1, (tx + 1) * kTile);
      const int n = end - x;
#if defined(__SSE2__)
      // Four pixels at a time, each with the operations of the loop below in
      // the same order (minps and maxps pick as `lesser` and `greater` do).
      {
        __m128i xi = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
        for (int i = 0; i < n; i += 4) {
          const __m128 rx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xi), half), vax);
          const __m128 sv = _mm_add_ps(_mm_mul_ps(rx, vux), vryuy);
          const __m128 d = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(rx, vuy), vryux), absMask);
          const __m128 c1 = min4(
              max4(_mm_sub_ps(min4(_mm_add_ps(d, half), vhw), max4(_mm_sub_ps(d, half), vnhw)), zero),
              one);
          const __m128 c2 = min4(
              max4(_mm_sub_ps(min4(_mm_add_ps(sv, half), vlen), max4(_mm_sub_ps(sv, half), zero)), zero),
              one);
          _mm_store_ps(share + i, _mm_mul_ps(c1, c2));
          _mm_store_ps(sAt + i, sv);
          xi = _mm_add_epi32(xi, _mm_set1_epi32(4));
        }
        // The group of four that the levels' last group of eight reads past.
        _mm_store_ps(share + ((n + 3) & ~3), zero);
      }
      if (dashed) {
        for (int i = lanes->run(share, sAt, n); i < n; ++i) {
          if (share[i] > 0) share[i] *= dashShare(dashStart + std::clamp(sAt[i], 0.0f, len), dash);
        }
      }
#else
      for (int i = 0; i < n; ++i) {
        const float rx = static_cast<float>(x + i) + 0.5f - ax;
        const float s = rx * ux + ry * uy;
        const float d = std::fabs(rx * uy - ry * ux);
        const float c1 = lesser(1.0f, greater(0.0f, lesser(d + 0.5f, hw) - greater(d - 0.5f, -hw)));
        const float c2 = lesser(1.0f, greater(0.0f, lesser(s + 0.5f, len) - greater(s - 0.5f, 0.0f)));
        share[i] = c1 * c2;
        sAt[i] = s;
      }
      if (dashed) {
        for (int i = 0; i < n; ++i) {
          if (share[i] > 0) share[i] *= dashShare(dashStart + std::clamp(sAt[i], 0.0f, len), dash);
        }
      }
#endif
      lay(y, x, n);
      x = end;
    }
  }
  if (rowX0 < rowX1) touchRow(rowTy * kTile, rowX0, rowX1);
  if (any) touchBox(cx0, cy0, cx1, cy1);
}

// The upward arrow at the end of a reference leg, its tip 5 px above the end
// point, with 4 × 4 samples a pixel.
void PathRaster::coverArrow(std::size_t style, float tipX, float tipY, int sign) {
  static constexpr float kShape[7][2] = {{0, -5}, {5, 0}, {3, 0}, {3, 4}, {-3, 4}, {-3, 0}, {-5, 0}};
  float poly[7][2];
  for (int k = 0; k < 7; ++k) {
    poly[k][0] = tipX + kShape[k][0];
    poly[k][1] = tipY + kShape[k][1];
  }
  const int x0 = std::max(clip_.x0, static_cast<int>(std::floor(tipX - 5)) - 1);
  const int x1 = std::min(clip_.x1, static_cast<int>(std::ceil(tipX + 5)) + 1);
  const int y0 = std::max(clip_.y0, static_cast<int>(std::floor(tipY - 5)) - 1);
  const int y1 = std::min(clip_.y1, static_cast<int>(std::ceil(tipY + 4)) + 1);
  bool any = false;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      unsigned inside = 0;
      for (int sy = 0; sy < 4; ++sy) {
        const float py = y + (sy + 0.5f) / 4;
        for (int sx = 0; sx < 4; ++sx) {
          const float px = x + (sx + 0.5f) / 4;
          bool in = false;
          for (int k = 0, j = 6; k < 7; j = k++) {
            const float yk = poly[k][1], yj = poly[j][1];
            if ((yk > py) != (yj > py) && px < (poly[j][0] - poly[k][0]) * (py - yk) / (yj - yk) + poly[k][0]) in = !in;
          }
          inside += in ? 1u : 0u;
        }
      }
      if (!inside) continue;
      const unsigned v = inside * kFull / 16;
      std::uint16_t& cell = row(style, x, y)[x % kTile];
      if (sign > 0) {
        if (cell > 0xffff - v) {
          overflowed_ = true;
          cell = 0xffff;
        } else {
          cell = static_cast<std::uint16_t>(cell + v);
        }
      } else {
        cell = static_cast<std::uint16_t>(cell >= v ? cell - v : 0);
      }
      any = true;
    }
  }
  if (any) touch(x0, y0, x1, y1);
}

// Hands a visit's strokes and arrow heads to the raster.
struct PathRaster::Visitor : StrokeVisitor {
  PathRaster& r;
  int channel;
  int sign;
  Visitor(PathRaster& r, int channel, int sign) : r(r), channel(channel), sign(sign) {}
    // The last two styles of the strokes and what they gave: runs of moves
    // share one, and a program's rapids and cuts take turns.
    struct Seen {
      StrokeStyle style;
      std::size_t id = static_cast<std::size_t>(-1);
      DashPattern dash;
    };
    Seen last, before;
    void stroke(const StrokeStyle& style, std::span<const float> pts) override {
      if (last.id == static_cast<std::size_t>(-1) || !(style == last.style)) {
        std::swap(last, before);
        if (last.id == static_cast<std::size_t>(-1) || !(style == last.style)) {
          last.style = style;
          last.id = r.styleId({style, false});
          last.dash = dashPattern(style.dash);
        }
      }
      const std::size_t id = last.id;
      const DashPattern dash = last.dash;
      const float hw = style.width / 2;
      float along = 0;
      for (std::size_t i = 0; i + 3 < pts.size(); i += 2) {
        r.coverSegment(id, pts[i], pts[i + 1], pts[i + 2], pts[i + 3], hw, dash, along, sign);
        // The next segment's dash goes on from this one's end.
        if (i + 5 < pts.size()) {
          along += std::sqrt((pts[i + 2] - pts[i]) * (pts[i + 2] - pts[i]) +
                             (pts[i + 3] - pts[i + 1]) * (pts[i + 3] - pts[i + 1]));
        }
      }
    }
    void arrow(float x, float y) override {
      StrokeStyle s;
      s.role = StrokeRole::RefLeg;
      s.channel = channel;
      s.width = 0;
      r.coverArrow(r.styleId({s, true}), x, y, sign);
    }
};

// The clip for the stroke visits: a move farther from it than its strokes
// reach is left out before its points are made, so each part of a margin
// costs little more than the moves that cross it. The widest stroke (a
// selected move's halo, 9 px) reaches 4.5 px beyond its points and its
// pixels' bounds another 2; an arrow head 7 beyond its tip.
namespace {
detail::StrokePart partOf(const RasterRect& clip) {
  return {static_cast<double>(clip.x0), static_cast<double>(clip.y0), static_cast<double>(clip.x1),
          static_cast<double>(clip.y1), 16.0};
}
}  // namespace

void PathRaster::addMoves(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                          const ViewTransform& view, const HiddenSets& hidden, const StrokeOptions& options,
                          int sign) {
  Visitor v(*this, channel, sign >= 0 ? 1 : -1);
  detail::visitMoveStrokesWithin(moves, channel, t, view, width_, height_, hidden, options, partOf(clip_), v);
}

void PathRaster::addMinimapMoves(std::span<const PathMove> moves, const ChannelTransform& t,
                                 const ViewTransform& view, const HiddenSets& hidden, const StrokeOptions& options,
                                 int sign, double canvasW, double canvasH) {
  Visitor v(*this, 1, sign >= 0 ? 1 : -1);
  detail::visitMinimapStrokesWithin(moves, t, view, canvasW, canvasH, hidden, options, partOf(clip_), v);
}

void PathRaster::compose(RasterRect rect, std::uint8_t* out) const {
  rect.x0 = std::clamp(rect.x0, 0, width_);
  rect.x1 = std::clamp(rect.x1, 0, width_);
  rect.y0 = std::clamp(rect.y0, 0, height_);
  rect.y1 = std::clamp(rect.y1, 0, height_);
  if (rect.empty()) return;
  const int w = rect.x1 - rect.x0;
  // Premultiplied sums of one tile row's part, then made straight.
  std::vector<std::uint32_t> acc(static_cast<std::size_t>(kTile) * 4);
  for (int y = rect.y0; y < rect.y1; ++y) {
    std::uint8_t* line = out + static_cast<std::size_t>(y - rect.y0) * w * 4;
    for (int x = rect.x0; x < rect.x1;) {
      const int tx = x / kTile;
      const int end = std::min(rect.x1, (tx + 1) * kTile);
      const int n = end - x;
      std::fill(acc.begin(), acc.begin() + n * 4, 0u);
      const std::size_t tile = static_cast<std::size_t>(y / kTile) * tilesX_ + tx;
      for (std::size_t id : order_) {
        const std::uint32_t colour = colours_[id];
        const unsigned alpha = colour >> 24;
        if (!alpha) continue;
        const auto& slot = tiles_[id]->tiles[tile];
        if (!slot) continue;
        const std::uint16_t* sums = slot->data() + (y % kTile) * kTile + (x - tx * kTile);
        const unsigned cr = colour & 0xff, cg = (colour >> 8) & 0xff, cb = (colour >> 16) & 0xff;
        for (int i = 0; i < n; ++i) {
          const unsigned s = sums[i];
          if (!s) continue;
          const unsigned a = (alpha * std::min(s, kFull) + kFull / 2) / kFull;
          if (!a) continue;
          std::uint32_t* p = acc.data() + i * 4;
          const unsigned keep = 255 - a;
          p[0] = div255(cr * a + p[0] * keep);
          p[1] = div255(cg * a + p[1] * keep);
          p[2] = div255(cb * a + p[2] * keep);
          p[3] = div255(255 * a + p[3] * keep);
        }
      }
      std::uint8_t* o = line + static_cast<std::size_t>(x - rect.x0) * 4;
      for (int i = 0; i < n; ++i, o += 4) {
        const std::uint32_t* p = acc.data() + i * 4;
        const unsigned a = p[3];
        if (a == 0) {
          o[0] = o[1] = o[2] = o[3] = 0;
        } else if (a == 255) {
          o[0] = static_cast<std::uint8_t>(p[0]);
          o[1] = static_cast<std::uint8_t>(p[1]);
          o[2] = static_cast<std::uint8_t>(p[2]);
          o[3] = 255;
        } else {
          o[0] = static_cast<std::uint8_t>(std::min(255u, (p[0] * 255 + a / 2) / a));
          o[1] = static_cast<std::uint8_t>(std::min(255u, (p[1] * 255 + a / 2) / a));
          o[2] = static_cast<std::uint8_t>(std::min(255u, (p[2] * 255 + a / 2) / a));
          o[3] = static_cast<std::uint8_t>(a);
        }
      }
      x = end;
    }
  }
}

}  // namespace velquor::view
