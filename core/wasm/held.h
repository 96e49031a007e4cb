// What one export file keeps in the module and another reads: the
// workspace pipeline's final moves and the drawings read for overlays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velquor/base/json.h"
#include "velquor/drawing/dxf.h"
#include "velquor/interpreter/move.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/playback/move_digest.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::wasm {

// A channel's final moves as the pipeline last computed them (never null).
std::shared_ptr<const MoveList> heldPipelineMoves(int channel);
// What playback reads of those moves, gathered with them (never null).
playback::SharedMoveDigest heldPipelineMoveDigest(int channel);
// Whether the pipeline last ran for two channels.
bool heldPipelineTwoChannel();
// The pipeline itself, and its input from a runPipeline record (a missing
// textK1 or textK2 is the text last handed in through memory).
ProgramPipeline& heldProgramPipeline();
PipelineInput heldPipelineInput(const Json& input);
// Begins a run of the pipeline in slices for a runPipeline record, its texts
// shared with the pipeline rather than copied.
void beginHeldPipeline(const Json& input);
// The dialect and G-code list of the last pipeline input, for the figures
// that read the program texts as that control does.
setupsheet::ProgramDialect heldPipelineDialect();
// A channel's text as last handed in (UTF-8), and its revision, which grows
// with every change of it.
std::string& heldPipelineText(int channel);
std::uint32_t& heldPipelineTextRevision(int channel);

// A drawing kept under `handle` by the DXF import, or null.
std::shared_ptr<const drawing::DxfDocument> heldDxfDocument(int handle);

}  // namespace velquor::wasm
