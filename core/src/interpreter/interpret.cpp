// The line loop: one channel's rewritten text into moves under a Fanuc-style
// lathe modal state, with reference returns, dwells, the spindle clamp, arcs,
// corner marks and, when enabled, program flow.
#include "velquor/interpreter/interpret.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numbers>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "interpreter/fillets.h"
#include "interpreter/interpret_detail.h"
#include "interpreter/flow.h"
#include "interpreter/words.h"
#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/room_splice.h"

namespace velquor {

std::string_view refReturnOrderName(RefReturnOrder o) {
  switch (o) {
    case RefReturnOrder::XFirst: return "x-first";
    case RefReturnOrder::ZFirst: return "z-first";
    case RefReturnOrder::Simultaneous: break;
  }
  return "simultaneous";
}

std::optional<RefReturnOrder> parseRefReturnOrder(std::string_view s) {
  if (s == "simultaneous") return RefReturnOrder::Simultaneous;
  if (s == "x-first") return RefReturnOrder::XFirst;
  if (s == "z-first") return RefReturnOrder::ZFirst;
  return std::nullopt;
}

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Every address word of a cleaned (upper-case) line in one pass: the first
// readable value of each letter, the G word numbers in order and the digits
// of the first T word.
struct LineWords {
  std::array<double, 26> value{};
  std::uint32_t present = 0;
  std::vector<double> g;
  std::string_view toolDigits;
  bool hasTool = false;
  bool refused = false;  // a word's number was out of range

  bool has(char letter) const { return (present >> (letter - 'A')) & 1u; }
  double operator[](char letter) const { return value[letter - 'A']; }
  std::optional<double> get(char letter) const {
    return has(letter) ? std::optional<double>(value[letter - 'A']) : std::nullopt;
  }

  void scan(std::string_view s) {
    present = 0;
    g.clear();
    hasTool = false;
    refused = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c < 'A' || c > 'Z') continue;
      if (i > 0 && isAsciiAlpha(s[i - 1])) continue;
      int k = c - 'A';
      std::size_t j = i + 1;
      if (c == 'T' && !hasTool && j < s.size() && isAsciiDigit(s[j])) {
        std::size_t e = j;
        while (e < s.size() && isAsciiDigit(s[e])) ++e;
        toolDigits = s.substr(j, e - j);
        hasTool = true;
      }
      while (j < s.size() && isBlank(s[j])) ++j;
      if (c == 'G') {
        std::size_t e = j;
        while (e < s.size() && isAsciiDigit(s[e])) ++e;
        if (e > j) {
          if (e + 1 < s.size() && s[e] == '.' && isAsciiDigit(s[e + 1])) {
            e += 2;
            while (e < s.size() && isAsciiDigit(s[e])) ++e;
          }
          g.push_back(jsParseFloat(s.substr(j, e - j)));
        }
      }
      if ((present >> k) & 1u) continue;
      if (auto n = scanDecimal(s.substr(j))) {
        if (wordInRange(n->value)) {
          value[k] = n->value;
          present |= 1u << k;
        } else {
          refused = true;
        }
      }
    }
  }
};

// Comments removed ("(...)" groups, then everything from the first ';'),
// trimmed and upper-cased.
std::string_view cleanLine(std::string_view t, std::string& out) {
  out.clear();
  bool closeAhead = true;
  for (std::size_t i = 0; i < t.size();) {
    char c = t[i];
    if (c == '(' && closeAhead) {
      std::size_t close = t.find(')', i + 1);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
      closeAhead = false;
    }
    if (c == ';') break;
    out.push_back(asciiUpper(c));
    ++i;
  }
  return jsTrim(out);
}

// M30 or M2 with any leading zeros as a whole word ends the program.
bool endsProgram(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 'M' || (i > 0 && isAsciiAlpha(s[i - 1]))) continue;
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == '0') ++j;
    if (s.substr(j, 2) == "30" && isWordBoundary(s, j + 2)) return true;
    if (j < s.size() && s[j] == '2' && isWordBoundary(s, j + 1)) return true;
  }
  return false;
}

bool hasG(const std::vector<double>& g, double n) {
  for (double v : g)
    if (v == n) return true;
  return false;
}

// The interpreter's state before one line: all a run needs to go on from
// there.
struct Checkpoint {
  std::size_t line = 0;
  ModalState state;
  CycleMemory memory;
  std::size_t toolCount = 0;
  std::size_t moveCount = 0;
  bool firstPosition = true;
};

// Lines a cycle on `line` read through block numbers: [lo, hi] includes the
// cycle's own line.
struct BlockRead {
  std::size_t line;
  std::size_t lo, hi;
  double ns, nf;
};

// A run that keeps checkpoints and may start at one and stop where it meets
// an old one again (program flow off only).
struct RunPlan {
  std::size_t every = 2000;  // lines between checkpoints
  const Checkpoint* start = nullptr;
  std::vector<std::string> startTools;
  // New line index and the old checkpoint it matches, ascending.
  std::vector<std::pair<std::size_t, const Checkpoint*>> targets;
  const std::vector<std::string>* oldTools = nullptr;

  std::vector<Checkpoint> checkpoints;
  std::vector<BlockRead> reads;
  std::optional<std::size_t> met;  // index into targets
  std::size_t linesRun = 0;
  bool corners = false;
  std::vector<std::string> tools;
};

bool mayTakeCycle(const std::vector<double>& g, const CycleMemory& mem) {
  if (mem.simpleCycle) return true;
  for (double v : g) {
    if ((v >= 70 && v <= 76) || (v >= 83 && v <= 89) || v == 80 || v == 90 || v == 92 || v == 94) {
      if (v == std::floor(v)) return true;
    }
  }
  return false;
}

