// Each dialect's rewrite on a short program of its own; every rewrite keeps
// the line count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interpreter/move_notation.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {
namespace {

using testing::lines;

std::size_t lineCount(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + 1; }

struct Rewrite {
  const char* dialect;
  DialectOptions options;
  std::string in;
  std::string out;
};

TEST(Dialect, Rewrites) {
  const Rewrite cases[] = {
      {"siemens", {}, lines({
           "%100",                     // program number line
           "N20 WAITM(1,1,2)",         // sync statements stay as comments
           "M17",
           "DEF REAL A=5",
           "N10 DEF REAL B=IC(3)",     // with a block number the rule does not apply; B= is dropped
           "LIMS=3000",
           "STOPRE",
           "SPOS=0",
           "G0 X40 Z5 S1=1200 M1=3",
           "G1 X=IC(2) F=0.25",
           "G1 Z=IC(-10)",
           "T=\"ROUGH\" D1",
           "T=\"FINISH\"",
           "T=\"rough\"",
           "G2 X30 Z-10 CR=5",
           "G0",
           "G01 F0.2",
           "R1=5 R2=10",
           "GOTOF END",
           "END:",
           "X2=10 OVR=50 FXS[X1]=1 G1 X20",
           "L97 P1",
           "CYCLE95 (\"A\")",
       }),
       lines({"", "; N20 WAITM(1,1,2)", "; M17", "", "N10 DEF REAL ", "G50 S3000", "", "",
              "G0 X40 Z5 S1200 M3", "G1 X42.0000 F0.25", "G1 Z-5.0000", "T0101", "T0202", "T0101",
              "G2 X30 Z-10 R5", "", "G01 F0.2", " ", "", "", "   G1 X20", "", ""})},
      {"siemens", {true, 3}, lines({"GOTOF END ", "  END:", "IF R1==1 GOTOB A", "N5 GOTOF END"}),
       lines({"GOTOF END", "END:", "IF R1==1 GOTOB A", "N5 GOTOF END"})},
      // "X." has no digits: the running X stays 40, so the increment lands at 42.
      {"siemens", {}, lines({"G0 X40 Z5", "G1 X. Z2", "G1 X=IC(2)", "G1 Z=IC(1.5)"}),
       lines({"G0 X40 Z5", "G1 X. Z2", "G1 X42.0000", "G1 Z3.5000"})},
      {"fagor", {}, lines({"%PART (1)", "G01 X10 ; finish (rough)", "G71 G01   X10   FP3  ", "N1 ;",
                           "G83 X0 Z-5 I20 B5 D2 F0.1", "G83 X0 Z-5 I20 B0 D2", "G83 Z-2 I3"}),
       lines({"(PART 1)", "G01 X10 (finish rough)", " G01 X10 F#3", "N1", "X0 G83 Z-25 Q5 R2", "X0 G84 Z-25 R2",
              "G83 Z-5"})},
      // Fagor clamps the spindle with G92 S; G92 with an axis value is not the clamp.
      {"fagor", {}, lines({"G92 S2600 ; limit", "G92 X30 Z-20 F1.5"}), lines({"G50 S2600 (limit)", "G92 X30 Z-20 F1.5"})},
      {"okuma", {}, lines({"T010203", "G71 X30 Z-20 F1.5 D1", "G85 NAT1 F0.3", "G81 NAT2", "G82 NAT3 X10", "T12345"}),
       lines({"T0201", "G92 X30 Z-20 F1.5", "(OKUMA LAP ROUGH) F0.3", "(OKUMA LAP CONTOUR)", "X10", "T12345"})},
      {"mitsubishi", {}, lines({"G92 S2500", "G92 X30 Z-20 F1.5", "G99 G32 X30"}),
       lines({"G50 S2500", "G92 X30 Z-20 F1.5", "G99 G32 X30"})},
      {"mitsubishi", {false, 2}, lines({"G99 G32 X30 Z-20 F1.5", "G98 G920", "G92 S2500"}),
       lines({"G95 G33 X30 Z-20 F1.5", "G94 G920", "G92 S2500"})},
      {"haas", {}, lines({"M143 S500", "M144", "M145", "M1450 m143"}), lines({"M3 S500", "M4", "M5", "M1450 m143"})},
      {"fanuc", {}, lines({"G1 X=IC(2)", "M143"}), lines({"G1 X=IC(2)", "M143"})},
      {"heidenhain", {}, "M143", "M143"},
  };
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(std::string(c.dialect) + ": " + c.in);
    std::string out = normalizeDialect(c.in, c.dialect, c.options);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(lineCount(out), lineCount(c.in));
  }
}

