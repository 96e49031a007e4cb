// Exports of the optimise report's workbook.
#include "registry.h"
#include "velquor/reports/xlsx.h"

namespace velquor::wasm {
namespace {

Json buildOptimizeReportXlsxExport(const Json& a) { return reports::buildOptimizeReportXlsx(a); }

}  // namespace

VQ_EXPORT("buildOptimizeReportXlsx", buildOptimizeReportXlsxExport);

}  // namespace velquor::wasm
