// Exports of the workspace pipeline, which lives in the module between calls
// so its per-channel caches survive from one quiet period to the next. Texts
// are handed in whole or spliced through memory (vq_pipeline_set_text,
// vq_pipeline_splice_text) instead of inside the JSON record; a run goes in
// slices (beginPipeline, then vq_pipeline_step by a bounded amount of work
// per call, no JSON per slice), and every reader (summary, JSON pages,
// columns, single moves, taken lists, statistics) keeps seeing the last
// finished result until the run in progress ends.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "handles.h"
#include "held.h"
#include "move_columns.h"
#include "registry.h"
#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/held_texts.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/sync/sync.h"

using velquor::base::Json;
using velquor::interpreter::FeedMode;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::SpindleMode;
using velquor::interpreter::kFlagClockwise;
using velquor::interpreter::kFlagG96;
using velquor::interpreter::kFlagHasFeedMode;
using velquor::interpreter::kFlagHasSpindleMode;
using velquor::interpreter::kFlagHasToolChangeDwell;
using velquor::interpreter::kFlagPerMin;
using velquor::interpreter::kFlagToolChangeDwell;
using velquor::interpreter::moveToJson;

namespace velquor::wasm {
namespace {

struct HeldPipeline {
  pipeline::ProgramPipeline pipeline;
  pipeline::HeldText texts[2];
  setupsheet::ProgramDialect dialect;
  // Columns of each channel's final moves, built on request for a generation.
  struct Columns {
    std::uint64_t generation = 0;
    bool built = false;
    ColumnsOut out;
  } columns[2];
};

HeldPipeline& held() {
  static HeldPipeline h;
  return h;
}

int channelArg(const Json& v) {
  const double c = number(v, 1);
  if (c != 1 && c != 2) throw std::invalid_argument("channel must be 1 or 2");
  return static_cast<int>(c);
}

const pipeline::PipelineChannel& channelResult(int channel) {
  const pipeline::PipelineResult& r = held().pipeline.result();
  return channel == 1 ? r.k1 : r.k2;
}

// The input of a runPipeline record whose texts, where it has them, become
// the held ones (moved out of the input).
pipeline::PipelineInput holdRecordTexts(const Json& j) {
  pipeline::PipelineInput in = pipeline::pipelineInputFromJson(j);
  HeldPipeline& h = held();
  h.dialect.name = in.config.cncDialect;
  h.dialect.options.mitsubishiGCodeList = in.config.mitsubishiGCodeList.value_or(3);
  const char* names[2] = {"textK1", "textK2"};
  std::string* texts[2] = {&in.textK1, &in.textK2};
  for (int c = 0; c < 2; ++c) {
    if (j.is_object() && j.contains(names[c])) h.texts[c].take(std::move(*texts[c]));
  }
  return in;
}

// The pipeline's input from a runPipeline record: a missing textK1 or
// textK2 is the text last handed in through memory.
pipeline::PipelineInput heldPipelineInput(const Json& j) {
  pipeline::PipelineInput in = holdRecordTexts(j);
  in.textK1 = held().texts[0].text();
  in.textK2 = held().texts[1].text();
  return in;
}

// Begins a run in slices, its texts shared with the pipeline rather than
// copied.
void beginHeldPipeline(const Json& j) {
  pipeline::PipelineInput in = holdRecordTexts(j);
  HeldPipeline& h = held();
  h.pipeline.begin(std::move(in), h.texts[0].share(), h.texts[1].share());
}

const std::int32_t* columnsOf(int channel) {
  const pipeline::PipelineChannel& r = channelResult(channel);
  auto& c = held().columns[channel - 1];
  if (c.built && c.generation == r.generation) return c.out.header.data();
  c.out.build(*r.moves, r.bounds, r.tools);
  c.generation = r.generation;
  c.built = true;
  return c.out.header.data();
}

const std::int32_t* rawLinesOf(int channel) {
  columnsOf(channel);
  return held().columns[channel - 1].out.rawLines(*channelResult(channel).moves);
}

// ---- JSON calls ------------------------------------------------------------

// [input] -> summary. `input` is the record of pipelineInputFromJson; a
// missing textK1 or textK2 means the text last handed in through memory.
Json runPipelineExport(const Json& a) { return pipeline::pipelineSummaryToJson(held().pipeline.run(heldPipelineInput(arg(a, 0)))); }

// [input] -> null. `input` is runPipeline's record; a run in progress is
// dropped.
Json beginPipelineExport(const Json& a) {
  beginHeldPipeline(arg(a, 0));
  return nullptr;
}

// [] -> the summary of the last finished run, with `running` telling whether
// a newer one is in progress.
Json pipelineSummaryExport(const Json&) {
  pipeline::ProgramPipeline& p = held().pipeline;
  Json j = pipeline::pipelineSummaryToJson(p.result());
  j["running"] = p.running();
  return j;
}

// [] -> {k1: {generation}, k2: {generation}}: cheap check whether moves taken
// earlier are still the current ones.
Json pipelineGenerationsExport(const Json&) {
  const pipeline::PipelineResult& r = held().pipeline.result();
  Json j = Json::object();
  j["k1"] = Json{{"generation", r.k1.generation}};
  j["k2"] = Json{{"generation", r.k2.generation}};
  return j;
}

// [channel, start = 0, count = all] -> the final moves as JSON records.
Json pipelineMovesExport(const Json& a) {
  const MoveList& moves = *channelResult(channelArg(arg(a, 0))).moves;
  const double start = std::max(0.0, number(arg(a, 1), 0));
  const double count = number(arg(a, 2), static_cast<double>(moves.size()));
  Json out = Json::array();
  const std::size_t from = static_cast<std::size_t>(std::min(start, static_cast<double>(moves.size())));
  const std::size_t to = static_cast<std::size_t>(
      std::min(static_cast<double>(moves.size()), static_cast<double>(from) + std::max(0.0, count)));
  checkJsonMoves(to - from);
  for (std::size_t i = from; i < to; ++i) out.push_back(moveToJson(moves[i]));
  return out;
}

// [settings, twoChannel, syncPoints|null] -> the statistics over the held
// final moves: channelStats of K1 alone, or programStats of both channels.
// The panels total the lists where they are instead of receiving copies.
Json pipelineStatsExport(const Json& a) {
  const pipeline::PipelineResult& r = held().pipeline.result();
  const sync::TimingSettings settings = sync::timingSettingsFromJson(arg(a, 0));
  const Json& two = arg(a, 1);
  // Anything but true means one channel: a statistics request never fails
  // on its mode.
  if (!(two.is_boolean() && two.get<bool>())) return sync::channelStatsToJson(sync::channelStats(*r.k1.moves, settings));
  const Json& sp = arg(a, 2);
  std::vector<sync::SyncPoint> points;
  if (!sp.is_null()) points = sync::syncPointsFromJson(sp);
  return sync::programStatsToJson(sync::programStats(*r.k1.moves, *r.k2.moves, settings, sp.is_null() ? nullptr : &points));
}

// ---- taken move lists ------------------------------------------------------
// A taken list keeps the moves it was taken from alive in the module (they
// are shared, not copied), so a new result costs the page nothing until it
// reads a record, and a list taken earlier still reads its own moves after
// the pipeline has replaced them.

// Float64 words per record (see vq_pipeline_moves_records).
constexpr std::size_t kRecordWords = 22;

HandleTable<std::shared_ptr<const MoveList>>& takenLists() {
  static HandleTable<std::shared_ptr<const MoveList>> t;
  return t;
}
std::vector<double>& recordBuffer() {
  static std::vector<double> b;
  return b;
}

std::vector<std::uint8_t>& packBuffer() {
  static std::vector<std::uint8_t> b;
  return b;
}

// Moves start .. start+count-1 of the taken list `id`, clipped to it; empty
// for an unknown handle or a bad range.
std::span<const Move> takenRange(int id, int start, int count) {
  const auto* taken = takenLists().find(id);
  if (!taken || start < 0 || count < 1) return {};
  const MoveList& moves = **taken;
  const std::size_t from = static_cast<std::size_t>(start);
  if (from >= moves.size()) return {};
  return std::span<const Move>(moves).subspan(from, std::min(moves.size() - from, static_cast<std::size_t>(count)));
}

double address(std::string_view s) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(s.data())); }

