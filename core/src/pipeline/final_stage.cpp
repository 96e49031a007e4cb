// Final lists: SETMS coupling, tool-change dwells, bounds, tools, the view's
// form and playback's digest of each interpreted list, built a slice at a
// time, after an edit in the room of an older list.
#include "pipeline/stages.h"

#include <algorithm>
#include <utility>

#include "velquor/playback/move_info.h"
#include "velquor/sync/timing.h"

namespace velquor::pipeline {

using base::LineRuns;
using interpreter::IncrementalInterpreter;
using interpreter::MoveList;
using interpreter::RoomChange;
using interpreter::RoomSplice;
using interpreter::ToolListItem;

namespace {

using velquor::sync::SetmsEntry;
using velquor::sync::coupleRange;
using velquor::sync::findSetmsEntries;
using velquor::sync::insertToolChangeDwells;

using budget::kCountedMovesPerUnit;
using budget::kMovesPerUnit;
using budget::kPatchedMovesPerUnit;

void addRun(std::vector<ToolRun>& runs, std::size_t start, const std::string& code, int index) {
  if (!runs.empty() && runs.back().code == code && runs.back().index == index) return;
  runs.push_back({start, code, index});
}
// What ToolListBuilder gives for the moves of `runs`.
std::vector<ToolListItem> toolsOfRuns(const std::vector<ToolRun>& runs) {
  std::vector<ToolListItem> out;
  const std::string* last = nullptr;
  for (const ToolRun& r : runs) {
    // Runs of moves share their tool: look the code up only when it changes.
    if (last && *last == r.code) continue;
    last = &r.code;
    if (r.code == "T0000") continue;
    if (std::none_of(out.begin(), out.end(), [&](const ToolListItem& t) { return t.code == r.code; }))
      out.push_back({r.code, r.index});
  }
  std::stable_sort(out.begin(), out.end(), [](const ToolListItem& a, const ToolListItem& b) { return a.index < b.index; });
  return out;
}

// Whether storage for `room` items suits a list of `length`: a list much
// longer than the new one would keep its storage with the new one for good.
bool roomSuits(std::size_t room, std::size_t length) { return room >= length && room <= 2 * length + 4096; }

// Writes `v` toward `length` items (with the room to spare of a list the
// pipeline builds) within `budget`, which it lessens; true once it holds them.
template <class T>
bool writtenAhead(std::vector<T>& v, std::size_t length, std::size_t& budget) {
  if (v.capacity() < length) v.reserve(length + length / 16 + 1024);
  const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), length - std::min(length, v.size()));
  v.resize(v.size() + n);
  budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
  return v.size() >= length;
}
}  // namespace

// Whether the next edit can make its final list in the spare's room: only
// the pipeline holds it, it is known how `published` came from it, and it
// has room for a list that long.
bool FinalStage::spareIsRoom(int c, const MoveList& published) const {
  const Cache& cc = ch_[c];
  const RoomChange& sc = cc.spareChange;
  return cc.spare && cc.spare.use_count() == 1 && sc.known && cc.spare->size() == sc.from &&
         sc.length == published.size() && cc.spare->capacity() >= sc.length;
}

// Empties the spare view list and digest of `cc` into `path` and `digest`
// (still without storage of their own) for `length` moves, when nothing else
// holds them and their storage suits that length.
void FinalStage::takeSpareViews(int c, std::size_t length, std::vector<view::PathMove>& path, playback::MoveDigest& digest) {
  Cache& cc = ch_[c];
  auto suits = [&](std::size_t room) { return roomSuits(room, length); };
  SharedPathMoves p = std::exchange(cc.sparePath, nullptr);
  if (p && p.use_count() == 1 && path.capacity() == 0 && suits(p->capacity())) {
    // Every view list the pipeline publishes it made itself, not const.
    path = std::move(const_cast<std::vector<view::PathMove>&>(*p));
    path.clear();
  }
  playback::SharedMoveDigest d = std::exchange(cc.spareDigest, nullptr);
  if (d && d.use_count() == 1 && digest.lengths.capacity() == 0 && suits(d->lengths.capacity()) &&
      suits(d->lineReach.capacity())) {
    auto& old = const_cast<playback::MoveDigest&>(*d);
    digest.lengths = std::move(old.lengths);
    digest.lengths.clear();
    digest.lineReach = std::move(old.lineReach);
    digest.lineReach.clear();
  }
}

