// The transport's operations: steps, seeks, jumps and what they do to waits.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"

namespace velquor::playback::test {
namespace {

using velquor::sync::SyncSideType;

// Both ends are included. At speed 1 each 100 ms frame is worth one default move, so `from` should
// lie 100 ms after the start of playback or the previous frame.
void playFrames(PlaybackEngine& e, double from, double to) {
  for (double t = from; t <= to; t += 100) e.playbackFrame(t);
}

// K1: 2 moves, M100 on line 3, 2 moves. K2: 4 moves, M100 on line 5, 1 move.
Programs barrierPrograms() {
  Programs s;
  s.k1 = movesOnLines({1, 2, 4, 5});
  s.k2 = movesOnLines({1, 2, 3, 4, 6});
  s.points = {paired(100, 3, 5)};
  return s;
}

TEST(PlaybackSteps, StepOntoWaiteWaitsForTheOtherChannelsEnd) {
  Programs s;
  s.dialect = "siemens";
  s.text1 = "G1 X1\nWAITE(2)\nG1 X2\n";
  s.k1 = movesOnLines({1, 3});
  s.k2 = movesOnLines({1, 2, 3});
  PlaybackEngine e;
  load(e, s);
  e.stepChannel(1, +1, StepUnit::Moves, 3);
  EXPECT_EQ(e.state().step, 0);
  EXPECT_EQ(e.state().k1WaiteFor, 2);
  EXPECT_FALSE(e.state().k1Waiting);  // not a code wait: nothing could ever meet it

  // The frame releases it once K2 has ended, and K1 goes on.
  e.startPlayback(0);
  // K2 finishes its three moves at 300 ms, and the frame at 400 ms finds it at its end and drops
  // the wait.
  playFrames(e, 100, 400);
  EXPECT_EQ(e.state().step2, 3);
  EXPECT_FALSE(e.state().k1WaiteFor);
  playFrames(e, 500, 600);
  EXPECT_EQ(e.state().step, 2);
}

TEST(PlaybackSteps, StepOntoWaitePassesWhenTheOtherChannelHasEnded) {
  Programs s;
  s.dialect = "siemens";
  s.text1 = "G1 X1\nWAITE(2)\nG1 X2\n";
  s.k1 = movesOnLines({1, 3});
  s.k2 = movesOnLines({1, 2});
  PlaybackEngine e;
  load(e, s);
  e.stepChannel(1, +1, StepUnit::Moves, 3);
  ASSERT_EQ(e.state().k1WaiteFor, 2);
  // Puts K2 at its end, step 2 of 2, so the same step that was held before now goes through and
  // selects move 0.
  e.setSteps(0, 2);
  e.stepChannel(1, +1, StepUnit::Moves, 3);
  EXPECT_EQ(e.state().step, 1);
  EXPECT_FALSE(e.state().k1WaiteFor);
  EXPECT_EQ(e.channel(1).selected, 0);
}

Programs setmPrograms() {
  // K1: SETM(1) after 3 moves; K2: WAITMC(1) after 1 move.
  Programs s;
  s.dialect = "siemens";
  s.k1 = movesOnLines({1, 2, 3, 5, 6});
  s.k2 = movesOnLines({1, 3, 4});
  s.points = {marker(1, 4, 2, SyncSideType::Setm, SyncSideType::Waitmc)};
  return s;
}

TEST(PlaybackSteps, JumpingBackForgetsMarkersK1HasNotSetAgain) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each way of jumping fits in
    // the table.
    void (*jump)(PlaybackEngine&);
  };
  const Case cases[] = {
      {"to the start", [](PlaybackEngine& e) { e.setSteps(0, 0); }},
      {"seek", [](PlaybackEngine& e) { e.seekBoth(0); }},
      {"steps back", [](PlaybackEngine& e) { e.stepBoth(-5, -5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackEngine e;
    load(e, setmPrograms());
    e.startPlayback(0);
    playFrames(e, 100, 800);
    ASSERT_EQ(e.state().setmFired, std::vector<int>{1});
    e.pausePlayback();
    c.jump(e);
    EXPECT_TRUE(e.state().setmFired.empty());
    // Restarting at 1000 makes the frame at 1100 worth one move. K2 is then held at its WAITMC,
    // and K1 sets the marker again with its third move at 1300.
    e.startPlayback(1000);
    e.playbackFrame(1100);
    EXPECT_EQ(e.state().k2Waiting, 1);  // K2 waits again for the marker
    playFrames(e, 1200, 1400);
    EXPECT_FALSE(e.state().k2Waiting);
  }
}

// Forgetting a marker depends on where K1 lands, not on K2 going back: step 4 is past the SETM at
// step 3, so K2 may pass its WAITMC on a new run.
TEST(PlaybackSteps, AMarkerStaysSetWhileK1StandsPastIt) {
  PlaybackEngine e;
  load(e, setmPrograms());
  e.startPlayback(0);
  playFrames(e, 100, 800);
  e.pausePlayback();
  e.setSteps(4, 0);  // K1 still past its SETM (step 3)
  EXPECT_EQ(e.state().setmFired, std::vector<int>{1});
}

TEST(PlaybackSteps, StepBackClearsAWaitSoTheBarrierIsMetAgain) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.startPlayback(0);
  playFrames(e, 100, 300);
  ASSERT_EQ(e.state().k1Waiting, 100);
  ASSERT_EQ(e.state().step, 1);
  e.pausePlayback();
  // K1 goes from 1 to 0 and K2 from 3 to 2. Two frames later both finish the move before the
  // barrier in the same frame, so they pass it together and neither waits.
  e.stepBoth(-1, -1);
  EXPECT_FALSE(e.state().k1Waiting);
  e.startPlayback(1000);
  playFrames(e, 1100, 1200);
  EXPECT_EQ(e.state().lastSyncStep1, 2);
  EXPECT_EQ(e.state().lastSyncStep2, 4);
  EXPECT_EQ(e.state().step, 2);
  EXPECT_EQ(e.state().step2, 4);
}

TEST(PlaybackSteps, StepOneChannelOntoAWaitedCodeReleasesBoth) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  // K2 plays up to its barrier while K1 stays at step 1.
  e.stepChannel(1, +1, StepUnit::Moves, 5);
  for (int i = 0; i < 3; ++i) e.stepChannel(2, +1, StepUnit::Moves, 6);
  ASSERT_EQ(e.state().step2, 3);
  // The fourth step would take K2 to its barrier at step 4, so it stays at 3 and the wait is
  // recorded instead.
  e.stepChannel(2, +1, StepUnit::Moves, 6);
  EXPECT_EQ(e.state().step2, 3);
  EXPECT_EQ(e.state().k2Waiting, 100);
  e.stepChannel(2, +1, StepUnit::Moves, 6);  // waiting: nothing happens
  EXPECT_EQ(e.state().step2, 3);
  // K1 arrives at the code K2 is waiting for. This one call also completes K2's held step, from 3
  // to 4, though it names channel 1.
  e.stepChannel(1, +1, StepUnit::Moves, 5);
  EXPECT_FALSE(e.state().k1Waiting);
  EXPECT_FALSE(e.state().k2Waiting);
  EXPECT_EQ(e.state().step, 2);
  EXPECT_EQ(e.state().step2, 4);
  EXPECT_EQ(e.state().lastSyncStep1, 2);
  EXPECT_EQ(e.state().lastSyncStep2, 4);
  EXPECT_EQ(e.channel(2).selected, 3);
  EXPECT_EQ(e.channel(2).activeLine, 4);
}

TEST(PlaybackSteps, StepBackOneChannelPausesAndForgetsWaits) {
  PlaybackEngine e;
  load(e, setmPrograms());
  e.startPlayback(0);
  playFrames(e, 100, 400);
  // Stepping one channel back clears the markers even though K1 still stands at step 4, past its
  // SETM. Setting both steps at once keeps such a marker.
  e.stepChannel(2, -1, StepUnit::Moves, 4);
  EXPECT_FALSE(e.state().isPlaying);
  EXPECT_TRUE(e.state().setmFired.empty());
  EXPECT_EQ(e.state().lastSyncStep1, 0);
  EXPECT_EQ(e.state().lastSyncStep2, 0);
}

TEST(PlaybackSteps, StepByLinesFollowsTheLastMoveAtOrBeforeTheLine) {
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({2, 4, 4, 7});
  PlaybackEngine e;
  load(e, s);
  struct Case {
    int direction;
    int line;
    int step;
  };
  const Case cases[] = {
      {+1, 2, 1}, {+1, 3, 1}, {+1, 4, 3}, {+1, 5, 3}, {+1, 6, 3}, {+1, 7, 4}, {+1, 7, 4},  // 7 lines
      {-1, 6, 3}, {-1, 5, 3}, {-1, 4, 3}, {-1, 3, 1}, {-1, 2, 1}, {-1, 1, 1}, {-1, 1, 1},
  };
  for (const Case& c : cases) {
    e.stepChannel(1, c.direction, StepUnit::Lines, 7);
    EXPECT_EQ(e.channel(1).activeLine, c.line);
    EXPECT_EQ(e.state().step, c.step) << "line " << c.line;
  }
}

TEST(PlaybackSteps, JumpToSyncPointTakesBothEntries) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.jumpToSyncPoint("G0 X10");        // no code
  e.jumpToSyncPoint("M30");           // outside the sync range
  e.jumpToSyncPoint("COMMENT M 101"); // no such point
  EXPECT_EQ(e.state().step, 0);
  // Lower case, a space before the number, a block number and a trailing comment are accepted. The
  // steps become those of the sync map, 2 and 4, while the active lines are the code's own lines,
  // 3 and 5.
  e.jumpToSyncPoint("N20 m 100 ; sync");
  EXPECT_EQ(e.state().step, 2);
  EXPECT_EQ(e.state().step2, 4);
  EXPECT_EQ(e.channel(1).activeLine, 3);
  EXPECT_EQ(e.channel(2).activeLine, 5);
  EXPECT_EQ(e.channel(1).selected, 1);
  EXPECT_EQ(e.channel(2).selected, 3);
  EXPECT_FALSE(e.channel(1).info);  // the move information stays as it was
}

