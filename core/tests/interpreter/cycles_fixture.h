// Runs program lines straight through the canned cycles (no ordinary motion)
// and writes moves in a compact form: "G1 10.2,-20" is a feed ending at
// radius 10.2, z -20.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interpreter/cycles.h"
#include "velquor/base/jsnum.h"

namespace velquor::interpreter::testing {

using velquor::base::jsNumberToString;
using velquor::base::jsToFixed;

struct CycleRun {
  ModalState state;
  CycleMemory memory;
  MoveList moves;
  std::vector<bool> taken;  // per line: a cycle took it
};

// Each line in order goes to the cycles from the point `start` (x radius);
// lines no cycle takes leave the point unchanged, as contour blocks would be
// skipped here.
inline CycleRun runCycles(std::string_view program, LathePoint start, ModalState state = {}) {
  CycleRun run;
  run.state = state;
  run.state.x = start.x;
  run.state.z = start.z;
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t nl = program.find('\n', from);
    lines.push_back(program.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  BlockMap blocks(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string cleaned = detail::cleanBlock(lines[i]);
    std::vector<double> g = gWordList(cleaned);
    CycleLine line{g, cleaned, lines, blocks, static_cast<int>(i)};
    CycleContext ctx = makeCycleContext(run.state, static_cast<int>(i), lines[i], 15000);
    run.taken.push_back(!cleaned.empty() && dispatchCannedCycle(line, run.state, run.memory, run.moves, ctx));
  }
  return run;
}

// "G0 23.5,2" per move: type and end point, shortest decimals.
inline std::vector<std::string> path(const MoveList& moves) {
  std::vector<std::string> out;
  for (const Move& m : moves) {
    out.push_back(std::string(moveTypeName(m.type)) + " " + jsNumberToString(m.to.x) + "," +
                  jsNumberToString(m.to.z));
  }
  return out;
}

// The same with four decimals, for paths with irrational positions.
inline std::vector<std::string> path4(const MoveList& moves) {
  std::vector<std::string> out;
  for (const Move& m : moves) {
    out.push_back(std::string(moveTypeName(m.type)) + " " + jsToFixed(m.to.x, 4) + "," + jsToFixed(m.to.z, 4));
  }
  return out;
}

// Every move starts where the one before it ended, the first at `start`.
inline void expectContinuous(const MoveList& moves, LathePoint start) {
  LathePoint at = start;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i].from, at) << "move " << i;
    at = moves[i].to;
  }
}

}  // namespace velquor::interpreter::testing