void writeRecord(const Move& m, double* r) {
  constexpr double none = NAN;
  r[0] = m.from.x;
  r[1] = m.from.z;
  r[2] = m.to.x;
  r[3] = m.to.z;
  r[4] = m.center ? m.center->x : none;
  r[5] = m.center ? m.center->z : none;
  r[6] = m.radius.value_or(none);
  r[7] = m.feedRate.value_or(none);
  r[8] = m.spindleRpm.value_or(none);
  r[9] = m.cssSpeed.value_or(none);
  r[10] = m.durationMs;
  r[11] = m.dwellMs.value_or(none);
  r[12] = m.lineNumber;
  r[13] = m.toolIndex;
  r[14] = static_cast<double>(m.type);
  std::uint8_t f = 0;
  if (m.clockwise) f |= kFlagClockwise;
  if (m.feedMode) f |= kFlagHasFeedMode | (*m.feedMode == FeedMode::PerMin ? kFlagPerMin : 0);
  if (m.spindleMode) f |= kFlagHasSpindleMode | (*m.spindleMode == SpindleMode::G96 ? kFlagG96 : 0);
  if (m.isToolChangeDwell) f |= kFlagHasToolChangeDwell | (*m.isToolChangeDwell ? kFlagToolChangeDwell : 0);
  r[15] = f;
  r[16] = address(m.rawLine);
  r[17] = static_cast<double>(m.rawLine.size());
  r[18] = address(m.toolCode);
  r[19] = static_cast<double>(m.toolCode.size());
  r[20] = m.warning ? address(*m.warning) : 0;
  r[21] = m.warning ? static_cast<double>(m.warning->size()) : -1;
}

}  // namespace