TEST(PlaybackSteps, SelectSyncRowMovesLinesAndSelectionsOnly) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.stepBoth(1, 1);
  // The selections are the first moves past the code, indexes 2 and 4. A jump to the same point
  // selects the moves before it, 1 and 3, and changes the steps too.
  e.selectSyncRow(paired(100, 3, 5));
  EXPECT_EQ(e.state().step, 1);
  EXPECT_EQ(e.state().step2, 1);
  EXPECT_EQ(e.channel(1).activeLine, 3);
  EXPECT_EQ(e.channel(1).selected, 2);
  EXPECT_EQ(e.channel(2).selected, 4);
}

TEST(PlaybackSteps, ResetSeekAndSetStepsClampAndClear) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.startPlayback(0);
  playFrames(e, 100, 300);
  // One target serves both channels, clamped to each channel's own move count: 4 for K1 and 5 for
  // K2.
  e.seekBoth(99);
  EXPECT_FALSE(e.state().isPlaying);
  EXPECT_EQ(e.state().step, 4);
  EXPECT_EQ(e.state().step2, 5);
  e.setSteps(-3, 2);
  EXPECT_EQ(e.state().step, 0);
  // After a reset the last sync step is -1, while stepping a single channel back leaves 0.
  e.resetPlayback();
  EXPECT_EQ(e.state().step2, 0);
  EXPECT_EQ(e.state().lastSyncStep1, -1);
  EXPECT_EQ(e.channel(1).activeLine, 1);
  EXPECT_EQ(e.channel(2).activeLine, 1);
  EXPECT_FALSE(e.channel(1).selected);
  EXPECT_FALSE(e.channel(1).lineMemory);
}

