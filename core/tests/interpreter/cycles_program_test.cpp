// Cycles inside whole programs: the first position, the current point, the
// contour blocks after a cycle line, and how simple cycles end.
#include <gtest/gtest.h>

#include "interpreter/cycles_fixture.h"
#include "velquor/interpreter/interpret.h"

using velquor::base::jsNumberToString;

namespace velquor::interpreter {
namespace {

using testing::path;

TEST(CyclesInPrograms, ACycleWithMovesEndsTheFirstPosition) {
  // The peck cycle runs from the origin; the rapid after it is then a move.
  auto moves = interpretProgram("G74 Z-5 Q7000\nG0 X10 Z2");
  EXPECT_EQ(path(moves), (std::vector<std::string>{"G1 0,-5", "G0 0,0", "G0 5,2"}));
  // A first line stores values only: the rapid after it still just positions.
  EXPECT_TRUE(interpretProgram("G71 U2 R0.5\nG0 X10 Z2").empty());
}

TEST(CyclesInPrograms, ContourBlocksAlsoRunAsOrdinaryLines) {
  auto moves = interpretProgram(
      "G0 X50 Z2\n"
      "G71 U2 R0.5\n"
      "G71 P10 Q20 U0.4 W0.1 F0.25\n"
      "N10 G0 X20\n"
      "G1 Z-20\n"
      "N20 X50\n"
      "G0 X50 Z2\n"
      "G70 P10 Q20 F0.1");
  // The cycle starts and ends at (25, 2), which stays the current point.
  ASSERT_GT(moves.size(), 8u);
  EXPECT_EQ(moves.front().from, (LathePoint{25, 2}));
  std::size_t i = 0;
  while (i < moves.size() && moves[i].lineNumber == 3) ++i;
  EXPECT_EQ(moves[i - 1].to, (LathePoint{25, 2}));
  std::vector<std::string> rest;
  for (; i < moves.size(); ++i) rest.push_back(path({moves[i]})[0] + " L" + jsNumberToString(moves[i].lineNumber));
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "G0 10,2 L4", "G1 10,-20 L5", "G1 25,-20 L6", "G0 25,2 L7",  // the blocks themselves
                      "G0 10,2 L8", "G1 10,-20 L8", "G1 25,-20 L8",                // and G70 once more
                  }));
}

TEST(CyclesInPrograms, SimpleCycleEndsOnMotionOrG80) {
  auto moves = interpretProgram(
      "G0 X60 Z2\n"
      "G90 X48 Z-30 F0.2 T0303\n"  // the cycle line's T is not applied
      "X46\n"                      // repeats, z back at the start z
      "G1 X40 Z-10\n"              // a motion line ends the cycle and moves
      "X38\n"                      // ordinary feed
      "G90 X30 Z-20\n"
      "G80 G0 X60 Z2\n"            // G80 with motion: cleared, then a rapid
      "X44");                      // ordinary rapid
  std::vector<std::string> got;
  for (const Move& m : moves) got.push_back(path({m})[0] + " L" + jsNumberToString(m.lineNumber));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "G0 24,2 L2", "G1 24,-30 L2", "G1 30,-30 L2", "G0 30,2 L2",
                     "G0 23,2 L3", "G1 23,2 L3", "G1 30,2 L3", "G0 30,2 L3",
                     "G1 20,-10 L4", "G1 19,-10 L5",
                     "G0 15,-10 L6", "G1 15,-20 L6", "G1 19,-20 L6", "G0 19,-10 L6",
                     "G0 30,2 L7", "G0 22,2 L8",
                 }));
  for (const Move& m : moves) EXPECT_EQ(m.toolCode, "T0000");
}

}  // namespace
}  // namespace velquor::interpreter
