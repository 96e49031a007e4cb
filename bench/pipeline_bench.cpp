// Times the workspace's program pipeline on two 100,000-line channels: the
// first run, a rerun after a one-line change of K1 (K2 must come from the
// cache), and the synchronised cycle-time total against its per-pair rescan.
// Every figure is printed beside its ratio to the first run. Each for a shop
// program and for every move across the part (VQ_SHAPE=shop|across|both
// picks them, both by default). VQ_PROFILE_EDITS=n times n one-line edits
// after one first run and nothing else, for a profiler (VQ_PROFILE_VERBOSE=1
// prints each).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>

#include "velquor/base/jsnum.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/pipeline/pipeline.h"

using velquor::base::jsNumberToString;
using velquor::base::jsToFixed;

namespace {

using Clock = std::chrono::steady_clock;
using velquor::base::jsNumberToString;
using velquor::base::jsToFixed;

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

// The shop program of bench/webkit/large_program_text.js (shopProgram),
// the same text line for line: parts of a few zones each, roughed by stacked
// passes or G71, finished along a finely sampled profile, some grooved and
// threaded, with tool changes and wait codes at operation boundaries.
std::string shopProgram(int lines, int seed) {
  constexpr int kStock = 64000;
  auto mm = [](int v) { return num(v / 1000.0); };
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u;
  auto rnd = [&state](int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  struct Point {
    char g;  // '1', '2' or '3'
    int x, z, r;
  };
  struct Zone {
    int d0, top, start, a, b, c, straightD, straightZ, n = 0;
    bool g71;
    std::vector<Point> pts;
  };
  auto zone = [&] {
    Zone zn;
    const int c = 500 + 500 * rnd(2);
    const int a = 2000 + 1000 * rnd(7);
    const int r = 2000 + 500 * rnd(9);
    const int sh = 1000 + 500 * rnd(7);
    const int rc = 500 + 250 * rnd(5);
    const int b = 2000 + 1000 * rnd(5);
    const int tl = 3000 + 1000 * rnd(6);
    const int tr = 1000 * rnd(4);
    const int d0 = 20000 + 1000 * rnd((40000 - 2 * r - sh - 2 * rc - tr) / 1000);
    const int z0 = -1000 * rnd((90000 - c - a - r - rc - b - tl) / 1000);
    const int step = 100 + 50 * rnd(4);
    const bool arcs = rnd(3) == 0;
    int x = d0 - 2 * c;
    int z = z0;
    auto to = [&](char g, int nx, int nz, int rad) {
      zn.pts.push_back({g, nx, nz, rad});
      x = nx;
      z = nz;
    };
    to('1', d0, z0 - c, 0);
    to('1', d0, z - a, 0);
    const int za = z;
    for (int dz = step; dz < r; dz += step) {
      const int rise = r - static_cast<int>(velquor::base::jsRound(std::sqrt(static_cast<double>(r * r - dz * dz))));
      to(arcs ? '2' : '1', d0 + 2 * rise, za - dz, r);
    }
    to(arcs ? '2' : '1', d0 + 2 * r, za - r, r);
    to('1', x + sh, z, 0);
    to('3', x + 2 * rc, z - rc, rc);
    zn.straightD = x;
    zn.straightZ = z;
    to('1', x, z - b, 0);
    to('1', x + tr, z - tl, 0);
    zn.d0 = d0;
    zn.top = z0;
    zn.start = d0 - 2 * c;
    zn.a = a;
    zn.b = b;
    zn.c = c;
    zn.g71 = rnd(3) == 0;
    return zn;
  };
  std::string s;
  int count = 0;
  auto put = [&](std::initializer_list<std::string_view> parts) {
    if (count++ > 0) s.push_back('\n');
    for (auto p : parts) s.append(p);
  };
  put({"%"});
  put({"O300", num(seed)});
  put({"#1=2.5"});
  put({"G40 G99"});
  put({"G0 X150 Z100"});
  const std::string stock = mm(kStock);
  auto contour = [&](const Zone& zn) {
    put({"G1 Z", mm(zn.top), " F0.08"});
    int x = zn.start;
    int z = zn.top;
    for (const Point& p : zn.pts) {
      const char g[3] = {'G', p.g, '\0'};
      if (p.g != '1') put({g, " X", mm(p.x), " Z", mm(p.z), " R", mm(p.r)});
      else if (p.z == z) put({"G1 X", mm(p.x)});
      else if (p.x == x) put({"G1 Z", mm(p.z)});
      else put({"G1 X", mm(p.x), " Z", mm(p.z)});
      x = p.x;
      z = p.z;
    }
  };
  int block = 100;
  auto rough = [&](const Zone& zn) {
    const int zs = zn.top + 1000;
    put({"G0 X[#1*2+", stock, "] Z", mm(zs)});
    for (int d = kStock - 3000; d >= zn.d0 + 800; d -= 3000) {
      int end = zn.pts.back().z;
      for (const Point& p : zn.pts) {
        if (p.x >= d) {
          end = p.z + 400;
          break;
        }
      }
      put({"G0 X", mm(d), " Z", mm(zs)});
      put({"G1 Z", mm(end), " F0.3"});
      put({"G1 X", mm(d + 2000)});
      put({"G0 Z", mm(zs)});
    }
  };
  auto g71 = [&](Zone& zn) {
    zn.n = block;
    block += 2;
    put({"G0 X[#1*2+", stock, "] Z", mm(zn.top + 2000)});
    put({"G71 U1.5 R0.5"});
    put({"G71 P", num(zn.n), " Q", num(zn.n + 1), " U0.4 W0.1 F0.25"});
    put({"N", num(zn.n), " G0 X", mm(zn.start)});
    contour(zn);
    put({"N", num(zn.n + 1), " G1 X", mm(kStock + 2000)});
  };
  auto finish = [&](const Zone& zn) {
    if (zn.g71) {
      put({"G0 X[#1*2+", stock, "] Z", mm(zn.top + 2000)});
      put({"G70 P", num(zn.n), " Q", num(zn.n + 1)});
      return;
    }
    put({"G0 X", mm(zn.start), " Z", mm(zn.top + 1000)});
    contour(zn);
    put({"G1 X", mm(kStock + 2000)});
    put({"G0 Z", mm(zn.top + 2000)});
  };
  auto groove = [&](const Zone& zn) {
    const int zg = zn.straightZ - 1500;
    put({"G0 X", mm(zn.straightD + 4000), " Z", mm(zg)});
    put({"G75 R0.5"});
    const int width = 1000 * rnd((zn.b - 2500) / 1000 + 1);
    put({"G75 X", mm(zn.straightD - 4000), " Z", mm(zg - width), " P1500 Q2000 F0.05"});
    put({"G0 X", mm(kStock + 6000)});
  };
  auto thread = [&](const Zone& zn) {
    put({"G0 X", mm(zn.d0 + 4000), " Z", mm(zn.top + 5000)});
    put({"G76 P010060 Q50 R0.05"});
    put({"G76 X", mm(zn.d0 - 1840), " Z", mm(zn.top - zn.c - zn.a + 1000), " P920 Q250 F1.5"});
  };
  auto tool = [&](std::string_view t, std::string_view name, std::string_view speed) {
    put({"M9"});
    put({"G0 X150 Z100"});
    put({"T", t, " (", name, ")"});
    put({speed});
    put({"M8"});
  };
  int next = 1000;
  int waits = 0;
  for (int part = 1; count < lines - 2; ++part) {
    std::vector<Zone> zones(static_cast<std::size_t>(4 + rnd(5)));
    for (Zone& zn : zones) zn = zone();
    std::vector<std::function<void()>> steps;
    steps.push_back([&, part] { put({"(PART ", num(part), ")"}); });
    steps.push_back([&] { tool("0101", "ROUGH OD", "G96 S200 M3"); });
    for (Zone& zn : zones) steps.push_back([&] { zn.g71 ? g71(zn) : rough(zn); });
    steps.push_back([&] { tool("0202", "FINISH OD", "G96 S250 M3"); });
    for (Zone& zn : zones) steps.push_back([&] { finish(zn); });
    bool grooved = false, threaded = false;
    for (Zone& zn : zones) {
      if (zn.b < 4000) continue;
      if (!grooved) steps.push_back([&] { tool("0303", "GROOVE", "G97 S700 M3"); });
      grooved = true;
      steps.push_back([&] { groove(zn); });
    }
    for (Zone& zn : zones) {
      if (zn.a < 7000) continue;
      if (!threaded) steps.push_back([&] { tool("0404", "THREAD", "G97 S800 M3"); });
      threaded = true;
      steps.push_back([&] { thread(zn); });
    }
    for (auto& step : steps) {
      step();
      if (count >= next && next < lines) {
        put({"M", num(100 + waits++ % 100)});
        next += 1000;
      }
      if (count >= lines - 2) break;
    }
  }
  put({"G0 X150 Z100"});
  put({"M30"});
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
double rescanTotal(const velquor::interpreter::MoveList& k1, const velquor::interpreter::MoveList& k2,
                   const std::vector<velquor::sync::SyncPoint>& points, double t1, double t2) {
  using velquor::sync::timeUpToLine;
  const auto s = velquor::sync::timeDefaults;
  double sum = 0;
  int p1 = 0, p2 = 0;
  for (const auto& p : points) {
    if (p.status != velquor::sync::SyncStatus::Paired) continue;
    sum += std::max(timeUpToLine(k1, p.k1->lineNumber, s) - timeUpToLine(k1, p1, s),
                    timeUpToLine(k2, p.k2->lineNumber, s) - timeUpToLine(k2, p2, s));
    p1 = p.k1->lineNumber;
    p2 = p.k2->lineNumber;
  }
  return sum + std::max(t1 - timeUpToLine(k1, p1, s), t2 - timeUpToLine(k2, p2, s));
}

// The figures for one shape of program, titled by it.
int measure(std::string_view title, std::string (*make)(int, int)) {
  const int kLines = 100000;
  velquor::pipeline::PipelineInput in;
  in.textK1 = make(kLines, 1);
  in.textK2 = make(kLines, 2);
  in.config.toolChangeTimeEnabled = true;

  // VQ_PROFILE_EDITS=n: one first run, then n one-line edits of K1 and
  // nothing else, so a profiler sees the edit's run alone.
  if (const char* e = std::getenv("VQ_PROFILE_EDITS")) {
    const int edits = std::atoi(e);
    velquor::pipeline::ProgramPipeline p;
    velquor::pipeline::PipelineInput a = in;
    p.run(a);
    const auto t0 = Clock::now();
    for (int r = 0; r < edits; ++r) {
      // As bench/pipeline.mjs edits: a digit typed into the loaded text,
      // each round at another line.
      const std::size_t at = in.textK1.find("\nG1 X", in.textK1.size() / 2 + static_cast<std::size_t>(r) * 40);
      if (at == std::string::npos) return 1;
      a.textK1 = in.textK1;
      a.textK1.insert(at + 5, 1, static_cast<char>('1' + r % 8));
      const auto e0 = Clock::now();
      p.run(a);
      if (std::getenv("VQ_PROFILE_VERBOSE"))
        std::cout << "  edit " << r << ": " << jsToFixed(std::chrono::duration<double, std::milli>(Clock::now() - e0).count(), 2)
                  << " ms, resumed " << p.counters().resumedK1 << ", finals in room " << p.counters().finalsInRoom << "\n";
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::cout << title << ": " << edits << " one-line edits, " << jsToFixed(ms / std::max(1, edits), 2) << " ms each\n";
    return 0;
  }

  double first = 0, change = 0, same = 0;
  std::size_t moves1 = 0, moves2 = 0, pairs = 0;
  int interpretedK2 = 0;
  for (int r = 0; r < 3; ++r) {
    velquor::pipeline::ProgramPipeline p;
    velquor::pipeline::PipelineInput a = in;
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
  velquor::pipeline::PipelineInput alone = in;
  alone.config.mode = velquor::interpreter::ChannelMode::OneChannel;
  const double k1Alone = bestMs(3, [&] {
    velquor::pipeline::ProgramPipeline q;
    q.run(alone);
  });

  velquor::pipeline::ProgramPipeline p;
  const auto& res = p.run(in);
  const auto& k1 = *res.k1.moves;
  const auto& k2 = *res.k2.moves;
  double sink = 0;
  const double prefix = bestMs(5, [&] { sink += velquor::sync::programStats(k1, k2, velquor::sync::timeDefaults, &res.syncPoints).combined.timeTotal; });
  const double t1 = velquor::sync::channelStats(k1, velquor::sync::timeDefaults).timeTotal;
  const double t2 = velquor::sync::channelStats(k2, velquor::sync::timeDefaults).timeTotal;
  const double rescan = bestMs(1, [&] { sink += rescanTotal(k1, k2, res.syncPoints, t1, t2); });

  std::cout << "\n" << title << ": pipeline, two channels of " << kLines << " lines (" << moves1 << " and " << moves2 << " moves, "
            << pairs << " sync points)\n";
  std::cout << "  first run                  " << jsToFixed(first, 1) << " ms\n";
  std::cout << "  after a one-line K1 change " << jsToFixed(change, 1) << " ms  ratio " << jsToFixed(change / first, 2)
            << " (K2 interpreted " << interpretedK2 << "x in all)\n";
  std::cout << "  K1 alone in a new pipeline " << jsToFixed(k1Alone, 1) << " ms  change/alone "
            << jsToFixed(change / k1Alone, 2) << "\n";
  std::cout << "  rerun without a change     " << jsToFixed(same, 1) << " ms  ratio " << jsToFixed(same / first, 3) << "\n";
  std::cout << title << ": synchronised total over " << pairs << " points\n";
  std::cout << "  programStats (prefix sums) " << jsToFixed(prefix, 2) << " ms\n";
  std::cout << "  per-pair rescan            " << jsToFixed(rescan, 1) << " ms  ratio " << jsToFixed(rescan / prefix, 1)
            << "\n";
  std::cerr << "sink " << jsNumberToString(sink) << '\n';
  return 0;
}

}  // namespace

int main() {
  // Large move lists would otherwise be mapped fresh from the system and
  // handed back on every free, so the figures would time page faults of the
  // machine rather than the pipeline (the wasm module keeps its memory).
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // VQ_SHAPE=shop|across|both (both by default) picks the programs.
  const char* env = std::getenv("VQ_SHAPE");
  const std::string_view shape = env ? env : "both";
  if (shape != "both" && shape != "shop" && shape != "across") {
    std::cerr << "VQ_SHAPE=" << shape << ": not shop, across or both\n";
    return 2;
  }
  if (shape != "across" && measure("shop program", shopProgram) != 0) return 1;
  if (shape != "shop" && measure("every move across the part", program) != 0) return 1;
  return 0;
}