class Interpreter {
 public:
  Interpreter(const RefOptions& ref, bool enableGoto, double rapid, const std::vector<std::string_view>& lines,
              const detail::InterpretLimits& limits, RunPlan* plan = nullptr, std::size_t keptBefore = 0,
              MoveList room = {})
      : ref_(ref), rapid_(rapid), lines_(lines), blocks_(lines), maxMoves_(limits.maxMoves),
        maxLineVisits_(limits.maxLineVisits), moveLimitWarning_(limits.moveLimitWarning), plan_(plan), base_(keptBefore),
        moves_(std::move(room)) {
    if (enableGoto) flow_.emplace(lines);
    // A resumed run makes only the moves after the old ones it keeps, in the
    // room it is given.
    if (moves_.capacity() == 0) moves_.reserve(std::min(lines.size(), maxMoves_));
    if (plan_) {
      blocks_.lookups = &lookups_;
      if (const Checkpoint* c = plan_->start) {
        state_ = c->state;
        memory_ = c->memory;
        firstPosition_ = c->firstPosition;
        tools_ = plan_->startTools;
        i_ = c->line;
        nextCheckpoint_ = c->line;
      }
    }
  }

  MoveList run() {
    runSome(static_cast<std::size_t>(-1));
    return finish();
  }

  // Runs at most `budget` lines; true once the loop has ended (the last line
  // passed, a break, or a meeting with an old checkpoint).
  bool runSome(std::size_t budget) {
    while (!ended_ && budget > 0) {
      if (i_ >= lines_.size() || !runLine()) {
        ended_ = true;
        break;
      }
      ++i_;
      --budget;
    }
    return ended_;
  }

  // The list built so far (after the `keptBefore` moves kept elsewhere);
  // only its room may change between calls.
  MoveList& moves() { return moves_; }

  // The list once the loop has ended.
  MoveList finish() {
    if (plan_) {
      plan_->corners = !corners_.empty();
      plan_->tools = tools_;
    }
    applyCornerFillets(moves_, corners_, rapid_);
    if (truncated_ || base_ + moves_.size() > maxMoves_) endWithMoveLimit();
    return std::move(moves_);
  }

 private:
  // One pass of the line loop at line i_; false ends the loop.
  bool runLine() {
    const std::size_t i = i_;
    if (plan_) {
      if (nextTarget_ < plan_->targets.size() && plan_->targets[nextTarget_].first == i) {
        if (meets(*plan_->targets[nextTarget_].second)) {
          plan_->met = nextTarget_;
          return false;
        }
        ++nextTarget_;
      }
      if (i >= nextCheckpoint_) {
        plan_->checkpoints.push_back({i, state_, memory_, tools_.size(), base_ + moves_.size(), firstPosition_});
        nextCheckpoint_ = i + plan_->every;
      }
      ++plan_->linesRun;
    }
    ++visits_;
    if (base_ + moves_.size() + corners_.size() >= maxMoves_) {
      truncated_ = true;
      return false;
    }
    std::string_view trimmed = jsTrim(lines_[i]);
    if (trimmed.empty()) return true;
    char first = trimmed[0];
    if (first == '%' || first == 'O' || first == ';' || first == '/') return true;
    std::string_view cleaned = cleanLine(trimmed, cleanBuf_);
    if (cleaned.empty()) return true;
    int li = static_cast<int>(i);

    if (flow_) {
      auto r = flow_->statement(cleaned, blocks_);
      if (r.kind == detail::ProgramFlow::Kind::Done) return true;
      if (r.kind == detail::ProgramFlow::Kind::Jump) {
        if (++jumps_ > kGotoLimit) {
          Move w = markerMove(li);
          w.warning = std::string(kGotoLimitWarning);
          moves_.push_back(std::move(w));
          return false;
        }
        // A loop over many lines that move nothing would pass neither the
        // jump limit soon nor the move cap: the lines run again are counted.
        if (visits_ - std::min(visits_, lines_.size()) > maxLineVisits_) {
          Move w = markerMove(li);
          w.warning = std::string(kLineLimitWarning);
          moves_.push_back(std::move(w));
          return false;
        }
        i_ = static_cast<std::size_t>(r.target) - 1;  // the caller's step lands on the target
        return true;
      }
    }

    if (endsProgram(cleaned)) return false;

    words_.scan(cleaned);
    const std::size_t before = moves_.size();
    wordsOfLine(li, i, cleaned);
    if (words_.refused) warnRefusedWord(li, before);
    return true;
  }

  void wordsOfLine(int li, std::size_t i, std::string_view cleaned) {
    const std::vector<double>& g = words_.g;
    if (hasG(g, 28)) {
      referenceReturn(li);
      return;
    }
    if (hasG(g, 4)) {
      dwell(li);
      return;
    }
    if (hasG(g, 50)) {
      spindleClamp();
      return;
    }
    if (mayTakeCycle(g, memory_)) {
      std::size_t before = moves_.size();
      CycleLine line{g, cleaned, lines_, blocks_, li};
      bool taken = dispatchCannedCycle(line, state_, memory_, moves_, makeCycleContext(state_, li, lines_[i], rapid_));
      if (moves_.size() > before) firstPosition_ = false;
      if (plan_ && !lookups_.empty()) noteBlockReads(i);
      if (taken) return;
    }
    ordinaryLine(li);
  }

  // The line's moves say that a word was left out; a line that made none
  // says it on a move of its own at the current point.
  void warnRefusedWord(int li, std::size_t before) {
    if (moves_.size() == before) {
      Move w = markerMove(li);
      w.warning = std::string(kWordRangeWarning);
      moves_.push_back(std::move(w));
      return;
    }
    for (std::size_t k = before; k < moves_.size(); ++k)
      if (!moves_[k].warning) moves_[k].warning = std::string(kWordRangeWarning);
  }

  // The state before the current line equals the old one before its line:
  // from here on the old run's moves are this run's.
  bool meets(const Checkpoint& old) const {
    if (!(state_ == old.state) || !(memory_ == old.memory) || firstPosition_ != old.firstPosition) return false;
    if (tools_.size() != old.toolCount || !corners_.empty()) return false;
    return std::equal(tools_.begin(), tools_.end(), plan_->oldTools->begin());
  }

