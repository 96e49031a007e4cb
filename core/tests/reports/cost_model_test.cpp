// The cost and time model: cost per part, comparison order and totals,
// change sentences, break-even verdicts, batch counts and unknown figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "velquor/reports/cost_model.h"

using velquor::base::Json;

namespace velquor::reports {
namespace {

// Stands for an absent figure, which is not the same as zero. As the fourth value of a
// CostOverride it leaves the tool life unit unset, and the life then counts parts.
constexpr auto none = std::nullopt;

ToolEntry tool(const std::string& code, std::optional<double> est = 1.5) {
  ToolEntry e;
  e.toolCode = code;
  e.estTimeMinutes = est;
  return e;
}

// Puts the tools on channel 1 and sets the cycle time separately. The total is not summed from the
// estimates, so the two may disagree.
SetupSheetData program(std::vector<ToolEntry> tools, double total) {
  SetupSheetData d;
  d.programName = "O1000";
  d.ch1Tools = std::move(tools);
  d.stats.ch1.timeTotal = total;
  return d;
}

// Cost per part is the price of one edge spread over its life. In parts: 12 / 4 edges / 100 parts
// = 0.03. In minutes the estimate decides how much of an edge one part uses: 12 / 4 × 1.5 / 15 =
// 0.3.
TEST(CostModel, ToolCostPerPart) {
  struct Case {
    const char* what;
    CostOverride in;
    std::optional<double> est;
    std::optional<double> costPerPart;
  };
  // A price of 0 is a known cost of 0, while zero edges or zero life leave nothing to divide by
  // and make the cost unknown. A missing estimate makes it unknown even when the life is in parts.
  // In the overflow row 1e300 / 1e-300 exceeds a double, and the result must be absent, not
  // infinite.
  const std::vector<Case> cases = {
      {"parts", {4, 12, 100, none}, 1.5, 0.03},
      {"minutes", {4, 12, 15, ToolLifeUnit::Minutes}, 1.5, 0.3},
      {"free insert", {4, 0, 100, none}, 1.5, 0.0},
      {"no edges", {0, 12, 100, none}, 1.5, none},
      {"no tool life", {4, 12, 0, none}, 1.5, none},
      {"no estimate", {4, 12, 100, none}, none, none},
      {"negative edges", {-4, 12, 100, none}, 1.5, none},
      {"negative price", {4, -12, 100, none}, 1.5, none},
      {"negative life", {4, 12, -100, ToolLifeUnit::Minutes}, 1.5, none},
      {"overflow", {1e-300, 1e300, 1e-300, none}, 1.5, none},
  };
  for (const auto& c : cases) {
    const ToolCost r = toolCostPerPart(c.in, tool("T1", c.est));
    // Presence has to match before the values are compared; the assertion stops the test here, so
    // an absent result is not dereferenced below.
    ASSERT_EQ(r.costPerPart.has_value(), c.costPerPart.has_value()) << c.what;
    if (c.costPerPart) {
      EXPECT_DOUBLE_EQ(*r.costPerPart, *c.costPerPart) << c.what;
    }
  }
  // A negative input is absent in the result too.
  const ToolCost neg = toolCostPerPart({-4, 12, 100, none}, tool("T1"));
  // Only the rejected edge count is dropped; the valid price beside it is kept.
  EXPECT_FALSE(neg.numEdges);
  EXPECT_EQ(neg.costPerInsert, 12);
}

TEST(CostModel, InsertsNeeded) {
  struct Case {
    const char* what;
    CostOverride in;
    std::optional<double> est;
    double quantity;
    std::optional<double> inserts;
  };
  // A life in parts needs no estimate here, unlike the cost per part; a life in minutes does. In
  // doubles 0.1 × 3 / 0.3 lands just above 1, and a plain round-up would ask for a second insert,
  // while 101 / 100 is a real overrun and needs 2.
  const std::vector<Case> cases = {
      {"parts", {4, 12, 100, none}, 1.5, 1000, 3},
      {"parts without estimate", {4, 12, 100, none}, none, 1000, 3},
      {"minutes", {4, 12, 15, ToolLifeUnit::Minutes}, 1.5, 100, 3},
      {"minutes without estimate", {4, 12, 15, ToolLifeUnit::Minutes}, none, 100, none},
      {"rounding error is not an edge", {1, 5, 0.3, ToolLifeUnit::Minutes}, 0.1, 3, 1},
      {"just over a whole edge", {1, 5, 100, none}, none, 101, 2},
      {"no price needed", {4, none, 100, none}, none, 1000, 3},
      {"no edges", {0, 12, 100, none}, 1.5, 1000, none},
      {"negative edges", {-4, 12, 100, none}, 1.5, 1000, none},
      {"quantity 0", {4, 12, 100, none}, 1.5, 0, none},
  };
  for (const auto& c : cases) {
    // The count works from the ToolCost, not the raw override, so a negative edge count has
    // already become absent when insertsNeeded sees it.
    const ToolCost cost = toolCostPerPart(c.in, tool("T1", c.est));
    EXPECT_EQ(insertsNeeded(cost, c.est, c.quantity), c.inserts) << c.what;
  }
  EXPECT_FALSE(insertsNeeded(std::nullopt, 1.0, 10));
}

TEST(CostModel, CompareToolsOrderAndTotals) {
  auto t101 = tool("T0101", 1.0);
  auto t303 = tool("T0303", 0.5);
  auto t2 = tool("T2", 0.2);
  auto t202 = tool("T0202", 0.4);
  // The same code on both sides makes this pair one row. The copy is taken before either feed is
  // set, so the feeds differ, 0.25 against 0.2, and the row must report a parameter change.
  auto t101b = t101;
  t101b.estTimeMinutes = 0.8;
  t101b.feedG99 = ValueRange{0.2, 0.2};
  t101.feedG99 = ValueRange{0.25, 0.25};
  // The tools are listed out of order, so the sorted rows expected below cannot come from the
  // input order.
  const auto orig = program({t303, t101, t2}, 2.0);
  const auto opt = program({t202, t101b}, 1.5);
  const CostOverrideMap co = {{"T0101", {4, 12, 100, none}}, {"T0303", {2, 10, 50, none}}};
  const CostOverrideMap cp = {{"T0101", {4, 12, 200, none}}};
  const ToolComparison c = compareTools(orig, opt, co, cp);
  std::vector<std::string> order;
  for (const auto& d : c.toolDiffs) order.push_back(d.toolCode);
  // T2 comes last, as in a text comparison; ordering by the number after the T would put it first.
  EXPECT_EQ(order, (std::vector<std::string>{"T0101", "T0202", "T0303", "T2"}));
  const ToolDiff& both = c.toolDiffs[0];
  EXPECT_TRUE(both.hasParamChange);
  // Row changes are optimised minus original, so a gain is negative: 0.8 - 1.0 = -0.2. The saved
  // totals further down run the other way, 2.0 - 1.5 = 0.5, and keeping the two signs apart
  // matters to whatever prints them.
  EXPECT_DOUBLE_EQ(*both.timeChangedMin, -0.2);
  EXPECT_DOUBLE_EQ(*both.costChangedPerPart, 0.015 - 0.03);
  EXPECT_FALSE(c.toolDiffs[1].origCost);  // only optimised
  EXPECT_FALSE(c.toolDiffs[1].timeChangedMin);
  EXPECT_DOUBLE_EQ(c.timeSavedMins, 0.5);
  EXPECT_DOUBLE_EQ(*c.timeSavedPct, 25);
  // The sum takes the tools whose cost is known: 12 / 4 / 100 + 10 / 2 / 50 = 0.13. T2 has no cost
  // entry and adds nothing, without making the total unknown.
  EXPECT_DOUBLE_EQ(*c.origTotalCostPerPart, 0.03 + 0.1);
  EXPECT_DOUBLE_EQ(*c.optTotalCostPerPart, 0.015);
  EXPECT_DOUBLE_EQ(*c.costSavedPct, (0.13 - 0.015) / 0.13 * 100);

  // A total time of 0 gives no base for a percentage, and with no costs entered the totals are
  // unknown rather than 0.
  const ToolComparison empty = compareTools(program({t101}, 0), program({t101}, 0), {}, {});
  EXPECT_FALSE(empty.timeSavedPct);
  EXPECT_FALSE(empty.origTotalCostPerPart);
  EXPECT_FALSE(empty.costSavedPerPart);
  EXPECT_FALSE(empty.toolDiffs[0].hasParamChange);
}

TEST(CostModel, FormatRangeAndDescribeChange) {
  EXPECT_EQ(formatRange(std::nullopt), "—");
  EXPECT_EQ(formatRange(ValueRange{0.25, 0.25}), "0.25");
  EXPECT_EQ(formatRange(ValueRange{200, 260}), "200–260");
  struct Case {
    double a, b, c, d;
    const char* dir;
    const char* pct;
  };
  // Each row holds the old bounds, then the new ones. 180 to 200 is +11% and 180 to 260 is +44%,
  // so both are printed. A drop of 0.2% keeps its direction and its minus although it rounds to 0.
  // From 100–200 to 101–201 the bounds rise by 1% and 0.5%, yet one figure is printed. An old
  // value of 0 allows no percentage.
  const std::vector<Case> cases = {
      {180, 180, 200, 260, "increased", " (min +11%, max +44%)"},
      {0.25, 0.25, 0.2, 0.2, "reduced", " (-20%)"},
      {100, 100, 99.8, 99.8, "reduced", " (-0%)"},
      {100, 200, 101, 201, "increased", " (+1%)"},  // bounds move alike
      {0, 0, 5, 5, "increased", ""},
      {5, 5, 5, 5, "unchanged", " (0%)"},
  };
  for (const auto& c : cases) {
    const RangeChange r = describeChange(c.a, c.b, c.c, c.d);
    EXPECT_EQ(r.dir, c.dir) << c.a;
    EXPECT_EQ(r.pct, c.pct) << c.a;
  }
}

TEST(CostModel, ChangeLog) {
  auto a = tool("T0101");
  auto b = a;
  a.speedG96 = ValueRange{180, 180};
  b.speedG96 = ValueRange{200, 260};
  a.feedG99 = ValueRange{0.25, 0.25};
  b.feedG99 = ValueRange{0.2, 0.2};
  a.speedG97 = ValueRange{1500, 1500};
  b.feedG98 = ValueRange{120, 120};
  // The values are positional: code, the two presence flags, the two entries, four absent costs
  // and changes, then the parameter change flag. A field added in the middle of ToolDiff would
  // shift them.
  ToolDiff changed{"T0101", true, true, a, b, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};

  auto ia = tool("T0202");
  auto ib = ia;
  ia.insertPlate = "CNMG120408";
  ib.insertPlate = "DNMG150608";
  ia.description = "ROUGH";
  ib.description = "ROUGH NEW";
  // Insert and description both differ here, but only the insert line is expected: a description
  // change is reported only while the insert stays the same.
  ToolDiff insert{"T0202", true, true, ia, ib, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  // Both sides start from ia, so the insert is equal and the new description gets its line.
  auto da = ia;
  auto db = ia;
  db.description = "FINISH";
  ToolDiff described{"T0303", true, true, da, db, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  auto pa = tool("T0404");
  auto pb = pa;
  pb.insertPlate = "VBMT160404";
  ToolDiff plateAdded{"T0404", true, true, pa, pb, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ToolDiff plateRemoved{"T0404", true, true, pb, pa, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ToolDiff same{"T0505", true, true, pa, pa, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ToolDiff added{"T0606", false, true, std::nullopt, pa, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ToolDiff removed{"T0707", true, false, pa, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};

  const auto log = buildChangeLog({changed, insert, described, plateAdded, plateRemoved, same, added, removed});
  using L = std::vector<std::string>;
  // The lines run G96, G97, G98, G99, whatever order the fields were set in. A figure found on one
  // side only is reported as added or removed, with no percentage.
  EXPECT_EQ(log[0].lines, (L{"cutting speed (G96) increased from Vc180 to Vc200–260 m/min (min +11%, max +44%)",
                             "spindle speed (G97) removed (was S1500 RPM)", "feed rate (G98) added: F120 mm/min",
                             "feed rate (G99) reduced from F0.25 to F0.2 mm/rev (-20%)"}));
  EXPECT_EQ(log[1].lines, (L{"insert changed from CNMG120408 to DNMG150608"}));
  EXPECT_EQ(log[2].lines, (L{"tool description changed: \"ROUGH\" → \"FINISH\""}));
  EXPECT_EQ(log[3].lines, (L{"insert designation added: VBMT160404"}));
  EXPECT_EQ(log[4].lines, (L{"insert designation removed (was VBMT160404)"}));
  // The last value is not a copy of the row's parameter change flag: that flag is false in these
  // three rows, yet the added and removed tools expect true.
  EXPECT_EQ(log[5], (ChangeLogEntry{"T0505", {"no changes"}, false}));
  EXPECT_EQ(log[6], (ChangeLogEntry{"T0606", {"tool added in optimized program"}, true}));
  EXPECT_EQ(log[7], (ChangeLogEntry{"T0707", {"tool removed in optimized program"}, true}));
}

TEST(CostModel, BreakEven) {
  // This note follows the verdict when a machine rate is given but tooling cost is not known on
  // both sides.
  const std::string machineOnly = " (Tooling cost not entered — comparing machine time only.)";
  struct Case {
    const char* what;
    double orig, opt, rate;
    std::optional<double> to, tp;
    BreakEvenCase expect;
    std::string message;
  };
  // Cost per part is minutes × rate / 60 plus tooling. For the cheaper row that is 2 + 0.1 = 2.1
  // against 1.5 + 0.1 = 1.6, saving 0.5, or 23.8% of 2.1. In the negative rate row the rate
  // becomes 0 and the one-sided tooling cost is not used, which leaves no data.
  const std::vector<Case> cases = {
      {"no data", 2, 1.5, 0, none, none, BreakEvenCase::NoData,
       "Enter a machine hourly rate or tooling costs to compute break-even."},
      {"negative rate is 0", 2, 1.5, -60, 0.1, none, BreakEvenCase::NoData,
       "Enter a machine hourly rate or tooling costs to compute break-even."},
      {"same", 2, 2, 60, none, none, BreakEvenCase::SameCost,
       "Both variants cost 2.0000 €/part — same total cost per part." + machineOnly},
      {"cheaper", 2, 1.5, 60, 0.1, 0.1, BreakEvenCase::CheaperImmediately,
       "Optimized is cheaper from part 1 — saves 0.5000 €/part (23.8%)."},
      {"dearer", 1.5, 2, 60, 0.1, 0.2, BreakEvenCase::NeverBreaksEven,
       "Optimized costs 0.6000 €/part more — does not break even."},
      {"only one side costed", 2, 1.5, 60, 0.1, none, BreakEvenCase::CheaperImmediately,
       "Optimized is cheaper from part 1 — saves 0.5000 €/part (25.0%)." + machineOnly},
      {"tooling alone", 2, 2, 0, 0.3, 0.1, BreakEvenCase::CheaperImmediately,
       "Optimized is cheaper from part 1 — saves 0.2000 €/part (66.7%)."},
  };
  for (const auto& c : cases) {
    const BreakEven b = breakEven(c.orig, c.opt, c.rate, c.to, c.tp);
    EXPECT_EQ(b.breakEvenCase, c.expect) << c.what;
    EXPECT_EQ(b.message, c.message) << c.what;
    EXPECT_GE(b.hourlyRate, 0) << c.what;
  }
  const BreakEven cheap = breakEven(2, 1.5, 60, 0.1, 0.1);
  EXPECT_DOUBLE_EQ(*cheap.origTotalCostPerPart, 2.1);
  EXPECT_DOUBLE_EQ(*cheap.optTotalCostPerPart, 1.6);
  // Tooling known for one side only is left out of both totals, so the original costs 2.0 and not
  // 2.1; adding it would load one variant alone.
  const BreakEven machine = breakEven(2, 1.5, 60, 0.1, none);
  EXPECT_FALSE(machine.hasToolingData);
  EXPECT_DOUBLE_EQ(*machine.origTotalCostPerPart, 2.0);
  EXPECT_FALSE(breakEven(2, 1.5, 0, none, none).savedPerPart);
  // Totals too large to hold are unknown, never "inf €".
  const BreakEven huge = breakEven(120, 90, std::numeric_limits<double>::max(), none, none);
  // 120 minutes at the largest double per hour would be twice that double, so the product
  // overflows to infinity.
  EXPECT_FALSE(huge.origTotalCostPerPart);
  EXPECT_EQ(huge.message.find("inf"), std::string::npos);
}

TEST(CostModel, BreakdownAndEnergy) {
  // The rest is the total less the first three times: 2.0 - 1.7 = 0.3. With a total of 1.0 it
  // would be -0.7, and the dwell of 0.1 takes its place.
  const TimeBreakdown rest = timeBreakdown(1, 0.5, 0.2, 0.1, 2.0);
  EXPECT_DOUBLE_EQ(rest.other, 0.3);
  EXPECT_DOUBLE_EQ(timeBreakdown(1, 0.5, 0.2, 0.1, 1.0).other, 0.1);  // never below the dwell

  // Energy is power × minutes / 60: 6 × 2 / 60 = 0.2 kWh against 0.15, which saves 0.05 per part
  // and 0.5 over 10 parts.
  const EnergyEstimate e = energyEstimate(6, 2, 1.5, 10);
  EXPECT_DOUBLE_EQ(e.origPerPartKwh, 0.2);
  EXPECT_DOUBLE_EQ(e.savedPerPartKwh, 0.05);
  EXPECT_DOUBLE_EQ(*e.savedPct, 25);
  EXPECT_DOUBLE_EQ(*e.savedBatchKwh, 0.5);
  // An original time of 0 leaves no base for the percentage, and a quantity of 0 leaves the batch
  // figures absent.
  const EnergyEstimate noBatch = energyEstimate(6, 0, 1.5, 0);
  EXPECT_FALSE(noBatch.savedPct);
  EXPECT_FALSE(noBatch.origBatchKwh);
}

TEST(CostModel, Batches) {
  const auto orig = program({tool("T0101", 1.5), tool("T0303", 0.5)}, 2.0);
  const auto opt = program({tool("T0101", 1.5), tool("T0202", 0.5)}, 1.5);
  // T0303 has edges and a life but no price, so its inserts can be counted while its cost stays
  // unknown.
  const CostOverrideMap co = {{"T0101", {4, 12, 100, none}}, {"T0303", {2, none, 50, none}}};
  const CostOverrideMap cp = {{"T0101", {4, 12, 15, ToolLifeUnit::Minutes}}};
  const ToolComparison c = compareTools(orig, opt, co, cp);
  EXPECT_FALSE(compareBatch(c, 0));
  EXPECT_FALSE(compareBatch(c, -5));
  const auto b = compareBatch(c, 1000);
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ(b->batchTimeSavedMins, 500);
  ASSERT_EQ(b->toolRows.size(), 3u);
  EXPECT_EQ(b->toolRows[0].origInsertsNeeded, 3);
  EXPECT_EQ(b->toolRows[0].origBatchCost, 36);
  EXPECT_EQ(b->toolRows[0].optInsertsNeeded, 25);  // 1500 min / 15 = 100 edges
  EXPECT_EQ(b->toolRows[1].origInsertsNeeded, none);
  EXPECT_EQ(b->toolRows[2].origInsertsNeeded, 10);  // counted without a price
  EXPECT_EQ(b->toolRows[2].origBatchCost, none);
  // The batch pays for whole inserts: 3 × 12 = 36 against 25 × 12 = 300, hence -264 saved. The
  // unpriced T0303 is missing from the 36, so a total may cover only part of the tools.
  EXPECT_EQ(b->origBatchCost, 36);
  EXPECT_EQ(b->optBatchCost, 300);
  EXPECT_EQ(b->batchCostSaved, -264);

  // The same rules for one program alone: T0303 keeps its row but adds nothing to the total.
  const ProgramCostSummary s = programCostSummary(orig, co);
  EXPECT_EQ(s.toolRows.size(), 2u);
  EXPECT_DOUBLE_EQ(*s.totalCostPerPart, 0.03);
  EXPECT_FALSE(programBatch(s, 0));
  const auto pb = programBatch(s, 1000);
  ASSERT_TRUE(pb);
  EXPECT_DOUBLE_EQ(pb->batchTimeMins, 2000);
  EXPECT_EQ(pb->batchCost, 36);
  EXPECT_FALSE(programCostSummary(orig, {}).totalCostPerPart);
}

TEST(CostModel, JsonRoundTrip) {
  auto a = tool("T0101");
  a.feedG99 = ValueRange{0.25, 0.25};
  const auto orig = program({a}, 2.0);
  const auto c = compareTools(orig, program({tool("T0202")}, 1.0), {{"T0101", {4, 12, 100, none}}}, {});
  const Json j = toolComparisonToJson(c);
  // The round trip is compared as JSON, so the record is read back and written again before the
  // check.
  EXPECT_EQ(toolComparisonToJson(toolComparisonFromJson(j)), j);
  EXPECT_TRUE(j["toolDiffs"][0]["origCost"].is_null());  // T0202, only optimised
  // An unset life unit is written as "parts", the meaning it has in the calculation.
  EXPECT_EQ(j["toolDiffs"][1]["origCost"]["toolLifeUnit"], "parts");
  EXPECT_TRUE(j["costSavedPerPart"].is_null());
  const auto s = programCostSummary(orig, {{"T0101", {4, 12, 100, none}}});
  EXPECT_EQ(programCostSummaryToJson(programCostSummaryFromJson(programCostSummaryToJson(s))),
            programCostSummaryToJson(s));
  EXPECT_EQ(breakEvenToJson(breakEven(2, 2, 60, none, none))["case"], "same-cost");
  EXPECT_THROW(toolComparisonFromJson(Json::parse(R"({"toolDiffs":3})")), std::invalid_argument);
}

}  // namespace
}  // namespace velquor::reports
