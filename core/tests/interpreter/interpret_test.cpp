// The line loop: first position, motion, arcs and their warnings, reference
// returns, dwells, spindle speed, fillets, program end and program flow.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/interpret_detail.h"
#include "interpreter/move_notation.h"
#include "interpreter/words.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move_json.h"

namespace velquor::interpreter {
namespace {

using testing::lines;
using testing::notation;

struct Case {
  const char* name;
  std::string text;
  std::string expected;
  RefOptions ref = DEFAULT_REF_OPTIONS;
  bool enableGoto = false;
};

RefOptions refs(double x, double z, RefReturnOrder o) { return {x, z, o}; }

TEST(Interpret, ProgramsToMoves) {
  const std::string severalCorners =
      lines({"G0 X20 Z0", "G1 X40 Z-20 R2 F0.2", "G1 X60 R1", "G1 Z-40", "G1 X80 Z-50 R1", "G1 Z-60"});
  const std::string severalFillets =
      lines({"G1 (10,0)->(19.447,-18.894) L2 31686.9ms", "G2 (19.447,-18.894)->(21.236,-20) C(21.236,-18) R2 L2 3321.4ms",
             "G1 (21.236,-20)->(29,-20) L3 11645.9ms", "G3 (29,-20)->(30,-21) C(29,-21) R1 L3 2356.2ms",
             "G1 (30,-21)->(30,-40) L4 28500ms", "G1 (30,-40)->(39.707,-49.707) L5 20591.9ms",
             "G3 (39.707,-49.707)->(40,-50.414) C(39,-50.414) R1 L5 1178.1ms", "G1 (40,-50.414)->(40,-60) L6 14378.7ms"});
  const Case cases[] = {
      {"first motion only positions", lines({"G0 X50 Z5", "G1 Z-20 F0.2"}), "G1 (25,5)->(25,-20) L2 37500ms"},
      {"dwell before first motion is dropped", lines({"G4 P500", "G0 X50 Z5", "G1 Z0", "G4 P500"}),
       lines({"G1 (25,5)->(25,0) L3 7500ms", "G4 (25,0)->(25,0) L4 500ms"})},
      {"dwell times: X seconds, S ms, none 1 s",
       lines({"G0 X50 Z5", "G1 Z0", "G4 X1.5", "G4 S200", "G4", "G04 F2"}),
       lines({"G1 (25,5)->(25,0) L2 7500ms", "G4 (25,0)->(25,0) L3 1500ms", "G4 (25,0)->(25,0) L4 200ms",
              "G4 (25,0)->(25,0) L5 1000ms", "G4 (25,0)->(25,0) L6 2000ms"})},
      {"G28 x-first leaves out the zero-length first leg", lines({"G0 X50 Z5", "G28 U0 W0"}),
       lines({"G28 (25,5)->(275,5) L2 750ms", "G28 (275,5)->(275,500) L2 1485ms"}),
       refs(550, 500, RefReturnOrder::XFirst)},
      {"G28 z-first through an intermediate point", lines({"G0 X50 Z5", "G28 U10 W0"}),
       lines({"G28 (25,5)->(30,5) L2 15ms", "G28 (30,5)->(30,500) L2 1485ms", "G28 (30,500)->(275,500) L2 735ms"}),
       refs(550, 500, RefReturnOrder::ZFirst)},
      {"G28 U0 without reference points", lines({"G0 X50 Z5", "G28 U0"}), "G28 (25,5)->(80,5) L2 165ms"},
      {"G28 with H only is ignored", lines({"G0 X50 Z5", "G28 H0", "G1 Z0"}), "G1 (25,5)->(25,0) L3 7500ms"},
      {"G28 on the first position only sets the point", lines({"G28", "G1 Z0 F0.2"}),
       "G1 (80,150)->(80,0) L2 225000ms"},
      {"R too small is clamped with a warning", lines({"G0 X20 Z0", "G2 X40 Z-10 R5"}),
       "G2 (10,0)->(20,-10) C(15.084,-4.916) R7.072 L2 32969.5ms !R clamped: chord 14.142mm > 2R — nastavené R=7.072mm"},
      {"R0 becomes a straight line", lines({"G0 X20 Z0", "G3 X40 Z-10 R0"}),
       "G1 (10,0)->(20,-10) L2 21213.2ms !Neplatný oblúk R=0 — vykreslený ako priama línia"},
      {"negative R takes the longer arc", lines({"G0 X20 Z0", "G3 X20 Z-10 R-5.1"}),
       "G3 (10,0)->(10,-10) C(11.005,-5) R5.1 L2 27068ms"},
      {"I and K give the centre", lines({"G0 X20 Z0", "G3 X40 Z-10 I10 K0"}),
       "G3 (10,0)->(20,-10) C(20,0) R10 L2 70685.8ms"},
      {"I0 K0 centres on the start point", lines({"G0 X20 Z0", "G2 X40 Z-10 I0 K0"}),
       "G2 (10,0)->(20,-10) C(10,0) R7.071 L2 41652ms"},
      {"tiny I/K becomes a straight line", lines({"G0 X20 Z0", "G2 X40 Z-10 I0.0000000001"}),
       "G1 (10,0)->(20,-10) L2 21213.2ms !Neplatný I/K parameter oblúka"},
      {"arc without centre words keeps its type", lines({"G0 X20 Z0", "G2 X40 Z-10"}),
       "G2 (10,0)->(20,-10) L2 15ms"},
      {"corner fillet between two feeds", lines({"G0 X20 Z0", "G1 X40 Z-20 R2 F0.2", "G1 X60"}),
       lines({"G1 (10,0)->(19.447,-18.894) L2 31686.9ms", "G2 (19.447,-18.894)->(21.236,-20) C(21.236,-18) R2 L2 3321.4ms",
              "G1 (21.236,-20)->(30,-20) L3 13145.9ms"})},
      {"fillets at corners in a row and after a plain move, each arc after its own move", severalCorners,
       severalFillets},
      // Lines that make no move leave the list room for the arcs.
      {"the same with room in the list", severalCorners + "\n" + lines({"(A)", "(B)", "(C)", "(D)"}), severalFillets},
      {"fillet longer than the move is skipped", lines({"G0 X20 Z0", "G1 Z-1 R5 F0.2", "G1 X60"}),
       lines({"G1 (10,0)->(10,-1) L2 1500ms", "G1 (10,-1)->(30,-1) L3 30000ms"})},
      {"M30 ends before its own motion", lines({"G0 X50 Z5", "G1 Z0", "G0 X100 M030", "G1 Z-10"}),
       "G1 (25,5)->(25,0) L2 7500ms"},
      {"M20 does not end the program", lines({"G0 X50 Z5", "M20", "G1 Z0"}), "G1 (25,5)->(25,0) L3 7500ms"},
      {"incremental X is a diameter, U and W relative", lines({"G0 X50 Z5", "G91 G1 X-10 Z-5", "G90 U-10 W-5"}),
       lines({"G1 (25,5)->(20,0) L2 10606.6ms", "G1 (20,0)->(15,-5) L3 10606.6ms"})},
      {"X wins over U, Z over W", lines({"G0 X50 Z5", "G1 X40 U100 Z0 W100"}), "G1 (25,5)->(20,0) L2 10606.6ms"},
      {"angle word with only X", lines({"G0 X2 Z0", "G1 X22 A45"}), "G1 (1,0)->(11,10) L2 21213.2ms"},
      {"feed per minute", lines({"G0 X50 Z5", "G98 G1 Z-5 F100"}), "G1 (25,5)->(25,-5) L2 6000ms"},
      {"rapid at the rapid rate, at least 5 ms", lines({"G0 X50 Z5", "G0 Z-145", "G0 Z-145.001"}),
       lines({"G0 (25,5)->(25,-145) L2 600ms", "G0 (25,-145)->(25,-145.001) L3 5ms"})},
      {"comments, block delete and program numbers are skipped",
       lines({"%", "O1000 (PART)", "G0 X50 Z5 (START)", "/G1 Z-100", "; note", "G1 (cut) Z0 ; to face", "(only)"}),
       "G1 (25,5)->(25,0) L6 7500ms"},
      {"X+5 has no X value; X-.5 is a radius of -0.25", lines({"G0 X0 Z1", "G1 X+5 Z-1", "G1 X-.5"}),
       lines({"G1 (0,1)->(0,-1) L2 3000ms", "G1 (0,-1)->(-0.25,-1) L3 375ms"})},
      {"a 400-digit X is no X value",
       lines({"G0 X0 Z1", ("G1 Z-1 X" + std::string(400, '9')).c_str()}),
       "G1 (0,1)->(0,-1) L2 3000ms !Word out of range (over 1000000000) — ignored"},
      // Flow.
      {"jumps off: GOTO moves nothing", lines({"G0 X50 Z0", "N10 G1 W-1", "GOTO 10"}), "G1 (25,0)->(25,-1) L2 1500ms"},
      {"unset variable is 0: no jump",
       lines({"G0 X50 Z0", "IF [#5 GT 0] GOTO 30", "G1 W-1", "N30 G1 W-2"}),
       lines({"G1 (25,0)->(25,-1) L3 1500ms", "G1 (25,-1)->(25,-3) L4 3000ms"}), DEFAULT_REF_OPTIONS, true},
      {"IF to a label skips to after it",
       lines({"G0 X50 Z0", "#1=3", "IF [#1 EQ 3] GOTOF END", "G1 W-5", "END:", "G1 W-1"}),
       "G1 (25,0)->(25,-1) L6 1500ms", DEFAULT_REF_OPTIONS, true},
      {"GOTO without its block is ignored", lines({"G0 X50 Z0", "GOTO 99", "G1 W-1"}),
       "G1 (25,0)->(25,-1) L3 1500ms", DEFAULT_REF_OPTIONS, true},
      {"copy of an unset variable is 0",
       lines({"G0 X50 Z0", "#1=7", "#1=#2", "IF [#1 EQ 0] GOTO 20", "G1 W-5", "N20 G1 W-1"}),
       "G1 (25,0)->(25,-1) L6 1500ms", DEFAULT_REF_OPTIONS, true},
      {"a bracketed right side changes nothing",
       lines({"G0 X50 Z0", "#1=4", "#1=[#1+1]", "IF [#1 EQ 4] GOTOB SKIP", "G1 W-5", "SKIP :", "G1 W-1"}),
       "G1 (25,0)->(25,-1) L7 1500ms", DEFAULT_REF_OPTIONS, true},
      {"block number before GOTO is no flow statement",
       lines({"G0 X50 Z0", "N100 GOTO 200", "G1 W-1", "N200 G1 W-1"}),
       lines({"G1 (25,0)->(25,-1) L3 1500ms", "G1 (25,-1)->(25,-2) L4 1500ms"}), DEFAULT_REF_OPTIONS, true},
      // No arithmetic: the value is the number the right side starts with.
      {"#1=#1+1 keeps the value", lines({"G0 X50 Z0", "#1=2", "#1=#1+1", "IF [#1 EQ 2] GOTO 10", "G1 W-5", "N10 G1 W-1"}),
       "G1 (25,0)->(25,-1) L6 1500ms", DEFAULT_REF_OPTIONS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notation(interpretProgram(c.text, c.ref, "fanuc", c.enableGoto)), c.expected);
  }
}

// Words whose numbers would make a length, a duration or a bound infinite,
// and dwells of less than no time: the smallest line of each, with every
// figure downstream finite.
TEST(Interpret, HostileNumbersStayFinite) {
  const std::string big161 = "1" + std::string(160, '0');
  const std::string big309 = "1" + std::string(308, '0');
  struct H {
    const char* name;
    std::string text;
    std::string dialect;
    std::string expected;
  };
  const H cases[] = {
      {"161-digit arc centre", lines({"G0 X0 Z1", "G0 Z0", "G1 X2", ("G2 X30 Z-1 I" + big161 + " K0").c_str()}), "fanuc",
       lines({"G0 (0,1)->(0,0) L2 5ms", "G1 (0,0)->(1,0) L3 1500ms",
              "G2 (1,0)->(15,-1) C(1,0) R7.018 L4 48855.5ms !Word out of range (over 1000000000) — ignored"})},
      {"309-digit X on a line that moves elsewhere", lines({"G0 X0 Z1", "G0 Z0", "G1 X2", ("G1 X" + big309 + " Z-1").c_str()}),
       "fanuc",
       lines({"G0 (0,1)->(0,0) L2 5ms", "G1 (0,0)->(1,0) L3 1500ms", "G1 (1,0)->(1,-1) L4 1500ms !Word out of range (over 1000000000) — ignored"})},
      {"309-digit X alone warns on a move of its own", lines({"G0 X0 Z1", "G0 Z0", "G1 X2", ("G1 X" + big309).c_str()}),
       "fanuc",
       lines({"G0 (0,1)->(0,0) L2 5ms", "G1 (0,0)->(1,0) L3 1500ms", "G0 (1,0)->(1,0) L4 0ms !Word out of range (over 1000000000) — ignored"})},
      {"nine digits are still read", lines({"G0 X0 Z1", "G1 Z-999999999 F1000 G98"}), "fanuc",
       "G1 (0,1)->(0,-999999999) L2 60000000000ms"},
      {"negative dwell in seconds", lines({"G0 X0 Z1", "G0 Z0", "G1 X2", "G4 X-100"}), "fanuc",
       lines({"G0 (0,1)->(0,0) L2 5ms", "G1 (0,0)->(1,0) L3 1500ms", "G4 (1,0)->(1,0) L4 0ms !Negative dwell — taken as 0 ms"})},
      {"negative Siemens dwell", lines({"G0 X0 Z1", "G0 Z0", "G1 X2", "G4 F-0.001"}), "siemens",
       lines({"G0 (0,1)->(0,0) L2 5ms", "G1 (0,0)->(1,0) L3 1500ms", "G4 (1,0)->(1,0) L4 0ms !Negative dwell — taken as 0 ms"})},
  };
  for (const H& c : cases) {
    SCOPED_TRACE(c.name);
    MoveList m = interpretProgram(c.text, DEFAULT_REF_OPTIONS, c.dialect);
    EXPECT_EQ(notation(m), c.expected);
    for (const Move& mv : m) {
      EXPECT_TRUE(std::isfinite(mv.durationMs));
      if (mv.radius) {
        EXPECT_TRUE(std::isfinite(*mv.radius));
      }
    }
    Bounds b = computeBounds(m);
    EXPECT_TRUE(std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minZ) && std::isfinite(b.maxZ));
  }
}

TEST(Interpret, JumpLimitEndsWithWarningMove) {
  std::string text = lines({"G0 X50 Z0", "N10 G1 W-1 F0.2 S500", "GOTO 10"});
  MoveList moves = interpretProgram(text, DEFAULT_REF_OPTIONS, "fanuc", true);
  ASSERT_EQ(moves.size(), 50002u);
  EXPECT_EQ(testing::notation(moves[50000]), "G1 (25,-50000)->(25,-50001) L2 600ms");
  const Move& w = moves.back();
  EXPECT_EQ(testing::notation(w),
            "G0 (25,-50001)->(25,-50001) L3 0ms !GOTO limit reached (50000) — possible infinite loop");
  EXPECT_EQ(w.rawLine, "GOTO 10");
  EXPECT_FALSE(w.feedRate || w.feedMode || w.spindleRpm || w.spindleMode || w.cssSpeed);
}

TEST(Interpret, MoveFieldsCarryModalState) {
  std::string text = lines({"G0 X50 Z0 T0101", "G96 S200 G95", "G1 Z-10 F0.25", "G50 S1000", "G1 Z-20",
                            "G97 S800 T0000", "G2 W-5 U0 R5  ", "G1 T0202 X60"});
  MoveList m = interpretProgram(text);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].toolCode, "T0101");
  EXPECT_EQ(m[0].toolIndex, 0);
  EXPECT_NEAR(*m[0].spindleRpm, 1273.2395, 1e-4);
  EXPECT_EQ(m[0].spindleMode, SpindleMode::G96);
  EXPECT_EQ(m[0].cssSpeed, 200);
  EXPECT_EQ(m[0].feedRate, 0.25);
  EXPECT_EQ(m[0].feedMode, FeedMode::PerRev);
  EXPECT_EQ(m[1].spindleRpm, 1000);  // clamped by G50
  EXPECT_EQ(m[2].toolIndex, -1);
  EXPECT_EQ(m[2].toolCode, "T0000");
  EXPECT_EQ(m[2].spindleRpm, 800);
  EXPECT_FALSE(m[2].cssSpeed);
  EXPECT_TRUE(m[2].clockwise);
  EXPECT_EQ(m[2].rawLine, "G2 W-5 U0 R5  ");
  EXPECT_EQ(m[3].toolIndex, 1);
  EXPECT_FALSE(m[3].clockwise);
  std::vector<ToolListItem> tools = listTools(m);
  EXPECT_EQ(tools, (std::vector<ToolListItem>{{"T0101", 0}, {"T0202", 1}}));
}

