// Exports of the playback engine: one engine per document, driven by JSON
// calls for its inputs and operations (each answers the published values),
// and a typed-array entry point for the display frame that answers the
// frame record in the module's memory, so nothing is parsed per frame.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "held.h"
#include "registry.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/sync/sync.h"
#include "velquor/playback/move_info.h"
#include "velquor/playback/playback.h"

using velquor::base::Json;
using velquor::interpreter::FeedMode;
using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;
using velquor::interpreter::SpindleMode;
using velquor::interpreter::kColCenterX;
using velquor::interpreter::kColCenterZ;
using velquor::interpreter::kColCount;
using velquor::interpreter::kColCssSpeed;
using velquor::interpreter::kColDurationMs;
using velquor::interpreter::kColDwellMs;
using velquor::interpreter::kColFeedRate;
using velquor::interpreter::kColFlags;
using velquor::interpreter::kColFromX;
using velquor::interpreter::kColFromZ;
using velquor::interpreter::kColLineNumber;
using velquor::interpreter::kColRadius;
using velquor::interpreter::kColSideJson;
using velquor::interpreter::kColSideJsonBytes;
using velquor::interpreter::kColSpindleRpm;
using velquor::interpreter::kColToX;
using velquor::interpreter::kColToZ;
using velquor::interpreter::kColToolCode;
using velquor::interpreter::kColToolIndex;
using velquor::interpreter::kColType;
using velquor::interpreter::kFlagClockwise;
using velquor::interpreter::kFlagG96;
using velquor::interpreter::kFlagHasFeedMode;
using velquor::interpreter::kFlagHasSpindleMode;
using velquor::interpreter::kFlagHasToolChangeDwell;
using velquor::interpreter::kFlagPerMin;
using velquor::interpreter::kFlagToolChangeDwell;
using velquor::interpreter::moveFromJson;
using velquor::interpreter::movesFromJson;

