// The two report printouts.
#include <cmath>
#include <string>

#include "velquor/base/jsnum.h"
#include "velquor/base/json_read.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/reports/print.h"
#include "velquor/reports/xlsx.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::reports {

using base::Json;
using base::jsNumberToString;
using base::jsToFixed;
using base::jsonFlagOr;
using base::jsonMember;
using base::jsonNumberOr;
using base::jsonTextOr;

namespace {

using velquor::sync::formatMinutes;

constexpr const char* kRules =
    "*{box-sizing:border-box}"
    "body{font-family:Arial,sans-serif;font-size:11px;color:#111;margin:18px 22px;line-height:1.4}"
    "h2{margin:0 0 10px;font-size:15px}"
    "h3{font-size:10px;margin:14px 0 5px;text-transform:uppercase;letter-spacing:.05em;color:#555}"
    "table{width:100%;border-collapse:collapse;font-size:10px;margin-bottom:8px}"
    "th,td{border:1px solid #ddd;padding:3px 5px;text-align:left}"
    "th{background:#f0f0f0;font-size:9px;text-transform:uppercase;font-weight:600}";

constexpr const char* kGreen = "#16a34a";
constexpr const char* kRed = "#dc2626";

// Opens the document and leaves the body open; each report appends its sections and the closing
// tags. The title goes in without escaping, which suits the fixed titles passed here. The page
// rules come last in the style block.
std::string head(std::string_view title, bool lists, bool landscape) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) + "</title><style>" +
         kRules + (lists ? "ul{margin:4px 0 8px}" : "") + setupsheet::printPageCss(landscape) +
         "</style></head><body>";
}

// Figures are compared at the precision they are printed: a float residue of
// a difference is a zero, with no sign, no arrow and no colour.
std::string fixed(double v, int digits) {
  // Strips the sign when only zeros and the point follow it: -0.00001 at four digits gives
  // "-0.0000" and becomes "0.0000", while "-0.5" keeps its sign because of the 5.
  std::string t = jsToFixed(v, digits);
  if (t.size() > 1 && t[0] == '-' && t.find_first_not_of("0.", 1) == std::string::npos) t.erase(0, 1);
  return t;
}
// Compares the printed forms, so whatever would print like zero minutes becomes exactly 0. That
// lets coloured test for zero with a plain ==.
double shownMinutes(double v) { return formatMinutes(std::fabs(v)) == formatMinutes(0) ? 0 : v; }

// An unknown amount prints as a dash, so it cannot be mistaken for a cost of 0.0000.
std::string money(const std::optional<double>& v) { return v ? fixed(*v, 4) : "—"; }
// The plus is decided on the printed text as well as on the value: 0.25 gives "+0.2500", but
// 0.00001 gives "0.0000" without a sign. A negative amount brings its own minus.
std::string signedMoney(const std::optional<double>& v) {
  if (!v) return "—";
  const std::string t = fixed(*v, 4);
  return (*v > 0 && t != fixed(0, 4) ? "+" : "") + t;
}
std::string pct(const std::optional<double>& v) { return v ? fixed(*v, 1) + "%" : "—"; }
std::string count(const std::optional<double>& v) { return v ? jsNumberToString(*v) : "—"; }
std::string minutesOrDash(const std::optional<double>& v) { return v ? formatMinutes(*v) : "—"; }

// The content is inserted as it stands, because some callers pass markup such as a <b> element.
// Text from a record must go through printText first.
std::string td(std::string_view v) { return "<td>" + std::string(v) + "</td>"; }
// Green for a saving, red for a loss, plain for none.
std::string coloured(double saved, std::string_view v) {
  // The exact comparison relies on the caller having passed the value through shownMinutes; a raw
  // float residue would be coloured.
  if (saved == 0) return td(v);
  return std::string("<td style=\"color:") + (saved > 0 ? kGreen : kRed) + "\">" + std::string(v) + "</td>";
}

// The body must already consist of finished rows. Nothing checks that their cells match the number
// of headings, so both have to be changed together.
std::string table(std::initializer_list<const char*> heads, const std::string& body) {
  std::string o = "<table><thead><tr>";
  for (const char* h : heads) o += std::string("<th>") + h + "</th>";
  return o + "</tr></thead><tbody>" + body + "</tbody></table>";
}

