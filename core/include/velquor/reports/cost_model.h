// The cost and time model of the reports: tooling cost per part, the
// tool-by-tool comparison of an original and an optimised program, the
// change sentences, the time breakdown, the energy estimate, the break-even
// verdict and the batch figures, for two programs or one. Pure functions;
// their only texts are fixed English sentences.
//
// Every optional number is unknown when absent; a sum over tools is absent
// when no member is known. A percentage or money figure that comes out
// infinite or NaN is unknown as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/setup-sheet/setup_sheet.h"
#include "velquor/setup-sheet/tool_cost.h"

namespace velquor::reports {

using setupsheet::CostOverride;
using setupsheet::CostOverrideMap;
using setupsheet::SetupSheetData;
using setupsheet::ToolEntry;
using setupsheet::ToolLifeUnit;
using setupsheet::ValueRange;
// Tooling cost per part is the setup sheet's: the reports sum it over tools.
using setupsheet::ToolCost;
using setupsheet::toolCostPerPart;

struct ToolDiff {
  std::string toolCode;
  bool inOriginal = false;
  bool inOptimized = false;
  std::optional<ToolEntry> original;
  std::optional<ToolEntry> optimized;
  std::optional<ToolCost> origCost;
  std::optional<ToolCost> optCost;
  std::optional<double> timeChangedMin;
  std::optional<double> costChangedPerPart;
  bool hasParamChange = false;
};
// "Added", "Removed", "Changed" or "Same".
std::string diffStatus(const ToolDiff& d);
// The sides' time estimates and costs per part, unknown where a side lacks the tool.
std::optional<double> origTime(const ToolDiff& d);
std::optional<double> optTime(const ToolDiff& d);
std::optional<double> origCostPerPart(const ToolDiff& d);
std::optional<double> optCostPerPart(const ToolDiff& d);

struct ToolComparison {
  std::vector<ToolDiff> toolDiffs;
  double origTotalTimeMins = 0;
  double optTotalTimeMins = 0;
  double timeSavedMins = 0;
  std::optional<double> timeSavedPct;
  std::optional<double> origTotalCostPerPart;
  std::optional<double> optTotalCostPerPart;
  std::optional<double> costSavedPerPart;
  std::optional<double> costSavedPct;
};

struct ChangeLogEntry {
  std::string toolCode;
  std::vector<std::string> lines;
  bool hasChanges = false;
  friend bool operator==(const ChangeLogEntry&, const ChangeLogEntry&) = default;
};

struct TimeBreakdown {
  double cutting = 0;
  double rapid = 0;
  double toolChange = 0;
  double other = 0;
  double total = 0;
};

struct EnergyEstimate {
  double powerKw = 0;
  double origPerPartKwh = 0;
  double optPerPartKwh = 0;
  double savedPerPartKwh = 0;
  std::optional<double> savedPct;
  std::optional<double> origBatchKwh;
  std::optional<double> optBatchKwh;
  std::optional<double> savedBatchKwh;
};

enum class BreakEvenCase { NoData, SameCost, CheaperImmediately, NeverBreaksEven };
// "no-data", "same-cost", "cheaper-immediately", "never-breaks-even"
std::string_view breakEvenCaseName(BreakEvenCase c);

struct BreakEven {
  BreakEvenCase breakEvenCase = BreakEvenCase::NoData;  // JSON field "case"
  std::optional<double> origTotalCostPerPart;
  std::optional<double> optTotalCostPerPart;
  std::optional<double> savedPerPart;
  double hourlyRate = 0;
  bool hasToolingData = false;
  std::string message;
};

struct BatchToolRow {
  std::string toolCode;
  std::optional<double> origInsertsNeeded;
  std::optional<double> optInsertsNeeded;
  std::optional<double> origBatchCost;
  std::optional<double> optBatchCost;
};

struct BatchComparison {
  double quantity = 0;
  double origBatchTimeMins = 0;
  double optBatchTimeMins = 0;
  double batchTimeSavedMins = 0;
  std::optional<double> origBatchCost;
  std::optional<double> optBatchCost;
  std::optional<double> batchCostSaved;
  std::vector<BatchToolRow> toolRows;
};

struct ProgramToolCostRow {
  std::string toolCode;
  std::optional<double> estTimeMinutes;
  ToolCost cost;
};

struct ProgramCostSummary {
  std::string programName;
  std::vector<ProgramToolCostRow> toolRows;
  double totalTimeMins = 0;
  std::optional<double> totalCostPerPart;
};

struct ProgramBatchRow {
  std::string toolCode;
  std::optional<double> insertsNeeded;
  std::optional<double> batchCost;
};

struct ProgramBatch {
  double quantity = 0;
  double batchTimeMins = 0;
  std::optional<double> batchCost;
  std::vector<ProgramBatchRow> toolRows;
};

// ---- the nine functions ----------------------------------------------------------

ToolComparison compareTools(const SetupSheetData& original, const SetupSheetData& optimized,
                            const CostOverrideMap& costsOriginal, const CostOverrideMap& costsOptimized);

std::vector<ChangeLogEntry> buildChangeLog(const std::vector<ToolDiff>& diffs);

TimeBreakdown timeBreakdown(double cutting, double rapid, double toolChange, double dwell, double total);

EnergyEstimate energyEstimate(double powerKw, double origMinutes, double optMinutes, double quantity);

BreakEven breakEven(double origMinutes, double optMinutes, double hourlyRate, std::optional<double> origTooling,
                    std::optional<double> optTooling);

std::optional<BatchComparison> compareBatch(const ToolComparison& comparison, double quantity);

ProgramCostSummary programCostSummary(const SetupSheetData& data, const CostOverrideMap& costs);

std::optional<ProgramBatch> programBatch(const ProgramCostSummary& summary, double quantity);

// ---- helpers ---------------------------------------------------------------------

// Inserts a batch of `quantity` parts uses, or none when the count is unknown.
std::optional<double> insertsNeeded(const std::optional<ToolCost>& cost, std::optional<double> estTimeMinutes,
                                    double quantity);

struct RangeChange {
  std::string dir;  // "increased", "reduced", "unchanged"
  std::string pct;  // " (+11%)", " (min +11%, max +44%)" or ""
};
RangeChange describeChange(double origMin, double origMax, double optMin, double optMax);

// "—", "180" or "200–260".
std::string formatRange(const std::optional<ValueRange>& range);

// Two ranges equal when both are absent or both bounds match.
bool sameRange(const std::optional<ValueRange>& a, const std::optional<ValueRange>& b);

// ---- JSON, fields in the records' order -------------------------------------------

base::Json toolCostToJson(const ToolCost& c);
base::Json toolDiffToJson(const ToolDiff& d);
base::Json toolComparisonToJson(const ToolComparison& c);
base::Json changeLogToJson(const std::vector<ChangeLogEntry>& log);
base::Json timeBreakdownToJson(const TimeBreakdown& b);
base::Json energyEstimateToJson(const EnergyEstimate& e);
base::Json breakEvenToJson(const BreakEven& b);
base::Json batchComparisonToJson(const std::optional<BatchComparison>& b);
base::Json programCostSummaryToJson(const ProgramCostSummary& s);
base::Json programBatchToJson(const std::optional<ProgramBatch>& b);

// Readers for records the documents send back; missing fields keep their
// defaults, a field of the wrong type throws std::invalid_argument.
SetupSheetData setupSheetDataFromJson(const base::Json& j);
ToolCost toolCostFromJson(const base::Json& j);
ToolDiff toolDiffFromJson(const base::Json& j);
ToolComparison toolComparisonFromJson(const base::Json& j);
ProgramCostSummary programCostSummaryFromJson(const base::Json& j);
std::vector<ChangeLogEntry> changeLogFromJson(const base::Json& j);
TimeBreakdown timeBreakdownFromJson(const base::Json& j);
EnergyEstimate energyEstimateFromJson(const base::Json& j);
BreakEven breakEvenFromJson(const base::Json& j);
BatchComparison batchComparisonFromJson(const base::Json& j);
ProgramBatch programBatchFromJson(const base::Json& j);

}  // namespace velquor::reports
