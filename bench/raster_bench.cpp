// The software path raster over a program file: all moves added to a raster
// of the view's size with a pad on every side, the whole picture composed,
// and a one-move edit in the middle (taken away, added again changed, the
// changed rect composed), as a ratio of the edit to the whole work.
//   bench_raster FILE.nc
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velquor/interpreter/interpret.h"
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
    if (r.styles()[i].style.rapid) {
      r.setColour(i, 239, 68, 68, 255);
    } else {
      r.setColour(i, 0, 229, 255, 255);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_raster FILE.nc\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  const MoveList list = interpretProgram(text.str());
  const std::vector<PathMove> moves = pathMoves(list);
  const Bounds b = computeBounds(list);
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

  std::printf("\nraster: %s, %zu moves, %zu styles, %dx%d px (native)\n", argv[1], moves.size(), r.styles().size(), kW,
              kH);
  std::printf("case                           ms     /add whole\n");
  std::printf("add whole               %9.2f      1.000\n", add);
  std::printf("compose whole           %9.2f  %9.3f\n", compose, compose / add);
  std::printf("one-move edit           %9.3f  %9.5f   (rect %dx%d)\n", edit, edit / add, rect.x1 - rect.x0,
              rect.y1 - rect.y0);
  std::printf("edit / (add + compose)             %9.5f\n", edit / (add + compose));
  std::printf("repainted bytes differing from the whole picture: %zu%s\n", differing, r.overflowed() ? " (overflowed)" : "");
  return 0;
}
