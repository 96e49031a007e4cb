// Playback of the two channels' moves in real time and step by step, with the
// channels meeting at their synchronisation points the way a two-turret lathe
// does: a wait code holds a channel until the other reaches the same code, a
// Siemens SETM lets the other channel's WAITMC through, WAITE waits for the
// other channel's end. The engine is the one stateful object of the view: the
// page drives it once per display frame and reads back a small frame record.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/move.h"
#include "velquor/sync/sync.h"
#include "velquor/playback/move_digest.h"
#include "velquor/playback/move_info.h"

namespace velquor::playback {

// Index of the first move whose line is at or after `line`; the list length
// when there is none.
int firstMoveAtLine(int line, const interpreter::MoveList& moves);

// ---- Sync map: where each channel meets a synchronisation entry ----------

enum class SyncEntryType { Barrier, Setm, Waitmc, Waite };
std::string_view syncEntryTypeName(SyncEntryType t);  // "barrier", "setm", "waitmc", "waite"

struct SyncMapEntry {
  int mCode = 0;
  int stepIdx = 1;  // the entry is reached when the channel steps from stepIdx − 1 to stepIdx
  SyncEntryType type = SyncEntryType::Barrier;
  int lineNumber = 0;
  std::optional<int> waitFor;  // WAITE only: the awaited channel
  friend bool operator==(const SyncMapEntry&, const SyncMapEntry&) = default;
};

struct SyncMap {
  std::vector<SyncMapEntry> k1;
  std::vector<SyncMapEntry> k2;
  friend bool operator==(const SyncMap&, const SyncMap&) = default;
};

struct SyncMapInput {
  bool twoChannel = false;
  bool siemens = false;                     // marker statements and WAITE
  const std::vector<sync::SyncPoint>* points = nullptr;
  const interpreter::MoveList* k1 = nullptr;
  const interpreter::MoveList* k2 = nullptr;
  std::string_view textK1;                  // the interpreted texts, for WAITE
  std::string_view textK2;
  // The running maxima of the lists' line numbers (MoveDigest::lineReach)
  // when known; computed from the lists otherwise.
  const std::vector<int>* reachK1 = nullptr;
  const std::vector<int>* reachK2 = nullptr;
};
// Empty lists outside two-channel mode. Within a list the first entry that
// matches a lookup wins, so the order (barriers, markers, WAITE) decides
// between entries at the same step.
SyncMap buildSyncMap(const SyncMapInput& in);

base::Json syncMapToJson(const SyncMap& map);

// ---- Loop bounds ---------------------------------------------------------

enum class LoopBoundType { Start, End, Tool, Sync };

struct LoopBound {
  LoopBoundType type = LoopBoundType::Start;
  std::string tCode;          // Tool
  std::optional<int> mCode;   // Sync; none when the option text held no number
  friend bool operator==(const LoopBound&, const LoopBound&) = default;
};

// Start -> 0, End -> the list length, Tool -> the first move of that tool
// (0 when none), Sync -> the first move at or after the point's line on this
// channel's side (0 when the point or its side is missing).
int loopBoundStep(const LoopBound& bound, const interpreter::MoveList& moves, bool isK2,
                  const std::vector<sync::SyncPoint>& syncPoints);

// One entry of the loop From/To choices. Start and End carry the translation
// key of their label instead of a text.
struct LoopOption {
  std::string label;
  std::string labelKey;  // "loopStart", "loopEnd"; empty for the others
  LoopBound bound;
  std::string id;        // "start:", "end:", "tool:T0101", "sync:101"
};
// "tool:" + code for a tool, type + ":" + code otherwise.
std::string loopOptionId(const LoopBound& bound);
// Split at the first ":"; a sync code is read as an integer. An unknown type
// reads as Start.
LoopBound parseLoopOptionId(std::string_view id);
// Start; one per sync point (two channels: "WAITM(n)" for Siemens, "Mn"
// otherwise) or one per distinct tool of K1 in order of appearance (one
// channel, without an empty code and "T0000"); End.
std::vector<LoopOption> loopOptions(bool twoChannel, bool siemens,
                                    const std::vector<sync::SyncPoint>& syncPoints, const interpreter::MoveList& k1);

base::Json loopBoundToJson(const LoopBound& b);
LoopBound loopBoundFromJson(const base::Json& j);
base::Json loopOptionToJson(const LoopOption& o);

// ---- Engine --------------------------------------------------------------

// The engine's working record, shared by the frame and every operation.
struct PlaybackState {
  bool isPlaying = false;
  double speed = 1;
  double lastTime = 0;  // ms
  double accum1 = 0;    // ms of program time towards K1's next step
  double accum2 = 0;
  int step = 0;         // moves executed by K1
  int step2 = 0;
  int total = 0;
  int total2 = 0;
  bool loopEnabled = false;
  int fromStep = 0;
  int fromStep2 = 0;
  int toStep = 0;
  int toStep2 = 0;
  std::optional<int> k1Waiting;  // code a channel waits on
  std::optional<int> k2Waiting;
  int lastSyncStep1 = -1;        // step of the last sync entry passed
  int lastSyncStep2 = -1;
  std::vector<int> setmFired;    // markers K1 has set
  std::optional<int> k1WaiteFor; // channel awaited by a WAITE
  std::optional<int> k2WaiteFor;
};

struct PlaybackConfig {
  bool twoChannel = false;
  std::string dialect = "fanuc";
  double syncMin = 100;  // wait M-codes a double click may jump to
  double syncMax = 199;
  double rapid = 15000;  // mm/min, for step timing
};

// Stepping one channel in the step panel: by moves or by program lines.
enum class StepUnit { Moves, Lines };

// What the interface shows of one channel.
struct ChannelPublished {
  std::optional<int> activeLine;  // 1-based
  std::optional<int> selected;    // selected move index
  std::optional<MoveInfo> info;
  std::optional<int> lineMemory;  // line last selected or reached
};

// The frame record: a fixed array of numbers the page reads after every
// frame and operation (NaN stands for "none"). Slot kChanged holds the
// kChanged* bits of what differs from the previous record.
enum FrameSlot : int {
  kSlotChanged = 0,
  kSlotPlaying,
  kSlotSpeed,
  kSlotStep1,
  kSlotStep2,
  kSlotTotal1,
  kSlotTotal2,
  kSlotWait1,
  kSlotWait2,
  kSlotWaite1,
  kSlotWaite2,
  kSlotLine1,
  kSlotLine2,
  kSlotSelected1,
  kSlotSelected2,
  kSlotProgress1,
  kSlotProgress2,
  kSlotLastSync1,
  kSlotLastSync2,
  kSlotDistance1,
  kSlotDistance2,
  kSlotRepaint,       // 1 when the canvas should repaint this frame
  kSlotInfoRevision,  // counts changes of the selections and move information
  kFrameSlotCount
};
enum FrameChange : int {
  kChangedSteps = 1,      // steps, totals, last sync steps, distances
  kChangedWaits = 2,
  kChangedPlaying = 4,    // playing flag, speed
  kChangedLines = 8,
  kChangedInfo = 16,      // selections, move information
  kChangedProgress = 32,
};
using FrameRecord = std::array<double, kFrameSlotCount>;

class PlaybackEngine {
 public:
  PlaybackEngine();

