// Small matchers the rules share, over program lines (ASCII words, white
// space as the documents' patterns see it).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/scan.h"
#include "velquor/base/jsnum.h"
#include "velquor/checks/checks.h"

namespace velquor::checks {

using scan::cutAtSemicolon;
using scan::skipDigits;
using scan::skipSpace;
using scan::stripParenGroups;

inline bool precededByLetter(std::string_view s, std::size_t i) { return i > 0 && isAsciiAlpha(s[i - 1]); }
inline bool atWordStart(std::string_view s, std::size_t i) { return i == 0 || !isWordChar(s[i - 1]); }
inline bool atWordEnd(std::string_view s, std::size_t i) { return i >= s.size() || !isWordChar(s[i]); }

// Case-insensitive: upper-case `word` at i.
inline bool wordAt(std::string_view s, std::size_t i, std::string_view upperWord) {
  return scan::matchWordAt(s, i, upperWord);
}

// A finite number scanned at i (absent when none or too long to be finite).
inline std::optional<ScannedNumber> finiteNumberAt(std::string_view s, std::size_t i) {
  auto n = scanDecimal(s.substr(i));
  if (!n || !std::isfinite(n->value)) return std::nullopt;
  return n;
}

// `letter` at a word start (or not preceded by a letter), optional blanks,
// `number` as a whole word: "G 96", "M5". Case-insensitive.
inline bool hasCodeWord(std::string_view s, char letter, std::string_view number) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (asciiUpper(s[i]) != letter || !atWordStart(s, i)) continue;
    const std::size_t j = skipSpace(s, i + 1);
    if (s.substr(j, number.size()) == number && atWordEnd(s, j + number.size())) return true;
  }
  return false;
}

// `upperWord` at a word start, optional blanks, then `next` (case-insensitive).
inline bool hasWordThen(std::string_view s, std::string_view upperWord, char next, bool wordStart = true) {
  for (std::size_t i = 0; i + upperWord.size() <= s.size(); ++i) {
    if (!wordAt(s, i, upperWord) || (wordStart && !atWordStart(s, i))) continue;
    const std::size_t j = skipSpace(s, i + upperWord.size());
    if (j < s.size() && s[j] == next) return true;
  }
  return false;
}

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

// A comment line of the dialect rule sets: first non-blank character ';'.
inline bool isSemicolonComment(std::string_view line) {
  const std::string_view t = jsTrimStart(line);
  return !t.empty() && t.front() == ';';
}


inline bool isBlank(std::string_view s) { return jsTrim(s).empty(); }

// Whether `s` holds `upper` in either case: a quick test before a line is
// copied to be read closely.
inline bool holdsLetter(std::string_view s, char upper) {
  for (char c : s)
    if (asciiUpper(c) == upper) return true;
  return false;
}

// Into a reused buffer: `s` upper-cased, optionally without its "(...)"
// groups (an unclosed "(" stays).
inline void upperInto(std::string& out, std::string_view s, bool stripGroups = false) {
  // Written through the buffer, not pushed: a push per character is a call in wasm.
  out.resize(s.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (stripGroups && s[i] == '(') {
      const std::size_t close = s.find(')', i + 1);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
      stripGroups = false;  // no later "(" closes either
    }
    out[k++] = asciiUpper(s[i]);
  }
  out.resize(k);
}

// Everything from the first ';' removed, "(...)" groups removed, upper-cased.
inline std::string cleanedLine(std::string_view line) {
  std::string out;
  upperInto(out, cutAtSemicolon(line), true);
  return out;
}

// The check of one channel, its findings appended to `out` in report order.
void lintInto(std::string_view text, std::string_view channel, const CheckOptions& o, std::vector<Issue>& out);

}  // namespace velquor::checks
