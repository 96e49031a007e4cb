// The software path raster over a program file: all moves added to a raster
// of the view's size with a pad on every side, the whole picture composed,
// and a one-move edit in the middle (taken away, added again changed, the
// changed rect composed), as a ratio of the edit to the whole work. Then a
// whole new picture as the lathe view paints one: two channels (the second
// file, or the first again), the view's part first and the four parts of
// the margin after, each a slice of moves at a time, at the fitted scale
// and zoomed in about the view's centre (most moves then lie outside the
// view's part, many outside the raster). Each picture's bytes are printed as
// a hash, to hold builds of the raster against each other. Last the minimap
// as the page paints a new one: all of K1 into its 140 × 80 raster, fitted to
// both channels' box, a slice of moves a call.
//   bench_raster [--minimap] FILE.nc [FILE2.nc]   (--minimap: that alone)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "velquor/interpreter/interpret.h"
#include "velquor/view/fit_box.h"
#include "velquor/view/path.h"
#include "velquor/view/raster.h"
#include "velquor/view/strokes.h"
#include "velquor/view/transform.h"

using velquor::interpreter::Bounds;
using velquor::interpreter::ChannelTransform;
using velquor::interpreter::MoveList;
using velquor::interpreter::computeBounds;
using velquor::interpreter::interpretProgram;

namespace {

using namespace velquor;
using namespace velquor::view;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void colourAll(PathRaster& r) {
  for (std::size_t i = 0; i < r.styles().size(); ++i) {
    const StrokeStyle& s = r.styles()[i].style;
    if (s.rapid) {
      r.setColour(i, 239, 68, 68, 255);
    } else if (s.channel == 2) {
      r.setColour(i, 250, 204, 21, 200);
    } else {
      r.setColour(i, 0, 229, 255, 255);
    }
  }
}

// FNV-1a of a picture's bytes.
std::uint64_t hashOf(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t v : bytes) hash = (hash ^ v) * 1099511628211ull;
  return hash;
}

MoveList programOf(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return interpretProgram(text.str());
}

// The parts of a w × h raster around `box`: the rows above and below, then
// the columns beside it (the lathe view's order).
std::vector<RasterRect> around(RasterRect box, int w, int h) {
  std::vector<RasterRect> parts{{0, 0, w, box.y0}, {0, box.y1, w, h}, {0, box.y0, box.x0, box.y1}, {box.x1, box.y0, w, box.y1}};
  std::erase_if(parts, [](const RasterRect& p) { return p.empty(); });
  return parts;
}

struct Picture {
  double ms = 0, viewMs = 0;  // all of it; the view's part alone
  std::uint64_t hash = 0;
  std::size_t styles = 0;
};

// Both channels into a raster of w × h, `view` first and the margin after,
// `slice` moves a call, composed whole; best of `runs`.
Picture paintWhole(const std::vector<std::vector<PathMove>>& channels, const ViewTransform& view, int w, int h,
                   RasterRect first, std::size_t slice, int runs) {
  const ChannelTransform t = channelSigns(1, 1, 0);
  const HiddenSets hidden;
  Picture best;
  best.ms = best.viewMs = 1e30;
  std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * h * 4);
  for (int run = 0; run < runs; ++run) {
    PathRaster r(w, h);
    std::vector<RasterRect> parts{first};
    for (const RasterRect& p : around(first, w, h)) parts.push_back(p);
    const auto t0 = Clock::now();
    double viewMs = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      r.setClip(parts[k]);
      for (std::size_t c = 0; c < channels.size(); ++c) {
        for (std::size_t b = 0; b < channels[c].size(); b += slice) {
          StrokeOptions o;
          o.begin = static_cast<long>(b);
          o.end = static_cast<long>(std::min(channels[c].size(), b + slice));
          r.addMoves(channels[c], static_cast<int>(c) + 1, t, view, hidden, o, 1);
        }
      }
      if (k == 0) viewMs = msSince(t0);
    }
    best.ms = std::min(best.ms, msSince(t0));
    best.viewMs = std::min(best.viewMs, viewMs);
    colourAll(r);
    r.setClip({0, 0, w, h});
    r.compose({0, 0, w, h}, img.data());
    best.hash = hashOf(img);
    best.styles = r.styles().size();
  }
  return best;
}

