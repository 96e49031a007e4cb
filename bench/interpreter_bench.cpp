// The interpreter over a generated 100,000-line lathe program: interpretProgram
// with bounds, tools and the columns the canvas takes, in lines per second, as
// a ratio to a baseline pass that only splits and trims the lines.
//   bench_interpreter            time natively
//   bench_interpreter --program  print the program (the node driver times the
//                                same text in the wasm module)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/interpret.h"

using velquor::base::jsToFixed;
using velquor::base::jsTrim;
using velquor::interpreter::Bounds;
using velquor::interpreter::MoveColumns;
using velquor::interpreter::MoveList;
using velquor::interpreter::ToolListItem;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::interpretToColumns;

namespace {

using namespace velquor;

// Tool changes, G96 and G97, G1 zig-zags, G2 and G3 with R and with I/K,
// comments: the mix of a real lathe program.
std::string makeProgram(int lineCount) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lineCount) * 24);
  unsigned seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  auto num = [](double v) { return jsToFixed(v, 3); };
  int lines = 0;
  int block = 10;
  auto emit = [&](const std::string& s) {
    out += s;
    out += '\n';
    ++lines;
  };
  emit("%");
  emit("O1000 (BENCH PART)");
  int tool = 1;
  while (lines < lineCount - 2) {
    std::string t = std::to_string(tool);
    if (t.size() < 2) t.insert(t.begin(), '0');
    emit("N" + std::to_string(block) + " T" + t + t + " (TOOL " + std::to_string(tool) + ")");
    block += 10;
    emit("G96 S" + std::to_string(150 + rnd(100)) + " M3");
    emit("G50 S3000");
    emit("G0 X" + num(80 + rnd(20)) + " Z2.");
    double x = 70;
    for (int pass = 0; pass < 40 && lines < lineCount - 8; ++pass) {
      emit("G1 X" + num(x) + " F0.2");
      emit("Z" + num(-30 - rnd(3000) / 100.0) + " ; roughing pass");
      emit("U1.");
      emit("G0 Z2.");
      x -= 0.5 + rnd(100) / 100.0;
      if (x < 20) x = 70;
    }
    emit("G1 X" + num(x) + " Z0.");
    emit("G2 X" + num(x + 10) + " Z-5. R5.");
    emit("G3 X" + num(x + 20) + " Z-10. I5. K0.");
    emit("G1 Z-20. (shoulder)");
    emit("G97 S1200");
    emit("G0 X120. Z100.");
    ++tool;
    if (tool > 12) tool = 1;
  }
  emit("M30");
  return out;
}

template <class Fn>
double bestSeconds(int rounds, Fn fn) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = makeProgram(100000);
  const int kLines = static_cast<int>(std::count(program.begin(), program.end(), '\n'));
  if (argc > 1 && std::string_view(argv[1]) == "--program") {
    std::cout << program;
    return 0;
  }
  std::size_t sink = 0;
  double base = bestSeconds(15, [&] {
    std::string_view t = program;
    std::size_t start = 0;
    while (start <= t.size()) {
      std::size_t nl = t.find('\n', start);
      if (nl == std::string_view::npos) nl = t.size();
      sink += jsTrim(t.substr(start, nl - start)).size();
      start = nl + 1;
    }
  });
  std::size_t moveCount = 0;
  // As the canvas's hand-over takes them: the columns read while the moves
  // are made.
  auto full = [&] {
    Bounds b;
    std::vector<ToolListItem> tools;
    MoveColumns cols;
    MoveList moves = interpretToColumns(program, velquor::interpreter::DEFAULT_REF_OPTIONS, "fanuc", false, 15000, 3,
                                        cols, b, tools);
    moveCount = moves.size();
    sink += tools.size() + cols.size() + static_cast<std::size_t>(b.maxX);
  };
  full();  // the first run pays for fresh pages; the figures are the best of the rest
  double interp = bestSeconds(15, [&] { sink += interpretProgram(program).size(); });
  double withAll = bestSeconds(15, full);
  std::printf("\ninterpreter: %d lines, %zu moves (native)\n", kLines, moveCount);
  std::printf("case                              lines/s      s/baseline\n");
  std::printf("baseline (split + trim)       %12.0f      1.00\n", kLines / base);
  std::printf("interpretProgram              %12.0f  %8.2f\n", kLines / interp, interp / base);
  std::printf("+ bounds, tools, columns      %12.0f  %8.2f   (target 5000000: %s)\n", kLines / withAll, withAll / base,
              kLines / withAll >= 5e6 ? "met" : "NOT met");
  return sink == 42 ? 1 : 0;
}
