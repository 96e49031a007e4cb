// The stages of the workspace pipeline, in the order a run goes through
// them: text changes, macro texts and substitution, interpretation, final
// lists, sync points, publication. Each keeps the inputs of its last result
// in a cache of its own (per channel), reads the caches of the stages before
// it and goes on by `step(budget)`, which lessens the budget by the work done
// and answers true once the stage is done for this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/text_diff.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/room_splice.h"
#include "velquor/interpreter/step_budget.h"
#include "velquor/pipeline/pipeline.h"

namespace velquor::pipeline {

using base::LineRuns;
using interpreter::Bounds;
using interpreter::PieceBounds;
using interpreter::IncrementalInterpreter;
using interpreter::MachineConfig;
using interpreter::MoveList;
using interpreter::RefOptions;
using interpreter::RoomChange;
using interpreter::RoomSplice;
using interpreter::ToolListItem;
using interpreter::kMoveCap;

namespace budget = interpreter::budget;

using budget::itemsFor;
using budget::unitsOf;

// A list shorter than this is freed at once.
constexpr std::size_t kFreedAtOnce = 4096;
// A change longer than this is not patched into the last substitution or
// sync scan: the whole text is read again, a run of lines at a time.
constexpr std::size_t kLargeChangeBytes = 64 * 1024;

const SharedMoves& emptyMoves();
const SharedPathMoves& emptyPathMoves();
const playback::SharedMoveDigest& emptyDigest();

// A byte compare or copy of a whole text: quick, but charged.
inline void chargeBytes(std::size_t& budget, std::size_t bytes) {
  budget -= std::min(budget, std::max<std::size_t>(1, bytes / budget::kBytesPerUnit));
}

// A pass over `text` in `runs`, runs of lines while the budget lasts:
// fn(lines, index of the first). True once the whole text is read.
template <class Fn>
bool scanLines(LineRuns& runs, std::size_t& budget, std::string_view text, std::size_t perUnit, Fn&& fn) {
  while (budget > 0 && !runs.done()) {
    const std::size_t first = runs.line();
    const std::string_view lines = runs.next(text, itemsFor(budget, perUnit));
    fn(lines, first);
    budget -= std::min(budget, unitsOf(runs.line() - first, perUnit));
  }
  return runs.done();
}

// What the interpreter's result depends on besides the text.
struct InterpretKey {
  bool enabled = false;
  RefOptions refs;
  std::string dialect;
  bool enableGoto = false;
  double rapidFeedRate = 15000;
  int mitsubishiGCodeList = 3;
  std::size_t maxMoves = kMoveCap;

  bool operator==(const InterpretKey& o) const {
    return enabled == o.enabled && refs.refX == o.refs.refX && refs.refZ == o.refs.refZ &&
           refs.refReturnOrder == o.refs.refReturnOrder && dialect == o.dialect && enableGoto == o.enableGoto &&
           rapidFeedRate == o.rapidFeedRate && mitsubishiGCodeList == o.mitsubishiGCodeList &&
           maxMoves == o.maxMoves;
  }
};

// A run in progress: the input and what it derives once.
struct PipelineJob {
  PipelineInput in;  // its texts moved to `texts`
  SharedText texts[2];
  MachineConfig eff;
  bool twoChannel = false;
  bool siemens = false;
  InterpretKey key;
  double dwellMs = 0;
  std::size_t stage = 0;  // the stage going on
};

// Move lists let go of that nothing else holds ("retired"): a long list frees
// a string or two per move, a pass of its own, so the steps after free them
// from their ends a slice at a time.
class RetiredLists {
 public:
  void retire(SharedMoves old);
  // Frees within `budget`, which it lessens.
  void free(std::size_t& budget);
  void clear() { lists_.clear(); }

 private:
  std::vector<std::shared_ptr<MoveList>> lists_;
};

// The stages share these, each reading what the ones before it hold.
struct StageContext {
  PipelineResult& result;
  PipelineCounters& counters;
  RetiredLists& retired;
};

class Stage {
 public:
  virtual ~Stage() = default;
  // Takes up a new run; what an unfinished run had made is dropped.
  void begin(PipelineJob& job) {
    end();
    job_ = &job;
  }
  // Goes on within `budget`, which it lessens; true once done for this run.
  virtual bool step(std::size_t& budget) = 0;
  // Drops what this run made and did not hand over (the run ended or was
  // dropped); the cache stays.
  virtual void end() = 0;

