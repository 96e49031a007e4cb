// The workspace pipeline's final moves read by the page record by record:
// a taken list keeps the moves it was taken from alive in the module (they
// are shared, not copied), so a new result costs the page nothing until it
// reads a record, and a list taken earlier still reads its own moves after
// the pipeline has replaced them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "held.h"
#include "velquor/interpreter/columns.h"

namespace velquor::wasm {
namespace {

// Float64 words per record (see vq_pipeline_moves_records).
constexpr std::size_t kRecordWords = 22;

std::unordered_map<int, std::shared_ptr<const MoveList>>& takenLists() {
  static std::unordered_map<int, std::shared_ptr<const MoveList>> t;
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
  auto it = takenLists().find(id);
  if (it == takenLists().end() || start < 0 || count < 1) return {};
  const MoveList& moves = *it->second;
  const std::size_t from = static_cast<std::size_t>(start);
  if (from >= moves.size()) return {};
  return std::span<const Move>(moves).subspan(from, std::min(moves.size() - from, static_cast<std::size_t>(count)));
}

double address(const std::string& s) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(s.data())); }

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
}  // namespace velquor::wasm

extern "C" {

// Takes the final moves the pipeline now holds for `channel` (1 or 2) under
// a handle (> 0) that keeps them until vq_pipeline_moves_release; -1 for a
// bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_moves_take(int channel) {
  static int next = 1;
  if (channel != 1 && channel != 2) return -1;
  try {
    const int id = next++;
    velquor::wasm::takenLists().emplace(id, velquor::wasm::heldPipelineMoves(channel));
    return id;
  } catch (...) {
    return -1;
  }
}

// The number of moves of a taken list, -1 for an unknown handle.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_moves_count(int id) {
  auto& t = velquor::wasm::takenLists();
  auto it = t.find(id);
  return it == t.end() ? -1 : static_cast<int>(it->second->size());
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
  const std::span<const velquor::Move> moves = takenRange(id, start, count);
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
  const std::span<const velquor::Move> moves = takenRange(id, start, count);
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
      const velquor::Move& m = moves[i];
      writeRecord(m, r.data());
      const std::string* texts[3] = {&m.rawLine, &m.toolCode, m.warning ? &*m.warning : nullptr};
      for (int k = 0; k < 3; ++k) {
        if (!texts[k]) continue;
        double& word = r[16 + 2 * k];
        if (word != seen[k]) {
          seen[k] = word;
          at[k] = static_cast<double>(b.size() - head);
          b.insert(b.end(), texts[k]->begin(), texts[k]->end());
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

EMSCRIPTEN_KEEPALIVE void vq_pipeline_moves_release(int id) { velquor::wasm::takenLists().erase(id); }

}  // extern "C"
