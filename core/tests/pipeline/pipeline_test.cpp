// The program pipeline: stage results per channel, what a change reruns, the
// Siemens spindle coupling and the sync points of the typed texts.
#include <gtest/gtest.h>

#include <string>

#include "velquor/pipeline/pipeline.h"

using velquor::base::Json;
using velquor::interpreter::Bounds;
using velquor::interpreter::ChannelMode;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::kTwoChannelMoveLimitWarning;
using velquor::view::combinedBounds;

namespace velquor::pipeline {
namespace {

using velquor::sync::SetmsEntry;
using velquor::sync::SyncRef;

using velquor::macro::MacroScope;
using velquor::macro::MacroValueMap;

PipelineInput twoChannels(std::string k1, std::string k2) {
  PipelineInput in;
  in.textK1 = std::move(k1);
  in.textK2 = std::move(k2);
  return in;
}

const char* kK1 = "T0101\nG0 X50 Z5\nG1 Z-20 F0.2 S1000\nM100\nG1 X60\nT0202\nG0 X70\nG1 Z-30";
const char* kK2 = "T0303\nG0 X40 Z5\nM100\nG1 Z-10 F0.1 S500";

TEST(ProgramPipeline, AChangeOfK1DoesNotReinterpretK2) {
  ProgramPipeline p;
  PipelineInput in = twoChannels(kK1, kK2);
  const PipelineResult& r = p.run(in);
  EXPECT_TRUE(r.twoChannel);
  EXPECT_FALSE(r.k1.moves->empty());
  EXPECT_FALSE(r.k2.moves->empty());
  ASSERT_EQ(r.syncPoints.size(), 1u);
  EXPECT_EQ(r.syncPoints[0].k1, (SyncRef{100, 4}));
  EXPECT_EQ(r.syncPoints[0].k2, (SyncRef{100, 3}));
  const auto gen1 = r.k1.generation, gen2 = r.k2.generation;
  const SharedMoves k2Moves = r.k2.moves;
  const SharedPathMoves k2View = r.k2.pathMoves;

  p.run(in);  // nothing changed: nothing reruns
  EXPECT_EQ(p.counters().interpretedK1, 1);
  EXPECT_EQ(p.counters().interpretedK2, 1);
  EXPECT_EQ(r.k1.generation, gen1);

  in.textK1 += "\nG1 X80";
  p.run(in);
  EXPECT_EQ(p.counters().interpretedK1, 2);
  EXPECT_EQ(p.counters().interpretedK2, 1);
  EXPECT_EQ(r.k1.generation, gen1 + 1);
  EXPECT_EQ(r.k2.generation, gen2);
  EXPECT_EQ(r.k2.moves, k2Moves);  // the very same list
  EXPECT_EQ(r.k2.pathMoves, k2View);
}

TEST(ProgramPipeline, GlobalMacroScopeCarriesK1ValuesIntoK2) {
  ProgramPipeline p;
  PipelineInput in = twoChannels("#1=10\nG0 X2 Z2\nG1 X#1", "G0 X2 Z2\nG1 X#1");
  const PipelineResult& r = p.run(in);
  ASSERT_EQ(r.k2.moves->size(), 1u);
  EXPECT_DOUBLE_EQ(r.k2.moves->front().to.x, 5);  // diameter 10
  EXPECT_EQ(r.k2.macroMap, (MacroValueMap{{1, 10}}));

  in.textK1 = "#1=20\nG0 X2 Z2\nG1 X#1";
  p.run(in);
  EXPECT_EQ(p.counters().interpretedK2, 2);  // its substituted text changed
  EXPECT_DOUBLE_EQ(r.k2.moves->front().to.x, 10);

  in.macroScope = MacroScope::Independent;
  p.run(in);
  EXPECT_TRUE(r.k2.macroMap.empty());
  EXPECT_TRUE(r.k2.moves->empty());  // X#1 unknown: no X word
}

TEST(ProgramPipeline, SiemensSpindleCouplingFollowsK1sHighestSpeed) {
  ProgramPipeline p;
  PipelineInput in = twoChannels("G0 X50 Z5\nG97 S1000\nG1 Z-20 F0.2",
                                 "G0 X40 Z5\nSETMS(1)\nG1 Z-10 F0.1\nSETMS(2)\nG1 Z-20\nSETMS()\nG1 Z-30");
  in.config.cncDialect = "siemens";
  const PipelineResult& r = p.run(in);
  ASSERT_EQ(r.k2.moves->size(), 3u);
  const MoveList& k2 = *r.k2.moves;
  EXPECT_EQ(k2[0].spindleRpm, 1000);
  EXPECT_DOUBLE_EQ(k2[0].durationMs, 60000 * 15 / (0.1 * 1000));
  EXPECT_NE(k2[1].spindleRpm, 1000);  // SETMS(2) leaves its moves alone
  EXPECT_NE(k2[2].spindleRpm, 1000);  // an empty SETMS() counts like none
  EXPECT_EQ(r.lastSpindle, std::nullopt);
  ASSERT_EQ(r.setmsEntries.size(), 3u);
  EXPECT_EQ(r.setmsEntries[0], (SetmsEntry{2, 1}));

  in.textK1 = "G0 X50 Z5\nG97 S2000\nG1 Z-20 F0.2";
  p.run(in);
  EXPECT_EQ(p.counters().interpretedK2, 1);  // only the coupling is redone
  EXPECT_EQ(p.counters().coupledK2, 2);
  EXPECT_EQ((*r.k2.moves)[0].spindleRpm, 2000);

  in.optimizeMode = true;  // no coupling and no pairing in optimise mode
  p.run(in);
  EXPECT_NE((*r.k2.moves)[0].spindleRpm, 2000);
  EXPECT_TRUE(r.setmsEntries.empty());

  in.optimizeMode = false;  // coupled again from the list kept in the final one
  in.config.toolChangeTimeEnabled = true;
  p.run(in);
  EXPECT_EQ((*r.k2.moves)[0].spindleRpm, 2000);
  EXPECT_EQ(r.k2.moves->size(), 3u);
  EXPECT_EQ(p.counters().interpretedK2, 1);
}

TEST(ProgramPipeline, ToolChangeDwellsOnlyWhenEnabled) {
  ProgramPipeline p;
  PipelineInput in = twoChannels(kK1, "");
  const PipelineResult& r = p.run(in);
  const std::size_t plain = r.k1.moves->size();
  in.config.toolChangeTimeEnabled = true;
  in.config.toolChangeTimeSeconds = 2.5;
  p.run(in);
  EXPECT_EQ(p.counters().interpretedK1, 1);
  ASSERT_EQ(r.k1.moves->size(), plain + 1);
  int dwells = 0;
  for (const Move& m : *r.k1.moves) dwells += m.isToolChangeDwell.value_or(false) ? 1 : 0;
  EXPECT_EQ(dwells, 1);
  ASSERT_EQ(r.k1.tools.size(), 2u);
  EXPECT_EQ(r.k1.tools[1].code, "T0202");
  in.config.toolChangeTimeSeconds = 0;  // off again: the interpreted list comes back
  p.run(in);
  EXPECT_EQ(r.k1.moves->size(), plain);
  EXPECT_EQ(p.counters().interpretedK1, 1);
}

TEST(ProgramPipeline, OneChannelModeLeavesK2AndTheSyncPointsEmpty) {
  ProgramPipeline p;
  PipelineInput in = twoChannels(kK1, kK2);
  in.config.mode = ChannelMode::OneChannel;
  const PipelineResult& r = p.run(in);
  EXPECT_FALSE(r.twoChannel);
  EXPECT_TRUE(r.k2.moves->empty());
  EXPECT_TRUE(r.syncPoints.empty());
  EXPECT_EQ(p.counters().interpretedK2, 0);
  in.config.mode = ChannelMode::TwoChannel;
  p.run(in);
  EXPECT_FALSE(r.k2.moves->empty());
  in.config.cncDialect = "okuma";  // no second channel on this control
  p.run(in);
  EXPECT_FALSE(r.twoChannel);
  EXPECT_TRUE(r.k2.moves->empty());
}

TEST(ProgramPipeline, BothChannelsAtTheMoveCapAreKeptAtTheTwoChannelCap) {
  // Two channels of the full cap did not fit the module's memory: K2 came
  // back without moves and without a word. Each channel stops at the
  // two-channel cap (here a small one) with its warning, whole or in slices.
  std::string text = "G0 X0 Z1\nG1 W-1\n";
  for (int i = 0; i < 100; ++i) text += "W-1\n";
  PipelineInput in = twoChannels(text, text);
  in.twoChannelMoveCap = 40;
  ProgramPipeline whole, sliced;
  const PipelineResult& r = whole.run(in);
  sliced.begin(in);
  while (!sliced.step(7)) {
  }
  for (const PipelineResult* res : {&r, &sliced.result()}) {
    for (const PipelineChannel* c : {&res->k1, &res->k2}) {
      ASSERT_EQ(c->moves->size(), 41u);
      EXPECT_EQ(c->moves->back().warning, std::string(kTwoChannelMoveLimitWarning));
    }
  }
  // One channel keeps the full cap.
  in.config.mode = ChannelMode::OneChannel;
  EXPECT_EQ(whole.run(in).k1.moves->size(), 101u);
}

TEST(CombinedBounds, CoversBothChannelsAsDrawn) {
  const Bounds k1{0, 20, -50, 0}, k2{0, 10, -30, 5};
  const Bounds b = combinedBounds(k1, {1, 1, 0}, k2, {-1, -1, 150});
  EXPECT_EQ(b, (Bounds{-10, 20, -50, 180}));
  EXPECT_EQ(combinedBounds(k1, {1, 1, 0}, std::nullopt, {-1, -1, 150}), k1);
}

TEST(PipelineJson, InputAndSummary) {
  const Json in = Json::parse(R"({"textK1":"G0 X2 Z2\nG1 X10","textK2":"","config":{"mode":"1-channel"},
    "macroScope":"independent","userValuesK1":{"3":1.5}})");
  const PipelineInput pin = pipelineInputFromJson(in);
  EXPECT_EQ(pin.config.mode, ChannelMode::OneChannel);
  EXPECT_EQ(pin.macroScope, MacroScope::Independent);
  EXPECT_EQ(pin.userValuesK1, (MacroValueMap{{3, 1.5}}));
  ProgramPipeline p;
  const Json s = pipelineSummaryToJson(p.run(pin));
  EXPECT_EQ(s["k1"]["moveCount"], 1);
  EXPECT_EQ(s["k1"]["macroMap"].dump(), R"({"3":1.5})");
  EXPECT_TRUE(s["syncPoints"].empty());
}

}  // namespace
}  // namespace velquor::pipeline
