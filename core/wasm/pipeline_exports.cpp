// The workspace pipeline run in slices by the page: beginPipeline takes the
// input, vq_pipeline_step goes on by a bounded amount of work per call (no
// JSON per slice), and pipelineSummary reads the last finished result, which
// every other reader (columns, single moves, statistics) keeps seeing until
// the run in progress ends.
#include <emscripten/emscripten.h>

#include <cstddef>

#include "held.h"
#include "registry.h"
#include "velquor/pipeline/pipeline.h"

namespace velquor::wasm {
namespace {

// [input] -> null. `input` is runPipeline's record; a run in progress is
// dropped.
Json beginPipelineExport(const Json& a) {
  heldProgramPipeline().begin(heldPipelineInput(arg(a, 0)));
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

}  // extern "C"
