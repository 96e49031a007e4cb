// Frame-by-frame traces of two channels meeting at their sync points.
#include <gtest/gtest.h>

#include "fixture.h"

namespace velquor::playback::test {
namespace {

using velquor::sync::SyncPoint;
using velquor::sync::SyncRef;
using velquor::sync::SyncSideType;
using velquor::sync::SyncStatus;

// Plays from t = 0 with one frame every 100 ms (one 100 ms move per frame)
// and checks each row at its time.
void expectTrace(PlaybackEngine& e, const std::vector<Row>& rows, const char* name) {
  // Starting does not rewind the steps, so a second call on the same engine carries on from where
  // it stands. Its frames begin at 100 again, and the callers' rows count on times already played
  // adding nothing: after 800 ms, a row at 900 is one move further.
  e.startPlayback(0);
  double t = 0;
  for (const Row& r : rows) {
    // The time runs on from row to row, so rows must be in rising order and at multiples of 100
    // ms.
    while (t < r.t) {
      t += 100;
      e.playbackFrame(t);
    }
    const PlaybackState& s = e.state();
    SCOPED_TRACE(std::string(name) + " at " + std::to_string(static_cast<int>(r.t)) + " ms");
    EXPECT_EQ(s.step, r.s1);
    EXPECT_EQ(s.step2, r.s2);
    EXPECT_EQ(s.k1Waiting, r.w1);
    EXPECT_EQ(s.k2Waiting, r.w2);
  }
}

// Keeps the rows short: in the last two columns it reads as no wait.
constexpr std::nullopt_t no = std::nullopt;

TEST(PlaybackTrace, ChannelWithFewerMovesWaitsAtTheBarrier) {
  // K1: 5 moves, M100 on line 6, 3 moves. K2: 8 moves, M100 on line 9, 3 moves.
  Programs s;
  s.k1 = movesOnLines(concat(lineRange(1, 5), lineRange(7, 9)));
  s.k2 = movesOnLines(concat(lineRange(1, 8), lineRange(10, 12)));
  s.points = {paired(100, 6, 9)};
  PlaybackEngine e;
  load(e, s);
  ASSERT_EQ(e.syncMap().k1.size(), 1u);
  EXPECT_EQ(e.syncMap().k1[0].stepIdx, 5);
  EXPECT_EQ(e.syncMap().k2[0].stepIdx, 8);
  expectTrace(e,
              {
                  {400, 4, 4, no, no},
                  {500, 4, 5, 100, no},  // K1's 5th move is done: it waits before the marker
                  {700, 4, 7, 100, no},
                  {800, 5, 8, no, no},   // K2 completes its 8th move: both released
                  {900, 6, 9, no, no},
                  {1100, 8, 11, no, no},
              },
              "barrier");
  // Distances since the sync point are measured from the release.
  EXPECT_EQ(e.state().lastSyncStep1, 5);
  EXPECT_EQ(e.state().lastSyncStep2, 8);
  // Three moves of 1 mm since the release: K1 went from step 5 to 8 and K2 from 8 to 11. The moves
  // before the barrier do not count.
  EXPECT_DOUBLE_EQ(e.syncDistance(1), 3);
  EXPECT_DOUBLE_EQ(e.syncDistance(2), 3);
  EXPECT_TRUE(e.state().isPlaying);
  e.playbackFrame(1200);  // the next frame finds both at their ends
  EXPECT_FALSE(e.state().isPlaying);
}

TEST(PlaybackTrace, CrossedWaitsStopPlaybackWithBothWaitsShown) {
  // K1 meets M8 before M100, K2 meets M100 before M8: each waits for a code the
  // other never reaches, so playback stops rather than stand for ever.
  Programs s;
  s.k1 = movesOnLines(concat(lineRange(1, 2), concat(lineRange(4, 5), lineRange(7, 8))));
  s.k2 = movesOnLines(concat(lineRange(1, 2), concat(lineRange(4, 5), lineRange(7, 8))));
  s.points = {paired(8, 3, 6), paired(100, 6, 3)};
  PlaybackEngine e;
  load(e, s);
  // The first code has step 2 in both channels, so after two moves each is held at step 1, K1 for
  // 8 and K2 for 100. Neither can move to release the other, and playback stops within that frame.
  expectTrace(e, {{200, 1, 1, 8, 100}}, "crossed");
  EXPECT_FALSE(e.state().isPlaying);
  // A frame after the stop must leave the waits as they are, so that the user can still see which
  // codes are crossed.
  e.playbackFrame(300);
  EXPECT_EQ(e.state().k1Waiting, 8);
  EXPECT_EQ(e.state().k2Waiting, 100);
}

TEST(PlaybackTrace, DistancesRightAfterTheRelease) {
  Programs s;
  s.k1 = movesOnLines(concat(lineRange(1, 5), lineRange(7, 9)));
  s.k2 = movesOnLines(concat(lineRange(1, 8), lineRange(10, 12)));
  s.points = {paired(100, 6, 9)};
  PlaybackEngine e;
  load(e, s);
  // The release makes steps 5 and 8 the new starting points, so both distances are 0 in that same
  // frame. The next 1 mm move makes them 1.
  expectTrace(e, {{800, 5, 8, no, no}}, "release");
  EXPECT_DOUBLE_EQ(e.syncDistance(1), 0);
  EXPECT_DOUBLE_EQ(e.syncDistance(2), 0);
  expectTrace(e, {{900, 6, 9, no, no}}, "one move on");
  EXPECT_DOUBLE_EQ(e.syncDistance(1), 1);
  EXPECT_DOUBLE_EQ(e.syncDistance(2), 1);
}

TEST(PlaybackTrace, CodeBeforeAnyMoveIsReachedAfterTheFirstMove) {
  Programs s;
  s.k1 = movesOnLines(lineRange(2, 5));  // M100 on line 1
  s.k2 = movesOnLines(concat(lineRange(1, 3), lineRange(5, 6)));
  s.points = {paired(100, 1, 4)};
  PlaybackEngine e;
  load(e, s);
  EXPECT_EQ(e.syncMap().k1[0].stepIdx, 1);
  expectTrace(e,
              {
                  {100, 0, 1, 100, no},
                  {200, 0, 2, 100, no},
                  {300, 1, 3, no, no},
                  {400, 2, 4, no, no},
              },
              "code first");
}

TEST(PlaybackTrace, TwoCodesInARowAreMetOneMoveApart) {
  // K1: M100 on line 4 and M101 on line 5 with no move between them.
  Programs s;
  s.k1 = movesOnLines(concat(lineRange(1, 3), lineRange(6, 8)));
  s.k2 = movesOnLines(concat({1}, concat(lineRange(3, 5), lineRange(7, 8))));
  s.points = {paired(100, 4, 2), paired(101, 5, 6)};
  PlaybackEngine e;
  load(e, s);
  EXPECT_EQ(e.syncMap().k1[0].stepIdx, 3);
  EXPECT_EQ(e.syncMap().k1[1].stepIdx, 4);
  // K2 is held for 100 until K1 completes its third move at 300 ms. K1 then finishes its fourth
  // move and is held at step 3 for 101, until K2 completes its own fourth move at 600 ms.
  expectTrace(e,
              {
                  {100, 1, 0, no, 100},
                  {300, 3, 1, no, no},
                  {400, 3, 2, 101, no},
                  {600, 4, 4, no, no},
              },
              "two codes");
}

Programs siemensMarkers(int setmLine, int waitmcLine, int k1Moves, int k2Moves) {
  Programs s;
  s.dialect = "siemens";
  std::vector<int> l1, l2;
  for (int i = 1; i <= k1Moves + 1; ++i) {
    if (i != setmLine) l1.push_back(i);
  }
  for (int i = 1; i <= k2Moves + 1; ++i) {
    if (i != waitmcLine) l2.push_back(i);
  }
  s.k1 = movesOnLines(l1);
  s.k2 = movesOnLines(l2);
  s.points = {marker(1, setmLine, waitmcLine, SyncSideType::Setm, SyncSideType::Waitmc)};
  return s;
}

TEST(PlaybackTrace, SiemensMarkerSetFirstNeverWaits) {
  PlaybackEngine e;
  load(e, siemensMarkers(2, 5, 6, 6));  // SETM after 1 move, WAITMC after 4
  // K1 sets the marker at 100 ms and K2 reaches its WAITMC at 400 ms, so the marker has to be
  // remembered for three frames.
  expectTrace(e,
              {
                  {100, 1, 1, no, no},
                  {500, 5, 5, no, no},
                  {600, 6, 6, no, no},
              },
              "setm first");
  EXPECT_EQ(e.state().setmFired, std::vector<int>{1});
}

TEST(PlaybackTrace, SiemensWaitmcFirstWaitsForTheMarker) {
  PlaybackEngine e;
  load(e, siemensMarkers(6, 2, 8, 4));  // SETM after 5 moves, WAITMC after 1
  // K2 is held at step 0 with its first move done. K1's fifth move sets the marker at 500 ms, and
  // K2's held step completes in that same frame.
  expectTrace(e,
              {
                  {100, 1, 0, no, 1},
                  {400, 4, 0, no, 1},
                  {500, 5, 1, no, no},  // K1 passes SETM without stopping; K2 goes on
                  {600, 6, 2, no, no},
                  {700, 7, 3, no, no},
              },
              "waitmc first");
}

TEST(PlaybackTrace, FrameTimeIsClampedTo200msTimesSpeed) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines(lineRange(1, 20));
  PlaybackEngine e;
  load(e, s);
  e.setSpeed(4);
  e.startPlayback(0);
  // The gap is cut to 200 ms first and multiplied by the speed after: 200 · 4 = 800 ms, eight
  // moves in one frame. Cutting after the multiplication would give two.
  e.playbackFrame(1000);  // a 1 s stall counts as 200 ms, × 4
  EXPECT_EQ(e.state().step, 8);
  e.setSpeed(1);
  // A gap of 2000 ms counts as 200 ms at speed 1, which adds two moves.
  e.playbackFrame(3000);
  EXPECT_EQ(e.state().step, 10);
  e.playbackFrame(3050);
  EXPECT_EQ(e.state().step, 10);
  EXPECT_DOUBLE_EQ(e.progress(1), 0.5);
}

TEST(PlaybackTrace, FastForwardPastABarrierStillMeetsItAtTheEnds) {
  Programs s;
  s.k1 = movesOnLines({1, 3, 4, 5, 6});  // M100 on line 2: step 1
  s.k2 = movesOnLines({1, 2, 4, 5, 6});  // M100 on line 3: step 2
  s.points = {paired(100, 2, 3)};
  PlaybackEngine e;
  load(e, s);
  // Stepping both channels together passes the barrier steps 1 and 2 without a wait and without
  // recording that the code was met.
  for (int i = 0; i < 3; ++i) e.stepBoth(1, 1);
  ASSERT_EQ(e.state().step, 3);
  expectTrace(e, {{200, 5, 5, no, no}}, "ends");
  // The recorded steps are those of the code, 1 and 2, and not the ends at 5 where the meeting
  // took place.
  EXPECT_EQ(e.state().lastSyncStep1, 1);  // met once, at the ends
  EXPECT_EQ(e.state().lastSyncStep2, 2);
  EXPECT_TRUE(e.state().isPlaying);
  e.playbackFrame(300);
  EXPECT_FALSE(e.state().isPlaying);
}

TEST(PlaybackTrace, OneChannelEndsAtK1sEnd) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({1, 2, 3});
  s.points = {paired(100, 2, 2)};
  PlaybackEngine e;
  load(e, s);
  // With one channel even a paired code makes no barrier, as there is nobody to meet. Otherwise K1
  // would be held at step 0 for good.
  EXPECT_TRUE(e.syncMap().k1.empty());
  EXPECT_EQ(e.state().total2, 0);
  expectTrace(e, {{300, 3, 0, no, no}}, "one channel");
  e.playbackFrame(400);
  EXPECT_FALSE(e.state().isPlaying);
}