  void noteBlockReads(std::size_t i) {
    for (const BlockMap::Lookup& l : lookups_) {
      BlockRead r{i, i, i, l.ns, l.nf};
      if (l.lo >= 0) {
        r.lo = std::min(i, static_cast<std::size_t>(l.lo));
        r.hi = std::max(i, static_cast<std::size_t>(l.hi));
      }
      plan_->reads.push_back(r);
    }
    lookups_.clear();
  }

  // A move at the current point on line `li` without feed or speed fields.
  Move markerMove(int li) const {
    Move m;
    m.type = MoveType::G0;
    m.from = m.to = {state_.x, state_.z};
    m.toolIndex = state_.toolIndex;
    m.toolCode = state_.toolCode;
    m.lineNumber = li + 1;
    m.rawLine = std::string(lines_[static_cast<std::size_t>(li)]);
    m.durationMs = 0;
    return m;
  }

  void endWithMoveLimit() {
    if (base_ + moves_.size() > maxMoves_) moves_.resize(maxMoves_ - std::min(maxMoves_, base_));
    Move w;
    if (!moves_.empty()) {
      const Move& last = moves_.back();
      w.from = w.to = last.to;
      w.toolIndex = last.toolIndex;
      w.toolCode = last.toolCode;
      w.lineNumber = last.lineNumber;
      w.rawLine = last.rawLine;
    }
    w.type = MoveType::G0;
    w.durationMs = 0;
    w.warning = std::string(moveLimitWarning_);
    moves_.push_back(std::move(w));
  }

  Move stateMove(MoveType type, LathePoint from, LathePoint to, int li) const {
    Move m;
    m.type = type;
    m.from = from;
    m.to = to;
    m.toolIndex = state_.toolIndex;
    m.toolCode = state_.toolCode;
    m.lineNumber = li + 1;
    m.rawLine = std::string(lines_[static_cast<std::size_t>(li)]);
    m.feedRate = state_.feedRate;
    m.feedMode = state_.feedMode;
    m.spindleRpm = state_.spindleRpm;
    return m;
  }

  void referenceReturn(int li) {
    auto x = words_.get('X'), z = words_.get('Z'), u = words_.get('U'), w = words_.get('W');
    bool anyAxis = x || z || u || w;
    if (words_.has('H') && !anyAxis) return;
    LathePoint cur{state_.x, state_.z};
    LathePoint mid = cur;
    if (x) mid.x = *x / 2;
    else if (u) mid.x = cur.x + *u / 2;
    if (z) mid.z = *z;
    else if (w) mid.z = cur.z + *w;
    bool xReturns = x || u || !anyAxis;
    bool zReturns = z || w || !anyAxis;
    double xRef = ref_.refX ? *ref_.refX / 2 : std::max(cur.x + 50, 80.0);
    double zRef = ref_.refZ ? *ref_.refZ : std::max(cur.z + 100, 150.0);
    LathePoint end{xReturns ? xRef : mid.x, zReturns ? zRef : mid.z};
    if (!firstPosition_) {
      auto leg = [&](LathePoint a, LathePoint b) {
        Move m = stateMove(MoveType::G28, a, b, li);
        m.durationMs = std::max(5.0, 3 * std::hypot(b.x - a.x, b.z - a.z));
        moves_.push_back(std::move(m));
      };
      if (std::fabs(mid.x - cur.x) > 1e-9 || std::fabs(mid.z - cur.z) > 1e-9) leg(cur, mid);
      if (xReturns && zReturns && ref_.refReturnOrder == RefReturnOrder::XFirst) {
        leg(mid, {xRef, mid.z});
        leg({xRef, mid.z}, end);
      } else if (xReturns && zReturns && ref_.refReturnOrder == RefReturnOrder::ZFirst) {
        leg(mid, {mid.x, zRef});
        leg({mid.x, zRef}, end);
      } else {
        leg(mid, end);
      }
    }
    state_.x = end.x;
    state_.z = end.z;
    firstPosition_ = false;
  }

  void dwell(int li) {
    double ms = 1000;
    if (auto x = words_.get('X')) ms = 1000 * *x;
    else if (auto f = words_.get('F')) ms = 1000 * *f;
    else if (auto s = words_.get('S')) ms = *s;
    else if (auto p = words_.get('P')) ms = *p;
    if (firstPosition_) return;
    LathePoint at{state_.x, state_.z};
    Move m = stateMove(MoveType::G4, at, at, li);
    // A dwell never takes less than no time: a negative one would run the
    // playback and the cycle times backwards.
    if (ms < 0) {
      ms = 0;
      m.warning = std::string(kNegativeDwellWarning);
    }
    m.dwellMs = ms;
    m.durationMs = ms;
    moves_.push_back(std::move(m));
  }

  void spindleClamp() {
    auto s = words_.get('S');
    if (!s || !(*s > 0)) return;
    state_.cssMaxRPM = *s;
    if (state_.spindleMode == SpindleMode::G96 && state_.cssSpeed > 0)
      state_.spindleRpm = rpmFromSurfaceSpeed(2 * state_.x, state_.cssSpeed, state_.cssMaxRPM);
  }

  void selectTool() {
    std::string code = "T";
    code += words_.toolDigits;
    if (code == "T0000") {
      state_.toolIndex = -1;
    } else {
      int idx = -1;
      for (std::size_t k = 0; k < tools_.size(); ++k) {
        if (tools_[k] == code) {
          idx = static_cast<int>(k);
          break;
        }
      }
      if (idx < 0) {
        idx = static_cast<int>(tools_.size());
        tools_.push_back(code);
      }
      state_.toolIndex = idx;
    }
    state_.toolCode = std::move(code);
  }