// How the final list of `raw` differs from the published one, `published`,
// made from the interpreted list before it under the same settings: the
// units of a raw move (its dwell, if any, and itself) before the change stay,
// and so do those of the kept tail but its first, whose dwell depends on the
// move before it. Sets `f.buildEnd`: raw moves from the change to it are
// built again.
RoomChange FinalStage::finalChange(int c, Final& f, const MoveList& raw, const MoveList& published) const {
  const Cache& cc = ch_[c];
  const InterpretStage::Cache& rw = raws_.channel(c);
  const double dwellMs = job_->dwellMs;
  const IncrementalInterpreter::Report& rc = rw.rawChange;
  RoomChange d;
  if (!rc.joined || !cc.finalPrimed || cc.finalRawGeneration + 1 != rw.rawGeneration || cc.finalMs != dwellMs ||
      !f.own.empty() || !cc.finalEntries.empty() || cc.finalRpm != f.rpm)
    return d;
  const std::size_t oldRaw = rc.oldTailFrom + (raw.size() - rc.newTailFrom);
  const std::vector<std::size_t>& dw = cc.finalDwells;
  if (published.size() != oldRaw + dw.size()) return d;
  auto before = [&](std::size_t k) {
    return static_cast<std::size_t>(std::lower_bound(dw.begin(), dw.end(), k) - dw.begin());
  };
  d.known = true;
  d.head = rc.keptHead + before(rc.keptHead);
  d.from = published.size();
  d.shift = rc.lineShift;
  if (rc.oldTailFrom + 1 < oldRaw) {
    d.suffix = published.size() - (rc.oldTailFrom + 1 + before(rc.oldTailFrom + 1));
    f.buildEnd = rc.newTailFrom + 1;
  } else {
    f.buildEnd = raw.size();
  }
  // A change of most of the list (a new text) is copied: made in a room it
  // would be built and then moved in, and the spare kept for nothing.
  if (d.head + d.suffix < published.size() / 2) return RoomChange{};
  return d;
}

void FinalStage::end() {
  setmsDone = false;
  channel_ = 0;
  setmsRuns = LineRuns{};
  setmsScan.clear();
  finals_[0] = Final{};
  finals_[1] = Final{};
  entries_.clear();
}

void FinalStage::dropPrepared() {
  for (Cache& cc : ch_) {
    ctx_.retired.retire(std::exchange(cc.preparing, nullptr));
    cc.preparingPath.reset();
    cc.preparingDigest.reset();
  }
}

bool FinalStage::step(std::size_t& budget) {
  if (!setmsDone) {
    if (!stepSetms(budget)) return false;
    setmsDone = true;
    channel_ = 0;
  }
  return stepFinal(budget);
}

// Siemens spindle coupling of K2 to K1's highest programmed speed.
bool FinalStage::stepSetms(std::size_t& budget) {
  PipelineJob& j = *job_;
  const TextStage::Cache& k2 = texts_.channel(1);
  while (budget > 0) {
    if (!setmsPrimed || setmsTextVersion != k2.textVersion) {
      if (!scanLines(setmsRuns, budget, *k2.text, budget::kScannedLinesPerUnit,
                     [&](std::string_view lines, std::size_t first) {
                       for (SetmsEntry e : findSetmsEntries(lines)) {
                         e.lineNumber += static_cast<int>(first);
                         setmsScan.push_back(e);
                       }
                     }))
        continue;
      setmsPrimed = true;
      setmsTextVersion = k2.textVersion;
      setmsAll = std::move(setmsScan);
    }
    setmsRuns = LineRuns{};
    setmsScan.clear();
    static const std::vector<SetmsEntry> none;
    entries_ = (j.siemens && !j.in.optimizeMode) ? setmsAll : none;
    // K1's highest speed is read again for every new interpreted list.
    Cache& k1 = ch_[0];
    const InterpretStage::Cache& k1raw = raws_.channel(0);
    if (k1.rpmGeneration != k1raw.rawGeneration) {
      k1.rpmGeneration = k1raw.rawGeneration;
      k1.rawMaxRpm = 0;
      k1.rpmRead = 0;
    }
    if (!entries_.empty() && k1.rpmRead < k1raw.raw->size()) {
      // K1's highest speed, a slice of its moves at a time.
      const MoveList& moves = *k1raw.raw;
      const std::size_t n = std::min(itemsFor(budget, kCountedMovesPerUnit), moves.size() - k1.rpmRead);
      for (std::size_t i = k1.rpmRead; i < k1.rpmRead + n; ++i) {
        if (moves[i].spindleRpm && *moves[i].spindleRpm > k1.rawMaxRpm) k1.rawMaxRpm = *moves[i].spindleRpm;
      }
      k1.rpmRead += n;
      budget -= std::min(budget, unitsOf(n, kCountedMovesPerUnit));
      continue;
    }
    for (int d = 0; d < 2; ++d) {
      Final& f = finals_[d];
      f.own = d == 1 ? entries_ : none;
      f.rpm = f.own.empty() ? 0 : ch_[0].rawMaxRpm;
      const Cache& dc = ch_[d];
      f.build = !(dc.finalPrimed && dc.finalRawGeneration == raws_.channel(d).rawGeneration && dc.finalMs == j.dwellMs &&
                  dc.finalEntries == f.own && dc.finalRpm == f.rpm);
    }
    return true;
  }
  return false;
}

