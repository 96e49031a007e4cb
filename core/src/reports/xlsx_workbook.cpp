// The comparison sheet and the archive of the optimise report's workbook.
#include <cmath>
#include <string>

#include "reports/xlsx_cells.h"
#include "velquor/base/jsnum.h"
#include "velquor/reports/xlsx.h"

namespace velquor::reports {

using base::Json;
using base::jsToFixed;

using namespace xlsx;

namespace {

// A saving compared at the four decimals its cells show: a float residue of
// a difference is a zero, neither green nor red.
std::string savingFormula(const std::string& a, const std::string& b) { return "ROUND(" + a + "-" + b + ",4)"; }
// The same zero rule as savingFormula for savings written as plain numbers. Anything nearer zero
// than 0.00005 would show as 0.0000, so 0.00003 becomes 0 while -0.3 passes through with its sign.
double shownSaving(double v) { return std::fabs(v) < 0.00005 ? 0 : v; }

// `n` is the row number as text: "4" gives a formula over B4 and C4, so B4 = 10 and C4 = 8 show
// 20. The B > 0 test leaves the cell blank instead of dividing by zero.
std::string pctFormula(const std::string& n) {
  return "IF(B" + n + ">0,(B" + n + "-C" + n + ")/B" + n + "*100,\"\")";
}

// Appends one finished row to `rows`. The caller picks the row number and must keep the numbers
// rising, because rows are joined in call order.
void headerRow(std::string& rows, int r, std::initializer_list<const char*> heads, bool tall) {
  RowWriter w(r);
  for (const char* h : heads) w.text(h, kHeader);
  rows += w.xml(tall);
}

void titleRow(std::string& rows, int r, std::string_view title) {
  RowWriter w(r);
  w.text(title, kTitle);
  rows += w.xml();
}

}  // namespace

// Builds the sheet from top to bottom. Rows 1 to 7 have fixed numbers because their formulas name
// cells such as B4 and $B$1 literally, so inserting a row there means changing those formulas too.
// From row 10 on, `r` carries the position.
std::string comparisonSheetXml(const OptimizeReportXlsxInput& in) {
  const ToolComparison& c = in.comparison;
  std::string rows;
  {
    RowWriter w(1);
    w.text("Quantity to produce", kTitle);
    // This cell is B1, which the batch times in row 6 multiply by.
    w.number(in.quantity, kNumber);
    rows += w.xml();
  }
  headerRow(rows, 3, {"Metric", "Original", "Optimized", "Saved (+ = better)", "Saved %"}, true);
  {
    RowWriter w(4);
    w.text("Cycle Time (min)", kText);
    w.number(c.origTotalTimeMins, kNumber);
    w.number(c.optTotalTimeMins, kNumber);
    w.formula(savingFormula("B4", "C4"), kSaving);
    w.formula(pctFormula("4"), kPercent);
    rows += w.xml();
  }
  {
    RowWriter w(5);
    w.text("Cost per Part", kText);
    w.numberOrDash(c.origTotalCostPerPart, kMoney);
    w.numberOrDash(c.optTotalCostPerPart, kMoney);
    // An unknown cost is written as a dash, and a subtraction over that text would show an error
    // in the cell, so the formulas are written only when both costs are known.
    if (c.origTotalCostPerPart && c.optTotalCostPerPart) {
      w.formula(savingFormula("B5", "C5"), kSaving);
      w.formula(pctFormula("5"), kPercent);
    } else {
      w.empty();
      w.empty();
    }
    rows += w.xml();
  }
  {
    RowWriter w(6);
    w.text("Batch Cycle Time (min)", kText);
    // Written as formulas so that editing the quantity in B1 recalculates the batch: 2.5 min per
    // part and a quantity of 100 give 250.
    w.formula("B4*$B$1", kNumber);
    w.formula("C4*$B$1", kNumber);
    w.formula(savingFormula("B6", "C6"), kSaving);
    w.formula(pctFormula("6"), kPercent);
    rows += w.xml();
  }
  {
    RowWriter w(7);
    w.text("Batch Tooling Cost", kText);
    // Adds up column R of the two tool sheets from row 2 on. The sheet names and the column must
    // match what workbookXml and toolSheetXml write, or the totals break.
    w.formula("SUM(Original!R2:R9999)", kMoney);
    w.formula("SUM(Optimized!R2:R9999)", kMoney);
    w.formula(savingFormula("B7", "C7"), kSaving);
    w.formula(pctFormula("7"), kPercent);
    rows += w.xml();
  }
  headerRow(rows, 9,
            {"Tool", "Orig Time (min)", "Opt Time (min)", "Time Saved (min)", "Orig Cost/Part", "Opt Cost/Part",
             "Cost Saved/Part", "Status"},
            true);
  // In this loop `r` is the next free row; in the sections below it is the last row used, hence
  // their ++r before each write. Three tools fill rows 10 to 12 and leave r at 13, so the next
  // title lands on row 14 with row 13 blank.
  int r = 10;
  for (const ToolDiff& d : c.toolDiffs) {
    // Taken before r++ so that the formulas point at the row being written.
    const std::string n = std::to_string(r);
    RowWriter w(r++);
    w.text(d.toolCode, kText);
    const std::optional<double> ot = origTime(d), pt = optTime(d);
    const std::optional<double> oc = origCostPerPart(d), pc = optCostPerPart(d);
    w.numberOrDash(ot, kNumber);
    w.numberOrDash(pt, kNumber);
    // A tool with a time on one side only has no difference to show, so the cell gets a dash in
    // the text style.
    if (ot && pt) {
      w.formula(savingFormula("B" + n, "C" + n), kSaving);
    } else {
      w.text("—", kText);
    }
    w.numberOrDash(oc, kMoney);
    w.numberOrDash(pc, kMoney);
    if (oc && pc) {
      w.formula(savingFormula("E" + n, "F" + n), kSaving);
    } else {
      w.text("—", kText);
    }
    w.text(diffStatus(d), kText);
    rows += w.xml();
  }

  if (in.changeLog && !in.changeLog->empty()) {
    titleRow(rows, ++r, "TEXT CHANGELOG");
    headerRow(rows, ++r, {"Tool", "Changes"}, false);
    for (const ChangeLogEntry& e : *in.changeLog) {
      std::string joined;
      // Puts the separator before each line but the first: two lines "a" and "b" become "a; b" in
      // one cell.
      for (std::size_t i = 0; i < e.lines.size(); ++i) joined += (i ? "; " : "") + e.lines[i];
      RowWriter w(++r);
      w.text(e.toolCode, kText);
      w.text(joined, kText);
      rows += w.xml();
    }
    // Leaves one blank row before whichever section comes next; the sections are optional, so each
    // closes its own gap.
    ++r;
  }

  if (in.breakdownOrig && in.breakdownOpt) {
    titleRow(rows, ++r, "CYCLE TIME BREAKDOWN (minutes)");
    headerRow(rows, ++r, {"Category", "Original (min)", "Optimized (min)", "Saved (min)"}, false);
    const TimeBreakdown& o = *in.breakdownOrig;
    const TimeBreakdown& p = *in.breakdownOpt;
    // One table drives all five rows. The style applies to the label alone, which sets TOTAL
    // apart; the figures use kNumber throughout.
    const struct {
      const char* label;
      double orig, opt;
      int style;
    } lines[] = {{"Cutting (G1/G2/G3)", o.cutting, p.cutting, kText},
                 {"Rapid / G0", o.rapid, p.rapid, kText},
                 {"Tool Change", o.toolChange, p.toolChange, kText},
                 {"Other / Dwell", o.other, p.other, kText},
                 {"TOTAL", o.total, p.total, kTotal}};
    for (const auto& l : lines) {
      // `r` moves first, so the formula text and the RowWriter agree on the row.
      const std::string n = std::to_string(++r);
      RowWriter w(r);
      w.text(l.label, l.style);
      w.number(l.orig, kNumber);
      w.number(l.opt, kNumber);
      w.formula(savingFormula("B" + n, "C" + n), kSaving);
      rows += w.xml();
    }
    ++r;
  }

  if (in.energy) {
    const EnergyEstimate& e = *in.energy;
    titleRow(rows, ++r, "ENERGY SAVINGS ESTIMATE (rough estimate — average power draw assumed)");
    headerRow(rows, ++r, {"Metric", "Original", "Optimized", "Saved"}, false);
    // Here the saving arrives already computed and is written as a value, so shownSaving does the
    // rounding to zero that ROUND does in the formulas. The lambda advances the shared `r` and
    // appends to `rows`.
    const auto line = [&](std::string_view label, double a, double b, double saved) {
      RowWriter w(++r);
      w.text(label, kText);
      w.number(a, kNumber);
      w.number(b, kNumber);
      w.number(shownSaving(saved), kSaving);
      rows += w.xml();
    };
    line("Machine power (kW)", e.powerKw, e.powerKw, 0);
    line("Energy per part (kWh)", e.origPerPartKwh, e.optPerPartKwh, e.savedPerPartKwh);
    // The batch line needs both batch figures; a missing saving alone is shown as 0.
    if (e.origBatchKwh && e.optBatchKwh) {
      line("Energy for batch (kWh)", *e.origBatchKwh, *e.optBatchKwh, e.savedBatchKwh.value_or(0));
    }
    ++r;
  }

  if (in.breakEven && in.breakEven->breakEvenCase != BreakEvenCase::NoData) {
    const BreakEven& b = *in.breakEven;
    titleRow(rows, ++r, "BREAK-EVEN ANALYSIS");
    headerRow(rows, ++r, {"Metric", "Original", "Optimized", "Saved"}, false);
    {
      RowWriter w(++r);
      w.text("Machine hourly rate: " + jsToFixed(b.hourlyRate, 2) + " €/hr", kText);
      // Fills columns B to D with styled empty cells, so the row is as wide as the four-column
      // header above it.
      for (int i = 0; i < 3; ++i) w.text("", kText);
      rows += w.xml();
    }
    {
      RowWriter w(++r);
      w.text("Total cost/part (tooling + machine)", kText);
      w.numberOrDash(b.origTotalCostPerPart, kMoney);
      w.numberOrDash(b.optTotalCostPerPart, kMoney);
      // Rounds the saving only when there is one; an unknown saving stays a dash and does not turn
      // into 0.
      w.numberOrDash(b.savedPerPart ? std::optional(shownSaving(*b.savedPerPart)) : std::nullopt, kSaving);
      rows += w.xml();
    }
    {
      RowWriter w(++r);
      w.text(b.message, kText);
      rows += w.xml();
    }
  }

  // Column A is wide for the labels; columns B to H share one width, H being the last column of
  // the tool table.
  return sheetXml("", colXml(1, 1, "40") + colXml(2, 8, "18"), rows);
}

// The first two sheets are the ones that the batch tooling formulas of the third read, so the
// workbook needs all three together.
std::string optimizeReportXlsx(const OptimizeReportXlsxInput& in) {
  return storedZip({
      {"_rels/.rels", packageRelsXml()},
      {"xl/_rels/workbook.xml.rels", workbookRelsXml()},
      {"xl/styles.xml", stylesXml()},
      {"xl/workbook.xml", workbookXml()},
      {"xl/worksheets/sheet1.xml", toolSheetXml(in.originalTools, in.originalCosts, in.name + " (Original)")},
      {"xl/worksheets/sheet2.xml", toolSheetXml(in.optimizedTools, in.optimizedCosts, in.name + " (Optimized)")},
      {"xl/worksheets/sheet3.xml", comparisonSheetXml(in)},
      {"[Content_Types].xml", contentTypesXml()},
  });
}

}  // namespace velquor::reports