  void ordinaryLine(int li) {
    ModalState& st = state_;
    for (double v : words_.g) {
      if (v == 0) st.motionMode = MoveType::G0;
      else if (v == 1) st.motionMode = MoveType::G1;
      else if (v == 2) st.motionMode = MoveType::G2;
      else if (v == 3) st.motionMode = MoveType::G3;
      else if (v == 90) st.absMode = true;
      else if (v == 91) st.absMode = false;
      else if (v == 94 || v == 98) st.feedMode = FeedMode::PerMin;
      else if (v == 95 || v == 99) st.feedMode = FeedMode::PerRev;
      else if (v == 96) st.spindleMode = SpindleMode::G96;
      else if (v == 97) st.spindleMode = SpindleMode::G97;
    }
    if (words_.hasTool) selectTool();
    if (words_.has('F') && words_['F'] > 0) st.feedRate = words_['F'];
    if (words_.has('S') && words_['S'] > 0) {
      if (st.spindleMode == SpindleMode::G96) {
        st.cssSpeed = words_['S'];
        st.spindleRpm = rpmFromSurfaceSpeed(2 * st.x, st.cssSpeed, st.cssMaxRPM);
      } else {
        st.spindleRpm = words_['S'];
      }
    }

    const double x0 = st.x, z0 = st.z;
    double x = x0, z = z0;
    bool hasX = words_.has('X'), hasU = words_.has('U'), hasZ = words_.has('Z'), hasW = words_.has('W');
    if (hasX) x = st.absMode ? words_['X'] / 2 : x0 + words_['X'] / 2;
    else if (hasU) x = x0 + words_['U'] / 2;
    if (hasZ) z = st.absMode ? words_['Z'] : z0 + words_['Z'];
    else if (hasW) z = z0 + words_['W'];

    bool straight = st.motionMode == MoveType::G0 || st.motionMode == MoveType::G1;
    if (straight && words_.has('A')) {
      double a = words_['A'] * std::numbers::pi / 180;
      bool xOnly = (hasX || hasU) && !(hasZ || hasW);
      bool zOnly = (hasZ || hasW) && !(hasX || hasU);
      if (xOnly && std::fabs(std::sin(a)) > 1e-9) z = z0 + std::cos(a) * (x - x0) / std::sin(a);
      else if (zOnly && std::fabs(std::cos(a)) > 1e-9) x = x0 + std::sin(a) * (z - z0) / std::cos(a);
    }

    double moveRpm = st.spindleRpm;
    if (st.spindleMode == SpindleMode::G96 && st.cssSpeed > 0) {
      double atStart = rpmFromSurfaceSpeed(2 * x0, st.cssSpeed, st.cssMaxRPM);
      double atEnd = rpmFromSurfaceSpeed(2 * x, st.cssSpeed, st.cssMaxRPM);
      moveRpm = (atStart + atEnd) / 2;
      st.spindleRpm = atEnd;
    }

    if (std::fabs(x - x0) > 1e-9 || std::fabs(z - z0) > 1e-9) {
      if (firstPosition_) {
        firstPosition_ = false;
      } else {
        buildMove(li, {x0, z0}, {x, z}, moveRpm);
      }
    }
    st.x = x;
    st.z = z;
  }

  void buildMove(int li, LathePoint from, LathePoint to, double moveRpm) {
    const ModalState& st = state_;
    // Built in place: a move is large, and most lines make one.
    Move& m = moves_.emplace_back();
    m.type = st.motionMode;
    m.from = from;
    m.to = to;
    m.clockwise = st.motionMode == MoveType::G2;
    m.toolIndex = st.toolIndex;
    m.toolCode = st.toolCode;
    m.lineNumber = li + 1;
    m.rawLine.assign(lines_[static_cast<std::size_t>(li)]);
    m.feedRate = st.feedRate;
    m.feedMode = st.feedMode;
    m.spindleRpm = moveRpm;
    m.spindleMode = st.spindleMode;
    if (st.spindleMode == SpindleMode::G96) m.cssSpeed = st.cssSpeed;

    if (m.type == MoveType::G2 || m.type == MoveType::G3) {
      if (words_.has('I') || words_.has('K')) {
        double i = words_.has('I') ? words_['I'] : 0;
        double k = words_.has('K') ? words_['K'] : 0;
        LathePoint c{from.x + i, from.z + k};
        double r = std::sqrt(i * i + k * k);
        if (r > 1e-9 && std::isfinite(r) && std::isfinite(c.x) && std::isfinite(c.z)) {
          m.center = c;
          m.radius = r;
        } else if (i == 0 && k == 0) {
          m.center = from;
          m.radius = std::hypot(to.x - from.x, to.z - from.z) / 2;
        } else {
          m.type = MoveType::G1;
          m.warning = std::string(kInvalidIkWarning);
        }
      } else if (words_.has('R')) {
        double rv = words_['R'];
        if (auto arc = arcCenterFromRadius(from, to, rv, m.clockwise)) {
          m.center = arc->center;
          m.radius = arc->radius;
          if (arc->clamped) {
            m.warning = "R clamped: chord " + jsToFixed(arc->chord, 3) + "mm > 2R — nastavené R=" +
                        jsToFixed(arc->radius, 3) + "mm";
          }
        } else {
          m.type = MoveType::G1;
          m.warning = "Neplatný oblúk R=" + jsNumberToString(rv) + " — vykreslený ako priama línia";
        }
      }
    } else if (words_.has('R') && words_['R'] > 0) {
      corners_.push_back({moves_.size() - 1, words_['R']});
    }

    m.durationMs = moveDurationMs(m.type, from, to, m.center, m.radius, m.clockwise, st.feedRate, st.feedMode,
                                  st.spindleRpm, std::nullopt, rapid_);
  }