// K1's minimap into a fresh raster as the page paints a long program's:
// box-local (a 148 × 88 canvas puts the minimap's box at the raster's
// origin), no clip, `slice` moves a call, composed whole; best of `runs`.
Picture paintMinimap(const std::vector<PathMove>& moves, const FitBox& box, std::size_t slice, int runs) {
  const ChannelTransform t = channelSigns(1, 1, 0);
  const ViewTransform view = minimapTransform(box);
  const HiddenSets hidden;
  constexpr int w = static_cast<int>(kMinimapW), h = static_cast<int>(kMinimapH);
  Picture best;
  best.ms = 1e30;
  std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * h * 4);
  PathRaster r(w, h);
  for (int run = 0; run < runs; ++run) {
    r.clear();
    const auto t0 = Clock::now();
    for (std::size_t b = 0; b < moves.size(); b += slice) {
      StrokeOptions o;
      o.begin = static_cast<long>(b);
      o.end = static_cast<long>(std::min(moves.size(), b + slice));
      r.addMinimapMoves(moves, t, view, hidden, o, 1, kMinimapW + 8, kMinimapH + 8);
    }
    best.ms = std::min(best.ms, msSince(t0));
    colourAll(r);
    r.compose({0, 0, w, h}, img.data());
    best.hash = hashOf(img);
    best.styles = r.styles().size();
  }
  return best;
}

// The minimap of K1, fitted to the view's box of both channels (K2 drawn
// mirrored in X, as by default), and fitted to a box grown beyond the part
// as by an edit that moves a point past it.
void printMinimaps(const std::vector<PathMove>& moves, const Bounds& b, const Bounds& b2, bool two) {
  const Bounds both = combinedBounds(b, channelSigns(1, 1, 0), two ? std::optional<Bounds>(b2) : std::nullopt, channelSigns(-1, 1, 0));
  const FitBox fitted{both.minZ, both.maxZ, both.minX, both.maxX};
  FitBox grown = fitted;
  grown.maxX += 20;
  std::printf("\nminimap of K1, %dx%d px                 ms     ns/move  styles  bytes hash\n", static_cast<int>(kMinimapW),
              static_cast<int>(kMinimapH));
  for (const auto& [name, box] : {std::pair{"fitted", fitted}, std::pair{"grown", grown}}) {
    const Picture p = paintMinimap(moves, box, 5000, 5);
    std::printf("%-6s                         %9.2f %9.1f %7zu  %016llx\n", name, p.ms, p.ms * 1e6 / moves.size(), p.styles,
                static_cast<unsigned long long>(p.hash));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool minimapOnly = argc > 1 && std::string(argv[1]) == "--minimap";
  if (minimapOnly) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_raster [--minimap] FILE.nc [FILE2.nc]\n");
    return 2;
  }
  const MoveList list = programOf(argv[1]);
  const std::vector<PathMove> moves = pathMoves(list);
  const Bounds b = computeBounds(list);
  if (minimapOnly) {
    printMinimaps(moves, b, argc > 2 ? computeBounds(programOf(argv[2])) : b, argc > 2);
    return 0;
  }
  constexpr int kViewW = 1200, kViewH = 800, kPad = 600;
  constexpr int kW = kViewW + 2 * kPad, kH = kViewH + 2 * kPad;
  const ChannelTransform t = channelSigns(1, 1, 0);
  ViewTransform view = fitView(b.minZ, b.maxZ, b.minX, b.maxX, kViewW, kViewH);
  view.tx += kPad;
  view.ty += kPad;
  const HiddenSets hidden;
  const StrokeOptions all;

  // The whole build, best of three.
  PathRaster r(kW, kH);
  double add = 1e30;
  for (int run = 0; run < 3; ++run) {
    r.clear();
    const auto t0 = Clock::now();
    r.addMoves(moves, 1, t, view, hidden, all, 1);
    add = std::min(add, msSince(t0));
  }
  colourAll(r);
  r.takeChanged();
  std::vector<std::uint8_t> img(static_cast<std::size_t>(kW) * kH * 4);
  double compose = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    r.compose({0, 0, kW, kH}, img.data());
    compose = std::min(compose, msSince(t0));
  }

  // A one-move edit in the middle, and back again, best of ten each way.
  const std::size_t mid = moves.size() / 2;
  std::vector<PathMove> changed = moves;
  if (mid < changed.size()) changed[mid].to.x += 1;
  if (mid + 1 < changed.size()) changed[mid + 1].from.x += 1;
  StrokeOptions part;
  part.begin = static_cast<long>(mid);
  part.end = static_cast<long>(mid + 2);
  double edit = 1e30;
  RasterRect rect;
  std::vector<std::uint8_t> rectPixels;
  for (int run = 0; run < 20; ++run) {
    const bool forth = run % 2 == 0;
    const auto t0 = Clock::now();
    r.addMoves(forth ? moves : changed, 1, t, view, hidden, part, -1);
    r.addMoves(forth ? changed : moves, 1, t, view, hidden, part, 1);
    colourAll(r);
    rect = r.takeChanged();
    rectPixels.resize(static_cast<std::size_t>(std::max(0, rect.x1 - rect.x0)) * std::max(0, rect.y1 - rect.y0) * 4);
    r.compose(rect, rectPixels.data());
    edit = std::min(edit, msSince(t0));
    if (forth && !rect.empty()) {
      for (int y = rect.y0; y < rect.y1; ++y) {
        std::copy_n(rectPixels.data() + static_cast<std::size_t>(y - rect.y0) * (rect.x1 - rect.x0) * 4,
                    (rect.x1 - rect.x0) * 4, img.data() + (static_cast<std::size_t>(y) * kW + rect.x0) * 4);
      }
    }
  }
  // The last run went back to the original moves: redo the change so the
  // repainted picture can be checked against the changed moves painted whole.
  r.addMoves(moves, 1, t, view, hidden, part, -1);
  r.addMoves(changed, 1, t, view, hidden, part, 1);

  PathRaster whole(kW, kH);
  whole.addMoves(changed, 1, t, view, hidden, all, 1);
  colourAll(whole);
  std::vector<std::uint8_t> wholeImg(img.size());
  whole.compose({0, 0, kW, kH}, wholeImg.data());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < img.size(); ++i) differing += img[i] != wholeImg[i];