TEST(PlaybackTrace, OneSidedCodeIsNoBarrier) {
  Programs s;
  s.k1 = movesOnLines({1, 3, 4});
  s.k2 = movesOnLines({1, 2, 3});
  // Only K1 has this code. As a barrier it would hold K1 at step 0 at 100 ms, but the first row
  // expects step 1 and no wait.
  SyncPoint p;
  p.mCode = 100;
  p.k1 = SyncRef{100, 2};
  p.status = SyncStatus::K1Only;
  s.points = {p};
  PlaybackEngine e;
  load(e, s);
  expectTrace(e, {{100, 1, 1, no, no}, {300, 3, 3, no, no}}, "k1-only");
}

TEST(PlaybackTrace, WaiteHoldsK1UntilK2Ends) {
  Programs s;
  s.dialect = "siemens";
  s.text1 = "G1 X1\nWAITE(2)\nG1 X2\n";
  s.k1 = movesOnLines({1, 3});
  s.k2 = movesOnLines({1, 2, 3, 4});
  PlaybackEngine e;
  load(e, s);
  ASSERT_EQ(e.syncMap().k1.size(), 1u);
  // Its first move done, K1 stands before the WAITE line.
  expectTrace(e, {{200, 0, 2, no, no}}, "waite");
  EXPECT_EQ(e.state().k1WaiteFor, 2);
  // K2 completes its last move in this frame and K1 is still held. The end is noticed in the
  // following frame, which drops the wait and completes K1's held step, from 0 to 1.
  expectTrace(e, {{400, 0, 4, no, no}}, "k2 ends");
  e.playbackFrame(500);
  EXPECT_FALSE(e.state().k1WaiteFor);
  EXPECT_EQ(e.state().step, 1);
  e.playbackFrame(600);
  EXPECT_EQ(e.state().step, 2);
}