  const RefOptions& ref_;
  double rapid_;
  const std::vector<std::string_view>& lines_;
  BlockMap blocks_;
  std::size_t maxMoves_;
  std::size_t maxLineVisits_;
  std::string_view moveLimitWarning_;
  RunPlan* plan_;
  std::size_t base_;  // moves before `moves_`, kept by the caller
  std::size_t i_ = 0;  // the next line of the loop
  std::size_t visits_ = 0;
  std::size_t nextTarget_ = 0;
  bool ended_ = false;
  std::size_t nextCheckpoint_ = 0;
  std::vector<BlockMap::Lookup> lookups_;
  std::optional<detail::ProgramFlow> flow_;
  ModalState state_;
  CycleMemory memory_;
  MoveList moves_;
  std::vector<std::string> tools_;
  std::vector<detail::CornerMark> corners_;
  bool firstPosition_ = true;
  bool truncated_ = false;
  int jumps_ = 0;
  std::string cleanBuf_;
  LineWords words_;
};

}  // namespace

namespace detail {

MoveList interpretWithLimits(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                             bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList,
                             const InterpretLimits& limits) {
  DialectOptions opts;
  opts.enableGoto = enableGoto;
  opts.mitsubishiGCodeList = mitsubishiGCodeList;
  std::string rewritten = normalizeDialect(text, dialect, opts);
  std::vector<std::string_view> lines = splitLines(rewritten);
  Interpreter interp(refOptions, enableGoto, rapidFeedRate, lines, limits);
  return interp.run();
}

}  // namespace detail

MoveList interpretProgram(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                          bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList) {
  return detail::interpretWithLimits(text, refOptions, dialect, enableGoto, rapidFeedRate, mitsubishiGCodeList, {});
}

}  // namespace velquor

