// Stock removal, finishing and pattern cycles over a P..Q contour.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "interpreter/cycles_fixture.h"

using velquor::base::jsNumberToString;

namespace velquor::interpreter {
namespace {

using testing::expectContinuous;
using testing::path;
using testing::runCycles;

constexpr std::string_view kShoulder =
    "G71 U2 R0.5\n"
    "G71 P10 Q20 U0.4 W0.1 F0.25\n"
    "N10 G0 X20\n"
    "G1 Z-20\n"
    "X40\n"
    "Z-40\n"
    "N20 X50";

TEST(StockRemovalZ, ShoulderPassesAndProfiledLastPass) {
  auto run = runCycles(kShoulder, {25, 2});
  EXPECT_TRUE(run.taken[0]);
  EXPECT_TRUE(run.taken[1]);
  EXPECT_FALSE(run.taken[2]);
  std::vector<std::string> want = {
      // two passes long enough to reach the contour's end plus W
      "G0 23.5,2", "G0 23,2", "G1 23,-39.9", "G0 23.5,-39.4", "G0 23.5,2",
      "G0 21.5,2", "G0 21,2", "G1 21,-39.9", "G0 21.5,-39.4", "G0 21.5,2",
      // five passes stopped by the shoulder at z -20
      "G0 19.5,2", "G0 19,2", "G1 19,-20", "G0 19.5,-19.5", "G0 19.5,2",
      "G0 17.5,2", "G0 17,2", "G1 17,-20", "G0 17.5,-19.5", "G0 17.5,2",
      "G0 15.5,2", "G0 15,2", "G1 15,-20", "G0 15.5,-19.5", "G0 15.5,2",
      "G0 13.5,2", "G0 13,2", "G1 13,-20", "G0 13.5,-19.5", "G0 13.5,2",
      "G0 11.5,2", "G0 11,2", "G1 11,-20", "G0 11.5,-19.5", "G0 11.5,2",
      // the last pass at the contour plus U/2, taken at the breakpoints only
      "G0 10.7,2", "G0 10.2,2", "G1 10.2,-20", "G1 20.2,-39.9", "G0 20.7,-39.4", "G0 25,2",
  };
  EXPECT_EQ(path(run.moves), want);
  expectContinuous(run.moves, {25, 2});
  for (const Move& m : run.moves) {
    EXPECT_EQ(m.lineNumber, 2);
    EXPECT_EQ(m.feedRate, 0.25);
    EXPECT_EQ(m.rawLine, "G71 P10 Q20 U0.4 W0.1 F0.25");
  }
  EXPECT_EQ(run.state.feedRate, 0.25);
  EXPECT_EQ(run.state.x, 25);  // the cycle leaves the current point alone
  EXPECT_EQ(run.memory.lastNs, 10);
  EXPECT_EQ(run.memory.lastNf, 20);
}

// A piecewise profile written independently of the cycle code: x of the
// finished part at z (radius), for the contours below.
struct Profile {
  std::string program;
  LathePoint start;
  double allowance;  // U/2
  bool od;
  std::function<double(double)> x;  // finished contour at z
  double zMin, zMax;                // where x is defined
};

// Every feed of every pass but the last stays in the stock: outside the
// contour plus its allowance along its whole length.
void expectRoughPassesClear(const Profile& p) {
  SCOPED_TRACE(p.program);
  auto run = runCycles(p.program, p.start);
  ASSERT_FALSE(run.moves.empty());
  // The last pass starts with the final approach; rough feeds come before it.
  std::size_t lastApproach = 0;
  for (std::size_t i = 0; i + 1 < run.moves.size(); ++i) {
    if (run.moves[i].type == MoveType::G0 && run.moves[i + 1].type == MoveType::G0 &&
        run.moves[i].to.z == p.start.z && run.moves[i + 1].to.z == p.start.z &&
        run.moves[i + 1].to.x != run.moves[i].to.x) {
      lastApproach = i;
    }
  }
  int roughFeeds = 0;
  for (std::size_t i = 0; i < lastApproach; ++i) {
    const Move& m = run.moves[i];
    if (m.type != MoveType::G1) continue;
    ++roughFeeds;
    EXPECT_EQ(m.from.x, m.to.x) << "rough passes run along Z";
    for (int s = 0; s <= 200; ++s) {
      const double z = m.from.z + (m.to.z - m.from.z) * s / 200;
      if (z < p.zMin || z > p.zMax) continue;
      const double limit = p.x(z) + p.allowance;
      if (p.od) {
        EXPECT_GE(m.to.x, limit - 1e-9) << "pass x " << m.to.x << " cuts into the part at z " << z;
      } else {
        EXPECT_LE(m.to.x, limit + 1e-9) << "pass x " << m.to.x << " cuts into the part at z " << z;
      }
    }
  }
  EXPECT_GT(roughFeeds, 2);
  // The last pass follows the contour plus its allowance point by point.
  int profilePoints = 0;
  for (std::size_t i = lastApproach; i < run.moves.size(); ++i) {
    const Move& m = run.moves[i];
    if (m.type != MoveType::G1) continue;
    ++profilePoints;
    EXPECT_NEAR(m.to.x, p.x(m.to.z) + p.allowance, 1e-9) << "at z " << m.to.z;
  }
  EXPECT_GT(profilePoints, 4);
  // The cycle ends back at its start.
  EXPECT_EQ(run.moves.back().to, p.start);
}

TEST(StockRemovalZ, RoughPassesNeverCutIntoThePart) {
  const Profile profiles[] = {
      // OD: a shoulder with an R5 fillet, then a taper and a face.
      {"G71 U1.5 R0.5\n"
       "G71 P1 Q2 U0.6 W0.2 F0.3\n"
       "N1 G0 X20\n"
       "G1 Z-10\n"
       "G2 X30 Z-15 R5\n"
       "G1 X40 Z-30\n"
       "Z-45\n"
       "N2 X60",
       {30, 3}, 0.3, true,
       [](double z) {
         if (z >= -10) return 10.0;
         // G2 from (10,-10) to (15,-15) with R5 turns about (15,-10).
         if (z >= -15) return 15 - std::sqrt(std::max(0.0, 25 - (z + 10) * (z + 10)));
         if (z >= -30) return 15 + (-15 - z) / 15 * 5;
         return 20.0;
       },
       -45, 3},
      // OD: an R5 round whose start lies on its centre line.
      {"G71 P1 Q2 U0.5 W0.1 D2 F0.3\n"
       "N1 G0 X20\n"
       "G1 Z-10\n"
       "G3 X30 Z-15 R5\n"
       "G1 Z-30\n"
       "N2 X50",
       {25, 2}, 0.25, true,
       [](double z) {
         if (z >= -10) return 10.0;
         // G3 from (10,-10) to (15,-15) with R5 turns about (10,-15).
         if (z >= -15) return 10 + std::sqrt(std::max(0.0, 25 - (z + 15) * (z + 15)));
         return 15.0;
       },
       -30, 2},
      // ID: a bore from radius 5 opening to radius 15 through an R5 arc.
      {"G71 P1 Q2 U-0.4 W0.1 D1.25 F0.2\n"
       "N1 G0 X30\n"
       "G1 Z-8\n"
       "G3 X20 Z-13 R5\n"
       "G1 Z-25\n"
       "N2 X10",
       {5, 2}, -0.2, false,
       [](double z) {
         if (z >= -8) return 15.0;
         // G3 from (15,-8) to (10,-13) with R5 turns about (10,-8).
         if (z >= -13) return 10 + std::sqrt(std::max(0.0, 25 - (z + 8) * (z + 8)));
         return 10.0;
       },
       -25, 2},
  };
  for (const Profile& p : profiles) expectRoughPassesClear(p);
}

TEST(StockRemovalZ, ArcSamplingIsBounded) {
  // A 100 m long arc would take 400000 samples at 0.25 mm.
  auto run = runCycles(
      "G71 P1 Q2 D10 F0.3\n"
      "N1 G0 X20\n"
      "G2 X30 Z-100000 R1000000\n"
      "N2 X70",
      {35, 2});
  ASSERT_FALSE(run.moves.empty());
  EXPECT_EQ(run.moves.back().warning, "G71 limit reached (10000 samples per arc) — profile simplified");
  EXPECT_EQ(run.moves.back().durationMs, 0);
  EXPECT_FALSE(run.moves.back().feedRate.has_value());
  EXPECT_LT(run.moves.size(), 10100u);
  EXPECT_EQ(run.moves[run.moves.size() - 2].to, (LathePoint{35, 2}));  // returned before the warning
}

TEST(StockRemovalZ, TinyDepthStopsAtThePassLimit) {
  // No first line and no D: 0.001 mm passes until the 500th, no return.
  auto run = runCycles(
      "G71 P1 Q2\n"
      "N1 G0 X20\n"
      "G1 Z-10\n"
      "N2 X40",
      {25, 2});
  ASSERT_EQ(run.moves.size(), 500u * 5);
  EXPECT_EQ(run.moves[5 * 499 + 1].to.x, 25 - 500 * 0.001);  // pass x from the index, not summed steps
  EXPECT_EQ(run.moves.back().to, (LathePoint{25 - 500 * 0.001, 2}));
}

TEST(StockRemovalX, FacePassesDownToTheContourEnd) {
  auto run = runCycles(
      "G72 W1.5 R1\n"
      "G72 P5 Q6 U0.4 W0.2 F0.2\n"
      "N5 G0 Z-3\n"
      "N6 G1 X10",
      {30, 2});
  // z end -3 + 0.2 = -2.8: passes at 0.5, -1, -2.5 and -2.8; cut x 5 + 0.2.
  std::vector<std::string> want = {
      "G0 30,1.5",  "G0 30,0.5",  "G1 5.2,0.5",  "G0 5.2,1.5",  "G0 30,1.5",
      "G0 30,0",    "G0 30,-1",   "G1 5.2,-1",   "G0 5.2,0",    "G0 30,0",
      "G0 30,-1.5", "G0 30,-2.5", "G1 5.2,-2.5", "G0 5.2,-1.5", "G0 30,-1.5",
      // the escape above z end: -2.8 + 1 in binary
      "G0 30,-1.7999999999999998", "G0 30,-2.8", "G1 5.2,-2.8", "G0 5.2,-1.7999999999999998", "G0 30,2",
  };
  EXPECT_EQ(path(run.moves), want);
  expectContinuous(run.moves, {30, 2});
}

TEST(StockRemovalX, PassesStayOutsideTheFinishedFace) {
  // Invariant over a table of depths: every move keeps to x >= cut x and
  // z >= z end, the passes lie at zs - k*depth and the last one at z end.
  for (double depth : {0.3, 1.0, 1.7, 2.5, 7.0}) {
    SCOPED_TRACE(depth);
    std::string program = "G72 P5 Q6 U1 W0.5 D" + jsNumberToString(depth) +
                          "\n"
                          "N5 G0 Z-9.25\n"
                          "N6 G1 X12";
    auto run = runCycles(program, {25, 1});
    const double cutX = 6 + 0.5;
    const double zEnd = -9.25 + 0.5;
    std::vector<double> passes;
    for (const Move& m : run.moves) {
      EXPECT_GE(m.to.x, cutX - 1e-12);
      EXPECT_GE(m.to.z, zEnd - 1e-12);
      if (m.type == MoveType::G1) passes.push_back(m.to.z);
    }
    ASSERT_FALSE(passes.empty());
    for (std::size_t k = 0; k + 1 < passes.size(); ++k) EXPECT_EQ(passes[k], 1 - (k + 1) * depth);
    EXPECT_EQ(passes.back(), zEnd);
    // No pass skipped before the end, none doubled at it.
    const double beforeLast = passes.size() > 1 ? passes[passes.size() - 2] : 1;
    EXPECT_GT(beforeLast, zEnd);
    EXPECT_LE(beforeLast - zEnd, depth + 1e-12);
    EXPECT_EQ(run.moves.back().to, (LathePoint{25, 1}));
  }
}

TEST(Finishing, FollowsTheContourAtItsOwnFeed) {
  auto run = runCycles(
      "G71 U2 R0.5\n"
      "G71 P10 Q20 U0.4 W0.1 F0.25\n"
      "N10 G0 X20\n"
      "G1 Z-20\n"
      "G2 X40 Z-30 R10\n"
      "N20 X50\n"
      "G70 F0.1",  // P and Q from the G71 line
      {25, 2});
  MoveList fin(run.moves.end() - 4, run.moves.end());
  std::vector<std::string> want = {"G0 10,2", "G1 10,-20", "G1 20,-30", "G1 25,-30"};
  EXPECT_EQ(path(fin), want);
  EXPECT_EQ(fin.front().from, (LathePoint{25, 2}));
  for (const Move& m : fin) {
    EXPECT_EQ(m.lineNumber, 7);
    EXPECT_EQ(m.feedRate, 0.1);
  }
  EXPECT_EQ(run.state.feedRate, 0.1);
}

TEST(Finishing, MissingBlocksMakeNoMoves) {
  auto run = runCycles("G70 P10 Q20\nG71 P30 Q40 U1", {25, 2});
  EXPECT_TRUE(run.taken[0]);
  EXPECT_TRUE(run.taken[1]);
  EXPECT_TRUE(run.moves.empty());
}

TEST(PatternRepeating, ThreePassesTowardsTheContour) {
  auto run = runCycles(
      "G73 U6 W0 R3\n"
      "G73 P10 Q20 U0.4 W0.1 F0.25\n"
      "N10 G0 X20 Z0\n"
      "G1 Z-20\n"
      "N20 X40",
      {30, 5});
  std::vector<std::string> want = {
      // offsets x 4, 2, 0 plus 0.2; z 0.1
      "G0 34.2,5.1", "G0 14.2,0.1", "G1 14.2,-19.9", "G1 24.2,-19.9", "G0 30,5",
      "G0 32.2,5.1", "G0 12.2,0.1", "G1 12.2,-19.9", "G1 22.2,-19.9", "G0 30,5",
      "G0 30.2,5.1", "G0 10.2,0.1", "G1 10.2,-19.9", "G1 20.2,-19.9",
  };
  EXPECT_EQ(path(run.moves), want);
  expectContinuous(run.moves, {30, 5});
}

TEST(PatternRepeating, FirstLineAloneMakesNoMoves) {
  auto run = runCycles("G73 U6 W0 R3", {30, 5});
  EXPECT_TRUE(run.taken[0]);
  EXPECT_TRUE(run.moves.empty());
  EXPECT_EQ(run.memory.g73XRelief, 6);
  EXPECT_EQ(run.memory.g73Divisions, 3);
}

TEST(PatternRepeating, DivisionsAreBounded) {
  auto run = runCycles(
      "G73 P10 Q20 U1 W1 R100000\n"
      "N10 G0 X20 Z0\n"
      "N20 G1 Z-20",
      {30, 5});
  ASSERT_FALSE(run.moves.empty());
  EXPECT_EQ(run.moves.back().warning, "G73 limit reached (500 divisions) — fewer passes drawn");
  // 500 passes of three moves, a return between passes, then the warning.
  EXPECT_EQ(run.moves.size(), 500u * 3 + 499 + 1);
  EXPECT_EQ(run.moves[run.moves.size() - 2].to, (LathePoint{10.5, -19}));  // the last pass on the contour
}

TEST(ContourBlocks, ReadsArcsIncrementsAndIgnoresOtherWords) {
  std::vector<std::string_view> lines = {
      "N10 G0 X20 (approach) ; note", "G1 W-10 F0.2 S500 T0101", "G91 U10", "G3 Z-5 R5",
      "G2 U10 W-5 I5 K0", "", "G90 X20 Z-20"};
  Contour c = parseContourBlocks(lines, {25, 2});
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].type, MoveType::G0);
  EXPECT_EQ(c[0].from, (LathePoint{25, 2}));
  EXPECT_EQ(c[0].to, (LathePoint{10, 2}));
  EXPECT_EQ(c[1].to, (LathePoint{10, -8}));
  EXPECT_EQ(c[2].to, (LathePoint{15, -8}));
  EXPECT_EQ(c[3].type, MoveType::G3);
  EXPECT_EQ(c[3].to, (LathePoint{15, -13}));  // incremental Z after G91
  ASSERT_TRUE(c[3].arcR.has_value());
  EXPECT_EQ(*c[3].arcR, 5);
  EXPECT_EQ(c[4].arcCenter, (LathePoint{20, -13}));
  EXPECT_EQ(*c[4].arcR, 5);
  EXPECT_EQ(c[5].to, (LathePoint{10, -20}));
  EXPECT_EQ(contourMinX(c), 10);
  EXPECT_EQ(contourMaxX(c), 25);
  EXPECT_EQ(contourEnd(c), (LathePoint{10, -20}));
  EXPECT_EQ(roughingSide(25, 25, 10), RoughingSide::OD);
  EXPECT_EQ(roughingSide(17, 25, 10), RoughingSide::ID);
}

}  // namespace
}  // namespace velquor::interpreter