TEST(PlaybackTrace, WaiteInOneChannelPasses) {
  Programs s;
  s.dialect = "siemens";
  // With a single channel there is no K2 whose end could release the WAITE, so K1 plays straight
  // through it.
  s.twoChannel = false;
  s.text1 = "G1 X1\nWAITE(2)\nG1 X2\n";
  s.k1 = movesOnLines({1, 3});
  PlaybackEngine e;
  load(e, s);
  expectTrace(e, {{200, 2, 0, no, no}}, "one channel waite");
}

TEST(PlaybackTrace, LoneWaitmcWaitsUntilK1Ends) {
  Programs s;
  s.dialect = "siemens";
  s.k1 = movesOnLines({1, 2, 3});
  s.k2 = movesOnLines({1, 3, 4});
  s.points = {marker(4, std::nullopt, 2, SyncSideType::Waitm, SyncSideType::Waitmc)};
  // marker() always fills in both types, but a code missing from K1 has none there, so the type is
  // removed again.
  s.points[0].k1Type.reset();
  PlaybackEngine e;
  load(e, s);
  expectTrace(e,
              {
                  {200, 2, 0, no, 4},
                  {300, 3, 1, no, no},  // K1 has ended: nothing will set the marker
                  {500, 3, 3, no, no},
              },
              "lone waitmc");
  e.playbackFrame(600);
  EXPECT_FALSE(e.state().isPlaying);
}

