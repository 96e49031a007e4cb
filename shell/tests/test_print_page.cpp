// The page a printout asks for, from its page rule's size.
#include <gtest/gtest.h>

#include "print_page.h"

namespace velquor::shell {
namespace {

// Checks how a page size text becomes a page request, and how a call carrying that text is judged.
// The table feeds raw texts to the parser; the second test wraps such texts in JSON, where a size
// that asks for no particular page still counts as a good call.
TEST(PrintPage, FromThePageRulesSize) {
  const auto L = PageOrientation::Landscape;
  const auto P = PageOrientation::Portrait;
  const struct {
    const char* size;
    std::optional<PrintPage> page;
  } cases[] = {
      {"A4 landscape", PrintPage{true, L}},
      {"  portrait\tA4 ", PrintPage{true, P}},
      {"a4", PrintPage{true, std::nullopt}},
      {"LANDSCAPE", PrintPage{false, L}},
      {"", std::nullopt},
      {"auto", std::nullopt},
      {"letter landscape", std::nullopt},
      {"210mm 297mm", std::nullopt},
      {"landscape portrait", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(printPageFromSize(c.size), c.page) << c.size;
}

TEST(PrintPage, CallNeedsATextSize) {
  const PrintPageArg ok = printPageFrom(Json{{"size", "A4 portrait"}});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.page, (PrintPage{true, PageOrientation::Portrait}));
  EXPECT_TRUE(printPageFrom(Json{{"size", "auto"}}).ok);
  // A missing member, a number instead of text, and a bare string instead of an object.
  for (const Json& bad : {Json::object(), Json{{"size", 4}}, Json("A4")}) {
    const PrintPageArg r = printPageFrom(bad);
    EXPECT_FALSE(r.ok) << bad.dump();
    EXPECT_FALSE(r.error.empty());
  }
}

}  // namespace
}  // namespace velquor::shell
