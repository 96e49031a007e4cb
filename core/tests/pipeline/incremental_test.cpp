// Re-interpretation from the change: after every edit the held pipeline's
// result must equal a fresh pipeline's on the same input, move for move.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "velquor/base/lines.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/playback/move_digest.h"
#include "pipeline/same_result.h"

using velquor::base::splitLines;
using velquor::interpreter::ChannelMode;
using velquor::interpreter::IncrementalInterpreter;
using velquor::interpreter::InterpretSettings;
using velquor::interpreter::MoveList;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::supportsTwoChannels;

namespace velquor::pipeline {
namespace {

using velquor::macro::MacroScope;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view l : splitLines(text)) out.emplace_back(l);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s += '\n';
    s += lines[i];
  }
  return s;
}

// A turned part: stock removal over a numbered contour, finishing, a thread,
// a simple cycle in force over several lines, a groove, macros and sync codes.
const char* kTurning = R"(%
O1000
#1=2.5
#2=-30
T0101
G50 S3000
G96 S180 M3
G0 X82 Z2
M100
G71 U2 R0.5
G71 P100 Q200 U0.4 W0.1 F0.25
N100 G0 X20
N110 G1 Z0 F0.1
N120 X30 Z-5
N130 Z#2
N140 G2 X40 Z-35 R5
N150 G1 X60
N160 Z-60
N200 X82
G70 P100 Q200
G28 U0 W0
T0202
G97 S800
G0 X65 Z-20
G90 X58 Z-40 F0.2
X56
X54
G80
G0 X70 Z5
M101
T0303
G0 X32 Z5
G76 P010060 Q50 R0.05
G76 X27.4 Z-25 P1300 Q400 F2.0
G0 X100 Z50
G4 X#1
T0404
G0 X65 Z-45
G75 R0.5
G75 X50 Z-50 P2000 Q3000 F0.08
G0 X100 Z100
M30
)";

const char* kTurningK2 = R"(T0505
G0 X40 Z5
M100
G1 Z-10 F0.1 S500
G1 X45
M101
G0 X60 Z20
M30
)";

// A loop followed with program flow on.
const char* kLoop = R"(T0101
G0 X50 Z2
#5=0
N10 G1 W-1 F0.2
G1 U-0.5
#5=#5+1
IF [#5 LT 4] GOTO 10
G0 X80 Z5
G1 X40 R2
G1 Z-20
M30
)";

// The kind of long program the workspace meets: moves, arcs, macro
// expressions, comments, sync codes and tool changes.
std::string generated(int lines, int seed) {
  std::vector<std::string> out{"%", "O100" + std::to_string(seed), "#1=2.5", "T0101", "G0 X80 Z5", "G97 S1200"};
  int tool = 1;
  for (int i = 0; static_cast<int>(out.size()) < lines; ++i) {
    const int x = 20 + (i * 7 + seed) % 40;
    const int z = -((i * 13 + seed) % 90);
    const std::string xs = std::to_string(x), zs = std::to_string(z);
    switch (i % 10) {
      case 0: out.push_back("G0 X" + std::to_string(x + 10) + " Z2"); break;
      case 3: out.push_back("G2 X" + xs + " Z" + zs + " R15"); break;
      case 5: out.push_back("G1 X[#1*2+" + xs + "] F0.15"); break;
      case 7: out.push_back("(finish pass)"); break;
      case 8: out.push_back(i % 40 == 8 ? "G90 X" + xs + " Z" + zs + " F0.2" : "G80 G1 Z" + zs); break;
      default: out.push_back("G1 X" + xs + " Z" + zs + " F0.2");
    }
    if (i % 1000 == 999) out.push_back("M" + std::to_string(100 + (i / 1000) % 100));
    if (i % 5000 == 4999) {
      tool = tool % 12 + 1;
      out.push_back(std::string("T") + (tool < 10 ? "0" : "") + std::to_string(tool) + "01");
    }
  }
  out.push_back("M30");
  return join(out);
}

// Random edits of lines: insert a copy of a line, remove one, change a digit.
void randomEdit(std::vector<std::string>& lines, std::mt19937& rng) {
  const std::size_t at = rng() % lines.size();
  switch (rng() % 3) {
    case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[rng() % lines.size()]); break;
    case 1:
      if (lines.size() > 2) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      break;
    default: {
      std::string& l = lines[at];
      for (std::size_t k = 0; k < l.size(); ++k) {
        if (l[k] >= '0' && l[k] <= '9') {
          l[k] = static_cast<char>('0' + (l[k] - '0' + 1 + rng() % 8) % 10);
          break;
        }
      }
    }
  }
}

struct Scenario {
  const char* name;
  std::string k1;
  std::string k2;
  std::string dialect;
  bool enableGoto;
  // Edits of K1 tried in order (first occurrence replaced), then random ones.
  std::vector<std::pair<std::string, std::string>> edits;
  int randomEdits;
};

// Both channels of a scenario, with tool-change dwells.
PipelineInput inputOf(const Scenario& sc) {
  PipelineInput in;
  in.textK1 = sc.k1;
  in.textK2 = sc.k2;
  in.config.mode = ChannelMode::TwoChannel;
  in.config.cncDialect = sc.dialect;
  in.config.enableGoto = sc.enableGoto;
  in.config.toolChangeTimeEnabled = true;
  return in;
}