std::shared_ptr<const MoveList> heldPipelineMoves(int channel) { return channelResult(channel == 2 ? 2 : 1).moves; }
playback::SharedMoveDigest heldPipelineMoveDigest(int channel) { return channelResult(channel == 2 ? 2 : 1).digest; }
bool heldPipelineTwoChannel() { return held().pipeline.result().twoChannel; }
pipeline::ProgramPipeline& heldProgramPipeline() { return held().pipeline; }
std::shared_ptr<const std::string> heldPipelineText(int channel, std::uint32_t revision) {
  pipeline::HeldText& t = held().texts[channel == 2 ? 1 : 0];
  return t.revision() == revision ? t.share() : nullptr;
}
setupsheet::ProgramDialect heldPipelineDialect() { return held().dialect; }

VQ_EXPORT("runPipeline", runPipelineExport);
VQ_EXPORT("pipelineGenerations", pipelineGenerationsExport);
VQ_EXPORT("pipelineMoves", pipelineMovesExport);
VQ_EXPORT("pipelineStats", pipelineStatsExport);
VQ_EXPORT("beginPipeline", beginPipelineExport);
VQ_EXPORT("pipelineSummary", pipelineSummaryExport);

}  // namespace velquor::wasm

extern "C" {

// ---- texts -----------------------------------------------------------------

// Hands in a channel's interpreter text (UTF-8 bytes) for the next
// runPipeline call that leaves that text out. Returns 0, or -1 for a bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_set_text(int channel, const char* text, int bytes) {
  if ((channel != 1 && channel != 2) || bytes < 0 || (bytes > 0 && !text)) return -1;
  try {
    velquor::wasm::held().texts[channel - 1].assign(std::string_view(text ? text : "", static_cast<std::size_t>(bytes)));
    return 0;
  } catch (...) {
    return -1;
  }
}

// The revision of a channel's held text (it grows with every change of the
// text), or -1 for a bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_text_revision(int channel) {
  if (channel != 1 && channel != 2) return -1;
  return static_cast<int>(velquor::wasm::held().texts[channel - 1].revision());
}