 protected:
  PipelineJob* job_ = nullptr;
};

// Text changes: takes each channel's text, tells how it differs from the one
// before, and reads its macro extraction and (Siemens) R parameters again.
class TextStage final : public Stage {
 public:
  struct Cache {
    bool primed = false;  // holds the result of a run ("primed"); else nothing is held
    std::uint64_t textVersion = 0;  // grows with every new text
    // The version before this one when the change between them touched no
    // line with a '#': what the macro stages read is the same in both.
    std::uint64_t hashFreeFrom = 0;
    // Where the text of version `textVersion` differs from the one before.
    ChangedLines lastChange;
    SharedText text = emptyText();
    macro::MacroExtract extract;
    bool rSiemens = false;
    std::map<double, double> rParameters;
  };
  bool step(std::size_t& budget) override;
  void end() override;
  const Cache& channel(int c) const { return ch_[c]; }

 private:
  // The pass over one channel's text in progress.
  struct Pass {
    bool planned = false;
    LineRuns runs;
    bool changed = false, rStale = false, hashFree = false, extract = false, readR = false;
    ChangedLines change;
    macro::MacroExtractor extractor;
    std::map<double, double> r;
  };
  int channel_ = 0;
  Pass pass_;
  Cache ch_[2];
};

// Macro texts: each channel's value map (the assignments, the user's values
// and the conditionals) and its text with the values substituted.
class MacroStage final : public Stage {
 public:
  struct Cache {
    bool mapPrimed = false;  // `map` was made from `mapBase` and the text of `mapTextVersion`
    std::uint64_t mapTextVersion = 0;
    macro::MacroValueMap mapBase;  // assignments and user values before the conditionals
    macro::MacroValueMap map;

    bool subPrimed = false;  // `substituted` is `subText` under `subMap`
    std::uint64_t subTextVersion = 0;
    SharedText subText = emptyText();  // the text `substituted` was made from
    macro::MacroValueMap subMap;
    SharedText substituted = emptyText();
  };
  explicit MacroStage(const TextStage& texts) : texts_(texts) {}
  bool step(std::size_t& budget) override;
  void end() override;
  const Cache& channel(int c) const { return ch_[c]; }

 private:
  bool stepMap(std::size_t& budget);
  bool stepSubstitution(std::size_t& budget);
  struct Pass {
    bool planned = false;
    LineRuns runs;
    // The map.
    bool stale = false;
    macro::MacroValueMap base, map;
    // The substitution.
    bool whole = false;
    bool same = false;  // the substitution is the text itself
    std::string out;
  };
  const TextStage& texts_;
  bool substituting = false;  // the maps are done
  int channel_ = 0;
  Pass pass_;
  Cache ch_[2];
};

// Interpretation: each channel's substituted text into its interpreted
// moves, from the change on when the last list allows.
class InterpretStage final : public Stage {
 public:
  struct Cache {
    bool rawPrimed = false;  // `raw` is the list of `rawSource` under `rawKey`
    InterpretKey rawKey;
    SharedText rawSource = emptyText();
    // The interpreted list; the final list is built from a copy, so a run in
    // progress never touches what is drawn.
    SharedMoves raw;
    // Runs a changed text from the change on; it holds the last interpreted
    // list's checkpoints.
    IncrementalInterpreter interpreter;
    std::uint64_t rawGeneration = 0;  // grows with every new `raw`
    // How `raw` came from the interpreted list before it, when the
    // interpreter took old moves over (else `joined` is false).
    IncrementalInterpreter::Report rawChange;
  };
  explicit InterpretStage(StageContext ctx, const MacroStage& macros);
  bool step(std::size_t& budget) override;
  void end() override;
  // Drops the interpreters' runs in progress (see ProgramPipeline::cancel).
  void dropRuns();
  const Cache& channel(int c) const { return ch_[c]; }