bool FinalStage::stepFinal(std::size_t& budget) {
  PipelineJob& j = *job_;
  auto next = [&] { ++channel_; };
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Cache& cc = ch_[c];
    const InterpretStage::Cache& rw = raws_.channel(c);
    // Coupling, tool-change dwells, then bounds, tools and the view's form
    // of the final lists, copied from the interpreted ones a slice at a
    // time; after an edit, made in the room of the list published before
    // the last one when nothing else holds it.
    Final& f = finals_[c];
    if (!f.build) {
      next();
      continue;
    }
    using Room = Final::Room;
    const MoveList& raw = *rw.raw;
    const MoveList& published = *(c == 0 ? ctx_.result.k1 : ctx_.result.k2).moves;
    if (!f.decided) {
      f.decided = true;
      f.change = finalChange(c, f, raw, published);
      const std::size_t rawFrom = rw.rawChange.keptHead;
      if (f.change.known && spareIsRoom(c, published)) {
        f.room = Room::Build;
        f.copied = rawFrom;
        f.base.reserve(2 * (f.buildEnd - rawFrom) + 1);
        if (f.change.head > 0) {
          // The move before the change, for the dwell that may follow it.
          f.base.push_back(published[f.change.head - 1]);
          f.seeded = true;
          f.lastMove = 0;
        }
      }
    }
    if (f.room == Room::Off && !f.started) {
      // The lists get all their room at once: a list that outgrew it would
      // be moved whole inside one step. A dwell can follow each change of
      // tool, so the changes are counted first, a slice at a time.
      if (j.dwellMs > 0 && f.sized + 1 < raw.size()) {
        const std::size_t n = std::min(itemsFor(budget, kCountedMovesPerUnit), raw.size() - 1 - f.sized);
        for (std::size_t i = f.sized + 1; i <= f.sized + n; ++i) f.changes += raw[i - 1].toolCode != raw[i].toolCode;
        f.sized += n;
        budget -= std::min(budget, unitsOf(n, kCountedMovesPerUnit));
        continue;
      }
      f.started = true;
      // With room to spare: the list becomes the spare the edits after
      // the next one are made in.
      const std::size_t length = raw.size() + f.changes;
      f.base.reserve(length + length / 16 + 1024);
      takeSpareViews(c, length, f.path, f.digest);
      f.path.reserve(length);
      f.digest.reserve(length);
      f.buildEnd = raw.size();
      if (c == 1 && !f.own.empty()) ++ctx_.counters.coupledK2;
    }
    if ((f.room == Room::Off || f.room == Room::Build) && f.copied < f.buildEnd) {
      const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), f.buildEnd - f.copied);
      const bool couple = !f.own.empty() && f.rpm > 0;
      for (std::size_t i = f.copied; i < f.copied + n; ++i) {
        f.base.push_back(raw[i]);
        if (couple) coupleRange(f.base, f.base.size() - 1, f.base.size(), f.own, f.rpm);
        // A tool-change dwell goes between two moves of different tools:
        // the pair is asked whether it takes one, and which.
        if (i > 0 && j.dwellMs > 0 && raw[i - 1].toolCode != raw[i].toolCode) {
          MoveList pair = insertToolChangeDwells(MoveList{f.base[f.lastMove], f.base.back()}, j.dwellMs);
          if (pair.size() == 3) {
            f.base.insert(f.base.end() - 1, std::move(pair[1]));
            f.dwells.push_back(i);
          }
        }
        f.lastMove = f.base.size() - 1;
      }
      f.copied += n;
      budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
      if (f.room == Room::Off) {
        // A dwell goes in only before the move just added: the moves
        // before it are in their place.
        f.boxed.add(f.base, f.folded, f.base.size());
        for (std::size_t i = f.folded; i < f.base.size(); ++i) {
          f.path.push_back(view::pathMove(f.base[i]));
          f.digest.add(f.base[i]);
          addRun(f.runs, i, f.base[i].toolCode, f.base[i].toolIndex);
        }
        f.folded = f.base.size();
      }
      continue;
    }
    if (f.room == Room::Build) {
      // The moves built; the dwells of the new list: the old ones before
      // the change, the new ones, the old ones of the kept tail.
      const std::size_t built = f.base.size() - (f.seeded ? 1 : 0);
      f.change.length = f.change.head + built + f.change.suffix;
      if (cc.spare->capacity() < f.change.length) {
        // The new list would outgrow the room, and move whole inside one
        // step: it is copied instead.
        const RoomChange change = f.change;
        f = Final{};
        f.build = true;
        f.decided = true;
        f.change = change;
        f.own = {};
        continue;
      }
      const IncrementalInterpreter::Report& rc = rw.rawChange;
      std::vector<std::size_t> dwells;
      for (std::size_t k : cc.finalDwells) {
        if (k < rc.keptHead) dwells.push_back(k);
      }
      dwells.insert(dwells.end(), f.dwells.begin(), f.dwells.end());
      if (f.change.suffix > 0) {
        for (std::size_t k : cc.finalDwells) {
          if (k >= rc.oldTailFrom + 1) dwells.push_back(k - rc.oldTailFrom + rc.newTailFrom);
        }
      }
      f.dwells = std::move(dwells);
      // The spare goes to the new list at once: it keeps the head and
      // the tail both changes kept, and takes the rest from the published
      // list and the moves just built.
      const RoomChange& d1 = cc.spareChange;
      const RoomChange& d2 = f.change;
      RoomSplice& sp = f.splice;
      sp = RoomSplice{};
      sp.change.known = true;
      sp.change.head = std::min(d1.head, d2.head);
      sp.change.suffix = std::min(d1.suffix, d2.suffix);
      sp.change.from = d1.from;
      sp.change.length = d2.length;
      sp.change.shift = d1.shift + d2.shift;
      sp.pieces.push_back({&published, nullptr, sp.change.head, d2.head - sp.change.head, 0});
      sp.pieces.push_back({nullptr, &f.base, f.seeded ? std::size_t{1} : 0, built, 0});
      sp.pieces.push_back({&published, nullptr, d2.from - d2.suffix, d2.suffix - sp.change.suffix, d2.shift});
      // From here the spare is in pieces until the new list is done.
      cc.spareChange.known = false;
      f.room = Room::Apply;
      continue;
    }
    if (f.room == Room::Apply) {
      MoveList& room = const_cast<MoveList&>(*cc.spare);
      if (!f.splice.step(room, budget)) continue;
      f.base = MoveList{};
      takeSpareViews(c, room.size(), f.path, f.digest);
      f.path.reserve(room.size());
      f.digest.reserve(room.size());
      f.folded = 0;
      f.room = Room::Fold;
      continue;
    }
    if (f.room == Room::Fold) {
      const MoveList& room = *cc.spare;
      const PipelineChannel& pub = c == 0 ? ctx_.result.k1 : ctx_.result.k2;
      const RoomChange& d = f.change;
      const std::size_t midEnd = d.length - d.suffix;
      if (!f.foldPlanned) {
        f.foldPlanned = true;
        f.patched = !pub.digest->anyNaN && pub.pathMoves->size() == d.from && pub.digest->size() == d.from;
        if (f.patched) {
          // The bounds come from the boxes of the published list's pieces
          // the change keeps and the moves of those it cuts, read with the
          // new ones: never from every move.
          f.boxed = cc.finalBoxed;
          f.boxed.splice(room, d.head, d.from - d.suffix, midEnd);
          for (const ToolRun& r : cc.finalRuns) {
            if (r.start < d.head) f.runs.push_back(r);
          }
          for (std::size_t i = d.head; i < midEnd; ++i) addRun(f.runs, i, room[i].toolCode, room[i].toolIndex);
          if (d.suffix > 0) {
            const std::size_t kept = d.from - d.suffix;  // the kept tail's start in the published list
            auto run = std::upper_bound(cc.finalRuns.begin(), cc.finalRuns.end(), kept,
                                        [](std::size_t k, const ToolRun& r) { return k < r.start; });
            if (run != cc.finalRuns.begin()) --run;
            for (; run != cc.finalRuns.end(); ++run)
              addRun(f.runs, std::max(run->start, kept) + d.length - d.from, run->code, run->index);
          }
          f.digest.lengths.reserve(d.length);
          f.digest.lineReach.reserve(d.length);
          f.pathChange = {d.head, d.from - d.suffix, midEnd, d.shift};
        }
      }
      if (f.patched && f.folded < d.length) {
        // The published view's form, lengths and line reach up to the
        // change, the new moves', the published tail's shifted.
        const std::vector<view::PathMove>& pubPath = *pub.pathMoves;
        const playback::MoveDigest& pubDigest = *pub.digest;
        const std::size_t n = std::min(itemsFor(budget, kPatchedMovesPerUnit), d.length - f.folded);
        for (std::size_t i = f.folded; i < f.folded + n; ++i) {
          if (i < d.head) {
            f.path.push_back(pubPath[i]);
            f.digest.lengths.push_back(pubDigest.lengths[i]);
            f.digest.lineReach.push_back(pubDigest.lineReach[i]);
            f.top = pubDigest.lineReach[i];
            f.lastLine = pubPath[i].lineNumber;
            continue;
          }
          if (i < midEnd) {
            f.path.push_back(view::pathMove(room[i]));
            f.digest.lengths.push_back(playback::moveInfoLength(room[i]));
            f.digest.anyNaN = f.digest.anyNaN || playback::moveHasNaN(room[i]);
          } else {
            const std::size_t k = i + d.from - d.length;
            view::PathMove m = pubPath[k];
            m.lineNumber += d.shift;
            f.path.push_back(m);
            f.digest.lengths.push_back(pubDigest.lengths[k]);
          }
          const int line = f.path.back().lineNumber;
          f.top = i == 0 ? line : std::max(f.top, line);
          f.digest.lineReach.push_back(f.top);
          if (i > 0 && line < f.lastLine) f.digest.lastLineDrop = i;
          f.lastLine = line;
        }
        f.folded += n;
        budget -= std::min(budget, unitsOf(n, kPatchedMovesPerUnit));
        if (f.folded < d.length) continue;
        if (f.digest.lastLineDrop == 0 && d.head > 1) {
          // No fall after the change: the last one before it.
          if (pubDigest.lastLineDrop < d.head) {
            f.digest.lastLineDrop = pubDigest.lastLineDrop;
          } else {
            for (std::size_t i = d.head - 1; i > 0; --i) {
              if (pubPath[i].lineNumber < pubPath[i - 1].lineNumber) {
                f.digest.lastLineDrop = i;
                break;
              }
            }
          }
        }
      }
      if (!f.patched && f.folded < room.size()) {
        const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), room.size() - f.folded);
        f.boxed.add(room, f.folded, f.folded + n);
        for (std::size_t i = f.folded; i < f.folded + n; ++i) {
          f.path.push_back(view::pathMove(room[i]));
          f.digest.add(room[i]);
          addRun(f.runs, i, room[i].toolCode, room[i].toolIndex);
        }
        f.folded += n;
        budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
        continue;
      }
      f.moves = cc.spare;
      ++ctx_.counters.finalsInRoom;
    } else {
      if (f.change.known) f.change.length = f.base.size();
      f.moves = std::make_shared<MoveList>(std::move(f.base));
      f.base = MoveList{};
    }
    f.pathMoves = std::make_shared<std::vector<view::PathMove>>(std::move(f.path));
    f.path = {};
    f.sharedDigest = std::make_shared<playback::MoveDigest>(std::move(f.digest));
    f.digest = {};
    f.bounds = f.boxed.finish();
    f.tools = toolsOfRuns(f.runs);
    next();
  }
  return channel_ == 2;
}

