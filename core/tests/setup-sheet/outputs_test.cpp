// The setup sheet's outputs: value texts, the tool path drawing, the
// printout and the XLS workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "interpreter/move_notation.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

using velquor::base::Json;
using velquor::interpreter::ChannelTransform;
using velquor::interpreter::DEFAULT_REF_OPTIONS;
using velquor::interpreter::MoveList;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::movesToJson;

namespace velquor::setupsheet {
namespace {

using velquor::testing::lines;

// The search resumes one character after each hit, so overlapping matches would be counted
// separately.
std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

// The points attribute of the n-th polyline, split at blanks.
std::vector<std::string> polyline(const std::string& svg, std::size_t n = 0) {
  std::size_t p = 0;
  // 18 is the length of the search text, so p ends on the first coordinate. As that lies behind
  // the match, the next round finds the following polyline. The drawing must hold at least n + 1
  // of them, since a miss is not detected here.
  for (std::size_t k = 0; k <= n; ++k) p = svg.find("<polyline points=\"", p) + 18;
  const std::string pts = svg.substr(p, svg.find('"', p) - p);
  std::vector<std::string> out;
  for (std::size_t a = 0, b; a < pts.size(); a = b + 1) {
    b = pts.find(' ', a);
    // No blank follows the last point. Setting b to the end takes the rest as that point and then
    // moves a past the end, which stops the loop.
    if (b == std::string::npos) b = pts.size();
    out.push_back(pts.substr(a, b - a));
  }
  return out;
}

TEST(SetupSheetValues, Texts) {
  EXPECT_EQ(formatValueRange({0.25, 0.25}), "0.25");  // the program's numbers are not rounded
  EXPECT_EQ(formatValueRange({0.1, 0.25}), "0.1 – 0.25");
  EXPECT_EQ(formatValueRange({1500, 1500}), "1500");
  // 12.25 is exact in binary, so this is a true tie and must go up to 12.3. Rounding half to even
  // would give 12.2.
  EXPECT_EQ(formatExtents(12.25, 50), "12.3 – 50");  // extents: whole or 1 decimal
  EXPECT_EQ(formatExtents(20, 20), "20");
  EXPECT_EQ(formatExtents(std::nullopt, 20), "—");
  EXPECT_EQ(printPageCss(true), "@page{size:A4 landscape;margin:8mm 10mm}");
  EXPECT_EQ(printPageCss(false), "@page{size:A4 portrait;margin:10mm 12mm}");
  // Dates that don't exist or have another form are passed through unchanged, so nothing the user
  // typed is lost: 2025 has no 29 February and there is no month 13. Leading zeros go, as in 02 to
  // 2.
  const struct {
    const char* in;
    const char* out;
  } dates[] = {{"2026-12-14", "14. 12. 2026"}, {"2024-02-29", "29. 2. 2024"}, {"2025-02-29", "2025-02-29"},
               {"", ""}, {"14.12.2026", "14.12.2026"}, {"2026-13-01", "2026-13-01"}};
  for (const auto& d : dates) EXPECT_EQ(formatSheetDate(d.in), d.out) << d.in;

  ToolEntry t;
  t.feedG99 = ValueRange{0.15, 0.15};
  t.speedG96 = ValueRange{180, 220};
  t.g50S = 3000;
  t.estTimeMinutes = 1.5;
  // One entry with some fields left unset shows both kinds of gap: a speed without a value gives
  // an empty text, missing extents a dash. The time of 1.5 minutes reads 1:30.0, and the cost is
  // 12 / 4 * 1.5 / 15 = 0.3, written with four decimals.
  const RowTexts r = rowTexts(t, CostOverride{4, 12, 15, ToolLifeUnit::Minutes});
  EXPECT_EQ(r.feedRev, "0.15");
  EXPECT_EQ(r.speedVc, "180 – 220");
  EXPECT_EQ(r.speedRpm, "");
  EXPECT_EQ(r.maxRpm, "3000");
  EXPECT_EQ(r.xRange, "—");
  EXPECT_EQ(r.estTime, "1:30.0");
  EXPECT_EQ(r.toolLife, "15 minutes");
  EXPECT_EQ(r.costPerPart, "0.3000");
  // Without cost inputs the price is unknown, which is a dash and not 0.0000.
  EXPECT_EQ(rowTexts(t, {}).costPerPart, "—");
}

TEST(SetupSheetSvg, Drawing) {
  // The members are the X sign, the Z sign and the Z shift, in the order of xSign, zSign and zAdd
  // in the JSON form.
  const ChannelTransform plain{1, 1, 0};
  const ChannelTransform mirroredX{-1, 1, 0};
  const MoveList arc = interpretProgram(lines({"T0101", "G0 X40 Z0", "G2 X40 Z-20 R10 F0.2"}));
  // The arc runs from Ø40 through Ø20 back to Ø40; drawn with X mirrored its
  // middle stands at x = −10, between the ends and the centre line.
  const std::string k2 = toolpathSvg({}, arc, plain, mirroredX, true);
  const auto pts = polyline(k2);
  // An arc is drawn as 24 chords, hence 25 points with number 12 exactly in the middle. The size
  // is asserted because the checks index up to 24.
  ASSERT_EQ(pts.size(), 25u);
  // The 20 mm in Z cover 560 - 340 = 220 units, so the scale is 11 per mm. The middle of the arc
  // lies 10 mm off the ends in radius, and 240 - 130 = 110 units confirms the same scale in both
  // directions.
  EXPECT_EQ(pts[0], "560.0,240.0");
  EXPECT_EQ(pts[12], "450.0,130.0");
  EXPECT_EQ(pts[24], "340.0,240.0");
  EXPECT_NE(k2.find("stroke=\"#FF6D00\""), std::string::npos);  // channel 2 colours

  // Without a feed move there is nothing to show, and the result is an empty text, not an empty
  // drawing.
  EXPECT_EQ(toolpathSvg(interpretProgram(lines({"G0 X50 Z5", "G0 X60 Z10", "G28 U0"})), {}, plain, plain, false), "");

  std::vector<const char*> nine = {"G0 X50 Z5"};
  // Each tool makes a single G1, so the number of pieces in one colour is the number of tools that
  // share it.
  static const char* tools[] = {"T0101 G1 Z1 F0.2", "T0202 G1 Z2", "T0303 G1 Z3", "T0404 G1 Z4", "T0505 G1 Z5",
                                "T0606 G1 Z6",      "T0707 G1 Z7", "T0808 G1 Z8", "T0909 G1 Z9"};
  std::string text = "G0 X50 Z0";
  for (const char* t : tools) text += std::string("\n") + t;
  const std::string svg9 = toolpathSvg(interpretProgram(text), {}, plain, plain, false);
  EXPECT_EQ(count(svg9, "stroke=\"#00E5FF\""), 2u);  // the ninth tool takes the first colour again
  // With one channel the mark reads plain Z0; with two it carries K1 or K2 in front.
  EXPECT_EQ(count(svg9, ">Z0</text>"), 1u);

  // K2's Z0 at 300 lies outside the drawn range (K2 only moves rapidly) and is left out.
  const MoveList cut = interpretProgram(lines({"T0101", "G0 X50 Z5", "G1 Z-20 F0.2"}));
  const MoveList rapids = interpretProgram(lines({"G0 X50 Z5", "G0 Z-20"}));
  // The sign of -1 and the shift of 300 put K2's zero far from K1's cut, which spans Z5 to Z-20.
  const std::string dual = toolpathSvg(cut, rapids, plain, {1, -1, 300}, true);
  EXPECT_EQ(count(dual, ">K1 Z0</text>"), 1u);
  EXPECT_EQ(count(dual, ">K2 Z0</text>"), 0u);
  // The counterpart: with no shift and real cuts on K2 its zero falls inside the range and is
  // marked, so the missing mark above is due to the range.
  EXPECT_EQ(count(toolpathSvg(cut, cut, plain, {1, -1, 0}, true), ">K2 Z0</text>"), 1u);
  EXPECT_NE(toolpathSvg(cut, {}, plain, plain, false, 900, 260, true).find("fill=\"white\""), std::string::npos);
}

// Builds the state that the printout and the workbook take. The moves are interpreted from the
// same texts that are handed over, because the sheet combines both, and a mismatch would give
// tools without times or extents.
Json sheetState(const std::string& k1, const std::string& k2, bool dual) {
  Json input = Json::object();
  input["rawK1"] = k1;
  input["rawK2"] = k2;
  input["movesK1"] = movesToJson(interpretProgram(k1));
  input["movesK2"] = movesToJson(interpretProgram(k2));
  input["isDual"] = dual;
  input["k1t"] = Json::parse(R"({"xSign":1,"zSign":1,"zAdd":0})");
  input["k2t"] = Json::parse(R"({"xSign":1,"zSign":-1,"zAdd":300})");
  input["syncPoints"] = Json::array();
  Json st = Json::object();
  st["input"] = input;
  st["header"] = Json::parse(R"({"program":"","date":"2026-12-14","operator":"A&B","stock":"","notes":""})");
  // Empty settings leave the default choice of columns in force; the tests override single columns
  // by name.
  st["columns"] = Json::object();
  st["channelTitles"] = Json::array({"CH1 — Left Turret", "CH2 — Right Turret"});
  return st;
}

TEST(SetupSheetDocuments, PrintoutAndWorkbook) {
  // The description mixes angle brackets, quotes and a non-ASCII letter, so that one program tests
  // the escaping of both outputs.
  const std::string k1 = lines({"T0101 (<Ø50> \"OD\")", "G96 S180 M3", "G0 X50 Z2", "G1 Z-20 F0.25 M8"});
  Json st = sheetState(k1, "", false);
  const std::string print = setupSheetPrintout(st);
  // No program name is found, and the two places fall back differently: the title to a word, the
  // heading below to a dash.
  EXPECT_NE(print.find("<title>Setup Sheet — Program</title>"), std::string::npos);
  EXPECT_NE(print.find("<h2>Setup Sheet — —</h2>"), std::string::npos);
  EXPECT_NE(print.find("&lt;Ø50&gt; &quot;OD&quot;"), std::string::npos);
  EXPECT_NE(print.find("14. 12. 2026"), std::string::npos);
  EXPECT_NE(print.find("A&amp;B"), std::string::npos);
  EXPECT_NE(print.find(">CH1 — Left Turret</td>"), std::string::npos);
  EXPECT_NE(print.find("<label>Cycle time</label>"), std::string::npos);
  EXPECT_NE(print.find("180 <small>m/min</small>"), std::string::npos);
  EXPECT_EQ(print.find("<th>Feed</th>"), std::string::npos);  // off by default
  EXPECT_EQ(print.find("Edges/Insert"), std::string::npos);  // cost columns only in the modes
  EXPECT_NE(print.find(">Toolpath</h3><svg"), std::string::npos);
  EXPECT_NE(print.find("@page{size:A4 landscape"), std::string::npos);

  const std::string xls = setupSheetXls(st);
  EXPECT_NE(xls.find("<x:Name>Setup Sheet</x:Name>"), std::string::npos);
  // Here the quotes stay as they are and just the angle brackets are escaped, unlike in the
  // printout above.
  EXPECT_NE(xls.find("&lt;Ø50&gt; \"OD\""), std::string::npos);
  EXPECT_NE(xls.find("180 m/min"), std::string::npos);
  EXPECT_NE(xls.find("CH1 — Left Turret (1 tools)"), std::string::npos);
  EXPECT_EQ(xls.find("<svg"), std::string::npos);
  // The file name needs a fallback of its own, as an empty name would leave it ending in a bare
  // hyphen.
  EXPECT_EQ(setupSheetXlsName(""), "setup-sheet-program.xls");
  EXPECT_EQ(setupSheetXlsName("O1234"), "setup-sheet-O1234.xls");

  // Hidden rows, text overrides, manual rows and cost columns in the modes.
  st["input"]["isCostAnalysisMode"] = true;
  // Naming a column switches it on by hand, over the default.
  st["columns"] = Json::parse(R"({"costPerPart":true,"note":true})");
  // Overrides and cost inputs share the key of channel and tool code, ch1:T0101. The angle
  // brackets show that typed text is escaped like scanned text.
  st["overrides"] = Json::parse(R"({"ch1:T0101":{"note":"<keep>"}})");
  // No life unit is stored, so it counts as parts: 12 / 4 / 100 = 0.03, shown as 0.0300.
  st["costOverrides"] = Json::parse(R"({"ch1:T0101":{"numEdges":4,"costPerInsert":12,"toolLifePerEdge":100}})");
  st["manualRows"] = Json::parse(R"([{"id":"m-1","channelKey":"ch1","toolCode":"T9999","coolant":true}])");
  const std::string costed = setupSheetXls(st);
  EXPECT_NE(costed.find("<th>Cost/Part</th>"), std::string::npos);
  EXPECT_NE(costed.find(">0.0300<"), std::string::npos);
  EXPECT_NE(costed.find("&lt;keep&gt;"), std::string::npos);
  EXPECT_NE(costed.find(">T9999</td>"), std::string::npos);
  // The manual row counts as a tool: T0101 and T9999 make 2.
  EXPECT_NE(costed.find("(2 tools)"), std::string::npos);
  // Hiding the one scanned tool and clearing the manual rows leaves the channel without rows. The
  // printout then omits its table, while the workbook still writes the header row.
  st["hidden"] = Json::array({"ch1:T0101"});
  st["manualRows"] = Json::array();
  EXPECT_EQ(setupSheetPrintout(st).find("<table>"), std::string::npos);  // no rows, no table
  EXPECT_NE(setupSheetXls(st).find("<th>T-code</th>"), std::string::npos);
}

TEST(SetupSheetDocuments, TwoChannelTimes) {
  const std::string k1 = lines({"T0101", "G0 X50 Z2", "G1 Z-20 F0.25"});
  const std::string k2 = lines({"T0202", "G0 X40 Z2", "G1 Z-10 F0.2"});
  Json st = sheetState(k1, k2, true);
  const std::string print = setupSheetPrintout(st);
  EXPECT_NE(print.find("<label>CH2 — Right Turret</label>"), std::string::npos);
  EXPECT_NE(print.find("Total (sync)"), std::string::npos);
  EXPECT_NE(print.find("#883300"), std::string::npos);
  // The combined time of both channels is left out in optimize mode, though the state still has
  // two channels.
  st["input"]["isOptimizeMode"] = true;
  EXPECT_EQ(setupSheetXls(st).find("Total (sync)"), std::string::npos);
  // The state must be an object; an empty array is refused before any field is looked up.
  EXPECT_THROW(setupSheetXls(Json::array()), std::invalid_argument);
}

}  // namespace
}  // namespace velquor::setupsheet

