// The figures the workbook and the printouts read, as the reports hand them
// over: the comparison, batch, change log, breakdown, energy and break-even
// records of the cost model and the single program's cost summary. Only the
// fields the documents show are kept; the readers take the model's JSON
// records (missing or null fields stay unknown).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velquor/base/json.h"

namespace velquor::reports {

struct DiffFigures {
  std::string toolCode;
  bool inOriginal = true;
  bool inOptimized = true;
  bool hasParamChange = false;
  std::optional<double> origTime;  // the sides' estimates
  std::optional<double> optTime;
  std::optional<double> origCostPerPart;
  std::optional<double> optCostPerPart;
  std::optional<double> timeChangedMin;
  std::optional<double> costChangedPerPart;
};
// "Added", "Removed", "Changed" or "Same".
std::string diffStatus(const DiffFigures& d);

struct ComparisonFigures {
  std::vector<DiffFigures> toolDiffs;
  double origTotalTimeMins = 0;
  double optTotalTimeMins = 0;
  double timeSavedMins = 0;
  std::optional<double> timeSavedPct;
  std::optional<double> origTotalCostPerPart;
  std::optional<double> optTotalCostPerPart;
  std::optional<double> costSavedPerPart;
  std::optional<double> costSavedPct;
};

struct ChangeLogFigures {
  std::string toolCode;
  std::vector<std::string> lines;
};

struct BreakdownFigures {
  double cutting = 0;
  double rapid = 0;
  double toolChange = 0;
  double other = 0;
  double total = 0;
};

struct EnergyFigures {
  double powerKw = 0;
  double origPerPartKwh = 0;
  double optPerPartKwh = 0;
  double savedPerPartKwh = 0;
  std::optional<double> savedPct;
  std::optional<double> origBatchKwh;
  std::optional<double> optBatchKwh;
  std::optional<double> savedBatchKwh;
};

struct BreakEvenFigures {
  std::string caseName;  // "no-data", "same-cost", "cheaper-immediately", "never-breaks-even"
  std::optional<double> origTotalCostPerPart;
  std::optional<double> optTotalCostPerPart;
  std::optional<double> savedPerPart;
  double hourlyRate = 0;
  std::string message;
};

struct BatchRowFigures {
  std::string toolCode;
  std::optional<double> origInsertsNeeded;
  std::optional<double> optInsertsNeeded;
  std::optional<double> origBatchCost;
  std::optional<double> optBatchCost;
};
struct BatchFigures {
  double quantity = 0;
  double origBatchTimeMins = 0;
  double optBatchTimeMins = 0;
  double batchTimeSavedMins = 0;
  std::optional<double> origBatchCost;
  std::optional<double> optBatchCost;
  std::optional<double> batchCostSaved;
  std::vector<BatchRowFigures> toolRows;
};

struct ProgramToolFigures {
  std::string toolCode;
  std::optional<double> estTimeMinutes;
  std::optional<double> costPerPart;
};
struct ProgramSummaryFigures {
  std::string programName;
  std::vector<ProgramToolFigures> toolRows;
  double totalTimeMins = 0;
  std::optional<double> totalCostPerPart;
};
struct ProgramBatchRowFigures {
  std::string toolCode;
  std::optional<double> insertsNeeded;
  std::optional<double> batchCost;
};
struct ProgramBatchFigures {
  double quantity = 0;
  double batchTimeMins = 0;
  std::optional<double> batchCost;
  std::vector<ProgramBatchRowFigures> toolRows;
};

// Readers of the model's records ({toolDiffs, origTotalTimeMins, ...} and so
// on). A value that is not an object reads as an empty record.
ComparisonFigures comparisonFiguresFromJson(const Json& j);
std::vector<ChangeLogFigures> changeLogFiguresFromJson(const Json& j);
BreakdownFigures breakdownFiguresFromJson(const Json& j);
EnergyFigures energyFiguresFromJson(const Json& j);
BreakEvenFigures breakEvenFiguresFromJson(const Json& j);
BatchFigures batchFiguresFromJson(const Json& j);
ProgramSummaryFigures programSummaryFiguresFromJson(const Json& j);
ProgramBatchFigures programBatchFiguresFromJson(const Json& j);

}  // namespace velquor::reports
