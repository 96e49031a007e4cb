// Reading JSON text from outside the core with a bound on its nesting.
#include "velquor/base/json.h"

namespace velquor::base {

// Scans brackets outside strings to measure nesting before any parsing; text that is too deep and
// text that fails to parse both come back as a discarded value, without an exception.
std::size_t jsonDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops one level past the limit: with limit 2, "[[[[" returns 3 at the third bracket.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Json parseOutsideJson(std::string_view text) {
  if (jsonDepth(text) > kMaxJsonDepth) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace velquor::base