namespace velquor::reports {
namespace {

// Yields a shared null for a missing position or when `args` is not an array, so callers can test
// the type without a bounds check. The result refers into `args` and must not outlive it.
const Json& nth(const Json& args, std::size_t i) {
  static const Json kNull;
  return args.is_array() && i < args.size() ? args[i] : kNull;
}

std::vector<setupsheet::ToolEntry> toolsFromJson(const Json& j) {
  std::vector<setupsheet::ToolEntry> out;
  if (j.is_array()) {
    for (const Json& t : j) out.push_back(setupsheet::toolEntryFromJson(t));
  }
  return out;
}

setupsheet::CostOverrideMap costsFromJson(const Json& j) {
  return j.is_object() ? setupsheet::costOverrideMapFromJson(j) : setupsheet::CostOverrideMap{};
}

}  // namespace

// Reads the arguments by position, so the order is part of the interface; position 7 is not read.
// A value of the wrong type counts as missing: the name falls back to "program", the quantity to
// 0, and optional sections stay unset and are left out of the sheet.
OptimizeReportXlsxInput optimizeReportXlsxInputFromJson(const Json& args) {
  OptimizeReportXlsxInput in;
  in.name = nth(args, 0).is_string() ? nth(args, 0).get<std::string>() : "program";
  in.originalTools = toolsFromJson(nth(args, 1));
  in.optimizedTools = toolsFromJson(nth(args, 2));
  in.originalCosts = costsFromJson(nth(args, 3));
  in.optimizedCosts = costsFromJson(nth(args, 4));
  if (nth(args, 5).is_object()) in.comparison = toolComparisonFromJson(nth(args, 5));
  in.quantity = nth(args, 6).is_number() ? nth(args, 6).get<double>() : 0;
  if (nth(args, 8).is_array()) in.changeLog = changeLogFromJson(nth(args, 8));
  if (const Json& b = nth(args, 9); b.is_object()) {
    // A missing side becomes a default TimeBreakdown. Both sides are therefore set whenever
    // position 9 is an object, which is what the breakdown section of the sheet asks for.
    const auto side = [&](const char* key) {
      return b.contains(key) && b[key].is_object() ? timeBreakdownFromJson(b[key]) : TimeBreakdown{};
    };
    in.breakdownOrig = side("orig");
    in.breakdownOpt = side("opt");
  }
  if (nth(args, 10).is_object()) in.energy = energyEstimateFromJson(nth(args, 10));
  if (nth(args, 11).is_object()) in.breakEven = breakEvenFromJson(nth(args, 11));
  return in;
}

// The archive is binary and a JSON string holds text, so the bytes travel as Base64.
Json buildOptimizeReportXlsx(const Json& args) {
  const OptimizeReportXlsxInput in = optimizeReportXlsxInputFromJson(args);
  Json out = Json::object();
  out["fileName"] = optimizeReportFileName(in.name);
  out["contentBase64"] = base64Encode(optimizeReportXlsx(in));
  return out;
}

}  // namespace velquor::reports
