// The workspace's program pipeline with a cache per channel and stage: each
// stage remembers the inputs of its last result and reruns only when one of
// them changed.
#include "velquor/pipeline/pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/interpreter/room_splice.h"
#include "velquor/playback/move_info.h"
#include "velquor/sync/timing.h"

namespace velquor {
namespace {

const SharedMoves& emptyMoves() {
  static const SharedMoves empty = std::make_shared<const MoveList>();
  return empty;
}
const SharedPathMoves& emptyPathMoves() {
  static const SharedPathMoves empty = std::make_shared<const std::vector<view::PathMove>>();
  return empty;
}
const playback::SharedMoveDigest& emptyDigest() {
  static const playback::SharedMoveDigest empty = std::make_shared<const playback::MoveDigest>();
  return empty;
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

// Arc length with the sweep from start to end angle in the move's direction,
// taken modulo a full turn; 0.01 mm for anything but a line or an arc with
// centre and radius.
double couplingLength(const Move& m) {
  if (m.type == MoveType::G0 || m.type == MoveType::G1) {
    const double dx = m.to.x - m.from.x, dz = m.to.z - m.from.z;
    return std::sqrt(dx * dx + dz * dz);
  }
  if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    const double a0 = std::atan2(m.from.x - m.center->x, m.from.z - m.center->z);
    const double a1 = std::atan2(m.to.x - m.center->x, m.to.z - m.center->z);
    double sweep = m.clockwise ? a0 - a1 : a1 - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    return *m.radius * sweep;
  }
  return 0.01;
}

// Where two texts differ, in whole lines, found by comparing bytes (no line
// list is built): lines [0, first) and the last `same` lines are equal; the
// lines between are bytes [from, aTo) of `a` and [from, bTo) of `b` (each at
// least one line, possibly empty). The range may take in a few equal lines
// next to the change.
struct ChangedLines {
  std::size_t first = 0, same = 0;
  std::size_t from = 0, aTo = 0, bTo = 0;
};

ChangedLines changedLines(std::string_view a, std::string_view b) {
  ChangedLines d;
  const std::size_t m = commonPrefix(a, b);
  const std::size_t nl = m == 0 ? std::string_view::npos : a.rfind('\n', m - 1);
  d.from = nl == std::string_view::npos ? 0 : nl + 1;
  d.first = countLineFeeds(a.substr(0, d.from));
  const std::size_t k = commonSuffix(a, b, std::min(a.size(), b.size()) - d.from);
  const std::size_t idx = a.find('\n', a.size() - k);  // the first line break inside the equal tail
  if (idx == std::string_view::npos) {
    d.aTo = a.size();
    d.bTo = b.size();
  } else {
    d.same = countLineFeeds(a.substr(idx));
    d.aTo = idx;
    d.bTo = idx + b.size() - a.size();
  }
  return d;
}

// Equal texts, compared eight bytes at a time.
bool sameText(std::string_view a, std::string_view b) { return a.size() == b.size() && commonPrefix(a, b) == a.size(); }

// Texts are shared between the stages that keep them, never copied: a copy
// of a long text is a pass of its own.
using SharedText = std::shared_ptr<const std::string>;
const SharedText& emptyText() {
  static const SharedText empty = std::make_shared<const std::string>();
  return empty;
}
bool sameText(const SharedText& a, const SharedText& b) { return a == b || sameText(*a, *b); }

// A step's budget counts lines interpreted; the lighter passes are charged
// at about their cost in those in a browser's first runs (lines with a '#'
// or a bracket make most of a scan's cost).
constexpr std::size_t kScannedLinesPerUnit = 4;  // extraction, conditionals, R parameters, sync and SETMS scans
constexpr std::size_t kSubstitutedLinesPerUnit = 2;
constexpr std::size_t kMovesPerUnit = IncrementalInterpreter::kMovesPerUnit;  // final moves built
constexpr std::size_t kCountedMovesPerUnit = 32;  // moves read for one field (tool changes, speeds)
constexpr std::size_t kPatchedMovesPerUnit = 4;   // view moves and digest entries taken over
constexpr std::size_t kBoxedMovesPerUnit = 2;    // the same with the move read for the bounds
constexpr std::size_t kFreedMovesPerUnit = 2;      // moves of a list let go of freed
// A list shorter than this is freed at once.
constexpr std::size_t kFreedAtOnce = 4096;
constexpr std::size_t kBytesPerUnit = 4096;  // comparing or copying a whole text
// A change longer than this is not patched into the last substitution or
// sync scan: the whole text is read again, a run of lines at a time.
constexpr std::size_t kLargeChangeBytes = 64 * 1024;

// How many items of work charged `per` to a unit fit in `budget` units, and
// the units `n` of them take.
std::size_t itemsFor(std::size_t budget, std::size_t per) {
  return budget > static_cast<std::size_t>(-1) / per ? static_cast<std::size_t>(-1) : budget * per;
}
std::size_t unitsOf(std::size_t n, std::size_t per) { return n / per + (n % per != 0); }

// A run of moves of one tool code and index: the tool list reads only the
// first move of each, so a final list made from pieces of the last one takes
// its runs from the same pieces.
struct ToolRun {
  std::size_t start = 0;
  std::string code;
  int index = 0;
};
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

// Each stage keeps the inputs of its last result (the text by the version
// it had), so a run dropped halfway leaves every stage consistent with what it
// holds and the next run takes up whatever is still valid.
struct ChannelCache {
  bool primed = false;
  std::uint64_t textVersion = 0;  // grows with every new text
  // The version before this one when the change between them touched no
  // line with a '#': what the macro stages read is the same in both.
  std::uint64_t hashFreeFrom = 0;
  // Where the text of version `textVersion` differs from the one before.
  ChangedLines lastChange;
  SharedText text = emptyText();
  MacroExtract extract;
  bool rSiemens = false;
  std::map<double, double> rParameters;

  bool mapPrimed = false;
  std::uint64_t mapTextVersion = 0;
  MacroValueMap mapBase;  // assignments and user values before the conditionals
  MacroValueMap map;

