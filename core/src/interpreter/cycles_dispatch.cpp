// Which cycle takes a line, the words it reads and the memory it keeps, and
// the writer every cycle appends its moves through.
#include <algorithm>
#include <cmath>

#include "interpreter/cycles.h"
#include "velquor/base/jsnum.h"

namespace velquor::interpreter {

using base::asciiUpper;
using base::jsRound;
using base::jsTrim;

namespace detail {

// Once the list is full the move is dropped and pos_ stays put, so at() still names the end of the
// last move actually recorded. Both feed overloads keep the same rule.
void CycleWriter::rapid(LathePoint to) {
  if (full()) return;
  moves_.push_back(cycleRapid(pos_, to, ctx_));
  pos_ = to;
}

void CycleWriter::feed(LathePoint to) {
  if (full()) return;
  moves_.push_back(cycleFeed(pos_, to, ctx_));
  pos_ = to;
}

// The given context shapes this one move only. Threading passes a copy carrying its pitch and
// per-revolution mode, while its rapids keep the writer's own context.
void CycleWriter::feed(LathePoint to, const CycleContext& ctx) {
  if (full()) return;
  moves_.push_back(cycleFeed(pos_, to, ctx));
  pos_ = to;
}

void CycleWriter::rapidWhenAway(LathePoint to) {
  if (std::hypot(to.x - pos_.x, to.z - pos_.z) > 1e-6) rapid(to);
}

// A full list drops the warning too. pos_ is not touched, so moves appended afterwards continue
// from the same point.
void CycleWriter::limitWarning(std::string text) {
  if (full()) return;
  Move m;
  m.type = MoveType::G0;
  m.from = pos_;
  m.to = pos_;
  m.clockwise = false;
  m.toolIndex = ctx_.toolIndex;
  m.toolCode = ctx_.toolCode;
  m.lineNumber = ctx_.lineNumber;
  m.rawLine = ctx_.rawLine;
  m.warning = std::move(text);
  m.durationMs = 0;
  moves_.push_back(std::move(m));
}

// Values are kept as programmed. Scaling is left to each cycle, since the same letter differs
// between them: P is a block number in G71 but thousandths in G74.
CycleWords CycleWords::read(std::string_view cleaned) {
  CycleWords w;
  w.x = addressValue(cleaned, 'X');
  w.z = addressValue(cleaned, 'Z');
  w.u = addressValue(cleaned, 'U');
  w.w = addressValue(cleaned, 'W');
  w.p = addressValue(cleaned, 'P');
  w.q = addressValue(cleaned, 'Q');
  w.r = addressValue(cleaned, 'R');
  w.d = addressValue(cleaned, 'D');
  w.f = addressValue(cleaned, 'F');
  return w;
}

// Groups are removed before the ";" is looked for, so a ";" inside parentheses does not cut the
// block: "x10(a;b)z5;c" becomes "X10Z5".
std::string cleanBlock(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '(') {
      const std::size_t close = line.find(')', i + 1);
      if (close != std::string_view::npos) {
        // The loop's own increment then steps past the ")".
        i = close;
        continue;
      }
      // An unclosed "(" is not a comment: the rest stays as written.
      out.append(line.substr(i));
      break;
    }
    out.push_back(line[i]);
  }
  std::string_view kept = out;
  if (std::size_t semi = kept.find(';'); semi != std::string_view::npos) kept = kept.substr(0, semi);
  return asciiUpper(jsTrim(kept));
}

}  // namespace detail

namespace {

using detail::CycleWords;
using detail::CycleWriter;

bool hasG(const std::vector<double>& gw, double g) { return std::find(gw.begin(), gw.end(), g) != gw.end(); }

bool hasCycleWord(const std::vector<double>& gw) {
  for (double g : gw) {
    if ((g >= 70 && g <= 76) || (g >= 83 && g <= 89) || g == 90 || g == 92 || g == 94) {
      // The ranges above also admit fractional codes such as 71.5; only whole numbers count as
      // cycle words.
      if (g == std::floor(g)) return true;
    }
  }
  return false;
}

// Applies the line's F (when greater than 0) to the modal state and to the
// context the cycle's moves are built from.
CycleContext withFeed(const CycleContext& ctx, ModalState& state, std::optional<double> f) {
  CycleContext c = ctx;
  // A missing, zero or negative F keeps the feed already in force. A positive one is written to
  // the modal state as well, so it outlasts this cycle.
  if (f && *f > 0) {
    state.feedRate = *f;
    c.feedRate = *f;
  }
  return c;
}

}  // namespace

