#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "velquor/tools/text_tools.h"

namespace velquor::tools {
namespace {

// Programs are written with '|' between the lines.
std::string lines(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '|') c = '\n';
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(Renumber, Cases) {
  RenumberOptions defaults;
  RenumberOptions tight;
  tight.spaceAfterN = false;
  RenumberOptions comments;
  comments.numberCommentLines = true;
  RenumberOptions tools;
  tools.toolBlockNumbering = true;
  RenumberOptions tools100 = tools;
  tools100.toolBase = 100;
  struct Case {
    const char* in;
    const RenumberOptions& o;
    const char* out;
  } cases[] = {
      {"%|O1000|G21|N5 G0 X10|(ROUGH)|", defaults, "%|O1000|N10 G21|N20 G0 X10|(ROUGH)|"},
      {"N5G1X10", defaults, "N10 G1X10"},
      {"N5G1X10", tight, "N10G1X10"},
      {"G0 X0|; N50 G0 X0|(ROUGH)", defaults, "N10 G0 X0|; N20 G0 X0|(ROUGH)"},
      {"G0 X0|; N50 G0 X0|(ROUGH)", comments, "N10 G0 X0|; N20 G0 X0|N30(ROUGH)"},
      {"n5 x1|  N7\tG1", defaults, "n10 x1|  N20 G1"},
      // The block-delete slash stays in front of the number.
      {"/N90 X33.|/G1 X5", defaults, "/N10 X33.|/N20 G1 X5"},
      {"T0101|G0 X50|T0202|T0101|G1 X1|G1 X2|G1 X3", tools, "N1 T0101|N10 G0 X50|N2 T0202|N21 T0101|N20 G1 X1|N30 G1 X2|N40 G1 X3"},
      {"T3|T0303|T0303", tools100, "N300 T3|N2300 T0303|N3300 T0303"},
      {"T=\"FINISH\"|T=\"ROUGH\"|T=\"finish\"|T=\"12A\"", tools,
       "N1 T=\"FINISH\"|N2 T=\"ROUGH\"|N21 T=\"finish\"|N12 T=\"12A\""},
      // References follow their lines; programs named by M98 and G65 stay.
      {"G71 P5 Q6|N5 G0 X1|N6 X2", defaults, "N10 G71 P20 Q30|N20 G0 X1|N30 X2"},
      {"N1000 G0|M98 P1000|G65 P1000|M97 P1000", defaults, "N10 G0|N20 M98 P1000|N30 G65 P1000|N40 M97 P10"},
      // The first line with the number wins; an unknown number stays.
      {"N5 X1|N5 X2|GOTO5|GOTO 7", defaults, "N10 X1|N20 X2|N30 GOTO10|N40 GOTO 7"},
      {"G70 P5 Q6 (P5)|N5 X1", defaults, "N10 G70 P20 Q6 (P5)|N20 X1"},
  };
  for (const Case& c : cases) EXPECT_EQ(renumberProgram(lines(c.in), c.o), lines(c.out)) << c.in;
}

TEST(Renumber, ToolNumbersAreSkippedByTheRunningNumber) {
  RenumberOptions o;
  o.toolBlockNumbering = true;
  o.start = 1;
  o.step = 1;
  EXPECT_EQ(renumberProgram(lines("T0202|G0 X1|G0 X2|G0 X3"), o), lines("N2 T0202|N1 G0 X1|N3 G0 X2|N4 G0 X3"));
}

TEST(Renumber, SelectionAndStartStep) {
  RenumberOptions o;
  o.start = 100;
  o.step = 5;
  o.selectionOnly = true;
  o.selectedLines = LineSet{2, 3};
  EXPECT_EQ(renumberProgram(lines("N1 A|N2 B|C|N4 D"), o), lines("N1 A|N100 B|N105 C|N4 D"));
}

TEST(Renumber, ContourProgramGolden) {
  const std::string dir = std::string(VQ_TEST_DATA_DIR) + "/cases/";
  const std::string out = renumberProgram(readFile(dir + "contour.nc"), {});
  const std::string expected = readFile(dir + "contour.expected.nc");
  if (out != expected) std::ofstream(dir + "contour.out.nc", std::ios::binary) << out;
  EXPECT_EQ(out, expected) << "see cases/contour.out.nc";
}

TEST(StripNumbers, Cases) {
  struct Case {
    const char* in;
    const char* out;
    int kept;
  } cases[] = {
      {"  N20 G1 X5", "  G1 X5", 0},
      {"N20\tG1", "G1", 0},
      {"N20  G1", " G1", 0},
      {"; N20 G1|%|O100", "; N20 G1|%|O100", 0},
      {"/N10 X33.", "/X33.", 0},
      // Lines a reference names keep their numbers.
      {"G71 P100 Q200|N100 G0 X20|N150 X1|N200 X30|M99 P150", "G71 P100 Q200|N100 G0 X20|N150 X1|N200 X30|M99 P150", 3},
      {"M98 P100|N100 X1", "M98 P100|X1", 0},
  };
  for (const Case& c : cases) {
    const StripResult r = stripNNumbers(lines(c.in), false, std::nullopt);
    EXPECT_EQ(r.text, lines(c.out)) << c.in;
    EXPECT_EQ(r.keptReferenced, c.kept) << c.in;
  }
  EXPECT_EQ(stripNNumbers(lines("N1 A|N2 B"), true, LineSet{2}).text, lines("N1 A|B"));
}

TEST(RemoveSpaces, Cases) {
  RemoveSpacesOptions extra;
  RemoveSpacesOptions inside;
  inside.applyInsideComments = true;
  RemoveSpacesOptions all;
  all.mode = SpacesMode::All;
  RemoveSpacesOptions dropEmpty;
  dropEmpty.removeEmptyLines = true;
  struct Case {
    const char* in;
    const RemoveSpacesOptions& o;
    const char* out;
  } cases[] = {
      {"G1   X10  (A   B)", extra, "G1 X10 (A   B)"},
      {"G1   X10  (A   B)", inside, "G1 X10 (A B)"},
      {"G1   X10  (A   B)", all, "G1X10(A   B)"},
      {"G1  X1 ;  a  b|\tG0  X2\t\tZ1", extra, "G1 X1 ;  a  b|\tG0 X2\t\tZ1"},
      {"G1 X1||  |G0", dropEmpty, "G1 X1|G0"},
      {"% a  b|O1  (X)", all, "% a  b|O1  (X)"},
      {"T=\"FINE  35\"  M6", all, "T=\"FINE  35\"M6"},
      {"G1 (open  comment", extra, "G1 (open  comment"},
  };
  for (const Case& c : cases) EXPECT_EQ(removeProgramSpaces(lines(c.in), c.o), lines(c.out)) << c.in;
}

TEST(Formatter, Cases) {
  FormatterOptions defaults;
  FormatterOptions unpad;
  unpad.gmPadding = GmPadding::Unpad;
  FormatterOptions pad;
  pad.gmPadding = GmPadding::Pad;
  FormatterOptions spaces;
  spaces.commentSpacing = CommentSpacing::Spaces;
  FormatterOptions compact;
  compact.commentSpacing = CommentSpacing::Compact;
  FormatterOptions zero;
  zero.leadingZero = true;
  FormatterOptions raw;
  raw.decimalPlaces = 0;
  raw.uppercaseAddresses = false;
  raw.wordSpacing = false;
  FormatterOptions dropBlank;
  dropBlank.removeBlankLines = true;
  FormatterOptions keepEnds;
  keepEnds.trimLines = false;
  struct Case {
    const char* in;
    const FormatterOptions& o;
    const char* out;
  } cases[] = {
      {"  g1x10.5 z-2 f.2", defaults, "G1 X10.500 Z-2.000 F0.200"},
      {"G01 X5", unpad, "G1 X5.000"},
      {"G0 M3 G12.1 G41", pad, "G00 M03 G12.1 G41"},
      {"G12.1", unpad, "G12.1"},
      {"G0 X5(CUT)", defaults, "G0 X5.000 (CUT)"},
      {"G0 X5(CUT)", spaces, "G0 X5.000 ( CUT )"},
      {"G0 X5(  CUT )", compact, "G0 X5.000 (CUT)"},
      {"G1 X10   (CUT)   ; end", defaults, "G1 X10.000 (CUT) ; end"},
      {"X5 X-5 X.5", zero, "X05.000 X-05.000 X00.500"},
      {"g1x10.5", raw, "g1x10.5"},
      {"   |G1|", defaults, "   |G1|"},
      {"   |G1|", dropBlank, "G1"},
      {"%|O100 x5", defaults, "%|O100 x5"},
      // Names are no words: letters after letters, and a letter next to "=".
      {"CYCLE95(\"KONTUR\", 2)", defaults, "CYCLE95(\"KONTUR\", 2)"},
      {"R1=10 X=R1 G1 X5", defaults, "R1=10 X=R1 G1 X5.000"},
      {"T=\"FINE 35\" m6", defaults, "T=\"FINE 35\" M6"},
      {"N10G1X5", defaults, "N10 G1 X5.000"},
      {"G1 X5 ", keepEnds, "G1 X5.000 "},
  };
  for (const Case& c : cases) EXPECT_EQ(formatProgram(lines(c.in), c.o), lines(c.out)) << c.in;
}

TEST(Formatter, FormattingTwiceEqualsOnce) {
  const std::string program = lines(
      "%|O1000 (PART)|  n10 g0x50.z2 (  RAPID  )|g1 x40 z-20 f.2;cut|  |G2X45Z-22.5R2.5 (A)  (B)  |"
      "CYCLE95(\"K1\", 2, 0.1)|R1=10|T=\"FINE 35\" M6|G1 -X5 Z-1 (open");
  FormatterOptions variants[4];
  variants[1].commentSpacing = CommentSpacing::Spaces;
  variants[1].gmPadding = GmPadding::Pad;
  variants[2].commentSpacing = CommentSpacing::Compact;
  variants[2].leadingZero = true;
  variants[2].trimLines = false;
  variants[3].wordSpacing = false;
  variants[3].gmPadding = GmPadding::Unpad;
  for (const FormatterOptions& o : variants) {
    const std::string once = formatProgram(program, o);
    EXPECT_EQ(formatProgram(once, o), once);
  }
}

TEST(Segments, CommentsAndQuotes) {
  auto show = [](std::string_view line) {
    std::string out;
    for (const Segment& s : splitCommentSegments(line)) out += (s.comment ? "[" : "<") + std::string(s.text) + (s.comment ? "]" : ">");
    return out;
  };
  EXPECT_EQ(show("G1 X1 (A) Z2 ; B (C)"), "<G1 X1 >[(A)]< Z2 >[; B (C)]");
  EXPECT_EQ(show("T=\"A;(B\" (C"), "<T=\"A;(B\" >[(C]");
  EXPECT_EQ(show(""), "");
  // Call arguments are code.
  EXPECT_EQ(show("CYCLE95(\"K\", SIN(30)) (A)"), "<CYCLE95(\"K\", SIN(30)) >[(A)]");
}

// Every tool keeps every line of a text with a NUL byte in it or with CR
// line ends (the editor reads CR LF and a lone CR as line ends, and so do the
// tools; what they write ends its lines with LF).
TEST(TextTools, KeepEveryLineOfOddTexts) {
  using namespace std::string_literals;
  struct Tool {
    const char* name;
    std::string (*run)(std::string_view);
  };
  const Tool tools[] = {
      {"renumber", [](std::string_view t) { return renumberProgram(t, {}); }},
      {"strip", [](std::string_view t) { return stripNNumbers(t, false, std::nullopt).text; }},
      {"spaces", [](std::string_view t) { return removeProgramSpaces(t, {}); }},
      {"format", [](std::string_view t) { return formatProgram(t, {}); }},
      {"translate", [](std::string_view t) { return translateProgram(t, {}); }},
  };
  const struct {
    const char* name;
    std::string text;
    std::size_t lines;
  } texts[] = {
      {"NUL in the second line", "G0 X10\n(A\0B)\nG1 Z-5\nM30"s, 4},
      {"CR line ends", "G0 X10\rG1 Z-5\rM30"s, 3},
      {"CR LF line ends", "G0 X10\r\nG1 Z-5\r\nM30"s, 3},
  };
  for (const Tool& tool : tools) {
    for (const auto& t : texts) {
      SCOPED_TRACE(std::string(tool.name) + ": " + t.name);
      const std::string out = tool.run(t.text);
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n') + 1, static_cast<std::ptrdiff_t>(t.lines));
      EXPECT_EQ(out.find('\r'), std::string::npos);
      EXPECT_EQ(out.find('\0') != std::string::npos, t.text.find('\0') != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velquor::tools