  bool subPrimed = false;
  std::uint64_t subTextVersion = 0;
  SharedText subText = emptyText();  // the text `substituted` was made from
  MacroValueMap subMap;
  SharedText substituted = emptyText();

  bool rawPrimed = false;
  InterpretKey rawKey;
  SharedText rawSource = emptyText();
  // The interpreted list; the final list is built from a copy, so a run in
  // progress never touches what is drawn.
  SharedMoves raw;
  // Runs a changed text from the change on; it holds the last interpreted
  // list's checkpoints.
  IncrementalInterpreter interpreter;
  std::uint64_t rawGeneration = 0;
  // The highest speed of the first `rpmRead` moves of `raw`, read when a
  // coupling needs it.
  double rawMaxRpm = 0;
  std::size_t rpmRead = 0;

  bool finalPrimed = false;
  std::uint64_t finalRawGeneration = 0;
  double finalMs = 0;
  std::vector<SetmsEntry> finalEntries;
  double finalRpm = 0;

  // How `raw` came from the interpreted list before it, when the
  // interpreter took old moves over (else `joined` is false).
  IncrementalInterpreter::Report rawChange;
  // Indices of `raw` the published final list has a tool-change dwell before.
  std::vector<std::size_t> finalDwells;
  // The final list published before the last one, kept so that the next
  // edit brings it up to date in its own room instead of copying the last
  // one whole, and how the last one differs from it.
  SharedMoves spare;
  RoomChange spareChange;
  // The bounds and tool runs over the published final list, so that the next
  // one's are patched from the change.
  BoundsBuilder finalBoxed;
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
};

// Whether the next edit can make its final list in the spare's room: only
// the pipeline holds it, it is known how `published` came from it, and it
// has room for a list that long.
bool spareIsRoom(const ChannelCache& cc, const MoveList& published) {
  const RoomChange& sc = cc.spareChange;
  return cc.spare && cc.spare.use_count() == 1 && sc.known && cc.spare->size() == sc.from &&
         sc.length == published.size() && cc.spare->capacity() >= sc.length;
}

// Whether storage for `room` items suits a list of `length`: a list much
// longer than the new one would keep its storage with the new one for good.
bool roomSuits(std::size_t room, std::size_t length) { return room >= length && room <= 2 * length + 4096; }

// Empties the spare view list and digest of `cc` into `path` and `digest`
// (still without storage of their own) for `length` moves, when nothing else
// holds them and their storage suits that length.
void takeSpareViews(ChannelCache& cc, std::size_t length, std::vector<view::PathMove>& path, playback::MoveDigest& digest) {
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

bool hasHash(std::string_view s) { return s.find('#') != std::string_view::npos; }

// The substitution of `text` given the substitution `oldSub` of `oldText`
// under the same values: only the changed lines are substituted again, since
// each line's substitution depends on that line alone.
std::string resubstitute(const std::string& oldText, const std::string& oldSub, const std::string& text,
                         const MacroValueMap& values, const ChangedLines& d) {
  const std::string_view sub = oldSub;
  // The same lines in the old substitution: the first `first` lines and the
  // last `same`.
  std::size_t head = 0;
  for (std::size_t k = 0; k < d.first; ++k) {
    const std::size_t nl = sub.find('\n', head);
    if (nl == std::string_view::npos) return substituteMacroVars(text, values);
    head = nl + 1;
  }
  std::size_t tail = sub.size();  // the line break before the last `same` lines
  for (std::size_t k = 0; k < d.same; ++k) {
    const std::size_t nl = tail == 0 ? std::string_view::npos : sub.rfind('\n', tail - 1);
    if (nl == std::string_view::npos || nl + 1 < head) return substituteMacroVars(text, values);
    tail = nl;
  }
  std::string out;
  out.reserve(oldSub.size() + text.size() - std::min(text.size(), oldText.size()) + 64);
  out.append(sub.substr(0, head));
  out += substituteMacroVars(std::string_view(text).substr(d.from, d.bTo - d.from), values);
  if (d.same > 0) out.append(sub.substr(tail));
  return out;
}

struct SyncCache {
  bool primed = false;
  SharedText text = emptyText();
  bool siemens = false;
  double lo = 0, hi = 0;
  std::vector<SyncStatement> statements;
  std::vector<SyncRef> codes;

  bool stale(const SharedText& t, const SyncConfig& c) const {
    const bool siem = c.dialect == "siemens";
    return !(primed && sameText(t, text) && siem == siemens && (siem || (lo == c.rangeMin && hi == c.rangeMax)));
  }

  // Whether a stale scan of `t` is brought up to date by reading only its
  // changed lines again (M codes under the same range, a change of modest
  // size); otherwise the whole text is scanned and `replace` takes the scan.
  bool rescans(const SharedText& t, const SyncConfig& c, ChangedLines& d) const {
    if (c.dialect == "siemens" || !primed || siemens || lo != c.rangeMin || hi != c.rangeMax) return false;
    d = changedLines(*text, *t);
    return d.aTo - d.from <= kLargeChangeBytes && d.bTo - d.from <= kLargeChangeBytes;
  }

  // `d` is where `t` differs from the text of the scan.
  void update(const SharedText& t, const SyncConfig& c, const ChangedLines& d) {
    const SharedText old = std::exchange(text, t);
    rescanChangedLines(*old, c, d);
  }

  void replace(const SharedText& t, const SyncConfig& c, std::vector<SyncStatement> st, std::vector<SyncRef> cs) {
    primed = true;
    text = t;
    siemens = c.dialect == "siemens";
    lo = c.rangeMin;
    hi = c.rangeMax;
    statements = std::move(st);
    codes = std::move(cs);
  }

  // Each line's M code depends on that line alone: only the changed lines
  // are read again, the codes after them move with their lines.
  void rescanChangedLines(const std::string& oldText, const SyncConfig& c, const ChangedLines& d) {
    const std::string_view b = *text;
    const int lo = static_cast<int>(d.first);
    const int oldEnd = static_cast<int>(d.first + countLineFeeds(std::string_view(oldText).substr(d.from, d.aTo - d.from)) + 1);
    const int newEnd = static_cast<int>(d.first + countLineFeeds(b.substr(d.from, d.bTo - d.from)) + 1);
    std::vector<SyncRef> out;
    for (const SyncRef& r : codes) {
      if (r.lineNumber <= lo) out.push_back(r);
    }
    for (SyncRef r : findSyncMCodes(b.substr(d.from, d.bTo - d.from), c)) {
      r.lineNumber += lo;
      out.push_back(r);
    }
    for (SyncRef r : codes) {
      if (r.lineNumber > oldEnd) {
        r.lineNumber += newEnd - oldEnd;
        out.push_back(r);
      }
    }
    codes = std::move(out);
  }
};

Bounds mapped(const Bounds& b, const ChannelTransform& t) {
  Bounds m;
  if (t.xSign >= 0) {
    m.minX = b.minX;
    m.maxX = b.maxX;
  } else {
    m.minX = -b.maxX;
    m.maxX = -b.minX;
  }
  if (t.zSign >= 0) {
    m.minZ = b.minZ + t.zAdd;
    m.maxZ = b.maxZ + t.zAdd;
  } else {
    m.minZ = -b.maxZ + t.zAdd;
    m.maxZ = -b.minZ + t.zAdd;
  }
  return m;
}

MacroValueMap mapBaseOf(const MacroValueMap& own, const MacroValueMap* other, const MacroValueMap& user) {
  MacroValueMap base = own;
  if (other) {
    for (const auto& [n, v] : *other) base.emplace(n, v);
  }
  for (const auto& [n, v] : user) base[n] = v;
  return base;
}

}  // namespace

std::vector<SetmsEntry> findSetmsEntries(std::string_view text) {
  std::vector<SetmsEntry> out;
  std::size_t start = 0;
  int line = 1;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view raw = text.substr(start, nl - start);
    // Cheap test first: almost no line names a spindle.
    if (raw.find_first_of("sS") != std::string_view::npos) {
      if (auto m = matchSetms(asciiUpper(jsTrim(raw)))) out.push_back({line, m->spindle});
    }
    start = nl + 1;
    ++line;
  }
  return out;
}

double maxSpindleRpm(const MoveList& moves) {
  double r = 0;
  for (const Move& m : moves) {
    if (m.spindleRpm && *m.spindleRpm > r) r = *m.spindleRpm;
  }
  return r;
}

namespace {

// The coupling of moves [from, to) of a list, in place.
void coupleRange(MoveList& moves, std::size_t from, std::size_t to, const std::vector<SetmsEntry>& entries, double r) {
  for (std::size_t i = from; i < to; ++i) {
    Move& m = moves[i];
    auto it = std::upper_bound(entries.begin(), entries.end(), m.lineNumber,
                               [](int line, const SetmsEntry& e) { return line < e.lineNumber; });
    if (it == entries.begin()) continue;
    const SetmsEntry& e = *std::prev(it);
    if (!e.spindleN || *e.spindleN == 2) continue;
    m.spindleRpm = r;
    if (m.type == MoveType::G0 || m.type == MoveType::G4) continue;
    const double f = m.feedRate.value_or(0.2);
    const double v = m.feedMode == FeedMode::PerMin ? f : f * r;
    m.durationMs = std::max(10.0, 60000 * std::max(0.01, couplingLength(m)) / std::max(1.0, v));
  }
}

}  // namespace

std::optional<MoveList> coupleSpindles(const MoveList& k2, const std::vector<SetmsEntry>& entries, double r) {
  if (entries.empty() || !(r > 0)) return std::nullopt;
  MoveList out = k2;
  coupleRange(out, 0, out.size(), entries, r);
  return out;
}

Bounds combinedBounds(const Bounds& k1, const ChannelTransform& t1, const std::optional<Bounds>& k2,
                      const ChannelTransform& t2) {
  Bounds b = mapped(k1, t1);
  if (k2) {
    const Bounds o = mapped(*k2, t2);
    b.minX = std::min(b.minX, o.minX);
    b.maxX = std::max(b.maxX, o.maxX);
    b.minZ = std::min(b.minZ, o.minZ);
    b.maxZ = std::max(b.maxZ, o.maxZ);
  }
  return b;
}

struct PipelineJob;

// A run in progress: the input, what it derives once, and the final lists
// built so far, published together when the run ends.
struct PipelineJob {
  PipelineInput in;  // its texts moved to `texts`
  SharedText texts[2];
  MachineConfig eff;
  bool twoChannel = false;
  bool siemens = false;
  InterpretKey key;
  double dwellMs = 0;

