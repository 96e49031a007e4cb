// Reading JSON text from outside the core: how deep it nests, and the bound.
#include <gtest/gtest.h>

#include <string>

#include "velquor/base/json.h"

namespace velquor::base {
namespace {

TEST(OutsideJson, DepthAndBound) {
  const struct {
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[1,{"b":[]}]})", 4},
      {R"(["[[[{{", "\"]]"])", 1},  // brackets in strings, an escaped quote
      {"]]][[", 2},                  // no JSON, but no wrap-around either
  };
  for (const auto& c : cases) EXPECT_EQ(jsonDepth(c.text), c.depth) << c.text;

  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(parseOutsideJson(nested(kMaxJsonDepth)).size(), 1u);
  EXPECT_TRUE(parseOutsideJson(nested(kMaxJsonDepth + 1)).is_discarded());
  // 20,000 nested objects: refused before they are read, counting stops early.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(20000, '}');
  EXPECT_EQ(jsonDepth(deep), kMaxJsonDepth + 1);
  EXPECT_TRUE(parseOutsideJson(deep).is_discarded());
  EXPECT_TRUE(parseOutsideJson("{").is_discarded());
}

}  // namespace
}  // namespace velquor::base