#if defined(__EMSCRIPTEN__)
  const char* build = "WebAssembly";
#else
  const char* build = "native";
#endif
  std::printf("\nraster: %s, %zu moves, %zu styles, %dx%d px (%s)\n", argv[1], moves.size(), r.styles().size(), kW, kH,
              build);
  std::printf("case                           ms     /add whole\n");
  std::printf("add whole               %9.2f      1.000\n", add);
  std::printf("compose whole           %9.2f  %9.3f\n", compose, compose / add);
  std::printf("one-move edit           %9.3f  %9.5f   (rect %dx%d)\n", edit, edit / add, rect.x1 - rect.x0,
              rect.y1 - rect.y0);
  std::printf("edit / (add + compose)             %9.5f\n", edit / (add + compose));
  std::printf("repainted bytes differing from the whole picture: %zu%s\n", differing, r.overflowed() ? " (overflowed)" : "");
  // The whole picture's bytes in one number (FNV-1a), to hold builds of the
  // raster (another inner loop, another instruction set) against each other.
  std::printf("whole picture's bytes hash: %016llx\n", static_cast<unsigned long long>(hashOf(wholeImg)));

  // A whole new picture of two channels as the view paints it, fitted to
  // both and zoomed in.
  std::vector<std::vector<PathMove>> channels{moves, argc > 2 ? pathMoves(programOf(argv[2])) : moves};
  const Bounds b2 = argc > 2 ? computeBounds(programOf(argv[2])) : b;
  const ViewTransform fit = fitView(std::min(b.minZ, b2.minZ), std::max(b.maxZ, b2.maxZ), std::min(b.minX, b2.minX),
                                    std::max(b.maxX, b2.maxX), kViewW, kViewH);
  const RasterRect first{kPad, kPad, kPad + kViewW, kPad + kViewH};
  std::printf("\nwhole picture, 2 channels, view first   ms   view ms  styles  bytes hash\n");
  for (const double zoom : {1.0, 8.0}) {
    ViewTransform v = zoomAt(fit, kViewW / 2.0, kViewH / 2.0, zoom);
    v.tx += kPad;
    v.ty += kPad;
    const Picture p = paintWhole(channels, v, kW, kH, first, 1000, 3);
    std::printf("zoom %-4g                       %9.2f %9.2f %7zu  %016llx\n", zoom, p.ms, p.viewMs, p.styles,
                static_cast<unsigned long long>(p.hash));
  }

  printMinimaps(moves, b, b2, argc > 2);
  return 0;
}
