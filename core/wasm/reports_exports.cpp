// Exports of the reports' cost and time model and of the optimise comparison,
// as JSON calls; the comparison and the setup data of the moves the workspace
// pipeline holds, so no move list crosses as JSON (the setup data also in
// slices over the texts the pipeline holds, so no text crosses either); the
// optimise report's workbook and both report printouts.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "args.h"
#include "handles.h"
#include "held.h"
#include "registry.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline-figures/figures.h"
#include "velquor/reports/cost_model.h"
#include "velquor/reports/optimize_diff.h"
#include "velquor/reports/print.h"
#include "velquor/reports/xlsx.h"

using velquor::base::Json;
using velquor::interpreter::MoveList;


namespace velquor::wasm {
namespace {

using namespace velquor::reports;

// A quantity, power or rate that is not a number counts as 0, and an
// optional one is then left out: the cost panels pass their form fields as
// they stand while the user types.
double numberOr0(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

std::optional<double> optNumber(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

Json toolCostPerPartExport(const Json& a) {
  return toolCostToJson(toolCostPerPart(text(arg(a, 0)), setupsheet::costOverrideMapFromJson(arg(a, 1)),
                                        setupsheet::toolEntryFromJson(arg(a, 2))));
}

Json compareToolsExport(const Json& a) {
  return toolComparisonToJson(compareTools(setupSheetDataFromJson(arg(a, 0)), setupSheetDataFromJson(arg(a, 1)),
                                           setupsheet::costOverrideMapFromJson(arg(a, 2)),
                                           setupsheet::costOverrideMapFromJson(arg(a, 3))));
}

Json buildChangeLogExport(const Json& a) {
  std::vector<ToolDiff> diffs;
  const Json& list = arg(a, 0);
  if (!list.is_null() && !list.is_array()) throw std::invalid_argument("expected a list of tool diffs");
  if (list.is_array())
    for (const auto& d : list) diffs.push_back(toolDiffFromJson(d));
  return changeLogToJson(buildChangeLog(diffs));
}

Json timeBreakdownExport(const Json& a) {
  return timeBreakdownToJson(timeBreakdown(numberOr0(arg(a, 0)), numberOr0(arg(a, 1)), numberOr0(arg(a, 2)),
                                           numberOr0(arg(a, 3)), numberOr0(arg(a, 4))));
}

Json energyEstimateExport(const Json& a) {
  return energyEstimateToJson(
      energyEstimate(numberOr0(arg(a, 0)), numberOr0(arg(a, 1)), numberOr0(arg(a, 2)), numberOr0(arg(a, 3))));
}

Json breakEvenExport(const Json& a) {
  return breakEvenToJson(breakEven(numberOr0(arg(a, 0)), numberOr0(arg(a, 1)), numberOr0(arg(a, 2)),
                                   optNumber(arg(a, 3)), optNumber(arg(a, 4))));
}

Json compareBatchExport(const Json& a) {
  return batchComparisonToJson(compareBatch(toolComparisonFromJson(arg(a, 0)), numberOr0(arg(a, 1))));
}

Json programCostSummaryExport(const Json& a) {
  return programCostSummaryToJson(
      programCostSummary(setupSheetDataFromJson(arg(a, 0)), setupsheet::costOverrideMapFromJson(arg(a, 1))));
}

Json programBatchExport(const Json& a) {
  return programBatchToJson(programBatch(programCostSummaryFromJson(arg(a, 0)), numberOr0(arg(a, 1))));
}

Json insertsNeededExport(const Json& a) {
  const Json& c = arg(a, 0);
  const std::optional<ToolCost> cost = c.is_null() ? std::nullopt : std::optional<ToolCost>(toolCostFromJson(c));
  const auto n = insertsNeeded(cost, optNumber(arg(a, 1)), numberOr0(arg(a, 2)));
  return n ? Json(*n) : Json(nullptr);
}

std::optional<ValueRange> rangeArg(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto lo = v.find("min");
  const auto hi = v.find("max");
  if (lo == v.end() || hi == v.end() || !lo->is_number() || !hi->is_number())
    throw std::invalid_argument("expected a range");
  return ValueRange{lo->get<double>(), hi->get<double>()};
}

Json formatRangeExport(const Json& a) { return formatRange(rangeArg(arg(a, 0))); }

Json describeChangeExport(const Json& a) {
  const RangeChange c =
      describeChange(numberOr0(arg(a, 0)), numberOr0(arg(a, 1)), numberOr0(arg(a, 2)), numberOr0(arg(a, 3)));
  Json j = Json::object();
  j["dir"] = c.dir;
  j["pct"] = c.pct;
  return j;
}

Json computeOptimizeDiffExport(const Json& a) {
  const MoveList k1 = moveList(arg(a, 0));
  const MoveList k2 = moveList(arg(a, 1));
  return optimizeDiffToJson(computeOptimizeDiff(k1, k2), k1, k2);
}

// ---- on the moves the pipeline holds -----------------------------------------

struct HeldDiff {
  std::vector<std::uint8_t> status[2];
  std::int32_t header[5] = {};
};

HeldDiff& heldDiff() {
  static HeldDiff h;
  return h;
}

// [textK1, textK2] -> {original, optimized}: each program's setup data as one
// channel, from the given text and the moves the pipeline holds for it.
Json pipelineOptimizeSetupDataExport(const Json& a) {
  const auto k1 = heldPipelineMoves(1);
  const auto k2 = heldPipelineMoves(2);
  const MoveList none;
  Json j = Json::object();
  j["original"] = setupsheet::setupSheetDataToJson(
      setupsheet::buildSetupSheetData(text(arg(a, 0)), "", *k1, none, false, {}, heldPipelineDialect()));
  j["optimized"] = setupsheet::setupSheetDataToJson(
      setupsheet::buildSetupSheetData(text(arg(a, 1)), "", *k2, none, false, {}, heldPipelineDialect()));
  return j;
}

// The same setup data a slice at a time, over the texts and moves the
// pipeline holds when it begins (vq_pipeline_optimize_setup_begin), kept
// under a handle until released.
HandleTable<std::unique_ptr<velquor::pipeline_figures::ProgramPairSetup>>& pairSetups() {
  static HandleTable<std::unique_ptr<velquor::pipeline_figures::ProgramPairSetup>> t;
  return t;
}

// A channel's text for the pair: the held one at `revision`, else (a
// negative revision) the UTF-8 `bytes` at `text`.
std::shared_ptr<const std::string> pairText(int channel, int revision, const char* text, int bytes) {
  if (revision >= 0) return heldPipelineText(channel, static_cast<std::uint32_t>(revision));
  if (bytes < 0 || (bytes > 0 && !text)) return nullptr;
  return std::make_shared<const std::string>(text ? text : "", static_cast<std::size_t>(bytes));
}

// [handle] -> {original, optimized} as pipelineOptimizeSetupData answers,
// once the handle's steps have ended.
Json pipelineOptimizeSetupResultExport(const Json& a) {
  const double h = number(arg(a, 0), 0);
  const bool whole = h >= 1 && h <= std::numeric_limits<int>::max() && std::floor(h) == h;
  const auto* pair = whole ? pairSetups().find(static_cast<int>(h)) : nullptr;
  if (!pair) throw std::invalid_argument("unknown setup data handle");
  if (!(*pair)->done()) throw std::invalid_argument("the setup data is not ready");
  Json j = Json::object();
  j["original"] = setupsheet::setupSheetDataToJson((*pair)->original());
  j["optimized"] = setupsheet::setupSheetDataToJson((*pair)->optimized());
  return j;
}

// ---- the optimise report's workbook and the report printouts ---------------

Json buildOptimizeReportXlsxExport(const Json& a) { return reports::buildOptimizeReportXlsx(a); }
Json optimizeReportPrintHtmlExport(const Json& a) {
  return reports::optimizeReportPrintHtml(reports::optimizePrintInputFromJson(arg(a, 0)));
}
Json costReportPrintHtmlExport(const Json& a) {
  return reports::costReportPrintHtml(reports::costPrintInputFromJson(arg(a, 0)));
}

}  // namespace

// Status bytes (0 same, 1 changed, 2 removed, 3 added) of the pipeline's
// moves. Header of five int32: hasDiff (-1 when there is no diff), K1 count,
// byte offset of the K1 statuses, K2 count, byte offset of the K2 statuses;
// valid until the next call.
const std::int32_t* heldOptimizeDiff() {
  HeldDiff& h = heldDiff();
  const auto k1 = heldPipelineMoves(1);
  const auto k2 = heldPipelineMoves(2);
  const auto d = computeOptimizeDiff(*k1, *k2);
  for (auto& s : h.status) s.clear();
  if (d) {
    for (const auto s : d->original) h.status[0].push_back(static_cast<std::uint8_t>(s));
    for (const auto s : d->optimized) h.status[1].push_back(static_cast<std::uint8_t>(s));
  }
  h.header[0] = d ? (d->hasDiff ? 1 : 0) : -1;
  h.header[1] = static_cast<std::int32_t>(h.status[0].size());
  h.header[2] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h.status[0].data()));
  h.header[3] = static_cast<std::int32_t>(h.status[1].size());
  h.header[4] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h.status[1].data()));
  return h.header;
}

