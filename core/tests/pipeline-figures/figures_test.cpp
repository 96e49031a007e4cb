// The figures over the pipeline's held moves against the same figures over
// a JSON copy of the lists, the way the page hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline-figures/figures.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/setup-sheet/outputs.h"

using velquor::base::Json;
using velquor::interpreter::ChannelTransform;
using velquor::interpreter::MoveList;
using velquor::interpreter::movesFromJson;
using velquor::interpreter::movesToJson;

namespace velquor::pipeline_figures {
namespace {

using velquor::pipeline::PipelineInput;
using velquor::pipeline::PipelineResult;
using velquor::pipeline::ProgramPipeline;

using velquor::sync::SyncPoint;
using velquor::sync::syncPointsToJson;

// Runs sample two-channel programs through the pipeline and checks that figures taken straight
// from its held moves equal those from a reference route. For the single-program figures and the
// handover, the reference uses lists that went through JSON text; for the sliced pair it is each
// program priced in one go. Results are compared as dumped JSON, so a changed value or field order
// shows up. A pair has to be stepped until it reports done before its figures may be read.
struct Programs {
  const char* name;
  std::string k1;
  std::string k2;
  std::string dialect;
  bool toolChangeTime;
};

// The table is built on first use and shared by the tests as const; a test that needs more
// programs copies it first.
const std::vector<Programs>& programs() {
  static const std::vector<Programs> table = {
      {"turning cycles with sync codes",
       "%\nO1000 (SHAFT)\n#1=2.5\nT0101 (CNMG 120408 ROUGH)\nG50 S3000\nG96 S180 M3\nG0 X82 Z2\nM100\n"
       "G71 U2 R0.5\nG71 P100 Q200 U0.4 W0.1 F0.25\nN100 G0 X20\nN110 G1 Z0 F0.1\nN120 X30 Z-5\nN130 Z-30\n"
       "N140 G2 X40 Z-35 R5\nN150 G1 X60\nN200 X82\nG70 P100 Q200\nG28 U0 W0\nT0303 (THREAD)\nG97 S800\n"
       "G0 X32 Z5\nG76 P010060 Q50 R0.05\nG76 X27.4 Z-25 P1300 Q400 F2.0\nG0 X100 Z50\nG4 X#1\nM101\nM30\n",
       "T0505 (DRILL)\nG97 S1200\nG0 X0 Z5\nM100\nG1 Z-10 F0.1\nG4 P500\nG0 Z5\nM101\nT0606\nG0 X40 Z2\n"
       "G1 Z-20 F0.15\nM30\n",
       "fanuc", true},
      {"feeds per minute, arcs and a tool cancel",
       "T0202\nG98 G97 S2000\nG0 X60 Z3\nG1 X50 Z0 F300\nG3 X40 Z-5 R5\nG1 Z-25 F250\nG2 X60 Z-35 I10 K0\n"
       "G0 X100 Z50\nT0000\nT0404\nG99 G96 S150\nG0 X45 Z1\nG1 Z-15 F0.12\nG0 X100\nM30\n",
       "T0707\nG0 X30 Z2\nG1 Z-5 F0\nG1 X35 F0.2\nG0 X80 Z40\nM30\n", "fanuc", false},
      {"Siemens with marks and R parameters",
       "R1=40\nT1 D1\nG96 S200 LIMS=2500 M3\nG0 X=R1 Z2\nWAITM(1,1,2)\nG1 Z-20 F0.2\nG2 X50 Z-25 CR=5\nG0 X90 Z30\n"
       "T2 D1\nG97 S900\nG0 X30 Z2\nG1 Z-12 F0.1\nM30\n",
       "T3 D1\nG0 X20 Z2\nWAITM(1,1,2)\nG1 Z-8 F0.08\nG0 X60 Z20\nM30\n", "siemens", true},
      {"texts that need escaping",
       "O7 (\"QUOTED\" C:\\PATH)\nT0101 (\u00d850 \u00fcber)\nG0 X50 Z2\t(TAB)\nG1 Z-10 F0.2 S900\nG1 X60 ; \x01 mark\nM30\n",
       "T0202\nG0 X30 Z2\nG1 Z-4 F0.1 (\"Q\" C:\\P)\nM30\n", "fanuc", false},
  };
  return table;
}

// Going through the dumped text, not just the Json tree, puts each number through printing and
// parsing as well.
MoveList jsonCopy(const MoveList& moves) {
  const std::string text = movesToJson(moves).dump();
  return movesFromJson(Json::parse(text));
}

// The result comes back by reference, so each caller keeps its own pipeline in scope while it
// reads the moves. Optimize mode stays at its default here.
const PipelineResult& runFor(ProgramPipeline& p, const Programs& prog) {
  PipelineInput in;
  in.textK1 = prog.k1;
  in.textK2 = prog.k2;
  in.config.cncDialect = prog.dialect;
  in.config.toolChangeTimeEnabled = prog.toolChangeTime;
  return p.run(in);
}

TEST(PipelineFigures, ProgramSetupDataEqualsTheCopiesFigures) {
  for (const Programs& prog : programs()) {
    SCOPED_TRACE(prog.name);
    ProgramPipeline p;
    const PipelineResult& r = runFor(p, prog);
    // Two empty lists would give equal figures and prove nothing, so both channels must have
    // moves.
    ASSERT_FALSE(r.k1.moves->empty());
    ASSERT_FALSE(r.k2.moves->empty());
    for (const auto& [text, moves] : {std::pair{prog.k1, r.k1.moves}, std::pair{prog.k2, r.k2.moves}}) {
      // A lone program counts as the first channel: the copy's side passes an empty second text
      // and second list, and K2's program is checked the same way in its own turn.
      const auto held = setupsheet::setupSheetDataToJson(singleProgramData(text, *moves)).dump();
      const auto copy =
          setupsheet::setupSheetDataToJson(setupsheet::buildSetupSheetData(text, "", jsonCopy(*moves), {}, false, {}))
              .dump();
      EXPECT_EQ(held, copy);
    }
  }
}

// The optimise comparison's two programs priced in slices of every size
// equal each priced whole: the scan's state (the tool called, its limit, the
// spindle and feed modes, the coolant, the named tools' numbers) carries
// over from one slice to the next, and a description found by looking ahead
// or back reads past a slice's end.
TEST(PipelineFigures, ProgramPairInSlicesEqualsEachProgramWhole) {
  // A copy, so the programs added below stay out of the other tests.
  std::vector<Programs> table = programs();
  // The first tool's description stands two lines below its call, past a blank line, so with a
  // budget of 1 or 2 it lies outside the slice that holds the call.
  table.push_back({"descriptions ahead and behind, limits and coolant across lines",
                   "O2000\nT0101\n\n(ROUGH OD R0.8)\nG50 S2500\nG96 S200 M3\nM8\nG0 X50 Z2\nG1 Z-10 F0.2\nM9\n"
                   "G1 Z-12\nT0202 (CNMG120408)\nG97 S900 M4\nG0 X40 Z2\nG98 G1 Z-5 F120\nG2 X60 Z-15 R10\nM30\n",
                   "O2001\nT0303\nG50 S2800\nT0101\nG96 S180\nG0 X30 Z2\nG1 Z-4 F0.15\nM30\n", "fanuc", false});
  // The tool names include an empty one and "face", which differs from the group title "FACE" only
  // in case.
  table.push_back({"named tools and a group title",
                   "GROUP_BEGIN(0,\"FACE\",0,0)\nT=\"\"\nG0 X50 Z2\nG1 Z0 F0.2\nGROUP_END(0,0)\nT=\"FINISH R0.4\"\n"
                   "G1 Z-2\nT=\"face\"\nG1 Z-3\nM30\n",
                   "T=\"ROUGH\"\nG0 X50 Z2\nG1 Z-10 F0.2\nM30\n", "siemens", false});
  // No tool is called and the second program is empty, so the pair must also finish with nothing
  // to scan on one side.
  table.push_back({"a program without tools", "G0 X50 Z2\nG1 Z-10 F0.2\nM30\n", "", "fanuc", false});
  for (const Programs& prog : table) {
    ProgramPipeline p;
    PipelineInput in;
    in.textK1 = prog.k1;
    in.textK2 = prog.k2;
    in.config.cncDialect = prog.dialect;
    in.config.toolChangeTimeEnabled = prog.toolChangeTime;
    // K1 is the original program and K2 the optimized one, which is why whole[0] is held against
    // original() and whole[1] against optimized().
    in.optimizeMode = true;
    const PipelineResult& r = p.run(in);
    // The same dialect goes to the whole and the sliced pricing; otherwise a difference could come
    // from how tool calls are read.
    const setupsheet::ProgramDialect dialect{prog.dialect, {}};
    const std::string whole[2] = {
        setupsheet::setupSheetDataToJson(singleProgramData(prog.k1, *r.k1.moves, dialect)).dump(),
        setupsheet::setupSheetDataToJson(singleProgramData(prog.k2, *r.k2.moves, dialect)).dump()};
    const auto lineCount = [](const std::string& t) { return static_cast<int>(std::count(t.begin(), t.end(), '\n')); };
    // Budgets 1, 2 and 5 put the slice borders on different lines, while 4096 is more than any
    // program here has.
    for (const std::size_t budget : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(prog.name) + ", " + std::to_string(budget) + " lines a step");
      // The pair gets shared pointers to the texts and to the pipeline's own move lists. Each
      // budget needs a new pair because the scan runs to its end once.
      ProgramPairSetup pair({std::make_shared<const std::string>(prog.k1), r.k1.moves},
                            {std::make_shared<const std::string>(prog.k2), r.k2.moves}, dialect);
      // Asking for figures before the scan is done throws instead of giving partial ones.
      EXPECT_THROW(pair.original(), std::logic_error);
      // Starting at 1 counts the final call that returns true: three unfinished calls and a
      // finished one give 4. The limit of 10000 fails the test instead of letting it loop forever.
      int steps = 1;
      while (!pair.step(budget)) ASSERT_LT(++steps, 10000);
      // Another step after the end is harmless and still reports done.
      EXPECT_TRUE(pair.step(budget));
      EXPECT_EQ(setupsheet::setupSheetDataToJson(pair.original()).dump(), whole[0]);
      EXPECT_EQ(setupsheet::setupSheetDataToJson(pair.optimized()).dump(), whole[1]);
      // One line a step: no slice scanned more than its share.
      if (budget == 1 && !setupsheet::distinctTools(*r.k1.moves).empty()) {
        // The second table program has 15 lines in K1, so at one line a step it must take at least
        // 16 steps. Programs without tools are left out of this check.
        EXPECT_GT(steps, lineCount(prog.k1));
      }
    }
  }
}

TEST(PipelineFigures, HandoverReadsAsTheCopiedOne) {
  for (const Programs& prog : programs()) {
    for (const bool dual : {true, false}) {
      SCOPED_TRACE(std::string(prog.name) + (dual ? " two channels" : " one channel"));
      ProgramPipeline p;
      const PipelineResult& r = runFor(p, prog);
      HandoverFields f;
      f.rawK1 = prog.k1;
      // With one channel the second text is empty, though the pipeline still ran both programs.
      f.rawK2 = dual ? prog.k2 : "";
      f.isDual = dual;
      // Only K2 gets a transform of its own; K1 keeps the default, so swapped channels would show.
      f.k2t = {-1, -1, 120.5};
      f.syncPoints = dual ? r.syncPoints : std::vector<SyncPoint>{};
      f.isCostAnalysisMode = !dual;
      // The dialect is fixed whatever the program was run with, so that the G-code list number has
      // to appear in the text.
      f.dialect = {"mitsubishi", {false, 2}};
      // K2's moves are passed even for one channel. The writer must drop them itself, as the
      // expected handover has an empty list there.
      const std::string text = setupSheetHandoverText(f, *r.k1.moves, *r.k2.moves);

      // The reference is filled in field by field with copied moves, and both forms must lead to
      // the same sheet view.
      setupsheet::Handover h;
      h.rawK1 = f.rawK1;
      h.rawK2 = f.rawK2;
      h.movesK1 = jsonCopy(*r.k1.moves);
      h.movesK2 = dual ? jsonCopy(*r.k2.moves) : MoveList{};
      h.isDual = dual;
      h.k1t = f.k1t;
      h.k2t = f.k2t;
      h.syncPoints = f.syncPoints;
      h.isCostAnalysisMode = f.isCostAnalysisMode;
      h.dialect = f.dialect;
      EXPECT_EQ(setupsheet::sheetViewToJson(setupsheet::setupSheetView(text)).dump(),
                setupsheet::sheetViewToJson(setupsheet::setupSheetView(h)).dump());

      const Json j = Json::parse(text);
      // The keys are gathered in written order, so this checks their order as well as their
      // presence.
      std::vector<std::string> keys;
      for (const auto& [k, v] : j.items()) keys.push_back(k);
      EXPECT_EQ(keys, (std::vector<std::string>{"rawK1", "rawK2", "movesK1", "movesK2", "isDual", "k1t", "k2t",
                                                "syncPoints", "isOptimizeMode", "isCostAnalysisMode", "dialect",
                                                "mitsubishiGCodeList"}));
      // The dialect is one nested value in the fields but two separate top-level keys in the text.
      EXPECT_EQ(j["dialect"], "mitsubishi");
      EXPECT_EQ(j["mitsubishiGCodeList"], 2);
      // Every field of every move as the JSON writer has it.
      EXPECT_EQ(j["movesK1"], movesToJson(*r.k1.moves));
      EXPECT_EQ(j["movesK2"], dual ? movesToJson(*r.k2.moves) : Json::array());
      EXPECT_EQ(j["rawK1"], f.rawK1);
      EXPECT_EQ(j["syncPoints"], syncPointsToJson(f.syncPoints));
    }
  }
}

TEST(PipelineFigures, HandoverFieldsRefuseWrongTypes) {
  EXPECT_THROW(handoverFieldsFromJson(Json::array()), std::invalid_argument);
  EXPECT_THROW(handoverFieldsFromJson(Json{{"rawK1", 5}}), std::invalid_argument);
  EXPECT_THROW(handoverFieldsFromJson(Json{{"isDual", "yes"}}), std::invalid_argument);
  // A transform with only one of its fields is refused, whereas leaving out k1t altogether gives
  // the default one, as the empty object below shows.
  EXPECT_THROW(handoverFieldsFromJson(Json{{"k1t", Json{{"xSign", 1}}}}), std::invalid_argument);
  const HandoverFields f = handoverFieldsFromJson(Json::object());
  EXPECT_EQ(f.rawK1, "");
  EXPECT_FALSE(f.isDual);
  EXPECT_EQ(f.k1t, ChannelTransform{});
}

}  // namespace
}  // namespace velquor::pipeline_figures
