// Small scanners over program lines shared by the sync, timing and macro
// code: white space as JavaScript's \s sees it, "(...)" comment groups and
// digit runs, so the hand-written matchers read lines exactly like the
// documents' patterns do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"

namespace velquor::scan {

// Length of the UTF-8 sequence at s[i] when it encodes a character that \s
// matches, else 0.
inline std::size_t spaceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
  }
  std::size_t n = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    c = b0 & 0x0F;
  } else {
    return 0;  // four-byte characters are never white space
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return isJsWhitespace(c) ? n : 0;
}

// First position at or after i that is not white space.
inline std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = spaceLength(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// End of the run of ASCII digits starting at i (i itself when none).
inline std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isAsciiDigit(s[i])) ++i;
  return i;
}

// The text with every "(" ... ")" group removed (no nesting: a group ends at
// the first ")"); an unclosed "(" stays.
inline std::string stripParenGroups(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '(') {
      const std::size_t close = s.find(')', i + 1);
      // No later "(" closes either: the rest stays as written, found once.
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    out.push_back(s[i]);
    ++i;
  }
  out.append(s.substr(i));
  return out;
}

// The text before the first ';'.
inline std::string_view cutAtSemicolon(std::string_view s) {
  const std::size_t p = s.find(';');
  return p == std::string_view::npos ? s : s.substr(0, p);
}

// Case-insensitive match of an upper-case ASCII word at position i.
inline bool matchWordAt(std::string_view s, std::size_t i, std::string_view upperWord) {
  if (i + upperWord.size() > s.size()) return false;
  for (std::size_t k = 0; k < upperWord.size(); ++k) {
    if (asciiUpper(s[i + k]) != upperWord[k]) return false;
  }
  return true;
}

using ::velquor::forEachLine;

}  // namespace velquor::scan
