#include <gtest/gtest.h>

#include <string>

#include "velquor/tools/translate.h"

namespace velquor::tools {
namespace {

// Programs are written with '|' between the lines.
std::string lines(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '|') c = '\n';
  return out;
}

TEST(Translate, Cases) {
  struct Case {
    const char* in;
    double dx, dz;
    const char* out;
    // Carries just the switches of a row; the loop puts the offsets into a copy.
    TranslateOptions extra;
  };
  TranslateOptions noStrip;
  // Stripping drops trailing zeros but keeps the point, so turning it off gives X50.000 in place
  // of X50.
  noStrip.strip = false;
  TranslateOptions nonModal;
  nonModal.nonModalXZ = true;
  TranslateOptions absoluteArcs;
  absoluteArcs.arcType = ArcType::Absolute;
  TranslateOptions g91;
  g91.assumeG91 = true;
  const Case cases[] = {
      {"G1 X40 Z-20 F0.2", 10, -5, "G1 X50. Z-25. F0.2", {}},
      {"G1 X40 Z-20 F0.2", 10, -5, "G1 X50.000 Z-25.000 F0.2", noStrip},
      // Numbers that begin with the point are words too.
      {"G1 X.8 Z-30.", 10, 0, "G1 X10.8 Z-30.", {}},
      {"G1 X-.5 Z-30.", 1, 0, "G1 X0.5 Z-30.", {}},
      // A modal rapid shifts X/Z-only lines; before any motion word they stay.
      {"G00 Z2.|X52.", 10, 0, "G00 Z2.|X62.", {}},
      {"X52.|G0 X50 Z2", 10, 0, "X52.|G0 X60. Z2.", {}},
      {"X52.", 10, 0, "X62.", nonModal},
      {"G1 X50|X40", 10, 0, "G1 X60.|X50.", {}},
      // Incremental words are reformatted, G92 and G10 are moved even so.
      {"G91 G1 X2 Z-1", 10, 5, "G91 G1 X2. Z-1.", {}},
      {"G91|G92 X100 Z50", 10, 5, "G91|G92 X110. Z55.", {}},
      {"G1 X2 Z-1|G90 G1 X2", 10, 0, "G1 X2. Z-1.|G90 G1 X12.", g91},
      {"G1 U2 W-1", 10, 5, "G1 U2 W-1", {}},
      {"G1 X40 W-1", 10, 5, "G1 X50. W-1", {}},
      // Arc centres: relative ones stay, absolute ones move by half of X.
      {"G1 X50 Z0|G2 X60 Z-30 I5 K0", 10, -5, "G1 X60. Z-5.|G2 X70. Z-35. I5 K0", {}},
      {"G2 X60 Z-30 I5 K0", 10, -5, "G2 X70. Z-35. I10. K-5.", absoluteArcs},
      {"G2 X60 Z-30 R5", 10, -5, "G2 X70. Z-35. R5", absoluteArcs},
      // Auto reads absolute centres from the geometry: start (25,0), end (30,-5), centre (25,-5).
      {"G1 X50 Z0|G2 X60 Z-5 I25 K-5", 10, 0, "G1 X60. Z0.|G2 X70. Z-5. I30. K-5.", {}},
      // Kept lines and comments.
      {"G4 X1.5|%|O1000|; note|(SETUP)", 10, 5, "G4 X1.5|%|O1000|; note|(SETUP)", {}},
      {"G1 X10 (GO TO X20)", 10, 0, "G1 X20. (GO TO X20)", {}},
      {"G1 X10 ; X20 later", 10, 0, "G1 X20. ; X20 later", {}},
      {"G1 T=\"X10 Z5\" X10", 10, 0, "G1 T=\"X10 Z5\" X20.", {}},
      {"G01 X10|G10 X5", 1, 0, "G01 X11.|G10 X6.", {}},
  };
  for (const Case& c : cases) {
    TranslateOptions o = c.extra;
    o.offsetX = c.dx;
    o.offsetZ = c.dz;
    EXPECT_EQ(translateProgram(lines(c.in), o), lines(c.out)) << c.in;
  }
}

TEST(Translate, SelectionOnlyKeepsTheStateOfTheLinesAround) {
  TranslateOptions o;
  o.offsetX = 10;
  o.selectionOnly = true;
  o.selectedLines = LineSet{3};
  EXPECT_EQ(translateProgram(lines("G91|G1 X2|G1 X4|G90|G1 X6"), o), lines("G91|G1 X2|G1 X4.|G90|G1 X6"));
  // An empty set selects nothing, unlike no set at all.
  o.selectedLines = LineSet{};
  EXPECT_EQ(translateProgram(lines("G1 X2"), o), "G1 X2");
  o.selectedLines.reset();  // no set: everything
  EXPECT_EQ(translateProgram(lines("G1 X2"), o), "G1 X12.");
}

TEST(Translate, Helpers) {
  // A comma reads as the decimal point, text without a number as 0, and a unit behind the number
  // is ignored.
  EXPECT_EQ(parseDecimalInput("1,5"), 1.5);
  EXPECT_EQ(parseDecimalInput("abc"), 0);
  EXPECT_EQ(parseDecimalInput("-2.25mm"), -2.25);
  EXPECT_EQ(formatOffsetNumber(52, 3, true), "52.");
  EXPECT_EQ(formatOffsetNumber(52.5, 1, false), "52.5");
  EXPECT_EQ(formatOffsetNumber(0.0005, 3, true), "0.001");
  EXPECT_EQ(formatOffsetNumber(-1.25, 4, false), "-1.2500");

  struct Read {
    const char* line;
    char letter;
    std::optional<double> value;
  } reads[] = {
      {"G1 X.5", 'X', 0.5}, {"g1 x -.5", 'X', -0.5}, {"G1 X 12.", 'X', 12},
      {"MAX5 X3", 'X', 3},   // an X after a letter is part of a name
      {"G1 X Z5", 'X', std::nullopt}, {"G1 Z5", 'X', std::nullopt},
  };
  for (const Read& r : reads) EXPECT_EQ(readAddressValue(r.line, r.letter), r.value) << r.line;
  // The word that was read is the one rewritten.
  EXPECT_EQ(replaceLastAddress("G1 x 5 X7", 'X', "9."), "G1 x 9. X7");
  EXPECT_EQ(replaceLastAddress("G1 Z5", 'X', "9."), "G1 Z5");

  struct G {
    const char* line;
    int number;
    bool has;
  } gs[] = {
      {"G01 X5", 1, true}, {"G10 X5", 1, false}, {"G1.5", 1, false}, {"g 0", 0, true},
      {"G00", 0, true},     {"G10", 0, false},    {"XG2", 2, true},   {"G20", 2, false},
  };
  for (const G& g : gs) EXPECT_EQ(hasGCode(g.line, {g.number}), g.has) << g.line << " " << g.number;

  // The right reading puts the centre equally far from both ends. K-5 from the start gives (25,
  // -5), 5 from each; K5 fits from the end, -10 + 5 = -5, but from the start would lie 5 and 15
  // away. The third centre is (25, -5) as it stands.
  EXPECT_EQ(detectArcCentreMode(25, 0, 25, -10, 0, -5), ArcCentreMode::RelativeStart);
  EXPECT_EQ(detectArcCentreMode(25, 0, 25, -10, 0, 5), ArcCentreMode::RelativeEnd);
  EXPECT_EQ(detectArcCentreMode(25, 0, 30, -5, 25, -5), ArcCentreMode::Absolute);
}

TEST(Translate, KeepsTheLineCount) {
  const std::string p = lines("%|O1||G0 X50 Z2|G1 X40 Z-20 (A)|X30||M30|");
  TranslateOptions o;
  o.offsetX = 3;
  o.offsetZ = -1;
  const std::string out = translateProgram(p, o);
  // Empty lines and the final break must survive, as line numbers would shift otherwise.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(p.begin(), p.end(), '\n'));
}

}  // namespace
}  // namespace velquor::tools