TEST(IncrementalPipeline, EveryEditGivesTheFreshResult) {
  const std::vector<Scenario> scenarios = {
      {"turning",
       kTurning,
       kTurningK2,
       "fanuc",
       false,
       {{"G96 S180", "G97 S900"},         // a modal word above the cycles
        {"#2=-30", "#2=-32"},             // a macro assignment used below
        {"N130 Z", "N130 G1 Z"},          // inside the contour a cycle reads
        {"N150 G1 X60", "N150 G1 X62"},
        {"G0 X65 Z-20\n", "G0 X65 Z-20\nX57\n"},
        {"G71 U2 R0.5", "G71 U1.5 R0.5"},
        {"X56\n", ""},
        {"N160", "N170"}},                // a block the cycles look up no more
       40},
      {"program flow", kLoop, "", "fanuc", true, {{"G1 U-0.5", "G1 U-0.7"}, {"LT 4", "LT 6"}, {"#5=0", "#5=1"}}, 10},
      {"siemens",
       "N10 DEF REAL LEN\nR1=10\nT1 D1\nG0 X50 Z2\nG1 X=R1 Z-5 F0.2\nCYCLE95(\"C\",1)\nG1 X60\nWAITM(1,1,2)\nG1 Z-30\nM30",
       "T2 D1\nG0 X30 Z2\nWAITM(1,1,2)\nG1 Z-5 F0.1\nM30",
       "siemens",
       false,
       {{"R1=10", "R1=12"}, {"G1 X60", "G1 X61\nG1 X62"}},
       10},
      {"generated", generated(30000, 3), generated(3000, 4), "fanuc", false,
       {{"#1=2.5", "#1=3"}, {"G97 S1200", "G95 G97 S1300"}}, 25},
  };
  for (const Scenario& sc : scenarios) {
    PipelineInput in = inputOf(sc);
    ProgramPipeline held;
    held.run(in);
    std::mt19937 rng(7);
    const int total = static_cast<int>(sc.edits.size()) + sc.randomEdits;
    for (int e = 0; e < total; ++e) {
      std::string what = std::string(sc.name) + " edit " + std::to_string(e);
      if (e < static_cast<int>(sc.edits.size())) {
        const auto& [from, to] = sc.edits[static_cast<std::size_t>(e)];
        const std::size_t at = in.textK1.find(from);
        ASSERT_NE(at, std::string::npos) << what;
        in.textK1.replace(at, from.size(), to);
      } else {
        std::string& text = e % 3 == 2 && !in.textK2.empty() ? in.textK2 : in.textK1;  // K2 edited as well
        std::vector<std::string> lines = linesOf(text);
        randomEdit(lines, rng);
        text = join(lines);
      }
      ProgramPipeline fresh;
      expectSameResult(held.run(in), fresh.run(in), what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Runs `in` in steps of `budget`; until the run ends the result must stay the
// last finished one, unchanged.
void runSliced(ProgramPipeline& p, const PipelineInput& in, std::size_t budget, const std::string& what) {
  const SharedMoves k1 = p.result().k1.moves, k2 = p.result().k2.moves;
  const SharedPathMoves v1 = p.result().k1.pathMoves, v2 = p.result().k2.pathMoves;
  const playback::SharedMoveDigest d1 = p.result().k1.digest, d2 = p.result().k2.digest;
  const std::uint64_t g1 = p.result().k1.generation, g2 = p.result().k2.generation;
  p.begin(in);
  int steps = 0;
  while (!p.step(budget)) {
    ++steps;
    ASSERT_LT(steps, 10'000'000) << what;
    ASSERT_EQ(p.result().k1.moves, k1) << what;
    ASSERT_EQ(p.result().k2.moves, k2) << what;
    ASSERT_EQ(p.result().k1.pathMoves, v1) << what;
    ASSERT_EQ(p.result().k2.pathMoves, v2) << what;
    ASSERT_EQ(p.result().k1.digest, d1) << what;
    ASSERT_EQ(p.result().k2.digest, d2) << what;
    ASSERT_EQ(p.result().k1.generation, g1) << what;
    ASSERT_EQ(p.result().k2.generation, g2) << what;
  }
  EXPECT_FALSE(p.running()) << what;
}

// The pipeline in slices of many sizes, and runs dropped halfway for a newer
// text, end on the full run's result; what is drawn changes only at the end.
TEST(IncrementalPipeline, SlicedRunsGiveTheFullResult) {
  const std::vector<Scenario> scenarios = {
      {"turning",
       kTurning,
       kTurningK2,
       "fanuc",
       false,
       {{"G96 S180", "G97 S900"}, {"#2=-30", "#2=-32"}, {"N130 Z", "N130 G1 Z"}, {"G0 X65 Z-20\n", "G0 X65 Z-20\nX57\n"},
        {"X56\n", ""}},
       10},
      {"program flow", kLoop, "", "fanuc", true, {{"G1 U-0.5", "G1 U-0.7"}, {"LT 4", "LT 6"}, {"#5=0", "#5=1"}}, 4},
      {"siemens",
       "N10 DEF REAL LEN\nR1=10\nT1 D1\nG0 X50 Z2\nG1 X=R1 Z-5 F0.2\nCYCLE95(\"C\",1)\nG1 X60\nWAITM(1,1,2)\nG1 Z-30\nM30",
       "SETMS(1)\nT2 D1\nG0 X30 Z2\nWAITM(1,1,2)\nG1 Z-5 F0.1 S900\nM30",
       "siemens",
       false,
       {{"R1=10", "R1=12"}, {"G1 X60", "G1 X61 S2000\nG1 X62"}},
       4},
      // Lines added and removed near the top: every later move comes back
      // from the old run with its line shifted.
      {"generated", generated(12000, 3), generated(3000, 4), "fanuc", false,
       {{"#1=2.5", "#1=3"}, {"G97 S1200", "G95 G97 S1300"}, {"T0101\n", "T0101\nG0 X90 Z9\nG1 X88\n"}, {"O1003\n", ""}},
       12},
  };
  const std::size_t budgets[] = {1, 5, 97, 2500, 1'000'000};
  for (const Scenario& sc : scenarios) {
    const bool big = sc.k1.size() > 50000;
    PipelineInput in = inputOf(sc);
    ProgramPipeline held;
    runSliced(held, in, big ? 700 : 3, std::string(sc.name) + " first run");
    std::mt19937 rng(5);
    const int total = static_cast<int>(sc.edits.size()) + sc.randomEdits;
    for (int e = 0; e < total; ++e) {
      const std::size_t budget = budgets[(static_cast<std::size_t>(e) + (big ? 2 : 0)) % 5];
      std::string what = std::string(sc.name) + " edit " + std::to_string(e) + " in slices of " + std::to_string(budget);
      PipelineInput next = in;
      if (e < static_cast<int>(sc.edits.size())) {
        const auto& [from, to] = sc.edits[static_cast<std::size_t>(e)];
        const std::size_t at = next.textK1.find(from);
        ASSERT_NE(at, std::string::npos) << what;
        next.textK1.replace(at, from.size(), to);
      } else {
        std::string& text = e % 3 == 2 && !next.textK2.empty() ? next.textK2 : next.textK1;
        std::vector<std::string> lines = linesOf(text);
        randomEdit(lines, rng);
        text = join(lines);
      }
      if (e % 2 == 1) {
        // A text that never finishes: the run is dropped after a few steps
        // (at different points of the pipeline) for the newer one.
        PipelineInput between = next;
        std::vector<std::string> lines = linesOf(between.textK1);
        randomEdit(lines, rng);
        between.textK1 = join(lines);
        between.macroScope = e % 4 == 1 ? MacroScope::Independent : MacroScope::Global;
        held.begin(between);
        for (int k = 0; k < 1 + e * 3 && !held.step(budget); ++k) {
        }
      }
      in = std::move(next);
      runSliced(held, in, budget, what);
      if (::testing::Test::HasFailure()) return;
      ProgramPipeline fresh;
      expectSameResult(held.result(), fresh.run(in), what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A long program in a dialect, with the lines its rewrite changes and
// carries from line to line, macro assignments, conditionals, commented
// values and sync lines spread through it, so that passes read a run of lines
// at a time cut them anywhere.
std::string dialectProgram(const std::string& dialect, int lines, int seed, bool k2) {
  std::vector<std::string> out = linesOf(generated(lines, seed));
  std::vector<std::string> extra = {"#3=1", "IF [#1 GT 2] THEN #3=5", "(#9=1.5)", "G1 X[#3+20] Z-5 F0.2",
                                    "#4 = 2 + #3", "G1 X[#9*2] Z-8"};
  if (dialect == "siemens") {
    extra.insert(extra.end(), {"R7=1.@", "R@=2", "G1 X=IC(0.5) Z-3", "T=\"ROUGH\" D1", "G1 Z=IC(-1)", "T=\"FINISH\"",
                               "DEF REAL A", "G0 X80 Z2"});
    extra.push_back(k2 ? (seed % 2 ? "SETMS(1)" : "SETMS()") : "SETM(3)");
    extra.push_back("WAITM(" + std::to_string(seed % 5 + 1) + ",1,2)");
    if (k2) extra.push_back("SETMS(2)");
  } else if (dialect == "haas") {
    extra.insert(extra.end(), {"M143 S800", "M145"});
  } else if (dialect == "fagor") {
    extra.insert(extra.end(), {"G1 X20 Z-5 ; cut (fine)", "%PART1", "G1 X30 FP1", "G83 X10 Z0 I5 B2 D1"});
  } else if (dialect == "okuma") {
    extra.insert(extra.end(), {"T010203", "G71 X20 Z-5 F1.5", "NAT1 G85 F0.2"});
  } else if (dialect == "mitsubishi") {
    extra.insert(extra.end(), {"G92 S3000", "G1 X40 Z-4 F0.1"});
  }
  // '@' takes a digit that changes along the text, so a later line's value differs.
  for (std::size_t i = 40, k = static_cast<std::size_t>(seed); i < out.size(); i += 37, ++k) {
    std::string line = extra[k % extra.size()];
    if (const std::size_t at = line.find('@'); at != std::string::npos) line[at] = static_cast<char>('1' + k % 9);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), line);
  }
  return join(out);
}

// First loads and edits of lines with a '#' in every dialect, in slices of
// every size and with runs dropped halfway, end on the full run's result.
TEST(IncrementalPipeline, SlicedLoadsAndMacroEditsInEveryDialect) {
  const std::size_t budgets[] = {1, 3, 97, 2500, 1'000'000};
  for (const std::string dialect : {"fanuc", "siemens", "haas", "fagor", "okuma", "mitsubishi"}) {
    PipelineInput in;
    in.textK1 = dialectProgram(dialect, 3000, 1, false);
    in.textK2 = dialectProgram(dialect, 1500, 2, true);
    in.config.mode = ChannelMode::TwoChannel;
    in.config.cncDialect = dialect;
    in.config.toolChangeTimeEnabled = true;
    ProgramPipeline fresh;
    const PipelineResult& full = fresh.run(in);
    // What the passes make is there to compare.
    ASSERT_FALSE(full.k1.moves->empty()) << dialect;
    ASSERT_EQ(full.k1.macroMap.at(3), 5) << dialect;
    EXPECT_EQ(full.k1.macroExtract.commentedAssignments.count(9), 1u) << dialect;
    EXPECT_EQ(dialect == "siemens", !full.k1.rParameters.empty() && !full.setmsEntries.empty()) << dialect;
    EXPECT_EQ(supportsTwoChannels(dialect), !full.syncPoints.empty()) << dialect;
    for (const std::size_t budget : budgets) {
      const std::string what = dialect + " in slices of " + std::to_string(budget);
      ProgramPipeline held;
      runSliced(held, in, budget, what + " first load");
      expectSameResult(held.result(), full, what + " first load");
      if (::testing::Test::HasFailure()) return;
      // Lines with a '#' changed, added and removed in the middle of K1 (a
      // use, a conditional, an assignment), then a K2 edit.
      PipelineInput next = in;
      const std::pair<std::string, std::string> edits[] = {{"G1 X[#3+20]", "G1 X[#3+21]"},
                                                          {"IF [#1 GT 2]", "IF [#1 GT 3]"},
                                                          {"(#9=1.5)", "#11=4\nG1 X[#11] Z-2"},
                                                          {"#4 = 2 + #3\n", ""}};
      for (std::size_t e = 0; e < std::size(edits) + 1; ++e) {
        const std::string edit = what + " edit " + std::to_string(e);
        std::string& text = e < std::size(edits) ? next.textK1 : next.textK2;
        const auto& [from, to] = e < std::size(edits) ? edits[e] : std::pair<std::string, std::string>{"G1 X[#9*2]", "G1 X[#9*3]"};
        const std::size_t at = text.find(from, text.size() / 2);
        ASSERT_NE(at, std::string::npos) << edit;
        text.replace(at, from.size(), to);
        if (e % 2 == 1) {
          // A newer text arrives before this run ends.
          PipelineInput between = next;
          between.textK1.insert(between.textK1.size() / 3, "#12=7\n");
          held.begin(between);
          for (int k = 0; k < 5 && !held.step(budget); ++k) {
          }
        }
        runSliced(held, next, budget, edit);
        ProgramPipeline once;
        expectSameResult(held.result(), once.run(next), edit);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A one-line edit of a long program re-runs from the change in slices as it
// does whole, and a newer text that arrives mid-run still resumes.
TEST(IncrementalPipeline, SlicedLongProgramResumesAfterACancelledRun) {
  PipelineInput in;
  in.textK1 = generated(20000, 1);
  ProgramPipeline p;
  p.run(in);
  const std::size_t mid = in.textK1.find("\nG1 X", in.textK1.size() / 2);
  PipelineInput first = in;
  first.textK1.insert(mid + 5, "9");
  p.begin(first);
  for (int k = 0; k < 6; ++k) ASSERT_FALSE(p.step(500));
  in.textK1.insert(mid + 5, "8");
  runSliced(p, in, 500, "after the cancel");
  EXPECT_EQ(p.counters().resumedK1, 1);
  ProgramPipeline fresh;
  expectSameResult(p.result(), fresh.run(in), "after the cancel");
}

// The macro assignment at the top of a long program changed: the run from
// the top meets the old one nowhere, and its list outgrows the room of the
// few checkpoints it was given many times over.
TEST(IncrementalPipeline, SlicedRunThatNeverMeetsGivesTheFullResult) {
  PipelineInput in;
  in.textK1 = generated(30000, 1);
  ProgramPipeline p;
  runSliced(p, in, 700, "load");
  for (const char* value : {"#1=2.6", "#1=2.7"}) {
    const int resumed = p.counters().resumedK1;
    in.textK1.replace(in.textK1.find("#1=2."), 6, value);
    runSliced(p, in, 700, value);
    EXPECT_EQ(p.counters().resumedK1, resumed + 1) << value;
    expectSameResult(p.result(), ProgramPipeline().run(in), value);
  }
}

// Roughing cycles over contours of many points, a tool change before each:
// the cycles make several moves a line, so the list outgrows the room its
// lines promise, and the dwells outnumber any fixed spare room.
std::string roughingCycles(int cycles) {
  std::string s = "%\nO7000\nG40 G99\nG0 X150 Z100\n";
  for (int c = 0; c < cycles; ++c) {
    const int n = 100 + 2 * c;
    s += c % 2 ? "T0202\n" : "T0101\n";
    s += "G96 S200 M3\nG0 X70 Z2\nG71 U1.5 R0.5\nG71 P" + std::to_string(n) + " Q" + std::to_string(n + 1) +
         " U0.4 W0.1 F0.25\nN" + std::to_string(n) + " G0 X20\nG1 Z0 F0.08\n";
    for (int k = 1; k <= 40; ++k)
      s += "G1 X" + std::to_string(20 + k) + " Z-" + std::to_string(k) + "." + std::to_string(c % 10) + "\n";
    s += "N" + std::to_string(n + 1) + " G1 X70\nG0 X150 Z100\n";
  }
  return s + "M30\n";
}

// Edits inside a cycle's contour and after the cycle, run in small slices,
// end on the fresh result, and so do the runs after them, which free the
// lists the edits let go of.
TEST(IncrementalPipeline, SlicedEditsAroundLongCyclesGiveTheFullResult) {
  PipelineInput in;
  in.textK1 = roughingCycles(160);
  in.config.toolChangeTimeEnabled = true;
  ProgramPipeline p;
  runSliced(p, in, 300, "load");
  ASSERT_GT(p.result().k1.moves->size(), 2 * linesOf(in.textK1).size());
  expectSameResult(p.result(), ProgramPipeline().run(in), "load");
  const std::size_t cycle = in.textK1.find("G71 P260");
  const struct {
    const char* what;
    std::size_t at;
    const char* from;
    const char* to;
  } edits[] = {
      {"a contour point", cycle, "G1 X25 Z-5", "G1 X25.5 Z-5"},
      {"the line after the cycle", cycle, "G0 X150 Z100", "G0 X150 Z90"},
      {"a tool change", cycle, "T0202", "T0303"},
  };
  for (const auto& e : edits) {
    const std::size_t at = in.textK1.find(e.from, e.at);
    ASSERT_NE(at, std::string::npos) << e.what;
    in.textK1.replace(at, std::string_view(e.from).size(), e.to);
    runSliced(p, in, 300, e.what);
    expectSameResult(p.result(), ProgramPipeline().run(in), e.what);
  }
  EXPECT_GE(p.counters().resumedK1, 1);
}

// The interpreter alone with a checkpoint every few lines, so that short
// programs restart, meet the old run and reuse its moves on every edit.
TEST(IncrementalInterpreter, EveryEditGivesTheWholeRun) {
  std::string parts;  // three parts one after the other, blocks numbered apart
  for (int k = 1; k <= 3; ++k) {
    std::string part = kTurning;
    for (const char* n : {"100", "110", "120", "130", "140", "150", "160", "200"}) {
      const std::string from = std::string("N") + n, to = "N" + std::to_string(k * 1000 + std::stoi(n));
      for (std::size_t at = part.find(from); at != std::string::npos; at = part.find(from, at + to.size()))
        part.replace(at, from.size(), to);
      for (const char* w : {"P", "Q"}) {
        const std::string pf = std::string(w) + n, pt = w + std::to_string(k * 1000 + std::stoi(n));
        for (std::size_t at = part.find(pf); at != std::string::npos; at = part.find(pf, at + pt.size()))
          part.replace(at, pf.size(), pt);
      }
    }
    parts += part.substr(0, part.rfind("M30"));
  }
  parts += "M30\n";
  struct Case {
    const char* name;
    std::string text;
    std::string dialect;
    std::size_t every;
  };
  const std::vector<Case> cases = {
      {"parts every 3", parts, "fanuc", 3},
      {"parts every 11", parts, "fanuc", 11},
      {"long every 500", generated(8000, 5), "fanuc", 500},
      {"siemens every 2", "N10 DEF REAL LEN\nG0 X50 Z2\nG1 Z-5 F0.2\nCYCLE95(\"C\",1)\nG1 X60\nG1 Z-30\nG1 X70\nM30",
       "siemens", 2},
  };
  for (const Case& c : cases) {
    InterpretSettings st;
    st.dialect = c.dialect;
    IncrementalInterpreter held(c.every);
    std::string text = c.text;
    MoveList moves = held.interpret(text, st, {});
    std::mt19937 rng(11);
    int reused = 0;
    // Words only the cycles remember, then random edits.
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"G71 U2 R0.5", "G71 U1 R0.5"}, {"G76 P010060 Q50", "G76 P020060 Q50"}, {"G75 R0.5", "G75 R0.8"}};
    for (int e = 0; e < 60; ++e) {
      if (const auto at = e < 3 ? text.find(edits[e].first) : std::string::npos; at != std::string::npos) {
        text.replace(at, edits[e].first.size(), edits[e].second);
      } else {
        std::vector<std::string> lines = linesOf(text);
        randomEdit(lines, rng);
        text = join(lines);
      }
      moves = held.interpret(text, st, std::move(moves));
      reused += held.lastRun().reused;
      expectSameMoves(moves, interpretProgram(text, st.refs, st.dialect), std::string(c.name) + " edit " + std::to_string(e));
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(reused, 10) << c.name;
  }
}

// The interpreter in slices, building each new list in the old one's room:
// edits at the first and the last line, edits that add or drop moves before
// a long tail (which then moves in its room), edits after which the run never
// meets the old one, and a newer text begun while the old list is in pieces.
TEST(IncrementalInterpreter, SlicedRunsInTheOldListsRoomGiveTheWholeRun) {
  const std::string base = generated(6000, 2);
  struct Edit {
    const char* what;
    std::function<void(std::vector<std::string>&)> apply;
  };
  const std::vector<Edit> edits = {
      {"the first line", [](auto& l) { l.front() = "%\n"; }},
      {"the last line", [](auto& l) { l.back() = "G0 X90 Z9\nM30"; }},
      {"a line that makes a move more", [](auto& l) { l[3000] += "\nG1 X33 Z-4"; }},
      {"a tool change more", [](auto& l) { l[2500] += "\nT0505\nG0 X40 Z3"; }},
      {"two lines fewer", [](auto& l) { l.erase(l.begin() + 4000, l.begin() + 4002); }},
      {"a line made empty", [](auto& l) { l[1234] = ""; }},
      {"a digit", [](auto& l) { l[5000] = "G1 X31 Z-7 F0.2"; }},
      {"near the end, without a meeting", [](auto& l) { l[l.size() - 3] = "G1 X44 Z-3"; }},
      {"a cycle line more", [](auto& l) { l[3500] += "\nG90 X30 Z-20 F0.2\nG80 G1 Z-2"; }},
  };
  InterpretSettings st;
  for (const std::size_t budget : {std::size_t{7}, std::size_t{300}}) {
    IncrementalInterpreter held(500);
    std::string text = base;
    auto previous = std::make_shared<const MoveList>(held.interpret(text, st, {}));
    int inPlace = 0;
    for (std::size_t e = 0; e < edits.size(); ++e) {
      const std::string what = std::string(edits[e].what) + " in slices of " + std::to_string(budget);
      std::vector<std::string> lines = linesOf(text);
      std::vector<std::string> older = lines;
      edits[e].apply(lines);
      text = join(lines);
      if (e == 4) {
        // A newer text (this one) begun while an older run has the list in
        // pieces: the older run's pieces go, the newer one runs whole.
        older[2000] += "\nG1 X35";
        held.start(std::make_shared<const std::string>(join(older)), st, previous, true);
        while (!held.takingApart()) ASSERT_FALSE(held.advance(budget)) << what;
        held.abandon();
        previous = std::make_shared<const MoveList>();
      }
      held.start(std::make_shared<const std::string>(text), st, previous, true);
      while (!held.advance(budget)) {
      }
      previous = std::make_shared<const MoveList>(held.take());
      inPlace += held.lastRun().inPlace;
      expectSameMoves(*previous, interpretProgram(text, st.refs, st.dialect), what);
      if (::testing::Test::HasFailure()) return;
    }
    // Every run but the one after the dropped run built its list in place.
    EXPECT_EQ(inPlace, static_cast<int>(edits.size()) - 1) << budget;
  }
}

// A run dropped at every step of a long edit (the interpreter's loop, the
// splice in the old list's room, the stages after) for a newer text, or for
// the text of the last finished run again (an undo): the next run ends on the
// fresh result, and where the old list was left in pieces it runs whole.
TEST(IncrementalPipeline, RunsDroppedAtEveryStepGiveTheFreshResult) {
  PipelineInput in;
  in.textK1 = generated(9000, 6);
  in.config.toolChangeTimeEnabled = true;
  const std::size_t at = in.textK1.find("\nG1 X", in.textK1.size() / 3);
  PipelineInput dropped = in, next = in;
  dropped.textK1.insert(at + 1, "G1 X44 Z-3\n");  // a move more
  next.textK1.insert(at + 5, "7");
  // An edit before, so that the final list is made in an older one's room.
  PipelineInput before = in;
  before.textK1.insert(at + 5, "3");
  int steps = 0;
  {
    ProgramPipeline p;
    p.run(before);
    p.run(in);
    p.begin(dropped);
    while (!p.step(150)) ++steps;
    EXPECT_EQ(p.counters().finalsInRoom, 1);
  }
  int wholeAfterDrop = 0;
  for (int k = 0; k <= steps; k += 1 + k / 60) {
    ProgramPipeline p;
    p.run(before);
    p.run(in);
    const int resumed = p.counters().resumedK1;
    p.begin(dropped);
    for (int s = 0; s < k && !p.step(150); ++s) {
    }
    const PipelineInput& then = k % 2 ? in : next;
    const std::string what = "dropped after " + std::to_string(k) + " steps";
    runSliced(p, then, 150, what);
    if (&then == &next) wholeAfterDrop += p.counters().resumedK1 == resumed;
    expectSameResult(p.result(), ProgramPipeline().run(then), what);
    // The final lists built again from the interpreted ones, as a change of
    // the tool-change time does.
    PipelineInput noDwells = then;
    noDwells.config.toolChangeTimeEnabled = false;
    runSliced(p, noDwells, 150, what + ", no dwells");
    expectSameResult(p.result(), ProgramPipeline().run(noDwells), what + ", no dwells");
    if (::testing::Test::HasFailure()) return;
  }
  // Some drops fell while the list was in pieces.
  EXPECT_GE(wholeAfterDrop, 1);
}

// Edits one after the other, each final list made in the room of the one
// published before the last (tool changes and their dwells next to the
// changes, lines added and removed, the first and the last line), and where
// a holder still has that list, copied as before: every result is the fresh
// one.
TEST(IncrementalPipeline, FinalListsMadeInAnOlderListsRoomGiveTheFreshResult) {
  PipelineInput in;
  in.textK1 = roughingCycles(300);
  in.textK2 = generated(3000, 4);
  in.config.mode = ChannelMode::TwoChannel;
  in.config.toolChangeTimeEnabled = true;
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += "G1 X" + std::to_string(60 + k % 7) + " Z-" + std::to_string(k % 9) + "\n";
  const std::string tool = "T0202\nG96 S200 M3\nG0 X70 Z2\nG71 U1.5 R0.5\nG71 P";
  const std::string at508 = "G0 X150 Z100\nT0101\nG96 S200 M3\nG0 X70 Z2\nG71 U1.5 R0.5\nG71 P508 ";
  struct Edit {
    const char* what;
    double where;  // the first place at or after this share of the text
    std::string from, to;
    bool hold;  // the caller keeps the list published before
  };
  const Edit edits[] = {
      {"a contour point", 0.5, "G1 X25 Z-5.", "G1 X25.5 Z-5.", false},
      {"another one", 0.5, "G1 X30 Z-10.", "G1 X30.5 Z-10.", false},
      {"forty moves added near the top", 0.02, "G0 X150 Z100\n", "G0 X150 Z100\n" + forty, false},
      {"a tool change", 0.3, tool, "T0101" + tool.substr(5), false},
      {"the tool change back", 0.3, "T0101" + tool.substr(5), tool, false},
      {"a contour point far down", 0.8, "G1 X33 Z-13.", "G1 X33 Z-13.5", false},
      {"the first line", 0, "%\nO7000", "%\n\nO7000", false},
      {"a line removed", 0.6, "G1 X21 Z-1.", "", true},
      {"a tool change far down", 0.7, tool, "T0101" + tool.substr(5), false},
      {"the last line", 0.99, "G0 X150 Z100\nM30", "G0 X150 Z100\nG0 X160\nM30", false},
      {"a contour point near the top", 0.1, "G1 X40 Z-20.", "G1 X41 Z-20.", false},
      {"one down the list", 0.4, "G1 X40 Z-20.", "G1 X39 Z-20.", true},
      {"the same again", 0.4, "G1 X39 Z-20.", "G1 X38 Z-20.", false},
      {"a cycle line", 0.9, "G71 U1.5 R0.5", "G71 U1 R0.5", false},
      // A state is kept on this cycle's first line, so a run that meets the
      // old one there takes over a tail whose first move has a dwell. A move
      // more before it (the run keeps a state on the line before now), a
      // point before that state (the tail's second move has the dwell), then
      // a move of the next tool before its tool change (the run starts at a
      // state whose first move loses its dwell), and that move gone again.
      {"a move more before the tool change the old tail starts with", 0, at508, "G0 X150 Z90\n" + at508, false},
      {"a point before the tail's second move's tool change", 0, "N500 G0 X20\nG1 Z0 F0.08\nG1 X21 Z-1.0\n",
       "N500 G0 X20\nG1 Z0 F0.08\nG1 X21.5 Z-1.0\n", false},
      {"a move of the next tool before its change", 0, at508, "G0 X150 Z100\nT0101\nG0 X150 Z100\nT0202\n" + at508.substr(13), false},
      {"that move removed", 0, "T0101\nG0 X150 Z100\nT0202\n", "", false},
      // The only points on a side of the box and a tool's only moves, added
      // and removed again.
      {"a cut beyond the part", 0.6, "G1 X25 Z-5.", "G1 X190 Z-5.\nG1 X25 Z-5.", false},
      {"that cut removed", 0.6, "G1 X190 Z-5.\n", "", false},
      {"a tool of its own for a cycle", 0.6, tool, "T0303" + tool.substr(5), false},
      {"that cycle back in the tool before", 0.6, "T0303\n", "T0202\n", false},
      // A tool of its own for the cycle after the state on the line before
      // its tool change, then a run that meets the old one there: the tool
      // is only in the old tail.
      {"a tool of its own after a kept state", 0, at508.substr(13), "T0303" + at508.substr(18), false},
      {"a point before that state", 0, "N500 G0 X20\nG1 Z0 F0.08\nG1 X21.5 Z-1.0\n",
       "N500 G0 X20\nG1 Z0 F0.08\nG1 X21 Z-1.0\n", false},
  };
  ProgramPipeline p;
  runSliced(p, in, 400, "load");
  // The list published before the last run: the room the next one is made in.
  std::weak_ptr<const MoveList> beforeLast;
  // Where the view lists and digests published lately keep their moves.
  struct Storage {
    const void* path = nullptr;
    std::size_t pathRoom = 0;
    const void* lengths = nullptr;
    std::size_t lengthsRoom = 0;
  };
  auto storageOf = [](const PipelineChannel& c) {
    return Storage{c.pathMoves->data(), c.pathMoves->capacity(), c.digest->lengths.data(), c.digest->lengths.capacity()};
  };
  Storage viewLast = storageOf(p.result().k1), viewBeforeLast;
  int n = 0;
  for (const Edit& e : edits) {
    const std::size_t at = in.textK1.find(e.from, static_cast<std::size_t>(e.where * static_cast<double>(in.textK1.size())));
    ASSERT_NE(at, std::string::npos) << e.what;
    in.textK1.replace(at, e.from.size(), e.to);
    const SharedMoves held = e.hold ? beforeLast.lock() : nullptr;
    ASSERT_EQ(e.hold, held != nullptr) << e.what;
    const MoveList heldCopy = held ? *held : MoveList{};
    beforeLast = p.result().k1.moves;
    const int inRoom = p.counters().finalsInRoom;
    const SharedPathMoves viewBefore = p.result().k1.pathMoves;
    const std::size_t budget = ++n % 2 ? 400 : 1'000'000;
    runSliced(p, in, budget, e.what);
    expectSameResult(p.result(), ProgramPipeline().run(in), e.what);
    // A view list patched from the one before says how: the change found
    // from it alone is the one a search over every move finds.
    const PipelineChannel& k1 = p.result().k1;
    ASSERT_EQ(k1.pathFrom.lock() == viewBefore, n > 1 && !held) << e.what;
    if (!held && n > 1) {
      const view::MoveChange all = view::changedMoves(*viewBefore, *k1.pathMoves);
      const view::MoveChange known = view::changedMoves(*viewBefore, *k1.pathMoves, &k1.pathChange);
      EXPECT_EQ(std::tie(known.begin, known.oldEnd, known.newEnd, known.lineShift),
                std::tie(all.begin, all.oldEnd, all.newEnd, all.lineShift))
          << e.what;
    }
    if (held) expectSameMoves(*held, heldCopy, e.what + std::string(", the held list"));
    // Every edit but the first (no older list yet) and the held ones is made
    // in the room: one whose dwells were miscounted would be copied.
    EXPECT_EQ(p.counters().finalsInRoom - inRoom, n > 1 && !held ? 1 : 0) << e.what;
    // The view list and digest are built where the ones published before the
    // last kept theirs (nothing else holds those), when they fit there.
    const Storage now = storageOf(p.result().k1);
    const std::size_t size = p.result().k1.pathMoves->size();
    if (n > 1 && size <= viewBeforeLast.pathRoom) {
      EXPECT_EQ(now.path, viewBeforeLast.path) << e.what;
    }
    if (n > 1 && size <= viewBeforeLast.lengthsRoom) {
      EXPECT_EQ(now.lengths, viewBeforeLast.lengths) << e.what;
    }
    viewBeforeLast = std::exchange(viewLast, now);
    if (::testing::Test::HasFailure()) return;
  }
}

// Edits that lengthen a long program a move at a time, each replaced list
// held by the page until the work ahead is done (so each edit needs new
// storage): the final lists, view lists and digests all keep one size,
// so the block one edit frees is the one the next edit takes. Sized to each
// list's length, every such block was a little longer than the ones freed,
// and the allocator took new memory for it while its use stayed flat.
TEST(IncrementalPipeline, StorageOfEditsKeepsOneSizeWhileTheListGrows) {
  PipelineInput in;
  in.textK1 = roughingCycles(300);
  ProgramPipeline p;
  runSliced(p, in, 400, "load");
  while (!p.prepare(400)) {
  }
  std::set<std::size_t> moves, path, lengths;
  for (int n = 1; n <= 12; ++n) {
    const std::string what = "edit " + std::to_string(n);
    in.textK1.insert(in.textK1.find("G0 X150 Z100\n", in.textK1.size() / 2), "G0 X150 Z" + std::to_string(110 + n) + "\n");
    const PipelineChannel held = p.result().k1;
    runSliced(p, in, 400, what);
    while (!p.prepare(400)) {
    }
    const PipelineChannel& k1 = p.result().k1;
    ASSERT_GT(k1.moves->size(), held.moves->size()) << what;
    // From the third edit on, after the load's lists and the first spares.
    if (n < 3) continue;
    moves.insert(k1.moves->capacity());
    path.insert(k1.pathMoves->capacity());
    lengths.insert(k1.digest->lengths.capacity());
  }
  EXPECT_EQ(moves.size(), 1u);
  EXPECT_EQ(path.size(), 1u);
  EXPECT_EQ(lengths.size(), 1u);
  expectSameResult(p.result(), ProgramPipeline().run(in), "the last edit");
}

// A short program after a long one builds its view list and digest in
// storage of their own size, not in the long one's, which would stay.
TEST(IncrementalPipeline, AShortProgramAfterALongOneKeepsNoLongStorage) {
  PipelineInput in;
  in.textK1 = roughingCycles(300);
  ProgramPipeline p;
  p.run(in);
  for (const char* text : {"G0 X10 Z5\nG1 Z-10 F0.2\n", "G0 X10 Z5\nG1 Z-12 F0.2\n"}) {
    in.textK1 = text;
    const PipelineChannel& k1 = p.run(in).k1;
    ASSERT_GT(k1.pathMoves->size(), 0u);
    EXPECT_LE(k1.pathMoves->capacity(), 2 * k1.pathMoves->size() + 4096) << text;
    EXPECT_LE(k1.digest->lengths.capacity(), 2 * k1.digest->size() + 4096) << text;
  }
}

// After a load the copy made ahead, while no run is in progress, is the
// room the first edit makes its final list in; a run begun before the copy
// is complete drops it; and each result is the fresh one.
TEST(IncrementalPipeline, ACopyMadeAheadIsTheFirstEditsRoom) {
  PipelineInput in;
  in.textK1 = roughingCycles(300);
  in.textK2 = generated(3000, 4);
  in.config.mode = ChannelMode::TwoChannel;
  in.config.toolChangeTimeEnabled = true;
  auto edit = [&](const std::string& from, const std::string& to) {
    const std::size_t at = in.textK1.find(from, in.textK1.size() / 2);
    ASSERT_NE(at, std::string::npos) << from;
    in.textK1.replace(at, from.size(), to);
  };
  // Loads of K1 in steps (the list before the last is room for the views),
  // or of both channels at once.
  for (const auto& [complete, stepwise] : {std::pair{true, true}, {true, false}, {false, false}}) {
    const std::string what = std::string(complete ? "copy complete" : "copy cut short") + (stepwise ? ", loaded in steps" : "");
    ProgramPipeline p;
    if (stepwise) {
      // A few lines of K1, then all of it, then K2, as a page that loads one
      // channel after the other: the list before the whole K1 is too small
      // to build in, and is replaced by the copy.
      PipelineInput k1 = in;
      k1.textK1 = in.textK1.substr(0, in.textK1.find("G71", in.textK1.find("G71") + 3));
      k1.textK2.clear();
      runSliced(p, k1, 400, "load of K1's first lines");
      k1.textK1 = in.textK1;
      runSliced(p, k1, 400, "load of K1");
    }
    runSliced(p, in, 400, "load");
    int calls = 0;
    while (!p.prepare(complete ? 400 : 4)) {
      ++calls;
      if (!complete && calls == 3) break;
    }
    EXPECT_GT(calls, 0) << what;
    const int inRoom = p.counters().finalsInRoom;
    edit(complete ? "G1 X25 Z-5." : "G1 X30 Z-10.", complete ? "G1 X25.5 Z-5." : "G1 X30.5 Z-10.");
    runSliced(p, in, 400, what);
    expectSameResult(p.result(), ProgramPipeline().run(in), what);
    EXPECT_EQ(p.counters().finalsInRoom - inRoom, complete ? 1 : 0) << what;
    // After a load at once, the view list and digest are built in storage
    // written ahead, which has the room to spare it was given, not in new
    // storage of their length.
    const PipelineChannel& k1 = p.result().k1;
    if (!stepwise) {
      EXPECT_EQ(k1.pathMoves->capacity() > k1.pathMoves->size() + 512, complete) << what;
      EXPECT_EQ(k1.digest->lengths.capacity() > k1.digest->size() + 512, complete) << what;
      EXPECT_EQ(k1.digest->lineReach.capacity() > k1.digest->size() + 512, complete) << what;
    }
    // Nothing is left to do ahead once an edit has left an older list.
    EXPECT_TRUE(p.prepare(400)) << what;
  }
}

// The run reuses the old moves after a one-line edit of a long program, but
// not where program flow can jump over the change.
TEST(IncrementalPipeline, LongProgramsResumeAndFlowRunsWhole) {
  struct Case {
    bool enableGoto;
    int resumed;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    PipelineInput in;
    in.textK1 = generated(20000, 1);
    in.config.enableGoto = c.enableGoto;
    ProgramPipeline p;
    p.run(in);
    const std::size_t mid = in.textK1.find("\nG1 X", in.textK1.size() / 2);
    in.textK1.insert(mid + 5, "9");
    p.run(in);
    EXPECT_EQ(p.counters().interpretedK1, 2);
    EXPECT_EQ(p.counters().resumedK1, c.resumed) << c.enableGoto;
    expectViewMoves(p.result().k1, c.enableGoto ? "run whole" : "resumed");
  }
}

}  // namespace
}  // namespace velquor::pipeline