TEST(PlaybackSteps, StepBothShowsTheMovesOrClearsTheSelection) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.stepBoth(2, 1);
  EXPECT_EQ(e.channel(1).selected, 1);
  ASSERT_TRUE(e.channel(1).info);
  EXPECT_EQ(e.channel(1).info->lineNumber, 2);
  EXPECT_EQ(e.channel(1).info->toolColor, "#00E5FF");
  EXPECT_EQ(e.channel(2).info->toolColor, "#FF6D00");
  // Clamped to step 0 there is no completed move to select, but the last move information stays on
  // show.
  e.stepBoth(-5, 0);
  EXPECT_FALSE(e.channel(1).selected);
  EXPECT_TRUE(e.channel(1).info);
}

TEST(PlaybackInputs, NewMovesKeepTheStepOrTheRememberedLine) {
  PlaybackEngine e;
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({1, 2, 3, 4, 5});
  load(e, s);

  e.stepBoth(3, 0);  // move on line 3 remembered
  e.setMoves(1, movesOnLines({1, 2, 9, 10}));
  EXPECT_EQ(e.state().step, 3);  // in range: the step stays and the memory follows
  EXPECT_EQ(e.channel(1).lineMemory, 9);
  EXPECT_EQ(e.channel(1).selected, 2);

  e.setMoves(1, movesOnLines({4, 8, 12}));  // step 3 in range again
  EXPECT_EQ(e.channel(1).lineMemory, 12);

  e.selectLine(1, 12);
  e.setMoves(1, movesOnLines({1, 11}));  // step 3 out of range: last line below 12
  EXPECT_EQ(e.state().step, 2);
  EXPECT_EQ(e.channel(1).activeLine, 11);

  e.setMoves(1, {});  // a program that does not read: the line is kept
  EXPECT_EQ(e.state().step, 0);
  EXPECT_FALSE(e.channel(1).activeLine);
  EXPECT_EQ(e.channel(1).lineMemory, 12);
  e.setMoves(1, movesOnLines({5, 11, 13}));
  EXPECT_EQ(e.state().step, 2);
  EXPECT_EQ(e.channel(1).selected, 1);

  e.resetPlayback();
  e.setMoves(1, movesOnLines({5}));  // step 0, nothing remembered
  EXPECT_EQ(e.state().step, 0);
  EXPECT_FALSE(e.channel(1).selected);
  EXPECT_FALSE(e.channel(1).info);
  EXPECT_EQ(e.channel(1).activeLine, 1);
}

