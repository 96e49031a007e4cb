// The unsaved-work question of a closing window.
#include <gtest/gtest.h>

#include "close_prompt.h"

namespace velquor::shell {
namespace {

// A complete prompt; the refused variants below are copies of it with one member removed or
// changed.
const Json kPrompt = {{"title", "Unsaved changes"}, {"message", "K1 has unsaved changes."},
                      {"save", "Save"}, {"discard", "Discard"}, {"cancel", "Cancel"}};

TEST(ClosePrompt, SetClearedOrRefused) {
  ClosePromptArg set = closePromptFrom(Json{{"prompt", kPrompt}});
  ASSERT_TRUE(set.ok) << set.error;
  ASSERT_TRUE(set.prompt);
  EXPECT_EQ(set.prompt->message, "K1 has unsaved changes.");
  EXPECT_EQ(set.prompt->cancel, "Cancel");

  // An explicit null clears the prompt and is a success, unlike an object without the key, which
  // is refused below.
  ClosePromptArg cleared = closePromptFrom(Json{{"prompt", nullptr}});
  EXPECT_TRUE(cleared.ok);
  EXPECT_FALSE(cleared.prompt);

  Json noSave = kPrompt;
  noSave.erase("save");
  Json numeric = kPrompt;
  numeric["title"] = 3;
  // In turn: no prompt key, a missing member, a title that is a number, and a prompt that is not
  // an object.
  for (const Json& bad : {Json::object(), Json{{"prompt", noSave}}, Json{{"prompt", numeric}}, Json{{"prompt", "x"}}}) {
    ClosePromptArg r = closePromptFrom(bad);
    EXPECT_FALSE(r.ok) << bad.dump();
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(ClosePrompt, AnswersDecideTheClose) {
  const std::optional<ClosePrompt> none;
  const std::optional<ClosePrompt> asked = ClosePrompt{"t", "m", "s", "d", "c"};
  // With no prompt set there is nothing to ask, so a missing answer closes the window. With one
  // set, a missing answer keeps it open, like Cancel.
  EXPECT_EQ(closeAction(none, std::nullopt), CloseAction::Close);
  EXPECT_EQ(closeAction(asked, CloseAnswer::Save), CloseAction::SaveThenClose);
  EXPECT_EQ(closeAction(asked, CloseAnswer::Discard), CloseAction::Close);
  EXPECT_EQ(closeAction(asked, CloseAnswer::Cancel), CloseAction::Keep);
  EXPECT_EQ(closeAction(asked, std::nullopt), CloseAction::Keep);  // dialog dismissed
}

}  // namespace
}  // namespace velquor::shell
