/*
 * Builds report inputs by hand, renders them to HTML and searches the text for exact fragments, so
 * a change in markup, rounding or wording shows up here. One fixture feeds the optimisation tests,
 * which then switch sections on or replace figures; the cost report is filled step by step in its
 * own test. The last test runs the cost model instead and sends its records through JSON and back,
 * as the documents receive them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velquor/reports/cost_model.h"
#include "velquor/reports/print.h"
#include "tool_diff_fixture.h"

using velquor::base::Json;

namespace velquor::reports {
namespace {

bool has(const std::string& doc, const std::string& part) { return doc.find(part) != std::string::npos; }

// A small portrait report with equal times, one tool row and no break-even data. The name and the
// change line hold HTML characters, and the tool code holds a form feed, so escaping and the
// removal of control characters can be checked in the output.
OptimizePrintInput optimizeInput() {
  OptimizePrintInput in;
  in.programName = "O1<&>";
  in.comparison.origTotalTimeMins = 2;
  in.comparison.optTotalTimeMins = 2;
  in.comparison.toolDiffs = {toolDiff("T01\f01", true, 1, 1.5, 0.1, 0.2, 0.5, 0.1)};
  in.changeLog = {{"T0101", {"insert changed from \"A\" to <B>", "x"}}};
  in.breakEven = {BreakEvenCase::NoData, std::nullopt, std::nullopt, std::nullopt, 0, false,
                  "Enter a machine hourly rate or tooling costs to compute break-even."};
  in.landscape = false;
  return in;
}

TEST(OptimizePrint, SummaryAndSections) {
  OptimizePrintInput in = optimizeInput();
  const std::string plain = optimizeReportPrintHtml(in);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix of
  // the document and not just its presence.
  EXPECT_EQ(plain.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Optimize Report</title><style>"
                        "*{box-sizing:border-box}body{",
                        0),
            0U);
  EXPECT_TRUE(has(plain, "ul{margin:4px 0 8px}@page{size:A4 portrait"));
  EXPECT_TRUE(has(plain, "Optimize Report — O1&lt;&amp;&gt;</h2>"));
  EXPECT_TRUE(has(plain, "<td>0:00.0 ↓</td>"));  // no saving is neither green nor red
  EXPECT_TRUE(has(plain, "<td><b>T0101</b></td>"));                      // form feed dropped
  // The row's 0.5 min is printed as 30 seconds, with a rising arrow because the optimised time is
  // longer.
  EXPECT_TRUE(has(plain, "<td>↑0:30.0</td>"));
  EXPECT_TRUE(has(plain, "<td>+0.1000</td>"));
  // Sections that were not switched on must leave no heading behind, and neither must a batch that
  // was not given.
  for (const char* section : {"Batch Summary", "Text Changelog", "Cycle Time Breakdown", "Energy Savings", "Break-even"}) {
    EXPECT_FALSE(has(plain, section)) << section;
  }

  // The same input is rendered again with the optional sections on, so what differs from the first
  // document comes from the fields set here.
  in.showChangeLog = in.showChart = in.showEnergy = in.showBreakEven = true;
  in.batch = BatchComparison{1000, 2000, 1500, 500, 36, std::nullopt, std::nullopt, {{"T0101", 3, std::nullopt, 36, {}}}};
  in.quantity = 1000;
  // The headings take this text as it stands, separators included; the number in quantity is kept
  // apart from it.
  in.quantityText = "1,000";
  in.energy = {5, 0.2, 0.1, 0.1, 50, 200, 100, 100};
  const std::string full = optimizeReportPrintHtml(in);
  EXPECT_TRUE(has(full, "<h3>Batch Summary (for 1,000 pcs)</h3>"));
  // 500 minutes saved are 8 hours 20 minutes, printed with hours and coloured green.
  EXPECT_TRUE(has(full, "<td style=\"color:#16a34a\">↓8:20:00.0</td>"));
  // Absent insert counts and costs print as a dash, so they cannot be taken for 0.
  EXPECT_TRUE(has(full, "<tr><td><b>T0101</b></td><td>3</td><td>—</td><td>36.0000</td><td>—</td></tr>"));
  EXPECT_TRUE(has(full, "<b>T0101</b>: insert changed from &quot;A&quot; to &lt;B&gt;; x</li>"));
  EXPECT_TRUE(has(full, "<tr style=\"font-weight:bold\"><td>Total</td><td>0.00</td>"));
  EXPECT_TRUE(has(full, "<td>0.1000 (50.0%)</td>"));
  EXPECT_TRUE(has(full, "<td>Energy for batch (1,000 pcs)</td><td>200.00 kWh</td>"));
  // The break-even section prints in the no-data case too.
  EXPECT_TRUE(has(full, "<td colspan=\"2\">60.00 €/hr</td></tr><tr><td>Total cost per part (tooling + machine time)</td>"
                        "<td>—</td><td>—</td></tr>"));
  EXPECT_TRUE(has(full, "<p style=\"font-size:10px;margin:4px 0\">Enter a machine hourly rate"));
}

// A float residue of a difference prints as the zero it shows: no minus, no
// "+", no rising arrow, no colour.
TEST(OptimizePrint, ZeroAtThePrintedPrecision) {
  // Far below the last printed decimal of each figure it is used for. Without rounding before the
  // sign is chosen, it would print as "-0.0000", "+0.0000" or with a rising arrow.
  constexpr double tiny = 1.3877787807814457e-17;
  OptimizePrintInput in = optimizeInput();
  in.comparison.timeSavedMins = -tiny;
  in.comparison.origTotalCostPerPart = 0.5;
  in.comparison.optTotalCostPerPart = 0.5;
  in.comparison.costSavedPerPart = tiny;
  in.comparison.costSavedPct = -tiny;
  // The time change is slightly positive and the cost change slightly negative, so both signs of
  // residue pass through the tool row.
  in.comparison.toolDiffs = {toolDiff("T0101", true, 1, 1, 0.1, 0.1, tiny, -tiny)};
  in.showChart = in.showEnergy = true;
  in.breakdownOrig = {1.5, 0.5, 0, 0, 2};
  in.breakdownOpt = {1.5, 0.5, 0, tiny, 2};
  in.energy = {5, 0.2, 0.2, -tiny, -tiny, std::nullopt, std::nullopt, std::nullopt};
  const std::string doc = optimizeReportPrintHtml(in);
  for (const char* part : {
           "<td>Cycle Time</td><td>2:00.0</td><td>2:00.0</td><td>0:00.0 ↓</td>",
           "<td>Cost / Part</td><td>0.5000</td><td>0.5000</td><td>0.0000</td><td>0.0%</td>",
           "<td>↓0:00.0</td><td>0.1000</td><td>0.1000</td><td>0.0000</td>",
           "<td>Other / Dwell</td><td>0.00</td><td>0.00</td><td>0.00</td>",
           "<td>0.0000 (0.0%)</td>",
       }) {
    EXPECT_TRUE(has(doc, part)) << part;
  }
  // These two look through the whole document, so a stray sign or arrow in a section not listed
  // above fails as well.
  EXPECT_FALSE(has(doc, "-0.0")) << doc;
  EXPECT_FALSE(has(doc, "↑")) << doc;
}

TEST(CostPrint, SharesBatchAndEnergy) {
  // Name, breakdown and batch are left unset at first, which brings out the fallbacks: the title
  // says "Program", unknown costs are dashes and the page is landscape.
  CostPrintInput in;
  in.summary.toolRows = {{"T0101", 1.5, {}}};
  in.showChart = in.showEnergy = true;
  in.energy = {5, 0.125, 0.125, 0, std::nullopt, 125, 125, 0};
  const std::string none = costReportPrintHtml(in);
  EXPECT_TRUE(has(none, "<title>Cost Analysis Report</title>"));
  EXPECT_FALSE(has(none, "ul{"));
  EXPECT_TRUE(has(none, "@page{size:A4 landscape"));
  EXPECT_TRUE(has(none, "<h2>Cost Analysis Report — Program</h2>"));
  EXPECT_TRUE(has(none, "<tr><td>Cost per Part</td><td>—</td></tr>"));
  // With a total time of 0 there is no share to work out and the row shows a dash, while the total
  // row still reads 100%.
  EXPECT_TRUE(has(none, "<tr><td>Cutting (G1/G2/G3)</td><td>0.00</td><td>—</td></tr>"));
  EXPECT_TRUE(has(none, "<td>Total</td><td>0.00</td><td>100%</td>"));
  EXPECT_TRUE(has(none, "Machine power: 5 kW — Energy per part: 0.1250 kWh</p>"));
  // The energy record already carries batch figures, but without a quantity and a batch they must
  // not be printed.
  EXPECT_FALSE(has(none, "Batch"));

  in.breakdown = {1, 0.5, 0.25, 0.25, 2};
  in.quantity = 1000;
  in.quantityText = "1.000";
  in.batch = ProgramBatch{1000, 1500, std::nullopt, {{"T0101", 3, 36}}};
  const std::string batch = costReportPrintHtml(in);
  EXPECT_TRUE(has(batch, "<h3>Batch Summary (1.000 pcs)</h3>"));
  // The share is the part of the total time: 1 of 2 minutes is 50.0%.
  EXPECT_TRUE(has(batch, "<tr><td>Cutting (G1/G2/G3)</td><td>1.00</td><td>50.0%</td></tr>"));
  // The heading uses the caller's "1.000", while the energy line prints the plain number 1000.
  EXPECT_TRUE(has(batch, "— Batch (1000 pcs): 125.00 kWh</p>"));
  EXPECT_TRUE(has(batch, "<tr><td><b>T0101</b></td><td>3</td><td>36.0000</td></tr>"));
}

// The model's own JSON records read back as the documents take them.
TEST(ReportRecords, ReadBackFromTheirJson) {
  ToolEntry a;
  a.toolCode = "T0101";
  a.estTimeMinutes = 1.5;
  SetupSheetData orig, opt;
  orig.ch1Tools = {a};
  // The entry was copied into the original above, so changing it now affects only the optimised
  // side: 1.5 min against 1.0.
  a.estTimeMinutes = 1.0;
  opt.ch1Tools = {a};
  CostOverrideMap costs;
  costs["T0101"] = CostOverride{4, 12, 100, std::nullopt};
  // The comparison is read back from its JSON before use, so the rows, batch and change log below
  // all rest on the reread record.
  const ToolComparison c = toolComparisonFromJson(toolComparisonToJson(compareTools(orig, opt, costs, costs)));
  ASSERT_EQ(c.toolDiffs.size(), 1U);
  EXPECT_EQ(origTime(c.toolDiffs[0]), 1.5);
  EXPECT_EQ(optTime(c.toolDiffs[0]), 1.0);
  EXPECT_EQ(origCostPerPart(c.toolDiffs[0]), 0.03);
  // The tool is on both sides, and a shorter time alone does not alter the status.
  EXPECT_EQ(diffStatus(c.toolDiffs[0]), "Same");

  const Json be = breakEvenToJson(breakEven(2, 1.5, 60, 0.1, 0.1));
  EXPECT_EQ(breakEvenFromJson(be).breakEvenCase, BreakEvenCase::CheaperImmediately);
  // From here on each record is written, read and written again, and the two JSON values must
  // match. A field the reader drops or alters would differ in the second one.
  EXPECT_EQ(breakEvenToJson(breakEvenFromJson(be)), be);
  const Json batch = batchComparisonToJson(compareBatch(c, 1000));
  EXPECT_EQ(batchComparisonToJson(batchComparisonFromJson(batch)), batch);
  const Json log = changeLogToJson(buildChangeLog(c.toolDiffs));
  EXPECT_EQ(changeLogToJson(changeLogFromJson(log)), log);
  const Json energy = energyEstimateToJson(energyEstimate(5, 2, 1.5, 1000));
  EXPECT_EQ(energyEstimateToJson(energyEstimateFromJson(energy)), energy);
  const Json breakdown = timeBreakdownToJson(timeBreakdown(1, 0.5, 0.25, 0.1, 2));
  EXPECT_EQ(timeBreakdownToJson(timeBreakdownFromJson(breakdown)), breakdown);
  const ProgramCostSummary summary = programCostSummary(orig, costs);
  const Json single = programBatchToJson(programBatch(summary, 1000));
  EXPECT_EQ(programBatchToJson(programBatchFromJson(single)), single);

  // An unknown case name, or a change line that is not a string, must be refused and not replaced
  // by a default.
  EXPECT_THROW(breakEvenFromJson(Json::parse(R"({"case":"later"})")), std::invalid_argument);
  EXPECT_THROW(changeLogFromJson(Json::parse(R"([{"lines":[1]}])")), std::invalid_argument);
}

}  // namespace
}  // namespace velquor::reports