// Cells go through td unescaped, so the same rule about printText holds here.
std::string row(std::initializer_list<std::string> cells, bool bold = false) {
  std::string o = bold ? "<tr style=\"font-weight:bold\">" : "<tr>";
  for (const std::string& c : cells) o += td(c);
  return o + "</tr>";
}

std::string h3(std::string_view t) { return "<h3>" + std::string(t) + "</h3>"; }

}  // namespace

std::string printText(std::string_view text) { return xmlText(text); }

// Builds the page from top to bottom in one string. The summary and the tool table always appear,
// the batch when there is one, and the rest by their flags. Figures come ready from the input;
// only the savings in the time breakdown are calculated here.
std::string optimizeReportPrintHtml(const OptimizePrintInput& in) {
  const ToolComparison& c = in.comparison;
  std::string o = head("Optimize Report", true, in.landscape);
  o += "<h2 style=\"margin:0 0 12px;font-size:14px\">Optimize Report — " +
       printText(in.programName.empty() ? "Program" : in.programName) + "</h2>";

  o += h3("Summary");
  {
    // Taken once, so that the arrow, the colour and the printed figure all follow the same value.
    const double saved = shownMinutes(c.timeSavedMins);
    std::string body = "<tr>" + td("Cycle Time") + td(formatMinutes(c.origTotalTimeMins)) +
                       td(formatMinutes(c.optTotalTimeMins)) +
                       coloured(saved, formatMinutes(std::fabs(saved)) + (saved >= 0 ? " ↓" : " ↑")) +
                       td(pct(c.timeSavedPct)) + "</tr>";
    body += row({"Cost / Part", money(c.origTotalCostPerPart), money(c.optTotalCostPerPart),
                 signedMoney(c.costSavedPerPart), pct(c.costSavedPct)});
    o += table({"Metric", "Original", "Optimized", "Saved", "%"}, body);
  }

  o += h3("Per-Tool Comparison");
  {
    std::string body;
    for (const ToolDiff& d : c.toolDiffs) {
      // This field is a change, not a saving, so its sense is opposite to timeSavedMins: a
      // negative value means less time and points down. An unknown change prints a dash.
      const std::string delta = d.timeChangedMin ? (shownMinutes(*d.timeChangedMin) <= 0 ? "↓" : "↑") +
                                                       formatMinutes(std::fabs(*d.timeChangedMin))
                                                 : "—";
      body += "<tr>" + td("<b>" + printText(d.toolCode) + "</b>") + td(minutesOrDash(origTime(d))) +
              td(minutesOrDash(optTime(d))) + td(delta) + td(money(origCostPerPart(d))) +
              td(money(optCostPerPart(d))) +
              td(signedMoney(d.costChangedPerPart)) + td(diffStatus(d)) + "</tr>";
    }
    o += table({"Tool", "Orig Time", "Opt Time", "Time Δ", "Orig Cost/Part", "Opt Cost/Part", "Cost Δ", "Status"},
               body);
  }

  if (in.batch) {
    const BatchComparison& b = *in.batch;
    // Escaped once for use in the heading. The quantity is shown from its text and not formatted
    // from the number.
    const std::string qty = printText(in.quantityText);
    o += h3("Batch Summary (for " + qty + " pcs)");
    const double saved = shownMinutes(b.batchTimeSavedMins);
    std::string body = "<tr>" + td("Batch Cycle Time") + td(formatMinutes(b.origBatchTimeMins)) +
                       td(formatMinutes(b.optBatchTimeMins)) +
                       coloured(saved, (saved >= 0 ? "↓" : "↑") + formatMinutes(std::fabs(saved))) + "</tr>";
    // The saved amount uses money and not signedMoney, so a gain has no plus here, unlike in the
    // summary table.
    body += row({"Batch Tooling Cost", money(b.origBatchCost), money(b.optBatchCost), money(b.batchCostSaved)});
    o += table({"Metric", "Original", "Optimized", "Saved"}, body);
    std::string tools;
    for (const BatchToolRow& r : b.toolRows) {
      // Insert counts are printed as they are, without rounding to a fixed number of digits.
      tools += row({"<b>" + printText(r.toolCode) + "</b>", count(r.origInsertsNeeded), count(r.optInsertsNeeded),
                    money(r.origBatchCost), money(r.optBatchCost)});
    }
    o += table({"Tool", "Orig Inserts Needed", "Opt Inserts Needed", "Orig Batch Cost", "Opt Batch Cost"}, tools);
  }

  if (in.showChangeLog) {
    o += h3("Text Changelog");
    o += "<ul style=\"font-size:10px;line-height:1.7;margin:0;padding-left:16px\">";
    for (const ChangeLogEntry& e : in.changeLog) {
      std::string joined;
      // The separator goes before every line but the first, so "a" and "b" give "a; b". Escaping
      // happens afterwards on the joined text, which keeps it to a single pass.
      for (std::size_t i = 0; i < e.lines.size(); ++i) joined += (i ? "; " : "") + e.lines[i];
      o += "<li><b>" + printText(e.toolCode) + "</b>: " + printText(joined) + "</li>";
    }
    o += "</ul>";
  }

  if (in.showChart) {
    o += h3("Cycle Time Breakdown");
    const TimeBreakdown& a = in.breakdownOrig;
    const TimeBreakdown& p = in.breakdownOpt;
    std::string body;
    // Appends to body by reference, so the order of the calls is the order of the rows. The saving
    // is taken from the unrounded times: 1.006 and 1.004 print as 1.01 and 1.00, yet the saving
    // prints as 0.00.
    const auto line = [&](std::string label, double x, double y, bool bold) {
      body += row({std::move(label), fixed(x, 2), fixed(y, 2), fixed(x - y, 2)}, bold);
    };
    line("Cutting (G1/G2/G3)", a.cutting, p.cutting, false);
    line("Rapid / Positioning (G0)", a.rapid, p.rapid, false);
    line("Tool Change", a.toolChange, p.toolChange, false);
    line("Other / Dwell", a.other, p.other, false);
    line("Total", a.total, p.total, true);
    o += table({"Category", "Original (min)", "Optimized (min)", "Saved (min)"}, body);
  }

  if (in.showEnergy) {
    const EnergyEstimate& e = in.energy;
    o += h3("Energy Savings Estimate ⚠ (rough estimate — average power draw assumed)");
    // The cell spans three columns to fill the four-column table. The power comes from the input
    // itself, not from the powerKw inside the energy record.
    std::string body = "<tr>" + td("Machine power") + "<td colspan=\"3\">" + jsNumberToString(in.powerKw) +
                       " kW</td></tr>";
    // The two consumption figures use jsToFixed directly; the saving is a difference and goes
    // through fixed, so a tiny negative residue does not show as "-0.0000".
    body += row({"Energy per part (kWh)", jsToFixed(e.origPerPartKwh, 4), jsToFixed(e.optPerPartKwh, 4),
                 fixed(e.savedPerPartKwh, 4) + " (" + pct(e.savedPct) + ")"});
    // Without a positive quantity there is no batch to speak of and the row is left out, not
    // filled with dashes.
    if (in.quantity > 0) {
      const auto kwh = [](const std::optional<double>& v) { return v ? fixed(*v, 2) + " kWh" : "—"; };
      body += row({"Energy for batch (" + printText(in.quantityText) + " pcs)", kwh(e.origBatchKwh),
                   kwh(e.optBatchKwh), kwh(e.savedBatchKwh)});
    }
    o += table({"Metric", "Original", "Optimized", "Saved"}, body);
  }

  if (in.showBreakEven) {
    const BreakEven& b = in.breakEven;
    o += h3("Break-even Analysis");
    // Spans two columns here, since this table has three.
    std::string body = "<tr>" + td("Machine hourly rate") + "<td colspan=\"2\">" + jsToFixed(in.hourlyRate, 2) +
                       " €/hr</td></tr>";
    body += row({"Total cost per part (tooling + machine time)", money(b.origTotalCostPerPart),
                 money(b.optTotalCostPerPart)});
    o += table({"Metric", "Original", "Optimized"}, body);
    // The message is free text from the record and is escaped like the names.
    o += "<p style=\"font-size:10px;margin:4px 0\">" + printText(b.message) + "</p>";
  }
  return o + "</body></html>";
}