TEST(Interpret, ListToolsLeavesOutMovesBeforeTheFirstTool) {
  MoveList m = interpretProgram(lines({"G0 X50 Z0", "G1 Z-1", "T0303", "G1 Z-2", "T0101 G1 Z-3", "T0303 G1 Z-4"}));
  EXPECT_EQ(listTools(m), (std::vector<ToolListItem>{{"T0303", 0}, {"T0101", 1}}));
}

TEST(Interpret, Bounds) {
  EXPECT_EQ(computeBounds({}), (Bounds{-5, 40, -40, 10}));
  EXPECT_EQ(computeBounds(interpretProgram(lines({"G0 X0 Z0", "G0 X100 Z-100"}))), (Bounds{-5, 40, -40, 10}));
  Bounds b = computeBounds(interpretProgram(lines({"G0 X2 Z0", "G1 X0", "G1 X40 Z-50"})));
  EXPECT_NEAR(b.minX, -2.4, 1e-12);
  EXPECT_NEAR(b.maxX, 22.4, 1e-12);
  EXPECT_NEAR(b.minZ, -56, 1e-12);
  EXPECT_NEAR(b.maxZ, 6, 1e-12);
  // An arc counts with its full circle's box.
  Bounds a = computeBounds(interpretProgram(lines({"G0 X20 Z0", "G3 X40 Z-10 I10 K0"})));
  EXPECT_NEAR(a.maxX, 30 + 2.4, 1e-9);
  EXPECT_NEAR(a.minZ, -10 - 5, 1e-9);
}