// Replaces part of a channel's held text, so an edit of a long program hands
// in only what changed: the text between its first `headUnits` and its last
// `tailUnits` UTF-16 units (the page's offsets) becomes the UTF-8 `bytes` at
// `text`. Only when the held text is still at `revision`, else nothing
// changes. Returns the new revision, or -1 when nothing was replaced (a bad
// channel, another revision, offsets inside a character or past the text).
EMSCRIPTEN_KEEPALIVE int vq_pipeline_splice_text(int channel, int revision, int headUnits, int tailUnits,
                                                 const char* text, int bytes) {
  if ((channel != 1 && channel != 2) || revision < 0 || headUnits < 0 || tailUnits < 0 || bytes < 0 ||
      (bytes > 0 && !text))
    return -1;
  try {
    const auto rev = velquor::wasm::held().texts[channel - 1].splice(
        static_cast<std::uint32_t>(revision), static_cast<std::size_t>(headUnits), static_cast<std::size_t>(tailUnits),
        std::string_view(text ? text : "", static_cast<std::size_t>(bytes)));
    return rev ? static_cast<int>(*rev) : -1;
  } catch (...) {
    return -1;
  }
}

// ---- runs in slices --------------------------------------------------------

// One slice of the run begun by beginPipeline: about `budget` lines
// interpreted or their share of lighter work (at most
// ProgramPipeline::kMaxStepBudget). Returns 1 when
// the run has ended (or none was begun), 0 when there is more to do, -1 when
// the step failed (the run is dropped, the last result stands).
EMSCRIPTEN_KEEPALIVE int vq_pipeline_step(int budget) {
  velquor::pipeline::ProgramPipeline& p = velquor::wasm::held().pipeline;
  try {
    return p.step(budget > 0 ? static_cast<std::size_t>(budget) : 1) ? 1 : 0;
  } catch (...) {
    p.cancel();
    return -1;
  }
}

// Work of the next edit's run done ahead while the page is idle, about
// `budget` units (see ProgramPipeline::prepare). Returns 1 once nothing is
// left (or a run is in progress), 0 when there is more to do, -1 when it
// failed.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_prepare(int budget) {
  try {
    return velquor::wasm::held().pipeline.prepare(budget > 0 ? static_cast<std::size_t>(budget) : 1) ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

// A count of the pipeline's work since it was made, for benchmarks: 0 K1
// interpreted, 1 K2 interpreted, 2 K2 coupled, 3 K1 resumed after the
// change, 4 K2 resumed, 5 final lists made in an older one's room; -1 for
// another `which`.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_counter(int which) {
  const velquor::pipeline::PipelineCounters& c = velquor::wasm::held().pipeline.counters();
  const int counts[] = {c.interpretedK1, c.interpretedK2, c.coupledK2, c.resumedK1, c.resumedK2, c.finalsInRoom};
  return which >= 0 && which < 6 ? counts[which] : -1;
}

// ---- the final moves as columns and single records -----------------------

// The header of a channel's final moves as columns (the layout of
// vq_moves_columns_header), valid until the channel's generation changes.
// Null for a bad channel or when the columns cannot be built.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_pipeline_columns(int channel) {
  if (channel != 1 && channel != 2) return nullptr;
  try {
    return velquor::wasm::columnsOf(channel);
  } catch (...) {
    return nullptr;
  }
}

// Three int32 words for a channel's final moves (the layout of
// vq_moves_columns_rawlines): the byte offset of an Int32 column of indexes,
// then the byte offset and length of the UTF-8 JSON list of distinct line
// texts. Valid until the channel's generation changes.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_pipeline_rawlines(int channel) {
  if (channel != 1 && channel != 2) return nullptr;
  try {
    return velquor::wasm::rawLinesOf(channel);
  } catch (...) {
    return nullptr;
  }
}

// One final move as its JSON record; free with vq_result_free. Null when the
// channel or index is out of range.
EMSCRIPTEN_KEEPALIVE char* vq_pipeline_move(int channel, int index) {
  if ((channel != 1 && channel != 2) || index < 0) return nullptr;
  try {
    const velquor::interpreter::MoveList& moves = *velquor::wasm::channelResult(channel).moves;
    if (static_cast<std::size_t>(index) >= moves.size()) return nullptr;
    const std::string s =
        velquor::interpreter::moveToJson(moves[static_cast<std::size_t>(index)]).dump(-1, ' ', false, velquor::base::Json::error_handler_t::replace);
    return velquor::wasm::copyOut(s);
  } catch (...) {
    return nullptr;
  }
}