TEST(PlaybackInputs, LineClickAndFindingJump) {
  PlaybackEngine e;
  Programs s;
  s.twoChannel = false;
  s.k1 = movesOnLines({2, 4, 4, 7});
  load(e, s);
  e.selectLine(1, 4);
  EXPECT_EQ(e.state().step, 2);  // the first move of the line
  e.selectLine(1, 6);
  EXPECT_EQ(e.state().step, 3);  // the last move before it
  e.showLine(1, 7);
  EXPECT_EQ(e.channel(1).selected, 3);
  EXPECT_EQ(e.state().step, 3);  // a finding's line leaves the steps alone
}

TEST(PlaybackInputs, AMapBuiltWhilePlayingWaitsForTheStop) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.startPlayback(0);
  // The empty source would clear the map at once if playback were stopped. While playing, the old
  // entry stays until the pause.
  e.setSyncSource({}, "", "");
  EXPECT_EQ(e.syncMap().k1.size(), 1u);
  e.pausePlayback();
  EXPECT_TRUE(e.syncMap().k1.empty());
}

TEST(PlaybackInputs, SpeedMustBePositive) {
  PlaybackEngine e;
  EXPECT_THROW(e.setSpeed(0), std::invalid_argument);
  // Ordered comparisons with NaN are false, so a plain test for speed <= 0 would let it through.
  EXPECT_THROW(e.setSpeed(std::nan("")), std::invalid_argument);
  e.setSpeed(0.25);
  EXPECT_EQ(e.state().speed, 0.25);
}

TEST(PlaybackRecord, FrameRecordMarksWhatChanged) {
  PlaybackEngine e;
  load(e, barrierPrograms());
  e.startPlayback(0);
  EXPECT_TRUE(static_cast<int>(e.frameRecord()[kSlotChanged]) & kChangedPlaying);
  // Half of a 100 ms move: only the progress has changed, and the wait slot holds NaN because no
  // code is awaited.
  e.playbackFrame(50);
  const FrameRecord& r = e.frameRecord();
  EXPECT_EQ(static_cast<int>(r[kSlotChanged]), kChangedProgress);
  EXPECT_DOUBLE_EQ(r[kSlotProgress1], 0.5);
  EXPECT_EQ(r[kSlotRepaint], 1);
  EXPECT_TRUE(std::isnan(r[kSlotWait1]));
  e.playbackFrame(100);
  // K1 finishes its second move and is held before M100, which sets the waits bit.
  e.playbackFrame(200);
  const int mask = static_cast<int>(e.frameRecord()[kSlotChanged]);
  EXPECT_TRUE(mask & kChangedWaits);
  EXPECT_EQ(e.frameRecord()[kSlotWait1], 100);
  EXPECT_EQ(e.frameRecord()[kSlotProgress1], 0);  // a code wait shows no progress
  EXPECT_EQ(e.frameRecord()[kSlotLine1], 3);  // the line of the wait code
  e.playbackFrame(300);
  // The bit marks a change, not a state: K1 still waits at 300 ms, since K2 reaches its barrier at
  // 400 ms.
  EXPECT_EQ(static_cast<int>(e.frameRecord()[kSlotChanged]) & kChangedWaits, 0);
}

}  // namespace
}  // namespace velquor::playback::test
