// Sync statements of both schemes and their pairing into sync points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velquor/sync/sync.h"

using velquor::base::Json;

namespace velquor::sync {
namespace {

// "code k1line/k2line status [k1Type/k2Type]", "-" for a missing side.
std::string show(const std::vector<SyncPoint>& points) {
  std::string s;
  for (const auto& p : points) {
    if (!s.empty()) s += "; ";
    s += std::to_string(p.mCode) + " " + (p.k1 ? std::to_string(p.k1->lineNumber) : "-") + "/" +
         (p.k2 ? std::to_string(p.k2->lineNumber) : "-") + " " + std::string(syncStatusName(p.status));
    // Testing k1Type is enough because the two types are set together: even a one-sided siemens
    // point carries both, while fanuc points carry neither.
    if (p.k1Type) s += " " + std::string(syncSideTypeName(*p.k1Type)) + "/" + std::string(syncSideTypeName(*p.k2Type));
  }
  return s;
}

SyncConfig fanuc(double lo = 100, double hi = 199) { return {"fanuc", lo, hi}; }
// The range is filled in but does not filter markers: the siemens cases below pair numbers 1 to 7.
SyncConfig siemens() { return {"siemens", 100, 199}; }

// k1 and k2 are the program texts of the two channels, and expected is written in the form that
// show() produces.
struct PairCase {
  const char* name;
  SyncConfig config;
  const char* k1;
  const char* k2;
  const char* expected;
};

TEST(PairSyncPoints, Table) {
  const PairCase cases[] = {
      {"codes pair by value, listed in code order", fanuc(), "G0\nX1\nM100\n\n\n\n\n\nM101",
       "G0\n\n\nM101\n\n\nM100", "100 3/7 paired; 101 9/4 paired"},
      {"only the first M word of a line counts", fanuc(), "M3 M100", "M100", "100 -/1 k2-only"},
      {"an M word inside a comment is none", fanuc(), "(M100)", "M100", "100 -/1 k2-only"},
      {"text after ';' is still read", fanuc(), "; M100", "M100", "100 1/1 paired"},
      {"M preceded by a letter is no M word", fanuc(), "XM100\nN5 M 101", "M101", "101 2/1 paired"},
      {"a code outside the range is none", fanuc(900, 999), "M100\nM950", "M950", "950 2/1 paired"},
      {"repeats pair their first occurrence only", fanuc(), "M100\nM100", "M100\nM100", "100 1/1 paired"},
      {"one-sided codes", fanuc(), "M105", "M110", "105 1/- k1-only; 110 -/1 k2-only"},
      {"range ends are included", fanuc(), "M99\nM100\nM199\nM200", "", "100 2/- k1-only; 199 3/- k1-only"},
      {"siemens: SETM against WAITMC", siemens(), "\n\n\n\nSETM(1)", "\n\n\n\n\n\n\nWAITMC(1,1)",
       "1 5/8 paired setm/waitmc"},
      {"siemens: WAITM in both with block numbers", siemens(), "N10 waitm(2,1,2)", "N20WAITM( 2 ,1,2)",
       "2 1/1 paired waitm/waitm"},
      {"siemens: a SETM alone makes no point", siemens(), "SETM(3)", "", ""},
      {"siemens: K2 SETM never forms a side", siemens(), "WAITM(4)", "SETM(4)", "4 1/- k1-only waitm/waitm"},
      {"siemens: K1 WAITMC side is typed waitm", siemens(), "WAITMC(5,1,2)", "", "5 1/- k1-only waitm/waitm"},
      {"siemens: K2 WAITM wins over WAITMC", siemens(), "", "WAITMC(6,1)\nWAITM(6,1)", "6 -/2 k2-only waitm/waitm"},
      {"siemens: an empty first argument is no statement", siemens(), "WAITM(,1,2)", "WAITM(7)",
       "7 -/1 k2-only waitm/waitm"},
      {"siemens: M-codes do not count", siemens(), "M100", "M100", ""},
      {"fanuc: marker statements do not count", fanuc(), "SETM(1)", "WAITM(1,1,2)", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(pairSyncPoints(c.k1, c.k2, c.config)), c.expected) << c.name;
  }
}

TEST(ParseSyncStatements, KindsMarkersAndChannels) {
  const auto s = parseSyncStatements("SETM(1)\nWAITMC(1,1,2)\nWAITM(4)\nclearm(3)\nN5 WAITE(2)\nSETMS(1)\nWAITM(x,1)");
  // Seven lines give five statements: SETMS is a different word from SETM, and WAITM(x,1) has no
  // numeric marker.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], (SyncStatement{SyncStatementType::SETM, 1, {}, 1}));
  // The first 1 is the marker, {1, 2} are the channels and the final 2 is the line number.
  EXPECT_EQ(s[1], (SyncStatement{SyncStatementType::WAITMC, 1, {1, 2}, 2}));
  EXPECT_EQ(s[2], (SyncStatement{SyncStatementType::WAITM, 4, {}, 3}));
  EXPECT_EQ(s[3], (SyncStatement{SyncStatementType::CLEARM, 3, {}, 4}));
  EXPECT_EQ(s[4], (SyncStatement{SyncStatementType::WAITE, 2, {}, 5}));
}

// The first value is the marker, so (1,1,2) leaves 1 and 2. In the second call 3 is dropped as the
// marker and x as no number, and the text after the bracket is ignored. A marker alone leaves an
// empty list.
TEST(SyncArguments, DropsTheFirstValueAndNonNumbers) {
  EXPECT_EQ(syncArguments("WAITM(1,1,2)"), (std::vector<int>{1, 2}));
  EXPECT_EQ(syncArguments("N10 waitmc ( 3, 1 , x, 2) ; rest", "WAITMC"), (std::vector<int>{1, 2}));
  EXPECT_EQ(syncArguments("WAITM(4)"), std::vector<int>{});
}

// Two levels of optional: the outer one tells whether the line is a SETMS statement, the inner one
// whether it names a spindle. A block number may come first, but another word such as G1 may not.
TEST(SetmsPattern, SpindleNumberOrEmpty) {
  auto a = matchSetms("N10 SETMS(2)");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->spindle, 2);
  auto b = matchSetms("SETMS( )");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->spindle);
  EXPECT_FALSE(matchSetms("SETM(2)"));
  EXPECT_FALSE(matchSetms("G1 SETMS(2)"));
}

