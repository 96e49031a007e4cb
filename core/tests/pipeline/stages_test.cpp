// Each stage of the pipeline alone: an edit that reaches one stage's inputs
// (and the ones after it) must leave a held pipeline with the result a fresh
// one makes of the edited input, whole and in slices, and again once the edit
// is taken back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pipeline/same_result.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/pipeline.h"

using velquor::base::Json;
using velquor::interpreter::ChannelMode;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::ZDirection;
using velquor::interpreter::moveToJson;

namespace velquor::pipeline {
namespace {

using velquor::macro::MacroScope;

const char* kFanucK1 = R"(%
O2000
#1=2.5
#2=-30
T0101
G97 S1200 M3
G0 X82 Z2
M100
G1 X40 Z0 F0.2
G1 X[#1*10] Z#2
IF [#1 GT 2] THEN #3=4
G2 X50 Z-40 R5
M101
G28 U0 W0
T0202
G0 X60 Z-20
G1 X55 Z-45 F0.1
G0 X100 Z50
M30
)";

const char* kFanucK2 = R"(T0505
G0 X40 Z5
M100
G1 Z-10 F0.1 S500
G1 X#1
M101
G0 X60 Z20
M30
)";

const char* kSiemensK1 = R"(R1=10
T1 D1
G0 X50 Z2 S1500
G1 X=R1 Z-5 F0.2
WAITM(1,1,2)
G1 X60 Z-30 S2200
M30
)";

const char* kSiemensK2 = R"(SETMS(1)
T2 D1
G0 X30 Z2
WAITM(1,1,2)
G1 Z-5 F0.1 S900
SETMS(2)
G1 X35 Z-10
M30
)";

PipelineInput fanuc() {
  PipelineInput in;
  in.textK1 = kFanucK1;
  in.textK2 = kFanucK2;
  in.config.mode = ChannelMode::TwoChannel;
  in.config.toolChangeTimeEnabled = true;
  return in;
}

// A K1 of 600 moves that has no line of kFanucK1.
std::string longK1() {
  std::string text = "G99 T0303\n";
  for (int i = 0; i < 200; ++i) text += "G0 X70 Z" + std::to_string(3 + i % 7) + "\nG1 X30 Z-2 F0.3\nG3 X36 Z-8 R6\n";
  return text + "M30\n";
}

PipelineInput fanucLong() {
  PipelineInput in = fanuc();
  in.textK1 = longK1();
  return in;
}

PipelineInput fanucIndependent() {
  PipelineInput in = fanuc();
  in.macroScope = MacroScope::Independent;
  return in;
}

PipelineInput siemens() {
  PipelineInput in;
  in.textK1 = kSiemensK1;
  in.textK2 = kSiemensK2;
  in.config.mode = ChannelMode::TwoChannel;
  in.config.cncDialect = "siemens";
  in.config.toolChangeTimeEnabled = true;
  return in;
}