namespace velquor::wasm {
namespace {

using velquor::sync::SyncConfig;
using velquor::sync::SyncPoint;
using velquor::sync::syncConfigFromJson;
using velquor::sync::syncPointsFromJson;

using namespace velquor::playback;

PlaybackEngine& engine() {
  static PlaybackEngine e;
  return e;
}

// Playback's controls always send their numbers: a missing one or one of
// another type is refused, named, before it reaches the engine's state.
double number(const Json& v, const char* what) {
  if (!v.is_number()) throw std::invalid_argument(std::string(what) + " must be a number");
  return v.get<double>();
}

int integer(const Json& v, const char* what) {
  const double d = number(v, what);
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw std::invalid_argument(std::string(what) + " is out of range");
  return static_cast<int>(d);
}

int channelArg(const Json& v) {
  const int c = integer(v, "channel");
  if (c != 1 && c != 2) throw std::invalid_argument("channel must be 1 or 2");
  return c;
}

// Names, units and colours compare as texts, and anything else is none of
// them: the controls leave them out where the default applies.
std::string text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

Json published() { return publishedToJson(engine()); }

// The machine configuration as the workspace holds it: `mode`,
// `cncDialect`, `syncRange` (or the older code fields) and `rapidFeedRate`.
Json configure(const Json& args) {
  const Json& c = arg(args, 0);
  if (!c.is_object()) throw std::invalid_argument("the machine configuration must be an object");
  const SyncConfig sync = syncConfigFromJson(c);
  PlaybackConfig pc;
  pc.twoChannel = c.value("mode", std::string()) == "2-channel";
  pc.dialect = sync.dialect;
  pc.syncMin = sync.rangeMin;
  pc.syncMax = sync.rangeMax;
  if (auto it = c.find("rapidFeedRate"); it != c.end() && it->is_number()) pc.rapid = it->get<double>();
  engine().setConfig(pc);
  return published();
}

Json setMoves(const Json& args) {
  engine().setMoves(channelArg(arg(args, 0)), movesFromJson(arg(args, 1)));
  return published();
}

Json setSyncSource(const Json& args) {
  engine().setSyncSource(syncPointsFromJson(arg(args, 0)), text(arg(args, 1)), text(arg(args, 2)));
  return published();
}

Json setSpeed(const Json& args) {
  engine().setSpeed(number(arg(args, 0), "speed"));
  return published();
}

Json setLoop(const Json& args) {
  const Json& from = arg(args, 1);
  const Json& to = arg(args, 2);
  engine().setLoop(arg(args, 0).is_boolean() && arg(args, 0).get<bool>(),
                   from.is_null() ? LoopBound{} : loopBoundFromJson(from),
                   to.is_null() ? LoopBound{LoopBoundType::End, {}, {}} : loopBoundFromJson(to));
  return published();
}

Json start(const Json& args) {
  engine().startPlayback(number(arg(args, 0), "time"));
  return published();
}
Json pause(const Json&) {
  engine().pausePlayback();
  return published();
}
Json toggle(const Json& args) {
  engine().togglePlayback(number(arg(args, 0), "time"));
  return published();
}
Json setSteps(const Json& args) {
  engine().setSteps(integer(arg(args, 0), "step"), integer(arg(args, 1), "step"));
  return published();
}
Json reset(const Json&) {
  engine().resetPlayback();
  return published();
}
Json stepBoth(const Json& args) {
  engine().stepBoth(integer(arg(args, 0), "step"), integer(arg(args, 1), "step"));
  return published();
}
Json seek(const Json& args) {
  engine().seekBoth(integer(arg(args, 0), "step"));
  return published();
}
// (channel, direction, unit "moves" | "all", lines of the channel's text)
Json stepChannel(const Json& args) {
  const StepUnit unit = text(arg(args, 2)) == "all" ? StepUnit::Lines : StepUnit::Moves;
  const int lines = arg(args, 3).is_number() ? integer(arg(args, 3), "line count") : 1;
  engine().stepChannel(channelArg(arg(args, 0)), integer(arg(args, 1), "direction"), unit, lines);
  return published();
}
Json jumpToSyncPoint(const Json& args) {
  engine().jumpToSyncPoint(text(arg(args, 0)));
  return published();
}
Json selectSyncRow(const Json& args) {
  const std::vector<SyncPoint> one = syncPointsFromJson(Json::array({arg(args, 0)}));
  engine().selectSyncRow(one.at(0));
  return published();
}
Json clearSyncWaits(const Json&) {
  engine().clearSyncWaits();
  return published();
}
Json resumeVisible(const Json& args) {
  engine().resumeVisible(number(arg(args, 0), "time"));
  return published();
}
Json selectLine(const Json& args) {
  engine().selectLine(channelArg(arg(args, 0)), integer(arg(args, 1), "line"));
  return published();
}
Json showLine(const Json& args) {
  engine().showLine(channelArg(arg(args, 0)), integer(arg(args, 1), "line"));
  return published();
}
Json state(const Json&) { return published(); }

// ---- Free functions ----------------------------------------------------------

Json moveInfoExport(const Json& args) {
  std::vector<std::string> colours;
  if (arg(args, 1).is_array()) {
    for (const Json& c : arg(args, 1)) colours.push_back(text(c));
  }
  std::vector<std::string_view> views(colours.begin(), colours.end());
  return moveInfoToJson(moveInfo(moveFromJson(arg(args, 0)), views));
}

Json optionalText(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

Json formatFeedExport(const Json& args) { return optionalText(formatFeed(moveInfoFromJson(arg(args, 0)))); }
Json formatCuttingSpeedExport(const Json& args) {
  return optionalText(formatCuttingSpeed(moveInfoFromJson(arg(args, 0))));
}

Json syncPathLengthExport(const Json& args) {
  return syncPathLength(movesFromJson(arg(args, 0)), integer(arg(args, 1), "from"), integer(arg(args, 2), "to"));
}

// (bound, moves, isK2, syncPoints)
Json loopBoundStepExport(const Json& args) {
  return loopBoundStep(loopBoundFromJson(arg(args, 0)), movesFromJson(arg(args, 1)),
                       arg(args, 2).is_boolean() && arg(args, 2).get<bool>(), syncPointsFromJson(arg(args, 3)));
}

// (twoChannel, dialect, syncPoints, movesK1)
Json loopOptionsExport(const Json& args) {
  Json out = Json::array();
  for (const LoopOption& o : loopOptions(arg(args, 0).is_boolean() && arg(args, 0).get<bool>(),
                                         text(arg(args, 1)) == "siemens", syncPointsFromJson(arg(args, 2)),
                                         movesFromJson(arg(args, 3)))) {
    out.push_back(loopOptionToJson(o));
  }
  return out;
}

VQ_EXPORT("playbackConfigure", configure);
VQ_EXPORT("playbackSetMoves", setMoves);
VQ_EXPORT("playbackSetSyncSource", setSyncSource);
VQ_EXPORT("playbackSetSpeed", setSpeed);
VQ_EXPORT("playbackSetLoop", setLoop);
VQ_EXPORT("playbackStart", start);
VQ_EXPORT("playbackPause", pause);
VQ_EXPORT("playbackToggle", toggle);
VQ_EXPORT("playbackSetSteps", setSteps);
VQ_EXPORT("playbackReset", reset);
VQ_EXPORT("playbackStepBoth", stepBoth);
VQ_EXPORT("playbackSeek", seek);
VQ_EXPORT("playbackStepChannel", stepChannel);
VQ_EXPORT("playbackJumpToSyncPoint", jumpToSyncPoint);
VQ_EXPORT("playbackSelectSyncRow", selectSyncRow);
VQ_EXPORT("playbackClearSyncWaits", clearSyncWaits);
VQ_EXPORT("playbackResumeVisible", resumeVisible);
VQ_EXPORT("playbackSelectLine", selectLine);
VQ_EXPORT("playbackShowLine", showLine);
VQ_EXPORT("playbackState", state);
VQ_EXPORT("moveInfo", moveInfoExport);
VQ_EXPORT("formatFeed", formatFeedExport);
VQ_EXPORT("formatCuttingSpeed", formatCuttingSpeedExport);
VQ_EXPORT("syncPathLength", syncPathLengthExport);
VQ_EXPORT("loopBoundStep", loopBoundStepExport);
VQ_EXPORT("loopOptions", loopOptionsExport);

}  // namespace
}  // namespace velquor::wasm

extern "C" {

// One display frame at `now` (ms); answers the frame record (kFrameSlotCount
// doubles, NaN for none), which stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const double* vq_playback_frame(double now) {
  auto& e = velquor::wasm::engine();
  try {
    e.playbackFrame(now);
  } catch (...) {
    // The frame works on data checked when it came in; should anything still
    // go wrong, playback stops instead of trapping the page.
    e.pausePlayback();
  }
  return e.frameRecord().data();
}

// A channel's moves handed over as typed columns (the header layout of
// vq_moves_columns_header), so a long program crosses without a JSON text.
// Answers 1, or 0 when the header is unusable (the moves stay as they were).
EMSCRIPTEN_KEEPALIVE int vq_playback_set_moves_columns(int channel, const std::int32_t* header) {
  using namespace velquor;
  try {
    if (!header || (channel != 1 && channel != 2) || header[kColCount] < 0) return 0;
    const std::size_t n = static_cast<std::size_t>(header[kColCount]);
    auto f64 = [&](int slot) { return reinterpret_cast<const double*>(static_cast<std::uintptr_t>(header[slot])); };
    auto i32 = [&](int slot) { return reinterpret_cast<const std::int32_t*>(static_cast<std::uintptr_t>(header[slot])); };
    auto u8 = [&](int slot) { return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(header[slot])); };
    const char* sidePtr = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(header[kColSideJson]));
    const Json side = Json::parse(std::string_view(sidePtr, static_cast<std::size_t>(header[kColSideJsonBytes])));
    std::vector<std::string> codes;
    for (const Json& c : side.at("toolCodes")) codes.push_back(c.get<std::string>());
    auto opt = [](double v) { return std::isnan(v) ? std::optional<double>() : std::optional<double>(v); };
    MoveList moves(n);
    for (std::size_t i = 0; i < n; ++i) {
      Move& m = moves[i];
      const std::uint8_t type = u8(kColType)[i];
      const std::uint8_t flags = u8(kColFlags)[i];
      if (type > static_cast<std::uint8_t>(MoveType::G28)) return 0;
      m.type = static_cast<MoveType>(type);
      m.from = {f64(kColFromX)[i], f64(kColFromZ)[i]};
      m.to = {f64(kColToX)[i], f64(kColToZ)[i]};
      m.clockwise = (flags & kFlagClockwise) != 0;
      m.toolIndex = i32(kColToolIndex)[i];
      const std::int32_t code = i32(kColToolCode)[i];
      if (code >= 0 && static_cast<std::size_t>(code) < codes.size()) m.toolCode = codes[static_cast<std::size_t>(code)];
      m.lineNumber = i32(kColLineNumber)[i];
      m.feedRate = opt(f64(kColFeedRate)[i]);
      if (flags & kFlagHasFeedMode) m.feedMode = (flags & kFlagPerMin) ? FeedMode::PerMin : FeedMode::PerRev;
      m.spindleRpm = opt(f64(kColSpindleRpm)[i]);
      if (flags & kFlagHasSpindleMode) m.spindleMode = (flags & kFlagG96) ? SpindleMode::G96 : SpindleMode::G97;
      m.cssSpeed = opt(f64(kColCssSpeed)[i]);
      m.durationMs = f64(kColDurationMs)[i];
      if (std::isnan(m.durationMs)) m.durationMs = 0;
      const double cx = f64(kColCenterX)[i], cz = f64(kColCenterZ)[i];
      if (!std::isnan(cx) && !std::isnan(cz)) m.center = LathePoint{cx, cz};
      m.radius = opt(f64(kColRadius)[i]);
      m.dwellMs = opt(f64(kColDwellMs)[i]);
      if (flags & kFlagHasToolChangeDwell) m.isToolChangeDwell = (flags & kFlagToolChangeDwell) != 0;
    }
    velquor::wasm::engine().setMoves(channel, std::move(moves));
    return 1;
  } catch (...) {
    return 0;
  }
}