// The columns read a slice of lines at a time while the moves are made equal
// those of the finished list read whole, to the bit: slices that end inside
// a tool's run or beside a warning, a fillet that changes moves of earlier
// slices, a jump over lines, a rewritten dialect.
TEST(Interpret, ColumnsWhileInterpretingEqualTheFinishedList) {
  auto longProgram = [](int passes, int filletAt) {
    std::string t = "G0 X80 Z2\n";
    for (int p = 0; p < passes; ++p) {
      if (p % 37 == 0) t += "T0" + std::to_string(1 + p % 9) + "0" + std::to_string(1 + p % 9) + " G96 S180\n";
      t += "G1 X" + std::to_string(70 - p % 40) + ".5 F0.2\n";
      t += p == filletAt ? "Z-30 R2\n" : "Z-30 ; pass\n";
      t += p % 53 == 0 ? "G2 X90 Z-40 R1\n" : "U1. (up)\n";
      t += "G0 Z2.\n";
    }
    return t;
  };
  struct ColumnsCase {
    const char* name;
    std::string text;
    const char* dialect = "fanuc";
    bool enableGoto = false;
  };
  const ColumnsCase cases[] = {
      {"no moves", ""},
      {"one slice", lines({"G0 X50 Z5", "T0101 G1 Z-20 F0.2", "G1 X1e999"})},
      {"many slices", longProgram(400, -1)},
      {"a fillet after many slices", longProgram(400, 300)},
      {"a fillet in the first slice", longProgram(400, 3)},
      {"program flow", "G0 X80 Z2\nGOTO 20\n" + longProgram(100, -1) + "N20 G1 X60 Z-5 F0.1\n" + longProgram(200, 150),
       "fanuc", true},
      {"rewritten dialect", "G0 X80 Z2\nG1 X70 F0.2\nCYCLE95(\"K\",1,0.1,0.1,0.2,0.1,0.2,9,1,0,0)\n" + longProgram(300, -1),
       "siemens"},
  };
  for (const ColumnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoveList whole = interpretProgram(c.text, DEFAULT_REF_OPTIONS, c.dialect, c.enableGoto);
    Bounds wholeBounds;
    std::vector<ToolListItem> wholeTools;
    MoveColumns expected = toColumns(whole, wholeBounds, wholeTools);
    MoveColumns cols;
    Bounds bounds;
    std::vector<ToolListItem> tools;
    MoveList moves =
        interpretToColumns(c.text, DEFAULT_REF_OPTIONS, c.dialect, c.enableGoto, 15000, 3, cols, bounds, tools);
    EXPECT_EQ(movesToJson(moves).dump(), movesToJson(whole).dump());
    auto same = [](const auto& a, const auto& b) {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    const auto doubles = {&MoveColumns::fromX,      &MoveColumns::fromZ,    &MoveColumns::toX,
                          &MoveColumns::toZ,        &MoveColumns::centerX,  &MoveColumns::centerZ,
                          &MoveColumns::radius,     &MoveColumns::feedRate, &MoveColumns::spindleRpm,
                          &MoveColumns::cssSpeed,   &MoveColumns::durationMs, &MoveColumns::dwellMs};
    for (auto f : doubles) EXPECT_TRUE(same(cols.*f, expected.*f));
    for (auto f : {&MoveColumns::lineNumber, &MoveColumns::toolIndex, &MoveColumns::toolCode, &MoveColumns::warning})
      EXPECT_TRUE(same(cols.*f, expected.*f));
    EXPECT_TRUE(same(cols.type, expected.type));
    EXPECT_TRUE(same(cols.flags, expected.flags));
    EXPECT_EQ(cols.toolCodes, expected.toolCodes);
    EXPECT_EQ(cols.warnings, expected.warnings);
    EXPECT_EQ(std::memcmp(&bounds, &wholeBounds, sizeof bounds), 0);
    EXPECT_EQ(tools, wholeTools);
    EXPECT_EQ(cols.size(), whole.size());
  }
}

// Each column holds its move's field, read here from the moves themselves
// and not through a second writer: an absent number as the quiet NaN, the
// flags bit by bit, the tool and warning as indexes into the side tables;
// and the bounds and tools read with the columns equal computeBounds and
// listTools of the list. Lists that cross many slices, a roughing cycle
// with far more moves than lines (the columns grow past the room taken for
// them), and moves with every optional field set and left out.
TEST(Interpret, ColumnsHoldEachMoveField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  // The first field that differs, as "<field> of move <i>"; empty when none.
  auto differs = [&](const MoveList& moves, const MoveColumns& c) -> std::string {
    for (std::size_t n : {c.fromX.size(), c.fromZ.size(), c.toX.size(), c.toZ.size(), c.centerX.size(),
                          c.centerZ.size(), c.radius.size(), c.feedRate.size(), c.spindleRpm.size(),
                          c.cssSpeed.size(), c.durationMs.size(), c.dwellMs.size(), c.lineNumber.size(),
                          c.toolIndex.size(), c.toolCode.size(), c.warning.size(), c.type.size(), c.flags.size()})
      if (n != moves.size()) return "column size " + std::to_string(n);
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      const std::string at = " of move " + std::to_string(i);
      auto opt = [&](OptionalNumber v) { return v ? *v : nan; };
      const std::uint8_t flags =
          (m.clockwise ? kFlagClockwise : 0) | (m.feedMode ? kFlagHasFeedMode : 0) |
          (m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0) | (m.spindleMode ? kFlagHasSpindleMode : 0) |
          (m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0) | (m.isToolChangeDwell ? kFlagHasToolChangeDwell : 0) |
          (m.isToolChangeDwell == true ? kFlagToolChangeDwell : 0);
      const std::pair<const char*, bool> checks[] = {
          {"fromX", same(c.fromX[i], m.from.x)},
          {"fromZ", same(c.fromZ[i], m.from.z)},
          {"toX", same(c.toX[i], m.to.x)},
          {"toZ", same(c.toZ[i], m.to.z)},
          {"centerX", same(c.centerX[i], m.center ? m.center->x : nan)},
          {"centerZ", same(c.centerZ[i], m.center ? m.center->z : nan)},
          {"radius", same(c.radius[i], opt(m.radius))},
          {"feedRate", same(c.feedRate[i], opt(m.feedRate))},
          {"spindleRpm", same(c.spindleRpm[i], opt(m.spindleRpm))},
          {"cssSpeed", same(c.cssSpeed[i], opt(m.cssSpeed))},
          {"durationMs", same(c.durationMs[i], m.durationMs)},
          {"dwellMs", same(c.dwellMs[i], opt(m.dwellMs))},
          {"lineNumber", c.lineNumber[i] == m.lineNumber},
          {"toolIndex", c.toolIndex[i] == m.toolIndex},
          {"toolCode", c.toolCode[i] >= 0 && static_cast<std::size_t>(c.toolCode[i]) < c.toolCodes.size() &&
                           c.toolCodes[static_cast<std::size_t>(c.toolCode[i])] == m.toolCode.view()},
          {"warning", m.warning ? c.warning[i] >= 0 && static_cast<std::size_t>(c.warning[i]) < c.warnings.size() &&
                                      c.warnings[static_cast<std::size_t>(c.warning[i])] == *m.warning
                                : c.warning[i] == -1},
          {"type", c.type[i] == static_cast<std::uint8_t>(m.type)},
          {"flags", c.flags[i] == flags},
      };
      for (const auto& [field, ok] : checks)
        if (!ok) return field + at;
    }
    return "";
  };

  auto passes = [](int count) {
    std::string t = "G0 X80 Z2\n";
    for (int p = 0; p < count; ++p) {
      if (p % 41 == 0) t += "T0" + std::to_string(1 + p % 7) + "0" + std::to_string(1 + p % 7) + " G96 S180\n";
      if (p % 97 == 0) t += "G98 G97 S900\n";
      if (p % 89 == 0) t += "G99\n";
      t += "G1 X" + std::to_string(70 - p % 40) + ".5 F0.2\n";
      t += p % 13 == 0 ? "G2 X90 Z-40 I1 K1\n" : "Z-30\n";  // I/K off the circle: a warning
      t += p % 29 == 0 ? "G3 X80 Z-45 R6\nG4 P300\n" : "U1.\n";
      t += "G0 Z2.\n";
    }
    return t;
  };
  const std::pair<const char*, std::string> programs[] = {
      {"tools, warnings and feed modes over many slices", passes(600)},
      {"a roughing cycle, many moves from few lines",
       lines({"T0202", "G0 X80 Z2", "G71 U0.1 R0.05", "G71 P10 Q20 U0.4 W0.1 F0.25", "N10 G0 X20", "G1 Z-20",
              "G2 X40 Z-30 R10", "Z-40", "N20 X80"})},
  };
  for (const auto& [name, text] : programs) {
    SCOPED_TRACE(name);
    MoveColumns cols;
    Bounds bounds;
    std::vector<ToolListItem> tools;
    const MoveList moves = interpretToColumns(text, DEFAULT_REF_OPTIONS, "fanuc", false, 15000, 3, cols, bounds, tools);
    ASSERT_GT(moves.size(), 600u);
    EXPECT_EQ(differs(moves, cols), "");
    const Bounds whole = computeBounds(moves);
    EXPECT_EQ(std::memcmp(&bounds, &whole, sizeof bounds), 0);
    EXPECT_EQ(tools, listTools(moves));
  }

  // Every optional field set and left out, a tool code too long to be kept
  // in place, and the tool-change dwell's flag both ways.
  MoveList made(5);
  made[0].toolCode = "T0101";
  made[1].toolCode = "T0101";
  made[1].type = MoveType::G2;
  made[1].clockwise = true;
  made[1].center = LathePoint{3, -4};
  made[1].radius = 5.0;
  made[1].feedRate = 0.2;
  made[1].spindleRpm = 1200.0;
  made[1].cssSpeed = 180.0;
  made[1].feedMode = FeedMode::PerMin;
  made[1].spindleMode = SpindleMode::G96;
  made[1].warning = std::string(kInvalidIkWarning);
  made[2].toolCode = "T0101-A-VERY-LONG-CODE";
  made[2].type = MoveType::G4;
  made[2].dwellMs = 300.0;
  made[2].isToolChangeDwell = true;
  made[2].feedMode = FeedMode::PerRev;
  made[2].spindleMode = SpindleMode::G97;
  made[3].toolCode = "T0101-A-VERY-LONG-CODE";
  made[3].isToolChangeDwell = false;
  made[3].warning = std::string(kInvalidIkWarning);
  made[4].toolCode = "T0101";
  made[4].type = MoveType::G1;
  made[4].radius = nan;  // a present NaN stays in its column
  EXPECT_EQ(differs(made, toColumns(made)), "");
  Bounds bounds;
  std::vector<ToolListItem> tools;
  EXPECT_EQ(differs(made, toColumns(made, bounds, tools)), "");
  const MoveColumns cols = toColumns(made);
  EXPECT_EQ(cols.toolCodes, (std::vector<std::string>{"T0101", "T0101-A-VERY-LONG-CODE"}));
  EXPECT_EQ(cols.warnings, (std::vector<std::string>{std::string(kInvalidIkWarning)}));
}

