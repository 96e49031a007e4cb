// Tool-change dwells, step durations and the cycle time model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "velquor/sync/cycle_time.h"
#include "velquor/sync/timing.h"

using velquor::interpreter::FeedMode;
using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;

namespace velquor::sync {
namespace {

Move feed(double x0, double z0, double x1, double z1, std::string tool = "T1", int line = 1) {
  Move m;
  m.type = MoveType::G1;
  m.from = {x0, z0};
  m.to = {x1, z1};
  m.toolCode = std::move(tool);
  m.lineNumber = line;
  return m;
}

Move ofType(MoveType t, std::string tool, int line = 1) {
  Move m = feed(0, 0, 0, -10, std::move(tool), line);
  m.type = t;
  return m;
}

// Sets dwellMs and durationMs alike and puts the end on the start, so the move has a time but no
// length. The tool is T1 until a test overwrites it.
Move dwell(double ms, int line = 1) {
  Move m = ofType(MoveType::G4, "T1", line);
  m.to = m.from;
  m.dwellMs = ms;
  m.durationMs = ms;
  return m;
}

// "T1 T1 [T2] T2": codes in order, inserted dwells in brackets.
std::string codes(const MoveList& moves) {
  std::string s;
  for (const auto& m : moves) {
    if (!s.empty()) s += " ";
    s += m.isToolChangeDwell ? "[" + m.toolCode + "]" : m.toolCode;
  }
  return s;
}

TEST(InsertToolChangeDwells, BeforeEachNewToolButNotBeforeReferenceLegsOrDwells) {
  MoveList in{feed(0, 0, 0, -1, "T1", 1), feed(0, -1, 0, -2, "T1", 2), feed(5, 3, 5, -2, "T2", 4),
              feed(5, -2, 6, -2, "T2", 5)};
  in[2].feedRate = 0.3;
  in[2].spindleRpm = 800;
  const MoveList out = insertToolChangeDwells(in, 5000);
  EXPECT_EQ(codes(out), "T1 T1 [T2] T2 T2");
  const Move& d = out[2];
  EXPECT_EQ(d.type, MoveType::G4);
  EXPECT_EQ(d.from, (LathePoint{5, 3}));
  EXPECT_EQ(d.to, (LathePoint{5, 3}));
  EXPECT_EQ(d.lineNumber, 4);
  EXPECT_EQ(d.rawLine, "; [TCT 5s]");
  EXPECT_EQ(d.dwellMs, 5000);
  EXPECT_EQ(d.durationMs, 5000);
  EXPECT_EQ(d.feedRate, 0.3);
  EXPECT_EQ(d.spindleRpm, 800);
  EXPECT_FALSE(d.spindleMode);

  EXPECT_EQ(insertToolChangeDwells(in, 2500)[2].rawLine, "; [TCT 2.5s]");
  // A new tool is one that differs from the code just before, not one unseen so far: T1 at the end
  // gets a dwell again, while the very first move gets none.
  EXPECT_EQ(codes(insertToolChangeDwells({feed(0, 0, 1, 1, "T1"), feed(0, 0, 1, 1, "T2"), feed(0, 0, 1, 1, "T2"),
                                          feed(0, 0, 1, 1, "T3"), feed(0, 0, 1, 1, "T1")},
                                         1000)),
            "T1 [T2] T2 T2 [T3] T3 [T1] T1");
  // The reference leg carries the new code, so the tool's feed moves after it
  // get none either.
  EXPECT_EQ(codes(insertToolChangeDwells({feed(0, 0, 1, 1, "T1"), ofType(MoveType::G28, "T2"), feed(0, 0, 1, 1, "T2")}, 1000)),
            "T1 T2 T2");
  EXPECT_EQ(codes(insertToolChangeDwells({feed(0, 0, 1, 1, "T1"), ofType(MoveType::G4, "T2"), feed(0, 0, 1, 1, "T3")}, 1000)),
            "T1 T2 [T3] T3");
}

TEST(InsertToolChangeDwells, NoTimeGivesTheSameListBack) {
  MoveList in{feed(0, 0, 1, 1, "T1"), feed(0, 0, 1, 1, "T2")};
  // Noted before the move: moving a vector hands its buffer on, so an equal address afterwards
  // shows that the elements were neither copied nor rebuilt.
  const Move* data = in.data();
  MoveList out = insertToolChangeDwells(std::move(in), 0);
  EXPECT_EQ(out.data(), data);  // moved through, not copied
  EXPECT_EQ(insertToolChangeDwells(out, -1000).size(), 2u);
}

TEST(StepDurationMs, Table) {
  // At 15000 mm/min 10 mm take 10 / 15000 min = 40 ms; the 0.5 mm below would take 2 ms and is
  // raised to 5.
  Move rapid10 = feed(0, 0, 0, -10);
  rapid10.type = MoveType::G0;
  Move rapidShort = feed(0, 0, 0, -0.5);
  rapidShort.type = MoveType::G0;
  // 0.2 mm/rev at 1000 rev/min is 200 mm/min, so 10 mm take 3 s. With the speed at 0 in the copy
  // below, 1 rev/min gives 0.2 mm/min, which is raised to 1 mm/min: 10 min or 600000 ms.
  Move feed200 = feed(0, 0, 0, -10);
  feed200.feedRate = 0.2;
  feed200.spindleRpm = 1000;
  Move stopped = feed200;
  stopped.spindleRpm = 0;
  Move perMin = feed(0, 0, 0, -10);
  perMin.feedMode = FeedMode::PerMin;
  Move circle = feed(10, 0, 10, 0);
  circle.type = MoveType::G2;
  circle.center = LathePoint{0, 0};
  circle.radius = 10;
  circle.feedRate = 0.2;
  circle.spindleRpm = 1000;
  Move timed = feed200;
  timed.durationMs = 1234;
  Move negativeDwell = dwell(-1000);
  // Built with ofType() instead of dwell(), as dwell() would fill in the times whose absence is
  // tested.
  Move bareDwell = ofType(MoveType::G4, "T1");
  struct Case {
    const char* name;
    Move m;
    double ms;
  } cases[] = {
      {"10 mm rapid at 15000 mm/min", rapid10, 40},
      {"short rapid takes the 5 ms minimum", rapidShort, 5},
      {"10 mm at 0.2 mm/rev and 1000 rev/min", feed200, 3000},
      {"a stopped spindle counts as 1 rev/min and 1 mm/min", stopped, 600000},
      {"per minute without a feed reads 300 mm/min", perMin, 2000},
      {"full circle of sweep 0 is the 10 ms minimum", circle, 10},
      {"the interpreter's own duration wins", timed, 1234},
      {"a dwell without a time is 1000 ms", bareDwell, 1000},
      {"a negative dwell takes no time", negativeDwell, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(stepDurationMs({c.m}, 0, 15000), c.ms) << c.name;
  }
  EXPECT_EQ(stepDurationMs({rapid10}, 1), 100);
  EXPECT_EQ(stepDurationMs({rapid10}, -1), 100);
}

TEST(CycleTime, MoveTimesAndLengths) {
  const TimingSettings s = timeDefaults;
  Move f = feed(0, 0, 0, -10);
  f.feedRate = 0.2;
  f.spindleRpm = 500;
  // moveTime counts in minutes: 0.2 * 500 = 100 mm/min, and 10 mm at that feed take 0.1.
  EXPECT_DOUBLE_EQ(moveTime(f, s), 0.1);
  f.spindleRpm = 0;
  // A stopped spindle counts as 1 rev/min here too, but the resulting 0.2 mm/min is not raised to
  // 1 as in stepDurationMs, hence 50 min instead of 10.
  EXPECT_DOUBLE_EQ(moveTime(f, s), 50);
  f.feedRate = 0;
  EXPECT_DOUBLE_EQ(moveTime(f, s), 0.01);
  Move r = feed(0, 0, 0, -150);
  r.type = MoveType::G0;
  EXPECT_DOUBLE_EQ(moveTime(r, s), 0.01);
  EXPECT_EQ(moveTime(ofType(MoveType::G28, "T1"), s), 0);
  Move quarter = feed(0, 10, 10, 0);
  quarter.type = MoveType::G3;
  quarter.center = LathePoint{0, 0};
  quarter.radius = 10;
  // A quarter turn of radius 10 is 10 * pi / 2 = 15.708; the straight chord would be 14.142. Once
  // the centre is gone the length is 0, although the radius is still set.
  EXPECT_NEAR(moveLength(quarter), 15.708, 5e-4);
  quarter.center.reset();
  EXPECT_EQ(moveLength(quarter), 0);
}

TEST(CycleTime, ChannelStatsSplitsTimesAndCountsToolChanges) {
  Move before = feed(0, 0, 0, -10, "T0000");
  before.type = MoveType::G0;
  Move cut = feed(0, 0, 0, -10, "T1");
  cut.feedMode = FeedMode::PerMin;
  cut.feedRate = 100;
  Move tc = dwell(1000);
  tc.isToolChangeDwell = true;
  tc.toolCode = "T2";
  MoveList moves{before, cut, tc, feed(0, 0, 0, 0, "T2"), dwell(3000), dwell(-1000), ofType(MoveType::G28, "T2")};
  // The T1 that dwell() fills in would read as a change back to T1 in the middle of the T2 moves,
  // so the dwells are relabelled to leave two changes.
  for (auto& m : moves) {
    if (m.type == MoveType::G4) m.toolCode = "T2";
  }
  const ChannelStats st = channelStats(moves, timeDefaults);
  EXPECT_DOUBLE_EQ(st.timeG0, 10.0 / 15000);
  EXPECT_DOUBLE_EQ(st.timeCutting, 0.1);
  EXPECT_DOUBLE_EQ(st.timeToolChange, 1.0 / 60);
  EXPECT_DOUBLE_EQ(st.timeDwell, 0.05);  // the negative dwell counts 0
  EXPECT_DOUBLE_EQ(st.timeTotal, st.timeG0 + st.timeCutting + st.timeDwell + st.timeToolChange);
  EXPECT_DOUBLE_EQ(st.distanceG0, 10);
  EXPECT_DOUBLE_EQ(st.distanceCutting, 10);
  EXPECT_EQ(st.blockCount, 7);
  EXPECT_EQ(st.toolChanges, 2);  // T0000 -> T1 -> T2
  EXPECT_EQ(channelStats({}, timeDefaults), ChannelStats{});
  EXPECT_EQ(moveTime(dwell(-1000), timeDefaults), 0);
}

TEST(CycleTime, TimePerToolAndUpToLine) {
  Move a = dwell(60000, 3);
  a.toolCode = "T2";
  MoveList moves{dwell(60000, 5), a, dwell(120000, 1), dwell(-60000, 2)};
  const auto per = timePerTool(moves, timeDefaults);
  ASSERT_EQ(per.size(), 2u);
  EXPECT_EQ(per[0].first, "T1");
  EXPECT_DOUBLE_EQ(per[0].second, 3);
  EXPECT_EQ(per[1].first, "T2");
  EXPECT_EQ(timeUpToLine(moves, 3, timeDefaults), 3);  // lines 1..3 wherever they stand
  EXPECT_EQ(timeUpToLine(moves, 0, timeDefaults), 0);
}

// A channel whose lines 1..n each take the given minutes as a dwell.
MoveList channel(std::initializer_list<double> minutesPerLine) {
  MoveList m;
  int line = 1;
  // A 0 still adds a move, so its line exists and a sync point can name it.
  for (double t : minutesPerLine) m.push_back(dwell(t * 60000, line++));
  return m;
}

SyncPoint paired(int code, int l1, int l2) { return {code, SyncRef{code, l1}, SyncRef{code, l2}, SyncStatus::Paired}; }

TEST(ProgramStats, SynchronisedTotal) {
  // K1: 2 min up to its sync line 2, 3 min after; K2: 4 min, then 1 min.
  const MoveList k1 = channel({2, 0, 3});
  const MoveList k2 = channel({4, 0, 1});
  const std::vector<SyncPoint> shared{paired(100, 2, 2)};
  // At the barrier the faster channel waits: max(2, 4) + max(3, 1) = 7. Without a shared point, as
  // in the two checks below, the longer channel counts: max(5, 5) = 5.
  EXPECT_DOUBLE_EQ(programStats(k1, k2, timeDefaults, &shared).combined.timeTotal, 7);
  const std::vector<SyncPoint> oneSided{{101, SyncRef{101, 2}, std::nullopt, SyncStatus::K1Only}};
  EXPECT_DOUBLE_EQ(programStats(k1, k2, timeDefaults, &oneSided).combined.timeTotal, 5);
  EXPECT_DOUBLE_EQ(programStats(k1, k2, timeDefaults).combined.timeTotal, 5);
  // Two barriers, given out of line order: 2|4, then 1|0, then 2|3 -> 4 + 1 + 3.
  const MoveList a = channel({2, 1, 2});
  const MoveList b = channel({4, 0, 3});
  const std::vector<SyncPoint> two{paired(101, 2, 2), paired(100, 1, 1)};
  const ProgramStats ps = programStats(a, b, timeDefaults, &two);
  EXPECT_DOUBLE_EQ(ps.combined.timeTotal, 8);
  // Dwell time and blocks are summed over both channels, (2 + 1 + 2) + (4 + 0 + 3) = 12, whereas
  // timeTotal is elapsed time.
  EXPECT_DOUBLE_EQ(ps.combined.timeDwell, 12);
  EXPECT_EQ(ps.combined.blockCount, 6);
}

TEST(ProgramStats, SparseLineNumbersGiveTheSameTotal) {
  MoveList k1 = channel({2, 0, 3});
  MoveList k2 = channel({4, 0, 1});
  // Lines become 1000000, 2000000 and 3000000 with their order and times unchanged, so the total
  // must depend on the order of the numbers, not on their being consecutive.
  for (auto& m : k1) m.lineNumber *= 1000000;
  for (auto& m : k2) m.lineNumber *= 1000000;
  const std::vector<SyncPoint> shared{paired(100, 2000000, 2000000)};
  EXPECT_DOUBLE_EQ(programStats(k1, k2, timeDefaults, &shared).combined.timeTotal, 7);
}

TEST(FormatMinutes, Table) {
  // 59.9999 min are 59 min 59.994 s; the tenths round up to 60.0 and carry through to a full hour,
  // while 59.999 min end in 59.94 s and stay below. Negative, NaN and infinite values read as
  // zero.
  const std::pair<double, const char*> cases[] = {
      {0, "0:00.0"},         {1.5, "1:30.0"},       {0.01, "0:00.6"},       {59.999, "59:59.9"},
      {59.9999, "1:00:00.0"}, {61, "1:01:00.0"},     {-1, "0:00.0"},         {NAN, "0:00.0"},
      {INFINITY, "0:00.0"},  {125.5, "2:05:30.0"},  {0.1675, "0:10.1"},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(formatMinutes(minutes), text) << minutes;
}

TEST(CuttingSpeed, NoneForMissingOrNonPositiveValues) {
  // pi * 50 mm * 1000 rev/min / 1000 = 157.08 m/min.
  EXPECT_NEAR(*cuttingSpeed(50, 1000), 157.08, 5e-3);
  EXPECT_FALSE(cuttingSpeed(50, 0));
  EXPECT_FALSE(cuttingSpeed(std::nullopt, 1000));
  EXPECT_FALSE(cuttingSpeed(INFINITY, 1000));
}

}  // namespace
}  // namespace velquor::sync
