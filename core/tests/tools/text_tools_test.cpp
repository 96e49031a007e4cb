/*
 * Checks the tools that rewrite program text by renumbering, stripping numbers, removing blanks
 * and formatting, along with the splitter that tells comments from code. Most tests are tables of
 * short programs, with lines() applied to input and expected text alike. The corpus tests instead
 * run a whole program through a tool, interpret the text before and after, and compare what
 * motion() writes for the moves, so a change in layout passes and a change in motion fails. They
 * read their programs from the cases folder under VQ_TEST_DATA_DIR, which the build has to define.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/tools/text_tools.h"

using velquor::base::jsNumberToString;
using velquor::interpreter::DEFAULT_REF_OPTIONS;
using velquor::interpreter::Move;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::moveTypeName;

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
  // Binary mode hands the tools the line ends as they are on disk. A file that can't be opened
  // gives an empty text, not an error.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string corpus(const char* name) { return readFile(std::string(VQ_TEST_DATA_DIR) + "/cases/" + name); }

// What the moves do, one line per move: the tool path, feeds, speeds and
// tools, without the line texts the tools rewrite.
std::vector<std::string> motion(std::string_view text, const char* dialect, bool enableGoto) {
  std::vector<std::string> out;
  auto n = [](std::optional<double> v) { return v ? jsNumberToString(*v) : std::string("-"); };
  for (const Move& m : interpretProgram(text, DEFAULT_REF_OPTIONS, dialect, enableGoto)) {
    // The line number is left out along with the text, since dropping empty lines shifts it
    // without changing the motion.
    out.push_back(std::string(moveTypeName(m.type)) + " " + n(m.from.x) + "," + n(m.from.z) + ">" + n(m.to.x) + "," +
                  n(m.to.z) + " c" + (m.center ? n(m.center->x) + "," + n(m.center->z) : "-") + " r" + n(m.radius) +
                  " f" + n(m.feedRate) + " s" + n(m.spindleRpm) + " " + m.toolCode + (m.clockwise ? " cw" : ""));
  }
  return out;
}

// Realistic programs of the dialects, with the machine setting of program
// flow each is run under.
struct CorpusProgram {
  const char* file;
  const char* dialect;
};
constexpr CorpusProgram kCorpus[] = {
    {"siemens-lathe.mpf", "siemens"},
    {"okuma-lathe.min", "okuma"},
    {"fagor-lathe.pim", "fagor"},
    {"macro-pin.nc", "fanuc"},
};

TEST(Renumber, Cases) {
  // Numbers start at 10 and rise by 10. Lines with %, an O number or a bracketed comment get none,
  // but a commented-out block that had a number, such as "; N50 G0 X0", gets a new one.
  RenumberOptions defaults;
  RenumberOptions tight;
  tight.spaceAfterN = false;
  RenumberOptions comments;
  comments.numberCommentLines = true;
  // A tool block takes its tool number, and a repeat puts its count in front: the second T0101
  // becomes N21. A name without digits is numbered by order of appearance regardless of case, so
  // "FINISH" is 1 and the later "finish" 21, while "12A" gives 12. The running number goes from 10
  // to 20 as if the tool blocks between were not there.
  RenumberOptions tools;
  tools.toolBlockNumbering = true;
  RenumberOptions tools100 = tools;
  // The base multiplies the tool number before the count goes in front: 3 * 100 = 300, then 2300
  // and 3300.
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
      // The last line with the number wins, as the jump lands there; an
      // unknown number stays.
      {"N5 X1|N5 X2|GOTO5|GOTO 7", defaults, "N10 X1|N20 X2|GOTO20|GOTO 7"},
      {"G70 P5 Q6 (P5)|N5 X1", defaults, "N10 G70 P20 Q6 (P5)|N20 X1"},
  };
  for (const Case& c : cases) EXPECT_EQ(renumberProgram(lines(c.in), c.o), lines(c.out)) << c.in;
}

TEST(Renumber, NeverChangesTheMoves) {
  // Flow statements stay without a number (a numbered jump is no jump), and
  // references follow the line the program's jumps land on.
  for (const CorpusProgram& p : kCorpus) {
    const std::string text = corpus(p.file);
    RenumberOptions o;
    o.start = o.step = 1;
    const std::string renumbered = renumberProgram(text, o);
    // Without this a tool that returned its input untouched would pass the comparison below.
    EXPECT_NE(renumbered, text) << p.file;
    for (bool flow : {false, true})
      EXPECT_EQ(motion(renumbered, p.dialect, flow), motion(text, p.dialect, flow)) << p.file << (flow ? " flow" : "");
  }
  // With its jumps followed the macro pin program runs one finishing variant.
  const std::string pin = corpus("macro-pin.nc");
  EXPECT_LT(motion(pin, "fanuc", true).size(), motion(pin, "fanuc", false).size());
}

TEST(Renumber, FlowStatementsKeepTheirForm) {
  // The flow lines and the label use up no number, so G0 X1 gets 10 and N5 becomes 20, which both
  // GOTO 5 and goto 5 then name.
  EXPECT_EQ(renumberProgram(lines("#1=2|IF [#1 EQ 2] GOTO 5|G0 X1|N5 X2|GOTOB START|START :|  goto 5"), {}),
            lines("#1=2|IF [#1 EQ 2] GOTO 20|N10 G0 X1|N20 X2|GOTOB START|START :|  goto 20"));
  // A line that only begins like a flow word is numbered.
  EXPECT_EQ(renumberProgram(lines("IFX1|GOT X1|LABEL: X1"), {}), lines("N10 IFX1|N20 GOT X1|N30 LABEL: X1"));
}

TEST(Renumber, ToolNumbersAreSkippedByTheRunningNumber) {
  RenumberOptions o;
  o.toolBlockNumbering = true;
  o.start = 1;
  o.step = 1;
  // The tool block holds 2, so the running number goes 1, 3, 4 and no number occurs twice.
  EXPECT_EQ(renumberProgram(lines("T0202|G0 X1|G0 X2|G0 X3"), o), lines("N2 T0202|N1 G0 X1|N3 G0 X2|N4 G0 X3"));
}

TEST(Renumber, SelectionAndStartStep) {
  RenumberOptions o;
  o.start = 100;
  o.step = 5;
  o.selectionOnly = true;
  // Lines count from 1. The old N2 in the selection is replaced by the start value 100, while N1
  // and N4 outside it stand.
  o.selectedLines = LineSet{2, 3};
  EXPECT_EQ(renumberProgram(lines("N1 A|N2 B|C|N4 D"), o), lines("N1 A|N100 B|N105 C|N4 D"));
}

TEST(Renumber, ContourProgramGolden) {
  const std::string dir = std::string(VQ_TEST_DATA_DIR) + "/cases/";
  const std::string out = renumberProgram(readFile(dir + "contour.nc"), {});
  const std::string expected = readFile(dir + "contour.expected.nc");
  // A mismatch leaves the actual output beside the expected file for comparing the two, so the
  // folder must be writable for that.
  if (out != expected) std::ofstream(dir + "contour.out.nc", std::ios::binary) << out;
  EXPECT_EQ(out, expected) << "see cases/contour.out.nc";
}

TEST(StripNumbers, Cases) {
  struct Case {
    const char* in;
    const char* out;
    // Lines whose number stays because a reference names it: P100, Q200 and P150 make 3. M98 P100
    // names a program, so N100 goes and the count is 0. With the number goes one blank or tab,
    // which is why "N20  G1" keeps one blank.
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
  // The default makes a run of blanks one but leaves tabs, text in brackets or quotes and text
  // after a semicolon alone.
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

TEST(RemoveSpaces, AllKeepsTheBlanksBetweenWordsWhereTheDialectNeedsThem) {
  auto allIn = [](const char* dialect) {
    RemoveSpacesOptions o;
    o.mode = SpacesMode::All;
    o.dialect = dialect;
    return o;
  };
  // Where words need parting, a run between two word characters shrinks to one blank, and blanks
  // next to =, brackets or a semicolon go: "X = IC( 2 )  Z5 ;" becomes "X=IC(2)Z5;". Fanuc and
  // Haas lose the blanks between words as well.
  struct Case {
    const char* dialect;
    const char* in;
    const char* out;
  } cases[] = {
      {"siemens", "DEF REAL  A = 5|GOTOF  FINISH_OD|G1 X = IC( 2 )  Z5 ; a  b", "DEF REAL A=5|GOTOF FINISH_OD|G1 X=IC(2)Z5; a  b"},
      {"okuma", " G71 X38.2  Z-14 F1.5", "G71 X38.2 Z-14 F1.5"},
      {"fagor", "N10 G71 G90 (MM)  G95", "N10 G71 G90(MM)G95"},
      {"mitsubishi", "G92 S2500", "G92 S2500"},
      {"fanuc", "G1 X10  Z5", "G1X10Z5"},
      {"haas", "G0 X1 M143", "G0X1M143"},
  };
  for (const Case& c : cases) EXPECT_EQ(removeProgramSpaces(lines(c.in), allIn(c.dialect)), lines(c.out)) << c.in;
}

TEST(RemoveSpaces, AllNeverChangesTheMovesOfTheCorpus) {
  for (const CorpusProgram& p : kCorpus) {
    const std::string text = corpus(p.file);
    for (bool flow : {false, true}) {
      RemoveSpacesOptions o;
      o.mode = SpacesMode::All;
      o.dialect = p.dialect;
      o.enableGoto = flow;
      o.removeEmptyLines = true;
      const RemoveSpacesResult r = removeProgramSpacesChecked(text, o);
      EXPECT_EQ(r.refusedAt, 0) << p.file;
      // A text handed back unchanged would have the same moves, so the loss of length shows that
      // blanks really went.
      EXPECT_LT(r.text.size(), text.size()) << p.file;
      EXPECT_EQ(motion(r.text, p.dialect, flow), motion(text, p.dialect, flow)) << p.file << (flow ? " flow" : "");
      // Every blank removed, as Fanuc reads it, moves differently in the
      // blank-separated dialects.
      if (blanksSeparateWords(p.dialect)) {
        // The dialect changes for the tool alone; motion() still reads the result as the program's
        // own. The unchecked call is used because it returns the text whatever that does to the
        // moves.
        o.dialect = "fanuc";
        EXPECT_NE(motion(removeProgramSpaces(text, o), p.dialect, flow), motion(text, p.dialect, flow)) << p.file;
      }
    }
  }
}

TEST(RemoveSpaces, RefusesAResultThatWouldMoveDifferently) {
  RemoveSpacesOptions o;
  o.mode = SpacesMode::All;
  o.dialect = "siemens";
  // "X2 = 5" reads as X2 with blanks and as the second channel's axis without.
  const std::string text = lines("G0 X40 Z5|G1  X2 = 5 Z-3 F0.2|G1 Z-9");
  const RemoveSpacesResult r = removeProgramSpacesChecked(text, o);
  EXPECT_EQ(r.refusedAt, 2);
  EXPECT_EQ(r.text, text);
  // Runs of blanks made one are never checked: they join no words.
  o.mode = SpacesMode::Extra;
  EXPECT_EQ(removeProgramSpacesChecked(text, o).text, lines("G0 X40 Z5|G1 X2 = 5 Z-3 F0.2|G1 Z-9"));
}

TEST(Formatter, Cases) {
  // Three decimals, capital addresses, one blank between words and trimmed line ends. G and M
  // numbers get no decimals.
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
  // Pads the whole part to two digits: X5 gives X05.000, X-5 gives X-05.000 and X.5 gives X00.500.
  zero.leadingZero = true;
  FormatterOptions raw;
  // 0 leaves numbers as written rather than rounding them: 10.5 stays 10.5.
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
  // The first variant stays at the defaults. A second run must not add to what the first did, such
  // as a further blank in "( CUT )" or a further zero in X05.000.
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
  // Code shows as <...> and a comment as [...]. A semicolon comment takes the rest of the line,
  // brackets included, an unclosed bracket runs to the end, and an empty line gives no segment.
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
    // Filled from literals with the s suffix: a char pointer would end the text at the NUL.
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
      // The texts have no final line break, so n lines mean n - 1 breaks.
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n') + 1, static_cast<std::ptrdiff_t>(t.lines));
      EXPECT_EQ(out.find('\r'), std::string::npos);
      EXPECT_EQ(out.find('\0') != std::string::npos, t.text.find('\0') != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velquor::tools
