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

#include "interpreter/fillets.h"
#include "interpreter/interpret_detail.h"
#include "interpreter/line_loop.h"
#include "interpreter/flow.h"
#include "interpreter/words.h"
#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/dialect.h"

namespace velquor::interpreter {

using base::asciiUpper;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::isWordBoundary;
using base::jsNumberToString;
using base::jsToFixed;
using base::jsTrim;
using base::scanDecimal;
using base::splitLines;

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

// jsTrim for the lines of a program, which nearly always begin and end with
// ASCII: the blanks go here and only a line that then begins or ends with a
// byte beyond ASCII (a no-break or wide space) takes the Unicode-aware trim.
std::string_view trimLine(std::string_view s) {
  // Most lines begin and end with a printable ASCII character: nothing to
  // take off. (Blanks are all below '!', the bytes beyond ASCII above '~'.)
  if (!s.empty()) {
    const auto printable = [](char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5eu; };
    if (printable(s.front()) && printable(s.back())) return s;
  }
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
    return jsTrim(s);
  return s;
}

// Powers of ten that are exact doubles, for numbers of at most 15 digits.
constexpr std::array<double, 16> kPow10 = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value and the count of characters read, in registers where the loop
// takes them; `length` 0 when no number starts there.
struct WordNumber {
  double value;
  std::size_t length;
};

[[gnu::noinline]] WordNumber scanLongWordNumber(std::string_view s) {
  const auto n = scanDecimal(s);
  return {n->value, n->length};
}

// The digit a character is, or a value above 9 when it is none.
constexpr unsigned digitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// scanDecimal at `p` (the text up to `end`), the same value to the last bit.
// A number of at most 15 digits is an integer below 2^53 over a power of ten
// up to 10^15, both exact doubles, so their one correctly rounded quotient is
// the correctly rounded value of the decimal (Clinger's fast path, "How to
// Read Floating Point Numbers Accurately", 1990); longer numbers go to
// scanDecimal.
[[gnu::always_inline]] inline WordNumber scanWordNumber(const char* p, const char* end) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* const digits = q;
  std::uint64_t m = 0;
  unsigned d;
  while (q < end && (d = digitOf(*q)) <= 9) {
    m = m * 10 + d;
    ++q;
  }
  const std::size_t whole = static_cast<std::size_t>(q - digits);
  std::size_t frac = 0;
  // The digits up to the last non-zero one of the fraction: the same
  // decimal, so the same quotient, and a whole number needs no division at
  // all. Most words of a program are written to a fixed count of places
  // ("X70.000"). Kept as the digits are read, where taking the zeros off
  // afterwards would cost a 64-bit division each in WebAssembly.
  std::uint64_t kept = m;
  std::size_t keptFrac = 0;
  const char* stop = q;
  if (q < end && *q == '.') {
    const char* const point = q;
    const char* r = q + 1;
    while (r < end && (d = digitOf(*r)) <= 9) {
      m = m * 10 + d;
      ++r;
      if (d != 0) {
        kept = m;
        keptFrac = static_cast<std::size_t>(r - point - 1);
      }
    }
    frac = static_cast<std::size_t>(r - point - 1);
    if (whole > 0 || frac > 0) stop = r;
  }
  if (whole == 0 && frac == 0) return {0, 0};
  if (whole + frac > 15) [[unlikely]] return scanLongWordNumber(std::string_view(p, static_cast<std::size_t>(end - p)));
  const double v = keptFrac == 0 ? static_cast<double>(kept) : static_cast<double>(kept) / kPow10[keptFrac];
  return {negative ? -v : v, static_cast<std::size_t>(stop - p)};
}

// Kinds of G word a line may hold, noted as the words are read.
enum GWordKind : std::uint8_t {
  kG28 = 1,
  kG4 = 2,
  kG50 = 4,
  kGCycle = 8,  // a whole 70..76, 80, 83..89, 90, 92 or 94
};

