// Move information, its texts, path lengths, the sync map and loop options.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"

using velquor::interpreter::FeedMode;
using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;
using velquor::interpreter::SpindleMode;

namespace velquor::playback::test {
namespace {

using velquor::sync::SyncPoint;
using velquor::sync::SyncSideType;

// Sets just the feed and its mode. The other fields keep their defaults, so the expected text
// depends on these two alone.
MoveInfo infoWith(std::optional<double> feed, std::optional<FeedMode> mode) {
  MoveInfo i;
  i.feedRate = feed;
  i.feedMode = mode;
  return i;
}

TEST(MoveInfoText, Feed) {
  struct Case {
    MoveInfo info;
    std::optional<std::string> text;
  };
  // The half matters here: 150.5 is exact in binary and a conversion that rounds halves to even
  // would print 150, so F151 asks for rounding up. A zero feed gives no text, the same as a
  // missing one, rather than F0.000.
  const Case cases[] = {
      {infoWith(150.4, FeedMode::PerMin), "F150 mm/min"},
      {infoWith(150.5, FeedMode::PerMin), "F151 mm/min"},
      {infoWith(0.2, FeedMode::PerRev), "F0.200 mm/rev"},
      {infoWith(0.15, std::nullopt), "F0.150 mm/rev"},  // no mode reads per revolution
      {infoWith(0, FeedMode::PerRev), std::nullopt},
      {infoWith(std::nullopt, FeedMode::PerMin), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFeed(c.info), c.text);
}

TEST(MoveInfoText, CuttingSpeed) {
  MoveInfo css;
  css.spindleMode = SpindleMode::G96;
  css.cssSpeed = 180;
  css.spindleRpm = 1146.4;
  // In MoveInfo x is already a diameter, so 50 is shown as Ø50.0 without doubling.
  css.x = 50;
  EXPECT_EQ(formatCuttingSpeed(css), "Vc 180 m/min (programmed) → ~1146 RPM @ Ø50.0");
  // Without a spindle speed the RPM and diameter part is dropped and the programmed speed stands
  // alone, instead of a text ending in ~0 RPM.
  css.spindleRpm = 0;
  EXPECT_EQ(formatCuttingSpeed(css), "Vc 180 m/min (programmed)");

  Move m;
  m.type = MoveType::G1;
  // A Move holds its end point as a radius: x = 25 becomes Ø50.0, and the surface speed is π · 50
  // mm · 1000 RPM / 1000 = 157.08 m/min.
  m.to = {25, -10};
  m.spindleRpm = 1000;
  m.spindleMode = SpindleMode::G97;
  const MoveInfo fromRpm = moveInfo(m, kToolPaletteK1Dark);
  ASSERT_TRUE(fromRpm.surfaceSpeed);
  EXPECT_NEAR(*fromRpm.surfaceSpeed, 157.08, 0.01);
  EXPECT_EQ(formatCuttingSpeed(fromRpm), "Vc 157 m/min @ Ø50.0");
  m.spindleRpm = 0;
  EXPECT_EQ(formatCuttingSpeed(moveInfo(m, kToolPaletteK1Dark)), std::nullopt);
}

TEST(MoveInfoRecord, TypeDiameterColourAndLength) {
  // A quarter circle about the origin. Its length must come from the sweep, 10 · π/2 = 15.708, and
  // not from the chord, which is 14.142.
  Move arc;
  arc.type = MoveType::G3;
  arc.from = {10, 0};
  arc.to = {0, -10};
  arc.center = LathePoint{0, 0};
  arc.radius = 10;
  arc.toolIndex = 9;
  arc.lineNumber = 7;
  MoveInfo i = moveInfo(arc, kToolPaletteK2Dark);
  EXPECT_EQ(i.type, "Arc CCW");
  EXPECT_EQ(i.toolColor, "#FF4081");  // index 9 mod 8
  EXPECT_NEAR(i.length, 15.708, 0.001);  // a quarter turn of radius 10
  EXPECT_EQ(i.x, 0);
  EXPECT_EQ(i.z, -10);

  arc.to = arc.from;  // a closed circle sweeps nothing
  EXPECT_EQ(moveInfo(arc, kToolPaletteK1Dark).length, 0);

  Move ref;
  ref.type = MoveType::G28;
  ref.from = {0, 0};
  // The length is measured in radius coordinates, √(3² + 4²) = 5, while the reported x is the
  // diameter 6. Measuring after doubling x would give 7.211.
  ref.to = {3, 4};
  // A negative index has to be caught before the modulo that picks a palette colour: in C++ -1 % 8
  // is -1, which is no valid entry.
  ref.toolIndex = -1;
  i = moveInfo(ref, kToolPaletteK1Dark);
  EXPECT_EQ(i.type, "G28");
  EXPECT_EQ(i.x, 6);
  EXPECT_EQ(i.length, 5);
  EXPECT_EQ(i.toolColor, std::string(kToolCancelColor));

  const std::pair<MoveType, const char*> names[] = {
      {MoveType::G0, "Rapid"}, {MoveType::G1, "Feed"}, {MoveType::G2, "Arc CW"}, {MoveType::G4, "Dwell"}};
  for (auto [t, name] : names) {
    Move m;
    m.type = t;
    EXPECT_EQ(moveInfo(m, kToolPaletteK1Dark).type, name);
  }
}

TEST(SyncPathLength, SumsFromTheSyncStepAndStaysExactWhilePlaying) {
  MoveList moves = movesOnLines({1, 2, 3, 4});
  // Gives the moves lengths of about 0.1, 0.2, 0.3 and 0.4. The end step is exclusive, so steps -1
  // to 2 sum moves 0 and 1. A start below 0 and an end past the list are clamped, and a range that
  // runs backwards gives 0.
  for (std::size_t i = 0; i < moves.size(); ++i) moves[i].to.z = moves[i].from.z - 0.1 * static_cast<double>(i + 1);
  EXPECT_DOUBLE_EQ(syncPathLength(moves, -1, 2), 0.1 + 0.2);
  EXPECT_DOUBLE_EQ(syncPathLength(moves, 3, 99), 0.4);
  EXPECT_EQ(syncPathLength(moves, 3, 1), 0);
  // The running sum equals the full sum bit for bit, whatever the order of calls.
  SyncDistance d(moves);
  // The calls extend a sum, change its start, go back to an earlier start and ask for an empty
  // range, so a cached sum that is not restarted when the start changes would show up.
  const std::pair<int, int> calls[] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 4}, {-1, 3}, {2, 2}, {0, 4}};
  // EXPECT_EQ allows no rounding difference. Lengths such as 0.1 are inexact, so the running sum
  // has to add them in the same order from the same start, not subtract one sum from another.
  for (auto [from, to] : calls) EXPECT_EQ(d.get(from, to), syncPathLength(moves, from, to));
}

TEST(SyncMapBuild, EntriesInOrderWithTheirSteps) {
  Programs s;
  s.dialect = "siemens";
  s.k1 = movesOnLines({1, 3, 4, 6});
  s.k2 = movesOnLines({1, 2, 3, 5});
  s.text1 = "G1\nWAITM(2,1,2)\nG1\nG1\nSETM(5)\nG1\nN10 waite ( 2 )\n";
  s.text2 = "G1\nG1\nG1\nWAITMC(5,1,2)\nG1\nWAITM(2,1,2)\n";
  s.points = {marker(2, 2, 6, SyncSideType::Waitm, SyncSideType::Waitm),
              marker(5, 5, 4, SyncSideType::Setm, SyncSideType::Waitmc)};
  PlaybackEngine e;
  load(e, s);
  const SyncMap& m = e.syncMap();
  ASSERT_EQ(m.k1.size(), 3u);
  EXPECT_EQ(m.k1[0], (SyncMapEntry{2, 1, SyncEntryType::Barrier, 2, std::nullopt}));
  EXPECT_EQ(m.k1[1], (SyncMapEntry{5, 3, SyncEntryType::Setm, 5, std::nullopt}));
  EXPECT_EQ(m.k1[2], (SyncMapEntry{2, 4, SyncEntryType::Waite, 7, 2}));  // past the last move
  ASSERT_EQ(m.k2.size(), 2u);
  EXPECT_EQ(m.k2[0], (SyncMapEntry{2, 4, SyncEntryType::Barrier, 6, std::nullopt}));
  EXPECT_EQ(m.k2[1], (SyncMapEntry{5, 3, SyncEntryType::Waitmc, 4, std::nullopt}));

  s.dialect = "fanuc";  // WAITE only exists on Siemens controls
  load(e, s);
  EXPECT_EQ(e.syncMap().k1.size(), 2u);
  s.twoChannel = false;
  load(e, s);
  EXPECT_TRUE(e.syncMap().k1.empty());
  EXPECT_TRUE(e.syncMap().k2.empty());
}

TEST(SyncMapBuild, BarriersFollowLineOrder) {
  // Points come sorted by code; K2 meets them in its own line order.
  Programs s;
  s.k1 = movesOnLines({1, 2, 4, 5, 10});
  s.k2 = movesOnLines({1, 2, 3, 5, 6, 8});
  s.points = {paired(100, 3, 7), paired(101, 9, 4)};
  PlaybackEngine e;
  load(e, s);
  const SyncMap& m = e.syncMap();
  EXPECT_EQ(m.k2[0].mCode, 101);
  EXPECT_EQ(m.k2[0].stepIdx, 3);
  EXPECT_EQ(m.k2[1].mCode, 100);
  EXPECT_EQ(m.k2[1].stepIdx, 5);
  EXPECT_EQ(m.k1[0].stepIdx, 2);
  EXPECT_EQ(m.k1[1].stepIdx, 4);
}

TEST(SyncMapBuild, StepsOfLinesAMoveListRevisits) {
  // A program flow loop runs lines 3..5 twice: a code's step is still that
  // of the first move at or past its line.
  const MoveList loop = movesOnLines({1, 3, 4, 5, 3, 4, 5, 2, 9, 7});
  for (int line = 0; line <= 11; ++line) {
    SCOPED_TRACE(line);
    Programs s;
    s.k1 = loop;
    s.k2 = loop;
    s.points = {paired(100, line, line)};
    PlaybackEngine e;
    load(e, s);
    const int expected = std::max(1, firstMoveAtLine(line, loop));
    ASSERT_EQ(e.syncMap().k1.size(), 1u);
    EXPECT_EQ(e.syncMap().k1[0].stepIdx, expected);
    EXPECT_EQ(e.syncMap().k2[0].stepIdx, expected);
  }
}

TEST(LoopOptions, ListsAndIds) {
  // The cancel code T0000 and the empty code offer no option, and T0101 is listed once though two
  // moves use it.
  MoveList k1 = movesOnLines({1, 2, 3, 4, 5});
  k1[0].toolCode = "T0000";
  k1[1].toolCode = "T0101";
  k1[2].toolCode = "";
  k1[3].toolCode = "T0202";
  k1[4].toolCode = "T0101";
  std::vector<std::string> ids;
  for (const LoopOption& o : loopOptions(false, false, {}, k1)) ids.push_back(o.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"start:", "tool:T0101", "tool:T0202", "end:"}));

  MoveList cancelOnly = movesOnLines({1});
  cancelOnly[0].toolCode = "T0000";
  EXPECT_EQ(loopOptions(false, false, {}, cancelOnly).size(), 2u);

  // With two channels the sync points take the place of the tools, leaving start, one sync point
  // and end. The second argument picks the label: WAITM(5) or M5.
  const std::vector<SyncPoint> points = {paired(5, 2, 3)};
  const auto siemens = loopOptions(true, true, points, k1);
  ASSERT_EQ(siemens.size(), 3u);
  EXPECT_EQ(siemens[0].labelKey, "loopStart");
  EXPECT_EQ(siemens[1].label, "WAITM(5)");
  EXPECT_EQ(siemens[1].id, "sync:5");
  EXPECT_EQ(loopOptions(true, false, points, k1)[1].label, "M5");

  EXPECT_EQ(parseLoopOptionId("sync:5"), (LoopBound{LoopBoundType::Sync, {}, 5}));
  // Only the first colon separates type from value, so a tool code may contain one itself.
  EXPECT_EQ(parseLoopOptionId("tool:T01:02"), (LoopBound{LoopBoundType::Tool, "T01:02", std::nullopt}));
  EXPECT_EQ(parseLoopOptionId("end:"), (LoopBound{LoopBoundType::End, {}, std::nullopt}));
  EXPECT_EQ(parseLoopOptionId("sync:x").mCode, std::nullopt);
}

TEST(LoopOptions, BoundSteps) {
  const MoveList k1 = movesOnLines({1, 2, 4, 5});
  const MoveList k2 = movesOnLines({1, 2, 3, 6});
  const std::vector<SyncPoint> points = {paired(100, 3, 5)};
  const LoopBound sync{LoopBoundType::Sync, {}, 100};
  EXPECT_EQ(loopBoundStep(sync, k1, false, points), 2);
  EXPECT_EQ(loopBoundStep(sync, k2, true, points), 3);
  EXPECT_EQ(loopBoundStep(LoopBound{LoopBoundType::Sync, {}, 7}, k1, false, points), 0);
  EXPECT_EQ(loopBoundStep(LoopBound{LoopBoundType::End, {}, {}}, k2, true, points), 4);
  EXPECT_EQ(loopBoundStep(LoopBound{LoopBoundType::Tool, "T9", {}}, k1, false, points), 0);
}

}  // namespace
}  // namespace velquor::playback::test
