// The cycle drawings: one frame (background, arrowheads, monospace text), the
// lathe's axes and per cycle the stock, the part, the tool path, the
// dimensioned parameters and a legend. Every drawing is standalone SVG, shown
// as an image, so its marker ids belong to it alone.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "snippets/diagrams.h"
#include "velquor/base/jsnum.h"
#include "velquor/snippets/snippets.h"

namespace velquor::snippets {

using base::jsNumberToString;

namespace {

// Formats numbers the way JavaScript does, so a whole double such as 60.0 comes out as "60" and
// not "60.000000".
std::string n(double v) { return jsNumberToString(v); }

std::string marker(const char* id, const char* color) {
  return std::string("<marker id=\"") + id + "\" viewBox=\"0 0 8 8\" refX=\"7\" refY=\"4\" markerWidth=\"5\" "
         "markerHeight=\"5\" orient=\"auto-start-reverse\"><path d=\"M0,0 L7,4 L0,8 Z\" fill=\"" + color + "\"/></marker>";
}

// Text; `size` 0 keeps the frame's 10 pixels.
std::string text(double x, double y, std::string_view s, const char* fill = "#aabbcc", int size = 9,
                 const char* extra = "") {
  // The string goes in as markup without escaping, so a label must not hold a bare & or <. A > as
  // in G71's legend is fine.
  std::string out = "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\" fill=\"" + fill + "\"";
  if (size) out += " font-size=\"" + n(size) + "\"";
  // `extra` is pasted inside the opening tag, so it has to start with a blank and be a list of
  // complete attributes.
  out += extra;
  out += ">";
  out += s;
  out += "</text>";
  return out;
}

std::string line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1,
                 const char* dash = nullptr, const char* markerEnd = nullptr, const char* markerStart = nullptr) {
  // The marker arguments are bare ids. They only show an arrowhead if snippetDiagram() defines a
  // marker of that id, so a new colour of arrow needs a new marker there.
  std::string out = "<line x1=\"" + n(x1) + "\" y1=\"" + n(y1) + "\" x2=\"" + n(x2) + "\" y2=\"" + n(y2) +
                    "\" stroke=\"" + stroke + "\" stroke-width=\"" + n(width) + "\"";
  if (dash) out += std::string(" stroke-dasharray=\"") + dash + "\"";
  if (markerEnd) out += std::string(" marker-end=\"url(#") + markerEnd + ")\"";
  if (markerStart) out += std::string(" marker-start=\"url(#") + markerStart + ")\"";
  return out + "/>";
}

std::string path(std::string_view d, const char* stroke, const char* fill = "none", double width = 1,
                 const char* dash = nullptr, const char* markerEnd = nullptr) {
  // `d` is raw SVG path data in frame pixels. With fill "none" an open contour stays a line; with
  // a fill colour SVG would paint the area under it as well.
  std::string out = "<path d=\"" + std::string(d) + "\" stroke=\"" + stroke + "\" fill=\"" + fill +
                    "\" stroke-width=\"" + n(width) + "\"";
  if (dash) out += std::string(" stroke-dasharray=\"") + dash + "\"";
  if (markerEnd) out += std::string(" marker-end=\"url(#") + markerEnd + ")\"";
  return out + "/>";
}

std::string rect(double x, double y, double w, double h, const char* stroke, const char* fill,
                 const char* dash = nullptr) {
  std::string out = "<rect x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(w) + "\" height=\"" + n(h) +
                    "\" stroke=\"" + stroke + "\" fill=\"" + fill + "\"";
  if (dash) out += std::string(" stroke-dasharray=\"") + dash + "\"";
  return out + "/>";
}

// Without xml:space="preserve" the two blanks between a cycle's code and its name would collapse
// into one.
std::string title(std::string_view s) { return text(10, 18, s, "#9999cc", 11, " font-weight=\"bold\" xml:space=\"preserve\""); }

// Dashes and a dull fill set the raw stock apart from part(). Later SVG elements paint over
// earlier ones, so the stock has to come before the part in each drawing.
std::string stock(double x, double y, double w, double h) { return rect(x, y, w, h, "#3a4060", "#1a1e2a", "4,3"); }

std::string part(std::string_view d) { return path(d, "#2d8a4a", "#14281a", 1.2); }

// A feed move: solid, cyan, arrowhead at the second point. The order of the points is therefore
// the direction of travel.
std::string pass(double x1, double y1, double x2, double y2) { return line(x1, y1, x2, y2, "#00E5FF", 1.5, nullptr, "ca"); }

// A rapid move: dashed, orange, arrowhead at the second point. The drawings shift it a few pixels
// from the matching pass, as the two would otherwise lie on top of each other.
std::string rapid(double x1, double y1, double x2, double y2) { return line(x1, y1, x2, y2, "#FF8040", 1, "3,2", "oa"); }

// Marks a contour point with a dot and sets its letter 5 right and 4 above: block(60, 140, "P")
// writes the P at (65,136).
std::string block(double x, double y, std::string_view letter) {
  return "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"3.5\" fill=\"#FFAA00\"/>" +
         text(x + 5, y - 4, letter, "#FFAA00", 9, " font-weight=\"bold\"");
}

// A dimension between two points with arrowheads at both ends and its label.
std::string dim(double x1, double y1, double x2, double y2, std::string_view label, double lx, double ly) {
  // The label's place is passed separately and not derived from the end points, so moving a
  // dimension means moving lx and ly too.
  return line(x1, y1, x2, y2, "#7788aa", 1, nullptr, "da", "da") + text(lx, ly, label, "#aabbdd", 9);
}

// The legend box at the bottom right: one line per parameter.
std::string legend(double x, double y, const std::vector<std::string>& lines) {
  // Estimates the width at 6 pixels a character, from the longest line. The size counts bytes, so
  // a non-ASCII character would count more than once.
  double w = 0;
  for (const auto& l : lines) w = std::max(w, 6.0 * static_cast<double>(l.size()));
  // The cap keeps the box 4 pixels inside the 340 wide frame. For G70 the longest line has 26
  // characters: 26 * 6 + 12 = 168, well under the cap of 316 at x = 20.
  w = std::min(w + 12, 336 - x);
  // Height is 11 per line plus 8, so four lines give 52. The last baseline then lies 5 pixels
  // above the lower edge.
  std::string out = "<rect x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(w) + "\" height=\"" +
                    n(8 + 11 * static_cast<double>(lines.size())) +
                    "\" rx=\"3\" fill=\"#0a0a18\" stroke=\"#2a2a40\"/>";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += text(x + 6, y + 14 + 11 * static_cast<double>(i), lines[i], "#8899bb", 8, " xml:space=\"preserve\"");
  return out;
}

// The X arrow stands on y = 178, the height at which the part outlines close. SVG's y grows
// downwards, so a smaller y means a larger diameter.
std::string axes(double xArrowX = 28) { return zAxisLine() + xAxisArrow(xArrowX, 178); }

// ---- the drawings ---------------------------------------------------------------

std::string g70() {
  // The finishing path follows the part's contour and runs 10 pixels past it at both ends, from 50
  // to 300 against 60 to 290, so that the way in and out can be seen.
  return title("G70  Finishing Cycle") + axes() + stock(60, 88, 230, 90) +
         part("M60,178 L60,140 L140,140 L140,118 L230,118 L230,102 L290,102 L290,178 Z") +
         path("M50,140 L140,140 L140,118 L230,118 L230,102 L300,102", "#00E5FF", "none", 1.6, nullptr, "ca") +
         block(60, 140, "P") + block(290, 102, "Q") + text(146, 112, "finishing pass", "#00E5FF", 8) +
         text(220, 84, "roughed stock", "#556688", 8) +
         legend(20, 30, {"P  contour start block", "Q  contour end block", "F  finishing feed rate",
                         "S  finishing spindle speed"});
}

std::string g71() {
  // The passes lie at 82, 94 and 106, so the U beside the stock spans one cut of 12. The second U
  // spans the finish allowance, from the last pass at 106 to the contour at 112. Each return is
  // drawn 4 pixels below its pass.
  return title("G71  OD Stock Removal (Roughing)") + axes() + stock(60, 76, 250, 102) +
         part("M60,178 L60,140 L150,140 L150,112 L250,112 L250,178 Z") +
         pass(310, 82, 150, 82) + rapid(150, 86, 310, 86) + pass(310, 94, 150, 94) + rapid(150, 98, 310, 98) +
         pass(310, 106, 155, 106) + dim(318, 82, 318, 94, "U", 322, 91) + line(152, 94, 148, 88, "#FF8040", 1, nullptr, "oa") +
         text(138, 90, "R", "#FF8040", 9) + dim(250, 124, 262, 124, "W", 252, 136) + dim(200, 112, 200, 106, "U", 204, 122) +
         block(60, 140, "P") + block(250, 112, "Q") +
         legend(20, 28, {"-- rapid return (dashed)", "-> roughing feed (solid)", "U/W  finish stock allowance U(x)/W(z)"});
}

std::string g72() {
  // Facing cuts stand at x = 300, 285 and 270, and the upper W spans one step of 15. The first two
  // are dashed and only the third has an arrow, as the cut under way. The lower W is the finish
  // allowance beside the face at 200.
  return title("G72  Face Roughing Cycle") + axes() + stock(90, 70, 220, 108) +
         part("M90,178 L90,130 L170,130 L170,96 L200,96 L200,178 Z") +
         line(300, 70, 300, 170, "#00E5FF", 1, "3,2") + line(285, 70, 285, 170, "#00E5FF", 1, "3,2") +
         pass(270, 70, 270, 170) + dim(300, 64, 285, 64, "W", 288, 60) + line(270, 170, 276, 164, "#FF8040", 1, nullptr, "oa") +
         text(280, 164, "R", "#FF8040", 9) + dim(200, 140, 212, 140, "W", 204, 152) + block(90, 130, "P") +
         block(200, 96, "Q") + legend(20, 28, {"W  depth per facing pass (Z step)", "R  retract amount"});
}

std::string g73() {
  // The two dashed outlines are the part's contour moved outwards by 12 in height and 10 in length
  // per pass. U therefore spans two steps, 96 to 72, and W likewise, 250 to 270. A changed contour
  // needs both outlines redone.
  return title("G73  Pattern Repeating Cycle") + axes() +
         path("M40,178 L40,102 L140,102 L140,72 L270,72 L270,178", "#3a4060", "none", 1, "4,3") +
         path("M50,178 L50,114 L150,114 L150,84 L260,84 L260,178", "#3a4060", "none", 1, "4,3") +
         part("M60,178 L60,126 L160,126 L160,96 L250,96 L250,178 Z") +
         path("M60,126 L160,126 L160,96 L250,96", "#00E5FF", "none", 1.6, nullptr, "ca") +
         dim(290, 96, 290, 72, "U", 294, 88) + dim(250, 60, 270, 60, "W", 256, 56) +
         text(170, 150, "R = 3 passes shown", "#aabbcc", 8) + block(60, 126, "P") + block(250, 96, "Q") +
         legend(20, 28, {"U  total X stock", "W  total Z stock", "R  number of passes"});
}

std::string g75() {
  // The tool stands over the second groove, x 220 to 240. It feeds to 110, backs off to 96 and
  // feeds on to 126, which shows the peck. Q runs from the centre of one groove to the centre of
  // the next, 160 to 230.
  return title("G75  Peck Grooving Cycle") + axes() +
         part("M40,178 L40,90 L150,90 L150,130 L170,130 L170,90 L220,90 L220,130 L240,130 L240,90 L310,90 L310,178 Z") +
         rect(220, 40, 20, 46, "#7788aa", "#2a2a44") + pass(230, 88, 230, 110) + rapid(236, 110, 236, 96) +
         pass(230, 100, 230, 126) + dim(250, 90, 250, 130, "X", 254, 114) + dim(160, 80, 230, 80, "Q", 192, 76) +
         dim(214, 100, 214, 110, "P", 204, 108) + line(230, 178, 230, 140, "#7788aa", 1, "2,2") +
         text(234, 172, "Z", "#aabbdd", 9) +
         legend(20, 28, {"X  groove depth", "P  peck depth (mm)", "Q  step-over (mm)"});
}

std::string g76() {
  // Builds the thread as a zigzag of eight teeth, each 30 wide and 24 deep. The first runs from
  // (40,100) down to (55,124) and up to (70,100); the last ends at x = 280, where the outline
  // drops to the centreline.
  std::string teeth = "M40,100";
  for (int i = 0; i < 8; ++i) {
    double x = 40 + 30 * i;
    teeth += " L" + n(x + 15) + ",124 L" + n(x + 30) + ",100";
  }
  teeth += " L280,178 L40,178 Z";
  // The dimensions follow from the zigzag: F spans one tooth, 220 to 250, K runs from crest to
  // root, 100 to 124, and X from the root to the centreline, as it names the minor diameter.
  return title("G76  Thread Cutting Cycle") + axes() + part(teeth) +
         line(205, 88, 219, 112, "#00E5FF", 1, "3,2") + line(200, 92, 217, 118, "#00E5FF", 1, "3,2") +
         pass(195, 96, 215, 124) + dim(300, 100, 300, 124, "K", 304, 116) + dim(290, 124, 290, 178, "X", 294, 156) +
         line(280, 100, 280, 178, "#7788aa", 1, "2,2") + text(270, 190, "Z", "#aabbdd", 9) +
         dim(220, 95, 250, 95, "F", 232, 92) + text(222, 112, "A", "#aabbdd", 9) +
         legend(20, 28, {"X  minor diameter", "K  thread height", "Q  minimum cut depth", "A  infeed angle",
                         "F  pitch"});
}

// An end face at the right, the hole drilled along Z into it.
std::string faceHole(bool thread) {
  // The hole is a notch in the outline, open at the right face: x from 130 to 220, y from 140 to
  // 160. Its axis is y = 150, and the tools in the drawings that use it are centred there.
  std::string out = part("M40,100 L220,100 L220,140 L130,140 L130,160 L220,160 L220,178 L40,178 Z");
  if (thread)
    for (int i = 0; i < 6; ++i) {
      // Six slanted strokes 14 apart, from x = 140 to 210; the last one ends at 217, just inside
      // the face at 220. The tapping drawings mark the pitch from 140 to 154, so the step and
      // those dimensions must change together.
      double x = 140 + 14 * i;
      out += line(x, 140, x + 7, 160, "#2d8a4a");
    }
  return out;
}

std::string g83() {
  // The moves lie at y = 146, 154 and 150, spread about the hole's axis so that all three can be
  // seen. The first peck stops at 190, which is 30 from the face and what Q spans; the next goes
  // deeper, to 160.
  return title("G83  Z Peck Drilling") + axes() + faceHole(false) + rect(230, 146, 70, 8, "#7788aa", "#2a2a44") +
         pass(228, 146, 190, 146) + rapid(190, 154, 240, 154) + pass(240, 150, 160, 150) +
         line(244, 120, 244, 176, "#7788aa", 1, "2,2") + text(246, 118, "R", "#aabbdd", 9) +
         dim(130, 168, 220, 168, "Z", 170, 176) + dim(190, 134, 220, 134, "Q", 200, 130) +
         line(320, 190, 290, 190, "#445566", 1, nullptr, "da") +
         legend(20, 28, {"Z  total depth", "Q  peck per step", "R  retract plane", "P  dwell at the bottom (ms)",
                         "F  feed"});
}

std::string g84() {
  // The way out is a solid line and not rapid(), since a tap has to leave the hole at the pitch
  // with the spindle reversed.
  return title("G84  Z-Axis Tapping") + axes() + faceHole(true) + rect(230, 144, 70, 12, "#7788aa", "#2a2a44") +
         pass(228, 146, 140, 146) + line(140, 154, 228, 154, "#FF8040", 1, nullptr, "oa") +
         line(244, 120, 244, 176, "#7788aa", 1, "2,2") + text(246, 118, "R", "#aabbdd", 9) +
         dim(130, 168, 220, 168, "Z", 170, 176) + dim(140, 134, 154, 134, "F", 144, 130) +
         legend(20, 28, {"Z  hole depth", "R  retract plane", "F  pitch", "spindle reverses at the bottom",
                         "no peck"});
}

// The outside seen from the side with its centreline, the hole drilled along X.
std::string radialHole(bool thread) {
  // The hole is a notch in the upper edge, x from 160 to 180 and y from 120 to 150. The dash-dot
  // line at 178 is the turning axis, so depth runs downwards towards it.
  std::string out = part("M40,120 L160,120 L160,150 L180,150 L180,120 L300,120 L300,178 L40,178 Z") +
                    line(30, 178, 310, 178, "#445566", 1, "8,3,2,3");
  if (thread)
    for (int i = 0; i < 3; ++i) {
      // Thread strokes start at y = 124, 132 and 140, and the last one ends at 144, above the
      // bottom at 150. The step of 8 is the pitch that the X-axis tapping drawings dimension from
      // 124 to 132.
      double y = 124 + 8 * i;
      out += line(160, y, 180, y + 4, "#2d8a4a");
    }
  return out;
}

std::string g87() {
  // Calls the axis helpers itself because axes() would put the X arrow at the left; here it stands
  // right of the part, which ends at x = 300. The pecks are spread about the hole's centre, x =
  // 170.
  return title("G87  X-Axis Peck Drilling") + xAxisArrow(320, 170) + zAxisLine() + radialHole(false) +
         rect(164, 86, 12, 30, "#7788aa", "#2a2a44") + pass(166, 116, 166, 136) + rapid(174, 136, 174, 112) +
         pass(170, 120, 170, 148) + line(140, 108, 200, 108, "#7788aa", 1, "2,2") + text(204, 110, "R", "#aabbdd", 9) +
         dim(190, 120, 190, 150, "X", 194, 140) + dim(150, 120, 150, 134, "Q", 138, 132) +
         legend(20, 28, {"X  depth from the outside", "Q  peck per step", "R  retract above the surface",
                         "F  feed"});
}

std::string g88() {
  // The same tap path as G84 turned upright: in at x = 167 and out at 173, with the way out solid
  // because it is fed and not rapid.
  return title("G88  X-Axis Tapping") + xAxisArrow(320, 170) + zAxisLine() + radialHole(true) +
         rect(164, 86, 12, 30, "#7788aa", "#2a2a44") + pass(167, 112, 167, 148) +
         line(173, 148, 173, 112, "#FF8040", 1, nullptr, "oa") + line(140, 108, 200, 108, "#7788aa", 1, "2,2") +
         text(204, 110, "R", "#aabbdd", 9) + dim(190, 120, 190, 150, "X", 194, 140) +
         dim(150, 124, 150, 132, "F", 140, 132) +
         legend(20, 28, {"X  depth", "R  retract above the surface", "F  pitch", "no peck, spindle reverses"});
}

std::string cycle95() {
  // Passes lie 10 apart, which is what MID spans. FALX runs from the last pass at 110 to the
  // contour at 118, and FALZ shows the allowance beside the face at 250.
  return title("CYCLE95  Stock Removal") + axes() + stock(60, 84, 250, 94) +
         part("M60,178 L60,146 L150,146 L150,118 L250,118 L250,178 Z") + pass(310, 90, 150, 90) +
         pass(310, 100, 150, 100) + pass(310, 110, 155, 110) + dim(318, 90, 318, 100, "MID", 294, 86) +
         dim(250, 130, 262, 130, "FALZ", 252, 142) + dim(200, 118, 200, 110, "FALX", 204, 128) +
         text(80, 140, "NPP", "#FFAA00", 9) + text(80, 165, "VARI=1", "#aabbcc", 8) +
         legend(20, 28, {"NPP  profile subroutine", "MID  maximum infeed", "FALZ/FALX  allowance",
                         "VARI  1 = rough, 5 = finish"});
}

std::string cycle93() {
  // The tool is 20 wide and the groove 40, from 170 to 210. The Z line stands at 190, the middle,
  // because the legend gives Z as the centre position.
  return title("CYCLE93  Groove Cutting") + axes() +
         part("M40,178 L40,100 L170,100 L170,140 L210,140 L210,100 L310,100 L310,178 Z") +
         rect(180, 40, 20, 56, "#7788aa", "#2a2a44") + pass(186, 98, 186, 120) + rapid(194, 120, 194, 106) +
         pass(190, 110, 190, 136) + line(190, 178, 190, 150, "#7788aa", 1, "2,2") + text(194, 172, "Z", "#aabbdd", 9) +
         dim(170, 90, 210, 90, "WIDG", 176, 86) + dim(230, 100, 230, 140, "DIAG", 234, 124) +
         text(140, 138, "FAL", "#aabbdd", 8) +
         legend(20, 28, {"Z  centre position", "WIDG  width", "DIAG  depth", "FAL  finish allowance"});
}

std::string threadTurning() {
  // The same tooth geometry as in G76, so PIT spans one tooth of 30. DM1 is measured from the
  // crest at y = 100 and not from the root, as it is the outer diameter.
  std::string teeth = "M40,100";
  for (int i = 0; i < 8; ++i) {
    double x = 40 + 30 * i;
    teeth += " L" + n(x + 15) + ",124 L" + n(x + 30) + ",100";
  }
  teeth += " L280,178 L40,178 Z";
  return title("CYCLE97  Thread Turning") + axes() + part(teeth) + line(200, 92, 217, 118, "#00E5FF", 1, "3,2") +
         pass(195, 96, 215, 124) + dim(300, 100, 300, 124, "TDEP", 304, 116) +
         dim(290, 100, 290, 178, "DM1", 294, 156) + text(202, 84, "first cut", "#aabbdd", 8) + dim(250, 95, 280, 95, "PIT", 256, 92) + line(280, 100, 280, 178, "#7788aa", 1, "2,2") +
         text(266, 190, "FPL", "#aabbdd", 9) +
         legend(20, 28, {"DM1  outer diameter", "TDEP  total depth", "first cut depth (NRC cuts)", "PIT  pitch",
                         "FPL  thread end position"});
}

std::string cycle83() {
  // Here the reference plane is the face itself, x = 220, and the tool starts beyond the safety
  // clearance that ends at 236. The peck's dimension has an empty label, because its text is
  // written separately in a smaller size.
  return title("CYCLE83  Deep Hole Drilling") + axes() + faceHole(false) + rect(240, 146, 70, 8, "#7788aa", "#2a2a44") +
         pass(238, 146, 190, 146) + rapid(190, 154, 250, 154) + pass(250, 150, 160, 150) +
         line(220, 96, 220, 190, "#7788aa", 1, "2,2") + text(224, 96, "RFP", "#aabbdd", 9) +
         dim(220, 130, 236, 130, "SDIS", 224, 126) + dim(130, 168, 220, 168, "DP", 170, 176) +
         dim(190, 134, 220, 134, "", 0, 0) + text(176, 130, "1st peck", "#aabbdd", 8) +
         legend(20, 28, {"DP  total depth", "first peck distance", "RFP  reference plane", "SDIS  safety clearance",
                         "DTB  dwell at the bottom (s)"});
}

std::string cycle84() {
  // Shares the hole and the tap path with G84, but the dashed line lies on the face at x = 220
  // where G84 has its retract plane at 244.
  return title("CYCLE84  Tapping") + axes() + faceHole(true) + rect(230, 144, 70, 12, "#7788aa", "#2a2a44") +
         pass(228, 146, 140, 146) + line(140, 154, 228, 154, "#FF8040", 1, nullptr, "oa") +
         line(220, 96, 220, 190, "#7788aa", 1, "2,2") + text(224, 96, "RFP", "#aabbdd", 9) +
         dim(130, 168, 220, 168, "DP", 170, 176) + dim(140, 134, 154, 134, "PIT", 140, 130) +
         legend(20, 28, {"DP  hole depth", "RFP  reference plane", "PIT  pitch (mm)", "MPIT  metric size code",
                         "the spindle reverses by itself"});
}

std::string radialCycle84() {
  // The reference plane is drawn on the surface, y = 120, unlike G88's retract line, which lies
  // above it at 108.
  return title("CYCLE84  X-Axis Tapping") + xAxisArrow(320, 170) + zAxisLine() + radialHole(true) +
         rect(164, 86, 12, 30, "#7788aa", "#2a2a44") + pass(167, 112, 167, 148) +
         line(173, 148, 173, 112, "#FF8040", 1, nullptr, "oa") + line(140, 120, 200, 120, "#7788aa", 1, "2,2") +
         text(204, 118, "RFP", "#aabbdd", 9) + dim(190, 120, 190, 150, "DP", 194, 140) +
         dim(150, 124, 150, 132, "PIT", 128, 132) +
         legend(20, 28, {"DP  depth from the outside", "RFP  reference plane", "PIT  pitch (mm)",
                         "the spindle reverses by itself"});
}

}  // namespace