namespace velquor {

struct IncrementalInterpreter::Held {
  std::size_t every = kCheckpointEvery;
  bool primed = false;
  InterpretSettings settings;
  std::shared_ptr<const std::string> text;  // the rewritten text the lines point into
  std::vector<std::string_view> lines;
  std::vector<Checkpoint> checkpoints;
  std::vector<BlockRead> reads;
  std::vector<std::string> tools;
  std::size_t moveCount = 0;
  bool wholeOnly = true;  // corner fillets or a list near the move cap
  Report report;
};

namespace {

bool sameSettings(const InterpretSettings& a, const InterpretSettings& b) {
  return a.refs.refX == b.refs.refX && a.refs.refZ == b.refs.refZ && a.refs.refReturnOrder == b.refs.refReturnOrder &&
         a.dialect == b.dialect && a.enableGoto == b.enableGoto && a.rapidFeedRate == b.rapidFeedRate &&
         a.mitsubishiGCodeList == b.mitsubishiGCodeList && a.maxMoves == b.maxMoves &&
         a.moveLimitWarning == b.moveLimitWarning;
}

detail::InterpretLimits limitsOf(const InterpretSettings& st) {
  return {st.maxMoves, kMaxLineRevisits, st.moveLimitWarning};
}

// A list this long could meet the move cap, where the whole run decides what
// is cut.
std::size_t spliceLimit(const InterpretSettings& st) { return st.maxMoves / 2; }

}  // namespace

IncrementalInterpreter::IncrementalInterpreter(std::size_t checkpointEvery) : held_(std::make_unique<Held>()) {
  held_->every = std::max<std::size_t>(1, checkpointEvery);
}
IncrementalInterpreter::~IncrementalInterpreter() = default;

void IncrementalInterpreter::reset() {
  job_.reset();
  const std::size_t every = held_->every;
  *held_ = Held{};
  held_->every = every;
}

const IncrementalInterpreter::Report& IncrementalInterpreter::lastRun() const { return held_->report; }

// One run in progress: the loop makes the moves from the restart on; then
// the old moves before the restart and after the meeting point join them,
// either copied over or, when the old list may be taken apart, in its own
// room (only the moves after the change shift), each a slice at a time.
struct IncrementalInterpreter::Job {
  enum class Stage { Rewrite, Plan, Loop, Prefix, Tail, Splice, Done };
  Stage stage = Stage::Loop;
  InterpretSettings settings;
  std::shared_ptr<const std::string> source;  // the text as given, while it is rewritten
  std::unique_ptr<DialectRewriter> rewriter;
  LineRuns rewriteRuns;
  std::string rewriting;
  std::shared_ptr<const std::string> rewritten;
  std::vector<std::string_view> lines;
  std::shared_ptr<const MoveList> previous;
  bool mayTakeApart = false;  // `previous` is the caller's to give up
  bool whole = true;
  RunPlan plan;
  std::unique_ptr<Interpreter> interp;
  MoveList out;
  std::size_t prefixEnd = 0;  // old moves kept before the restart
  std::size_t ck = 0;         // the checkpoint the run started at
  std::size_t n0 = 0, n1 = 0, oldEnd = 0;
  std::size_t tailAt = 0;  // next old move to take over
  std::size_t oldTailFrom = 0;  // the first of them
  std::size_t metAt = 0;   // length of the new list where the old one joins
  MoveList middle;         // the loop's moves of a resumed run
  // The splice in the old list's room: once `committed` the old list is in
  // `out`, in pieces until the splice ends.
  bool committed = false;
  RoomSplice room;
  // A whole run's list moving to more room, a slice at a time while the
  // loop waits: grown in place, a long list would move inside one line.
  bool growing = false;
  MoveList grown;
  std::size_t movedOver = 0;
  Report report;
};

namespace {

std::size_t shiftLine(std::size_t line, std::size_t oldEnd, std::size_t n0, std::size_t n1) {
  return line >= oldEnd ? line + n1 - n0 : line;
}

// How many items of work charged `per` to a unit fit in `budget` units, and
// the units `n` of them take.
std::size_t itemsFor(std::size_t budget, std::size_t per) {
  return budget > static_cast<std::size_t>(-1) / per ? static_cast<std::size_t>(-1) : budget * per;
}
std::size_t unitsOf(std::size_t n, std::size_t per) { return n / per + (n % per != 0); }

// A run's list takes more room before it is this full, or before a step of
// `budget` lines could fill what is left, once it is this long (a shorter
// one moves in well under a step). Grown by the vector inside a step, a long
// list moved whole into fresh memory: 50 ms and more in the page.
constexpr std::size_t kGrowAheadFrom = 8192;
constexpr std::size_t kEmptiedMovesPerUnit = 32;  // moved-from moves freed
bool nearlyFull(const MoveList& moves, std::size_t budget) {
  const std::size_t left = moves.capacity() - moves.size();
  return moves.size() >= kGrowAheadFrom && left < std::max(moves.capacity() / 8, std::min(budget, moves.capacity() / 4));
}

}  // namespace

void IncrementalInterpreter::startWhole(Job& j) {
  j.whole = true;
  j.stage = Job::Stage::Loop;
  j.plan = RunPlan{};
  j.plan.every = held_->every;
  j.out.clear();
  j.interp = std::make_unique<Interpreter>(j.settings.refs, j.settings.enableGoto, j.settings.rapidFeedRate, j.lines,
                                           limitsOf(j.settings), j.settings.enableGoto ? nullptr : &j.plan);
  // The last list tells how much room the text's moves take, about.
  if (const std::size_t last = j.previous ? j.previous->size() : 0; last > 0)
    j.interp->moves().reserve(std::min(j.settings.maxMoves, std::max(j.interp->moves().capacity(), last + last / 16 + 1024)));
}

void IncrementalInterpreter::start(std::string_view text, const InterpretSettings& st,
                                   std::shared_ptr<const MoveList> previous) {
  start(std::make_shared<const std::string>(text), st, std::move(previous));
}

void IncrementalInterpreter::start(std::shared_ptr<const std::string> text, const InterpretSettings& st,
                                   std::shared_ptr<const MoveList> previous, bool mayTakeApart) {
  // An older run that had the old list in pieces leaves nothing to resume.
  if (takingApart()) reset();
  job_ = std::make_unique<Job>();
  Job& j = *job_;
  j.settings = st;
  j.mayTakeApart = mayTakeApart && previous != nullptr;
  DialectOptions opts;
  opts.enableGoto = st.enableGoto;
  opts.mitsubishiGCodeList = st.mitsubishiGCodeList;
  j.rewriter = std::make_unique<DialectRewriter>(st.dialect, opts);
  if (j.rewriter->rewrites()) {
    // Rewritten a run of lines per advance.
    j.rewriting.reserve(text->size() + text->size() / 8);
    j.source = std::move(text);
    j.stage = Job::Stage::Rewrite;
  } else {
    j.rewriter.reset();
    j.rewritten = std::move(text);
    // The lines and the comparison with the held ones come with the first
    // advance, a pass of their own.
    j.stage = Job::Stage::Plan;
  }
  j.previous = previous ? std::move(previous) : std::make_shared<const MoveList>();
}

void IncrementalInterpreter::plan(Job& j) {
  Held& h = *held_;
  const InterpretSettings& st = j.settings;
  j.lines = splitLines(*j.rewritten);
  const MoveList& prev = *j.previous;

  if (!h.primed || st.enableGoto || h.wholeOnly || !sameSettings(st, h.settings) || prev.size() != h.moveCount ||
      h.checkpoints.empty()) {
    startWhole(j);
    return;
  }

  // The changed lines: [first, oldEnd) of the old text became [first, newEnd).
  const std::vector<std::string_view>& old = h.lines;
  const std::vector<std::string_view>& lines = j.lines;
  const std::size_t n0 = old.size(), n1 = lines.size();
  // Found by comparing the bytes of the texts: a line ending inside the equal
  // head is the same in both, and so is a line starting inside the equal tail.
  std::size_t first = 0, same = 0;
  {
    const std::string_view a = *h.text, b = *j.rewritten;
    const std::size_t m = commonPrefix(a, b);
    if (m == a.size() && a.size() == b.size()) {
      first = n0;
    } else {
      first = countLineFeeds(a.substr(0, m));
      const std::size_t nl = m == 0 ? std::string_view::npos : a.rfind('\n', m - 1);
      const std::size_t pre = nl == std::string_view::npos ? 0 : nl + 1;
      const std::size_t k = commonSuffix(a, b, std::min(a.size(), b.size()) - pre);
      same = countLineFeeds(a.substr(a.size() - k));
    }
  }
  const std::size_t oldEnd = n0 - same, newEnd = n1 - same;
  if (first == n0 && n0 == n1) {
    // The same lines: the old list stands (copied over a slice at a time).
    j.whole = false;
    j.stage = Job::Stage::Tail;
    j.n0 = j.n1 = n0;
    j.oldEnd = n0;
    j.tailAt = 0;
    if (j.mayTakeApart) {
      j.stage = Job::Stage::Splice;
    } else {
      j.out.reserve(prev.size());
    }
    j.plan.met.reset();
    j.report.resumed = true;
    j.report.reused = true;
    j.ck = static_cast<std::size_t>(-1);  // keeps every checkpoint as it is
    return;
  }
  j.n0 = n0;
  j.n1 = n1;
  j.oldEnd = oldEnd;
  const auto shift = [&](std::size_t line) { return shiftLine(line, oldEnd, n0, n1); };

  // A block number the cycles looked up that the change adds or removes
  // moves what they read anywhere in the text.
  std::unordered_set<double> looked;
  for (const BlockRead& r : h.reads) {
    looked.insert(r.ns);
    looked.insert(r.nf);
  }
  if (!looked.empty()) {
    auto names = [&](const std::vector<std::string_view>& ls, std::size_t a, std::size_t b) {
      for (std::size_t i = a; i < b; ++i) {
        if (auto n = BlockMap::numberOf(ls[i]); n && looked.count(*n)) return true;
      }
      return false;
    };
    if (names(old, first, oldEnd) || names(lines, first, newEnd)) {
      startWhole(j);
      return;
    }
  }

  // A cycle that read changed lines runs again, wherever it stands.
  std::size_t restart = first, mustPass = 0;
  bool anyPass = false;
  for (const BlockRead& r : h.reads) {
    if (r.lo <= oldEnd && r.hi + 1 >= first) {
      restart = std::min(restart, r.line);
      mustPass = anyPass ? std::max(mustPass, r.line) : r.line;
      anyPass = true;
    }
  }
  std::size_t ck = 0;
  while (ck + 1 < h.checkpoints.size() && h.checkpoints[ck + 1].line <= restart) ++ck;
  const Checkpoint& startAt = h.checkpoints[ck];

  j.whole = false;
  j.ck = ck;
  j.plan.every = h.every;
  j.plan.start = &startAt;
  j.plan.startTools.assign(h.tools.begin(), h.tools.begin() + static_cast<std::ptrdiff_t>(startAt.toolCount));
  j.plan.oldTools = &h.tools;
  std::size_t from = std::max(oldEnd, startAt.line + 1);
  if (anyPass) from = std::max(from, mustPass + 1);
  for (std::size_t k = ck + 1; k < h.checkpoints.size(); ++k) {
    if (h.checkpoints[k].line >= from) j.plan.targets.push_back({shift(h.checkpoints[k].line), &h.checkpoints[k]});
  }
  j.prefixEnd = startAt.moveCount;
  // The loop runs a few checkpoints' worth of lines: room for their moves.
  MoveList room;
  room.reserve(std::min(prev.size() + 1024, 4 * h.every * (prev.size() / std::max<std::size_t>(1, n0) + 1)));
  j.interp = std::make_unique<Interpreter>(j.settings.refs, false, j.settings.rapidFeedRate, j.lines,
                                           limitsOf(j.settings), &j.plan, j.prefixEnd, std::move(room));
  j.stage = Job::Stage::Loop;
  j.report.resumed = true;
}

bool IncrementalInterpreter::advance(std::size_t budget) {
  if (!job_) return true;
  Job& j = *job_;
  Held& h = *held_;
  const MoveList& prev = *j.previous;
  budget = std::max<std::size_t>(budget, 1);
  while (budget > 0 && j.stage != Job::Stage::Done) {
    switch (j.stage) {
      case Job::Stage::Rewrite: {
        const std::size_t first = j.rewriteRuns.line();
        // A Fagor line is rewritten by several passes that each make a string:
        // about twice an interpreted line (measured in wasm).
        const std::size_t weight = j.settings.dialect == "fagor" ? kFagorUnitsPerRewrittenLine : 1;
        const std::size_t lines = std::max<std::size_t>(1, budget / weight);
        j.rewriter->add(j.rewriteRuns.next(*j.source, itemsFor(lines, kRewrittenLinesPerUnit)), j.rewriting);
        budget -= std::min(budget, weight * unitsOf(j.rewriteRuns.line() - first, kRewrittenLinesPerUnit));
        if (j.rewriteRuns.done()) {
          j.rewritten = std::make_shared<const std::string>(std::move(j.rewriting));
          j.source.reset();
          j.rewriter.reset();
          j.stage = Job::Stage::Plan;
          budget = 0;  // the plan, a pass over the whole text, begins the next call
        }
        break;
      }
      case Job::Stage::Plan:
        plan(j);
        budget = 0;
        break;
      case Job::Stage::Prefix: {
        const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), j.prefixEnd - j.out.size());
        j.out.insert(j.out.end(), prev.begin() + static_cast<std::ptrdiff_t>(j.out.size()),
                     prev.begin() + static_cast<std::ptrdiff_t>(j.out.size() + n));
        budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
        if (j.out.size() == j.prefixEnd) {
          j.out.insert(j.out.end(), std::make_move_iterator(j.middle.begin()), std::make_move_iterator(j.middle.end()));
          j.middle = MoveList{};
          j.stage = Job::Stage::Tail;
        }
        break;
      }
      case Job::Stage::Splice:
        splice(j, budget);
        break;
      case Job::Stage::Loop: {
        MoveList& moves = j.interp->moves();
        if (j.growing) {
          // Nothing reads the moves already moved until the loop goes on.
          const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), moves.size() - j.movedOver);
          for (std::size_t k = j.movedOver; k < j.movedOver + n; ++k) j.grown.push_back(std::move(moves[k]));
          j.movedOver += n;
          budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
          if (j.movedOver == moves.size()) {
            moves.swap(j.grown);
            j.growing = false;
          }
          break;
        }
        if (!j.grown.empty()) {
          // The old room, emptied moves and all, goes a slice at a time too.
          const std::size_t n = std::min(itemsFor(budget, kEmptiedMovesPerUnit), j.grown.size());
          j.grown.erase(j.grown.end() - static_cast<std::ptrdiff_t>(n), j.grown.end());
          budget -= std::min(budget, unitsOf(n, kEmptiedMovesPerUnit));
          if (j.grown.empty()) j.grown = MoveList{};
          break;
        }
        // A resumed run too: one that does not meet the old run soon outgrows
        // the few checkpoints' room it was given.
        if (nearlyFull(moves, budget)) {
          j.grown.reserve(2 * moves.capacity());
          j.movedOver = 0;
          j.growing = true;
          break;
        }
        const std::size_t before = j.plan.linesRun;
        // The loop with program flow on keeps no count: it is charged the budget.
        const bool ended = j.interp->runSome(budget);
        const std::size_t ran = j.plan.linesRun - before;
        budget -= std::min(budget, ran > 0 ? ran : budget);
        if (!ended) break;
        MoveList made = j.interp->finish();
        j.interp.reset();
        j.report.linesRun += j.plan.linesRun;
        if (j.whole) {
          j.out = std::move(made);
          j.stage = Job::Stage::Done;
          break;
        }
        if (j.plan.corners || j.prefixEnd + made.size() >= spliceLimit(j.settings)) {
          // Corner fillets or a list near the move cap: the whole run decides.
          startWhole(j);
          break;
        }
        j.middle = std::move(made);
        j.metAt = j.prefixEnd + j.middle.size();
        // Without a meeting the old moves after the restart all go.
        j.tailAt = prev.size();
        if (j.plan.met) {
          j.tailAt = j.plan.targets[*j.plan.met].second->moveCount;
          j.report.reused = true;
        }
        j.oldTailFrom = j.tailAt;
        const std::size_t length = j.metAt + prev.size() - j.tailAt;
        // The old room takes the new list when it is the caller's and long
        // enough: a list that outgrew it would move whole inside one step.
        if (j.mayTakeApart && length <= prev.capacity()) {
          j.stage = Job::Stage::Splice;
        } else {
          // With room to spare, so that the next edits that add moves fit.
          j.out.reserve(std::min(j.settings.maxMoves, length + length / 16 + 1024));
          j.stage = Job::Stage::Prefix;
        }
        break;
      }
      case Job::Stage::Tail: {
        const int delta = static_cast<int>(j.n1) - static_cast<int>(j.n0);
        const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), prev.size() - j.tailAt);
        for (std::size_t k = 0; k < n; ++k) {
          j.out.push_back(prev[j.tailAt + k]);
          j.out.back().lineNumber += delta;
        }
        j.tailAt += n;
        budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
        if (j.tailAt == prev.size()) j.stage = Job::Stage::Done;
        break;
      }
      case Job::Stage::Done:
        break;
    }
  }
  (void)h;
  return j.stage == Job::Stage::Done;
}

