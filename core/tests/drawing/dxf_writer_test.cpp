// The tool path writer: a golden drawing of both channels and a table of the
// layer, colour, transform and arc-direction rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "velquor/drawing/dxf.h"

using velquor::interpreter::ChannelTransform;
using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveType;

namespace velquor::drawing {
namespace {

// Coordinates are taken as X then Z, with X a radius, while the written drawing puts Z in codes 10
// and 11 and X in codes 20 and 21. The centre stays unset, so a G2 or G3 built here directly is
// written as a line.
Move move(MoveType type, double x0, double z0, double x1, double z1, std::string tool = "") {
  Move m;
  m.type = type;
  m.from = {x0, z0};
  m.to = {x1, z1};
  m.toolCode = std::move(tool);
  return m;
}

// The flag sets both the move type and the clockwise field, so the two cannot disagree. The radius
// is measured from the start point only, so the caller must pick an end point equally far from the
// centre: from (20, -30) to (30, -40) about (30, -30) both distances are 10.
Move arc(bool cw, double x0, double z0, double x1, double z1, double cx, double cz, std::string tool = "") {
  Move m = move(cw ? MoveType::G2 : MoveType::G3, x0, z0, x1, z1, std::move(tool));
  m.clockwise = cw;
  m.center = LathePoint{cx, cz};
  m.radius = std::hypot(x0 - cx, z0 - cz);
  return m;
}

// The move has no length but does carry a tool code, so the cases can show that a dwell yields
// neither an entity nor a layer.
Move dwell() {
  Move m = move(MoveType::G4, 20, 0, 20, 0, "T0101");
  m.dwellMs = 500;
  return m;
}

// The groups of a written drawing as "code value" lines.
std::vector<std::string> groups(const std::string& text) {
  // Code and value lines are read strictly in pairs; a code left without a value at the end is
  // dropped.
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) out.push_back(code + " " + value);
  return out;
}

// The groups from the first (0, name) on, up to the next code 0.
std::vector<std::string> entityAt(const std::string& text, const std::string& name, int nth = 0) {
  const auto g = groups(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < g.size(); ++i) {
    // The counter drops only on a matching name, because the left test short-circuits. With nth =
    // 1 the first match is skipped and the second is taken; with no match left the result stays
    // empty, which the dwell case expects.
    if (g[i] != "0 " + name || nth-- > 0) continue;
    // The prefix "0 " matches code 0 alone, since codes such as 10 or 20 start with another digit.
    for (std::size_t j = i + 1; j < g.size() && g[j].rfind("0 ", 0) != 0; ++j) out.push_back(g[j]);
    break;
  }
  return out;
}

// Relies on the writer's group order after (0, LAYER): name first, colour third. "2 CH1_FEED" and
// "62 4" give "CH1_FEED:4". The table's own header is "2 LAYER" and so is not taken for an entry.
std::vector<std::string> layerTable(const std::string& text) {
  std::vector<std::string> out;
  const auto g = groups(text);
  for (std::size_t i = 0; i + 2 < g.size(); ++i)
    if (g[i] == "0 LAYER") out.push_back(g[i + 1].substr(2) + ":" + g[i + 3].substr(3));
  return out;
}

// The values are X sign, Z sign and Z offset: the point x 10, z 5 is written as 305, -10.
const ChannelTransform kBottomUp{-1, 1, 300};

TEST(ToolpathDxf, GoldenBothChannels) {
  const std::vector<Move> k1 = {
      move(MoveType::G0, 50, 10, 20, 2, "T0101"), move(MoveType::G1, 20, 2, 20, -30, "T0101"), dwell(),
      arc(true, 20, -30, 30, -40, 30, -30, "T0202"), move(MoveType::G28, 30, -40, 50, 10, "T0202")};
  const std::vector<Move> k2 = {move(MoveType::G0, 40, 0, 10, 0, "T0303"), move(MoveType::G1, 10, 0, 10, -20, "T0303"),
                                arc(false, 10, -20, 15, -25, 15, -20, "T0303")};
  // The first option names feed layers by tool instead of one FEED layer per channel; the second,
  // off here, doubles X to a diameter.
  const std::string text = buildToolpathDxf(k1, k2, {true, false}, {1, 1, 0}, kBottomUp);
  // Binary mode keeps the line ends as stored, because the comparison is byte for byte.
  std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/golden/toolpath_k1k2.dxf", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
  // A mismatch leaves the written drawing beside the golden one to compare.
  if (text != golden.str())
    std::ofstream(std::string(VQ_TEST_DATA_DIR) + "/golden/toolpath_k1k2.out.dxf", std::ios::binary) << text;
}

TEST(ToolpathDxf, Cases) {
  struct Case {
    const char* name;
    std::vector<Move> k1, k2;
    ToolpathDxfOptions options;
    ChannelTransform t1, t2;
    std::vector<std::string> layers;  // name:colour
    std::string entity;               // first entity of this kind ...
    // Counts from 0 over both channels, so 1 in the bottom-up case picks the K2 line that follows
    // the single K1 line.
    int nth;
    std::vector<std::string> groups;  // ... and its groups
  };
  // A DXF ARC runs counterclockwise from code 50 to code 51. The clockwise test arc goes from 90
  // to 0 degrees in the drawing, so its ends are swapped to 0 and 90. With X negated it goes from
  // 270 to 0, already counterclockwise, and the order stays.
  const std::vector<Case> cases = {
      {"only dwells", {dwell()}, {dwell()}, {}, {}, {}, {}, "LINE", 0, {}},
      {"bottom-up K2 with a Z offset",
       {move(MoveType::G1, 10, 0, 10, 5)},
       {move(MoveType::G1, 10, 0, 10, 5)},
       {},
       {-1, 1, 50},
       kBottomUp,
       {"CH1_FEED:4", "CH2_FEED:30"},
       "LINE",
       1,
       {"8 CH2_FEED", "10 300.000000", "20 -10.000000", "30 0.000000", "11 305.000000", "21 -10.000000", "31 0.000000"}},
      {"K1 never shifted in Z; diameter doubles Y",
       {move(MoveType::G0, 10, 0, 10, 5)},
       {},
       {false, true},
       {-1, 1, 50},
       {},
       {"CH1_RAPID:5"},
       "LINE",
       0,
       {"8 CH1_RAPID", "10 0.000000", "20 -20.000000", "30 0.000000", "11 5.000000", "21 -20.000000", "31 0.000000"}},
      {"clockwise arc, both signs positive: end angle first",
       {arc(true, 10, 0, 0, 10, 0, 0)},
       {},
       {},
       {},
       {},
       {"CH1_FEED:4"},
       "ARC",
       0,
       {"8 CH1_FEED", "10 0.000000", "20 0.000000", "30 0.000000", "40 10.000000", "50 0.000000", "51 90.000000"}},
      {"clockwise arc, one sign negative: start angle first",
       {arc(true, 10, 0, 0, 10, 0, 0)},
       {},
       {},
       {-1, 1, 0},
       {},
       {"CH1_FEED:4"},
       "ARC",
       0,
       {"8 CH1_FEED", "10 0.000000", "20 0.000000", "30 0.000000", "40 10.000000", "50 270.000000", "51 0.000000"}},
      {"tools share a layer by upper case; the seventh repeats colour 4; no tool is T0000",
       {move(MoveType::G1, 0, 0, 1, 1, "T0101"), move(MoveType::G1, 0, 0, 1, 1, "t0101"), move(MoveType::G1, 0, 0, 1, 1, "T2"),
        move(MoveType::G1, 0, 0, 1, 1, "T3"), move(MoveType::G1, 0, 0, 1, 1, "T4"), move(MoveType::G1, 0, 0, 1, 1, "T5"),
        move(MoveType::G1, 0, 0, 1, 1, "T6"), move(MoveType::G1, 0, 0, 1, 1, "T7.1"), move(MoveType::G0, 0, 0, 1, 1, "T7")},
       {move(MoveType::G1, 0, 0, 1, 1)},
       {true, false},
       {},
       {},
       {"CH1_T0101:4", "CH1_T2:5", "CH1_T3:3", "CH1_T4:6", "CH1_T5:9", "CH1_T6:11", "CH1_T7_1:4", "CH1_RAPID:5",
        "CH2_T0000:1"},
       "LINE",
       1,
       {"8 CH1_T0101", "10 0.000000", "20 0.000000", "30 0.000000", "11 1.000000", "21 1.000000", "31 0.000000"}},
      {"arc without a centre is a line; negative zero is written plain",
       {move(MoveType::G2, 0, -0.0, 1, -1)},
       {},
       {},
       {},
       {},
       {"CH1_FEED:4"},
       "LINE",
       0,
       {"8 CH1_FEED", "10 0.000000", "20 0.000000", "30 0.000000", "11 -1.000000", "21 1.000000", "31 0.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = buildToolpathDxf(c.k1, c.k2, c.options, c.t1, c.t2);
    EXPECT_EQ(layerTable(text), c.layers);
    EXPECT_EQ(entityAt(text, c.entity, c.nth), c.groups);
    // The text ends on EOF itself, without a closing line end.
    EXPECT_NE(text.back(), '\n');
  }
  // With nothing to draw, the layer table is still written with a count of 0 and the ENTITIES
  // section is still opened and closed.
  const std::string empty = buildToolpathDxf(std::vector<Move>{dwell()}, {}, {});
  EXPECT_NE(empty.find("0\nTABLE\n2\nLAYER\n70\n0\n0\nENDTAB"), std::string::npos);
  EXPECT_NE(empty.find("2\nENTITIES\n0\nENDSEC\n0\nEOF"), std::string::npos);
}

// With the diameter factor an arc is written as chords: they start and end on
// the transformed end points and stay on the stretched curve.
TEST(ToolpathDxf, DiameterArcAsChords) {
  // Covers no mirroring, X mirrored, and Z mirrored with a shift; a single mirroring reverses the
  // arc's sense in the drawing.
  const ChannelTransform signs[] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 20}};
  for (const ChannelTransform& t : signs) {
    for (bool cw : {true, false}) {
      const Move a = arc(cw, 10, 0, 5, 5, 5, 0);  // quarter circle about (x5, z0), radius 5
      // The arc goes in as K2 because K1 ignores the Z offset, which the third transform needs.
      const std::string text = buildToolpathDxf({}, std::vector<Move>{a}, {false, true}, {}, t);
      EXPECT_EQ(text.find("\n0\nARC"), std::string::npos);
      const auto g = groups(text);
      std::vector<std::pair<double, double>> pts;
      // A LINE takes eight groups: i + 2 and i + 3 hold the start, i + 5 and i + 6 the end. Only
      // the first chord adds its start, so n chords give n + 1 points.
      for (std::size_t i = 0; i + 7 < g.size(); ++i)
        if (g[i] == "0 LINE") {
          if (pts.empty()) pts.push_back({std::stod(g[i + 2].substr(3)), std::stod(g[i + 3].substr(3))});
          pts.push_back({std::stod(g[i + 5].substr(3)), std::stod(g[i + 6].substr(3))});
        }
      // Stops the test before front() and back() are used on an empty list.
      ASSERT_GT(pts.size(), 10u);
      EXPECT_DOUBLE_EQ(pts.front().first, 0 * t.zSign + t.zAdd);
      // The start radius 10 is doubled to 20 before the sign applies; the end radius 5 likewise
      // becomes 10.
      EXPECT_DOUBLE_EQ(pts.front().second, 20.0 * t.xSign);
      EXPECT_DOUBLE_EQ(pts.back().first, 5.0 * t.zSign + t.zAdd);
      EXPECT_DOUBLE_EQ(pts.back().second, 10.0 * t.xSign);
      // Every chord's midpoint lies within 0.01 mm of the stretched circle
      // and on the part of it that the same arc covers when written as an ARC.
      const auto plain = entityAt(buildToolpathDxf({}, std::vector<Move>{a}, {}, {}, t), "ARC");
      // The seven groups are 8, 10, 20, 30, 40, 50 and 51, so indexes 5 and 6 below are the two
      // angles.
      ASSERT_EQ(plain.size(), 7u);
      const double from = std::stod(plain[5].substr(3)), to = std::stod(plain[6].substr(3));
      // Adding 360 before the modulo handles arcs that pass 0 degrees: 0 to 90 gives 90, and 270
      // to 0 gives 90 as well.
      const double span = std::fmod(to - from + 360, 360);
      const double cX = t.zAdd, cY = 5.0 * t.xSign;
      for (std::size_t i = 1; i < pts.size(); ++i) {
        const double u = (pts[i - 1].first + pts[i].first) / 2 - cX;
        // Dividing by 4 averages the two ends and also undoes the diameter factor, so the check
        // runs against a true circle of radius 5.
        const double v = (pts[i - 1].second + pts[i].second) / 4 - cY;
        // The stretched direction doubles the radial distance at most.
        EXPECT_LT(std::fabs(std::hypot(u, v) - 5) * 2, 0.01);
        const double angle = std::atan2(v, u) * 180 / std::numbers::pi;
        // The difference can fall to -540, and fmod keeps a negative sign, hence 720 rather than
        // 360. Midpoints lie inside the arc, so rounding at its start cannot wrap the angle to
        // nearly 360.
        EXPECT_LE(std::fmod(angle - from + 720, 360), span + 1e-6);
      }
    }
  }
}

}  // namespace
}  // namespace velquor::drawing
