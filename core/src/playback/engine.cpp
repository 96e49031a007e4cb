// The playback engine: the per-frame step of both channels with their
// synchronisation waits, and the manual operations of the transport.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "velquor/sync/timing.h"
#include "velquor/playback/playback.h"

namespace velquor::playback {

using interpreter::Move;
using interpreter::MoveList;

using velquor::sync::SyncPoint;
using velquor::sync::SyncRef;
using velquor::sync::stepDurationMs;

namespace {

// A frame after a stall (a busy page, a debugger) counts at most this long,
// so playback never jumps ahead by seconds at once.
constexpr double kMaxFrameMs = 200;
// NaN stands for an empty slot, as the frame record holds plain doubles and has no other way to
// say that a channel has no wait, line or selection.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Entries are keyed by the step a channel is about to enter, so callers ask for the current step
// plus one. Null means that step can be taken without any synchronisation.
const SyncMapEntry* entryAtStep(const std::vector<SyncMapEntry>& list, int stepIdx) {
  for (const SyncMapEntry& e : list) {
    if (e.stepIdx == stepIdx) return &e;
  }
  return nullptr;
}

// If a code stands more than once in the list, the first entry in list order answers, wherever the
// channel stands.
const SyncMapEntry* firstWithCode(const std::vector<SyncMapEntry>& list, int code) {
  for (const SyncMapEntry& e : list) {
    if (e.mCode == code) return &e;
  }
  return nullptr;
}

bool hasBarrier(const std::vector<SyncMapEntry>& list, int code) {
  return std::any_of(list.begin(), list.end(),
                     [&](const SyncMapEntry& e) { return e.type == SyncEntryType::Barrier && e.mCode == code; });
}

double orNone(const std::optional<int>& v) { return v ? static_cast<double>(*v) : kNone; }

// NaN never equals itself, so without the second test an empty slot would count as changed at each
// publish.
bool sameSlot(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Fraction of the move in progress; a step without duration (a zero dwell)
// shows none.
// A step that takes no time (a negative dwell among them) is complete at once.
double progressOf(double accum, double duration) { return duration > 0 ? std::min(1.0, accum / duration) : 1; }

ToolPalette paletteOf(int c) { return c == 2 ? ToolPalette(kToolPaletteK2Dark) : ToolPalette(kToolPaletteK1Dark); }

}  // namespace

// The first publish is compared with a record of zeros and would report changes nobody made, so
// the change mask is cleared after it.
PlaybackEngine::PlaybackEngine() {
  record_.fill(0);
  publish(false);
  record_[kSlotChanged] = 0;
}

// The index counts from 0, so passing the current step gives the duration of the move in progress:
// at step 6 that is moves[6], the seventh move.
double PlaybackEngine::stepMs(int c, int index) const {
  return stepDurationMs(moves(c), index, config_.rapid);
}

double PlaybackEngine::syncDistance(int c) {
  return c == 2 ? ch2_.distance.get(state_.lastSyncStep2, state_.step2)
                : ch1_.distance.get(state_.lastSyncStep1, state_.step);
}

// ---- Inputs --------------------------------------------------------------

void PlaybackEngine::rebuildMap() {
  // The waits and sync steps of a running playback refer to the entries of the present map. A
  // change during playback therefore only marks the map stale, and stopped() builds it afterwards.
  if (state_.isPlaying) {
    mapStale_ = true;
    return;
  }
  SyncMapInput in;
  in.twoChannel = config_.twoChannel;
  in.siemens = config_.dialect == "siemens";
  in.points = &points_;
  in.k1 = &ch1_.moves();
  in.k2 = &ch2_.moves();
  in.textK1 = text1_;
  in.textK2 = text2_;
  in.reachK1 = &ch1_.digest->lineReach;
  in.reachK2 = &ch2_.digest->lineReach;
  map_ = buildSyncMap(in);
  mapStale_ = false;
}

// Callers clear isPlaying first; while it is set, rebuildMap would only put the work off again.
void PlaybackEngine::stopped() {
  if (mapStale_) rebuildMap();
}

// The loop bounds are kept as given and turned into steps here. The result depends on the move
// lists and the sync points, so each change of bounds, moves or points has to call this again.
void PlaybackEngine::refreshLoopSteps() {
  state_.fromStep = loopBoundStep(loopFrom_, ch1_.moves(), false, points_);
  state_.fromStep2 = loopBoundStep(loopFrom_, ch2_.moves(), true, points_);
  state_.toStep = loopBoundStep(loopTo_, ch1_.moves(), false, points_);
  state_.toStep2 = loopBoundStep(loopTo_, ch2_.moves(), true, points_);
}

void PlaybackEngine::setConfig(const PlaybackConfig& config) {
  config_ = config;
  rebuildMap();
  publish(false);
}

void PlaybackEngine::setMoves(int channel, MoveList moves) {
  setSharedMoves(channel, std::make_shared<const MoveList>(std::move(moves)));
}

// Replaces one channel's moves while keeping its place. A step that still fits the new list stays
// as it is; otherwise the remembered line is looked up, and only if that gives nothing does the
// step fall to 0. Any channel number other than 2 means channel 1, and a null list counts as an
// empty one.
void PlaybackEngine::setSharedMoves(int channel, std::shared_ptr<const MoveList> moves, SharedMoveDigest digest) {
  const int c = channel == 2 ? 2 : 1;
  Channel& k = ch(c);
  k.list = moves ? std::move(moves) : std::make_shared<const MoveList>();
  // A digest of another size cannot belong to this list, and its lengths and line reach are used
  // by move index, so a new one is computed.
  if (!digest || digest->size() != k.moves().size()) digest = std::make_shared<const MoveDigest>(moveDigest(k.moves()));
  k.digest = std::move(digest);
  // This shared pointer points at the lengths but shares ownership of the whole digest, so the
  // vector lives as long as the distance object needs it.
  k.distance = SyncDistance(std::shared_ptr<const std::vector<double>>(k.digest, &k.digest->lengths));
  const int length = static_cast<int>(k.moves().size());
  int& step = c == 2 ? state_.step2 : state_.step;
  (c == 2 ? state_.total2 : state_.total) = length;
  ChannelPublished& pub = k.pub;
  ++infoRevision_;
  // Step n shows move n - 1. Step 0 fails this test too, so a channel reset by an empty list also
  // tries its remembered line.
  if (step >= 1 && step <= length) {
    const Move& m = k.moves()[static_cast<std::size_t>(step - 1)];
    pub.lineMemory = m.lineNumber;
    pub.selected = step - 1;
    pub.info = moveInfo(m, paletteOf(c));
  } else {
    const std::optional<int> found = pub.lineMemory ? remembered(k, *pub.lineMemory) : std::nullopt;
    if (found) {
      const Move& m = k.moves()[static_cast<std::size_t>(*found)];
      step = *found + 1;
      pub.activeLine = m.lineNumber;
      pub.selected = *found;
      pub.info = moveInfo(m, paletteOf(c));
    } else {
      step = 0;
      pub.selected.reset();
      pub.info.reset();
      // An empty list (a program that failed to interpret) keeps the line
      // so the step finds its way back when the program reads again.
      if (length == 0) {
        pub.activeLine.reset();
      } else {
        // The list has moves but none at or before the line, so the memory is dropped and later
        // lists do not search for it again.
        pub.lineMemory.reset();
      }
    }
  }
  refreshLoopSteps();
  rebuildMap();
  publish(false);
}

// The move a remembered line brings the step back to: the line's first move,
// else the last move before it.
std::optional<int> PlaybackEngine::remembered(const Channel& k, int line) const {
  // The result is a move index, not a step; the caller adds 1.
  const MoveList& moves = k.moves();
  const std::vector<int>& reach = k.digest->lineReach;
  const int length = static_cast<int>(moves.size());
  // Every move before `p` lies before the line; if the line numbers never
  // fall after `p`, no later move is on the line or before it either.
  const int p = static_cast<int>(std::lower_bound(reach.begin(), reach.end(), line) - reach.begin());
  if (p < length && moves[static_cast<std::size_t>(p)].lineNumber == line) return p;
  if (k.digest->lastLineDrop <= static_cast<std::size_t>(p)) return p > 0 ? std::optional<int>(p - 1) : std::nullopt;
  // A program flow loop goes back past the line: the moves after `p` are read.
  for (int i = p + 1; i < length; ++i) {
    if (moves[static_cast<std::size_t>(i)].lineNumber == line) return i;
  }
  // Read from the end, so that after a jump back in the program the last move in running order
  // wins, not the one with the highest line number.
  for (int i = length - 1; i >= 0; --i) {
    if (moves[static_cast<std::size_t>(i)].lineNumber < line) return i;
  }
  return std::nullopt;
}

// The points feed both the loop bounds and the sync map, so both are worked out again before the
// publish.
void PlaybackEngine::setSyncSource(std::vector<SyncPoint> points, std::string textK1, std::string textK2) {
  points_ = std::move(points);
  text1_ = std::move(textK1);
  text2_ = std::move(textK2);
  refreshLoopSteps();
  rebuildMap();
  publish(false);
}

void PlaybackEngine::setSpeed(double speed) {
  // Thrown before anything is stored, so a refused value leaves the old speed in force. The
  // isfinite test catches NaN and infinity.
  if (!std::isfinite(speed) || !(speed > 0)) throw std::invalid_argument("playback speed must be above 0");
  state_.speed = speed;
  publish(false);
}

void PlaybackEngine::setLoop(bool enabled, const LoopBound& from, const LoopBound& to) {
  state_.loopEnabled = enabled;
  loopFrom_ = from;
  loopTo_ = to;
  refreshLoopSteps();
  publish(false);
}

// ---- Helpers of the operations --------------------------------------------

void PlaybackEngine::showMove(int c, int index) {
  // Shows a move by its index from 0, which is the step less 1. An index outside the list clears
  // the selection only and leaves the active line alone. The move information is not in the frame
  // record itself, so the revision count is what tells a reader to fetch it again.
  Channel& k = ch(c);
  if (index < 0 || index >= static_cast<int>(k.moves().size())) {
    k.pub.selected.reset();
    ++infoRevision_;
    return;
  }
  const Move& m = k.moves()[static_cast<std::size_t>(index)];
  k.pub.activeLine = m.lineNumber;
  k.pub.lineMemory = m.lineNumber;
  k.pub.selected = index;
  k.pub.info = moveInfo(m, paletteOf(c));
  ++infoRevision_;
}

// Step 0 has no finished move and shows the line of the first one; the clamp also holds a step
// past the list to the last move.
void PlaybackEngine::lineFromStep(int c) {
  Channel& k = ch(c);
  if (k.moves().empty()) return;
  const int step = c == 2 ? state_.step2 : state_.step;
  const int index = std::clamp(step - 1, 0, static_cast<int>(k.moves().size()) - 1);
  k.pub.activeLine = k.moves()[static_cast<std::size_t>(index)].lineNumber;
  k.pub.lineMemory = k.pub.activeLine;
}

// The first SETM entry with the code decides. Its step counts as passed once K1 has reached it, so
// equality is enough.
bool PlaybackEngine::markerPassed(int code) const {
  for (const SyncMapEntry& e : map_.k1) {
    if (e.type == SyncEntryType::Setm && e.mCode == code) return e.stepIdx <= state_.step;
  }
  return false;
}

// After any operation that moves the steps: a channel that went back must
// meet its waits again, and a marker counts as set only while K1 stands past
// its SETM, so K2 never passes a WAITMC that K1 has not set again.
void PlaybackEngine::afterJump(int old1, int old2) {
  // The new steps must already be in the state and the old ones passed in. One channel going back
  // clears the waits of both, since a wait is a relation between the two. With a SETM at step 12,
  // a jump of K1 from 15 to 8 also removes its marker, while a jump to 12 keeps it.
  PlaybackState& s = state_;
  if (s.step < old1 || s.step2 < old2) {
    s.k1Waiting.reset();
    s.k2Waiting.reset();
    s.k1WaiteFor.reset();
    s.k2WaiteFor.reset();
  }
  std::erase_if(s.setmFired, [&](int code) { return !markerPassed(code); });
}

// ---- Transport -------------------------------------------------------------

void PlaybackEngine::startPlayback(double now) {
  // Starting twice must not throw away the time already collected for the moves in progress.
  if (state_.isPlaying) return;
  state_.isPlaying = true;
  // Frame time is measured from here, so the pause before the start does not count as playing
  // time.
  state_.lastTime = now;
  state_.accum1 = 0;
  state_.accum2 = 0;
  publish(false);
}

void PlaybackEngine::pausePlayback() {
  state_.isPlaying = false;
  state_.accum1 = 0;
  state_.accum2 = 0;
  // Playing again restarts the move in progress, so the marker goes back to
  // its start now rather than jumping there later.
  p1_ = p2_ = 0;
  repaint_ = true;
  stopped();
  publish(false);
}

void PlaybackEngine::togglePlayback(double now) {
  if (state_.isPlaying) {
    pausePlayback();
  } else {
    startPlayback(now);
  }
}

// Moves the steps without touching the play state, the active lines or the selection. Each step is
// clamped to its own list, where 0 means before the first move.
void PlaybackEngine::setSteps(int k1, int k2) {
  const int old1 = state_.step, old2 = state_.step2;
  state_.step = std::clamp(k1, 0, state_.total);
  state_.step2 = std::clamp(k2, 0, state_.total2);
  p1_ = p2_ = 0;
  repaint_ = true;
  afterJump(old1, old2);
  publish(false);
}

// Puts both channels before their first move and forgets waits, markers and sync steps. The line
// memory is cleared too, so a list set afterwards leaves the step at 0 instead of bringing it back
// to an old line.
void PlaybackEngine::resetPlayback() {
  PlaybackState& s = state_;
  s.isPlaying = false;
  s.accum1 = s.accum2 = 0;
  s.k1Waiting.reset();
  s.k2Waiting.reset();
  s.k1WaiteFor.reset();
  s.k2WaiteFor.reset();
  s.setmFired.clear();
  s.lastSyncStep1 = s.lastSyncStep2 = -1;
  s.step = s.step2 = 0;
  for (int c : {1, 2}) {
    ChannelPublished& pub = ch(c).pub;
    pub.activeLine = 1;
    pub.selected.reset();
    pub.lineMemory.reset();
  }
  ++infoRevision_;
  p1_ = p2_ = 0;
  repaint_ = true;
  stopped();
  publish(false);
}

// Moves both channels by their own amounts without asking the sync map. Each is clamped on its
// own, so one may stand still at its end while the other goes on.
void PlaybackEngine::stepBoth(int d1, int d2) {
  const int old1 = state_.step, old2 = state_.step2;
  state_.step = std::clamp(state_.step + d1, 0, state_.total);
  state_.step2 = std::clamp(state_.step2 + d2, 0, state_.total2);
  for (int c : {1, 2}) {
    const int n = c == 2 ? state_.step2 : state_.step;
    if (n >= 1) {
      showMove(c, n - 1);
    } else {
      ch(c).pub.selected.reset();
      ++infoRevision_;
    }
  }
  afterJump(old1, old2);
  publish(false);
}

// One value serves both channels, each limited by its own total: 120 with totals of 100 and 150
// gives steps 100 and 120. isPlaying is cleared before stopped(), which can then rebuild a stale
// map.
void PlaybackEngine::seekBoth(int value) {
  const int old1 = state_.step, old2 = state_.step2;
  PlaybackState& s = state_;
  s.isPlaying = false;
  s.accum1 = s.accum2 = 0;
  p1_ = p2_ = 0;
  repaint_ = true;
  s.k1Waiting.reset();
  s.k2Waiting.reset();
  s.step = std::clamp(value, 0, s.total);
  s.step2 = std::clamp(value, 0, s.total2);
  afterJump(old1, old2);
  stopped();
  publish(false);
}

// A manual step of one channel, by line or by move. The references below pick the fields of the
// channel and of its partner, so the same code serves both. Back steps are always taken; forward
// steps by move obey the sync map and may end in a wait, or take the partner along.
void PlaybackEngine::stepChannel(int channel, int direction, StepUnit unit, int lineCount) {
  const int c = channel == 2 ? 2 : 1;
  const int o = 3 - c;
  PlaybackState& s = state_;
  int& step = c == 2 ? s.step2 : s.step;
  int& otherStep = c == 2 ? s.step : s.step2;
  const int total = c == 2 ? s.total2 : s.total;
  const int otherTotal = c == 2 ? s.total : s.total2;
  std::optional<int>& wait = c == 2 ? s.k2Waiting : s.k1Waiting;
  std::optional<int>& otherWait = c == 2 ? s.k1Waiting : s.k2Waiting;
  std::optional<int>& waite = c == 2 ? s.k2WaiteFor : s.k1WaiteFor;
  Channel& k = ch(c);

  if (unit == StepUnit::Lines) {
    const int line = k.pub.activeLine.value_or(1);
    const int next = std::clamp(line + (direction < 0 ? -1 : 1), 1, std::max(1, lineCount));
    k.pub.activeLine = next;
    k.pub.lineMemory = next;
    // The line moves even where it has no move of its own. The step then goes to the last move in
    // the list at or before that line, and stays where it was if there is none.
    std::optional<int> last;
    for (int i = static_cast<int>(k.moves().size()) - 1; i >= 0 && !last; --i) {
      if (k.moves()[static_cast<std::size_t>(i)].lineNumber <= next) last = i;
    }
    if (last) {
      step = *last + 1;
      k.pub.selected = *last;
      k.pub.info = moveInfo(k.moves()[static_cast<std::size_t>(*last)], paletteOf(c));
      ++infoRevision_;
    }
    publish(false);
    return;
  }

  // Going back makes every earlier meeting open again, so the waits on codes, all set markers and
  // both sync steps are dropped, though only this channel moves.
  if (direction < 0) {
    s.isPlaying = false;
    s.accum1 = s.accum2 = 0;
    p1_ = p2_ = 0;
    s.k1Waiting.reset();
    s.k2Waiting.reset();
    s.setmFired.clear();
    s.lastSyncStep1 = s.lastSyncStep2 = 0;
    step = std::max(0, step - 1);
    if (step >= 1) {
      showMove(c, step - 1);
    } else {
      k.pub.selected.reset();
      ++infoRevision_;
    }
    stopped();
    publish(false);
    return;
  }

  // A channel waiting on a code cannot be stepped past it by hand; its partner has to reach the
  // same code or the wait has to be cleared. A WAITE does not stop here, because its condition is
  // tested anew below.
  if (wait) return;
  s.isPlaying = false;
  s.accum1 = s.accum2 = 0;
  p1_ = p2_ = 0;
  const int n = std::min(total, step + 1);
  // At the end of the list the minimum leaves n equal to the step, and there is nothing left to
  // enter.
  if (n != step) {
    const SyncMapEntry* e = entryAtStep(c == 2 ? map_.k2 : map_.k1, n);
    if (!e) {
      step = n;
      showMove(c, n - 1);
    } else if (e->type == SyncEntryType::Waite) {
      // A WAITE passes when the awaited channel has ended and otherwise waits
      // for that end, as in the frame; the frame then releases it.
      const int otherEnd = c == 2 ? end1() : end2();
      if (otherStep >= otherEnd) {
        waite.reset();
        step = n;
        showMove(c, n - 1);
      } else {
        waite = e->waitFor.value_or(o);
      }
    } else if (otherWait && *otherWait == e->mCode) {
      // The partner already stands before the same code, so both pass together. If K2 waits at
      // step 4 and K1 steps from 6 into that code at 7, K1 ends at 7 and K2 at 5.
      wait.reset();
      otherWait.reset();
      (c == 2 ? s.lastSyncStep2 : s.lastSyncStep1) = n;
      const int otherNext = std::min(otherTotal, otherStep + 1);
      (c == 2 ? s.lastSyncStep1 : s.lastSyncStep2) = otherNext;
      step = n;
      otherStep = otherNext;
      showMove(c, step - 1);
      if (otherStep >= 1) showMove(o, otherStep - 1);
    } else {
      // The step is not taken: the channel stays before the entry and only records the code it
      // waits for.
      wait = e->mCode;
    }
  }
  stopped();
  publish(false);
}

// Takes both channels to the place where a code is met. Each check that can fail comes before the
// first change of state, so a line without a usable code leaves playback running as it was.
void PlaybackEngine::jumpToSyncPoint(std::string_view lineText) {
  // The code is the number after the first "M" that is followed by one.
  std::optional<double> code;
  // Blanks may stand between the letter and the number, so "G4 M 205" gives 205. In "MCALL M205"
  // the first M has no digit after it and the search goes on to the second.
  for (std::size_t i = 0; i < lineText.size() && !code; ++i) {
    if (lineText[i] != 'M' && lineText[i] != 'm') continue;
    std::size_t j = i + 1;
    while (j < lineText.size() && (lineText[j] == ' ' || lineText[j] == '\t')) ++j;
    // Held as a double, so a very long row of digits grows large and fails the range test instead
    // of overflowing an integer.
    double v = 0;
    const std::size_t d0 = j;
    while (j < lineText.size() && lineText[j] >= '0' && lineText[j] <= '9') v = v * 10 + (lineText[j++] - '0');
    if (j > d0) code = v;
  }
  if (!code || !(*code >= config_.syncMin && *code <= config_.syncMax)) return;
  const SyncPoint* point = nullptr;
  for (const SyncPoint& p : points_) {
    if (p.mCode == *code && p.k1 && p.k2) {
      point = &p;
      break;
    }
  }
  if (!point) return;
  const SyncMapEntry* e1 = firstWithCode(map_.k1, point->mCode);
  const SyncMapEntry* e2 = firstWithCode(map_.k2, point->mCode);
  if (!e1 || !e2) return;
  const int old1 = state_.step, old2 = state_.step2;
  PlaybackState& s = state_;
  s.isPlaying = false;
  s.accum1 = s.accum2 = 0;
  p1_ = p2_ = 0;
  s.k1Waiting.reset();
  s.k2Waiting.reset();
  s.step = std::clamp(e1->stepIdx, 0, s.total);
  s.step2 = std::clamp(e2->stepIdx, 0, s.total2);
  const int lines[2] = {point->k1->lineNumber, point->k2->lineNumber};
  const int steps[2] = {e1->stepIdx, e2->stepIdx};
  for (int c : {1, 2}) {
    ChannelPublished& pub = ch(c).pub;
    pub.activeLine = lines[c - 1];
    pub.lineMemory = lines[c - 1];
    // The map counts steps from 1 and the selection counts moves from 0, hence the subtraction. An
    // index outside the list leaves the old selection.
    const int index = steps[c - 1] - 1;
    if (index >= 0 && index < static_cast<int>(ch(c).moves().size())) pub.selected = index;
  }
  ++infoRevision_;
  afterJump(old1, old2);
  stopped();
  publish(false);
}

// Only marks the lines and moves of the point; steps, waits and the play state stay as they are. A
// side the point lacks keeps its display.
void PlaybackEngine::selectSyncRow(const SyncPoint& point) {
  const std::optional<SyncRef> sides[2] = {point.k1, point.k2};
  for (int c : {1, 2}) {
    const std::optional<SyncRef>& side = sides[c - 1];
    if (!side) continue;
    Channel& k = ch(c);
    k.pub.activeLine = side->lineNumber;
    k.pub.lineMemory = side->lineNumber;
    const int index = firstMoveAtLine(side->lineNumber, k.moves());
    if (index < static_cast<int>(k.moves().size())) {
      k.pub.selected = index;
    } else {
      k.pub.selected.reset();
    }
  }
  ++infoRevision_;
  publish(false);
}

// The steps and the last sync steps are kept, so the channels go on from where they stand.
void PlaybackEngine::clearSyncWaits() {
  state_.k1Waiting.reset();
  state_.k2Waiting.reset();
  state_.k1WaiteFor.reset();
  state_.k2WaiteFor.reset();
  state_.setmFired.clear();
  publish(false);
}

// Restarts the clock without stopping, so the time since the last frame is not played. The moves
// in progress begin again from their start.
void PlaybackEngine::resumeVisible(double now) {
  if (!state_.isPlaying) return;
  state_.lastTime = now;
  state_.accum1 = state_.accum2 = 0;
  publish(false);
}

void PlaybackEngine::selectLine(int channel, int line) {
  const int c = channel == 2 ? 2 : 1;
  Channel& k = ch(c);
  const int old1 = state_.step, old2 = state_.step2;
  k.pub.activeLine = line;
  k.pub.lineMemory = line;
  std::optional<int> found;
  const int length = static_cast<int>(k.moves().size());
  for (int i = 0; i < length && !found; ++i) {
    if (k.moves()[static_cast<std::size_t>(i)].lineNumber == line) found = i;
  }
  for (int i = length - 1; i >= 0 && !found; --i) {
    if (k.moves()[static_cast<std::size_t>(i)].lineNumber < line) found = i;
  }
  if (found) {
    k.pub.selected = *found;
    k.pub.info = moveInfo(k.moves()[static_cast<std::size_t>(*found)], paletteOf(c));
    (c == 2 ? state_.step2 : state_.step) = *found + 1;
    ++infoRevision_;
    afterJump(old1, old2);
  }
  publish(false);
}

void PlaybackEngine::showLine(int channel, int line) {
  const int c = channel == 2 ? 2 : 1;
  Channel& k = ch(c);
  k.pub.activeLine = line;
  k.pub.lineMemory = line;
  for (int i = static_cast<int>(k.moves().size()) - 1; i >= 0; --i) {
    if (k.moves()[static_cast<std::size_t>(i)].lineNumber <= line) {
      k.pub.selected = i;
      k.pub.info = moveInfo(k.moves()[static_cast<std::size_t>(i)], paletteOf(c));
      break;
    }
  }
  ++infoRevision_;
  publish(false);
}

// ---- The frame ---------------------------------------------------------------

// K1 passes a barrier (or meets K2 at its end): both waits end and K2, which
// stood before the same code, takes its step past it.
void PlaybackEngine::meetFromK1(int code, int k1Step, int e2) {
  PlaybackState& s = state_;
  s.k1Waiting.reset();
  s.k2Waiting.reset();
  // Recording the barrier's step keeps the end check from finding the same barrier again. K1's own
  // step is left to the caller, as K1 may already stand at its end.
  s.lastSyncStep1 = k1Step;
  const SyncMapEntry* other = firstWithCode(map_.k2, code);
  s.lastSyncStep2 = other ? other->stepIdx : s.step2 + 1;
  if (s.step2 < e2) {
    ++s.step2;
    // K2 starts its next move from zero; time left from before the wait must not shorten it.
    s.accum2 = 0;
  }
}

void PlaybackEngine::meetFromK2(int code, int k2Step, int e1) {
  PlaybackState& s = state_;
  s.k1Waiting.reset();
  s.k2Waiting.reset();
  s.lastSyncStep2 = k2Step;
  const SyncMapEntry* other = firstWithCode(map_.k1, code);
  s.lastSyncStep1 = other ? other->stepIdx : s.step + 1;
  if (s.step < e1) {
    ++s.step;
    s.accum1 = 0;
  }
}

// Spends K1's collected time on whole moves and looks up the sync map before each new step.
// Several short moves can end in one frame: 150 ms against moves of 40, 60 and 100 ms finishes two
// and leaves 50 ms for the third.
void PlaybackEngine::advanceK1(int e1, int e2) {
  PlaybackState& s = state_;
  while (!s.k1Waiting && !s.k1WaiteFor && s.step < e1) {
    const double d = stepMs(1, s.step);
    if (s.accum1 < d) break;
    const SyncMapEntry* e = entryAtStep(map_.k1, s.step + 1);
    if (e && e->type == SyncEntryType::Setm) {
      // A marker is listed once however often its SETM is passed, so a single erase removes it.
      if (std::find(s.setmFired.begin(), s.setmFired.end(), e->mCode) == s.setmFired.end()) {
        s.setmFired.push_back(e->mCode);
      }
      // SETM never holds K1. If K2 already waits for this marker it is released here at once, and
      // K1 takes its own step below.
      if (s.k2Waiting && *s.k2Waiting == e->mCode) {
        s.k2Waiting.reset();
        const SyncMapEntry* other = firstWithCode(map_.k2, e->mCode);
        s.lastSyncStep2 = other ? other->stepIdx : s.step2;
        if (s.step2 < e2) {
          ++s.step2;
          s.accum2 = 0;
        }
      }
    } else if (e && e->type == SyncEntryType::Waite) {
      // With K2 at its end the WAITE falls through and K1 steps on. Otherwise the break leaves the
      // collected time untouched, so once the wait is released the loop comes back to this entry
      // and passes it.
      if (s.step2 < e2) {
        s.k1WaiteFor = e->waitFor.value_or(2);
        break;
      }
    } else if (e) {
      if (s.k2Waiting && *s.k2Waiting == e->mCode) {
        meetFromK1(e->mCode, e->stepIdx, e2);
      } else {
        // K1 stops before the barrier with its step unchanged. The active line shows the sync
        // statement, which the frame then leaves in place while the wait lasts.
        s.k1Waiting = e->mCode;
        ch1_.pub.activeLine = e->lineNumber;
        break;
      }
    }
    s.accum1 -= d;
    ++s.step;
  }
}

// The counterpart for K2, with one more case: K2 reads the markers that K1 sets. A WAITMC also
// passes when K1 has ended, since no SETM can follow; every other entry needs a set marker or K1
// waiting on the same code.
void PlaybackEngine::advanceK2(int e1, int e2) {
  PlaybackState& s = state_;
  while (!s.k2Waiting && !s.k2WaiteFor && s.step2 < e2) {
    const double d = stepMs(2, s.step2);
    if (s.accum2 < d) break;
    const SyncMapEntry* e = entryAtStep(map_.k2, s.step2 + 1);
    if (e && e->type == SyncEntryType::Waite) {
      if (s.step < e1) {
        s.k2WaiteFor = e->waitFor.value_or(1);
        break;
      }
    } else if (e) {
      const bool marker = e->type == SyncEntryType::Waitmc;
      const bool fired = std::find(s.setmFired.begin(), s.setmFired.end(), e->mCode) != s.setmFired.end();
      if (marker && (s.step >= e1 || fired)) {
        // passes
      } else if (s.k1Waiting && *s.k1Waiting == e->mCode) {
        meetFromK2(e->mCode, e->stepIdx, e1);
      } else if (!marker && fired) {
        // a WAITM whose marker K1 has already set
      } else {
        s.k2Waiting = e->mCode;
        if (!marker) ch2_.pub.activeLine = e->lineNumber;
        break;
      }
    }
    s.accum2 -= d;
    ++s.step2;
  }
}

// Whether channel c, standing at its end, will still meet `code`: only a
// barrier both channels hold can be met at an end.
bool PlaybackEngine::willMeetAtEnd(int c, int code) const {
  const std::vector<SyncMapEntry>& own = c == 2 ? map_.k2 : map_.k1;
  const std::vector<SyncMapEntry>& other = c == 2 ? map_.k1 : map_.k2;
  const int last = c == 2 ? state_.lastSyncStep2 : state_.lastSyncStep1;
  // Barriers up to the last sync step are already behind the channel and do not count.
  for (const SyncMapEntry& e : own) {
    if (e.type == SyncEntryType::Barrier && e.stepIdx > last && e.mCode == code && hasBarrier(other, code)) return true;
  }
  return false;
}

// Keeps K1 available for barriers that both channels hold but K1 did not meet on its way. Only the
// first open one is handled per call: with the last sync at 8 and shared barriers at 10 and 12,
// this call deals with 10, and 12 follows in a later frame once 10 has been met.
void PlaybackEngine::k1AtEnd(int e2) {
  PlaybackState& s = state_;
  for (const SyncMapEntry& e : map_.k1) {
    if (e.type != SyncEntryType::Barrier || e.stepIdx <= s.lastSyncStep1 || !hasBarrier(map_.k2, e.mCode)) continue;
    if (s.k2Waiting && *s.k2Waiting == e.mCode) {
      meetFromK1(e.mCode, e.stepIdx, e2);
    } else {
      s.k1Waiting = e.mCode;
      ch1_.pub.activeLine = e.lineNumber;
    }
    return;
  }
}

void PlaybackEngine::k2AtEnd(int e1) {
  PlaybackState& s = state_;
  // A WAITM that stands against K1's SETM is not met at the ends: K1 sets
  // the marker on its way and never waits for it.
  for (const SyncMapEntry& e : map_.k2) {
    if (e.type != SyncEntryType::Barrier || e.stepIdx <= s.lastSyncStep2 || !hasBarrier(map_.k1, e.mCode)) continue;
    if (s.k1Waiting && *s.k1Waiting == e.mCode) {
      meetFromK2(e.mCode, e.stepIdx, e1);
    } else {
      s.k2Waiting = e.mCode;
      ch2_.pub.activeLine = e.lineNumber;
    }
    return;
  }
}

// A channel that has ended can no longer meet a code it will not meet at
// its end (a WAITMC without its SETM, a marker skipped by a seek): the other
// channel's wait on such a code ends, as a meeting would end it.
void PlaybackEngine::releaseOrphan(int ended, int e1, int e2) {
  PlaybackState& s = state_;
  const int waiter = 3 - ended;
  std::optional<int>& wait = waiter == 2 ? s.k2Waiting : s.k1Waiting;
  const int endedStep = ended == 1 ? s.step : s.step2;
  const int endedEnd = ended == 1 ? e1 : e2;
  // Nothing is released while the other channel still has moves to run or a shared barrier open
  // for this code.
  if (!wait || endedStep < endedEnd || willMeetAtEnd(ended, *wait)) return;
  const int code = *wait;
  wait.reset();
  const SyncMapEntry* own = firstWithCode(waiter == 2 ? map_.k2 : map_.k1, code);
  int& step = waiter == 2 ? s.step2 : s.step;
  (waiter == 2 ? s.lastSyncStep2 : s.lastSyncStep1) = own ? own->stepIdx : step + 1;
  if (step < (waiter == 2 ? e2 : e1)) {
    // The waiter takes the step it was held from, unless it has none left, and starts the next
    // move with no time collected.
    ++step;
    (waiter == 2 ? s.accum2 : s.accum1) = 0;
  }
}

// Runs one frame: collect time, release finished waits, handle the common end, then advance K1 and
// after it K2. The order matters, because K2 sees in the same frame the markers K1 has just set
// and the barrier K1 has just stopped at.
void PlaybackEngine::playbackFrame(double now) {
  PlaybackState& s = state_;
  if (!s.isPlaying) {
    // Nothing moves: a caller that reads the record sees no changes.
    record_[kSlotChanged] = 0;
    record_[kSlotRepaint] = 0;
    return;
  }
  const int before1 = s.step, before2 = s.step2;
  // After a stall of 1000 ms only 200 ms count, which at speed 2 gives 400 ms of movement.
  const double dt = std::min(now - s.lastTime, kMaxFrameMs);
  s.lastTime = now;
  const int e1 = end1();
  const int e2 = end2();
  // A held channel collects no time, otherwise it would rush through several moves once released.
  if (!s.k1Waiting && !s.k1WaiteFor) s.accum1 += dt * s.speed;
  if (!s.k2Waiting && !s.k2WaiteFor) s.accum2 += dt * s.speed;

  // Released before the end test below, so a WAITE on a channel that has ended does not hold back
  // the loop or the stop.
  if (s.k1WaiteFor && s.step2 >= e2) s.k1WaiteFor.reset();
  if (s.k2WaiteFor && s.step >= e1) s.k2WaiteFor.reset();

  const bool anyWait = s.k1Waiting || s.k2Waiting || s.k1WaiteFor || s.k2WaiteFor;
  if (s.step >= e1 && s.step2 >= e2 && !anyWait) {
    if (s.loopEnabled) {
      // A new round must meet each barrier and set each marker again, so nothing of the last round
      // may remain.
      s.setmFired.clear();
      s.lastSyncStep1 = s.lastSyncStep2 = 0;
      s.step = s.fromStep;
      s.step2 = s.fromStep2;
      s.accum1 = s.accum2 = 0;
    } else {
      s.isPlaying = false;
    }
  }

  // Two empty optionals also compare equal, so the first test is what makes sure there is a code
  // to meet.
  if (s.k1Waiting && s.k1Waiting == s.k2Waiting) {
    const int code = *s.k1Waiting;
    s.k1Waiting.reset();
    s.k2Waiting.reset();
    const SyncMapEntry* a = firstWithCode(map_.k1, code);
    const SyncMapEntry* b = firstWithCode(map_.k2, code);
    s.lastSyncStep1 = a ? a->stepIdx : s.step + 1;
    s.lastSyncStep2 = b ? b->stepIdx : s.step2 + 1;
    if (s.step < e1) {
      ++s.step;
      s.accum1 = 0;
    }
    if (s.step2 < e2) {
      ++s.step2;
      s.accum2 = 0;
    }
  }

  advanceK1(e1, e2);
  if (!s.k1Waiting && !s.k1WaiteFor && s.step >= e1) k1AtEnd(e2);
  releaseOrphan(1, e1, e2);
  advanceK2(e1, e2);
  if (!s.k2Waiting && !s.k2WaiteFor && s.step2 >= e2) k2AtEnd(e1);
  releaseOrphan(2, e1, e2);

  // Both channels held by waits that no later frame can meet (different codes,
  // WAITEs on each other): nothing would ever move again, so playback stops
  // instead of playing on for ever with both channels standing.
  const bool blocked1 = s.k1Waiting || s.k1WaiteFor;
  const bool blocked2 = s.k2Waiting || s.k2WaiteFor;
  // These are the waits that the top of the next frame will release by itself, so they are no
  // reason to stop.
  const bool meetsNextFrame = (s.k1Waiting && s.k1Waiting == s.k2Waiting) ||
                              (s.k1WaiteFor && s.step2 >= e2) || (s.k2WaiteFor && s.step >= e1);
  if (s.isPlaying && blocked1 && blocked2 && !meetsNextFrame) s.isPlaying = false;

  // While a channel waits on a code the line stays as the wait left it; following the step would
  // replace the sync statement's line with that of the last move.
  if (s.step != before1 && !s.k1Waiting) lineFromStep(1);
  if (s.step2 != before2 && !s.k2Waiting) lineFromStep(2);

  // Waiting on a code shows the marker at the start of the move. A WAITE keeps its collected time
  // and so shows the move as complete.
  p1_ = s.k1Waiting ? 0 : progressOf(s.accum1, stepMs(1, s.step));
  p2_ = s.k2Waiting ? 0 : progressOf(s.accum2, stepMs(2, s.step2));
  repaint_ = p1_ > 0 || p2_ > 0;
  // Playback may have ended in this frame, and a map change put off while it ran is now made.
  if (!s.isPlaying) stopped();
  publish(true);
}

// ---- The frame record -------------------------------------------------------

void PlaybackEngine::publish(bool fromFrame) {
  // Builds a whole new record and compares it with the last one to find what changed. The mask
  // covers only the difference between two publishes in a row, so a reader that skips one can miss
  // a change.
  FrameRecord next{};
  const PlaybackState& s = state_;
  next[kSlotPlaying] = s.isPlaying ? 1 : 0;
  next[kSlotSpeed] = s.speed;
  next[kSlotStep1] = s.step;
  next[kSlotStep2] = s.step2;
  next[kSlotTotal1] = s.total;
  next[kSlotTotal2] = s.total2;
  next[kSlotWait1] = orNone(s.k1Waiting);
  next[kSlotWait2] = orNone(s.k2Waiting);
  next[kSlotWaite1] = orNone(s.k1WaiteFor);
  next[kSlotWaite2] = orNone(s.k2WaiteFor);
  next[kSlotLine1] = orNone(ch1_.pub.activeLine);
  next[kSlotLine2] = orNone(ch2_.pub.activeLine);
  next[kSlotSelected1] = orNone(ch1_.pub.selected);
  next[kSlotSelected2] = orNone(ch2_.pub.selected);
  next[kSlotProgress1] = p1_;
  next[kSlotProgress2] = p2_;
  next[kSlotLastSync1] = s.lastSyncStep1;
  next[kSlotLastSync2] = s.lastSyncStep2;
  next[kSlotDistance1] = syncDistance(1);
  next[kSlotDistance2] = syncDistance(2);
  next[kSlotRepaint] = repaint_ ? 1 : 0;
  next[kSlotInfoRevision] = infoRevision_;

  auto changed = [&](std::initializer_list<int> slots) {
    for (int i : slots) {
      if (!sameSlot(next[i], record_[i])) return true;
    }
    return false;
  };
  int mask = 0;
  if (changed({kSlotStep1, kSlotStep2, kSlotTotal1, kSlotTotal2, kSlotLastSync1, kSlotLastSync2, kSlotDistance1,
               kSlotDistance2})) {
    mask |= kChangedSteps;
  }
  if (changed({kSlotWait1, kSlotWait2, kSlotWaite1, kSlotWaite2})) mask |= kChangedWaits;
  if (changed({kSlotPlaying, kSlotSpeed})) mask |= kChangedPlaying;
  if (changed({kSlotLine1, kSlotLine2})) mask |= kChangedLines;
  if (changed({kSlotSelected1, kSlotSelected2, kSlotInfoRevision})) mask |= kChangedInfo;
  if (changed({kSlotProgress1, kSlotProgress2})) mask |= kChangedProgress;
  next[kSlotChanged] = mask;
  record_ = next;
  // A repaint asked for by a manual operation is reported once. Frames work the flag out anew each
  // time and need no clearing.
  if (!fromFrame) repaint_ = false;
}

}  // namespace velquor::playback