namespace velquor::setupsheet {
namespace {

TEST(SetupSheetHandover, OnlyWellTypedHandoversAreRead) {
  const std::string text = velquor::testing::lines({"T0101", "G0 X50 Z2", "G1 Z-10 F0.2"});
  // The smallest hand-over that is accepted. The cases below work on copies of it, so each failure
  // can be traced to the one field that was changed.
  Json good = Json::object();
  good["rawK1"] = text;
  good["rawK2"] = "";
  good["movesK1"] = movesToJson(interpretProgram(text));
  good["movesK2"] = Json::array();
  good["isDual"] = false;
  good["k1t"] = Json::parse(R"({"xSign":1,"zSign":1,"zAdd":0})");
  good["k2t"] = good["k1t"];
  good["syncPoints"] = Json::array();
  // The view takes text and not a JSON value, hence the dump.
  const SheetView v = setupSheetView(good.dump());
  EXPECT_EQ(v.data.ch1Tools.size(), 1u);
  EXPECT_NE(v.svg.find("<line"), std::string::npos);
  // The mode flag was not handed over, and a missing one reads as false. The dual flag has no such
  // default, as the table below shows.
  EXPECT_FALSE(v.isOptimizeMode);

  const struct {
    const char* name;
    const char* key;
    const char* value;  // JSON; nullptr removes the field
  } bad[] = {
      {"text K1 as a number", "rawK1", "5"},
      {"moves not a list", "movesK1", "{}"},
      {"a move that is not a record", "movesK2", "[3]"},
      {"a transform without zAdd", "k2t", R"({"xSign":1,"zSign":1})"},
      {"a mode flag as text", "isCostAnalysisMode", R"("yes")"},
      {"a dialect as a number", "dialect", "5"},
      {"a G-code list as text", "mitsubishiGCodeList", R"("3")"},
      {"no dual flag", "isDual", nullptr},
      {"sync points not a list", "syncPoints", "null"},
  };
  for (const auto& c : bad) {
    // A fresh copy each time, or the defects would add up and a later case could pass because of
    // an earlier one.
    Json j = good;
    if (c.value) j[c.key] = Json::parse(c.value);
    else j.erase(c.key);
    EXPECT_THROW(setupSheetView(j.dump()), std::invalid_argument) << c.name;
  }
  // Broken JSON raises the same exception type as a wrong field, so a caller has one error to
  // handle for both.
  EXPECT_THROW(setupSheetView("{\"rawK1\":"), std::invalid_argument);

  // The dialect of the hand-over decides what G92 S is: Mitsubishi's list 3
  // clamps the spindle with it, list 2 and Fanuc set a speed.
  const std::string clamp = velquor::testing::lines({"T0101", "G92 S2800", "G96 S200", "G0 X50 Z2", "G1 Z-10 F0.2"});
  good["rawK1"] = clamp;
  // The moves are made once and stay the same for all dialects below. Any difference in the limit
  // must therefore come from how the program text is scanned under the dialect handed over.
  good["movesK1"] = movesToJson(interpretProgram(clamp, DEFAULT_REF_OPTIONS, "mitsubishi"));
  const struct {
    const char* dialect;  // JSON fields
    const char* expected;
  } limits[] = {
      {R"({"dialect":"mitsubishi","mitsubishiGCodeList":3})", "2800"},
      {R"({"dialect":"mitsubishi"})", "2800"},
      {R"({"dialect":"mitsubishi","mitsubishiGCodeList":2})", "—"},
      {R"({"dialect":"fagor"})", "2800"},
      {R"({})", "—"},
  };
  for (const auto& c : limits) {
    Json j = good;
    // Merges the dialect fields into the copy. Mitsubishi without a list behaves as list 3, and no
    // dialect at all gives the dash, as for Fanuc.
    j.update(Json::parse(c.dialect));
    const SheetView lv = setupSheetView(j.dump());
    ASSERT_EQ(lv.data.ch1Tools.size(), 1u) << c.dialect;
    EXPECT_EQ(rowTexts(lv.data.ch1Tools[0], {}).maxRpm, c.expected) << c.dialect;
  }
  EXPECT_THROW(setupSheetView("[]"), std::invalid_argument);
  // 20,000 nested objects in a field (about 120 KB) are refused with an
  // error; read, copying them overflowed the module's stack.
  std::string deep = good.dump();
  std::string nest;
  // Each level opens with five characters and is closed by one brace after the inner value, so the
  // text stays valid JSON and can be refused for its depth alone.
  for (int i = 0; i < 20000; ++i) nest += "{\"a\":";
  nest += "1" + std::string(20000, '}');
  // Position 1 is just behind the opening brace, so the new member goes in front of the others.
  // Its name is not one of the known fields, which shows that the depth limit covers the whole
  // text.
  deep.insert(1, "\"extra\":" + nest + ",");
  // Written with try and catch because the message is compared too: a parse error of the same type
  // must not pass for the depth check.
  try {
    setupSheetView(deep);
    ADD_FAILURE() << "a deeply nested hand-over was read";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the hand-over nests deeper than 64 levels");
  }
}

// The direct reader of the hand-over text against the general JSON reader:
// the same moves, numbers to the last bit, texts with escapes, null fields and
// other member orders; shapes it does not take go to the general reader.
TEST(SetupSheetHandover, DirectReaderMatchesTheGeneralOne) {
  // Quotes, a backslash, a slash and a non-ASCII letter end up in the raw lines of the moves, and
  // the arcs, the dwell and the change of feed mode fill different move fields.
  const std::string k1 = velquor::testing::lines(
      {"T0101 (\"Ø50\" \\ A/B)", "G96 S180 M3", "G0 X50 Z2", "G1 Z-10.123456789 F0.25", "G2 X60 Z-15 R5", "G4 P1",
       "G3 X40 Z-20 I-5 K0", "T0202", "G97 S1500", "G1 X20 Z-30 F120 G98"});
  Json good = Json::object();
  good["rawK1"] = k1;
  good["rawK2"] = "T0303\n";
  good["movesK1"] = movesToJson(interpretProgram(k1));
  good["movesK2"] = Json::array();
  good["isDual"] = true;
  good["k1t"] = Json::parse(R"({"xSign":1,"zSign":1,"zAdd":0})");
  good["k2t"] = Json::parse(R"({"xSign":-1,"zSign":-1,"zAdd":300.5})");
  good["syncPoints"] = Json::array();
  good["isOptimizeMode"] = true;
  // Reads one text both ways. The moves are compared as dumped JSON, which covers each field that
  // movesToJson writes without naming it here.
  const auto same = [](const std::string& text, const char* what) {
    const Handover a = handoverFromText(text);
    const Handover b = handoverFromJson(Json::parse(text));
    EXPECT_EQ(movesToJson(a.movesK1).dump(), movesToJson(b.movesK1).dump()) << what;
    EXPECT_EQ(movesToJson(a.movesK2).dump(), movesToJson(b.movesK2).dump()) << what;
    EXPECT_EQ(a.rawK1, b.rawK1) << what;
    EXPECT_EQ(a.rawK2, b.rawK2) << what;
    EXPECT_EQ(a.isDual, b.isDual) << what;
    EXPECT_EQ(a.isOptimizeMode, b.isOptimizeMode) << what;
    EXPECT_EQ(a.k2t.zAdd, b.k2t.zAdd) << what;
    EXPECT_EQ(a.k2t.xSign, b.k2t.xSign) << what;
  };
  same(good.dump(), "as written");
  // Indenting puts blanks and line breaks between the tokens, which the direct reader has to skip.
  same(good.dump(2), "indented");
  // Guards the access to the first move further down.
  ASSERT_GE(good["movesK1"].size(), 5u);
  // Numbers in every form JSON allows, escapes in texts, null and reordered fields.
  const std::string moves = R"([
    {"toolCode":"T\u00d8\ud83d\ude00","type":"G1","from":{"z":-0.5,"x":1e-7},"to":{"x":123456789012345678,"z":5E3},
     "feedRate":0.1,"durationMs":2.5e-3,"rawLine":"G1 \"q\" \\ \/ \b\f\n\r\t","radius":null,"lineNumber":7,
     "spindleRpm":828.9797035865628,"cssSpeed":0.30000000000000004,"warning":"w","dwellMs":null,
     "feedMode":"per_min","spindleMode":"G97","clockwise":true,"toolIndex":-1},
    {"type":"G2","center":{"x":0.000123,"z":-99.99},"to":{"x":1,"z":2},"isToolChangeDwell":false},
    {}
  ])";
  Json odd = good;
  odd["movesK2"] = Json::parse(moves);
  same(odd.dump(), "odd moves, dumped");
  same(R"({"movesK2":)" + moves + R"(,"rawK1":"a\"b","rawK2":"","movesK1":[],"isDual":true,"k1t":{"xSign":1,"zSign":1,"zAdd":0},"k2t":{"xSign":1,"zSign":1,"zAdd":1e2},"syncPoints":[]})",
       "odd moves as written, members in another order");
  // Shapes for the general reader: an unknown move field, a number as a text.
  Json extra = good;
  // An unknown field with nested content must not fail or shift the fields after it; the result
  // still has to equal that of the general reader.
  extra["movesK1"][0]["extra"] = Json::parse(R"({"a":[1,2]})");
  same(extra.dump(), "an unknown move field");
  Json wrong = good;
  // Handing over to the general reader is no way round the types: a number given as text is
  // refused there as well.
  wrong["movesK1"][0]["feedRate"] = "0.2";
  EXPECT_THROW(handoverFromText(wrong.dump()), std::invalid_argument);
  // One character after the closing brace makes the text invalid, so the reader has to check that
  // nothing follows the object.
  EXPECT_THROW(handoverFromText(good.dump() + "x"), std::invalid_argument);
}