  enum class Phase { Texts, Maps, Substitute, Interpret, Setms, Finals, Sync, Publish, Done };
  Phase phase = Phase::Texts;
  int channel = 0;
  bool interpreting = false;  // the interpreter of `channel` has a run in progress
  InterpretKey runKey;

  struct Final {
    bool build = false;  // this channel's final list is rebuilt
    bool started = false;
    // Moves of `raw` read for the tool changes, each a room for a dwell.
    std::size_t sized = 0;
    std::size_t changes = 0;
    MoveList base;
    std::size_t copied = 0;
    std::size_t lastMove = 0;  // the last move (not dwell) in `base`
    std::vector<SetmsEntry> own;
    double rpm = 0;
    SharedMoves moves;
    // The view's form of the moves, bounds and tools over the moves built
    // so far.
    std::vector<view::PathMove> path;
    SharedPathMoves pathMoves;
    view::MoveChange pathChange;  // from the published view list, when `patched`
    playback::MoveDigest digest;
    playback::SharedMoveDigest sharedDigest;
    std::size_t folded = 0;
    BoundsBuilder boxed;
    Bounds bounds;
    std::vector<ToolListItem> tools;
    // Raw indices with a dwell before them, in the list being built.
    std::vector<std::size_t> dwells;
    // How the new list differs from the published one, when known.
    RoomChange change;
    // The new list made in the spare's room: the moves from the change on
    // built into `base` (after the move before them, a seed), the spare
    // brought to the new state, then the view's form, digest, bounds and
    // tools.
    enum class Room { Off, Build, Apply, Fold } room = Room::Off;
    std::size_t buildEnd = 0;  // raw moves [copied, buildEnd) are built
    bool seeded = false;
    RoomSplice splice;
    bool decided = false;
    std::vector<ToolRun> runs;
    // The view's form, digest, bounds and tools of a list made in the room
    // patched from the published ones (only the moves between the kept head
    // and tail are read), when its bounds cannot have shrunk.
    bool foldPlanned = false;
    bool patched = false;
    bool boxKept = false;
    int top = 0, lastLine = 0;
  } finals[2];
  std::vector<SetmsEntry> entries;
  std::vector<SyncPoint> syncPoints;

