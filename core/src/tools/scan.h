// Scanning helpers the text tools share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"

namespace velquor::tools::detail {

constexpr bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A line the tools never change: it begins (after blanks) with "%" or with
// an O program number.
inline bool isKeptLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size()) return false;
  if (line[i] == '%') return true;
  return (line[i] == 'O' || line[i] == 'o') && i + 1 < line.size() && isAsciiDigit(line[i + 1]);
}

// jsTrim(s).empty(), deciding on the first character in the usual case.
inline bool isAllWhitespace(std::string_view s) {
  for (const char c : s) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    if (static_cast<unsigned char>(c) < 0x80) return false;
    return jsTrim(s).empty();
  }
  return true;
}

inline bool isBlankLine(std::string_view line) { return isAllWhitespace(line); }

// End of the quoted text that starts with the '"' at `i` (one past the
// closing quote, or the end of the line when there is none).
inline std::size_t quotedEnd(std::string_view s, std::size_t i) {
  const std::size_t close = s.find('"', i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

// The whole number of a word whose digits start at `p` (after optional blanks
// and leading zeros): G01 is 1, G0 is 0. Nothing when no digit follows, when
// a point follows (G12.1) or for runs too long to be a code.
inline std::optional<long long> wordInteger(std::string_view s, std::size_t p) {
  while (p < s.size() && isBlankChar(s[p])) ++p;
  const std::size_t d0 = p;
  long long v = 0;
  while (p < s.size() && isAsciiDigit(s[p])) {
    if (p - d0 >= 18) return std::nullopt;
    v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p == d0 || (p < s.size() && s[p] == '.')) return std::nullopt;
  return v;
}

}  // namespace velquor::tools::detail