// Same construction for a single program, so there are no savings, arrows or colours. It prints no
// list, hence the false for the list style in head.
std::string costReportPrintHtml(const CostPrintInput& in) {
  const ProgramCostSummary& s = in.summary;
  std::string o = head("Cost Analysis Report", false, in.landscape);
  o += "<h2>Cost Analysis Report — " + printText(in.programName.empty() ? "Program" : in.programName) + "</h2>";

  o += h3("Summary");
  o += table({"Metric", "Value"},
             row({"Cycle Time", formatMinutes(s.totalTimeMins)}) + row({"Cost per Part", money(s.totalCostPerPart)}));

  o += h3("Per-Tool Cost Breakdown");
  {
    std::string body;
    for (const ProgramToolCostRow& t : s.toolRows) {
      // A tool with unknown time or cost keeps its row and shows dashes.
      body += row({"<b>" + printText(t.toolCode) + "</b>", minutesOrDash(t.estTimeMinutes), money(t.cost.costPerPart)});
    }
    o += table({"Tool", "Est. Time", "Cost / Part"}, body);
  }

  if (in.batch) {
    const ProgramBatch& b = *in.batch;
    o += h3("Batch Summary (" + printText(in.quantityText) + " pcs)");
    o += table({"Metric", "Value"}, row({"Batch Cycle Time", formatMinutes(b.batchTimeMins)}) +
                                        row({"Batch Tooling Cost", money(b.batchCost)}));
    std::string body;
    for (const ProgramBatchRow& r : b.toolRows) {
      body += row({"<b>" + printText(r.toolCode) + "</b>", count(r.insertsNeeded), money(r.batchCost)});
    }
    o += table({"Tool", "Inserts Needed", "Batch Cost"}, body);
  }

  if (in.showChart) {
    const TimeBreakdown& b = in.breakdown;
    o += h3("Cycle Time Breakdown");
    std::string body;
    // The guard avoids dividing by a zero total and prints a dash instead. With a total of 12
    // minutes, 3 minutes of cutting gives "25.0%". Each share is rounded on its own, so the column
    // need not add up to exactly 100.
    const auto share = [&](double v) { return b.total > 0 ? jsToFixed(v / b.total * 100, 1) + "%" : "—"; };
    body += row({"Cutting (G1/G2/G3)", jsToFixed(b.cutting, 2), share(b.cutting)});
    body += row({"Rapid / G0", jsToFixed(b.rapid, 2), share(b.rapid)});
    body += row({"Tool Change", jsToFixed(b.toolChange, 2), share(b.toolChange)});
    body += row({"Other / Dwell", jsToFixed(b.other, 2), share(b.other)});
    body += row({"Total", jsToFixed(b.total, 2), "100%"}, true);
    o += table({"Category", "Time (min)", "%"}, body);
  }

  if (in.showEnergy) {
    const EnergyEstimate& e = in.energy;
    o += h3("Energy Estimate ⚠ (rough estimate — average power draw assumed)");
    // There is only one program here, and its consumption is held in the "orig" fields of
    // EnergyEstimate.
    o += "<p style=\"font-size:10px\">Machine power: " + jsNumberToString(in.powerKw) +
         " kW — Energy per part: " + jsToFixed(e.origPerPartKwh, 4) + " kWh";
    if (in.quantity > 0) {
      o += " — Batch (" + jsNumberToString(in.quantity) + " pcs): " + jsToFixed(e.origBatchKwh.value_or(0), 2) +
           " kWh";
    }
    o += "</p>";
  }
  return o + "</body></html>";
}