// The kind of each whole G number below 100, where all the kinds lie.
constexpr std::array<std::uint8_t, 100> kGWordKinds = [] {
  std::array<std::uint8_t, 100> kinds{};
  kinds[28] = kG28;
  kinds[4] = kG4;
  kinds[50] = kG50;
  for (int n : {70, 71, 72, 73, 74, 75, 76, 80, 83, 84, 85, 86, 87, 88, 89, 90, 92, 94}) kinds[n] = kGCycle;
  return kinds;
}();

std::uint8_t gWordKind(double v) {
  if (!(v >= 0 && v < 100)) return 0;
  const int n = static_cast<int>(v);
  return n == v ? kGWordKinds[static_cast<std::size_t>(n)] : 0;
}

// Every address word of a cleaned (upper-case) line in one pass: the first
// readable value of each letter, the G word numbers in order, the digits of
// the first T word and whether an M word ends the program.
struct LineWords {
  std::array<double, 26> value{};
  std::uint32_t present = 0;
  std::vector<double> g;
  std::uint8_t gKinds = 0;  // GWordKind bits of the G words
  std::string_view toolDigits;
  bool hasTool = false;
  bool refused = false;  // a word's number was out of range
  bool endsProgram = false;

  bool has(char letter) const { return (present >> (letter - 'A')) & 1u; }
  double operator[](char letter) const { return value[letter - 'A']; }
  std::optional<double> get(char letter) const {
    return has(letter) ? std::optional<double>(value[letter - 'A']) : std::nullopt;
  }

  void scan(std::string_view s) { scanWords<false>(s); }
  // The same over a trimmed line that may still hold comments or lower
  // case: false, with the words unusable, when it does (the line must be
  // cleaned first); most lines hold neither and are read in this one pass.
  // A ';' before any group or lower case ends the words, and so does a
  // group that closes at the end of the line: the line cleaned is then the
  // text before it, trimmed, and `plainEnd` says where it is.
  bool scanPlain(std::string_view s) { return scanWords<true>(s); }
  std::size_t plainEnd = 0;

 private:
  template <bool Plain>
  bool scanWords(std::string_view s) {
    present = 0;
    g.clear();
    gKinds = 0;
    hasTool = false;
    refused = false;
    endsProgram = false;
    if constexpr (Plain) plainEnd = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c < 'A' || c > 'Z') {
        if constexpr (Plain) {
          if (c == ';') {
            // Everything from here is the comment the cleaning drops, and
            // the words before it read as in the cleaned text: blanks at
            // its end hold none, and every number and word ends at ';' as
            // it ends at the end of the text.
            plainEnd = i;
            return true;
          }
          if (c == '(') {
            // The same for a group the line ends with, which the cleaning
            // drops with all it holds.
            if (s.find(')', i + 1) != s.size() - 1) return false;
            plainEnd = i;
            return true;
          }
          if (c >= 'a' && c <= 'z') return false;
        }
        continue;
      }
      if (i > 0 && isAsciiAlpha(s[i - 1])) continue;
      int k = c - 'A';
      std::size_t j = i + 1;
      // M30 or M2 with any leading zeros as a whole word ends the program.
      if (c == 'M' && !endsProgram) {
        std::size_t d = j;
        while (d < s.size() && s[d] == '0') ++d;
        if (s.substr(d, 2) == "30" && isWordBoundary(s, d + 2)) endsProgram = true;
        if (d < s.size() && s[d] == '2' && isWordBoundary(s, d + 1)) endsProgram = true;
      }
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
          // Digits with an optional fraction: parseFloat reads them as the
          // plain decimal they are, and so does the word's own number.
          const double v = scanWordNumber(s.data() + j, s.data() + e).value;
          g.push_back(v);
          gKinds |= gWordKind(v);
          if (!((present >> k) & 1u)) takeValue(k, v);
          // The number's characters hold no letter, comment or lower case.
          i = e - 1;
          continue;
        }
      }
      if ((present >> k) & 1u) continue;
      if (const WordNumber n = scanWordNumber(s.data() + j, s.data() + s.size()); n.length > 0) {
        takeValue(k, n.value);
        // A number is a sign, digits and a point: nothing the loop looks
        // for, so it goes on after it.
        i = j + n.length - 1;
      }
    }
    return true;
  }

  void takeValue(int k, double v) {
    if (wordInRange(v)) {
      value[k] = v;
      present |= 1u << k;
    } else {
      refused = true;
    }
  }
};