// The bounds of a long list after edits, patched from its pieces' boxes,
// equal those of the list read whole: edits that take out the only move on
// a side, that cross pieces, at either end, and many small ones in a row.
TEST(Interpret, PieceBoundsAfterEdits) {
  unsigned seed = 7;
  auto move = [&seed](double scale) {
    seed = seed * 1103515245u + 12345u;
    Move m;
    m.type = seed % 7 == 0 ? MoveType::G0 : MoveType::G1;
    m.from = {static_cast<double>(seed >> 20 & 63), -static_cast<double>(seed >> 12 & 255)};
    m.to = {m.from.x * scale, m.from.z - 1};
    if (seed % 11 == 0) {
      m.type = MoveType::G2;
      m.center = m.from;
      m.radius = 3;
    }
    return m;
  };
  MoveList list;
  for (int i = 0; i < 20000; ++i) list.push_back(move(1));
  list[9000].to = {500, -9000};  // the only move on two sides
  list[13000].to = {-700, 900};   // on the other two, in a piece an edit takes out whole
  PieceBounds pieces;
  pieces.add(list, 0, 5000);
  pieces.add(list, 5000, list.size());
  ASSERT_EQ(pieces.finish(), computeBounds(list));
  struct Edit {
    std::size_t head, removed, inserted;  // head kEnd: the last `removed` moves
    double scale;
  };
  constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
  std::vector<Edit> edits = {{9000, 1, 1, 1},     {8990, 30, 0, 1}, {0, 10, 3, 1},      {kEnd, 5, 2, 1},
                             {4090, 20, 20, 40}, {100, 0, 500, 2}, {12000, 6000, 1, 1}, {0, 0, 0, 1}};
  for (int i = 0; i < 200; ++i) edits.push_back({static_cast<std::size_t>(i) * 37 + 2000, 2, 3, 1});
  for (const Edit& e : edits) {
    const std::size_t head = e.head == kEnd ? list.size() - e.removed : e.head;
    SCOPED_TRACE(::testing::Message() << head << " -" << e.removed << " +" << e.inserted);
    ASSERT_LE(head + e.removed, list.size());
    MoveList next(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(head));
    for (std::size_t k = 0; k < e.inserted; ++k) next.push_back(move(e.scale));
    next.insert(next.end(), list.begin() + static_cast<std::ptrdiff_t>(head + e.removed), list.end());
    pieces.splice(next, head, head + e.removed, head + e.inserted);
    list = std::move(next);
    ASSERT_EQ(pieces.finish(), computeBounds(list));
  }
  // The short stretch read again at a cut, here holding the only move on
  // a side, goes into the next piece with its box.
  MoveList flat(9000, list[1]);
  flat[4097].to = {-900, 2000};
  PieceBounds cut;
  cut.add(flat, 0, flat.size());
  flat.erase(flat.begin() + 4100, flat.begin() + 8100);
  cut.splice(flat, 4100, 8100, 4100);
  EXPECT_EQ(cut.finish(), computeBounds(flat));
}

