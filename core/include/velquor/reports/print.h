// The printouts of the optimise report and the cost analysis report: whole,
// self-contained HTML documents with light print styles and plain tables.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/reports/cost_model.h"

namespace velquor::reports {

// "&", "<", ">" and the double quote escaped; what XML 1.0 cannot hold dropped.
std::string printText(std::string_view text);

struct OptimizePrintInput {
  std::string programName;
  ToolComparison comparison;
  std::optional<BatchComparison> batch;  // with a quantity above 0
  std::string quantityText;           // the quantity as the page's locale groups it
  std::vector<ChangeLogEntry> changeLog;
  TimeBreakdown breakdownOrig;
  TimeBreakdown breakdownOpt;
  EnergyEstimate energy;
  BreakEven breakEven;
  bool showChangeLog = false;
  bool showChart = false;
  bool showEnergy = false;
  bool showBreakEven = false;
  double powerKw = 5;
  double hourlyRate = 60;
  double quantity = 0;
  bool landscape = true;
};

struct CostPrintInput {
  std::string programName;
  ProgramCostSummary summary;
  std::optional<ProgramBatch> batch;
  std::string quantityText;  // grouped by the page's locale
  TimeBreakdown breakdown;
  EnergyEstimate energy;  // the original side is shown
  bool showChart = false;
  bool showEnergy = false;
  double powerKw = 5;
  double quantity = 0;  // the energy line writes it plainly
  bool landscape = true;
};

std::string optimizeReportPrintHtml(const OptimizePrintInput& in);
std::string costReportPrintHtml(const CostPrintInput& in);

// The page's records: {programName, comparison, batch, quantity, quantityText,
// changeLog, breakdowns {orig, opt}, energy, breakEven,
// sections {changelog, chart, energy, breakeven}, powerKw, hourlyRate,
// landscape} and {programName, summary, batch, quantity, quantityText,
// breakdown, energy, sections {chart, energy}, powerKw, landscape}.
OptimizePrintInput optimizePrintInputFromJson(const base::Json& j);
CostPrintInput costPrintInputFromJson(const base::Json& j);

}  // namespace velquor::reports
