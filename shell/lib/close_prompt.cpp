// The unsaved-work question of a closing window: its record and its answers.
#include "close_prompt.h"

namespace velquor::shell {

// Turns a page's JSON record into the five texts of a close question, and maps the user's answer
// to what the window does. The two functions share no state: closePromptFrom yields an optional
// prompt, and closeAction takes one, where an empty optional means closing without a question.
ClosePromptArg closePromptFrom(const Json& args) {
  ClosePromptArg out;
  if (!args.is_object() || !args.contains("prompt")) {
    out.ok = false;
    out.error = "command plugin:window|set_close_prompt missing required key prompt";
    return out;
  }
  const Json& p = args["prompt"];
  // An explicit null leaves ok true and the prompt empty, whereas a missing key was rejected
  // above.
  if (p.is_null()) return out;
  ClosePrompt prompt;
  const struct {
    const char* key;
    std::string ClosePrompt::*field;
  } fields[] = {{"title", &ClosePrompt::title},
                {"message", &ClosePrompt::message},
                {"save", &ClosePrompt::save},
                {"discard", &ClosePrompt::discard},
                {"cancel", &ClosePrompt::cancel}};
  for (const auto& f : fields) {
    // The object test comes first on each pass, so a bare number fails on the first key, title.
    if (!p.is_object() || !p.contains(f.key) || !p[f.key].is_string()) {
      out.ok = false;
      out.error = std::string("invalid close prompt: ") + f.key + " must be a text";
      return out;
    }
    prompt.*f.field = p[f.key].get<std::string>();
  }
  out.prompt = std::move(prompt);
  return out;
}

CloseAction closeAction(const std::optional<ClosePrompt>& prompt, std::optional<CloseAnswer> answer) {
  if (!prompt) return CloseAction::Close;
  // A dialog closed without a choice (Escape, its own close button) keeps the work.
  if (!answer) return CloseAction::Keep;
  switch (*answer) {
    case CloseAnswer::Save: return CloseAction::SaveThenClose;
    case CloseAnswer::Discard: return CloseAction::Close;
    case CloseAnswer::Cancel: return CloseAction::Keep;
  }
  return CloseAction::Keep;
}

}  // namespace velquor::shell
