// Scanning helpers the text tools share.
#pragma once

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

inline bool isBlankLine(std::string_view line) { return jsTrim(line).empty(); }

// End of the quoted text that starts with the '"' at `i` (one past the
// closing quote, or the end of the line when there is none).
inline std::size_t quotedEnd(std::string_view s, std::size_t i) {
  const std::size_t close = s.find('"', i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

}  // namespace velquor::tools::detail
