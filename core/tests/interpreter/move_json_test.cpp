// The move record survives its JSON form, keeps its field order and rejects
// wrong types.
#include <gtest/gtest.h>

#include <stdexcept>

#include "velquor/interpreter/move_json.h"

using velquor::base::Json;

namespace velquor::interpreter {
namespace {

// Writes one arc move with many of its optional fields set to JSON, checks the exact text, then
// reads it back. The second test starts from partial or wrong JSON and checks defaults and
// refusals.
TEST(MoveJson, ArcRoundTripsWithFieldsInRecordOrder) {
  Move m;
  m.type = MoveType::G2;
  m.from = {10, 0};
  m.to = {20, -10};
  m.clockwise = true;
  m.toolIndex = 1;
  m.toolCode = "T0202";
  m.lineNumber = 7;
  // The blank at the end must survive, since the text is kept untrimmed.
  m.rawLine = "G2 X40 Z-10 R10 ";
  m.feedRate = 0.2;
  m.feedMode = FeedMode::PerRev;
  m.spindleRpm = 1200;
  m.spindleMode = SpindleMode::G96;
  m.cssSpeed = 180;
  m.durationMs = 1234.5;
  m.center = LathePoint{10, -10};
  m.radius = 10;
  m.warning = "R clamped";
  Json j = moveToJson(m);
  // Comparing the dumped text rather than the parsed values makes the field order count.
  EXPECT_EQ(j.dump(),
            R"({"type":"G2","from":{"x":10.0,"z":0.0},"to":{"x":20.0,"z":-10.0},"clockwise":true,)"
            R"("toolIndex":1,"toolCode":"T0202","lineNumber":7,"rawLine":"G2 X40 Z-10 R10 ",)"
            R"("feedRate":0.2,"feedMode":"per_rev","spindleRpm":1200.0,"spindleMode":"G96",)"
            R"("cssSpeed":180.0,"durationMs":1234.5,"center":{"x":10.0,"z":-10.0},"radius":10.0,)"
            R"("warning":"R clamped"})");
  Move back = moveFromJson(j);
  EXPECT_EQ(moveToJson(back), j);
}

TEST(MoveJson, MissingFieldsTakeDefaultsAndWrongTypesThrow) {
  // A null duration reads like an absent one and gives 0, while an absent feed rate stays empty.
  Move m = moveFromJson(Json::parse(R"({"type":"G4","dwellMs":500,"durationMs":null})"));
  EXPECT_EQ(m.type, MoveType::G4);
  EXPECT_EQ(m.dwellMs, 500);
  EXPECT_EQ(m.durationMs, 0);
  EXPECT_FALSE(m.feedRate.has_value());
  EXPECT_THROW(moveFromJson(Json::parse(R"({"type":"G5"})")), std::invalid_argument);
  // A number in quotes is refused, not converted.
  EXPECT_THROW(moveFromJson(Json::parse(R"({"lineNumber":"3"})")), std::invalid_argument);
  EXPECT_THROW(moveFromJson(Json::parse(R"({"feedMode":"per_sec"})")), std::invalid_argument);
  // A list of moves must be an array, so even an empty object throws.
  EXPECT_THROW(movesFromJson(Json::parse(R"({})")), std::invalid_argument);
}

}  // namespace
}  // namespace velquor::interpreter
