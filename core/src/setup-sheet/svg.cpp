// The setup sheet's tool path drawing: cutting moves of one or two channels
// as an SVG text, arcs bent the way the lathe view draws them.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/setup-sheet/outputs.h"
#include "velquor/view/path.h"

namespace velquor::setupsheet {

using base::jsNumberToString;
using base::jsToFixed;
using interpreter::ChannelTransform;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;
using interpreter::ShortText;

namespace {

// The two palettes share no colour, so the channels stay distinguishable in a dual drawing: cyans
// and greens here, oranges and reds for the second channel.
constexpr std::array<const char*, 8> kPaletteK1 = {"#00E5FF", "#00BCD4", "#4CAF50", "#8BC34A",
                                                   "#00ACC1", "#26C6DA", "#80CBC4", "#A5D6A7"};
constexpr std::array<const char*, 8> kPaletteK2 = {"#FF6D00", "#F44336", "#FF9800", "#FFC107",
                                                   "#FF5722", "#E91E63", "#FF7043", "#FFB74D"};

// Both the bounds and the drawing pass filter moves through this test, so the box is fitted to
// exactly the moves that get drawn. Rapids, G28 returns and G4 dwells neither widen it nor appear.
bool counted(const Move& m) { return m.type != MoveType::G0 && m.type != MoveType::G28 && m.type != MoveType::G4; }

// n + 1 points of the arc as drawn: one mirrored axis reverses its turn, as
// in the lathe view, so the drawing and its bounds bulge the right way.
std::vector<view::DrawnPoint> arcPoints(const view::DrawnArc& a, int n) {
  std::vector<view::DrawnPoint> pts;
  pts.reserve(static_cast<std::size_t>(n) + 1);
  // The loop includes k = n, so both ends of the arc are among the points. Each angle is worked
  // out from phi0 afresh, so rounding does not build up from point to point.
  for (int k = 0; k <= n; ++k) pts.push_back(view::pointOnArc(a, a.phi0 + a.da * k / n));
  return pts;
}

std::string f1(double v) { return jsToFixed(v, 1); }

// The limits start inverted at infinity so that the first point added sets all four. The flag any
// tells an empty box from a filled one, and it must be checked before the spans are used, as they
// would otherwise be infinite.
struct Box {
  double minZ = INFINITY, maxZ = -INFINITY, minX = INFINITY, maxX = -INFINITY;
  bool any = false;
  void add(view::DrawnPoint p) {
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    any = true;
  }
};

void addBounds(Box& box, const MoveList& moves, const ChannelTransform& t) {
  for (const Move& m : moves) {
    if (!counted(m)) continue;
    box.add(view::drawn(m.from, t));
    box.add(view::drawn(m.to, t));
    // The end points alone would miss the bulge of an arc, so nine points along it go into the box
    // as well.
    if (const auto a = view::drawnArc(view::pathMove(m), t))
      for (const auto& p : arcPoints(*a, 8)) box.add(p);
  }
}

}  // namespace

// Works in two passes: the first collects the bounds that fix the scale, the second writes the
// elements with it. The second channel's moves are read only when isDual is set, and a program
// without a counted move gives an empty text instead of an empty drawing.
std::string toolpathSvg(const MoveList& movesK1, const MoveList& movesK2, const ChannelTransform& k1t,
                        const ChannelTransform& k2t, bool isDual, double width, double height, bool light,
                        bool merged) {
  Box box;
  addBounds(box, movesK1, k1t);
  if (isDual) addBounds(box, movesK2, k2t);
  if (!box.any) return "";
  // X is stretched to take in 0, so the dashed centre line and its Ø0 label have a place inside
  // the scaled area even when all cuts lie on one side of it.
  box.minX = std::min(box.minX, 0.0);
  box.maxX = std::max(box.maxX, 0.0);
  // Spans are held to at least 1, because a cut along a single Z or X value would otherwise divide
  // by zero in the scale.
  const double zSpan = std::max(1.0, box.maxZ - box.minZ);
  const double xSpan = std::max(1.0, box.maxX - box.minX);
  // One scale serves both axes so the contour keeps its proportions, and the tighter axis decides,
  // leaving 20 units on each of its sides. For 400 by 240 with spans Z 90 and X 40, the choice is
  // min(360 / 90, 200 / 40) = 4, which gives left 20 and top 40.
  const double scale = std::min((width - 40) / zSpan, (height - 40) / xSpan);
  const double left = (width - zSpan * scale) / 2;
  const double top = (height - xSpan * scale) / 2;
  const auto sx = [&](double z) { return left + (z - box.minZ) * scale; };
  // SVG's y grows downwards, so X is subtracted: minX lands at height - top and maxX at top.
  const auto sy = [&](double x) { return height - top - (x - box.minX) * scale; };
  // The stroke thins as the part grows but stays between 0.8 and 2 units. A largest span of 90 at
  // scale 4 works out at about 8.9 and is cut to 2.00, while a span of 1000 at scale 0.36 gives
  // 0.072 and is raised to 0.80.
  const std::string stroke = jsToFixed(std::max(0.8, std::min(2.0, 200 / std::max(zSpan, xSpan) * scale)), 2);
  const char* background = light ? "white" : "#111827";
  const char* axis = light ? "#999" : "#555";
  const char* label = light ? "#666" : "#888";
  const std::string w = jsNumberToString(width);
  const std::string h = jsNumberToString(height);

  std::string s;
  s.reserve(4096);
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + w + " " + h +
       "\" style=\"width:100%;height:auto;display:block\">";
  s += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + background + "\"/>";
  const double y0 = sy(0);
  s += "<line x1=\"" + f1(sx(box.minZ)) + "\" y1=\"" + f1(y0) + "\" x2=\"" + f1(sx(box.maxZ)) + "\" y2=\"" + f1(y0) +
       "\" stroke=\"" + axis + "\" stroke-width=\"0.8\" stroke-dasharray=\"6,4\"/>";
  s += "<text x=\"" + f1(left - 3) + "\" y=\"" + f1(y0 + 4) + "\" text-anchor=\"end\" font-size=\"8\" fill=\"" + label +
       "\" font-family=\"monospace\">Ø0</text>";

  const auto mark = [&](double z, const char* text) {
    // The box is not stretched to Z zero as it is to X zero, so a zero point outside the cut range
    // gets no mark.
    if (z < box.minZ || z > box.maxZ) return;
    const std::string x = f1(sx(z));
    s += "<line x1=\"" + x + "\" y1=\"" + f1(sy(box.minX)) + "\" x2=\"" + x + "\" y2=\"" + f1(sy(box.maxX)) +
         "\" stroke=\"" + axis + "\" stroke-width=\"0.8\" stroke-dasharray=\"3,3\"/>";
    s += "<text x=\"" + x + "\" y=\"" + f1(top + 8) + "\" text-anchor=\"middle\" font-size=\"7\" fill=\"" + label +
         "\" font-family=\"monospace\">" + text + "</text>";
  };
  if (isDual) {
    mark(k1t.zAdd, "K1 Z0");
    mark(k2t.zAdd, "K2 Z0");
  } else {
    mark(k1t.zAdd, "Z0");
  }

  // Merged: a run of straight moves of one colour becomes one path of
  // separate pieces, each with its round caps as a line of its own has, in
  // the same order; a drawing of thousands of elements would otherwise cost
  // the window more to lay out and paint than everything else it shows.
  const char* runColour = nullptr;
  // Finishes the path element whose d attribute is still being written; with no run open it does
  // nothing. It has to run before any other element is appended, or that element's text would end
  // up inside the attribute.
  const auto endRun = [&]() {
    if (!runColour) return;
    s += "\" fill=\"none\" stroke=\"";
    s += runColour;
    s += "\" stroke-width=\"" + stroke + "\" stroke-linecap=\"round\"/>";
    runColour = nullptr;
  };
  const auto paths = [&](const MoveList& moves, const ChannelTransform& t, const std::array<const char*, 8>& palette) {
    int index = 0;
    const ShortText* code = nullptr;
    for (const Move& m : moves) {
      if (!counted(m)) continue;
      // The colour advances at each change of tool code between counted moves, not once per
      // distinct tool. T0101, T0202, T0101 takes palette entries 0, 1 and 2, and the ninth stretch
      // wraps round to entry 0.
      if (code && *code != m.toolCode) ++index;
      code = &m.toolCode;
      const std::string colour = palette[static_cast<std::size_t>(index) % palette.size()];
      const auto arc = view::drawnArc(view::pathMove(m), t);
      if (merged && !arc) {
        const char* c = palette[static_cast<std::size_t>(index) % palette.size()];
        // Comparing pointers is enough here, since runColour is set from the palette entries
        // themselves and not from copies of their text.
        if (runColour != c) {
          endRun();
          runColour = c;
          s += "<path d=\"";
        }
        const auto p0 = view::drawn(m.from, t);
        const auto p1 = view::drawn(m.to, t);
        s += "M" + f1(sx(p0.z)) + " " + f1(sy(p0.x)) + "L" + f1(sx(p1.z)) + " " + f1(sy(p1.x));
        continue;
      }
      // An arc, or any move when not merging, is an element of its own, so an open run is closed
      // first. This also keeps the elements in program order.
      endRun();
      if (const auto& a = arc) {
        // Drawn with 24 steps, finer than the 8 used for the bounds, since these points are what
        // the viewer sees.
        const auto pts = arcPoints(*a, 24);
        s += "<polyline points=\"";
        for (std::size_t k = 0; k < pts.size(); ++k) {
          if (k) s += ' ';
          s += f1(sx(pts[k].z)) + "," + f1(sy(pts[k].x));
        }
        s += "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + stroke + "\" stroke-linejoin=\"round\"/>";
      } else {
        const auto p0 = view::drawn(m.from, t);
        const auto p1 = view::drawn(m.to, t);
        s += "<line x1=\"" + f1(sx(p0.z)) + "\" y1=\"" + f1(sy(p0.x)) + "\" x2=\"" + f1(sx(p1.z)) + "\" y2=\"" +
             f1(sy(p1.x)) + "\" stroke=\"" + colour + "\" stroke-width=\"" + stroke + "\" stroke-linecap=\"round\"/>";
      }
    }
  };
  paths(movesK1, k1t, kPaletteK1);
  endRun();
  if (isDual) paths(movesK2, k2t, kPaletteK2);
  // paths leaves its last run open, so it must be closed before the svg end tag is written.
  endRun();
  s += "</svg>";
  return s;
}

}  // namespace velquor::setupsheet