  // Inputs. Each rebuilds the sync map; a map built while playing waits
  // until playback stops.
  void setConfig(const PlaybackConfig& config);
  // A channel's new move list (1 or 2); the step follows the move or the
  // remembered line.
  void setMoves(int channel, interpreter::MoveList moves);
  // The same with a list shared with its owner (nothing is copied), and the
  // list's digest when the owner has it; without one (or with one of another
  // length) the engine makes its own.
  void setSharedMoves(int channel, std::shared_ptr<const interpreter::MoveList> moves, SharedMoveDigest digest = nullptr);
  void setSyncSource(std::vector<sync::SyncPoint> points, std::string textK1, std::string textK2);
  void setSpeed(double speed);
  void setLoop(bool enabled, const LoopBound& from, const LoopBound& to);

  // Transport.
  void startPlayback(double now);
  void pausePlayback();
  void togglePlayback(double now);
  void setSteps(int k1, int k2);
  void resetPlayback();
  void stepBoth(int d1, int d2);
  void seekBoth(int value);
  // `lineCount`: lines of the channel's current text, for StepUnit::Lines.
  void stepChannel(int channel, int direction, StepUnit unit, int lineCount);
  void jumpToSyncPoint(std::string_view lineText);
  void selectSyncRow(const sync::SyncPoint& point);
  void clearSyncWaits();
  // The document is visible again: hidden time is not caught up.
  void resumeVisible(double now);
  // An editor line clicked: the line's first move (else the last one before
  // it) becomes current and the channel's step follows it.
  void selectLine(int channel, int line);
  // A finding's line: the last move at or before it is selected; steps stay.
  void showLine(int channel, int line);