std::string snippetDiagram(std::string_view body) {
  // The view box equals the pixel size, so a coordinate in the drawings is a pixel. The namespace
  // is required for an SVG shown as an image. The background comes before the body, or it would
  // cover the drawing; `body` must be finished SVG markup, as it is not escaped.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 340 210\" width=\"340\" height=\"210\" "
         "font-family=\"monospace\" font-size=\"10\"><defs>" +
         marker("da", "#7788aa") + marker("ca", "#00E5FF") + marker("oa", "#FF8040") + marker("ga", "#40dd70") +
         "</defs><rect width=\"340\" height=\"210\" rx=\"4\" fill=\"#12121e\"/>" + std::string(body) + "</svg>";
}

std::string zAxisLine(double y) {
  // The letter sits 4 pixels past the line's end and 4 below it, which centres it roughly on the
  // axis.
  return line(18, y, 316, y, "#2a2a44", 1, "5,3") + text(320, y + 4, "Z", "#445566", 9);
}

std::string xAxisArrow(double x, double y) {
  // Points upwards, as y - 30 is higher on the screen. From axes() the arrow runs from 178 to 148,
  // with the X above its tip.
  return line(x, y, x, y - 30, "#445566", 1, nullptr, "da") + text(x - 6, y - 32, "X", "#445566", 9);
}

namespace detail {

std::string builtinDiagram(std::string_view name) {
  struct Entry {
    std::string_view name;
    std::string (*draw)();
  };
  // Maps the data file's names to functions, so a drawing is only built when asked for. A new
  // drawing needs its entry here; the names are compared exactly, case included.
  static constexpr Entry kDrawings[] = {
      {"G70", g70},         {"G71", g71},         {"G72", g72},         {"G73", g73},
      {"G75", g75},         {"G76", g76},         {"G83", g83},         {"G84", g84},
      {"G87", g87},         {"G88", g88},         {"CYCLE95", cycle95}, {"CYCLE93", cycle93},
      {"thread-turning", threadTurning},          {"CYCLE83", cycle83}, {"CYCLE84", cycle84},
      {"radial-CYCLE84", radialCycle84},
  };
  for (const Entry& e : kDrawings)
    if (e.name == name) return snippetDiagram(e.draw());
  // builtinSnippets() calls this while it builds its list, so a wrong name in the data surfaces on
  // the first use of the list.
  throw std::logic_error("unknown snippet drawing: " + std::string(name));
}

}  // namespace detail
}  // namespace velquor::snippets
