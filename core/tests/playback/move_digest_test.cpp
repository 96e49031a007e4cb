// The digest playback reads of a move list, and the engine taking a list
// with a digest handed to it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fixture.h"
#include "velquor/playback/move_digest.h"

using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;

namespace velquor::playback {
namespace {

using namespace test;

TEST(MoveDigest, ReachDropsAndNaN) {
  const MoveList moves = movesOnLines({3, 4, 4, 2, 5, 3, 6});
  const MoveDigest d = moveDigest(moves);
  EXPECT_EQ(d.lineReach, (std::vector<int>{3, 4, 4, 4, 5, 5, 6}));
  EXPECT_EQ(d.lastLineDrop, 5u);
  EXPECT_FALSE(d.anyNaN);
  EXPECT_EQ(moveDigest(movesOnLines({1, 1, 2})).lastLineDrop, 0u);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  MoveList withNaN = movesOnLines({1, 2});
  for (auto set : {+[](Move& m, double v) { m.durationMs = v; }, +[](Move& m, double v) { m.feedRate = v; },
                   +[](Move& m, double v) { m.center = LathePoint{0, v}; }, +[](Move& m, double v) { m.dwellMs = v; }}) {
    MoveList l = withNaN;
    set(l[1], nan);
    EXPECT_TRUE(moveDigest(l).anyNaN);
  }
}

// The step brought back to a remembered line when a new list comes equals the
// move a click on that line selects, with and without loops going back.
TEST(MoveDigest, RememberedLineFindsTheMoveAClickFinds) {
  const std::vector<std::vector<int>> lists = {
      {2, 3, 5, 8},  {2, 3, 4, 5, 3, 4, 5, 6, 9}, {5, 1, 7}, {4, 4, 2, 2, 6, 3},
      {1, 9, 2, 8}, {}, {7}};
  for (const std::vector<int>& lines : lists) {
    const MoveList moves = movesOnLines(lines);
    for (int line = 0; line <= 11; ++line) {
      PlaybackEngine remembered, clicked;
      remembered.selectLine(1, line);  // nothing to select yet: the line is remembered
      remembered.setMoves(1, moves);
      clicked.setMoves(1, moves);
      clicked.selectLine(1, line);
      EXPECT_EQ(remembered.channel(1).selected, clicked.channel(1).selected)
          << "line " << line << " of list " << (&lines - lists.data());
      EXPECT_EQ(remembered.state().step, clicked.state().step);
    }
  }
}

// A list with a NaN length (an arc whose radius is NaN) handed over with its
// digest plays as the same list without one.
TEST(MoveDigest, SharedDigestWithANaNPlaysAsTheEnginesOwn) {
  Programs s;
  s.k1 = movesOnLines(concat(lineRange(1, 4), lineRange(2, 8)));
  s.k1[2].type = MoveType::G2;
  s.k1[2].center = LathePoint{10, 0};
  s.k1[2].radius = std::numeric_limits<double>::quiet_NaN();
  s.k2 = movesOnLines(lineRange(1, 6));
  s.points = {paired(100, 6, 3)};
  PlaybackEngine shared, own;
  load(shared, s);
  load(own, s);
  auto list = std::make_shared<const MoveList>(s.k1);
  shared.setSharedMoves(1, list, std::make_shared<const MoveDigest>(moveDigest(*list)));
  own.setMoves(1, s.k1);
  bool sawNaN = false;
  for (PlaybackEngine* e : {&shared, &own}) e->startPlayback(0);
  for (int f = 1; f <= 100; ++f) {
    for (PlaybackEngine* e : {&shared, &own}) e->playbackFrame(f * 30.0);
    for (int slot = 0; slot < kFrameSlotCount; ++slot) {
      const double a = shared.frameRecord()[static_cast<std::size_t>(slot)];
      const double b = own.frameRecord()[static_cast<std::size_t>(slot)];
      ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "frame " << f << " slot " << slot;
    }
    ASSERT_EQ(publishedToJson(shared).dump(), publishedToJson(own).dump()) << "frame " << f;
    sawNaN = sawNaN || std::isnan(shared.frameRecord()[kSlotDistance1]);
  }
  EXPECT_TRUE(sawNaN);  // the NaN length was summed before the sync point
}

}  // namespace
}  // namespace velquor::playback