  // One display frame.
  void playbackFrame(double now);

  const PlaybackState& state() const { return state_; }
  const SyncMap& syncMap() const { return map_; }
  const ChannelPublished& channel(int c) const { return c == 2 ? ch2_.pub : ch1_.pub; }
  double progress(int c) const { return c == 2 ? p2_ : p1_; }
  double syncDistance(int c);
  const interpreter::MoveList& moves(int c) const { return c == 2 ? ch2_.moves() : ch1_.moves(); }
  const std::shared_ptr<const interpreter::MoveList>& sharedMoves(int c) const { return c == 2 ? ch2_.list : ch1_.list; }
  const PlaybackConfig& config() const { return config_; }

  // The frame record after the last frame or operation.
  const FrameRecord& frameRecord() const { return record_; }

 private:
  struct Channel {
    std::shared_ptr<const interpreter::MoveList> list = std::make_shared<const interpreter::MoveList>();
    const interpreter::MoveList& moves() const { return *list; }
    SharedMoveDigest digest = std::make_shared<const MoveDigest>();
    SyncDistance distance;
    ChannelPublished pub;
  };
  Channel& ch(int c) { return c == 2 ? ch2_ : ch1_; }
  int end1() const { return state_.loopEnabled ? state_.toStep : state_.total; }
  int end2() const { return state_.loopEnabled ? state_.toStep2 : state_.total2; }
  double stepMs(int c, int index) const;

  void rebuildMap();
  void refreshLoopSteps();
  void stopped();  // playback has just stopped: a pending map is installed
  void showMove(int c, int index);  // line, selection and info of move `index`
  void lineFromStep(int c);         // active line from the step, as the frame does
  std::optional<int> remembered(const Channel& k, int line) const;
  void afterJump(int old1, int old2);
  bool markerPassed(int code) const;
  bool willMeetAtEnd(int c, int code) const;

  void meetFromK1(int code, int k1Step, int e2);
  void meetFromK2(int code, int k2Step, int e1);
  void advanceK1(int e1, int e2);
  void advanceK2(int e1, int e2);
  void k1AtEnd(int e2);
  void k2AtEnd(int e1);
  void releaseOrphan(int ended, int e1, int e2);  // the other channel's wait on `ended`
  void publish(bool fromFrame);

  PlaybackConfig config_;
  PlaybackState state_;
  SyncMap map_;
  bool mapStale_ = false;
  std::vector<sync::SyncPoint> points_;
  std::string text1_;
  std::string text2_;
  LoopBound loopFrom_;
  LoopBound loopTo_{LoopBoundType::End, {}, {}};
  Channel ch1_;
  Channel ch2_;
  double p1_ = 0;
  double p2_ = 0;
  bool repaint_ = false;
  double infoRevision_ = 0;
  FrameRecord record_{};
};

base::Json playbackStateToJson(const PlaybackState& s);
// Everything the interface shows: state, both channels and the map.
base::Json publishedToJson(PlaybackEngine& engine);

}  // namespace velquor::playback