// How number words read, across the readers that meet them.
TEST(Interpret, NumberWords) {
  struct W {
    const char* word;
    std::optional<double> value;
  };
  const W words[] = {
      {"X.5", 0.5}, {"X-.5", -0.5}, {"X+5", std::nullopt}, {"X1.2.3", 1.2}, {"X 7", 7},    {"x3", 3},
      {"AX5", std::nullopt}, {"X.", std::nullopt}, {"X-", std::nullopt}, {"X- 5", std::nullopt},
      {"X5.", 5}, {"X+5 X10", 10}, {"1X2", 2},
  };
  for (const W& w : words) {
    SCOPED_TRACE(w.word);
    EXPECT_EQ(addressValue(w.word, 'X'), w.value);
  }
  EXPECT_EQ(addressValue("X" + std::string(400, '1'), 'X'), std::nullopt);
  EXPECT_EQ(gWordList("G01 G 71 g1.5 G1. AG2 G"), (std::vector<double>{1, 71, 1.5, 1}));
}

TEST(Interpret, LineLoopReadsNumbersAsTheScannerDoes) {
  // The line loop reads short numbers on a fast path of its own: at its
  // edge (15 digits) and beyond it, every value must be the scanner's to the
  // last bit, the sign of zero included.
  const char* numbers[] = {
      "123456789.012345", "123456789.0123456", "999999999.999999", "0.1", "0.3", "2.675", "-0", "-0.000",
      "0.000000000000001", "0.0000000000000001", "1.7976931348623157", "00000000000000012.5", "5.", "-.5",
      "7.1e3", "0.30000000000000004", "-123.456", "100000000.00000001",
  };
  for (const char* n : numbers) {
    SCOPED_TRACE(n);
    const std::string word = std::string("Z") + n;
    const std::optional<double> want = addressValue(word, 'Z');
    ASSERT_TRUE(want.has_value());
    MoveList m = interpretProgram("G0 X0 Z1\nG1 " + word + " X2\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].to.z, *want);
    EXPECT_EQ(std::signbit(m[0].to.z), std::signbit(*want));
  }
}

TEST(Interpret, LineLoopReadsRandomNumbersAsTheScannerDoes) {
  // Numbers of every shape around the fast path's edge: signs, leading and
  // trailing zeros, a point at either end, up to 20 digits on either side,
  // and a word that ends the line or runs into the next word.
  std::mt19937 rng(7);
  std::string program = "G0 X0 Z1\n";
  std::vector<std::string> words;
  for (int k = 0; k < 6000; ++k) {
    std::string n = rng() % 3 == 0 ? "-" : "";
    const unsigned whole = rng() % 21, frac = rng() % 21;
    for (unsigned d = 0; d < whole; ++d) n += static_cast<char>('0' + (rng() % 4 == 0 ? 0 : rng() % 10));
    if (whole == 0 || rng() % 4 != 0) n += '.';
    for (unsigned d = 0; d < frac; ++d) n += static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
    const std::string word = "Z" + n;
    const std::optional<double> want = addressValue(word, 'Z');
    if (!want) continue;
    words.push_back(word);
    // X steps every line, so that each line makes one move.
    program += "G1 " + word + (rng() % 2 ? " X" : "X") + std::to_string(2 * words.size()) + "\n";
  }
  MoveList m = interpretProgram(program);
  ASSERT_EQ(m.size(), words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    const double want = *addressValue(words[k], 'Z');
    SCOPED_TRACE(words[k]);
    if (!(std::fabs(want) <= 1e9)) continue;  // out of range: the word is left out
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m[k].to.z), std::bit_cast<std::uint64_t>(want));
  }
}