// Comments removed ("(...)" groups, then everything from the first ';'),
// trimmed and upper-cased; `t` is trimmed. A line with none of them and no
// lower case, as most are, is its own cleaned text.
std::string_view cleanLine(std::string_view t, std::string& out) {
  bool plain = true;
  for (char c : t) {
    if (c == '(' || c == ';' || (c >= 'a' && c <= 'z')) {
      plain = false;
      break;
    }
  }
  if (plain) return t;
  out.clear();
  bool closeAhead = true;
  std::size_t i = 0;
  while (i < t.size()) {
    // The text up to the next group or ';' goes over as one piece.
    std::size_t e = i;
    while (e < t.size() && t[e] != ';' && !(t[e] == '(' && closeAhead)) ++e;
    out.append(t.data() + i, e - i);
    if (e == t.size() || t[e] == ';') break;
    std::size_t close = t.find(')', e + 1);
    if (close != std::string_view::npos) {
      i = close + 1;
    } else {
      // No group closes: this '(' and the rest are text.
      closeAhead = false;
      i = e;
    }
  }
  for (char& c : out) c = asciiUpper(c);
  return trimLine(out);
}

using detail::BlockRead;
using detail::Checkpoint;
using detail::RunPlan;

class Interpreter {
 public:
  Interpreter(const RefOptions& ref, bool enableGoto, double rapid, const std::vector<std::string_view>& lines,
              const detail::InterpretLimits& limits, RunPlan* plan = nullptr, std::size_t keptBefore = 0,
              MoveList room = {})
      : ref_(ref), rapid_(rapid), lines_(lines), blocks_(lines), maxMoves_(limits.maxMoves),
        maxLineVisits_(limits.maxLineVisits), moveLimitWarning_(limits.moveLimitWarning), plan_(plan), base_(keptBefore),
        moves_(std::move(room)) {
    if (enableGoto) flow_.emplace(lines);
    lineBlocks_.resize(lines.size() / kLinesPerBlock + 1);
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

  // Whether moves made so far may still change: corner fillets rebuild the
  // list once the loop ends, and the move limit cuts its end.
  bool mayRewrite() const { return !corners_.empty() || truncated_ || base_ + moves_.size() > maxMoves_; }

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
    std::string_view trimmed = trimLine(lines_[i]);
    if (trimmed.empty()) return true;
    char first = trimmed[0];
    if (first == '%' || first == 'O' || first == ';' || first == '/') return true;
    int li = static_cast<int>(i);
    // Without program flow a line free of comments and lower case is read
    // in the same pass that finds it so.
    if (!flow_ && words_.scanPlain(trimmed)) {
      if (words_.plainEnd == trimmed.size()) return wordsRead(li, i, trimmed);
      // What cleanLine gives for a line whose only comment ends it.
      std::string_view cleaned = trimLine(trimmed.substr(0, words_.plainEnd));
      if (cleaned.empty()) return true;
      return wordsRead(li, i, cleaned);
    }
    std::string_view cleaned = cleanLine(trimmed, cleanBuf_);
    if (cleaned.empty()) return true;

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

    words_.scan(cleaned);
    return wordsRead(li, i, cleaned);
  }

  // The rest of the line loop once the words of the cleaned line are read.
  bool wordsRead(int li, std::size_t i, std::string_view cleaned) {
    if (words_.endsProgram) return false;
    const std::size_t before = moves_.size();
    wordsOfLine(li, i, cleaned);
    if (words_.refused) warnRefusedWord(li, before);
    return true;
  }