VQ_EXPORT("toolCostPerPart", toolCostPerPartExport);
VQ_EXPORT("compareTools", compareToolsExport);
VQ_EXPORT("buildChangeLog", buildChangeLogExport);
VQ_EXPORT("timeBreakdown", timeBreakdownExport);
VQ_EXPORT("energyEstimate", energyEstimateExport);
VQ_EXPORT("breakEven", breakEvenExport);
VQ_EXPORT("compareBatch", compareBatchExport);
VQ_EXPORT("programCostSummary", programCostSummaryExport);
VQ_EXPORT("programBatch", programBatchExport);
VQ_EXPORT("insertsNeeded", insertsNeededExport);
VQ_EXPORT("describeChange", describeChangeExport);
VQ_EXPORT("formatRange", formatRangeExport);
VQ_EXPORT("computeOptimizeDiff", computeOptimizeDiffExport);
VQ_EXPORT("pipelineOptimizeSetupData", pipelineOptimizeSetupDataExport);
VQ_EXPORT("pipelineOptimizeSetupResult", pipelineOptimizeSetupResultExport);
VQ_EXPORT("buildOptimizeReportXlsx", buildOptimizeReportXlsxExport);
VQ_EXPORT("optimizeReportPrintHtml", optimizeReportPrintHtmlExport);
VQ_EXPORT("costReportPrintHtml", costReportPrintHtmlExport);

}  // namespace velquor::wasm