TEST(Interpret, MoveCapEndsTheList) {
  // An endless loop of many moves per jump would pass the cap long before the
  // jump limit; the list is cut at the cap and ends with a warning move.
  std::string body = "G0 X50 Z0\nN1 G1 W-1\n";
  for (int i = 0; i < 20; ++i) body += "W-1 R0.5\nU1\n";
  body += "GOTO 1";
  MoveList m = detail::interpretWithLimits(body, DEFAULT_REF_OPTIONS, "fanuc", true, 15000, 3, {1000, kMaxLineRevisits});
  // Pending fillets count against the cap, so the loop may stop a few moves
  // early; it never passes the cap.
  ASSERT_LE(m.size(), 1001u);
  ASSERT_GE(m.size(), 990u);
  const Move& last = m[m.size() - 2];
  EXPECT_EQ(m.back().warning, std::string(kMoveLimitWarning));
  EXPECT_EQ(m.back().type, MoveType::G0);
  EXPECT_EQ(m.back().to, last.to);
  EXPECT_EQ(m.back().lineNumber, last.lineNumber);
  EXPECT_EQ(kMaxMoves, 2000000u);
}

TEST(Interpret, LoopOverLinesThatMoveNothingEnds) {
  // 40 lines per round and a limit of 1,000 revisited lines: stopped after
  // some 26 jumps, long before the jump limit, at the jump line.
  std::string body = "G0 X50 Z0\nN1 M8\n";
  for (int i = 0; i < 38; ++i) body += "M9 (nothing)\n";
  body += "GOTO 1";
  MoveList m = detail::interpretWithLimits(body, DEFAULT_REF_OPTIONS, "fanuc", true, 15000, 3, {kMaxMoves, 1000});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(testing::notation(m[0]), "G0 (25,0)->(25,0) L41 0ms !Line limit reached (10000000) — possible infinite loop");
  EXPECT_EQ(kMaxLineRevisits, 10000000u);
}

