// Macro variables: what a program assigns, the conditional assignments, the
// channel maps by scope and the substituted copy of a program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "velquor/macro/macro.h"

using velquor::base::Json;

namespace velquor::macro {
namespace {

std::string showMap(const MacroValueMap& m) { return macroValueMapToJson(m).dump(); }

TEST(ExtractMacroVars, FirstAssignmentWinsAndCommentsAreSeenApart) {
  const MacroExtract e = extractMacroVars(
      "%\nO1000 (#9=1)\n#1=10\n#1=20\n(#5=2.5)\nG1 X#3 (#6 = 7) Z[#4+1] ; #8=3\n/#2 = -1.5.2\n#7 = 5 + #2\n"
      "IF [#1 GT 5] THEN #11 = 7\n#12 = .\n#13=1 #14=2");
  EXPECT_EQ(showMap(e.assignments), R"({"1":10.0,"2":-1.5,"13":1.0,"14":2.0})");
  EXPECT_EQ(showMap(e.commentedAssignments), R"({"5":2.5,"6":7.0})");
  // Seen: used or assigned in code (not after ';', not on skipped lines),
  // then the commented ones.
  EXPECT_EQ(macroExtractToJson(e)["varNumbers"].dump(), "[1,3,4,2,7,11,12,13,14,5,6]");
  EXPECT_EQ(macroValueToJson(macroValueOf(1, e)).dump(), R"({"value":10.0,"source":"active"})");
  EXPECT_EQ(macroValueToJson(macroValueOf(5, e)).dump(), R"({"value":2.5,"source":"commented"})");
  EXPECT_TRUE(macroValueToJson(macroValueOf(7, e)).is_null());  // an expression is no value
}

TEST(ExtractMacroVars, UnclosedParenthesesAreReadOnce) {
  // A "(" that no ")" closes is no comment; a line of 100,000 of them was
  // searched for its ")" again from each one.
  const std::string many(100000, '(');
  const MacroExtract e = extractMacroVars(many + "#1=5\n(#2=3)" + many);
  EXPECT_EQ(showMap(e.assignments), R"({"1":5.0})");
  EXPECT_EQ(showMap(e.commentedAssignments), R"({"2":3.0})");
  // Substitution reads no comments: every variable of the line takes its value.
  EXPECT_EQ(substituteMacroVars("G1 X#1 " + many + "#1", e.assignments), "G1 X5.0000 " + many + "5.0000");
}

TEST(ApplyMacroConditionals, InProgramOrderAgainstTheMapBeingBuilt) {
  const char* text = "IF [#1 GT 5] THEN #2 = 7\nif[#2eq7]then#3=1\nIF [#1 LT 5] THEN #4 = 1\n(IF [#1 GT 5] THEN #5 = 1)";
  EXPECT_EQ(showMap(applyMacroConditionals(text, {{1, 10}})), R"({"1":10.0,"2":7.0,"3":1.0})");
  EXPECT_EQ(showMap(applyMacroConditionals(text, {{1, 3}})), R"({"1":3.0,"4":1.0})");
  // An unknown variable compares as 0; literals that read as no number and
  // an assigned expression set nothing.
  EXPECT_EQ(showMap(applyMacroConditionals("IF [#9 EQ 0] THEN #2 = 1\nIF [#9 EQ .] THEN #3 = 1\n"
                                           "IF [#9 EQ 0] THEN #4 = -\nIF [#9 EQ 0] THEN #5 = 2 * #1",
                                           {})),
            R"({"2":1.0})");
}

TEST(SubstituteMacroVars, Table) {
  const MacroValueMap m{{1, 10}, {2, -2.5}};
  const std::pair<const char*, const char*> cases[] = {
      {"G1 X#1", "G1 X10.0000"},
      {"G1 Z[#1*2+1]", "G1 Z21.0000"},
      {"G1 Z[#9+1]", "G1 Z1.0000"},                     // unknown inside a bracket is 0
      {"G1 X#9", "G1 X#9"},                             // unknown outside stays
      {"G1 Z[1/0]", "G1 Z[1/0]"},                       // not finite: left alone
      {"G1 Z[#1/0]", "G1 Z[10.0000/0]"},                // ... its variables still written
      {"G1 Z[2-#2] X[(1+2)*-#2]", "G1 Z4.5000 X[(1+2)*--2.5000]"},  // "--2.5" is no factor
      {"G1 Z[ 2 * ( 3 + 1 ]", "G1 Z8.0000"},            // a missing ")" is forgiven
      {"G1 Z[SIN[#1]]", "G1 Z[SIN10.0000]"},
      {"G1 Z[-(1)]", "G1 Z[-(1)]"},                     // a sign before "(" is no number
      {"G1 Z[]", "G1 Z[]"},
      {"#3 = #1 + 1", "#3 = #1 + 1"},                   // assignment lines stay
      {"(c) #3=#1", "(c) #3=#1"},
      {"IF [#1 GT 5] THEN #2 = 7", "IF [#1 GT 5] THEN #2 = 7"},
      {"/G1 X#1", "/G1 X#1"},
      {"O100 X#1", "O100 X#1"},
      {"G1 X#1 (#1 [#1])", "G1 X10.0000 (10.0000 10.0000)"},  // comments too
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(substituteMacroVars(in, m), out) << in;
  EXPECT_EQ(substituteMacroVars("G1 Z[1+2]", {}), "G1 Z[1+2]");
  EXPECT_EQ(substituteMacroVars("X#1\n\nZ#1\n", m), "X10.0000\n\nZ10.0000\n");
}

TEST(SubstituteMacroVars, DeepParenthesesStayUnevaluated) {
  const std::string deep = "G1 Z[" + std::string(100000, '(') + "1]";
  EXPECT_EQ(substituteMacroVars(deep, {{1, 1}}), deep);
}

TEST(SubstituteMacroVars, CommentedAssignmentIsSeenButNotUsed) {
  const char* text = "(#5=2.5)\nG1 X#5";
  const MacroExtract e = extractMacroVars(text);
  const MacroMaps maps = channelMacroMaps(text, e, "", extractMacroVars(""), MacroScope::Global, {}, {});
  EXPECT_TRUE(maps.k1.empty());
  EXPECT_EQ(substituteMacroVars(text, maps.k1), text);
}

TEST(ChannelMacroMaps, GlobalSharesK1sMapIndependentKeepsThemApart) {
  const char* k1 = "#1=1\nIF [#2 EQ 5] THEN #3 = 9";
  const char* k2 = "#1=100\n#2=5\nIF [#1 EQ 100] THEN #4 = 1";
  const MacroExtract e1 = extractMacroVars(k1), e2 = extractMacroVars(k2);
  const MacroValueMap user1{{6, 6}}, user2{{7, 7}};
  const MacroMaps g = channelMacroMaps(k1, e1, k2, e2, MacroScope::Global, user1, user2);
  EXPECT_EQ(showMap(g.k1), R"({"1":1.0,"2":5.0,"3":9.0,"6":6.0})");
  EXPECT_EQ(g.k2, g.k1);  // K2's user values and conditionals play no part
  const MacroMaps i = channelMacroMaps(k1, e1, k2, e2, MacroScope::Independent, user1, user2);
  EXPECT_EQ(showMap(i.k1), R"({"1":1.0,"6":6.0})");
  EXPECT_EQ(showMap(i.k2), R"({"1":100.0,"2":5.0,"4":1.0,"7":7.0})");
}

TEST(MacroValueMapJson, ObjectOrPairsIn) {
  EXPECT_EQ(showMap(macroValueMapFromJson(Json::parse(R"({"1":2,"x":3,"4":"5"})"))), R"({"1":2.0})");
  EXPECT_EQ(showMap(macroValueMapFromJson(Json::parse("[[3,1.5],[\"a\",2]]"))), R"({"3":1.5})");
}

}  // namespace
}  // namespace velquor::macro