extern "C" {

// The optimise comparison of the pipeline's current moves (layout above);
// null when it cannot be built.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vq_pipeline_optimize_diff() {
  try {
    return velquor::wasm::heldOptimizeDiff();
  } catch (...) {
    return nullptr;
  }
}

// Begins pipelineOptimizeSetupData's setup data in slices over the moves
// the pipeline holds now and, for each program, the text the pipeline holds
// at `revision` (vq_pipeline_text_revision) or, with a negative revision,
// the UTF-8 `bytes` at `text`. Returns a handle (> 0) for
// vq_pipeline_optimize_setup_step, or -1 when a held text is no longer at its
// revision or nothing could be begun.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_optimize_setup_begin(int revisionK1, const char* textK1, int bytesK1,
                                                          int revisionK2, const char* textK2, int bytesK2) {
  using namespace velquor::wasm;
  try {
    auto t1 = pairText(1, revisionK1, textK1, bytesK1);
    auto t2 = pairText(2, revisionK2, textK2, bytesK2);
    if (!t1 || !t2) return -1;
    auto pair = std::make_unique<velquor::pipeline_figures::ProgramPairSetup>(
        velquor::pipeline_figures::ProgramPairSetup::Program{std::move(t1), heldPipelineMoves(1)},
        velquor::pipeline_figures::ProgramPairSetup::Program{std::move(t2), heldPipelineMoves(2)}, heldPipelineDialect());
    return pairSetups().keep(std::move(pair));
  } catch (...) {
    return -1;
  }
}

// One slice of the setup data under `handle`: about `budget` lines scanned or
// one pass over a program's moves. Returns 1 once it is ready
// (pipelineOptimizeSetupResult), 0 when there is more to do, -1 for an
// unknown handle or when the step failed.
EMSCRIPTEN_KEEPALIVE int vq_pipeline_optimize_setup_step(int handle, int budget) {
  auto* pair = velquor::wasm::pairSetups().find(handle);
  if (!pair) return -1;
  try {
    return (*pair)->step(budget > 0 ? static_cast<std::size_t>(budget) : 1) ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

// Lets go of the setup data under `handle` and of the texts and moves it keeps.
EMSCRIPTEN_KEEPALIVE void vq_pipeline_optimize_setup_release(int handle) { velquor::wasm::pairSetups().drop(handle); }

}  // extern "C"