  void wordsOfLine(int li, std::size_t i, std::string_view cleaned) {
    const std::vector<double>& g = words_.g;
    if (words_.gKinds & kG28) {
      referenceReturn(li);
      return;
    }
    if (words_.gKinds & kG4) {
      dwell(li);
      return;
    }
    if (words_.gKinds & kG50) {
      spindleClamp();
      return;
    }
    if (memory_.simpleCycle || (words_.gKinds & kGCycle)) {
      std::size_t before = moves_.size();
      CycleLine line{g, cleaned, lines_, blocks_, li};
      bool taken = dispatchCannedCycle(line, state_, memory_, moves_, makeCycleContext(state_, li, lineText(i), rapid_));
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
  Move markerMove(int li) {
    Move m;
    m.type = MoveType::G0;
    m.from = m.to = {state_.x, state_.z};
    m.toolIndex = state_.toolIndex;
    m.toolCode = state_.toolCode;
    m.lineNumber = li + 1;
    m.rawLine = lineText(static_cast<std::size_t>(li));
    m.durationMs = 0;
    return m;
  }

  // Line i's text for its moves. The lines are the pieces of one text in
  // order, so a stretch of them is copied into one block on the first move
  // it makes and every later move of those lines shares it: no line is
  // copied per move, and a block is made once however often a program's
  // flow comes back to its lines.
  [[gnu::always_inline]] LineText lineText(std::size_t i) {
    const std::string_view s = lines_[i];
    if (s.empty()) return {};
    const auto at = [](std::string_view v) { return reinterpret_cast<std::uintptr_t>(v.data()); };
    const std::uintptr_t p = at(s);
    // Nearly always a line of the block the last one came from.
    if (p >= lastBase_ && p + s.size() <= lastBase_ + lastBlock_.size()) return lastBlock_.part(p - lastBase_, s.size());
    return lineTextInBlock(i);
  }

  // The rest of lineText, apart so that the common case stays small enough
  // to be inlined where the moves are made.
  [[gnu::noinline]] LineText lineTextInBlock(std::size_t i) {
    const std::string_view s = lines_[i];
    const auto at = [](std::string_view v) { return reinterpret_cast<std::uintptr_t>(v.data()); };
    const std::uintptr_t p = at(s);
    const std::size_t k = i / kLinesPerBlock;
    const std::size_t first = k * kLinesPerBlock;
    const std::uintptr_t base = at(lines_[first]);
    LineText& block = lineBlocks_[k];
    if (block.empty()) {
      const std::size_t last = std::min(lines_.size(), first + kLinesPerBlock) - 1;
      const std::uintptr_t end = at(lines_[last]) + lines_[last].size();
      // Only the lines themselves and the line ends between them: anything
      // else (lines that are not one text) leaves each line its own copy.
      std::size_t bytes = 0;
      for (std::size_t l = first; l <= last; ++l) bytes += lines_[l].size() + 2;
      if (end > base && end - base <= bytes) block = LineText(std::string_view(lines_[first].data(), end - base));
    }
    if (!block.empty() && p >= base && p + s.size() <= base + block.size()) {
      lastBlock_ = block;
      lastBase_ = base;
      return block.part(p - base, s.size());
    }
    return LineText(s);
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

  Move stateMove(MoveType type, LathePoint from, LathePoint to, int li) {
    Move m;
    m.type = type;
    m.from = from;
    m.to = to;
    m.toolIndex = state_.toolIndex;
    m.toolCode = state_.toolCode;
    m.lineNumber = li + 1;
    m.rawLine = lineText(static_cast<std::size_t>(li));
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
      double atStart = surfaceRpm(2 * x0);
      double atEnd = surfaceRpm(2 * x);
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

  // rpmFromSurfaceSpeed at the state's speed and clamp. A move under G96
  // starts where the one before ended, so the speed at its start is the one
  // worked out last: it is kept, and a division per move saved.
  double surfaceRpm(double diameter) {
    if (!(diameter == rpmMemo_.diameter && state_.cssSpeed == rpmMemo_.vc && state_.cssMaxRPM == rpmMemo_.maxRpm)) {
      rpmMemo_ = {diameter, state_.cssSpeed, state_.cssMaxRPM,
                  rpmFromSurfaceSpeed(diameter, state_.cssSpeed, state_.cssMaxRPM)};
    }
    return rpmMemo_.rpm;
  }

  // What an arc's words make of it: its centre and radius, or a straight
  // G1 with a warning.
  struct ArcFields {
    MoveType type = MoveType::G2;
    OptionalPoint center;
    OptionalNumber radius;
    OptionalText warning;
  };

  [[gnu::noinline]] ArcFields arcFields(MoveType type, LathePoint from, LathePoint to, bool clockwise) const {
    ArcFields a{type, {}, {}, {}};
    if (words_.has('I') || words_.has('K')) {
      double i = words_.has('I') ? words_['I'] : 0;
      double k = words_.has('K') ? words_['K'] : 0;
      LathePoint c{from.x + i, from.z + k};
      double r = std::sqrt(i * i + k * k);
      if (r > 1e-9 && std::isfinite(r) && std::isfinite(c.x) && std::isfinite(c.z)) {
        a.center = c;
        a.radius = r;
      } else if (i == 0 && k == 0) {
        a.center = from;
        a.radius = std::hypot(to.x - from.x, to.z - from.z) / 2;
      } else {
        a.type = MoveType::G1;
        a.warning = std::string(kInvalidIkWarning);
      }
    } else if (words_.has('R')) {
      double rv = words_['R'];
      if (auto arc = arcCenterFromRadius(from, to, rv, clockwise)) {
        a.center = arc->center;
        a.radius = arc->radius;
        if (arc->clamped) {
          a.warning = "R clamped: chord " + jsToFixed(arc->chord, 3) + "mm > 2R — nastavené R=" +
                      jsToFixed(arc->radius, 3) + "mm";
        }
      } else {
        a.type = MoveType::G1;
        a.warning = "Neplatný oblúk R=" + jsNumberToString(rv) + " — vykreslený ako priama línia";
      }
    }
    return a;
  }

  void buildMove(int li, LathePoint from, LathePoint to, double moveRpm) {
    const ModalState& st = state_;
    // Everything the move holds is worked out first and the record then
    // made from it, each field written once.
    LineText raw = lineText(static_cast<std::size_t>(li));
    const MoveType motion = st.motionMode;
    const bool clockwise = motion == MoveType::G2;
    MoveType type = motion;
    ArcFields arc;
    const bool isArc = motion == MoveType::G2 || motion == MoveType::G3;
    if (isArc) {
      arc = arcFields(motion, from, to, clockwise);
      type = arc.type;
    } else if (words_.has('R') && words_['R'] > 0) {
      corners_.push_back({moves_.size(), words_['R']});
    }
    const double duration = type == MoveType::G0 || type == MoveType::G1
                                ? straightMoveDurationMs(type, from, to, st.feedRate, st.feedMode, st.spindleRpm, rapid_)
                                : moveDurationMs(type, from, to, arc.center, arc.radius, clockwise, st.feedRate,
                                                 st.feedMode, st.spindleRpm, std::nullopt, rapid_);
    const OptionalNumber cssSpeed = st.spindleMode == SpindleMode::G96 ? OptionalNumber(st.cssSpeed) : OptionalNumber();
    // Built in place: a move is large, and most lines make one.
    Move& m = moves_.emplace_back(type, from, to, clockwise, st.toolIndex, st.toolCode, li + 1, std::move(raw),
                                  st.feedRate, st.feedMode, moveRpm, st.spindleMode, cssSpeed, duration);
    if (isArc) [[unlikely]] {
      m.center = arc.center;
      m.radius = arc.radius;
      m.warning = std::move(arc.warning);
    }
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
  struct RpmMemo {
    double diameter = NAN, vc = NAN, maxRpm = NAN, rpm = NAN;
  } rpmMemo_;
  static constexpr std::size_t kLinesPerBlock = 256;
  std::vector<LineText> lineBlocks_;  // per stretch of lines, the block of its text once a move needs it
  LineText lastBlock_;                // the block of the last line asked for, which starts at
  std::uintptr_t lastBase_ = 0;       // this address of the text
};

}  // namespace

namespace detail {
namespace {

// The text as the dialect's rewrites leave it, in `buf` when they change it;
// a dialect read as it stands is interpreted in place, without a copy.
std::string_view rewrittenText(std::string_view text, std::string_view dialect, bool enableGoto,
                               int mitsubishiGCodeList, std::string& buf) {
  DialectOptions opts;
  opts.enableGoto = enableGoto;
  opts.mitsubishiGCodeList = mitsubishiGCodeList;
  DialectRewriter rewriter(dialect, opts);
  if (!rewriter.rewrites()) return text;
  buf.reserve(text.size() + text.size() / 8);
  rewriter.add(text, buf);
  return buf;
}

}  // namespace

MoveList interpretWithLimits(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                             bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList,
                             const InterpretLimits& limits) {
  std::string rewritten;
  std::vector<std::string_view> lines =
      splitLines(rewrittenText(text, dialect, enableGoto, mitsubishiGCodeList, rewritten));
  Interpreter interp(refOptions, enableGoto, rapidFeedRate, lines, limits);
  return interp.run();
}

}  // namespace detail

MoveList interpretToColumns(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                            bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList, MoveColumns& columns,
                            Bounds& bounds, std::vector<ToolListItem>& tools) {
  std::string rewritten;
  std::vector<std::string_view> lines =
      splitLines(detail::rewrittenText(text, dialect, enableGoto, mitsubishiGCodeList, rewritten));
  const detail::InterpretLimits limits;
  Interpreter interp(refOptions, enableGoto, rapidFeedRate, lines, limits);
  // A slice of lines makes a few hundred moves, which are read for the
  // columns before the next slice pushes them out of the cache. Moves that a
  // fillet or the move limit may still change are left for the reading of
  // the finished list. The ones read before stay as they are: a fillet
  // changes only the move that marks its corner and those after it, all
  // made in the slice that first let the list change, and the move limit
  // cuts the list no shorter than it was before that slice.
  constexpr std::size_t kSlice = 256;
  ColumnsBuilder built(std::min(lines.size(), limits.maxMoves));
  std::size_t read = 0;
  bool ended = false;
  while (!ended) {
    ended = interp.runSome(kSlice);
    if (interp.mayRewrite()) break;
    built.add(interp.moves(), read, interp.moves().size());
    read = interp.moves().size();
  }
  if (!ended) interp.runSome(static_cast<std::size_t>(-1));
  MoveList moves = interp.finish();
  built.add(moves, read, moves.size());
  columns = built.finish(bounds, tools);
  return moves;
}

namespace detail {

// The loop as the incremental interpreter drives it, with the interpreter
// itself kept in this file.
struct LineLoop::Impl {
  Interpreter interp;
};

LineLoop::LineLoop(const RefOptions& ref, bool enableGoto, double rapid, const std::vector<std::string_view>& lines,
                   const InterpretLimits& limits, RunPlan* plan, std::size_t keptBefore, MoveList room)
    : impl_(new Impl{Interpreter(ref, enableGoto, rapid, lines, limits, plan, keptBefore, std::move(room))}) {}
LineLoop::~LineLoop() = default;
bool LineLoop::runSome(std::size_t budget) { return impl_->interp.runSome(budget); }
MoveList& LineLoop::moves() { return impl_->interp.moves(); }
MoveList LineLoop::finish() { return impl_->interp.finish(); }

}  // namespace detail

MoveList interpretProgram(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                          bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList) {
  return detail::interpretWithLimits(text, refOptions, dialect, enableGoto, rapidFeedRate, mitsubishiGCodeList, {});
}

}  // namespace velquor::interpreter