TEST(PlaybackTrace, SetmAgainstWaitmEndsWhenTheMarkerWasSetFirst) {
  Programs s;
  s.dialect = "siemens";
  s.k1 = movesOnLines({1, 3, 4});         // SETM(1) on line 2
  s.k2 = movesOnLines({1, 2, 3, 5, 6});   // WAITM(1,1,2) on line 4
  s.points = {marker(1, 2, 4, SyncSideType::Setm, SyncSideType::Waitm)};
  PlaybackEngine e;
  load(e, s);
  // The WAITM is entered as a barrier although its partner is a SETM. K1 sets the marker after one
  // move and K2 gets there after three, so K2 passes without waiting.
  EXPECT_EQ(e.syncMap().k2[0].type, SyncEntryType::Barrier);
  expectTrace(e, {{500, 3, 5, no, no}}, "setm/waitm");
  e.playbackFrame(600);
  e.playbackFrame(700);
  EXPECT_FALSE(e.state().isPlaying);
  EXPECT_FALSE(e.state().k2Waiting);
}

TEST(PlaybackTrace, LoopFromAToolReplaysFromItsFirstMove) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({1, 2, 3, 4});
  s.k1[2].toolCode = s.k1[3].toolCode = "T0202";
  PlaybackEngine e;
  load(e, s);
  // The loop start is the index of the first move with that tool, 2, so playing from there begins
  // with the tool's first move.
  e.setLoop(true, LoopBound{LoopBoundType::Tool, "T0202", std::nullopt}, LoopBound{LoopBoundType::End, {}, {}});
  EXPECT_EQ(e.state().fromStep, 2);
  expectTrace(e, {{400, 4, 0, no, no}}, "loop");
  // The frame after the end only goes back to step 2. It does not play a move as well, or the step
  // would be 3.
  e.playbackFrame(500);
  EXPECT_EQ(e.state().step, 2);
  EXPECT_TRUE(e.state().isPlaying);
}

TEST(PlaybackTrace, LoopFromAtOrAfterToStandsStill) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({1, 2, 3, 4});
  s.k1[3].toolCode = "T0202";
  PlaybackEngine e;
  load(e, s);
  // The range runs from step 3 back to step 0, so there is nothing to replay. Each frame leaves K1
  // at the loop start, and playback stays on instead of stopping.
  e.setLoop(true, LoopBound{LoopBoundType::Tool, "T0202", std::nullopt}, LoopBound{LoopBoundType::Start, {}, {}});
  e.startPlayback(0);
  for (int t = 100; t <= 500; t += 100) {
    e.playbackFrame(t);
    EXPECT_EQ(e.state().step, 3);
  }
  EXPECT_TRUE(e.state().isPlaying);
}

TEST(PlaybackTrace, PauseRestartsTheMoveInProgress) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({1, 2}, 1000);
  PlaybackEngine e;
  load(e, s);
  e.startPlayback(0);
  // Four frames of 100 ms give 0.4 of the 1000 ms move. A single frame at 400 would be cut to 200
  // ms and give 0.2.
  e.playbackFrame(100);
  e.playbackFrame(200);
  e.playbackFrame(300);
  e.playbackFrame(400);
  EXPECT_DOUBLE_EQ(e.progress(1), 0.4);
  e.pausePlayback();
  EXPECT_EQ(e.progress(1), 0);
  e.startPlayback(5000);
  // The move begins again, so progress is 0.1 and not 0.5, and the time spent paused does not
  // count.
  e.playbackFrame(5100);
  EXPECT_DOUBLE_EQ(e.progress(1), 0.1);
}

}  // namespace
}  // namespace velquor::playback::test
