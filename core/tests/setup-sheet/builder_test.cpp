// Program texts to setup sheet tool entries: the scanned fields, extents,
// tool lists and program names.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/move_notation.h"
#include "velquor/base/jsnum.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/setup-sheet/setup_sheet.h"
#include "velquor/setup-sheet/tool_cost.h"

using velquor::base::Json;
using velquor::interpreter::DEFAULT_REF_OPTIONS;
using velquor::interpreter::MoveList;
using velquor::interpreter::interpretProgram;

namespace velquor::setupsheet {
namespace {

using velquor::sync::channelStats;
using velquor::sync::timeDefaults;
using velquor::sync::timePerTool;

using velquor::testing::lines;
using velquor::testing::num;

// A missing range adds nothing, equal ends are written once, and others as min..max: 180 and 220
// under vc give " vc180..220". The blank in front lets the caller simply append the results.
std::string range(const char* tag, const std::optional<ValueRange>& r) {
  if (!r) return "";
  return std::string(" ") + tag + num(r->min) + (r->min == r->max ? "" : ".." + num(r->max));
}

// Only the fields that differ from a fresh entry, e.g.
//   T0101 "ROUGH OD" vc180..220 n1500 f0.25 lim3000 warn CW cool~ CNMG120408 R0.8 X20..50 Z-30..2 ops3
std::string notation(const ToolEntry& e) {
  std::string s = e.toolCode;
  // The offset is shown when it differs from the last two characters of the code, so T0303 with
  // offset 03 stays short. The code needs at least two characters, or substr throws.
  if (e.offsetNum != e.toolCode.substr(e.toolCode.size() - 2)) s += " off" + e.offsetNum;
  if (!e.description.empty()) s += " \"" + e.description + "\"";
  s += range("vc", e.speedG96) + range("n", e.speedG97) + range("fm", e.feedG98) + range("f", e.feedG99);
  if (e.g50S) s += " lim" + num(*e.g50S);
  if (e.noG50Warning) s += " warn";
  if (e.spindleDir) s += " " + *e.spindleDir;
  // A tilde marks coolant that was on for part of the feed moves; off adds nothing.
  if (e.coolant != Coolant::Off) s += e.coolant == Coolant::On ? " cool" : " cool~";
  if (!e.insertPlate.empty()) s += " " + e.insertPlate;
  if (!e.radius.empty()) s += " " + e.radius;
  // Testing the lower end alone relies on both ends being set together. Unlike the ranges above,
  // equal ends are written twice, as X50..50.
  if (e.rangeMinX) s += " X" + num(*e.rangeMinX) + ".." + num(*e.rangeMaxX);
  if (e.rangeMinZ) s += " Z" + num(*e.rangeMinZ) + ".." + num(*e.rangeMaxZ);
  s += " ops" + std::to_string(e.opCount);
  return s;
}

std::string notation(const std::vector<ToolEntry>& tools) {
  std::string s;
  for (const auto& e : tools) s += (s.empty() ? "" : " | ") + notation(e);
  return s;
}

// Runs one program as channel 1 alone. The dialect and the G-code list go to the interpreter and
// to the sheet builder alike; if they differed, the moves and the scanned text could read the same
// G92 in two ways.
SetupSheetData build(const std::string& text, const char* dialect = "fanuc", int gcodeList = 3) {
  const MoveList moves = interpretProgram(text, DEFAULT_REF_OPTIONS, dialect, false, 15000, gcodeList);
  return buildSetupSheetData(text, "", moves, {}, false, {}, ProgramDialect{dialect, {false, gcodeList}});
}

// The defaults stand last so that a row can leave them out, and a row that sets the list must name
// its dialect as well.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
  const char* dialect = "fanuc";
  int gcodeList = 3;  // Mitsubishi's G-code list
};

TEST(SetupSheetBuilder, ProgramsToToolEntries) {
  // X values are diameters, which explains the arc cases: a half circle of radius 10 from X20 to
  // X20 bulges by 10 on the radius, so 20 on the diameter, down to X0 with G2 and up to X40 with
  // G3. Extents begin where a feed move starts, so a tool called without a new approach takes over
  // the last position: T0202 cutting from Z0 to Z-1 at the old X gives X50..50 Z-1..0.
  const Case cases[] = {
      {"description after the call, then on the next line with its radius",
       lines({"T0101 (ROUGH OD)", "G0 X50 Z2", "G1 Z-10 F0.2", "T0202", "", "(FINISH R0.4)", "G0 X40 Z2",
              "G1 Z-5 F0.1"}),
       "T0101 \"ROUGH OD\" f0.2 X50..50 Z-10..2 ops1 | T0202 \"FINISH R0.4\" f0.1 R0.4 X40..40 Z-5..2 ops1"},
      {"a motion line before any comment leaves the description empty",
       lines({"T0101", "G0 X50 Z2", "G1 Z-10 F0.2", "(LATE)"}), "T0101 f0.2 X50..50 Z-10..2 ops1"},
      {"insert and radius from one description; a blank breaks the designation",
       lines({"T0101 (CNMG120408 R0.8)", "G0 X50 Z2", "G1 Z0 F0.2", "T0202 (CNMG 120408)", "G1 Z-1"}),
       "T0101 \"CNMG120408 R0.8\" f0.2 CNMG120408 R0.8 X50..50 Z0..2 ops1 | T0202 \"CNMG 120408\" X50..50 Z-1..0 "
       "ops1"},
      {"a long first word does not hide the designation after it",
       lines({"T0101 (ROUGHING CNMG120408)", "G0 X50 Z2", "G1 Z0 F0.2", "T0202 (ROUGHING)", "G1 Z-1"}),
       "T0101 \"ROUGHING CNMG120408\" f0.2 CNMG120408 X50..50 Z0..2 ops1 | T0202 \"ROUGHING\" X50..50 Z-1..0 "
       "ops1"},
      {"G96 range, G97 speed, G50 a limit and not a speed",
       lines({"G50 S3000", "T0101", "G96 S180 M3", "G0 X50 Z2", "G1 Z-10 F0.25", "S220", "G1 Z-20", "G97 S1500",
              "G1 Z-25"}),
       "T0101 vc180..220 n1500 f0.25 lim3000 CW X50..50 Z-25..2 ops3"},
      {"LIMS= with blanks sets the limit",
       lines({"T0101", "LIMS = 2500", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2"}), "T0101 vc200 f0.2 lim2500 X50..50 Z0..2 ops1"},
      {"G96 with no limit before warns; a limit under another tool before prevents it",
       lines({"T0101", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2", "T0202", "G50 S2000", "T0303", "G96 S180",
              "G1 Z-5", "T0202", "G1 Z-6"}),
       "T0101 vc200 f0.2 warn X50..50 Z0..2 ops1 | T0303 vc180 lim2000 X50..50 Z-5..0 ops1 | T0202 "
       "lim2000 X50..50 Z-6..-5 ops1"},
      {"coolant on and off between motion lines is partial; M3 then M4 is CW/CCW",
       lines({"T0101 M3", "M8", "G0 X50 Z2", "G1 Z0 F0.2", "M9", "M4", "G1 Z-1", "T0202 M8", "G1 Z-2"}),
       "T0101 f0.2 CW/CCW cool~ X50..50 Z-1..2 ops2 | T0202 cool X50..50 Z-2..-1 ops1"},
      {"feed per minute and feeds on dwell lines ignored",
       lines({"T0101", "G98 G0 X50 Z2", "G1 Z0 F120", "G4 F2", "G99 G1 Z-1 F0.15"}),
       "T0101 fm120 f0.15 X50..50 Z-1..2 ops2"},
      {"a named tool is T0101 in moves and scan alike",
       lines({"T=\"ROUGH\"", "G0 X50 Z2", "G1 Z-10 F0.2", "T = \"finish r0.4\"", "G1 Z-12", "T=\"rough\"",
              "G1 Z-13"}),
       "T0101 \"ROUGH\" f0.2 X50..50 Z-13..2 ops2 | T0202 \"finish r0.4\" R0.4 X50..50 Z-12..-10 ops1",
       "siemens"},
      {"a blank name takes the group title above it",
       lines({"GROUP_BEGIN(0,\"FACE\",0,0)", "T=\"\"", "G0 X50 Z2", "G1 Z0 F0.2"}), "T0101 \"FACE\" f0.2 X50..50 Z0..2 ops1",
       "siemens"},
      {"T1 D1 gets extents but nothing scanned; its lines count for the last tool",
       lines({"T0101", "G0 X50 Z2", "G1 Z0 F0.2", "T1 D1", "S900 G97", "G1 Z-4 F0.3"}),
       "T0101 n900 f0.2..0.3 X50..50 Z0..2 ops1 | T1 X50..50 Z-4..0 ops1", "siemens"},
      {"a cut right after a reference return adds only its end",
       lines({"T0101", "G0 X50 Z2", "G28 U0 W0", "G1 X30 Z-5 F0.2"}), "T0101 f0.2 X30..30 Z-5..-5 ops1"},
      {"a G2 half circle adds its quadrant point", lines({"T0101", "G0 X20 Z0", "G2 X20 Z-20 R10 F0.2"}),
       "T0101 f0.2 X0..20 Z-20..0 ops1"},
      {"a G3 half circle bulges the other way", lines({"T0101", "G0 X20 Z0", "G3 X20 Z-20 R10 F0.2"}),
       "T0101 f0.2 X20..40 Z-20..0 ops1"},
      {"an unused tool and T0000 have no entry",
       lines({"T0101", "G0 X50 Z2", "G1 Z0 F0.2", "T0000", "G1 Z-1", "T0303 (NEVER USED)"}),
       "T0101 f0.2 X50..50 Z0..2 ops1"},
  };
  for (const Case& c : cases) {
    // The whole notation is compared, so a field that is set without need fails the case just like
    // a missing one.
    EXPECT_EQ(notation(build(c.text, c.dialect).ch1Tools), c.expected) << c.name;
  }
}

// The spindle limit a tool runs under, and the coolant state of its feed moves.
TEST(SetupSheetBuilder, SpindleLimitAndCoolant) {
  // A limit carries over to later tools until another one replaces it: T0202 in the first case
  // cuts under the 2500 set for T0101. Rapid moves count neither as operations nor for extents:
  // the retract to X100 Z100 leaves X50..60, and a tool with rapids alone has ops0 and no extents
  // at all. In the list 3 case ops3 is one G1 plus two feed moves from the threading cycle.
  const Case cases[] = {
      {"G50 after the call, before the cuts, is the tool's own limit; one after its cuts is the next tool's",
       lines({"T0101", "G50 S2500", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2", "T0202", "G0 X40 Z2", "G1 Z-1",
              "G50 S2800", "T0303", "G50 S3000", "G96 S180", "G0 X40 Z2", "G1 Z-5 F0.1", "T0404", "G96 S150",
              "G50 S3200", "G1 Z-6"}),
       "T0101 vc200 f0.2 lim2500 X50..50 Z0..2 ops1 | T0202 lim2500 X40..40 Z-1..2 ops1 | T0303 vc180 f0.1 "
       "lim3000 X40..40 Z-5..2 ops1 | T0404 vc150 lim3200 X40..40 Z-6..-5 ops1"},
      {"Mitsubishi list 3: G92 S is the spindle clamp, not a speed; G92 X is a threading cycle",
       lines({"T0101", "G92 S2800", "G96 S200 M3", "G0 X50 Z2", "G1 Z0 F0.2", "T0202", "G96 S150", "G1 Z-1",
              "G92 X30 Z-20 F1.5"}),
       "T0101 vc200 f0.2 lim2800 CW X50..50 Z0..2 ops1 | T0202 vc150 f1.5 lim2800 X30..50 Z-20..0 ops3",
       "mitsubishi"},
      {"Mitsubishi list 2: G92 S is a speed, G50 S the clamp",
       lines({"T0101", "G92 S2800", "G50 S2000", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2"}),
       "T0101 vc200 n2800 f0.2 lim2000 X50..50 Z0..2 ops1", "mitsubishi", 2},
      {"Fagor: G92 S is the spindle clamp",
       lines({"T0101", "G92 S2600", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2"}),
       "T0101 vc200 f0.2 lim2600 X50..50 Z0..2 ops1", "fagor"},
      {"Fanuc: G92 S is no limit, the G96 cut warns",
       lines({"T0101", "G92 S2600", "G96 S200", "G0 X50 Z2", "G1 Z0 F0.2"}),
       "T0101 vc200 n2600 f0.2 warn X50..50 Z0..2 ops1"},
      {"M9 on the retract: on during every feed move",
       lines({"T0101", "G0 X50 Z2", "M8", "G1 Z-10 F0.2", "G2 X60 Z-15 R5", "G0 X100 Z100 M9", "T0202",
              "G0 X40 Z2 M8", "G1 Z-5 F0.1", "G1 X60 M9", "G0 X100"}),
       "T0101 f0.2 cool X50..60 Z-15..2 ops2 | T0202 f0.1 cool X40..60 Z-5..2 ops2"},
      {"coolant off for one of the feed moves is partial; a tool with rapids only reads them",
       lines({"T0101 M8", "G0 X50 Z2", "G1 Z-10 F0.2", "M9", "G1 Z-12", "T0202 M8", "G0 X40 Z2"}),
       "T0101 f0.2 cool~ X50..50 Z-12..2 ops2 | T0202 cool ops0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notation(build(c.text, c.dialect, c.gcodeList).ch1Tools), c.expected) << c.name;
  }
}

TEST(SetupSheetBuilder, ProgramNames) {
  const std::string ten = lines({"", "", "", "", "", "", "", "", "", ""});
  // K1 is searched first and K2 is the fallback. A Siemens header loses its _N_ prefix and its
  // _MPF or _SPF ending, and the blank in "O 77" is dropped. No name gives an empty text, not an
  // error.
  const struct {
    std::string k1, k2, expected;
  } cases[] = {
      {"%_N_SHAFT_MPF\nG0 X1", "", "SHAFT"},
      {"%\nO1234 (PART)", "", "O1234"},
      {"%\nO 77", "", "O77"},
      {"%SUB_SPF", "", "SUB"},
      {"G0 X1", "O2", "O2"},        // K2 when K1 has none
      {ten + "\nO1234", "", ""},    // the 11th line is not read
      {"% NOT A NAME", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(programName(c.k1, c.k2), c.expected) << c.k1;
}

TEST(SetupSheetBuilder, DescriptionRules) {
  // Digits without a point are read as tenths, so R08 is 0.8, R12 is 1.2 and R4 is 0.4, while a
  // written point is kept as in R0.4. Hyphen, underscore and blank may stand before the R. A
  // designation in small letters comes back in capitals.
  const struct {
    const char* description;
    const char* radius;
    const char* insert;
  } cases[] = {
      {"FINISH RE0.4", "R0.4", ""},
      {"DNMG150608-R08", "R0.8", "DNMG150608"},
      {"R12 TOOL", "R1.2", ""},
      {"BORE_R4", "R0.4", ""},
      {"XR08", "", ""},            // R after a letter is not a radius
      {"R123", "", ""},            // three digits are not tenths
      {"vnmg160404 r0.2", "R0.2", "VNMG160404"},
      {"GROOVE ZZMG12345", "", ""},  // Z is no insert shape
  };
  for (const auto& c : cases) {
    // Both functions see the same text, so each row also shows that finding one value doesn't
    // depend on finding the other.
    EXPECT_EQ(radiusFromDescription(c.description), c.radius) << c.description;
    EXPECT_EQ(insertFromDescription(c.description), c.insert) << c.description;
  }
}

TEST(SetupSheetBuilder, TokenizeBlock) {
  // Joins the words again from letter and raw text. Raw keeps the spelling of the number, so "-.5"
  // and "2." must come back unchanged and not as -0.5 and 2.
  auto words = [](const char* line) {
    std::string s;
    for (const auto& w : tokenizeBlock(line)) s += (s.empty() ? "" : " ") + std::string(1, w.letter) + w.raw;
    return s;
  };
  // The semicolon inside the parentheses belongs to the comment and is dropped with it. The later
  // one ends the block, so F3 is not returned.
  EXPECT_EQ(words("n10 g1 x-.5 (Z9; c) z2. ; F3"), "N10 G1 X-.5 Z2.");
  // An address with an index and an equals sign is reduced to letter and value, with or without
  // blanks: S1=1200 becomes S1200. The spindle number is lost on the way.
  EXPECT_EQ(words("S1=1200 M1 = 3"), "S1200 M3");
  // Words need no blank between them; a new letter starts the next one.
  EXPECT_EQ(words("T0101 G96S180"), "T0101 G96 S180");
}

TEST(SetupSheetBuilder, TwoChannelsTimesAndOffsets) {
  const std::string k1 = lines({"O100", "T0303", "G0 X50 Z2", "G1 Z-10 F0.2"});
  const std::string k2 = lines({"T0101", "G0 X30 Z2", "G1 Z-5 F0.1"});
  const MoveList m1 = interpretProgram(k1);
  const MoveList m2 = interpretProgram(k2);
  const SetupSheetData dual = buildSetupSheetData(k1, k2, m1, m2, true, {});
  // The sizes are asserted because the checks below index the first entry.
  ASSERT_EQ(dual.ch1Tools.size(), 1u);
  ASSERT_EQ(dual.ch2Tools.size(), 1u);
  EXPECT_EQ(dual.programName, "O100");
  EXPECT_EQ(dual.ch1Tools[0].offsetNum, "03");
  const auto times = timePerTool(m1, timeDefaults);
  ASSERT_EQ(times.size(), 1u);
  // Exact equality on a double is meant here: the sheet has to take its time from timePerTool with
  // the same defaults, not from a calculation of its own that lands nearby.
  EXPECT_EQ(dual.ch1Tools[0].estTimeMinutes, times[0].second);
  EXPECT_EQ(dual.stats.ch2.timeTotal, channelStats(m2, timeDefaults).timeTotal);
  // The texts and moves of channel 2 are still passed in, so it is the dual flag that decides
  // whether its tools are listed.
  EXPECT_TRUE(buildSetupSheetData(k1, k2, m1, m2, false, {}).ch2Tools.empty());
}

TEST(SetupSheetBuilder, ToolCostPerPart) {
  ToolEntry timed;
  timed.estTimeMinutes = 1.5;
  // Returns an optional, so the checks below can tell a cost of 0 from an unknown cost.
  const auto cost = [&](CostOverride o, const ToolEntry& e) { return toolCostPerPart(o, e).costPerPart; };
  // Life in parts: 12 / 4 edges / 100 parts = 0.03, whatever the tool's time.
  EXPECT_DOUBLE_EQ(*cost({4, 12, 100, std::nullopt}, timed), 0.03);
  // Life in minutes: one edge costs 12 / 4 = 3 and lasts 15 minutes, of which a part uses 1.5, so
  // 3 * 1.5 / 15 = 0.3.
  EXPECT_DOUBLE_EQ(*cost({4, 12, 15, ToolLifeUnit::Minutes}, timed), 0.3);
  EXPECT_EQ(cost({4, 0, 100, std::nullopt}, timed), 0.0);        // a free insert costs 0
  EXPECT_FALSE(cost({0, 12, 100, std::nullopt}, timed));          // no edges
  EXPECT_FALSE(cost({4, 12, 0, std::nullopt}, timed));            // no tool life
  // The time is required even for a life counted in parts, where it doesn't enter the result.
  EXPECT_FALSE(cost({4, 12, 100, std::nullopt}, ToolEntry{}));    // no time estimate
  EXPECT_FALSE(cost({4, std::nullopt, 100, std::nullopt}, timed));  // no price
}

TEST(SetupSheetBuilder, CostInputsFromStorage) {
  // Stored inputs come from form fields, so an empty text and null both mean no value. An entry
  // that is not an object, here the 7, is left out and doesn't spoil the others.
  const Json stored = Json::parse(
      R"({"ch1:T0101":{"numEdges":4,"costPerInsert":"","toolLifePerEdge":null,"toolLifeUnit":"minutes"},"ch2:T0202":7})");
  const CostOverrideMap m = costOverrideMapFromJson(stored);
  ASSERT_EQ(m.size(), 1u);
  // The key keeps its channel prefix, so the same tool code can have different costs on the two
  // channels.
  EXPECT_EQ(m.at("ch1:T0101"), (CostOverride{4, std::nullopt, std::nullopt, ToolLifeUnit::Minutes}));
}

}  // namespace
}  // namespace velquor::setupsheet
