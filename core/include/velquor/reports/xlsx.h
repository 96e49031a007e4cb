// The optimise report's workbook: a stored ZIP archive of SpreadsheetML parts
// with the two programs' tool sheets and a comparison sheet, plus the pieces it
// is made of (CRC-32, archive records, Base64, cell references, XML text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/reports/cost_model.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::reports {

// ---- the container ----------------------------------------------------------

// The ZIP checksum (reflected 0xEDB88320, start 0xFFFFFFFF, final complement).
std::uint32_t zipCrc32(std::string_view data);

struct ZipEntry {
  std::string name;  // UTF-8
  std::string data;
};
// Stored entries only: zero times and dates, no extra fields, no data
// descriptors, no comments; local records, then the central directory, then
// the end record.
std::string storedZip(const std::vector<ZipEntry>& entries);

// Standard Base64 with padding.
std::string base64Encode(std::string_view bytes);

// ---- cells and texts ----------------------------------------------------------

// 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string columnLetters(int index);
// Column index 0-based, row 1-based: (0, 1) "A1".
std::string cellRef(int column, int row);
// Escapes & < > and the double quote, and drops what XML 1.0 cannot hold
// (C0 controls but TAB, LF, CR; U+FFFE, U+FFFF).
std::string xmlText(std::string_view text);
// Only the characters XML 1.0 cannot hold removed (no escaping).
std::string dropXmlForbidden(std::string_view text);

// Every character other than A-Z a-z 0-9 _ - becomes "_" (counted in UTF-16
// units, as the page counts them), then "_optimize_report.xlsx".
std::string optimizeReportFileName(std::string_view name);

// ---- the parts ------------------------------------------------------------------

std::string packageRelsXml();
std::string workbookRelsXml();
std::string workbookXml();
std::string contentTypesXml();
std::string stylesXml();

// One program's tool sheet; `totalLabel` is the text beside 'TOTAL'.
std::string toolSheetXml(const std::vector<setupsheet::ToolEntry>& tools, const setupsheet::CostOverrideMap& costs,
                         std::string_view totalLabel);

// ---- the workbook ----------------------------------------------------------------

struct OptimizeReportXlsxInput {
  std::string name;  // "program" when the original has none
  std::vector<setupsheet::ToolEntry> originalTools;
  std::vector<setupsheet::ToolEntry> optimizedTools;
  setupsheet::CostOverrideMap originalCosts;
  setupsheet::CostOverrideMap optimizedCosts;
  ToolComparison comparison;
  double quantity = 0;  // the cell B1 the batch formulas read
  std::optional<std::vector<ChangeLogEntry>> changeLog;
  std::optional<TimeBreakdown> breakdownOrig;  // both or neither
  std::optional<TimeBreakdown> breakdownOpt;
  std::optional<EnergyEstimate> energy;
  std::optional<BreakEven> breakEven;
};

std::string comparisonSheetXml(const OptimizeReportXlsxInput& in);
// The archive's bytes, entries in their fixed order ([Content_Types].xml last).
std::string optimizeReportXlsx(const OptimizeReportXlsxInput& in);

// The page's twelve inputs in order: name, original tools, optimised tools,
// original and optimised cost inputs, comparison, quantity (default 0),
// default folder, then the optional change log, breakdowns {orig, opt},
// energy estimate and break-even result (null or missing: left out).
OptimizeReportXlsxInput optimizeReportXlsxInputFromJson(const base::Json& args);
// {fileName, contentBase64} of those inputs.
base::Json buildOptimizeReportXlsx(const base::Json& args);

}  // namespace velquor::reports
