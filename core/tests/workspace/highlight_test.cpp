/*
 * Exercises the G-code tokenizer, the HTML escaping and gutter width helpers, and the row maps of
 * the aligned view of two program texts. The tokenizer cases go through render, which flattens a
 * token list into one string, so each expectation is a single readable literal. The aligned view
 * test builds its own numbered texts and reads the resulting maps through two local lambdas.
 */
#include <gtest/gtest.h>

#include <string>

#include "velquor/workspace/highlight.h"

namespace velquor::workspace {
namespace {

// Tokens written as "class:text|class:text".
std::string render(std::string_view line) {
  // The text is cut from the line by each token's start and length, so a wrong offset fails a case
  // just as a wrong class does.
  std::string out;
  for (const Token& t : tokenizeGcodeLine(line)) {
    if (!out.empty()) out += '|';
    out += tokenClassName(t.cls);
    out += ':';
    out += line.substr(t.start, t.length);
  }
  return out;
}

TEST(Tokenizer, Cases) {
  struct Case {
    const char* line;
    const char* tokens;
  } cases[] = {
      {"O1234 (PART)", "header:O1234 (PART)"},
      {"  %", "header:  %"},
      {"o 12", "header:o 12"},
      {"G41X20.", "gcomp:G41|coord:X|num:20."},
      {"G42.1 G4 G040", "gcode:G42.1|plain: |gcode:G4|plain: |gcomp:G040"},
      {"DM5", "plain:D|plain:M5"},
      {"T=\"DRILL 5\" T0101", "tcode:T=\"DRILL 5\"|plain: |tcode:T0101"},
      {"X-.5 Z+5", "coord:X|num:-.5|plain: |plain:Z+5"},
      {"N10 G1 F.2 S 500", "nblock:N10|plain: |gcode:G1|plain: |feed:F.2|plain: |coord:S|num: 500"},
      {"G1 (open comment", "gcode:G1|plain: |comment:(open comment"},
      {"G0 ; rest (x)", "gcode:G0|plain: |comment:; rest (x)"},
      {"Y5 A30", "plain:Y5 A30"},
      {"M30)", "mcode:M30|plain:)"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.line), c.tokens) << c.line;
  // Checked apart from the table so that the token list itself must be empty, not merely its
  // rendered text.
  EXPECT_TRUE(tokenizeGcodeLine("").empty());
}

TEST(Highlight, EscapeAndGutter) {
  EXPECT_EQ(escapeHtml("a<b>&\"c\""), "a&lt;b&gt;&amp;\"c\"");
  EXPECT_EQ(gutterWidth(9), 36);
  EXPECT_EQ(gutterWidth(1000), 48);
  EXPECT_EQ(gutterWidth(0), 36);
}

TEST(AlignedView, FillsBeforeSyncLinesAndRepeatsOutOfOrderK2) {
  std::string k1, k2;
  for (int i = 1; i <= 12; ++i) k1 += (i > 1 ? "\n" : "") + std::string("a") + std::to_string(i);
  for (int i = 1; i <= 8; ++i) k2 += (i > 1 ? "\n" : "") + std::string("b") + std::to_string(i);
  auto v = buildAlignedView(k1, k2, {{10, 6}, {3, 5}});
  ASSERT_TRUE(v.has_value());
  // K1 gets two filler rows before line 3, K2 six before line 6.
  auto rowOf = [](const std::vector<std::optional<int>>& map, int line) {
    for (std::size_t r = 0; r < map.size(); ++r)
      if (map[r] == line) return static_cast<int>(r);
    // For a line missing from the map, fillersBefore gets -1 and counts 0 without indexing, so the
    // filler expectations fail cleanly.
    return -1;
  };
  auto fillersBefore = [](const std::vector<std::optional<int>>& map, int row) {
    int n = 0;
    for (int r = row - 1; r >= 0 && !map[r].has_value(); --r) ++n;
    return n;
  };
  EXPECT_EQ(fillersBefore(v->lineMap1, rowOf(v->lineMap1, 3)), 2);
  EXPECT_EQ(fillersBefore(v->lineMap2, rowOf(v->lineMap2, 6)), 6);
  EXPECT_EQ(rowOf(v->lineMap1, 3), rowOf(v->lineMap2, 5));
  EXPECT_EQ(rowOf(v->lineMap1, 10), rowOf(v->lineMap2, 6));
  EXPECT_EQ(v->lineMap1.size(), v->lineMap2.size());
  EXPECT_EQ((std::vector<int>{3, 10}), v->syncNums1);
  EXPECT_FALSE(buildAlignedView(k1, k2, {}).has_value());
}

}  // namespace
}  // namespace velquor::workspace
