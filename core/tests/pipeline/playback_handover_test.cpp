// Playback handed the pipeline's final moves with what the pipeline gathered
// of them plays, waits and publishes exactly as an engine that reads a copy
// of the moves on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "velquor/pipeline/pipeline.h"
#include "velquor/playback/playback.h"

using velquor::interpreter::ChannelMode;

namespace velquor::pipeline {
namespace {

using namespace velquor::playback;

// Jumps that run lines 7 and 8 before going back to lines 4 and 5, before
// the first sync code; K2 meets both codes.
const char* kK1 = R"(T0101
G0 X50 Z2
GOTO 30
N20 G1 W-1 F0.2
G1 U-0.5
GOTO 40
N30 G1 X48 F0.2
GOTO 20
N40 G1 W-1
M100
G1 X60 Z-10
M101
G0 X80 Z5
G1 Z-20
M30)";
const char* kK2 = R"(T0303
G0 X40 Z5
G1 Z-2 F0.1
M100
G1 Z-10 F0.1 S500
G1 X30
M101
G1 Z-15
M30)";

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void expectSame(PlaybackEngine& shared, PlaybackEngine& own, const PipelineResult& r, const std::string& what) {
  for (int s = 0; s < kFrameSlotCount; ++s) {
    ASSERT_TRUE(sameNumber(shared.frameRecord()[static_cast<std::size_t>(s)], own.frameRecord()[static_cast<std::size_t>(s)]))
        << what << ": slot " << s;
  }
  ASSERT_EQ(shared.syncMap(), own.syncMap()) << what;
  ASSERT_EQ(publishedToJson(shared).dump(), publishedToJson(own).dump()) << what;
  // Against the figures taken from the lists alone.
  const PlaybackState& st = shared.state();
  ASSERT_EQ(shared.syncDistance(1), syncPathLength(*r.k1.moves, st.lastSyncStep1, st.step)) << what;
  ASSERT_EQ(shared.syncDistance(2), syncPathLength(*r.k2.moves, st.lastSyncStep2, st.step2)) << what;
}

SyncMap mapFromLists(const PipelineResult& r, const std::string& t1, const std::string& t2) {
  SyncMapInput in;
  in.twoChannel = true;
  in.points = &r.syncPoints;
  in.k1 = r.k1.moves.get();
  in.k2 = r.k2.moves.get();
  in.textK1 = t1;
  in.textK2 = t2;
  return buildSyncMap(in);
}

TEST(PlaybackHandover, PipelineDigestPlaysAsTheEnginesOwn) {
  PipelineInput in;
  in.textK1 = kK1;
  in.textK2 = kK2;
  in.config.mode = ChannelMode::TwoChannel;
  in.config.enableGoto = true;
  ProgramPipeline p;
  const PipelineResult& r = p.run(in);
  ASSERT_EQ(r.syncPoints.size(), 2u);
  ASSERT_GT(r.k1.digest->lastLineDrop, 0u);  // the loop went back

  PlaybackConfig config;
  config.twoChannel = true;
  PlaybackEngine shared, own;
  auto handOver = [&] {
    for (int c : {1, 2}) {
      const PipelineChannel& pc = c == 1 ? r.k1 : r.k2;
      shared.setSharedMoves(c, pc.moves, pc.digest);
      own.setMoves(c, *pc.moves);
    }
    shared.setSyncSource(r.syncPoints, in.textK1, in.textK2);
    own.setSyncSource(r.syncPoints, in.textK1, in.textK2);
  };
  for (PlaybackEngine* e : {&shared, &own}) e->setConfig(config);
  handOver();
  expectSame(shared, own, r, "load");
  EXPECT_EQ(shared.syncMap(), mapFromLists(r, in.textK1, in.textK2));

  bool waited = false;
  for (PlaybackEngine* e : {&shared, &own}) {
    e->setSpeed(20);
    e->startPlayback(0);
  }
  for (int f = 1; f <= 600 && shared.state().isPlaying; ++f) {
    for (PlaybackEngine* e : {&shared, &own}) e->playbackFrame(f * 40.0);
    waited = waited || shared.state().k1Waiting || shared.state().k2Waiting;
    expectSame(shared, own, r, "frame " + std::to_string(f));
  }
  EXPECT_TRUE(waited);
  EXPECT_FALSE(shared.state().isPlaying);

  // A remembered line brings the step back on the new list: lines inside and
  // before the loop, lines without moves, lines past the end.
  for (int line = 1; line <= 16; ++line) {
    const std::string what = "line " + std::to_string(line);
    for (PlaybackEngine* e : {&shared, &own}) {
      e->setMoves(1, {});
      e->selectLine(1, line);
    }
    handOver();
    expectSame(shared, own, r, what);
    PlaybackEngine direct;
    direct.setMoves(1, *r.k1.moves);
    direct.selectLine(1, line);
    EXPECT_EQ(shared.channel(1).selected, direct.channel(1).selected) << what;
  }

  // An edit that ends the program earlier: the step lies past the new list.
  for (PlaybackEngine* e : {&shared, &own}) e->selectLine(1, 14);
  const std::size_t cut = in.textK1.find("G0 X80 Z5\n");
  ASSERT_NE(cut, std::string::npos);
  in.textK1.erase(cut, std::string("G0 X80 Z5\nG1 Z-20\n").size());
  p.run(in);
  handOver();
  expectSame(shared, own, r, "after the edit");
  EXPECT_EQ(shared.syncMap(), mapFromLists(r, in.textK1, in.textK2));
}

}  // namespace
}  // namespace velquor::pipeline
