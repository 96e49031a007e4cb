// Value texts of the setup sheet's cells, the print page rule and the
// header date.
#include <cmath>

#include "velquor/base/jsnum.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/setup-sheet/outputs.h"
#include "velquor/setup-sheet/tool_cost.h"

namespace velquor::setupsheet {

using base::Json;
using base::isAsciiDigit;
using base::jsNumberToString;
using base::jsToFixed;

using velquor::sync::formatMinutes;

namespace {
constexpr std::string_view kDash = "—";
}

std::string printPageCss(bool landscape) {
  return landscape ? "@page{size:A4 landscape;margin:8mm 10mm}" : "@page{size:A4 portrait;margin:10mm 12mm}";
}

// Whole numbers are written without decimals and others with one: 12 stays "12" and 12.34 becomes
// "12.3".
std::string formatSheetNumber(double v) {
  if (std::isfinite(v) && std::trunc(v) == v) return jsNumberToString(v);
  return jsToFixed(v, 1);
}

std::string formatValueRange(const ValueRange& r) {
  // The program's own numbers keep every digit: a feed of 0.25 is not 0.3.
  if (r.min == r.max) return jsNumberToString(r.min);
  return jsNumberToString(r.min) + " – " + jsNumberToString(r.max);
}

// A range with either end absent shows as a dash, never as a half-open range.
std::string formatExtents(const std::optional<double>& lo, const std::optional<double>& hi) {
  if (!lo || !hi) return std::string(kDash);
  if (*lo == *hi) return formatSheetNumber(*lo);
  return formatSheetNumber(*lo) + " – " + formatSheetNumber(*hi);
}

std::string formatSheetDate(std::string_view s) {
  // Read as a calendar date from its three numbers: no clock and no time zone
  // can move it by a day.
  const auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t k = from; k < from + n; ++k)
      if (!isAsciiDigit(s[k])) return false;
    return true;
  };
  // The length test must come first: it keeps the fixed positions read here, in digits and in the
  // sums below inside the text. Anything not shaped like 2024-02-29 is handed back unchanged.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits(0, 4) || !digits(5, 2) || !digits(8, 2)) {
    return std::string(s);
  }
  const int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  const int m = (s[5] - '0') * 10 + (s[6] - '0');
  const int d = (s[8] - '0') * 10 + (s[9] - '0');
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked before it indexes kDays, and February gains a day in leap years. So
  // 2024-02-29 becomes "29. 2. 2024", while 2023-02-29 is returned as it came.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::string(s);
  return std::to_string(d) + ". " + std::to_string(m) + ". " + std::to_string(y);
}

// Speeds and feeds that were not seen keep the default text of RowTexts, while the other absent
// values get a dash.
RowTexts rowTexts(const ToolEntry& t, const CostOverride& cost) {
  RowTexts r;
  if (t.speedG97) r.speedRpm = formatValueRange(*t.speedG97);
  if (t.speedG96) r.speedVc = formatValueRange(*t.speedG96);
  if (t.feedG99) r.feedRev = formatValueRange(*t.feedG99);
  if (t.feedG98) r.feedMin = formatValueRange(*t.feedG98);
  r.maxRpm = t.g50S ? jsNumberToString(*t.g50S) : std::string(kDash);
  r.xRange = formatExtents(t.rangeMinX, t.rangeMaxX);
  r.zRange = formatExtents(t.rangeMinZ, t.rangeMaxZ);
  r.spindleDir = t.spindleDir ? *t.spindleDir : std::string(kDash);
  r.estTime = t.estTimeMinutes ? formatMinutes(*t.estTimeMinutes) : std::string(kDash);
  // The cost inputs are shown as entered, but the cost itself goes through the checks of
  // toolCostPerPart. A negative edge count is therefore printed in its own cell while the cost
  // cell shows a dash.
  r.numEdges = cost.numEdges ? jsNumberToString(*cost.numEdges) : std::string(kDash);
  r.costPerInsert = cost.costPerInsert ? jsNumberToString(*cost.costPerInsert) : std::string(kDash);
  // An unset unit compares unequal to Minutes and reads as parts, the same default that
  // toolCostPerPart computes with.
  r.toolLife = cost.toolLifePerEdge
                   ? jsNumberToString(*cost.toolLifePerEdge) +
                         (cost.toolLifeUnit == ToolLifeUnit::Minutes ? " minutes" : " parts")
                   : std::string(kDash);
  const ToolCost c = toolCostPerPart(cost, t);
  // Four decimals, because the cost of a single part can be a small fraction: 0.03 is shown as
  // "0.0300".
  r.costPerPart = c.costPerPart && std::isfinite(*c.costPerPart) ? jsToFixed(*c.costPerPart, 4) : std::string(kDash);
  return r;
}

Json rowTextsToJson(const RowTexts& r) {
  Json j = Json::object();
  j["speedRpm"] = r.speedRpm;
  j["speedVc"] = r.speedVc;
  j["feedRev"] = r.feedRev;
  j["feedMin"] = r.feedMin;
  j["maxRpm"] = r.maxRpm;
  j["xRange"] = r.xRange;
  j["zRange"] = r.zRange;
  j["spindleDir"] = r.spindleDir;
  j["estTime"] = r.estTime;
  j["numEdges"] = r.numEdges;
  j["costPerInsert"] = r.costPerInsert;
  j["toolLife"] = r.toolLife;
  j["costPerPart"] = r.costPerPart;
  return j;
}

// An empty program name is replaced by a fixed word, giving "setup-sheet-program.xls". Any other
// name goes in unchanged, so characters a file name cannot hold are the caller's concern.
std::string setupSheetXlsName(std::string_view program) {
  return "setup-sheet-" + std::string(program.empty() ? std::string_view("program") : program) + ".xls";
}

}  // namespace velquor::setupsheet