  // The pass over a text in progress for the current phase and channel, a
  // run of lines per step; what it makes reaches the caches when it ends.
  struct TextPass {
    bool planned = false;
    LineRuns runs;
    // Texts: extraction and R parameters.
    bool changed = false, rStale = false, hashFree = false, extract = false, readR = false;
    ChangedLines change;
    MacroExtractor extractor;
    std::map<double, double> r;
    // Maps: the conditionals.
    bool stale = false;
    MacroValueMap base, map;
    // Substitute.
    bool whole = false;
    bool same = false;  // the substitution is the text itself
    std::string out;
    // Setms and Sync.
    bool full = false;
    std::vector<SetmsEntry> setms;
    std::vector<SyncStatement> statements;
    std::vector<SyncRef> codes;
  } pass;
};

namespace {

// How the final list of `raw` differs from the published one, `published`,
// made from the interpreted list before it under the same settings: the
// units of a raw move (its dwell, if any, and itself) before the change stay,
// and so do those of the kept tail but its first, whose dwell depends on the
// move before it. Sets `f.buildEnd`: raw moves from the change to it are
// built again.
RoomChange finalChange(const ChannelCache& cc, PipelineJob::Final& f, double dwellMs, const MoveList& raw,
                       const MoveList& published) {
  const IncrementalInterpreter::Report& rc = cc.rawChange;
  RoomChange d;
  if (!rc.joined || !cc.finalPrimed || cc.finalRawGeneration + 1 != cc.rawGeneration || cc.finalMs != dwellMs ||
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

}  // namespace

struct ProgramPipeline::State {
  // Move lists let go of that nothing else holds: a long list frees a string
  // or two per move, a pass of its own, so the steps after free them from
  // their ends a slice at a time.
  std::vector<std::shared_ptr<MoveList>> retired;
  void retire(SharedMoves old) {
    if (old.use_count() != 1 || old->size() < kFreedAtOnce) return;
    // Every list the pipeline lets go of it made itself, as a MoveList that
    // is not const.
    retired.push_back(std::const_pointer_cast<MoveList>(std::move(old)));
  }

  ChannelCache ch[2];
  SyncCache sync[2];
  bool setmsPrimed = false;
  std::uint64_t setmsTextVersion = 0;
  std::vector<SetmsEntry> setmsAll;  // of the K2 text, whatever the dialect

  std::optional<PipelineJob> job;
  PipelineResult result;
  PipelineCounters counters;
};

ProgramPipeline::ProgramPipeline() : state_(std::make_unique<State>()) {
  state_->result.k1.moves = emptyMoves();
  state_->result.k2.moves = emptyMoves();
  state_->result.k1.pathMoves = emptyPathMoves();
  state_->result.k2.pathMoves = emptyPathMoves();
  state_->result.k1.digest = emptyDigest();
  state_->result.k2.digest = emptyDigest();
  for (ChannelCache& cc : state_->ch) cc.raw = emptyMoves();
}
ProgramPipeline::~ProgramPipeline() = default;

void ProgramPipeline::letGo(SharedMoves moves) { state_->retire(std::move(moves)); }

const PipelineResult& ProgramPipeline::result() const { return state_->result; }
const PipelineCounters& ProgramPipeline::counters() const { return state_->counters; }
bool ProgramPipeline::running() const { return state_->job.has_value(); }

void ProgramPipeline::cancel() {
  dropInterpreterRuns();
  state_->job.reset();
}

namespace {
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

bool ProgramPipeline::prepare(std::size_t budget) {
  State& s = *state_;
  if (s.job) return true;  // the run in progress comes first
  budget = std::min(std::max<std::size_t>(budget, 1), kMaxStepBudget);
  for (int c = 0; c < 2; ++c) {
    ChannelCache& cc = s.ch[c];
    const MoveList& published = *(c == 0 ? s.result.k1 : s.result.k2).moves;
    // A short list is copied at the edit at little cost; a spare the edit
    // can make its list in is room enough.
    if (spareIsRoom(cc, published) || !cc.finalPrimed || published.size() < kFreedAtOnce) {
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
    s.retire(std::exchange(cc.spare, std::move(cc.preparing)));
    cc.spareChange = RoomChange{true, all, all, all, all, 0};
  }
  // The view list and digest are built in spare storage too when it suits,
  // else in new storage, which in wasm may grow the module's memory inside
  // the edit's run (by a fifth of it: in WebKit the first edit after a load
  // took 84 ms, the next ones 13). Where no spare has a suiting size (after a
  // load), storage for them is written ahead as well; a spare of a suiting
  // size that is held elsewhere frees such storage when it is let go.
  for (int c = 0; c < 2; ++c) {
    ChannelCache& cc = s.ch[c];
    const std::size_t length = (c == 0 ? s.result.k1 : s.result.k2).pathMoves->size();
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

// A run dropped while it builds its list in the old one's room leaves that
// list in pieces: they are freed a slice at a time and the next run
// interprets the whole text.
void ProgramPipeline::dropInterpreterRuns() {
  State& s = *state_;
  for (ChannelCache& cc : s.ch) {
    if (cc.interpreter.takingApart()) {
      s.retire(std::make_shared<const MoveList>(cc.interpreter.abandon()));
      cc.raw = emptyMoves();
      cc.rawPrimed = false;
    }
    cc.interpreter.cancel();
  }
}

const PipelineResult& ProgramPipeline::run(const PipelineInput& in) {
  begin(in);
  while (!advance(static_cast<std::size_t>(-1) / 2)) {
  }
  state_->retired.clear();  // a run at once frees what it let go of at once
  return state_->result;
}

// However much a caller offers, a step stays short: a budget that grew over
// cheap steps must not meet the costliest work at once.
bool ProgramPipeline::step(std::size_t budget) { return advance(std::min(budget, kMaxStepBudget)); }

void ProgramPipeline::begin(PipelineInput input) {
  auto k1 = std::make_shared<const std::string>(std::move(input.textK1));
  auto k2 = std::make_shared<const std::string>(std::move(input.textK2));
  begin(std::move(input), std::move(k1), std::move(k2));
}

void ProgramPipeline::begin(PipelineInput input, std::shared_ptr<const std::string> textK1,
                            std::shared_ptr<const std::string> textK2) {
  State& s = *state_;
  // A run still in progress is dropped; the stages it finished stay valid.
  dropInterpreterRuns();
  for (ChannelCache& cc : s.ch) {
    s.retire(std::exchange(cc.preparing, nullptr));
    cc.preparingPath.reset();
    cc.preparingDigest.reset();
  }
  PipelineJob& j = s.job.emplace();
  j.in = std::move(input);
  j.in.textK1.clear();
  j.in.textK2.clear();
  j.texts[0] = textK1 ? std::move(textK1) : std::make_shared<const std::string>();
  j.texts[1] = textK2 ? std::move(textK2) : std::make_shared<const std::string>();
  const PipelineInput& in = j.in;
  j.eff = in.optimizeMode ? optimizeModeConfig(in.config) : in.config;
  // A dialect without a second channel runs in one-channel mode whatever the
  // stored mode says (the optimise copy is always two-channel).
  j.twoChannel = j.eff.mode == ChannelMode::TwoChannel && (in.optimizeMode || supportsTwoChannels(j.eff.cncDialect));
  j.siemens = j.eff.cncDialect == "siemens";
  j.key.enabled = true;
  j.key.refs = refOptionsOf(j.eff);
  j.key.dialect = j.eff.cncDialect;
  j.key.enableGoto = j.eff.enableGoto;
  j.key.rapidFeedRate = j.eff.rapidFeedRate;
  j.key.mitsubishiGCodeList = j.eff.mitsubishiGCodeList.value_or(3);
  // Both channels' lists must fit the module's memory beside each other.
  if (j.twoChannel) j.key.maxMoves = in.twoChannelMoveCap;
  j.dwellMs = j.eff.toolChangeTimeEnabled ? 1000 * j.eff.toolChangeTimeSeconds : 0;
}

bool ProgramPipeline::advance(std::size_t budget) {
  State& s = *state_;
  if (!s.job) return true;
  PipelineJob& j = *s.job;
  using Phase = PipelineJob::Phase;
  budget = std::max<std::size_t>(budget, 1);
  auto nextChannel = [&](Phase next) {
    j.pass = PipelineJob::TextPass{};
    if (++j.channel == 2) {
      j.channel = 0;
      j.phase = next;
    }
  };
  // A byte compare or copy of a whole text: quick, but charged.
  auto chargeBytes = [&](std::size_t bytes) {
    budget -= std::min(budget, std::max<std::size_t>(1, bytes / kBytesPerUnit));
  };
  // The current pass over `text`, runs of lines while the budget lasts:
  // fn(lines, index of the first). True once the whole text is read.
  auto scanLines = [&](std::string_view text, std::size_t perUnit, auto&& fn) {
    LineRuns& runs = j.pass.runs;
    while (budget > 0 && !runs.done()) {
      const std::size_t first = runs.line();
      const std::string_view lines = runs.next(text, itemsFor(budget, perUnit));
      fn(lines, first);
      budget -= std::min(budget, unitsOf(runs.line() - first, perUnit));
    }
    return runs.done();
  };
  const SharedText* texts = j.texts;
  const bool global = j.in.macroScope == MacroScope::Global;
  // The conditionals read only lines with a '#': a map made from the text
  // before a change without one still stands.
  auto mapStale = [](ChannelCache& cc, const MacroValueMap& base) {
    if (!cc.mapPrimed || base != cc.mapBase) return true;
    if (cc.mapTextVersion != cc.textVersion && cc.hashFreeFrom != 0 && cc.mapTextVersion == cc.hashFreeFrom)
      cc.mapTextVersion = cc.textVersion;
    return cc.mapTextVersion != cc.textVersion;
  };

  // The lists let go of before, first.
  while (budget > 0 && !s.retired.empty()) {
    MoveList& list = *s.retired.back();
    const std::size_t n = std::min(list.size(), itemsFor(budget, kFreedMovesPerUnit));
    list.erase(list.end() - static_cast<std::ptrdiff_t>(n), list.end());
    budget -= std::min(budget, unitsOf(n, kFreedMovesPerUnit));
    if (list.empty()) s.retired.pop_back();
  }

  while (budget > 0 && j.phase != Phase::Done) {
    const int c = j.channel;
    ChannelCache& cc = s.ch[c];
    PipelineJob::TextPass& p = j.pass;
    switch (j.phase) {
      case Phase::Texts: {
        // Macro extraction and the R parameters of the panel, per text.
        const SharedText& shared = texts[c];
        const std::string& text = *shared;
        if (!p.planned) {
          p.planned = true;
          p.changed = !cc.primed || !sameText(cc.text, shared);
          p.rStale = p.changed || cc.rSiemens != j.siemens;
          if (p.changed && cc.primed) {
            // Lines without a '#' give the extraction nothing.
            p.change = changedLines(*cc.text, text);
            p.hashFree = !hasHash(std::string_view(*cc.text).substr(p.change.from, p.change.aTo - p.change.from)) &&
                         !hasHash(std::string_view(text).substr(p.change.from, p.change.bTo - p.change.from));
          }
          p.extract = p.changed && !p.hashFree;
          p.readR = p.rStale && j.siemens;
          chargeBytes(text.size());
        }
        if ((p.extract || p.readR) && !scanLines(text, kScannedLinesPerUnit, [&](std::string_view lines, std::size_t) {
              if (p.extract) p.extractor.add(lines);
              // A later line wins.
              if (p.readR)
                for (const auto& [n, v] : parseRParameters(lines)) p.r[n] = v;
            }))
          break;
        if (p.changed) {
          if (cc.primed) cc.lastChange = p.change;
          cc.text = shared;
          ++cc.textVersion;
          cc.hashFreeFrom = p.hashFree ? cc.textVersion - 1 : 0;
          if (p.extract) cc.extract = p.extractor.finish();
          cc.primed = true;
        } else {
          // The held text stands for the same one: later comparisons with
          // it end at once.
          j.texts[c] = cc.text;
        }
        if (p.rStale) {
          cc.rSiemens = j.siemens;
          cc.rParameters = std::move(p.r);
        }
        nextChannel(Phase::Maps);
        break;
      }
      case Phase::Maps: {
        // Value maps by scope: in "global" scope K2 shares K1's map.
        if (c == 1 && global) {
          cc.map = s.ch[0].map;
          cc.mapPrimed = false;  // its own base is not what the map came from
          nextChannel(Phase::Substitute);
          break;
        }
        if (!p.planned) {
          p.planned = true;
          p.base = c == 0 ? mapBaseOf(cc.extract.assignments, global ? &s.ch[1].extract.assignments : nullptr,
                                      j.in.userValuesK1)
                          : mapBaseOf(cc.extract.assignments, nullptr, j.in.userValuesK2);
          p.stale = mapStale(cc, p.base);
          p.map = p.base;
        }
        if (p.stale) {
          // The conditionals apply in program order, carried from run to run.
          if (!scanLines(*cc.text, kScannedLinesPerUnit,
                         [&](std::string_view lines, std::size_t) { p.map = applyMacroConditionals(lines, p.map); }))
            break;
          cc.mapPrimed = true;
          cc.mapTextVersion = cc.textVersion;
          cc.map = std::move(p.map);
          cc.mapBase = std::move(p.base);
        }
        nextChannel(Phase::Substitute);
        break;
      }
      case Phase::Substitute: {
        const bool textStale = cc.subTextVersion != cc.textVersion;
        if (cc.subPrimed && !textStale && cc.map == cc.subMap) {
          nextChannel(Phase::Interpret);
          break;
        }
        if (!p.planned) {
          p.planned = true;
          p.whole = true;
          chargeBytes(cc.text->size());
          if (cc.map.empty()) {
            p.same = true;  // nothing to substitute
            p.whole = false;
          } else if (cc.subPrimed && cc.map == cc.subMap && textStale) {
            // Each line's substitution depends on that line alone: under the
            // same values only the changed lines are substituted again. The
            // change is known when the substitution is of the text just before.
            const ChangedLines d =
                cc.subTextVersion + 1 == cc.textVersion ? cc.lastChange : changedLines(*cc.subText, *cc.text);
            if (d.bTo - d.from <= kLargeChangeBytes) {
              p.out = resubstitute(*cc.subText, *cc.substituted, *cc.text, cc.map, d);
              p.whole = false;
            }
          }
          if (p.whole) p.out.reserve(cc.text->size() + cc.text->size() / 8);
        }
        if (p.whole && !scanLines(*cc.text, kSubstitutedLinesPerUnit, [&](std::string_view lines, std::size_t first) {
              if (first > 0) p.out.push_back('\n');
              p.out += substituteMacroVars(lines, cc.map);
            }))
          break;
        cc.substituted = p.same ? cc.text : std::make_shared<const std::string>(std::move(p.out));
        cc.subPrimed = true;
        cc.subTextVersion = cc.textVersion;
        cc.subText = cc.text;
        cc.subMap = cc.map;
        nextChannel(Phase::Interpret);
        break;
      }
      case Phase::Interpret: {
        bool joinedRun = false;
        InterpretKey k = j.key;
        if (c == 1 && (!j.twoChannel || cc.substituted->empty())) k = InterpretKey{};  // K2 is not interpreted
        if (!j.interpreting) {
          if (cc.rawPrimed && k == cc.rawKey && sameText(cc.substituted, cc.rawSource)) {
            nextChannel(Phase::Setms);
            break;
          }
          if (!k.enabled) {
            s.retire(std::exchange(cc.raw, emptyMoves()));
          } else {
            // The last interpreted list, when there is one, lets the run start
            // at the change.
            SharedMoves previous = cc.rawPrimed && cc.rawKey.enabled ? cc.raw : nullptr;
            try {
              InterpretSettings st{k.refs, k.dialect, k.enableGoto, k.rapidFeedRate, k.mitsubishiGCodeList, k.maxMoves,
                                   k.maxMoves == kMoveCap ? kMoveLimitWarning : kTwoChannelMoveLimitWarning};
              // Nothing reads the interpreted list but the next run and the
              // stages after it, so the run may build its list in the old
              // one's room.
              cc.interpreter.start(cc.substituted, st, std::move(previous), true);
              j.interpreting = true;
              j.runKey = k;
              // The run's first pass over the text begins a step of its own.
              budget = 0;
              break;
            } catch (...) {
              cc.interpreter.reset();
              s.retire(std::exchange(cc.raw, emptyMoves()));
              ++(c == 0 ? s.counters.interpretedK1 : s.counters.interpretedK2);
            }
          }
        } else {
          // A failure of the interpreter leaves the channel without moves; the
          // other channel and the editor stay as they are.
          try {
            const std::size_t slice = budget;
            budget = 0;
            if (!cc.interpreter.advance(slice)) break;
            SharedMoves next = std::make_shared<MoveList>(cc.interpreter.take());
            s.retire(std::exchange(cc.raw, std::move(next)));
            if (cc.interpreter.lastRun().reused) ++(c == 0 ? s.counters.resumedK1 : s.counters.resumedK2);
            cc.rawChange = cc.interpreter.lastRun();
            joinedRun = cc.rawChange.joined;
          } catch (...) {
            cc.interpreter.reset();
            s.retire(std::exchange(cc.raw, emptyMoves()));
          }
          ++(c == 0 ? s.counters.interpretedK1 : s.counters.interpretedK2);
          j.interpreting = false;
          k = j.runKey;
        }
        if (!joinedRun) cc.rawChange = {};
        cc.rawPrimed = true;
        cc.rawKey = k;
        cc.rawSource = cc.substituted;
        cc.rawMaxRpm = 0;
        cc.rpmRead = 0;
        ++cc.rawGeneration;
        nextChannel(Phase::Setms);
        break;
      }
      case Phase::Setms: {
        // Siemens spindle coupling of K2 to K1's highest programmed speed.
        const ChannelCache& k2 = s.ch[1];
        if (!s.setmsPrimed || s.setmsTextVersion != k2.textVersion) {
          if (!scanLines(*k2.text, kScannedLinesPerUnit, [&](std::string_view lines, std::size_t first) {
                for (SetmsEntry e : findSetmsEntries(lines)) {
                  e.lineNumber += static_cast<int>(first);
                  p.setms.push_back(e);
                }
              }))
            break;
          s.setmsPrimed = true;
          s.setmsTextVersion = k2.textVersion;
          s.setmsAll = std::move(p.setms);
        }
        j.pass = PipelineJob::TextPass{};
        static const std::vector<SetmsEntry> none;
        j.entries = (j.siemens && !j.in.optimizeMode) ? s.setmsAll : none;
        if (ChannelCache& k1 = s.ch[0]; !j.entries.empty() && k1.rpmRead < k1.raw->size()) {
          // K1's highest speed, a slice of its moves at a time.
          const MoveList& moves = *k1.raw;
          const std::size_t n = std::min(itemsFor(budget, kCountedMovesPerUnit), moves.size() - k1.rpmRead);
          for (std::size_t i = k1.rpmRead; i < k1.rpmRead + n; ++i) {
            if (moves[i].spindleRpm && *moves[i].spindleRpm > k1.rawMaxRpm) k1.rawMaxRpm = *moves[i].spindleRpm;
          }
          k1.rpmRead += n;
          budget -= std::min(budget, unitsOf(n, kCountedMovesPerUnit));
          break;
        }
        for (int d = 0; d < 2; ++d) {
          PipelineJob::Final& f = j.finals[d];
          f.own = d == 1 ? j.entries : none;
          f.rpm = f.own.empty() ? 0 : s.ch[0].rawMaxRpm;
          const ChannelCache& dc = s.ch[d];
          f.build = !(dc.finalPrimed && dc.finalRawGeneration == dc.rawGeneration && dc.finalMs == j.dwellMs &&
                      dc.finalEntries == f.own && dc.finalRpm == f.rpm);
        }
        j.phase = Phase::Finals;
        j.channel = 0;
        break;
      }
      case Phase::Finals: {
        // Coupling, tool-change dwells, then bounds, tools and the view's form
        // of the final lists, copied from the interpreted ones a slice at a
        // time; after an edit, made in the room of the list published before
        // the last one when nothing else holds it.
        PipelineJob::Final& f = j.finals[c];
        if (!f.build) {
          nextChannel(Phase::Sync);
          break;
        }
        using Room = PipelineJob::Final::Room;
        const MoveList& raw = *cc.raw;
        const MoveList& published = *(c == 0 ? s.result.k1 : s.result.k2).moves;
        if (!f.decided) {
          f.decided = true;
          f.change = finalChange(cc, f, j.dwellMs, raw, published);
          const std::size_t rawFrom = cc.rawChange.keptHead;
          if (f.change.known && spareIsRoom(cc, published)) {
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
            break;
          }
          f.started = true;
          // With room to spare: the list becomes the spare the edits after
          // the next one are made in.
          const std::size_t length = raw.size() + f.changes;
          f.base.reserve(length + length / 16 + 1024);
          takeSpareViews(cc, length, f.path, f.digest);
          f.path.reserve(length);
          f.digest.reserve(length);
          f.buildEnd = raw.size();
          if (c == 1 && !f.own.empty()) ++s.counters.coupledK2;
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
          break;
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
            f = PipelineJob::Final{};
            f.build = true;
            f.decided = true;
            f.change = change;
            f.own = {};
            break;
          }
          const IncrementalInterpreter::Report& rc = cc.rawChange;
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
          break;
        }
        if (f.room == Room::Apply) {
          MoveList& room = const_cast<MoveList&>(*cc.spare);
          if (!f.splice.step(room, budget)) break;
          f.base = MoveList{};
          takeSpareViews(cc, room.size(), f.path, f.digest);
          f.path.reserve(room.size());
          f.digest.reserve(room.size());
          f.folded = 0;
          f.room = Room::Fold;
          break;
        }
        if (f.room == Room::Fold) {
          const MoveList& room = *cc.spare;
          const PipelineChannel& pub = c == 0 ? s.result.k1 : s.result.k2;
          const RoomChange& d = f.change;
          const std::size_t midEnd = d.length - d.suffix;
          if (!f.foldPlanned) {
            f.foldPlanned = true;
            f.patched = !pub.digest->anyNaN && pub.pathMoves->size() == d.from && pub.digest->size() == d.from;
            if (f.patched) {
              // The bounds come from the published ones unless the replaced
              // moves held a side of the box: then every move is read for
              // them (and for them only).
              f.boxed = cc.finalBoxed;
              f.boxKept = f.boxed.drop(published, d.head, d.from - d.suffix);
              if (f.boxKept) {
                f.boxed.add(room, d.head, midEnd);
              } else {
                f.boxed = BoundsBuilder{};
              }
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
            const std::size_t n = std::min(itemsFor(budget, f.boxKept ? kPatchedMovesPerUnit : kBoxedMovesPerUnit),
                                           d.length - f.folded);
            if (!f.boxKept) f.boxed.add(room, f.folded, f.folded + n);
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
            budget -= std::min(budget, unitsOf(n, f.boxKept ? kPatchedMovesPerUnit : kBoxedMovesPerUnit));
            if (f.folded < d.length) break;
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
            break;
          }
          f.moves = cc.spare;
          ++s.counters.finalsInRoom;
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
        nextChannel(Phase::Sync);
        break;
      }
      case Phase::Sync: {
        // Sync points from the interpreter texts (not the substituted ones).
        if (j.twoChannel && !j.in.optimizeMode && supportsTwoChannels(j.eff.cncDialect)) {
          const SyncConfig sc{j.eff.cncDialect, static_cast<double>(j.eff.syncRange.min),
                              static_cast<double>(j.eff.syncRange.max)};
          SyncCache& sy = s.sync[c];
          const SharedText& shared = texts[c];
          const std::string& text = *shared;
          if (!p.planned) {
            p.planned = true;
            p.stale = sy.stale(shared, sc);
            if (p.stale) p.full = !sy.rescans(shared, sc, p.change);
            chargeBytes(text.size());
          }
          if (p.stale && p.full) {
            const bool siem = sc.dialect == "siemens";
            if (!scanLines(text, kScannedLinesPerUnit, [&](std::string_view lines, std::size_t first) {
                  const int shift = static_cast<int>(first);
                  if (siem) {
                    for (SyncStatement st : parseSyncStatements(lines)) {
                      st.lineNumber += shift;
                      p.statements.push_back(std::move(st));
                    }
                  } else {
                    for (SyncRef r : findSyncMCodes(lines, sc)) {
                      r.lineNumber += shift;
                      p.codes.push_back(r);
                    }
                  }
                }))
              break;
            sy.replace(shared, sc, std::move(p.statements), std::move(p.codes));
          } else if (p.stale) {
            sy.update(shared, sc, p.change);  // its changed lines only
          }
          if (c == 1) {
            j.syncPoints = j.siemens ? pairSiemensStatements(s.sync[0].statements, s.sync[1].statements)
                                     : pairSyncCodes(s.sync[0].codes, s.sync[1].codes);
          }
        } else {
          j.syncPoints.clear();
        }
        nextChannel(Phase::Publish);
        break;
      }
      case Phase::Publish: {
        // Everything at once: until here the last finished result stands.
        PipelineResult& out = s.result;
        out.twoChannel = j.twoChannel;
        PipelineChannel* results[2] = {&out.k1, &out.k2};
        for (int d = 0; d < 2; ++d) {
          ChannelCache& dc = s.ch[d];
          PipelineChannel& r = *results[d];
          r.macroExtract = dc.extract;
          r.macroMap = dc.map;
          r.rParameters = dc.rParameters;
          PipelineJob::Final& f = j.finals[d];
          if (!f.build) continue;
          dc.finalPrimed = true;
          dc.finalRawGeneration = dc.rawGeneration;
          dc.finalMs = j.dwellMs;
          dc.finalEntries = f.own;
          dc.finalRpm = f.rpm;
          SharedMoves before = std::exchange(r.moves, std::move(f.moves));
          if (dc.spare == r.moves) dc.spare = nullptr;  // made in its room
          if (f.change.known) {
            // The list just replaced is the next edit's room.
            s.retire(std::exchange(dc.spare, std::move(before)));
            dc.spareChange = f.change;
          } else {
            s.retire(std::move(before));
            s.retire(std::exchange(dc.spare, nullptr));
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
        out.setmsEntries = std::move(j.entries);
        out.lastSpindle = out.setmsEntries.empty() ? std::nullopt : out.setmsEntries.back().spindleN;
        out.syncPoints = std::move(j.syncPoints);
        const bool k2Drawn = j.twoChannel && !out.k2.moves->empty();
        out.viewBounds = combinedBounds(out.k1.bounds, channelTransform(j.eff, 1),
                                        k2Drawn ? std::optional<Bounds>(out.k2.bounds) : std::nullopt,
                                        channelTransform(j.eff, 2));
        j.phase = Phase::Done;
        break;
      }
      case Phase::Done:
        break;
    }
  }
  if (j.phase != Phase::Done) return false;
  s.job.reset();
  return true;
}

Json setmsEntryToJson(const SetmsEntry& e) {
  Json j = Json::object();
  j["lineNumber"] = e.lineNumber;
  j["spindleN"] = e.spindleN ? Json(*e.spindleN) : Json(nullptr);
  return j;
}


namespace {

Json channelToJson(const PipelineChannel& c) {
  Json j = Json::object();
  j["generation"] = c.generation;
  j["moveCount"] = c.moves->size();
  j["bounds"] = boundsToJson(c.bounds);
  Json tools = Json::array();
  for (const auto& t : c.tools) {
    Json item = Json::object();
    item["code"] = t.code;
    item["index"] = t.index;
    tools.push_back(std::move(item));
  }
  j["tools"] = std::move(tools);
  j["macroExtract"] = macroExtractToJson(c.macroExtract);
  j["macroMap"] = macroValueMapToJson(c.macroMap);
  Json r = Json::object();
  for (const auto& [n, v] : c.rParameters) r[jsNumberToString(n)] = v;
  j["rParameters"] = std::move(r);
  return j;
}

}  // namespace

Json pipelineSummaryToJson(const PipelineResult& r) {
  Json j = Json::object();
  j["twoChannel"] = r.twoChannel;
  j["k1"] = channelToJson(r.k1);
  j["k2"] = channelToJson(r.k2);
  Json setms = Json::array();
  for (const auto& e : r.setmsEntries) setms.push_back(setmsEntryToJson(e));
  j["setmsEntries"] = std::move(setms);
  j["lastSpindle"] = r.lastSpindle ? Json(*r.lastSpindle) : Json(nullptr);
  j["syncPoints"] = syncPointsToJson(r.syncPoints);
  j["viewBounds"] = boundsToJson(r.viewBounds);
  return j;
}

PipelineInput pipelineInputFromJson(const Json& j) {
  PipelineInput in;
  if (!j.is_object()) return in;
  auto text = [&](const char* name) -> std::string {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  in.textK1 = text("textK1");
  in.textK2 = text("textK2");
  if (auto it = j.find("config"); it != j.end()) in.config = machineConfigFromJson(*it);
  if (auto it = j.find("optimizeMode"); it != j.end() && it->is_boolean()) in.optimizeMode = it->get<bool>();
  if (auto it = j.find("macroScope"); it != j.end()) in.macroScope = macroScopeFromJson(*it);
  if (auto it = j.find("userValuesK1"); it != j.end()) in.userValuesK1 = macroValueMapFromJson(*it);
  if (auto it = j.find("userValuesK2"); it != j.end()) in.userValuesK2 = macroValueMapFromJson(*it);
  return in;
}

}  // namespace velquor
