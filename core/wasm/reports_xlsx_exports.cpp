// Exports of the optimise report's workbook and of both report printouts.
#include "registry.h"
#include "velquor/reports/print.h"
#include "velquor/reports/xlsx.h"

namespace velquor::wasm {
namespace {

// The whole argument array goes on, not arg(a, 0) as in the printouts below, so
// buildOptimizeReportXlsx picks out its own arguments by position.
Json buildOptimizeReportXlsxExport(const Json& a) { return reports::buildOptimizeReportXlsx(a); }
Json optimizeReportPrintHtmlExport(const Json& a) {
  // The input is parsed in full before printing begins, so a record the parser throws on gives an
  // error reply.
  return reports::optimizeReportPrintHtml(reports::optimizePrintInputFromJson(arg(a, 0)));
}
Json costReportPrintHtmlExport(const Json& a) {
  return reports::costReportPrintHtml(reports::costPrintInputFromJson(arg(a, 0)));
}

}  // namespace

VQ_EXPORT("buildOptimizeReportXlsx", buildOptimizeReportXlsxExport);
VQ_EXPORT("optimizeReportPrintHtml", optimizeReportPrintHtmlExport);
VQ_EXPORT("costReportPrintHtml", costReportPrintHtmlExport);

}  // namespace velquor::wasm
