// Times the workspace's program pipeline on two 100,000-line channels: the
// first run, a rerun after a one-line change of K1 (K2 must come from the
// cache), and the synchronised cycle-time total against its per-pair rescan.
// Every figure is printed beside its ratio to the first run.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include <malloc.h>

#include "velquor/base/jsnum.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/pipeline/pipeline.h"

namespace {

using Clock = std::chrono::steady_clock;
using velquor::jsNumberToString;
using velquor::jsToFixed;

std::string num(double v) { return jsNumberToString(v); }

// A turning program of `lines` lines: tool changes, rapids, feeds, arcs,
// macro uses and a wait code every 1000 lines.
std::string program(int lines, int seed) {
  // Built with append only: GCC 12 warns falsely on chains of operator+.
  std::string s;
  auto put = [&s](std::initializer_list<std::string_view> parts) {
    for (auto p : parts) s.append(p);
    s.push_back('\n');
  };
  put({"%"});
  put({"O100", num(seed)});
  put({"#1=2.5"});
  put({"T0101"});
  put({"G0 X80 Z5"});
  put({"G97 S1200"});
  int n = 6;
  int tool = 1;
  for (int i = 0; n < lines; ++i, ++n) {
    const std::string x = num(20 + (i * 7 + seed) % 40);
    const std::string x10 = num(30 + (i * 7 + seed) % 40);
    const std::string z = num(-((i * 13 + seed) % 90));
    switch (i % 10) {
      case 0: put({"G0 X", x10, " Z2"}); break;
      case 3: put({"G2 X", x, " Z", z, " R15"}); break;
      case 5: put({"G1 X[#1*2+", x, "] F0.15"}); break;
      case 7: put({"(finish pass)"}); break;
      default: put({"G1 X", x, " Z", z, " F0.2"}); break;
    }
    if (i % 1000 == 999) {
      put({"M", num(100 + (i / 1000) % 100)});
      ++n;
    }
    if (i % 5000 == 4999) {
      tool = tool % 12 + 1;
      put({"T", tool < 10 ? "0" : "", num(tool), "01"});
      ++n;
    }
  }
  s.append("M30");
  return s;
}

template <typename Fn>
double bestMs(int rounds, Fn&& fn) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

// The synchronised total as a per-pair rescan of both move lists would
// compute it: the cost the prefix sums avoid.
double rescanTotal(const velquor::MoveList& k1, const velquor::MoveList& k2,
                   const std::vector<velquor::SyncPoint>& points, double t1, double t2) {
  using velquor::timeUpToLine;
  const auto s = velquor::timeDefaults;
  double sum = 0;
  int p1 = 0, p2 = 0;
  for (const auto& p : points) {
    if (p.status != velquor::SyncStatus::Paired) continue;
    sum += std::max(timeUpToLine(k1, p.k1->lineNumber, s) - timeUpToLine(k1, p1, s),
                    timeUpToLine(k2, p.k2->lineNumber, s) - timeUpToLine(k2, p2, s));
    p1 = p.k1->lineNumber;
    p2 = p.k2->lineNumber;
  }
  return sum + std::max(t1 - timeUpToLine(k1, p1, s), t2 - timeUpToLine(k2, p2, s));
}

}  // namespace

int main() {
  // Large move lists would otherwise be mapped fresh from the system and
  // handed back on every free, so the figures would time page faults of the
  // machine rather than the pipeline (the wasm module keeps its memory).
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const int kLines = 100000;
  velquor::PipelineInput in;
  in.textK1 = program(kLines, 1);
  in.textK2 = program(kLines, 2);
  in.config.toolChangeTimeEnabled = true;

  double first = 0, change = 0, same = 0;
  std::size_t moves1 = 0, moves2 = 0, pairs = 0;
  int interpretedK2 = 0;
  for (int r = 0; r < 3; ++r) {
    velquor::ProgramPipeline p;
    velquor::PipelineInput a = in;
    const auto t0 = Clock::now();
    const auto& res = p.run(a);
    const auto t1 = Clock::now();
    // One line of K1 changed, as typing does.
    const std::size_t at = a.textK1.find("G1 X", a.textK1.size() / 2);
    if (at == std::string::npos) return 1;
    a.textK1[at + 4] = '9';
    p.run(a);
    const auto t2 = Clock::now();
    p.run(a);
    const auto t3 = Clock::now();
    const double f = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double c = std::chrono::duration<double, std::milli>(t2 - t1).count();
    const double s = std::chrono::duration<double, std::milli>(t3 - t2).count();
    if (r == 0 || f < first) first = f;
    if (r == 0 || c < change) change = c;
    if (r == 0 || s < same) same = s;
    moves1 = res.k1.moves->size();
    moves2 = res.k2.moves->size();
    pairs = res.syncPoints.size();
    interpretedK2 = p.counters().interpretedK2;
  }

  // What one channel costs alone: the least a change of K1 can cost.
  velquor::PipelineInput alone = in;
  alone.config.mode = velquor::ChannelMode::OneChannel;
  const double k1Alone = bestMs(3, [&] {
    velquor::ProgramPipeline q;
    q.run(alone);
  });

  velquor::ProgramPipeline p;
  const auto& res = p.run(in);
  const auto& k1 = *res.k1.moves;
  const auto& k2 = *res.k2.moves;
  double sink = 0;
  const double prefix = bestMs(5, [&] { sink += velquor::programStats(k1, k2, velquor::timeDefaults, &res.syncPoints).combined.timeTotal; });
  const double t1 = velquor::channelStats(k1, velquor::timeDefaults).timeTotal;
  const double t2 = velquor::channelStats(k2, velquor::timeDefaults).timeTotal;
  const double rescan = bestMs(1, [&] { sink += rescanTotal(k1, k2, res.syncPoints, t1, t2); });

  std::cout << "\npipeline, two channels of " << kLines << " lines (" << moves1 << " and " << moves2 << " moves, "
            << pairs << " sync points)\n";
  std::cout << "  first run                  " << jsToFixed(first, 1) << " ms\n";
  std::cout << "  after a one-line K1 change " << jsToFixed(change, 1) << " ms  ratio " << jsToFixed(change / first, 2)
            << " (K2 interpreted " << interpretedK2 << "x in all)\n";
  std::cout << "  K1 alone in a new pipeline " << jsToFixed(k1Alone, 1) << " ms  change/alone "
            << jsToFixed(change / k1Alone, 2) << "\n";
  std::cout << "  rerun without a change     " << jsToFixed(same, 1) << " ms  ratio " << jsToFixed(same / first, 3) << "\n";
  std::cout << "synchronised total over " << pairs << " points\n";
  std::cout << "  programStats (prefix sums) " << jsToFixed(prefix, 2) << " ms\n";
  std::cout << "  per-pair rescan            " << jsToFixed(rescan, 1) << " ms  ratio " << jsToFixed(rescan / prefix, 1)
            << "\n";
  std::cerr << "sink " << jsNumberToString(sink) << '\n';
  return 0;
}