void replaceIn(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Runs `in` on `p` whole (budget 0) or in steps of `budget`.
const PipelineResult& runOn(ProgramPipeline& p, const PipelineInput& in, std::size_t budget) {
  if (budget == 0) return p.run(in);
  p.begin(in);
  for (int steps = 0; !p.step(budget); ++steps) {
    if (steps > 1'000'000) ADD_FAILURE() << "the run does not end";
  }
  return p.result();
}

// Whether two results are the same to the last move (an edit of the table
// must reach the result, or it shows nothing).
bool sameOutcome(const PipelineResult& a, const PipelineResult& b) {
  auto movesOf = [](const MoveList& moves) {
    Json j = Json::array();
    for (const Move& m : moves) j.push_back(moveToJson(m));
    return j;
  };
  return pipelineSummaryToJson(a) == pipelineSummaryToJson(b) && movesOf(*a.k1.moves) == movesOf(*b.k1.moves) &&
         movesOf(*a.k2.moves) == movesOf(*b.k2.moves);
}

struct StageEdit {
  const char* stage;  // the first stage the edit reaches
  const char* name;
  PipelineInput (*input)();
  std::function<void(PipelineInput&)> edit;
};

TEST(PipelineStages, HeldRunAfterAnEditEqualsAFreshRun) {
  const std::vector<StageEdit> cases = {
      // Text changes: a line without a '#' (the macro stages keep what they
      // hold), a line with one, K2 alone, and the R parameters of the panel.
      {"texts", "line without a macro", fanuc, [](PipelineInput& in) { replaceIn(in.textK1, "G0 X60 Z-20", "G0 X61 Z-20"); }},
      {"texts", "macro assignment", fanuc, [](PipelineInput& in) { replaceIn(in.textK1, "#2=-30", "#2=-32"); }},
      {"texts", "K2 only", fanuc, [](PipelineInput& in) { replaceIn(in.textK2, "G1 Z-10", "G1 Z-12"); }},
      {"texts", "R parameter", siemens, [](PipelineInput& in) { replaceIn(in.textK1, "R1=10", "R1=12"); }},
      // A dropped file: no line of the old text stays, the interpreter's run
      // never meets the old one and makes more moves than the old list has
      // room for.
      {"texts", "whole new text", fanuc,
       [](PipelineInput& in) { in.textK1 = longK1(); }},
      // And back: the short list is made in the long one's room, and the
      // long one grows again in that room.
      {"texts", "whole new short text", fanucLong, [](PipelineInput& in) { in.textK1 = kFanucK1; }},
      // Macro texts: values from outside the texts and the scope between them.
      {"macros", "user value", fanuc, [](PipelineInput& in) { in.userValuesK1[1] = 3.5; }},
      {"macros", "K2 user value", fanucIndependent, [](PipelineInput& in) { in.userValuesK2[1] = 45; }},
      {"macros", "independent scope", fanuc, [](PipelineInput& in) { in.macroScope = MacroScope::Independent; }},
      {"macros", "conditional", fanuc, [](PipelineInput& in) { replaceIn(in.textK1, "GT 2", "GT 3"); }},
      // Interpretation: what the interpreter takes besides the text.
      {"interpretation", "rapid rate", fanuc, [](PipelineInput& in) { in.config.rapidFeedRate = 9000; }},
      {"interpretation", "reference points", fanuc, [](PipelineInput& in) { in.config.useRefPoints = true; }},
      {"interpretation", "dialect", fanuc, [](PipelineInput& in) { in.config.cncDialect = "haas"; }},
      {"interpretation", "one channel", fanuc, [](PipelineInput& in) { in.config.mode = ChannelMode::OneChannel; }},
      {"interpretation", "K2 emptied", fanuc, [](PipelineInput& in) { in.textK2.clear(); }},
      // Final lists: the dwell of a tool change, the spindle coupling of K2.
      {"finals", "tool-change time", fanuc, [](PipelineInput& in) { in.config.toolChangeTimeSeconds = 5; }},
      {"finals", "no tool-change time", fanuc, [](PipelineInput& in) { in.config.toolChangeTimeEnabled = false; }},
      {"finals", "SETMS spindle", siemens, [](PipelineInput& in) { replaceIn(in.textK2, "SETMS(1)", "SETMS()"); }},
      {"finals", "K1 top speed", siemens, [](PipelineInput& in) { replaceIn(in.textK1, "S2200", "S2600"); }},
      {"finals", "optimise mode", siemens, [](PipelineInput& in) { in.optimizeMode = true; }},
      // Sync points: the range of the wait codes, a wait code, a Siemens wait.
      {"sync", "sync range", fanuc, [](PipelineInput& in) { in.config.syncRange = {100, 100}; }},
      {"sync", "wait code", fanuc, [](PipelineInput& in) { replaceIn(in.textK2, "M101", "M102"); }},
      {"sync", "Siemens wait", siemens, [](PipelineInput& in) { replaceIn(in.textK2, "WAITM(1,1,2)", "WAITM(2,1,2)"); }},
      // Publication: only the fit box changes with the drawing directions.
      {"publication", "K2 direction", fanuc, [](PipelineInput& in) { in.config.k2.zDirection = ZDirection::Mirrored; }},
      {"publication", "K2 offset", fanuc, [](PipelineInput& in) { in.config.k2.zOffset = 120; }},
  };
  for (const StageEdit& c : cases) {
    for (const std::size_t budget : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      const std::string what = std::string(c.stage) + ": " + c.name + " in steps of " + std::to_string(budget);
      const PipelineInput before = c.input();
      PipelineInput after = before;
      c.edit(after);
      if (::testing::Test::HasFailure()) return;
      ProgramPipeline held;
      runOn(held, before, budget);
      ProgramPipeline fresh;
      const PipelineResult& want = fresh.run(after);
      ProgramPipeline freshBefore;
      EXPECT_FALSE(sameOutcome(want, freshBefore.run(before))) << what << ": the edit changes nothing";
      expectSameResult(runOn(held, after, budget), want, what);
      expectSameResult(runOn(held, before, budget), freshBefore.result(), what + ", taken back");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace velquor::pipeline