// ---- taken move lists ------------------------------------------------------

// Takes the final moves the pipeline now holds for `channel` (1 or 2) under
// a handle (> 0) that keeps them until vq_pipeline_moves_release; -1 for a
// bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_moves_take(int channel) {
  if (channel != 1 && channel != 2) return -1;
  try {
    return velquor::wasm::takenLists().keep(velquor::wasm::heldPipelineMoves(channel));
  } catch (...) {
    return -1;
  }
}

// The number of moves of a taken list, -1 for an unknown handle.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_moves_count(int id) {
  const auto* taken = velquor::wasm::takenLists().find(id);
  return taken ? static_cast<int>((*taken)->size()) : -1;
}
// Writes moves start .. start+count-1 of a taken list (clipped to the list)
// as 22 Float64 words each and returns their address, valid until the next
// call; null for an unknown handle, a bad range or when out of memory.
// Words: fromX, fromZ, toX, toZ, centerX, centerZ, radius, feedRate,
// spindleRpm, cssSpeed, durationMs, dwellMs (absent numbers NaN), lineNumber,
// toolIndex, type (0 G0 … 5 G28), flags (the column flags), then address and
// byte length of the UTF-8 rawLine, of the toolCode and of the warning (length
// -1 for none). The texts stay where they are while the list is taken.
EMSCRIPTEN_KEEPALIVE const double* vq_pipeline_moves_records(int id, int start, int count) {
  using namespace velquor::wasm;
  const std::span<const velquor::interpreter::Move> moves = takenRange(id, start, count);
  if (moves.empty()) return nullptr;
  const std::size_t n = moves.size();
  try {
    auto& b = recordBuffer();
    b.resize(n * kRecordWords);
    for (std::size_t i = 0; i < n; ++i) writeRecord(moves[i], b.data() + i * kRecordWords);
    return b.data();
  } catch (...) {
    return nullptr;
  }
}

// Moves start .. start+count-1 of a taken list packed for a copy that
// outlives the list, and the pack's length in bytes through
// vq_pipeline_moves_packed_bytes: the records as vq_pipeline_moves_records
// writes them, each text's address made its offset into the bytes that
// follow the records. A text at the same place as the record before's is
// stored once (the moves of one line share it). Null as there.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vq_pipeline_moves_pack(int id, int start, int count) {
  using namespace velquor::wasm;
  const std::span<const velquor::interpreter::Move> moves = takenRange(id, start, count);
  if (moves.empty()) return nullptr;
  const std::size_t n = moves.size();
  try {
    auto& b = packBuffer();
    const std::size_t head = n * kRecordWords * sizeof(double);
    b.resize(head);
    std::vector<double> r(kRecordWords);
    // The texts of the record before: their addresses and offsets.
    double seen[3] = {-1, -1, -1};
    double at[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      const velquor::interpreter::Move& m = moves[i];
      writeRecord(m, r.data());
      const std::string_view texts[3] = {m.rawLine, m.toolCode,
                                         m.warning ? std::string_view(*m.warning) : std::string_view()};
      for (int k = 0; k < 3; ++k) {
        if (k == 2 && !m.warning) continue;
        double& word = r[16 + 2 * k];
        if (word != seen[k]) {
          seen[k] = word;
          at[k] = static_cast<double>(b.size() - head);
          b.insert(b.end(), texts[k].begin(), texts[k].end());
        }
        word = at[k];
      }
      std::memcpy(b.data() + i * kRecordWords * sizeof(double), r.data(), kRecordWords * sizeof(double));
    }
    return b.data();
  } catch (...) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE int vq_pipeline_moves_packed_bytes() { return static_cast<int>(velquor::wasm::packBuffer().size()); }

EMSCRIPTEN_KEEPALIVE void vq_pipeline_moves_release(int id) { velquor::wasm::takenLists().drop(id); }

}  // extern "C"