// The window's merged drawing: the same pieces in the same order and colours,
// a path per run of straight moves of one colour, arcs as they are.
TEST(SetupSheetSvg, MergedDrawingHoldsTheSamePieces) {
  // T0101 cuts two straight pieces, an arc and one more straight piece; T0202 cuts two and T0303
  // on K2 two. The arc in the middle splits T0101 into two runs.
  const MoveList k1 = interpretProgram(velquor::testing::lines(
      {"T0101", "G0 X50 Z2", "G1 Z-10 F0.2", "X60", "G2 X70 Z-15 R5", "G1 Z-20", "T0202", "G1 X40 Z-25", "Z-30"}));
  const MoveList k2 = interpretProgram(velquor::testing::lines({"T0303", "G0 X30 Z2", "G1 Z-5 F0.1", "X20"}));
  const ChannelTransform plain{1, 1, 0}, mirrored{1, -1, 300};
  const std::string each = toolpathSvg(k1, k2, plain, mirrored, true);
  const std::string merged = toolpathSvg(k1, k2, plain, mirrored, true, 900, 260, false, true);
  // Straight pieces in drawing order with their colours, from either form.
  const auto pieces = [](const std::string& svg) {
    std::vector<std::string> out;
    for (std::size_t p = svg.find("<line x1="); p != std::string::npos; p = svg.find("<line x1=", p + 1)) {
      const std::string el = svg.substr(p, svg.find("/>", p) - p);
      // Tool pieces carry this attribute and the marks don't, so it separates the two kinds of
      // line element.
      if (el.find("stroke-linecap") == std::string::npos) continue;  // axis and Z0 marks
      const auto attr = [&](const char* n) {
        const std::size_t a = el.find(std::string(n) + "=\"") + std::strlen(n) + 2;
        return el.substr(a, el.find('"', a) - a);
      };
      // Written in the same form as a piece of a path, colour first and then "M x y L x y" without
      // the inner blanks, so that both drawings give comparable texts.
      out.push_back(attr("stroke") + " M" + attr("x1") + " " + attr("y1") + "L" + attr("x2") + " " + attr("y2"));
    }
    for (std::size_t p = svg.find("<path d=\""); p != std::string::npos; p = svg.find("<path d=\"", p + 1)) {
      const std::string el = svg.substr(p, svg.find("/>", p) - p);
      // 9 is the length of the opening up to and including the quote, so d holds the coordinates
      // alone.
      const std::string d = el.substr(9, el.find('"', 9) - 9);
      const std::size_t c = el.find("stroke=\"") + 8;
      const std::string colour = el.substr(c, el.find('"', c) - c);
      // Each M begins a new piece, so a merged path is cut in front of every M. The last piece has
      // no M after it and runs to the end of the text.
      for (std::size_t m = 0; m < d.size();) {
        const std::size_t next = d.find('M', m + 1);
        out.push_back(colour + " " + d.substr(m, next == std::string::npos ? std::string::npos : next - m));
        m = next == std::string::npos ? d.size() : next;
      }
    }
    return out;
  };
  auto a = pieces(each), b = pieces(merged);
  // 3 + 2 + 2 straight pieces. The count is checked on its own because two empty lists would also
  // compare equal.
  EXPECT_EQ(a.size(), 7u);
  // Sorting reduces the comparison to which pieces exist and in what colour; the order relative to
  // the arc is checked separately below.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(count(merged, "<path "), 4u);  // T0101 before and after its arc, T0202, T0303
  // Arcs are not merged, so both drawings hold the same number of them.
  EXPECT_EQ(count(merged, "<polyline "), count(each, "<polyline "));
  EXPECT_EQ(count(merged, "<line "), 3u);  // the centre line and the two Z0 marks
  // The arc stays between the pieces drawn before and after it.
  EXPECT_LT(merged.find("<path "), merged.find("<polyline "));
  // The colour of T0101 must still turn up after the arc has begun. If all its straight pieces
  // went into one path in front, the arc would be painted over them in the wrong order.
  EXPECT_LT(merged.find("<polyline "), merged.rfind("#00E5FF\" stroke-width"));
  // A program with rapids alone gives an empty text in the merged form too.
  EXPECT_EQ(toolpathSvg(interpretProgram("G0 X10 Z5\n"), {}, plain, plain, false, 900, 260, false, true), "");
}

}  // namespace
}  // namespace velquor::setupsheet