// Hands the new list over to the result; the list it replaces becomes the
// spare when the next edit can make its list in it.
void FinalStage::publish(int d, PipelineChannel& r) {
  RetiredLists& retired = ctx_.retired;
  Cache& dc = ch_[d];
  Final& f = finals_[d];
  if (!f.build) return;
  dc.finalPrimed = true;
  dc.finalRawGeneration = raws_.channel(d).rawGeneration;
  dc.finalMs = job_->dwellMs;
  dc.finalEntries = f.own;
  dc.finalRpm = f.rpm;
  SharedMoves before = std::exchange(r.moves, std::move(f.moves));
  if (dc.spare == r.moves) dc.spare = nullptr;  // made in its room
  if (f.change.known) {
    // The list just replaced is the next edit's room.
    retired.retire(std::exchange(dc.spare, std::move(before)));
    dc.spareChange = f.change;
  } else {
    retired.retire(std::move(before));
    retired.retire(std::exchange(dc.spare, nullptr));
    dc.spareChange = {};
  }
  dc.finalDwells = std::move(f.dwells);
  dc.finalBoxed = f.boxed;
  dc.finalRuns = std::move(f.runs);
  r.pathFrom.reset();
  r.pathChange = {};
  if (f.patched) {
    r.pathFrom = r.pathMoves;
    r.pathChange = f.pathChange;
  }
  dc.sparePath = std::exchange(r.pathMoves, std::move(f.pathMoves));
  dc.spareDigest = std::exchange(r.digest, std::move(f.sharedDigest));
  r.bounds = f.bounds;
  r.tools = std::move(f.tools);
  ++r.generation;
}

