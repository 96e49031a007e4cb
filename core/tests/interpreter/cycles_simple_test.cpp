// Grooving, threading, drilling and the simple cycles.
#include <gtest/gtest.h>

#include <cmath>

#include "interpreter/cycles_fixture.h"

using velquor::base::jsNumberToString;

namespace velquor::interpreter {
namespace {

using testing::expectContinuous;
using testing::path;
using testing::path4;
using testing::runCycles;

TEST(FaceGrooving, PecksWithLiftsThenBack) {
  auto run = runCycles("G74 Z-20 Q5000 R1 F0.1", {0, 2});
  std::vector<std::string> want = {
      "G1 0,-3", "G0 0,-2", "G1 0,-8", "G0 0,-7", "G1 0,-13", "G0 0,-12", "G1 0,-18", "G0 0,-17",
      "G1 0,-20", "G0 0,2",
  };
  EXPECT_EQ(path(run.moves), want);
  expectContinuous(run.moves, {0, 2});
  EXPECT_EQ(run.moves[0].feedRate, 0.1);
}

TEST(FaceGrooving, ColumnsStepTowardsTheEndX) {
  const std::vector<std::string> column10 = {"G0 10,2", "G1 10,-1", "G0 10,-1", "G1 10,-4", "G0 10,-4",
                                             "G1 10,-5", "G0 10,2"};
  // From x 5 to X30 (radius 15) in 5 mm columns; X32 stops at 15 as well,
  // since the last column lies at the end only on a whole number of steps.
  for (std::string_view line : {"G74 X30 Z-5 P5000 Q3000", "G74 X32 Z-5 P5000 Q3000"}) {
    SCOPED_TRACE(line);
    auto run = runCycles(line, {5, 2});
    std::vector<std::string> want = {"G1 5,-1", "G0 5,-1", "G1 5,-4", "G0 5,-4", "G1 5,-5", "G0 5,2"};
    want.insert(want.end(), column10.begin(), column10.end());
    for (const char* m : {"G0 15,2", "G1 15,-1", "G0 15,-1", "G1 15,-4", "G0 15,-4", "G1 15,-5", "G0 15,2",
                          "G0 5,2"}) {
      want.push_back(m);
    }
    EXPECT_EQ(path(run.moves), want);
  }
  // An end below the start: the columns run downwards, as the control shifts
  // towards the programmed X.
  auto down = runCycles("G74 X0 Z-5 P5000 Q7000", {10, 2});
  std::vector<std::string> want = {"G1 10,-5", "G0 10,2", "G0 5,2", "G1 5,-5", "G0 5,2",
                                   "G0 0,2",   "G1 0,-5", "G0 0,2", "G0 10,2"};
  EXPECT_EQ(path(down.moves), want);
}

TEST(Grooving, ColumnsAndPecksTowardsTheBottom) {
  auto run = runCycles("G75 X20 Z-30 P3000 Q5000 R0.5 F0.08", {25, -20});
  std::vector<std::string> want;
  for (int zc : {-20, -25, -30}) {
    const std::string z = "," + jsNumberToString(zc);
    if (zc != -20) want.push_back("G0 25" + z);
    for (const char* m : {"G1 22", "G0 22.5", "G1 19", "G0 19.5", "G1 16", "G0 16.5", "G1 13", "G0 13.5", "G1 10"}) {
      want.push_back(m + z);
    }
    want.push_back("G0 25" + z);
  }
  want.push_back("G0 25,-20");
  EXPECT_EQ(path(run.moves), want);
  expectContinuous(run.moves, {25, -20});
}

TEST(Grooving, ColumnOrderAndTheLastColumn) {
  struct Case {
    const char* line;
    double startZ;
    std::vector<double> columns;
  } cases[] = {
      {"G75 X40 Z-20 P5000 Q5000", -30, {-30, -25, -20}},  // towards +Z
      {"G75 X40 Z-32 P5000 Q5000", -20, {-20, -25, -30}},  // not a whole number of steps
      {"G75 X40 P5000 Q5000", -20, {-20}},                 // no Z: one column
      {"G75 X40 Z-32 P5000", -20, {-20}},                  // no step: one column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto run = runCycles(c.line, {25, c.startZ});
    std::vector<double> columns;
    for (const Move& m : run.moves) {
      if (m.type == MoveType::G1 && m.to.x == 20) columns.push_back(m.to.z);  // the bottom of each column
    }
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(run.moves.back().to, (LathePoint{25, c.startZ}));
  }
}

TEST(Grooving, InternalGroovePecksOutwards) {
  auto run = runCycles("G75 X30 P2000 R0.5", {10, -5});
  std::vector<std::string> want = {"G1 12,-5", "G0 11.5,-5", "G1 14,-5", "G0 13.5,-5", "G1 15,-5", "G0 10,-5"};
  EXPECT_EQ(path(run.moves), want);
}

TEST(Grooving, FinePecksStayWithinTheLimit) {
  // No P: 0.001 mm pecks over 15 mm in three columns, 45000 pecks in all.
  auto run = runCycles("G75 X20 Z-32 Q5000", {25, -20});
  int pecks = 0;
  for (const Move& m : run.moves) pecks += m.type == MoveType::G1;
  EXPECT_EQ(pecks, 45000);
  EXPECT_FALSE(run.moves.back().warning.has_value());
  EXPECT_EQ(run.moves.back().to, (LathePoint{25, -20}));
}

TEST(Grooving, TooManyPecksEndWithAWarning) {
  // 0.001 mm pecks over 200 mm would be 200000 pecks.
  for (std::string_view line : {"G75 X-380 Z-20", "G74 Z-198", "G83 Z-198 Q0.001"}) {
    SCOPED_TRACE(line);
    auto run = runCycles(line, {10, 2});
    ASSERT_FALSE(run.moves.empty());
    int pecks = 0;
    for (const Move& m : run.moves) pecks += m.type == MoveType::G1;
    EXPECT_EQ(pecks, 100000);
    const Move& w = run.moves.back();
    ASSERT_TRUE(w.warning.has_value());
    EXPECT_EQ(*w.warning, std::string(line.substr(0, 3)) + " limit reached (100000 pecks) — cycle cut short");
    EXPECT_EQ(w.from, w.to);
    EXPECT_EQ(w.durationMs, 0);
    EXPECT_EQ(w.lineNumber, 1);
  }
}

TEST(Grooving, TooManyColumnsEndWithAWarning) {
  // 0.001 mm columns over 200 mm, each a single peck of zero depth.
  auto run = runCycles("G75 X20 Z-198 Q1 P5000", {10, 2});
  ASSERT_FALSE(run.moves.empty());
  EXPECT_EQ(run.moves.back().warning, "G75 limit reached (100000 columns) — cycle cut short");
  auto faces = runCycles("G74 X420 Z2 P1", {10, 2});
  ASSERT_FALSE(faces.moves.empty());
  EXPECT_EQ(faces.moves.back().warning, "G74 limit reached (100000 columns) — cycle cut short");
}

TEST(Threading, RoughPassesThenFinishingPasses) {
  ModalState st;
  st.feedMode = FeedMode::PerMin;  // the thread still feeds per revolution
  auto run = runCycles(
      "G76 P020060 Q50 R0.1\n"
      "G76 X26.75 Z-42 R0 P2273 Q700 F3.5",
      {15, 5}, st);
  EXPECT_TRUE(run.taken[0]);
  // Crest 13.375 + 2.273; infeed 0.7*sqrt(k), the tenth held at 13.375 + 0.1.
  const char* rough[] = {"14.9480", "14.6581", "14.4356", "14.2480", "14.0828",
                         "13.9334", "13.7960", "13.6681", "13.5480", "13.4750"};
  std::vector<std::string> want;
  for (const char* x : rough) {
    for (std::string m : {std::string("G0 ") + x + ",5.0000", std::string("G1 ") + x + ",-42.0000",
                          std::string("G0 15.0000,-42.0000"), std::string("G0 15.0000,5.0000")}) {
      want.push_back(m);
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* m : {"G0 13.3750,5.0000", "G1 13.3750,-42.0000", "G0 15.0000,-42.0000", "G0 15.0000,5.0000"}) {
      want.push_back(m);
    }
  }
  EXPECT_EQ(path4(run.moves), want);
  expectContinuous(run.moves, {15, 5});
  for (const Move& m : run.moves) {
    EXPECT_EQ(m.feedRate, 3.5);
    EXPECT_EQ(m.feedMode, m.type == MoveType::G1 ? FeedMode::PerRev : FeedMode::PerMin);
  }
  EXPECT_EQ(run.state.feedRate, 3.5);
  // The first line's values served this thread only.
  EXPECT_EQ(run.memory.g76MinCut, 0.05);
  EXPECT_EQ(run.memory.g76FinAllowance, 0.1);
  EXPECT_EQ(run.memory.g76FinPasses, 1);
}

TEST(Threading, EveryPassDepthLiesBetweenFirstDepthAndHeight) {
  struct Case {
    const char* program;
    LathePoint start;
    double target, height, firstDepth;
  } cases[] = {
      {"G76 X26.75 Z-42 P2273 Q700 F3.5", {15, 5}, 13.375, 2.273, 0.7},                      // external
      {"G76 X30 Z-20 P1500 Q300 F2", {10, 3}, 15, 1.5, 0.3},                                 // internal
      {"G76 P030060 Q200 R0.05\nG76 X20 Z-15 P1227 Q150 F2", {12, 2}, 10, 1.227, 0.15},      // min cut above Q
      {"G76 X16 Z-10 P920 Q100 F1.5", {6, 2}, 8, 0.92, 0.1},                                 // internal, fine
      {"G76 P010000 R0.3\nG76 X40 Z-30 P3000 Q450 F4", {25, 4}, 20, 3, 0.45},                // wide allowance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto run = runCycles(c.program, c.start);
    const bool internal = c.start.x < c.target;
    const double crest = internal ? c.target - c.height : c.target + c.height;
    double previous = 0;
    int rough = 0;
    for (const Move& m : run.moves) {
      if (m.type != MoveType::G1 || m.to.x == c.target) continue;
      ++rough;
      EXPECT_EQ(m.from.x, m.to.x);
      const double depth = internal ? m.to.x - crest : crest - m.to.x;
      EXPECT_GE(depth, c.firstDepth - 1e-12);
      EXPECT_LE(depth, c.height + 1e-12);
      EXPECT_GE(depth, previous);  // never backs out of the thread
      previous = depth;
    }
    EXPECT_GT(rough, 1);
    EXPECT_LE(rough, 200);
  }
}

TEST(Threading, FinishingPassesAreBounded) {
  auto run = runCycles("G76 P99990000\nG76 X20 Z-10 P1000 Q500 F1", {12, 2});
  ASSERT_FALSE(run.moves.empty());
  int finishing = 0;
  for (const Move& m : run.moves) finishing += m.type == MoveType::G1 && m.to.x == 10;
  EXPECT_EQ(finishing, 99);
  EXPECT_EQ(run.moves.back().warning, "G76 limit reached (99 finishing passes) — fewer passes drawn");
  // No pitch, or no height: nothing, but the memory is still reset.
  auto none = runCycles("G76 P040060\nG76 X20 Z-10 P0 Q500 F1", {12, 2});
  EXPECT_TRUE(none.moves.empty());
  EXPECT_EQ(none.memory.g76FinPasses, 1);
}

TEST(Drilling, EveryPeckReturnsToTheRLevel) {
  struct Case {
    const char* line;
    double endZ, peck, rLevel;
  } cases[] = {
      {"G83 Z-30 Q4 R1 F0.1", -30, 4, 1},    // 7.75 pecks
      {"G83 Z-20 R0.5", -20, 5, 0.5},        // Q defaults to 5
      {"G83 Z-13 Q3", -13, 3, 2},            // R defaults to 2, a whole number of pecks
      {"G83 Z-1 Q0.3 R-0.1", -1, 0.3, -0.1}, // fine pecks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto run = runCycles(c.line, {0, 5});
    ASSERT_GE(run.moves.size(), 3u);
    EXPECT_EQ(path(MoveList(run.moves.begin(), run.moves.begin() + 1)),
              std::vector<std::string>{"G0 0," + jsNumberToString(c.rLevel)});
    int k = 0;
    for (std::size_t i = 1; i + 1 < run.moves.size(); i += 2) {
      const Move& peck = run.moves[i];
      ++k;
      ASSERT_EQ(peck.type, MoveType::G1);
      EXPECT_EQ(peck.from.z, c.rLevel);
      const bool last = i + 2 >= run.moves.size();
      EXPECT_EQ(peck.to.z, last ? c.endZ : c.rLevel - k * c.peck);
      const Move& back = run.moves[i + 1];
      EXPECT_EQ(back.type, MoveType::G0);
      EXPECT_EQ(back.to.z, last ? 5 : c.rLevel);
    }
    EXPECT_EQ(run.moves.back().to, (LathePoint{0, 5}));
    int expected = 1;  // the first peck that reaches the end depth
    while (c.rLevel - expected * c.peck > c.endZ + 1e-9) ++expected;
    EXPECT_EQ(k, expected);
    expectContinuous(run.moves, {0, 5});
  }
}

TEST(Drilling, TappingAndBoring) {
  struct Case {
    const char* line;
    std::vector<std::string> moves;
  } cases[] = {
      {"G84 Z-15 R1 F1.25", {"G0 0,1", "G1 0,-15", "G1 0,1", "G0 0,5"}},  // feeds back out
      {"G85 Z-15 F0.1", {"G0 0,2", "G1 0,-15", "G0 0,2", "G0 0,5"}},      // R defaults to 2
      {"G89 Z-8 R5", {"G1 0,-8", "G0 0,5"}},                               // R at the start: no approach
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto run = runCycles(c.line, {0, 5});
    EXPECT_EQ(path(run.moves), c.moves);
  }
}

TEST(Dispatch, LinesWithoutTheirAxisAreNotCycles) {
  auto run = runCycles("G74 X20\nG75 Z-5\nG83 X10\nG84\nG86 Q5", {10, 2});
  EXPECT_EQ(run.taken, std::vector<bool>(5, false));
  EXPECT_TRUE(run.moves.empty());
}

TEST(SimpleCycles, TurningWithTaperThenRepetition) {
  auto run = runCycles(
      "G90 X40 Z-20 R-3 F0.25\n"
      "X38\n"       // taper kept, target z back at the start z
      "X36 Z-20 R0\n"
      "S800 T0202",  // no X or Z: an ordinary line
      {25, 2});
  EXPECT_EQ(run.taken, (std::vector<bool>{true, true, true, false}));
  std::vector<std::string> want = {
      "G0 17,2", "G1 20,-20", "G1 25,-20", "G0 25,2",
      "G0 16,2", "G1 19,2",   "G1 25,2",   "G0 25,2",
      "G0 18,2", "G1 18,-20", "G1 25,-20", "G0 25,2",
  };
  EXPECT_EQ(path(run.moves), want);
  EXPECT_EQ(run.moves[0].feedRate, 0.25);
  EXPECT_EQ(run.state.toolCode, "T0000");  // a cycle line's other words are not applied
}

TEST(SimpleCycles, RepeatUntilG80) {
  auto run = runCycles(
      "G90 X48 Z-30 F0.2\n"
      "X46 Z-30\n"
      "G80\n"
      "X44",
      {30, 2});
  EXPECT_EQ(run.taken, (std::vector<bool>{true, true, false, false}));
  std::vector<std::string> want = {"G0 24,2", "G1 24,-30", "G1 30,-30", "G0 30,2",
                                   "G0 23,2", "G1 23,-30", "G1 30,-30", "G0 30,2"};
  EXPECT_EQ(path(run.moves), want);
  EXPECT_FALSE(run.memory.simpleCycle.has_value());
}

TEST(SimpleCycles, MotionLineEndsTheCycle) {
  // G0..G3 share the cycles' modal group: the line moves as written and the
  // cycle is no longer in force.
  auto run = runCycles("G90 X48 Z-30 F0.2\nG1 X46 Z-30\nX44 Z-30", {30, 2});
  EXPECT_EQ(run.taken, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(run.moves.size(), 4u);
  EXPECT_FALSE(run.memory.simpleCycle.has_value());
  // A motion word keeps a cycle from being set at all.
  auto never = runCycles("G0 G90 X48 Z-30", {30, 2});
  EXPECT_EQ(never.taken, std::vector<bool>{false});
}

TEST(SimpleCycles, FacingAndThreading) {
  struct Case {
    const char* line;
    std::vector<std::string> moves;
  } cases[] = {
      {"G94 X10 Z-2 F0.2", {"G0 25,-2", "G1 5,-2", "G1 5,2", "G0 25,2"}},
      {"G94 X10 Z-2 R-1", {"G0 25,-3", "G1 5,-2", "G1 5,2", "G0 25,2"}},
      {"G92 X40 Z-30 F1.5", {"G0 20,2", "G1 20,-30", "G1 25,-30", "G0 25,2"}},
      {"G90 G91 X40 Z-30", {}},  // incremental G90 sets nothing
      {"G94 X10", {}},           // facing needs X and Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto run = runCycles(c.line, {25, 2});
    EXPECT_EQ(path(run.moves), c.moves);
  }
}

}  // namespace
}  // namespace velquor::interpreter