// A channel's moves taken straight from the workspace pipeline's final moves,
// shared, or where a number is NaN with the fields and forms the columns
// hand-over gives (absent numbers for NaN ones), without building the columns. Answers 1, or 0
// for a bad channel (the moves stay as they were).
EMSCRIPTEN_KEEPALIVE int vq_playback_set_moves_pipeline(int channel) {
  using namespace velquor;
  try {
    if (channel != 1 && channel != 2) return 0;
    const auto held = wasm::heldPipelineMoves(channel);
    // Nearly always the list is shared as it is, with what the pipeline
    // gathered of it: only a NaN needs the columns' forms, and the engine
    // reads no line texts.
    auto digest = wasm::heldPipelineMoveDigest(channel);
    if (digest->size() != held->size()) digest = std::make_shared<const playback::MoveDigest>(playback::moveDigest(*held));
    if (!digest->anyNaN) {
      // A long list of the pipeline's the engine lets go of goes back to the
      // pipeline to be freed in its steps, not all at once here.
      static std::weak_ptr<const MoveList> fromPipeline[2];
      std::weak_ptr<const MoveList>& last = fromPipeline[channel - 1];
      std::shared_ptr<const MoveList> old = velquor::wasm::engine().sharedMoves(channel);
      velquor::wasm::engine().setSharedMoves(channel, held, std::move(digest));
      const bool pipelines = old && old == last.lock();
      last = held;
      if (pipelines && old != held) wasm::heldProgramPipeline().letGo(std::move(old));
      return 1;
    }
    auto opt = [](const std::optional<double>& v) { return v && !std::isnan(*v) ? v : std::nullopt; };
    MoveList moves(held->size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Move& h = (*held)[i];
      Move& m = moves[i];
      m.type = h.type;
      m.from = h.from;
      m.to = h.to;
      m.clockwise = h.clockwise;
      m.toolIndex = h.toolIndex;
      m.toolCode = h.toolCode;
      m.lineNumber = h.lineNumber;
      m.feedRate = opt(h.feedRate);
      m.feedMode = h.feedMode;
      m.spindleRpm = opt(h.spindleRpm);
      m.spindleMode = h.spindleMode;
      m.cssSpeed = opt(h.cssSpeed);
      m.durationMs = std::isnan(h.durationMs) ? 0 : h.durationMs;
      if (h.center && !std::isnan(h.center->x) && !std::isnan(h.center->z)) m.center = h.center;
      m.radius = opt(h.radius);
      m.dwellMs = opt(h.dwellMs);
      m.isToolChangeDwell = h.isToolChangeDwell;
    }
    velquor::wasm::engine().setMoves(channel, std::move(moves));
    return 1;
  } catch (...) {
    return 0;
  }
}

// The frame record after the last operation, and its length.
EMSCRIPTEN_KEEPALIVE const double* vq_playback_record() { return velquor::wasm::engine().frameRecord().data(); }
EMSCRIPTEN_KEEPALIVE int vq_playback_record_length() { return velquor::playback::kFrameSlotCount; }

}  // extern "C"
