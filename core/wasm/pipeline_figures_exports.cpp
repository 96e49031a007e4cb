// Figures over the final moves the workspace pipeline holds: a channel's
// program priced on its own (the cost report) and the setup sheet's hand-over
// text, so neither needs a copy of a move list from the page.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "args.h"
#include "held.h"
#include "registry.h"
#include "velquor/pipeline-figures/figures.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::pipeline_figures::singleProgramData;

int channelOf(const Json& v) {
  const double c = number(v);
  if (c != 1 && c != 2) throw std::invalid_argument("channel must be 1 or 2");
  return static_cast<int>(c);
}

// [channel, text] -> the setup data of `text` over the channel's held moves,
// as one program (one channel, no sync points).
Json pipelineProgramSetupDataExport(const Json& a) {
  const std::string program = text(arg(a, 1));
  const auto moves = heldPipelineMoves(channelOf(arg(a, 0)));
  return setupsheet::setupSheetDataToJson(singleProgramData(program, *moves, heldPipelineDialect()));
}

}  // namespace

VQ_EXPORT("pipelineProgramSetupData", pipelineProgramSetupDataExport);

}  // namespace velquor::wasm

extern "C" {

// The setup sheet's hand-over text: `fields` is the UTF-8 JSON record
// {rawK1, rawK2, isDual, k1t, k2t, syncPoints, isOptimizeMode,
// isCostAnalysisMode}; the moves are the pipeline's final lists (K2's only
// with isDual). Free with vq_result_free; null when the record is unreadable.
EMSCRIPTEN_KEEPALIVE char* vq_pipeline_setup_sheet_input(const char* fields) {
  if (!fields) return nullptr;
  try {
    const velquor::base::Json j = velquor::base::parseOutsideJson(fields);
    if (j.is_discarded()) return nullptr;
    const velquor::pipeline_figures::HandoverFields f = velquor::pipeline_figures::handoverFieldsFromJson(j);
    const std::string s = velquor::pipeline_figures::setupSheetHandoverText(f, *velquor::wasm::heldPipelineMoves(1),
                                                          *velquor::wasm::heldPipelineMoves(2));
    return velquor::wasm::copyOut(s);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
