// The matchers the rules share: the shared scanner's words, blanks and
// comments, and the named tool call as the rules read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/checks/checks.h"
#include "velquor/gcode/scan.h"

namespace velquor::checks {

using gcode::atWordEnd;
using gcode::atWordStart;
using gcode::cleanedLine;
using gcode::cutAtSemicolon;
using gcode::digitsValue;
using gcode::finiteNumberAt;
using gcode::hasCodeWord;
using gcode::hasWordThen;
using gcode::holdsLetter;
using gcode::letterBit;
using gcode::lettersHeld;
using gcode::isSemicolonComment;
using gcode::precededByLetter;
using gcode::skipDigits;
using gcode::skipSpace;
using gcode::stripParenGroups;
using gcode::trimLine;
using gcode::upperInto;

// Case-insensitive: upper-case `word` at i.
inline bool wordAt(std::string_view s, std::size_t i, std::string_view upperWord) {
  return gcode::matchWordAt(s, i, upperWord);
}

inline bool isBlank(std::string_view s) { return gcode::isBlankLine(s); }

// A named tool call T="name": the name (as written) when the line holds one.
// `upperOnly` accepts only an upper-case T.
inline std::optional<std::string_view> namedToolCall(std::string_view s, bool upperOnly) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!(s[i] == 'T' || (!upperOnly && s[i] == 't')) || precededByLetter(s, i)) continue;
    std::size_t j = skipSpace(s, i + 1);
    if (j >= s.size() || s[j] != '=') continue;
    j = skipSpace(s, j + 1);
    if (j >= s.size() || s[j] != '"') continue;
    const std::size_t close = s.find('"', j + 1);
    if (close == std::string_view::npos || close == j + 1) continue;
    return s.substr(j + 1, close - j - 1);
  }
  return std::nullopt;
}

// The check of one channel, its findings appended to `out` in report order.
void lintInto(std::string_view text, std::string_view channel, const CheckOptions& o, std::vector<Issue>& out);

}  // namespace velquor::checks