TEST(Interpret, LineEndingInACommentReadsAsItsCleanedText) {
  // A line whose comment ends it is read without cleaning it into a copy;
  // its moves must be those of the cleaned line, and carry the line as
  // written.
  struct C {
    const char* line;
    const char* cleaned;
  };
  const C cases[] = {
      {"G1 Z-20. (shoulder)", "G1 Z-20."},
      {"G1 X30 ; note", "G1 X30"},
      {"G1 X30.;x", "G1 X30."},
      {"G1 W-1  \t; tab", "G1 W-1"},
      {"G1 W-3 F0.1 ;", "G1 W-3 F0.1"},
      {"G1 X30 (c;)", "G1 X30"},
      {"G1 W-2 (a) (b)", "G1 W-2"},
      {"G1 W-2 (a))", "G1 W-2 )"},
      {"G1 U4 (open", "G1 U4 (OPEN"},
      {"G1 U4 W-1 (x) Z-9", "G1 U4 W-1 Z-9"},
      {"G1 X3(c)0", "G1 X30"},
      {"G2 W-5 R5 ;arc", "G2 W-5 R5"},
      {"G1 W-1 R0.5 (corner)", "G1 W-1 R0.5"},
      {"G4 X1. (wait)", "G4 X1."},
      {"M30 ; end", "M30"},
      {"M2(end)", "M2"},
      {"G90 X40 Z-20 F0.2 (rough)", "G90 X40 Z-20 F0.2"},
      {"G71 U1 R0.5 ; depth", "G71 U1 R0.5"},
      {"()", ""},
  };
  const std::string after = "G1 U2\nG1 W-4\nN20 G1 X44\nN30 G1 Z-30\nG70 P20 Q30\n";
  for (const C& c : cases) {
    SCOPED_TRACE(c.line);
    const MoveList got = interpretProgram(std::string("G0 X50 Z5\n") + c.line + "\n" + after);
    const MoveList want = interpretProgram(std::string("G0 X50 Z5\n") + c.cleaned + "\n" + after);
    EXPECT_EQ(notation(got), notation(want));
    for (const Move& m : got) {
      if (m.lineNumber == 2) {
        EXPECT_EQ(m.rawLine.view().substr(0, std::strlen(c.line)), c.line);
      }
    }
  }
}