bool FinalStage::prepare(std::size_t budget) {
  const PipelineResult& result = ctx_.result;
  for (int c = 0; c < 2; ++c) {
    Cache& cc = ch_[c];
    const MoveList& published = *(c == 0 ? result.k1 : result.k2).moves;
    // A short list is copied at the edit at little cost; a spare the edit
    // can make its list in is room enough.
    if (spareIsRoom(c, published) || !cc.finalPrimed || published.size() < kFreedAtOnce) {
      cc.preparing.reset();
      continue;
    }
    if (budget == 0) return false;
    if (!cc.preparing) {
      // As much room to spare as a list the pipeline builds.
      cc.preparing = std::make_shared<MoveList>();
      cc.preparing->reserve(published.size() + published.size() / 16 + 1024);
    }
    MoveList& copy = *cc.preparing;
    const std::size_t n = std::min(itemsFor(budget, kMovesPerUnit), published.size() - copy.size());
    const auto at = published.begin() + static_cast<std::ptrdiff_t>(copy.size());
    copy.insert(copy.end(), at, at + static_cast<std::ptrdiff_t>(n));
    budget -= std::min(budget, unitsOf(n, kMovesPerUnit));
    if (copy.size() < published.size()) return false;
    // The copy equals the published list: every move of it stayed.
    const std::size_t all = published.size();
    ctx_.retired.retire(std::exchange(cc.spare, std::move(cc.preparing)));
    cc.spareChange = RoomChange{true, all, all, all, all, 0};
  }
  // The view list and digest are built in spare storage too when it suits,
  // else in new storage, which in wasm may grow the module's memory inside
  // the edit's run (by a fifth of it: in WebKit the first edit after a load
  // took 84 ms, the next ones 13). Where no spare has a suiting size (after a
  // load), storage for them is written ahead as well; a spare of a suiting
  // size that is held elsewhere frees such storage when it is let go.
  for (int c = 0; c < 2; ++c) {
    Cache& cc = ch_[c];
    const std::size_t length = (c == 0 ? result.k1 : result.k2).pathMoves->size();
    if (!cc.finalPrimed || length < kFreedAtOnce) {
      cc.preparingPath.reset();
      cc.preparingDigest.reset();
      continue;
    }
    const SharedPathMoves& path = cc.sparePath;
    if (!(path && roomSuits(path->capacity(), length))) {
      if (!cc.preparingPath) cc.preparingPath = std::make_shared<std::vector<view::PathMove>>();
      if (!writtenAhead(*cc.preparingPath, length, budget)) return false;
      cc.sparePath = std::move(cc.preparingPath);
    }
    const playback::SharedMoveDigest& d = cc.spareDigest;
    if (!(d && roomSuits(d->lengths.capacity(), length) && roomSuits(d->lineReach.capacity(), length))) {
      if (!cc.preparingDigest) cc.preparingDigest = std::make_shared<playback::MoveDigest>();
      if (!writtenAhead(cc.preparingDigest->lengths, length, budget) ||
          !writtenAhead(cc.preparingDigest->lineReach, length, budget))
        return false;
      cc.spareDigest = std::move(cc.preparingDigest);
    }
  }
  return true;
}

}  // namespace velquor::pipeline