TEST(Dialect, SiemensProgramInterprets) {
  std::string program = lines({"N10 G0 X40 Z5", "T=\"ROUGH\" D1", "G1 X=IC(-2) F=0.2", "G1 Z=IC(-10)",
                               "G2 X50 Z=IC(-5) CR=5", "WAITM(1,1,2)", "M30"});
  EXPECT_EQ(testing::notation(interpretProgram(program, DEFAULT_REF_OPTIONS, "siemens")),
            lines({"G1 (20,5)->(19,5) L3 1500ms", "G1 (19,5)->(19,-5) L4 15000ms",
                   "G2 (19,-5)->(25,-10) C(23.999,-5.101) R5 L5 13444.6ms"}));
}

// The same number word through the readers that meet it: the interpreter's
// word rule, and the Siemens running value that an increment builds on.
TEST(Dialect, NumberWordsAcrossReaders) {
  struct W {
    const char* word;
    const char* moveTo;     // target x of "G1 X<word> Z-1" from (5, 0), as a radius
    const char* siemensX;   // "G1 X=IC(0)" after "G0 X<word>"
  };
  const W words[] = {
      {".5", "0.25", "G1 X0.5000"},
      {"-.5", "-0.25", "G1 X-0.5000"},
      {"+5", "5", "G1 X0.0000"},      // no value: x stays, the running value stays 0
      {"1.2.3", "0.6", "G1 X1.2000"},
      {".", "5", "G1 X0.0000"},       // no digits: no value, never NaN
  };
  for (const W& w : words) {
    SCOPED_TRACE(w.word);
    MoveList m = interpretProgram(lines({"G0 X10 Z1", ("G1 X" + std::string(w.word) + " Z-1").c_str()}));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(testing::num(m[0].to.x), w.moveTo);
    std::string out = normalizeDialect(lines({("G0 X" + std::string(w.word)).c_str(), "G1 X=IC(0)"}), "siemens");
    EXPECT_EQ(out.substr(out.find('\n') + 1), w.siemensX);
  }
}

TEST(Dialect, RParameters) {
  auto r = parseRParameters(lines({"N10 R1=5", "r2 = -3.5", "R1=7.5", "R3=abc", "  N20R4=1.2.3 ; note", "X R5=1"}));
  EXPECT_EQ(r, (std::map<double, double>{{1, 7.5}, {2, -3.5}, {4, 1.2}}));
}

}  // namespace
}  // namespace velquor::interpreter

namespace velquor::interpreter {
namespace {

// Invariants over scrambled programs: every rewrite keeps the line count, and
// the interpreter takes any text without failing, with finite points.
TEST(Dialect, ScrambledProgramsKeepLinesAndInterpret) {
  const char* pieces[] = {"G0", "G1", "G2", "G3", "G28", "G4", "G50", "G96", "G97", "G91", "X", "Z", "U", "W", "R",
                          "I", "K", "F", "S", "T", "A", "=", "IC(", ")", "(", ";", "-", ".", "5", "12.5", "0",
                          " ", " ", "\t", "N10", "GOTO 10", "#1=", "IF [#1 EQ 0] GOTOF L", "L:", "\"", "CR=",
                          "M30", "WAITM(", "%", "NAT1", "G83", "G71", "G92", "M143", "FP2", "1e400", "é", "\r"};
  unsigned seed = 99;
  auto rnd = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int program = 0; program < 200; ++program) {
    std::string text;
    int lines = 1 + static_cast<int>(rnd(30));
    for (int l = 0; l < lines; ++l) {
      if (l) text += '\n';
      int words = static_cast<int>(rnd(8));
      for (int w = 0; w < words; ++w) text += pieces[rnd(sizeof pieces / sizeof *pieces)];
    }
    for (const char* d : {"siemens", "fagor", "okuma", "mitsubishi", "haas", "fanuc"}) {
      SCOPED_TRACE(std::string(d) + ": " + text);
      for (bool jumps : {false, true}) {
        DialectOptions o{jumps, jumps ? 2 : 3};
        EXPECT_EQ(lineCount(normalizeDialect(text, d, o)), lineCount(text));
        MoveList moves = interpretProgram(text, DEFAULT_REF_OPTIONS, d, jumps);
        for (const Move& m : moves) {
          ASSERT_TRUE(std::isfinite(m.to.x) && std::isfinite(m.to.z) && std::isfinite(m.durationMs));
          ASSERT_GE(m.lineNumber, 1);
          ASSERT_LE(m.lineNumber, lines);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velquor::interpreter