namespace {

// A record that is absent or not of its kind reads as an empty one.
template <typename T>
T recordOf(const Json& j, T (*read)(const Json&)) {
  // Testing for an object first keeps the reader from throwing on a missing record. Errors deeper
  // inside, such as a bad row in a list, still throw. T is deduced from the reader passed in.
  return j.is_object() ? read(j) : T{};
}
std::string quantityTextOf(const Json& j) {
  // A text is preferred and kept exactly as given, even if it is empty. Otherwise the number is
  // formatted, so a quantity of 50 gives "50".
  const Json& v = jsonMember(j, "quantityText");
  if (v.is_string()) return v.get<std::string>();
  return jsNumberToString(jsonNumberOr(j, "quantity", 0));
}

}  // namespace

// Lenient at the top and strict below: a missing record gives an empty one, but a record that is
// present is read by the throwing readers of the JSON records.
OptimizePrintInput optimizePrintInputFromJson(const Json& j) {
  OptimizePrintInput in;
  in.programName = jsonTextOr(j, "programName");
  in.comparison = recordOf(jsonMember(j, "comparison"), toolComparisonFromJson);
  // Left empty when there is no object, which is what makes the report drop the whole batch
  // section.
  if (jsonMember(j, "batch").is_object()) in.batch = batchComparisonFromJson(jsonMember(j, "batch"));
  in.quantity = jsonNumberOr(j, "quantity", 0);
  in.quantityText = quantityTextOf(j);
  // Anything but an array counts as no log, which keeps changeLogFromJson from throwing on it.
  // Entries inside an array are still checked.
  in.changeLog = jsonMember(j, "changeLog").is_array() ? changeLogFromJson(jsonMember(j, "changeLog"))
                                                         : std::vector<ChangeLogEntry>{};
  // The lookups are nested without a test in between: jsonMember returns a reference to a Json,
  // and recordOf turns whatever is not an object into an empty breakdown.
  in.breakdownOrig = recordOf(jsonMember(jsonMember(j, "breakdowns"), "orig"), timeBreakdownFromJson);
  in.breakdownOpt = recordOf(jsonMember(jsonMember(j, "breakdowns"), "opt"), timeBreakdownFromJson);
  in.energy = recordOf(jsonMember(j, "energy"), energyEstimateFromJson);
  in.breakEven = recordOf(jsonMember(j, "breakEven"), breakEvenFromJson);
  // Every flag falls back to false, so an optional section is printed only on request.
  const Json& sec = jsonMember(j, "sections");
  in.showChangeLog = jsonFlagOr(sec, "changelog", false);
  in.showChart = jsonFlagOr(sec, "chart", false);
  in.showEnergy = jsonFlagOr(sec, "energy", false);
  in.showBreakEven = jsonFlagOr(sec, "breakeven", false);
  // These fallbacks end up in the printed report as the power and hourly rate.
  // costPrintInputFromJson repeats the 5, so change both together.
  in.powerKw = jsonNumberOr(j, "powerKw", 5);
  in.hourlyRate = jsonNumberOr(j, "hourlyRate", 60);
  in.landscape = jsonFlagOr(j, "landscape", true);
  return in;
}

// Follows the same rules as optimizePrintInputFromJson, with one breakdown in place of a pair and
// no change log or break-even section.
CostPrintInput costPrintInputFromJson(const Json& j) {
  CostPrintInput in;
  in.programName = jsonTextOr(j, "programName");
  in.summary = recordOf(jsonMember(j, "summary"), programCostSummaryFromJson);
  // The test is needed because programBatchFromJson throws on null, which is what
  // programBatchToJson writes when there is no batch.
  if (jsonMember(j, "batch").is_object()) in.batch = programBatchFromJson(jsonMember(j, "batch"));
  in.quantity = jsonNumberOr(j, "quantity", 0);
  in.quantityText = quantityTextOf(j);
  in.breakdown = recordOf(jsonMember(j, "breakdown"), timeBreakdownFromJson);
  in.energy = recordOf(jsonMember(j, "energy"), energyEstimateFromJson);
  const Json& sec = jsonMember(j, "sections");
  in.showChart = jsonFlagOr(sec, "chart", false);
  in.showEnergy = jsonFlagOr(sec, "energy", false);
  in.powerKw = jsonNumberOr(j, "powerKw", 5);
  in.landscape = jsonFlagOr(j, "landscape", true);
  return in;
}

}  // namespace velquor::reports
