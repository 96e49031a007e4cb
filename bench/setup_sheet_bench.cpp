// The setup data builder over a generated 100,000-line lathe program (both
// channels): buildSetupSheetData with the moves already interpreted, in lines
// per second, as a ratio to a baseline pass that only splits and trims the
// lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/setup-sheet/setup_sheet.h"

using velquor::base::jsToFixed;
using velquor::base::jsTrim;
using velquor::interpreter::MoveList;
using velquor::interpreter::interpretProgram;

namespace {

using namespace velquor;

// Tool changes with descriptions, G96/G97 with limits, roughing passes with
// coolant, arcs and comments.
std::string makeProgram(int lineCount, int seedValue) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lineCount) * 24);
  unsigned seed = static_cast<unsigned>(seedValue);
  // The multiply and add wrap in unsigned arithmetic, so a seed gives the same program on every
  // run. The low eight bits are dropped because they repeat with a short period. n must be above
  // zero.
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  auto num = [](double v) { return jsToFixed(v, 3); };
  int lines = 0;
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
    // Tool and offset share one two-digit number: 3 becomes T0303, 12 becomes T1212.
    if (t.size() < 2) t.insert(t.begin(), '0');
    emit("T" + t + t + " (ROUGHING CNMG120408 R0.8)");
    emit("G50 S3000");
    emit("G96 S" + std::to_string(150 + rnd(100)) + " M3");
    emit("M8");
    emit("G0 X" + num(80 + rnd(20)) + " Z2.");
    double x = 70;
    // The inner limit leaves room for the six closing lines and M30, but a pass adds four lines at
    // once, so the total can still run slightly past lineCount.
    for (int pass = 0; pass < 40 && lines < lineCount - 8; ++pass) {
      emit("G1 X" + num(x) + " F0." + std::to_string(1 + rnd(3)));
      emit("Z" + num(-30 - rnd(3000) / 100.0) + " ; roughing pass");
      emit("U1.");
      emit("G0 Z2.");
      // Each pass steps in by 0.50 to 1.49 and starts again at 70 once below 20, which keeps x
      // within 20 to 70 for the arcs after the loop.
      x -= 0.5 + rnd(100) / 100.0;
      if (x < 20) x = 70;
    }
    emit("G1 X" + num(x) + " Z0.");
    emit("G2 X" + num(x + 10) + " Z-5. R5.");
    emit("G3 X" + num(x + 20) + " Z-10. I5. K0.");
    emit("M9");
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
  // The fastest round counts, since interruptions only ever add time.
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

int main() {
  const std::string k1 = makeProgram(50000, 12345);
  const std::string k2 = makeProgram(50000, 777);
  // Counted from the text because makeProgram doesn't hit its target exactly: 292 full tool blocks
  // of 171 lines, a shortened last one, the header and M30 make 50002 for 50000 asked.
  const auto count = [](const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
  const int kLines = count(k1) + count(k2);
  const MoveList m1 = interpretProgram(k1);
  const MoveList m2 = interpretProgram(k2);
  // Every timed body adds to this and the exit code reads it, so the optimiser can't drop the
  // work.
  std::size_t sink = 0;
  double base = bestSeconds(15, [&] {
    for (const std::string* p : {&k1, &k2}) {
      std::string_view t = *p;
      std::size_t start = 0;
      // With <= the empty piece after the final newline is trimmed too; start then becomes size +
      // 1 and ends the loop.
      while (start <= t.size()) {
        std::size_t nl = t.find('\n', start);
        if (nl == std::string_view::npos) nl = t.size();
        sink += jsTrim(t.substr(start, nl - start)).size();
        start = nl + 1;
      }
    }
  });
  const auto build = [&] {
    const auto d = setupsheet::buildSetupSheetData(k1, k2, m1, m2, true, {});
    sink += d.ch1Tools.size() + d.ch2Tools.size();
  };
  // One untimed run first, so first-use costs stay out of the figures.
  build();
  const double scanOnly = bestSeconds(15, [&] {
    // Collecting the tool codes is inside the timing, so the scanToolInfo row includes it.
    const auto codes = setupsheet::distinctTools(m1);
    sink += setupsheet::scanToolInfo(k1, codes).size() + setupsheet::scanToolInfo(k2, setupsheet::distinctTools(m2)).size();
  });
  const double full = bestSeconds(15, build);
  std::printf("\nsetup sheet: %d lines in two channels, %zu moves (native)\n", kLines, m1.size() + m2.size());
  std::printf("case                              lines/s      s/baseline\n");
  std::printf("baseline (split + trim)       %12.0f      1.00\n", kLines / base);
  std::printf("scanToolInfo                  %12.0f  %8.2f\n", kLines / scanOnly, scanOnly / base);
  std::printf("buildSetupSheetData           %12.0f  %8.2f   (target 5000000: %s)\n", kLines / full, full / base,
              kLines / full >= 5e6 ? "met" : "NOT met");
  // The exit code doesn't reflect whether the target was met.
  return sink == 42 ? 1 : 0;
}