// Returns true when the line was consumed as a cycle or as its setup line, and false when the
// caller still has to treat it as an ordinary line. The checks run in order and the first match
// wins, so the one-shot cycles come before the simple cycle in force.
bool dispatchCannedCycle(const CycleLine& line, ModalState& state, CycleMemory& memory, MoveList& moves,
                         const CycleContext& ctx) {
  const std::vector<double>& gw = line.gWords;
  // Cancelling comes before the early exit below, so a line with G80 alone clears the cycle and
  // still returns false.
  if (hasG(gw, 80)) {
    memory.simpleCycle.reset();
    memory.simpleTaper.reset();
  }
  // Most lines carry no cycle word and no simple cycle is in force.
  if (!hasCycleWord(gw) && !memory.simpleCycle) return false;

  const CycleWords wd = CycleWords::read(line.cleaned);
  const LathePoint start{state.x, state.z};
  auto contour = [&](double ns, double nf) {
    return parseContourBlocks(line.blocks.blockLines(ns, nf), start, state.diameterMode);
  };
  // The writer keeps a reference to c, so the context must outlive the body. Each caller holds it
  // in a local for that reason.
  auto run = [&](const CycleContext& c, auto&& body) {
    CycleWriter out(moves, c, start);
    body(out);
    return true;
  };

  if (hasG(gw, 71) || hasG(gw, 72)) {
    const bool g71 = hasG(gw, 71);
    // P tells the two line forms apart. Without it the line only stores depth and escape for
    // later, and a word left out keeps its remembered value.
    if (!wd.p) {
      if (g71) {
        if (wd.u) memory.g71Depth = std::fabs(*wd.u);
        if (wd.r) memory.g71Escape = std::fabs(*wd.r);
      } else {
        if (wd.w) memory.g72Depth = std::fabs(*wd.w);
        if (wd.r) memory.g72Escape = std::fabs(*wd.r);
      }
      return true;
    }
    // A D word selects the one-line form: D3 gives a depth of 3 and an escape of 1, whatever an
    // earlier setup line stored.
    const double depth = wd.d ? std::fabs(*wd.d) : (g71 ? memory.g71Depth : memory.g72Depth);
    const double escape = wd.d ? 1 : (g71 ? memory.g71Escape : memory.g72Escape);
    const CycleContext c = withFeed(ctx, state, wd.f);
    const double nf = wd.q.value_or(*wd.p);
    const Contour steps = contour(*wd.p, nf);
    // Remembered so that a following G70 without P or Q finishes the same blocks.
    memory.lastNs = jsRound(*wd.p);
    memory.lastNf = jsRound(nf);
    return run(c, [&](CycleWriter& out) {
      if (g71) {
        detail::runG71(wd, steps, depth, escape, out);
      } else {
        detail::runG72(wd, steps, depth, escape, out);
      }
    });
  }
  if (hasG(gw, 70)) {
    const CycleContext c = withFeed(ctx, state, wd.f);
    const Contour steps = contour(wd.p.value_or(memory.lastNs), wd.q.value_or(memory.lastNf));
    return run(c, [&](CycleWriter& out) { detail::runG70(steps, out); });
  }
  if (hasG(gw, 73)) {
    if (!wd.p) {
      // Relief and divisions are stored with their signs; the absolute value is taken when the
      // cycle runs.
      if (wd.u) memory.g73XRelief = *wd.u;
      if (wd.w) memory.g73ZRelief = *wd.w;
      if (wd.r) memory.g73Divisions = *wd.r;
      return true;
    }
    detail::PatternValues pv;
    pv.allowanceU = std::fabs(wd.u.value_or(0));
    pv.allowanceW = std::fabs(wd.w.value_or(0));
    // Without a first line the allowances double as the relief.
    pv.xRelief = std::fabs(memory.g73XRelief ? *memory.g73XRelief : wd.u.value_or(5));
    pv.zRelief = std::fabs(memory.g73ZRelief ? *memory.g73ZRelief : wd.w.value_or(5));
    // Three passes apply when neither line gives R. A count that rounds to 0 makes runG73 return
    // without moves.
    pv.divisions = jsRound(std::fabs(memory.g73Divisions ? *memory.g73Divisions : wd.r.value_or(3)));
    const CycleContext c = withFeed(ctx, state, wd.f);
    const Contour steps = contour(*wd.p, wd.q.value_or(*wd.p));
    return run(c, [&](CycleWriter& out) { detail::runG73(steps, pv, out); });
  }
  // Without Z this branch is passed over and the line goes on to the checks below; G75 does the
  // same without X.
  if (hasG(gw, 74) && wd.z) {
    const CycleContext c = withFeed(ctx, state, wd.f);
    return run(c, [&](CycleWriter& out) { detail::runG74(wd, out); });
  }
  if (hasG(gw, 75) && wd.x) {
    const CycleContext c = withFeed(ctx, state, wd.f);
    return run(c, [&](CycleWriter& out) { detail::runG75(wd, out); });
  }
  if (hasG(gw, 76)) {
    if (!wd.x) {
      // Only the digits above the lowest four count here: P020060 gives 20060 / 10000, floored to
      // 2 finishing passes. P500 would give 0 and is raised to 1.
      if (wd.p && *wd.p >= 1) memory.g76FinPasses = std::max(1.0, std::floor(*wd.p / 10000));
      // Q is in thousandths, so Q100 stores 0.1, whereas R on the next line is taken as written.
      if (wd.q && *wd.q > 0) memory.g76MinCut = *wd.q / 1000;
      if (wd.r && *wd.r >= 0) memory.g76FinAllowance = *wd.r;
      return true;
    }
    detail::ThreadValues tv;
    tv.targetX = *wd.x / 2;
    tv.endZ = wd.z.value_or(state.z);
    // P and Q are thousandths as well: P1200 is a height of 1.2. With P missing the height is 0
    // and runG76 draws nothing.
    tv.height = wd.p.value_or(0) / 1000;
    tv.firstDepth = wd.q.value_or(0) / 1000;
    tv.pitch = wd.f.value_or(state.feedRate);
    tv.minCut = memory.g76MinCut;
    tv.finAllowance = memory.g76FinAllowance;
    tv.finPasses = memory.g76FinPasses;
    // Passing the pitch makes a positive F the modal feed rate for the lines after the thread.
    const CycleContext c = withFeed(ctx, state, tv.pitch);
    // The result is not returned directly because the memory has to be reset after the passes are
    // written.
    run(c, [&](CycleWriter& out) { detail::runG76(tv, out); });
    // The first line's values serve one thread only.
    memory.g76MinCut = 0.05;
    memory.g76FinAllowance = 0.1;
    memory.g76FinPasses = 1;
    return true;
  }
  if (wd.z) {
    if (hasG(gw, 83)) {
      const CycleContext c = withFeed(ctx, state, wd.f);
      return run(c, [&](CycleWriter& out) { detail::runG83(wd, out); });
    }
    if (hasG(gw, 84)) {
      const CycleContext c = withFeed(ctx, state, wd.f);
      return run(c, [&](CycleWriter& out) { detail::runG84(wd, out); });
    }
    if (hasG(gw, 85) || hasG(gw, 86) || hasG(gw, 87) || hasG(gw, 88) || hasG(gw, 89)) {
      const CycleContext c = withFeed(ctx, state, wd.f);
      return run(c, [&](CycleWriter& out) { detail::runBoring(wd, out); });
    }
  }

  // Simple cycles. G0..G3 belong to the same modal group as G90, G92 and
  // G94, so a motion line ends the cycle in force and moves as written.
  if (hasG(gw, 0) || hasG(gw, 1) || hasG(gw, 2) || hasG(gw, 3)) {
    memory.simpleCycle.reset();
    memory.simpleTaper.reset();
    return false;
  }
  // G90 is also the absolute-mode word, so it starts a turning cycle only with both X and Z and
  // without G91.
  if (hasG(gw, 90) && !hasG(gw, 91) && wd.x && wd.z) {
    memory.simpleCycle = SimpleCycle::G90;
    // Assigned even when R is absent, which clears the taper of an earlier cycle.
    memory.simpleTaper = wd.r;
  } else if (hasG(gw, 92) && wd.x) {
    memory.simpleCycle = SimpleCycle::G92;
    memory.simpleTaper = wd.r;
  } else if (hasG(gw, 94) && wd.x && wd.z) {
    memory.simpleCycle = SimpleCycle::G94;
    memory.simpleTaper = wd.r;
  }
  if (!memory.simpleCycle) return false;
  // Done before the axis check, so a line with only F under a cycle in force still changes the
  // modal feed and then returns false.
  const CycleContext c = withFeed(ctx, state, wd.f);
  if (!wd.x && !wd.z) return false;
  // X is always absolute in a simple cycle.
  const LathePoint target{wd.x ? (state.diameterMode ? *wd.x / 2 : *wd.x) : state.x, wd.z.value_or(state.z)};
  // An R on a line that merely repeats the cycle applies to that line alone; the next line without
  // R returns to the stored taper.
  const std::optional<double> taper = wd.r ? wd.r : memory.simpleTaper;
  const SimpleCycle kind = *memory.simpleCycle;
  return run(c, [&](CycleWriter& out) { detail::runSimpleCycle(kind, target, taper, out); });
}

}  // namespace velquor::interpreter
