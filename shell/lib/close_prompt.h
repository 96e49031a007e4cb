// The question a window asks before it closes while its document holds
// unsaved work: the texts come from the document (in its language), the
// answer decides whether the window closes.
#pragma once

#include <optional>
#include <string>

#include "commands.h"

namespace velquor::shell {

struct ClosePrompt {
  std::string title;
  std::string message;
  std::string save;
  std::string discard;
  std::string cancel;
};

enum class CloseAnswer { Save, Discard, Cancel };

// The prompt of a set_close_prompt call: {prompt: record} sets it, {prompt:
// null} clears it (nullopt). A record missing a text, or with a text that is
// not one, is an error, so a broken page never loses the question silently.
struct ClosePromptArg {
  bool ok = true;
  std::optional<ClosePrompt> prompt;
  std::string error;
};
ClosePromptArg closePromptFrom(const Json& args);

// What the window does on a close request: close at once without a prompt;
// with one, by the user's answer (Save hands the saving to the document and
// keeps the window until it closes itself).
enum class CloseAction { Close, Keep, SaveThenClose };
CloseAction closeAction(const std::optional<ClosePrompt>& prompt, std::optional<CloseAnswer> answer);

}  // namespace velquor::shell