 private:
  StageContext ctx_;
  const MacroStage& macros_;
  int channel_ = 0;
  bool interpreting = false;  // the interpreter of `channel_` has a run in progress
  InterpretKey runKey;
  Cache ch_[2];
};

// A run of moves of one tool code and index: the tool list reads only the
// first move of each, so a final list made from pieces of the last one takes
// its runs from the same pieces.
struct ToolRun {
  std::size_t start = 0;
  std::string code;
  int index = 0;
};

// Final lists: the SETMS coupling of K2, tool-change dwells, then bounds,
// tools, the view's form and playback's digest of each interpreted list,
// copied a slice at a time; after an edit made in the room (the storage) of
// the list published before the last one when nothing else holds it.
class FinalStage final : public Stage {
 public:
  struct Cache {
    bool finalPrimed = false;  // the published list is of these inputs
    std::uint64_t finalRawGeneration = 0;
    double finalMs = 0;
    std::vector<sync::SetmsEntry> finalEntries;
    double finalRpm = 0;

    // Indices of `raw` the published final list has a tool-change dwell before.
    std::vector<std::size_t> finalDwells;
    // The "spare": the final list published before the last one, kept so
    // that the next edit brings it up to date in its own room instead of
    // copying the last one whole, and how the last one differs from it.
    SharedMoves spare;
    RoomChange spareChange;
    // The bounds ("boxed": the box so far, by pieces) and tool runs over the
    // published final list, so that the next one's are patched from the change.
    PieceBounds finalBoxed;
    std::vector<ToolRun> finalRuns;
    // The view's list and the digest published before the last ones: when
    // nothing else holds them by the next edit, the new ones are built in their
    // storage, so that the edit touches no memory it has not touched before
    // (fresh pages cost an edit's run several times its work).
    SharedPathMoves sparePath;
    playback::SharedMoveDigest spareDigest;
    // A copy of the published final list in progress while no run is, to
    // become the spare (see ProgramPipeline::prepare).
    std::shared_ptr<MoveList> preparing;
    // Storage written ahead in the same way, to become the spare view list and
    // digest when there are none the next edit can build in.
    std::shared_ptr<std::vector<view::PathMove>> preparingPath;
    std::shared_ptr<playback::MoveDigest> preparingDigest;
    // The highest speed of the first `rpmRead` moves of the interpreted list
    // of generation `rpmGeneration`, read when a coupling needs it.
    std::uint64_t rpmGeneration = 0;
    double rawMaxRpm = 0;
    std::size_t rpmRead = 0;
  };

  // One channel's final list in progress and what comes with it.
  struct Final {
    bool build = false;  // this channel's final list is rebuilt
    bool started = false;
    // Moves of `raw` read for the tool changes, each a room for a dwell.
    std::size_t sized = 0;
    std::size_t changes = 0;
    MoveList base;
    std::size_t copied = 0;
    std::size_t lastMove = 0;  // the last move (not dwell) in `base`
    std::vector<sync::SetmsEntry> own;
    double rpm = 0;
    SharedMoves moves;
    // The view's form of the moves, bounds and tools over the moves built
    // so far.
    std::vector<view::PathMove> path;
    SharedPathMoves pathMoves;
    view::MoveChange pathChange;  // from the published view list, when `patched`
    playback::MoveDigest digest;
    playback::SharedMoveDigest sharedDigest;
    // Moves of the list whose view form, digest entry, bounds and tool run
    // are made ("folded" into them).
    std::size_t folded = 0;
    PieceBounds boxed;  // the bounds of the moves folded so far
    Bounds bounds;
    std::vector<ToolListItem> tools;
    // Raw indices with a dwell before them, in the list being built.
    std::vector<std::size_t> dwells;
    // How the new list differs from the published one, when known.
    RoomChange change;
    // "Room" is the storage of an older list a new one is made in, so that
    // no fresh memory is touched. The new list made in the spare's room: the
    // moves from the change on built into `base` (after the move before
    // them, a seed), the spare brought to the new state, then the view's
    // form, digest, bounds and tools.
    enum class Room { Off, Build, Apply, Fold } room = Room::Off;
    std::size_t buildEnd = 0;  // raw moves [copied, buildEnd) are built
    bool seeded = false;
    RoomSplice splice;
    bool decided = false;
    std::vector<ToolRun> runs;
    // The view's form, digest, bounds and tools of a list made in the room
    // patched from the published ones (only the moves between the kept head
    // and tail are read, and for the bounds the pieces they cut).
    bool foldPlanned = false;
    bool patched = false;
    int top = 0, lastLine = 0;
  };