TEST(Interpret, MovesKeepTheirLineTextsAfterTheText) {
  // Moves share their run's copy of the text, a stretch of lines at a time:
  // over the stretches' edges, with CR LF and trailing blanks, from cycles,
  // fillets and the move limit, every move keeps its own line, in copies of
  // the list too, once the text is gone.
  std::vector<std::string> written = {"G0 X50 Z5"};
  for (int i = 0; written.size() < 700; ++i) {
    std::string l = "G1 W-" + std::to_string(i % 7 + 1);
    if (i % 5 == 0) l += " U1  ";
    if (i % 11 == 0) l += "\r";
    if (i % 97 == 0) l = "G90 U-2 W-3 F0.2";
    if (i % 97 == 1) l = "G80 G1 W-1 R0.5";
    written.push_back(l);
  }
  std::string all;
  for (const std::string& l : written) all += l + "\n";
  auto text = std::make_unique<std::string>(all);
  MoveList moves = detail::interpretWithLimits(*text, DEFAULT_REF_OPTIONS, "fanuc", false, 15000, 3, {600, kMaxLineRevisits});
  text->assign(text->size(), '#');
  text.reset();
  MoveList copy = moves;
  moves = MoveList();
  // Pending fillets count against the limit: the list may end a little early.
  ASSERT_LE(copy.size(), 601u);
  ASSERT_GE(copy.size(), 590u);
  ASSERT_GT(copy[copy.size() - 2].lineNumber, 520);
  for (const Move& m : copy) {
    const std::string& line = written[static_cast<std::size_t>(m.lineNumber - 1)];
    SCOPED_TRACE(m.lineNumber);
    if (m.rawLine.view().ends_with("]")) {
      EXPECT_EQ(m.rawLine.view().substr(0, line.size() + 3), line + " [R");
    } else {
      EXPECT_EQ(m.rawLine, line);
    }
  }
  EXPECT_EQ(copy.back().warning, std::string(kMoveLimitWarning));
}

}  // namespace
}  // namespace velquor::interpreter