// The range comes from syncRange or from the older pair of flat fields, and falls back to a
// minimum of 100. Without cncDialect the dialect is fanuc.
TEST(SyncConfigFromJson, RangeThenLegacyFieldsThenDefault) {
  auto a = syncConfigFromJson(Json::parse(R"({"cncDialect":"siemens","syncRange":{"min":900,"max":999}})"));
  EXPECT_EQ(a.dialect, "siemens");
  EXPECT_EQ(a.rangeMin, 900);
  auto b = syncConfigFromJson(Json::parse(R"({"syncCodeMin":300,"syncCodeMax":310})"));
  EXPECT_EQ(b.dialect, "fanuc");
  EXPECT_EQ(b.rangeMax, 310);
  EXPECT_EQ(syncConfigFromJson(Json::object()).rangeMin, 100);
}

// Comparing the dumped text fixes the key order as well as the values. A missing side is written
// as null and not left out, while the two type fields are left out altogether for fanuc.
TEST(SyncPointJson, FieldOrderAndTypesOnlyForSiemens) {
  auto pts = pairSyncPoints("SETM(1)", "WAITMC(1,1)", siemens());
  EXPECT_EQ(syncPointsToJson(pts).dump(),
            R"([{"mCode":1,"k1":{"mCode":1,"lineNumber":1},"k2":{"mCode":1,"lineNumber":1},"status":"paired","k1Type":"setm","k2Type":"waitmc"}])");
  // Reading the JSON back must give equal points, types included.
  EXPECT_EQ(syncPointsFromJson(syncPointsToJson(pts)), pts);
  EXPECT_EQ(syncPointsToJson(pairSyncPoints("M100", "", fanuc())).dump(),
            R"([{"mCode":100,"k1":{"mCode":100,"lineNumber":1},"k2":null,"status":"k1-only"}])");
}

}  // namespace
}  // namespace velquor::sync
