// Program checks: findings of one channel, the dialect rule sets and the
// two-channel rules, each case as program -> findings in report order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/checks/checks.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/interpret.h"

using velquor::base::Json;
using velquor::base::jsNumberToString;
using velquor::base::splitLines;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::moveTypeName;
using velquor::interpreter::normalizeDialect;

namespace velquor::checks {
namespace {

// Runs small CNC programs through the check functions, writes the findings as one line of text and
// compares that with the expected text, so their order counts as much as their content. The lint
// of one channel comes first, then the line parser and the tool numbering, the Fanuc and Siemens
// rule sets, and finally runChecks on two channels and the options read from JSON. shortKey and
// show build the text for the tables: a tKey such as lint_M8 loses its prefix and reads M8, and an
// issue without a tKey shows its code.
std::string shortKey(const Issue& i) {
  if (!i.tKey) return i.code;
  const std::string& k = *i.tKey;
  if (k.rfind("lint_", 0) == 0) return k.substr(5);
  if (k.rfind("check_", 0) == 0) return k.substr(6);
  return k;
}

// "key@line[/channel] {name value, ...}" joined by blanks; texts quoted.
std::string show(const std::vector<Issue>& issues, bool withChannel = false) {
  // Parameters appear in the order in which tParams yields them, so that order is part of every
  // expectation. M8 gives {n 10, d_line 1}, which is not alphabetical.
  std::string s;
  for (const auto& i : issues) {
    if (!s.empty()) s += " ";
    s += shortKey(i) + "@" + std::to_string(i.line);
    if (withChannel) s += "/" + i.channel;
    if (i.tParams && !i.tParams->empty()) {
      s += " {";
      bool first = true;
      for (const auto& [name, value] : *i.tParams) {
        s += (first ? "" : ", ") + name + " ";
        first = false;
        // Numbers print bare and texts in quotes, so an expectation also fixes a value's type: max
        // 60 is a double, while sec "70.0" is a string that keeps its decimal. A value holding
        // neither type would make std::get throw.
        if (const double* d = std::get_if<double>(&value)) s += jsNumberToString(*d);
        else s += "\"" + std::get<std::string>(value) + "\"";
      }
      s += "}";
    }
  }
  return s;
}

CheckOptions dialect(const char* d) {
  // Works on a copy, so the shared defaults stay untouched and all options but the dialect keep
  // their default values. The limits seen in the tables, such as max 8000 for the speed and max
  // 5000 for the feed, come from there.
  CheckOptions o = DEFAULT_CHECK_OPTIONS;
  o.dialect = d;
  return o;
}

struct LintCase {
  const char* name;
  const char* dialect;
  // Owns its text, unlike the other members, because one row is put together at run time with a
  // run of 400 nines.
  std::string text;
  const char* expected;
};

TEST(LintChannel, Table) {
  const LintCase cases[] = {
      {"blank text", "fanuc", "  \n\t\n", ""},
      {"comment lines only", "fanuc", "(a)\n; b", "I1s@1 I1e@2"},
      {"one feed move", "fanuc", "G1 X10", "C4@1 I1s@1 I1e@1 S2@1 S3@1"},
      {"duplicate N, whole-program rules before the pass", "fanuc", "N10 G1 X5\nN10 G1 X5",
       "C4@2 I1s@1 I1e@2 S2@1 S3@1 M8@2 {n 10, d_line 1} S3@2"},
      {"one tool with two offsets", "fanuc", "%\nG0 X0\nT0101\nT0102\nT0101\nM30\n%",
       "M3@4 {base \"01\", offsets \"T0101, T0102\"} M3@5 {base \"01\", offsets \"T0101, T0102\"}"},
      {"offset 00 counts for the offsets too", "fanuc", "%\nG0 X0\nT0101\nT0100\nM30\n%",
       "S6@4 {tool \"T0100\"} M3@4 {base \"01\", offsets \"T0101, T0100\"}"},
      {"code after the end", "fanuc", "%\nG0 X0\nM30\nO200\nX5\nG0 X0\nM3\n%", "M5@6 {n 2}"},
      {"named Siemens tools are numbered, written tool words remarked", "siemens",
       "G0 X0 G41\nT=\"FINISH\"\nG40\nT = \"rough\"\nT=\"Finish\"\nT0303\nM30",
       "I8_siemens_tcode@6 {tool \"T0303\"} C1@2 {tool \"T0101\", comp 41}"},
      {"dwell, reference and setting lines are no feed moves after M5", "fanuc",
       "%\nG97 S800 M3\nG1 X20 Z-5 F0.2\nM5\nG4 X2\nG28 U0 W0\nG10 P1 X0 Z0\nG50 X100 Z200\nM30\n%", "I8G@7 {g 10}"},
      {"a cut after M5", "fanuc", "%\nG97 S800 M3\nG1 X20 Z-5 F0.2\nM5\nG1 Z-8\nM30\n%", "C3@5"},
      {"unknown G codes, decimals kept; unknown M outside the sync range", "fanuc",
       "%\nG0 X0\nG81 Z-5\nG12.1\nM150 M77\nM30\n%", "I8G@3 {g 81} I8G@4 {g 12.1} I8M@5 {m 77}"},
      {"Fagor G92 with axis words sets coordinates, no spindle limit", "fagor",
       "%\nG92 X100 Z50 S2500\nG96 S180 M3\nG0 X50 Z2\nG1 Z-10 F0.2\nM30\n%", "C2@3"},
      {"G92 S is no spindle limit outside Fagor", "fanuc",
       "%\nG92 S2500\nG96 S180 M3\nG0 X50 Z2\nG1 Z-10 F0.2\nM30\n%", "C2@3"},
      {"Siemens feed per revolution without a speed and without SETMS", "siemens",
       "G95 F0.1\nG0 X20 Z5\nG1 Z-20\nM30", "S3@3"},
      {"G36 and G39 are Fagor's, unknown elsewhere", "fanuc", "%\nG97 S800 M3\nG0 X50 Z2\nG1 G36 R2 Z-10 F0.2\nM30\n%",
       "I8G@4 {g 36}"},
      {"dwells: milliseconds, a long one, a zero one", "fanuc", "%\nG0 X0\nG4 P2000\nG4 X70\nG4 P0\nM30\n%",
       "I7@4 {sec \"70.0\", max 60} M7@5"},
      {"a thread under modal G0 is not looked at", "fanuc", "%\nG96 S100 M3\nG50 S2000\nG0 X25\nG76 X20 Z-30 F1.5\nM30\n%",
       ""},
      {"a thread under G96", "fanuc", "%\nG50 S2000\nG96 S100 M3\nG1 X20 F0.1\nG32 Z-30\nG76 X18 Z-30\nM30\n%",
       "C6@5 {g 32} C6@6 {g 76} M11@6"},
      {"Siemens ends with RET or M17", "siemens", "G0 X0\n ret ", ""},
      {"Siemens ends with M17", "siemens", "G0 X0\nM17", ""},
      {"no end, no motion", "fanuc", "%\nT0101\n%", "C4@2 I6@1"},
      {"very low Z and negative X", "fanuc", "%\nG0 X-2 Z-200.5\nM30\n%",
       "M12@2 {z \"-200.500\", limit -200} I9@2 {x -2}"},
      {"a number too long to be finite is absent", "fanuc", "%\nG0 X0 Z-" + std::string(400, '9') + "\nM30\n%", ""},
      {"cycle references, roughing without finishing", "fanuc",
       "%\nG0 X0\nN10 G71 P10 Q30 U1\nG71 P0010\nM30\n%", "C7Q@3 {n 30} S5@3"},
      {"subprograms without M99", "fanuc", "%\nO100\nG0 X0\nM30\nO200\nG0 X1\nO300\nM99\n%",
       "M6@6 {oNum 200} M5@6 {n 2}"},
      {"coolant of the previous tool not switched on for the next", "fanuc",
       "%\nG97 S500 M3\nT0101\nM8\nG1 X10 F0.2\nM9\nT0202\nG1 X5\nM30\n%", "M1@8 {tool \"T0202\", prev \"T0101\"}"},
      {"program end with G91, G41 and coolant on", "fanuc", "%\nG0 X0\nG91 G41 M8\nM30\n%",
       "M9@4 {d_line 3} S1@4 {comp 41} M13@4 {coolant 8}"},
      {"spindle reversed, G54 under compensation, limits", "fanuc",
       "%\nG0 X0\nM3\nM4 S9000\nG42 G54 F6000\nG0 X1 ( )\nM30\n%",
       "I3@4 {rpm 9000, max 8000} S7b@4 C5@5 {g 54, comp 42} I2@5 {feed 6000, max 5000} I4@6 S1@7 {comp 42}"},
      {"Siemens remarks after the whole-program rules", "siemens", "G0 X0\nN5 Z2=IC(5) OVR=50\nFXS[1]=1\nN10 soft\nM88\nM101",
       "C4@6 UNKNOWN_AXIS@2 {word \"Z2=IC(5)\"} UNKNOWN_VAR@2 {word \"OVR=50\"} UNKNOWN_VAR@3 {word \"FXS[1]=1\"} "
       "UNKNOWN_CMD@4 {word \"N10 soft\"} UNKNOWN_MCODE@5 {m 88}"},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed. The channel K1 is left out of the text because show is called
    // without withChannel.
    EXPECT_EQ(show(lintChannel(c.text, "K1", dialect(c.dialect))), c.expected) << c.name;
  }
}

// Guards against false findings with near twins of rows in the table above. Without SETMS(2) the
// Siemens program there gives S3@3, and a Fagor G92 that carries axis words besides S gives C2@3;
// here the same rules have to stay silent.
TEST(LintChannel, ValidProgramsGiveNoFinding) {
  const LintCase cases[] = {
      {"Siemens spindle speed taken with SETMS from the other spindle", "siemens",
       "N10 SETMS(2)\nG95 F0.1\nG0 X20 Z5\nG1 Z-20\nG0 Z5\nM30", ""},
      {"Fagor spindle limit G92 S, corner rounding and chamfer, deep-hole drilling", "fagor",
       "%\nG92 S2500 ; limit\nG96 S180 M3\nG0 X50 Z2\nG1 G36 R2 Z-10 F0.2\nG1 G39 R1 X60\nG97 S900\nG0 X0 Z5\n"
       "G83 X0 Z0 I20 B5\nG80\nM30\n%",
       ""},
      {"Fanuc drilling and boring cycles", "fanuc",
       "%\nG97 S800 M3\nG0 X0 Z5\nG83 Z-20 Q5 F0.1\nG80\nG0 X20 Z5\nG87 Z-10 F0.1\nG80\nM30\n%", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(lintChannel(c.text, "K1", dialect(c.dialect))), c.expected) << c.name;
}

TEST(LintChannel, ACodeTheInterpreterRunsIsNeverUnknown) {
  // A G code runs when the moves change with it; every such code is known.
  auto program = [](std::string_view g) {
    // P1 and Q2 match the blocks N1 and N2, so a code that takes them as a contour range finds
    // one. With an empty g the same words remain on the line, which leaves the G code as the one
    // difference between the two programs.
    return "G0 X50 Z5\nG97 S500 M3\n" + std::string(g) + " X40 Z-10 P1 Q2 U1 W1 R1 D1 K1 F0.2\nN1 G1 X30 Z-20\nN2 G1 X40 Z-30\nG1 X60";
  };
  // Reduces the moves to type and end point. A code that changes something else about a move, and
  // neither of these, counts as having no effect in this test.
  auto path = [](const MoveList& moves) {
    std::string s;
    for (const Move& m : moves)
      s += std::string(moveTypeName(m.type)) + jsNumberToString(m.to.x) + "," + jsNumberToString(m.to.z) + " ";
    return s;
  };
  for (const char* d : {"fanuc", "siemens", "fagor", "okuma", "mitsubishi", "haas"}) {
    // The reference path is built anew for each dialect, since normalizeDialect takes the dialect
    // and may turn the same text into something else.
    const std::string without = path(interpretProgram(normalizeDialect(program(""), d)));
    // Tries the whole numbers 0 to 99, written without a leading zero. Decimal codes such as G12.1
    // and codes from G100 up are not covered here.
    for (int n = 0; n < 100; ++n) {
      const std::string g = "G" + std::to_string(n);
      // The test works in one direction: a code that leaves the path unchanged is skipped, whether
      // isKnownGCode accepts it or not.
      if (path(interpretProgram(normalizeDialect(program(g), d))) == without) continue;
      EXPECT_TRUE(isKnownGCode(n, d)) << d << " " << g;
    }
  }
}

TEST(LintChannel, BuiltInTextsAndJson) {
  const auto issues = lintChannel("N10 G0 X0\nN10 G0 X1\nM30\nG0 X0\nG4 X70", "K2", DEFAULT_CHECK_OPTIONS);
  // The pointers below refer to elements inside this array, so it has to outlive them and must not
  // be changed. For the same reason the loop binds each element by reference; a copy would be gone
  // after its round. If a code occurs more than once, the last match is kept.
  Json all = issuesToJson(issues);
  const Json* m8 = nullptr;
  const Json* m5 = nullptr;
  const Json* i1 = nullptr;
  for (const auto& j : all) {
    if (j["code"] == "M8") m8 = &j;
    if (j["code"] == "M5") m5 = &j;
    if (j["code"] == "I1") i1 = &j;
  }
  // Has to be an ASSERT, because the lines below dereference all three pointers.
  ASSERT_TRUE(m8 && m5 && i1);
  // Comparing the dumped text fixes the order of the keys as well as their values, and the
  // built-in Slovak message along with them.
  EXPECT_EQ(m8->dump(),
            R"({"code":"M8","severity":"medium","line":2,"channel":"K2","message":"Duplicitné N číslo: N10",)"
            R"("detail":"Prvý výskyt na riadku 1","tKey":"lint_M8","tDetail":"lint_M8d","tParams":{"n":10,"d_line":1}})");
  EXPECT_EQ((*m5)["detail"], "2 riadok(ov) za koncom programu");
  EXPECT_EQ((*m5)["tParams"].dump(), R"({"n":2})");
  // Absent optional members are left out of the JSON altogether, not written as null.
  EXPECT_FALSE(i1->contains("tParams"));
  EXPECT_FALSE(i1->contains("detail"));
}

TEST(ParseCheckLine, Words) {
  // One line holds several traps: X9 sits in parentheses and G4 behind the semicolon, so neither
  // counts; x2 replaces X-1.5, as the last value of a letter wins; F has no number and stays
  // absent; T01023 is cut to its first four digits, T0102.
  const CheckLine l = parseCheckLine("  n 20 G01 (X9) X-1.5 x2 Z.5 M3 T01023 F ; G4", 7);
  EXPECT_EQ(l.lineNum, 7);
  EXPECT_EQ(l.nNum, 20);
  EXPECT_EQ(l.gCodes, (std::vector<double>{1}));
  EXPECT_EQ(l.mCodes, (std::vector<double>{3}));
  EXPECT_EQ(l.param('X'), 2);
  EXPECT_EQ(l.param('Z'), 0.5);
  EXPECT_EQ(l.param('F'), std::nullopt);
  EXPECT_EQ(l.tCode, "T0102");
  const CheckLine o = parseCheckLine("O 1234 G1", 1);
  EXPECT_EQ(o.oNum, 1234);
  // After an O number the rest of the line is not searched for G codes, so G1 is absent.
  EXPECT_TRUE(o.gCodes.empty());
  EXPECT_TRUE(parseCheckLine("(only)", 1).comment);
  EXPECT_TRUE(parseCheckLine("(a) ; b", 1).comment);
  EXPECT_TRUE(parseCheckLine("/G1 X5", 1).skip);
  EXPECT_TRUE(parseCheckLine(" % ", 1).empty);
  // T12 has two digits, too few for a tCode.
  EXPECT_FALSE(parseCheckLine("T12 X1", 1).tCode.has_value());
}

// The words found wherever they fall in a 16-byte block: a letter after a
// letter starts no word even across a block's end, and one after a byte
// beyond ASCII does.
TEST(ParseCheckLine, WordsAtEveryPositionOfABlock) {
  // Counted from the start of the line, the a stands at 2 + pad and the x at 3 + pad. With pad 13
  // they fall on 15 and 16, with pad 29 on 31 and 32, so 34 values take the pair across two block
  // ends.
  for (std::size_t pad = 0; pad < 34; ++pad) {
    SCOPED_TRACE(pad);
    const std::string blanks(pad, ' ');
    const CheckLine l = parseCheckLine("g1" + blanks + "ax5 z-2" + blanks + "m8", 1);
    EXPECT_EQ(l.gCodes, (std::vector<double>{1}));
    EXPECT_EQ(l.mCodes, (std::vector<double>{8}));
    EXPECT_EQ(l.param('A'), std::nullopt);
    EXPECT_EQ(l.param('X'), std::nullopt);
    EXPECT_EQ(l.param('Z'), -2);
    // The two bytes of é come before the x, which stands at 4 + pad and so opens a new block at
    // pad 12. The escape \xa9 ends properly because x is no hex digit; a letter from a to f in its
    // place would be read as part of it.
    EXPECT_EQ(parseCheckLine("G1" + blanks + "\xc3\xa9x7", 1).param('X'), 7);
  }
}

TEST(ParseCheckLine, NumbersReadAsTheScannerDoes) {
  // The line model reads short numbers on a fast path: at its edge (15
  // digits) and beyond it, every value is the scanner's to the last bit,
  // the sign of zero included, and a code's the one parseFloat gives.
  const char* numbers[] = {"123456789.012345", "123456789.0123456", "999999999.999999", "0.1", "2.675", "-0",
                           "-0.000", "0.000000000000001", "0.0000000000000001", "00000000000000012.5", "5.", "-.5",
                           "0.30000000000000004", "-123.456", "100000000.00000001", "12345678901234567890"};
  for (const char* n : numbers) {
    SCOPED_TRACE(n);
    const auto want = base::scanDecimal(n);
    ASSERT_TRUE(want.has_value());
    const auto x = parseCheckLine(std::string("G1 X") + n, 1).param('X');
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(*x, want->value);
    // Needed besides the comparison of values, because -0.0 == 0.0 holds and a lost sign would
    // pass unnoticed.
    EXPECT_EQ(std::signbit(*x), std::signbit(want->value));
  }
  // These straddle the 15-digit edge with and without a decimal point: 1234567890123.45 has 15
  // digits, 12345678901234.56 has 16.
  const char* codes[] = {"1", "01", "12.1", "999999999999999", "9999999999999999", "1234567890123.45",
                         "12345678901234.56", "0.30000000000000004"};
  for (const char* c : codes) {
    SCOPED_TRACE(c);
    const CheckLine l = parseCheckLine(std::string("G") + c + " N" + c, 1);
    ASSERT_EQ(l.gCodes.size(), 1u);
    EXPECT_EQ(l.gCodes[0], base::jsParseFloat(c));
  }
  EXPECT_EQ(parseCheckLine("N123456789012345678 G1", 1).nNum, base::jsParseFloat("123456789012345678"));
}

TEST(NumberNamedTools, ByFirstAppearance) {
  // Names compare without regard to case, so "ROUGH" gets the number of "Rough" again, and the
  // number serves as tool and offset alike: the second name becomes T0202. The rest of the line,
  // here D1, is kept. AT="X" stays as it is because its T follows another letter.
  EXPECT_EQ(numberNamedTools("T=\"Rough\" D1\nt = \"FINISH\"\nT=\"ROUGH\"\nAT=\"X\""),
            "T0101 D1\nT0202\nT0101\nAT=\"X\"");
}

struct DialectCase {
  const char* name;
  std::string text;
  const char* expected;
};

TEST(FanucRules, Table) {
  const DialectCase cases[] = {
      {"first content line not %", "; header\n(PART 12)\nG0 X0", "FC_PERCENT@1"},
      {"% after a comment line", "; header\n%\nG0 X0", ""},
      {"Siemens syntax", "%\nT=\"A\"\nt=\"a\"\nWAITM (1,1,2)\n; LIMS=1\nG96 LIMS = 3000", "FC_TNAME@2 FC_WAITM@4 FC_LIMS@6"},
      {"mixed G71 forms at the later first line", "%\nG71 U2 R1\nG71 P10 Q20 U0.5 W0.1 F0.2\nG71 P30 Q40 U0.5 W0.1 D2000 F0.2",
       "FC_G71_MIXED_FORMAT@4"},
      {"one form only", "%\nG71 P30 Q40 D2000\n/G72 P1 Q2 D1", ""},
  };
  for (const auto& c : cases) {
    const auto lines = splitLines(c.text);
    auto issues = fanucChecks(lines, "K1");
    // Appended after the Fanuc findings, so a G71 finding comes last in the text whatever its
    // line.
    for (auto& i : checkG71MixedFormat(lines, "K1")) issues.push_back(i);
    EXPECT_EQ(show(issues), c.expected) << c.name;
  }
}

TEST(SiemensRules, Table) {
  const DialectCase cases[] = {
      {"LIMS before G96", "G0 X0\nLIMS=3000\n\n\nG96 S200 M3", ""},
      {"G96 without LIMS", "G96 S200 M3", "SC_C1@1"},
      {"LIMS on the G96 line itself", "G96 S200 LIMS=3000 M3", ""},
      {"spindle start without speed; S1= prevents it; M5 brings it back", "M3\nS1=1000\nM4\nM5\nM3 LIMS=2000",
       "SC_C3@1 SC_C3@5 SI_LIMS@5 {val \"2000\"}"},
      {"Fanuc syntax", "; c\n%\nO0100\nG28 X0\nM98 P1\nM99\nG50 S2000\nR1=#5\nT0101",
       "SS_PERCENT@2 SS_ONUM@3 {num \"0100\"} SS_G28@4 SS_M98@5 SS_M99@6 SS_G50S@7 {speed \"2000\"} SS_HASH@8 "
       "SS_TCALL@9 {tcall \"T0101\"}"},
      {"named tool with D two lines below", "STOPRE\nT=\"ROUGH\"\n; c\nD1\nG0 X50", ""},
      {"named tool with motion before D", "STOPRE\nT=\"ROUGH\"\nG0 X50\nD1", "SS_TNAMED@2 {tool \"ROUGH\"}"},
      {"groups", "GROUP_BEGIN(0, 'FACE', 0, 0)\nN20 GROUP_END\nN20 GROUP_END\nGROUP_BEGIN",
       "SI_GROUP_END@3 SI_GROUP_BEGIN@4 {args \"\"}"},
      {"unclosed group keeps its arguments", "GROUP_BEGIN (0, 'FACE', 0, 0)",
       "SI_GROUP_BEGIN@1 {args \"(0, 'FACE', 0, 0)\"}"},
      {"STOPRE looked for in the three lines before", "G0 X0\nT=\"A\" D1\nSTOPRE\nG0 X1\nG0 X2\nG0 X3\nT=\"B\" D1",
       "SI_STOPRE@2 {tool \"A\"} SI_STOPRE@7 {tool \"B\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(siemensChecks(c.text, "K1")), c.expected) << c.name;
}

// Only the rules that compare channels.
std::vector<Issue> twoChannel(const std::vector<Issue>& all) {
  // Matches on the code, not on the key that show prints: an issue with code S4 appears as S4K1.
  // The short programs also set off rules for single channels, which would drown the findings
  // under test; the order of those kept is unchanged.
  std::vector<Issue> out;
  for (const auto& i : all)
    if (i.code == "S4" || i.code == "M4" || i.code == "M10" || i.code == "S8" || i.code == "SC_C2") out.push_back(i);
  return out;
}

struct RunCase {
  const char* name;
  const char* dialect;
  const char* k1;
  const char* k2;
  bool optimize;
  const char* expected;
};

TEST(RunChecks, TwoChannelRules) {
  const RunCase cases[] = {
      {"codes in a different order", "fanuc", "M101\nG0 X0\nM110\nM30", "M110\nM101\nM30", false,
       "M10@3/BOTH {prev 101, cur 110}"},
      {"codes on one side, counts differ", "fanuc", "M101\nM102\nM30", "M3\nM102 (M101)\nM30", false,
       "S4K1@1/K1 {code 101} M4@1/BOTH {c1 2, c2 1} S8@1/K2 {m 3}"},
      {"K2 alone: only the spindle rule", "fanuc", "", "M3\nM101\nM30", false, "S8@1/K2 {m 3}"},
      {"optimise mode compares nothing", "fanuc", "M101\nM30", "M3\nM30", true, ""},
      {"a barrier in both channels", "siemens", "WAITM(2,1,2)\nM30", "WAITM(2,1,2)\nM30", false, ""},
      {"a wait met by SETM; a barrier only by a wait", "siemens", "SETM(3)\nWAITM(4,1,2)\nM30",
       "WAITM(3,1,2)\nWAITMC(4,1,2)\nM30", false, "SC_C2@1/K2 {marker 3}"},
      {"a barrier in K1 only", "siemens", "WAITM(7,1,2)\nM30", "G0 X0\nM30", false,
       "S4K1@1/K1 {code 7} SC_C2@1/K1 {marker 7}"},
      {"optimise mode: no barrier rule", "siemens", "WAITM(7,1,2)\nM30", "G0 X0\nM30", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(twoChannel(runChecks(c.k1, c.k2, dialect(c.dialect), c.optimize)), true), c.expected) << c.name;
  }
}

TEST(RunChecks, ReportOrder) {
  // K1's check, K2's check, the channel comparison, then the dialect's rules by channel.
  const auto issues = runChecks("G1 X10", "M3\nT=\"A\"", DEFAULT_CHECK_OPTIONS, false);
  // Joins channel and key without line numbers, so the test fails on a changed sequence and not on
  // a moved line. S8 is the share of the channel comparison here.
  std::string order;
  for (const auto& i : issues) order += i.channel + ":" + shortKey(i) + " ";
  EXPECT_EQ(order,
            "K1:C4 K1:I1s K1:I1e K1:S2 K1:S3 K2:C4 K2:I1s K2:I1e K2:I6 K2:S8 K1:FC_PERCENT K2:FC_PERCENT K2:FC_TNAME ");
}

TEST(RunChecks, SiemensReportOrder) {
  // Both checks, the marker comparison, each channel's Siemens rules, then the barrier rule.
  const auto issues = runChecks("G96 S200 M3\nWAITM(7,1,2)\nM30", "G0 X0\nT0101\nM30", dialect("siemens"), false);
  // T0101 in K2 is reported twice, once by the lint as I8_siemens_tcode and once by the Siemens
  // rules as SS_TCALL, and both have to keep their places.
  std::string order;
  for (const auto& i : issues) order += i.channel + ":" + shortKey(i) + " ";
  EXPECT_EQ(order, "K1:I6 K2:I8_siemens_tcode K1:S4K1 K1:SC_C1 K2:SS_TCALL K1:SC_C2 ");
}

TEST(CheckOptions, FromJson) {
  // Keys missing from the JSON keep their defaults, as maxFeed shows with 5000. A value of the
  // wrong type throws instead of falling back to the default.
  const CheckOptions o = checkOptionsFromJson(Json::parse(R"({"dialect":"siemens","syncMCodeRange":[900,999]})"));
  EXPECT_EQ(o.dialect, "siemens");
  EXPECT_EQ(o.syncMCodeRange[0], 900);
  EXPECT_EQ(o.maxFeed, 5000);
  EXPECT_THROW(checkOptionsFromJson(Json::parse(R"({"maxRpm":"fast"})")), std::invalid_argument);
}

}  // namespace
}  // namespace velquor::checks