  FinalStage(StageContext ctx, const TextStage& texts, const InterpretStage& raws)
      : ctx_(ctx), texts_(texts), raws_(raws) {}
  bool step(std::size_t& budget) override;
  void end() override;
  // The SETMS entries of this run (K2's text under Siemens, else none).
  std::vector<sync::SetmsEntry>& entries() { return entries_; }
  // Hands channel `c`'s new list over to `r` (when it was rebuilt) and keeps
  // what the next edit's run is made from.
  void publish(int c, PipelineChannel& r);
  // See ProgramPipeline::prepare.
  bool prepare(std::size_t budget);
  // Drops the copies written ahead (a run begins).
  void dropPrepared();
  // Whether the next edit can make its final list in the spare's room.
  bool spareIsRoom(int c, const MoveList& published) const;

 private:
  bool stepSetms(std::size_t& budget);
  bool stepFinal(std::size_t& budget);
  RoomChange finalChange(int c, Final& f, const MoveList& raw, const MoveList& published) const;
  void takeSpareViews(int c, std::size_t length, std::vector<view::PathMove>& path, playback::MoveDigest& digest);

  StageContext ctx_;
  const TextStage& texts_;
  const InterpretStage& raws_;
  bool setmsDone = false;
  int channel_ = 0;
  LineRuns setmsRuns;
  std::vector<sync::SetmsEntry> setmsScan;
  Final finals_[2];
  std::vector<sync::SetmsEntry> entries_;
  Cache ch_[2];
  bool setmsPrimed = false;  // `setmsAll` is of the K2 text of `setmsTextVersion`
  std::uint64_t setmsTextVersion = 0;
  std::vector<sync::SetmsEntry> setmsAll;  // of the K2 text, whatever the dialect
};

// Sync points: the sync statements or M codes of both interpreter texts (not
// the substituted ones), paired.
class SyncStage final : public Stage {
 public:
  struct Cache {
    bool primed = false;  // holds the scan of `text` under the dialect and range
    SharedText text = emptyText();
    bool siemens = false;
    double lo = 0, hi = 0;
    std::vector<sync::SyncStatement> statements;
    std::vector<sync::SyncRef> codes;

    bool stale(const SharedText& t, const sync::SyncConfig& c) const;
    bool rescans(const SharedText& t, const sync::SyncConfig& c, ChangedLines& d) const;
    void update(const SharedText& t, const sync::SyncConfig& c, const ChangedLines& d);
    void replace(const SharedText& t, const sync::SyncConfig& c, std::vector<sync::SyncStatement> st, std::vector<sync::SyncRef> cs);
    void rescanChangedLines(const std::string& oldText, const sync::SyncConfig& c, const ChangedLines& d);
  };
  bool step(std::size_t& budget) override;
  void end() override;
  std::vector<sync::SyncPoint>& points() { return syncPoints_; }

 private:
  struct Pass {
    bool planned = false;
    LineRuns runs;
    bool stale = false;
    bool full = false;
    ChangedLines change;
    std::vector<sync::SyncStatement> statements;
    std::vector<sync::SyncRef> codes;
  };
  int channel_ = 0;
  Pass pass_;
  std::vector<sync::SyncPoint> syncPoints_;
  Cache ch_[2];
};

// Publication: everything at once; until here the last finished result
// stands.
class PublishStage final : public Stage {
 public:
  PublishStage(StageContext ctx, const TextStage& texts, const MacroStage& macros, FinalStage& finals, SyncStage& sync)
      : ctx_(ctx), texts_(texts), macros_(macros), finals_(finals), sync_(sync) {}
  bool step(std::size_t& budget) override;
  void end() override {}

 private:
  StageContext ctx_;
  const TextStage& texts_;
  const MacroStage& macros_;
  FinalStage& finals_;
  SyncStage& sync_;
};

}  // namespace velquor::pipeline
