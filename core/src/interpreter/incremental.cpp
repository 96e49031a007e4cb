// Re-interpretation of a changed text from the change on: the held line
// states, the plan of a run from the last one before the change, and the old
// moves joined to the new ones, copied or in the old list's room.
#include "velquor/interpreter/incremental.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interpreter/line_loop.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/room_splice.h"

namespace velquor::interpreter {

using base::LineRuns;
using base::commonPrefix;
using base::commonSuffix;
using base::countLineFeeds;
using base::splitLines;

using detail::BlockRead;
using detail::Checkpoint;
using detail::RunPlan;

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
  std::unique_ptr<detail::LineLoop> interp;
  MoveList out;
  std::size_t prefixEnd = 0;  // old moves kept before the restart
  std::size_t ck = 0;         // the checkpoint the run started at
  std::size_t n0 = 0, n1 = 0, oldEnd = 0;
  std::size_t tailAt = 0;  // next old move to take over
  std::size_t oldTailFrom = 0;  // the first of them
  std::size_t metAt = 0;   // length of the new list where the old one joins
  MoveList middle;         // the loop's moves of a resumed run
  std::size_t middleAt = 0;  // the first of them not yet moved into `out`
  // The splice in the old list's room: once `committed` the old list is in
  // `out`, in pieces until the splice ends.
  bool committed = false;
  RoomSplice room;
  bool spliced = false;  // the room is in its new state (the loop's emptied moves go after)
  // A whole run's list moving to more room, a slice at a time while the
  // loop waits: grown in place, a long list would move inside one line.
  bool growing = false;
  MoveList grown;
  std::size_t movedOver = 0;
  Report report;
};

namespace {

using budget::itemsFor;
using budget::kEmptiedMovesPerUnit;
using budget::unitsOf;

std::size_t shiftLine(std::size_t line, std::size_t oldEnd, std::size_t n0, std::size_t n1) {
  return line >= oldEnd ? line + n1 - n0 : line;
}

// A run's list takes more room before it is this full, or before a step of
// `budget` lines could fill what is left, once it is this long (a shorter
// one moves in well under a step). Grown by the vector inside a step, a long
// list moved whole into fresh memory: 50 ms and more in the page.
constexpr std::size_t kGrowAheadFrom = 8192;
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
  j.interp = std::make_unique<detail::LineLoop>(j.settings.refs, j.settings.enableGoto, j.settings.rapidFeedRate, j.lines,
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
  j.interp = std::make_unique<detail::LineLoop>(j.settings.refs, false, j.settings.rapidFeedRate, j.lines,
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
        if (j.out.size() < j.prefixEnd) {
          const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), j.prefixEnd - j.out.size());
          j.out.insert(j.out.end(), prev.begin() + static_cast<std::ptrdiff_t>(j.out.size()),
                       prev.begin() + static_cast<std::ptrdiff_t>(j.out.size() + n));
          budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
          break;
        }
        // The loop's moves follow a slice at a time too, and their emptied
        // room goes from its end after them: a run that never met the old
        // one (a new text, a change of state near the top) made nearly the
        // whole list, and moving it at once was a step of 50 ms.
        if (j.middleAt < j.middle.size()) {
          const auto at = j.middle.begin() + static_cast<std::ptrdiff_t>(j.middleAt);
          const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), j.middle.size() - j.middleAt);
          j.out.insert(j.out.end(), std::make_move_iterator(at), std::make_move_iterator(at + static_cast<std::ptrdiff_t>(n)));
          j.middleAt += n;
          budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
          break;
        }
        const std::size_t n = std::min(itemsFor(budget, kEmptiedMovesPerUnit), j.middle.size());
        j.middle.erase(j.middle.end() - static_cast<std::ptrdiff_t>(n), j.middle.end());
        budget -= std::min(budget, unitsOf(n, kEmptiedMovesPerUnit));
        if (j.middle.empty()) {
          j.middle = MoveList{};
          j.middleAt = 0;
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
  if (!j.spliced) {
    if (!j.room.step(out, budget)) return;
    j.spliced = true;
    j.room = RoomSplice{};
  }
  // The loop's moves, moved out, go from their end a slice at a time.
  const std::size_t n = std::min(itemsFor(budget, kEmptiedMovesPerUnit), j.middle.size());
  j.middle.erase(j.middle.end() - static_cast<std::ptrdiff_t>(n), j.middle.end());
  budget -= std::min(budget, unitsOf(n, kEmptiedMovesPerUnit));
  if (!j.middle.empty()) return;
  j.middle = MoveList{};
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

}  // namespace velquor::interpreter
