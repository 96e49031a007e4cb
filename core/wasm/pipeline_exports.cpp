// The workspace pipeline run in slices by the page: beginPipeline takes the
// input, vq_pipeline_step goes on by a bounded amount of work per call (no
// JSON per slice), and pipelineSummary reads the last finished result, which
// every other reader (columns, single moves, statistics) keeps seeing until
// the run in progress ends.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "held.h"
#include "registry.h"
#include "velquor/pipeline/pipeline.h"

namespace velquor::wasm {
namespace {

// [input] -> null. `input` is runPipeline's record; a run in progress is
// dropped.
Json beginPipelineExport(const Json& a) {
  beginHeldPipeline(arg(a, 0));
  return nullptr;
}

// [] -> the summary of the last finished run, with `running` telling whether
// a newer one is in progress.
Json pipelineSummaryExport(const Json&) {
  ProgramPipeline& p = heldProgramPipeline();
  Json j = pipelineSummaryToJson(p.result());
  j["running"] = p.running();
  return j;
}

VQ_EXPORT("beginPipeline", beginPipelineExport);
VQ_EXPORT("pipelineSummary", pipelineSummaryExport);

constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes from `p` as one word, to pass over ASCII runs a word at a time.
std::uint64_t wordAt(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// UTF-16 units of the UTF-8 character led by byte `b`: two above U+FFFF.
std::size_t unitsOfLead(unsigned char b) { return b >= 0xF0 ? 2 : 1; }
std::size_t bytesOfLead(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// The byte offset of the first `units` UTF-16 units of UTF-8 `s`; kNoOffset
// when that falls inside a character or past the end.
std::size_t byteOffsetFromStart(std::string_view s, std::size_t units) {
  const char* d = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0, u = 0;
  while (u < units) {
    if (units - u >= 8 && n - i >= 8 && (wordAt(d + i) & kHighBits) == 0) {
      i += 8;
      u += 8;
      continue;
    }
    if (i >= n) return kNoOffset;
    const auto b = static_cast<unsigned char>(d[i]);
    u += unitsOfLead(b);
    i += bytesOfLead(b);
  }
  return u == units && i <= n ? i : kNoOffset;
}

// The byte offset where the last `units` UTF-16 units of UTF-8 `s` begin;
// kNoOffset when that falls inside a character or before the start.
std::size_t byteOffsetFromEnd(std::string_view s, std::size_t units) {
  const char* d = s.data();
  std::size_t j = s.size(), u = 0;
  while (u < units) {
    if (units - u >= 8 && j >= 8 && (wordAt(d + j - 8) & kHighBits) == 0) {
      j -= 8;
      u += 8;
      continue;
    }
    if (j == 0) return kNoOffset;
    std::size_t k = j - 1;
    while (k > 0 && (static_cast<unsigned char>(d[k]) & 0xC0) == 0x80) --k;
    u += unitsOfLead(static_cast<unsigned char>(d[k]));
    j = k;
  }
  return u == units ? j : kNoOffset;
}

int revisionOut(std::uint32_t r) { return static_cast<int>(r & 0x7FFFFFFFu); }

bool isAscii(std::string_view s) {
  std::size_t i = 0;
  for (; s.size() - i >= 8; i += 8) {
    if (wordAt(s.data() + i) & kHighBits) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Whether a channel's held text is ASCII only (its UTF-16 offsets are then
// its byte offsets), known for the revision it was found at.
struct AsciiKnown {
  bool known = false;
  std::uint32_t revision = 0;
  bool ascii = false;
};
AsciiKnown asciiKnown[2];

}  // namespace
}  // namespace velquor::wasm

extern "C" {

// One slice of the run begun by beginPipeline: about `budget` lines
// interpreted or their share of lighter work (at most
// ProgramPipeline::kMaxStepBudget). Returns 1 when
// the run has ended (or none was begun), 0 when there is more to do, -1 when
// the step failed (the run is dropped, the last result stands).
EMSCRIPTEN_KEEPALIVE int vq_pipeline_step(int budget) {
  velquor::ProgramPipeline& p = velquor::wasm::heldProgramPipeline();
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
    return velquor::wasm::heldProgramPipeline().prepare(budget > 0 ? static_cast<std::size_t>(budget) : 1) ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

// A count of the pipeline's work since it was made, for benchmarks: 0 K1
// interpreted, 1 K2 interpreted, 2 K2 coupled, 3 K1 resumed after the
// change, 4 K2 resumed, 5 final lists made in an older one's room; -1 for
// another `which`.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_counter(int which) {
  const velquor::PipelineCounters& c = velquor::wasm::heldProgramPipeline().counters();
  const int counts[] = {c.interpretedK1, c.interpretedK2, c.coupledK2, c.resumedK1, c.resumedK2, c.finalsInRoom};
  return which >= 0 && which < 6 ? counts[which] : -1;
}

// The revision of a channel's held text (it grows with every change of the
// text), or -1 for a bad channel.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_text_revision(int channel) {
  if (channel != 1 && channel != 2) return -1;
  return velquor::wasm::revisionOut(velquor::wasm::heldPipelineTextRevision(channel));
}

// Replaces part of a channel's held text, so an edit of a long program hands
// in only what changed: the text between its first `headUnits` and its last
// `tailUnits` UTF-16 units (the page's offsets) becomes the UTF-8 `bytes` at
// `text`. Only when the held text is still at `revision`, else nothing
// changes. Returns the new revision, or -1 when nothing was replaced (a bad
// channel, another revision, offsets inside a character or past the text).
EMSCRIPTEN_KEEPALIVE int vq_pipeline_splice_text(int channel, int revision, int headUnits, int tailUnits,
                                                 const char* text, int bytes) {
  if ((channel != 1 && channel != 2) || headUnits < 0 || tailUnits < 0 || bytes < 0 || (bytes > 0 && !text))
    return -1;
  std::uint32_t& rev = velquor::wasm::heldPipelineTextRevision(channel);
  if (velquor::wasm::revisionOut(rev) != revision) return -1;
  std::string& held = velquor::wasm::heldPipelineText(channel);
  velquor::wasm::AsciiKnown& known = velquor::wasm::asciiKnown[channel - 1];
  const std::string_view inserted(text ? text : "", static_cast<std::size_t>(bytes));
  try {
    if (!known.known || known.revision != rev) known = {true, rev, velquor::wasm::isAscii(held)};
    const auto head = static_cast<std::size_t>(headUnits);
    const auto tail = static_cast<std::size_t>(tailUnits);
    std::size_t from = velquor::wasm::kNoOffset;
    std::size_t to = velquor::wasm::kNoOffset;
    if (known.ascii) {
      if (head <= held.size() && tail <= held.size()) {
        from = head;
        to = held.size() - tail;
      }
    } else {
      from = velquor::wasm::byteOffsetFromStart(held, head);
      to = velquor::wasm::byteOffsetFromEnd(held, tail);
    }
    if (from == velquor::wasm::kNoOffset || to == velquor::wasm::kNoOffset || from > to) return -1;
    held.replace(from, to - from, inserted);
  } catch (...) {
    return -1;
  }
  ++rev;
  // A text that held something else than ASCII is taken as still doing so.
  known = {true, rev, known.ascii && velquor::wasm::isAscii(inserted)};
  return velquor::wasm::revisionOut(rev);
}

}  // extern "C"