// The new list in the old one's room: the moves before the restart stay, the
// moves after the meeting point move by the difference in length (with their
// line numbers shifted), the loop's moves go between; the old moves between
// restart and meeting point are dropped, the tail's room emptied from the end.
void IncrementalInterpreter::splice(Job& j, std::size_t& budget) {
  MoveList& out = j.out;
  if (!j.committed) {
    out = std::move(const_cast<MoveList&>(*j.previous));
    j.committed = true;
    j.report.inPlace = true;
    const std::size_t p = j.prefixEnd, t = j.tailAt;
    RoomChange& c = j.room.change;
    c.known = true;
    c.head = p;
    c.from = out.size();
    c.suffix = out.size() - t;
    c.length = j.metAt + c.suffix;
    c.shift = static_cast<int>(j.n1) - static_cast<int>(j.n0);
    j.room.pieces = {{nullptr, &j.middle, 0, j.middle.size(), 0}};
  }
  if (!j.room.step(out, budget)) return;
  j.middle = MoveList{};
  j.room = RoomSplice{};
  j.stage = Job::Stage::Done;
}

MoveList IncrementalInterpreter::take() {
  while (!advance(static_cast<std::size_t>(-1) / 2)) {
  }
  Held& h = *held_;
  Job& j = *job_;
  h.report = j.report;
  std::vector<Checkpoint> checkpoints;
  std::vector<BlockRead> reads;
  std::vector<std::string> tools;
  if (j.whole) {
    checkpoints = std::move(j.plan.checkpoints);
    reads = std::move(j.plan.reads);
    tools = std::move(j.plan.tools);
  } else if (j.ck == static_cast<std::size_t>(-1)) {
    // The same lines: everything held stands.
    checkpoints = std::move(h.checkpoints);
    reads = std::move(h.reads);
    tools = std::move(h.tools);
  } else {
    const auto shift = [&](std::size_t line) { return shiftLine(line, j.oldEnd, j.n0, j.n1); };
    const Checkpoint& startAt = h.checkpoints[j.ck];
    checkpoints.assign(h.checkpoints.begin(), h.checkpoints.begin() + static_cast<std::ptrdiff_t>(j.ck));
    checkpoints.insert(checkpoints.end(), j.plan.checkpoints.begin(), j.plan.checkpoints.end());
    for (const BlockRead& r : h.reads) {
      if (r.line < startAt.line) reads.push_back(r);
    }
    reads.insert(reads.end(), j.plan.reads.begin(), j.plan.reads.end());
    tools = j.plan.tools;
    if (j.plan.met) {
      const Checkpoint& met = *j.plan.targets[*j.plan.met].second;
      for (const Checkpoint& c : h.checkpoints) {
        if (c.line < met.line) continue;
        Checkpoint moved = c;
        moved.line = shift(c.line);
        moved.moveCount = c.moveCount - met.moveCount + j.metAt;
        checkpoints.push_back(std::move(moved));
      }
      for (const BlockRead& r : h.reads) {
        if (r.line < met.line) continue;
        reads.push_back({shift(r.line), shift(r.lo), shift(r.hi), r.ns, r.nf});
      }
      tools = h.tools;
    }
  }
  MoveList out = std::move(j.out);
  if (!j.whole) {
    h.report.joined = true;
    if (j.ck == static_cast<std::size_t>(-1)) {
      h.report.keptHead = h.report.oldTailFrom = h.report.newTailFrom = out.size();
    } else {
      h.report.keptHead = j.prefixEnd;
      h.report.oldTailFrom = j.oldTailFrom;
      h.report.newTailFrom = j.metAt;
      h.report.lineShift = static_cast<int>(j.n1) - static_cast<int>(j.n0);
    }
  }
  h.primed = !j.settings.enableGoto;
  h.settings = j.settings;
  h.text = std::move(j.rewritten);
  h.lines = std::move(j.lines);
  h.checkpoints = std::move(checkpoints);
  h.reads = std::move(reads);
  h.tools = std::move(tools);
  h.moveCount = out.size();
  h.wholeOnly = (j.whole && j.plan.corners) || out.size() >= spliceLimit(j.settings);
  job_.reset();
  return out;
}

void IncrementalInterpreter::cancel() { job_.reset(); }
bool IncrementalInterpreter::takingApart() const { return job_ && job_->committed; }
MoveList IncrementalInterpreter::abandon() {
  MoveList pieces = job_ && job_->committed ? std::move(job_->out) : MoveList{};
  reset();
  return pieces;
}
bool IncrementalInterpreter::running() const { return job_ != nullptr; }

MoveList IncrementalInterpreter::interpret(std::string_view text, const InterpretSettings& st, MoveList previous) {
  start(std::make_shared<const std::string>(text), st, std::make_shared<const MoveList>(std::move(previous)), true);
  return take();
}

}  // namespace velquor
