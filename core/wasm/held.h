// What one export file keeps in the module and another reads: the
// workspace pipeline (pipeline_exports.cpp) with its final moves, and the
// drawings read for overlays (drawing_exports.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velquor/drawing/dxf.h"
#include "velquor/interpreter/move.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/playback/move_digest.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::wasm {

using velquor::interpreter::MoveList;

// A channel's final moves as the pipeline last computed them (never null).
std::shared_ptr<const MoveList> heldPipelineMoves(int channel);
// What playback reads of those moves, gathered with them (never null).
playback::SharedMoveDigest heldPipelineMoveDigest(int channel);
// Whether the pipeline last ran for two channels.
bool heldPipelineTwoChannel();
// The pipeline itself.
pipeline::ProgramPipeline& heldProgramPipeline();
// A channel's program text as the page last handed it in, shared (not
// copied) while it stays unchanged; null unless it is still at `revision`
// (the page's count of the text it sent, see vq_pipeline_text_revision).
std::shared_ptr<const std::string> heldPipelineText(int channel, std::uint32_t revision);
// The dialect and G-code list of the last pipeline input, for the figures
// that read the program texts as that control does.
setupsheet::ProgramDialect heldPipelineDialect();

// A drawing kept under `handle` by the DXF import, or null.
std::shared_ptr<const drawing::DxfDocument> heldDxfDocument(int handle);

}  // namespace velquor::wasm
