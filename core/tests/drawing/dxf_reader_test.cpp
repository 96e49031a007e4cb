// DXF reader over small drawings in cases/, the colour table and the
// overlay's mapping onto the lathe plane.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "velquor/base/jsnum.h"
#include "velquor/drawing/dxf.h"
#include "velquor/view/transform.h"

using velquor::base::jsNumber;
using velquor::base::jsNumberToString;

namespace velquor::drawing {
namespace {

std::string readCase(const std::string& name) {
  std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/cases/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string num(double v) { return jsNumberToString(v); }

std::string describe(const DxfEntity& e) {
  std::string s(dxfEntityTypeName(e.type));
  s += " " + e.layer;
  if (e.type == DxfEntityType::Line) return s + " " + num(e.x1) + " " + num(e.y1) + " " + num(e.x2) + " " + num(e.y2);
  s += " " + num(e.cx) + " " + num(e.cy) + " " + num(e.r);
  if (e.type == DxfEntityType::Arc) s += " " + num(e.startAngle) + " " + num(e.endAngle);
  return s;
}

std::vector<std::string> layersOf(const DxfDocument& d) {
  std::vector<std::string> out;
  for (const DxfLayer& l : d.layers) out.push_back(l.name + ":" + num(l.aciColor));
  return out;
}

std::vector<std::string> entitiesOf(const DxfDocument& d) {
  std::vector<std::string> out;
  for (const DxfEntity& e : d.entities) out.push_back(describe(e));
  return out;
}

TEST(DxfReader, Cases) {
  struct Case {
    const char* file;
    std::vector<std::string> layers;
    std::vector<std::string> entities;
  };
  const Case cases[] = {
      // No TABLES: the layers the entities use follow "0" in order of first use.
      {"no_tables.dxf",
       {"0:7", "WALL:7", "AXIS:7"},
       {"LINE WALL 0 0 10 0", "CIRCLE 0 1 2 3", "LINE AXIS 1 1 2 2", "LINE WALL 5 5 6 6"}},
      // Colour 7 for a missing or zero 62, the absolute value of a negative
      // one; only the first LAYER table; a layer and a block named ENTITIES
      // open no section, and a STYLE entry named LAYER opens no layer table.
      {"layer_table.dxf",
       {"0:7", "Contour:1", "NoColour:7", "ZeroColour:7", "Off:3", "Entities:5"},
       {"LINE Contour 0 0 10 0", "ARC Entities 1 1 2 30 60", "CIRCLE Off 4 4 1"}},
      // Extrusion (0, 0, -1): arcs and circles mirrored back, lines as read;
      // a tilted extrusion is left alone.
      {"extrusion.dxf",
       {"0:7"},
       {"ARC 0 -5 3 2 90 180", "CIRCLE 0 -7 1 1", "LINE 0 1 2 3 4", "ARC 0 5 3 2 10 20", "ARC 0 2 0 1 240 270"}},
      // A polyline with bulges and a TEXT whose value is "LINE" leave both
      // LINEs around them intact.
      {"lwpolyline.dxf", {"0:7"}, {"LINE 0 0 0 1 0", "LINE 0 2 2 3 3"}},
      // CR line ends, a byte-order mark, lower-case names, a stray line; an
      // arc without angles is a full circle; only "ENDSEC"/"EOF" end the section.
      {"cr_lowercase.dxf", {"0:7", "A:3"}, {"LINE A 1 2 3 4", "ARC A 0 0 5 0 360", "CIRCLE A 1 1 1"}},
      // Not finite, not decimal or empty: NaN in place, "" is 0; EOF ends the
      // section without ENDSEC.
      {"values.dxf",
       {"0:7"},
       {"LINE 0 NaN 0 1 1", "LINE 0 NaN 0 NaN -25", "CIRCLE 0 NaN 0.5 5", "LINE 0 1 2 3 4"}},
      // A TABLES section cut short ends at the next section.
      {"cut_tables.dxf", {"0:7", "CUT:2"}, {"CIRCLE CUT 1 2 3"}},
      {"not_dxf.dxf", {"0:7"}, {}},
      {"binary.dxf", {"0:7"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DxfDocument d = parseDxf(readCase(c.file), c.file);
    EXPECT_EQ(d.filename, c.file);
    EXPECT_EQ(layersOf(d), c.layers);
    EXPECT_EQ(entitiesOf(d), c.entities);
  }
}

TEST(DxfReader, DegenerateTexts) {
  for (const char* text : {"", "0", "0\nSECTION\n2", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10", "\n\n\n"}) {
    SCOPED_TRACE(text);
    const DxfDocument d = parseDxf(text);
    EXPECT_EQ(d.filename, "overlay.dxf");
    EXPECT_EQ(layersOf(d), std::vector<std::string>{"0:7"});
  }
  EXPECT_EQ(entitiesOf(parseDxf("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n")), std::vector<std::string>{"LINE 0 0 0 0 0"});
  EXPECT_TRUE(isBinaryDxf(readCase("binary.dxf")));
  EXPECT_FALSE(isBinaryDxf(readCase("no_tables.dxf")));
}

// The same drawing read alike whatever its line ends (LF, CR LF, CR) and
// the blanks around its lines, padded so that the line ends fall on every
// position of a 16-byte block, CR LF across a block's end among them.
TEST(DxfReader, LineEndsAndBlanksAtEveryOffset) {
  const std::string plain = readCase("layer_table.dxf");
  const DxfDocument want = parseDxf(plain);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= plain.size();) {
    std::size_t nl = plain.find('\n', start);
    if (nl == std::string::npos) nl = plain.size();
    lines.push_back(plain.substr(start, nl - start));
    start = nl + 1;
  }
  ASSERT_GT(lines.size(), 40u);
  for (const char* end : {"\n", "\r\n", "\r"}) {
    for (std::size_t shift = 0; shift < 17; ++shift) {
      std::string text;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        text.append((i * 7 + shift) % 17, ' ');
        text += lines[i];
        text.append((i + shift) % 3, i % 2 ? '\t' : ' ');
        if (i + 1 < lines.size()) text += end;
      }
      SCOPED_TRACE(testing::Message() << testing::PrintToString(end) << " shift " << shift);
      const DxfDocument got = parseDxf(text);
      EXPECT_EQ(layersOf(got), layersOf(want));
      EXPECT_EQ(entitiesOf(got), entitiesOf(want));
    }
  }
}

// Every decimal reads as JavaScript's Number reads it, to the last bit, on
// both sides of the reader's short-number path.
TEST(DxfReader, DecimalsReadAsNumberDoes) {
  for (const char* v : {"0.1", "-0.1", "123456789012345", "1234567890123456", "0.30000000000000004", "9007199254740993",
                        "1.0000000000000000000001", "-0.0000000000000000000001", "0.00000000000000000000001", "-0", "+7.",
                        "1e-7", "2.5E+3", "000123.4500", ".5", "179769313486231570000000000000000000000000000000"}) {
    const DxfDocument d = parseDxf(std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n") + v + "\n0\nEOF");
    ASSERT_EQ(d.entities.size(), 1u);
    const double got = d.entities[0].x1, want = jsNumber(v);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
    EXPECT_EQ(got, want) << v;
  }
}

TEST(DxfColours, Table) {
  const std::pair<int, const char*> cases[] = {{1, "#FF4040"}, {2, "#FFFF00"}, {3, "#00FF00"}, {4, "#00FFFF"},
                                               {5, "#4488FF"}, {6, "#FF00FF"}, {7, "#CCCCCC"}, {8, "#808080"},
                                               {9, "#C0C0C0"}, {30, "#FF7F00"}, {40, "#BF5F00"}, {50, "#BFBF00"},
                                               {0, "#888888"}, {10, "#888888"}, {-1, "#888888"}, {256, "#888888"}};
  for (const auto& [aci, hex] : cases) EXPECT_EQ(aciToHex(aci), hex) << aci;
}

TEST(DxfOverlay, MapsOntoTheLathePlane) {
  struct Case {
    DxfPoint zero;
    bool mirrorZ, mirrorX, diameter;
    double scale, offsetZ, offsetX;
    double x, y, z, xr;
  };
  const Case cases[] = {
      {{0, 0}, false, false, true, 1, 0, 0, 0, 50, 0, 25},
      {{100, 0}, true, false, false, 2, 0, 0, 90, 10, 20, 20},
      {{1, 2}, false, true, true, 3, 5, -1, 4, 0, 14, 2},
  };
  for (const Case& c : cases) {
    DxfOverlay o;
    o.zeroPoint = c.zero;
    o.mirrorZ = c.mirrorZ;
    o.mirrorX = c.mirrorX;
    o.diameterMode = c.diameter;
    o.scale = c.scale;
    o.offsetZ = c.offsetZ;
    o.offsetX = c.offsetX;
    const auto p = dxfToLathe(c.x, c.y, o);
    EXPECT_DOUBLE_EQ(p.z, c.z);
    EXPECT_DOUBLE_EQ(p.x, c.xr);
  }
}

TEST(DxfOverlay, SnapSourceKeepsIdsAndFitSkipsNonFinite) {
  const DxfDocument d = parseDxf(readCase("values.dxf"));
  const std::vector<std::string> visible{"0"};
  const view::DxfSnapSource s = snapSource(d, {}, visible);
  ASSERT_EQ(s.shapes.size(), 4u);
  EXPECT_EQ(s.shapes[3].entityIndex, 3);
  const view::DxfSnapSource* list[] = {&s};
  const double inf = std::numeric_limits<double>::infinity();
  const auto box = view::dxfFitBox(list, {inf, -inf, inf, -inf});
  ASSERT_TRUE(box);
  EXPECT_TRUE(std::isfinite(box->minZ) && std::isfinite(box->maxZ) && std::isfinite(box->minX) && std::isfinite(box->maxX));
  EXPECT_EQ(snapSource(d, {}, std::vector<std::string>{"Other"}).shapes.size(), 0u);
}

}  // namespace
}  // namespace velquor::drawing
