// The G-code line scanner every reader of program text shares: blanks, digit
// runs, words, comments and the number at a position. The readers differ in
// a few details (which blanks a word may hold, whether ';' or "(...)" is
// read first); each detail is a function of its own here, named for it, so
// each reader keeps its own reading of a line.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"

namespace velquor::gcode {

// ---- Blanks -------------------------------------------------------------

// The ASCII blanks a word may hold between its letter and its number
// (" \t\r\n\v\f"): what the interpreter and the text tools skip.
constexpr bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// First position at or after i that is not an ASCII blank.
inline std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isBlankChar(s[i])) ++i;
  return i;
}

// Length of the UTF-8 sequence at s[i] when it encodes a character that
// JavaScript's \s matches, else 0: what the documents' patterns skip.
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
  return base::isJsWhitespace(c) ? n : 0;
}

// First position at or after i that is not \s white space.
inline std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = spaceLength(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// jsTrim for the lines of a program, which nearly always begin and end with
// ASCII: the ASCII blanks go here and only a line that then begins or ends
// with a byte beyond ASCII (a no-break or wide space) takes the
// Unicode-aware trim.
inline std::string_view trimLine(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankChar(s[b])) ++b;
  while (e > b && isBlankChar(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
    return base::jsTrim(s);
  return s;
}

// jsTrim(s).empty(), deciding on the first character in the usual case.
inline bool isBlankLine(std::string_view s) {
  for (const char c : s) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    if (static_cast<unsigned char>(c) < 0x80) return false;
    return base::jsTrim(s).empty();
  }
  return true;
}

// ---- Digits and numbers -------------------------------------------------

// End of the run of ASCII digits starting at i (i itself when none).
inline std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && base::isAsciiDigit(s[i])) ++i;
  return i;
}

// Length of the number text at p in scanDecimal's syntax (optional '-',
// digits, digits '.', digits '.' digits or '.' digits), 0 when none.
inline std::size_t numberLength(std::string_view s, std::size_t p) {
  std::size_t q = p;
  if (q < s.size() && s[q] == '-') ++q;
  const std::size_t d = skipDigits(s, q);
  std::size_t e = d;
  if (e < s.size() && s[e] == '.') e = skipDigits(s, e + 1);
  if (d == q && e <= d + 1) return 0;  // neither digits before nor after a point
  return e - p;
}

// scanDecimal at the front of `s`, the same value to the last bit. A number
// of at most 15 digits is an integer below 2^53 over a power of ten up to
// 10^15, both exact doubles, so their one correctly rounded quotient is the
// correctly rounded value of the decimal (Clinger's fast path, "How to Read
// Floating Point Numbers Accurately", 1990); longer numbers go to scanDecimal.
inline std::optional<base::ScannedNumber> quickDecimal(std::string_view s) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  const std::size_t start = i;
  unsigned long long m = 0;
  while (i < s.size() && base::isAsciiDigit(s[i])) m = m * 10 + static_cast<unsigned long long>(s[i++] - '0');
  const std::size_t whole = i - start;
  std::size_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && base::isAsciiDigit(s[j])) m = m * 10 + static_cast<unsigned long long>(s[j++] - '0');
    frac = j - i - 1;
    if (whole > 0 || frac > 0) i = j;
  }
  if (whole == 0 && frac == 0) return std::nullopt;
  if (whole + frac > 15) return base::scanDecimal(s);
  const double v = static_cast<double>(m) / kPow10[frac];
  return base::ScannedNumber{negative ? -v : v, i};
}

// jsParseFloat of a run of ASCII digits with an optional fraction ("96",
// "12.1", as a G or M word holds them), by the same fast path.
inline double digitsValue(std::string_view digits) {
  const auto n = digits.size() <= 15 ? quickDecimal(digits) : std::nullopt;
  return n && n->length == digits.size() ? n->value : base::jsParseFloat(digits);
}

// A finite number scanned at i (absent when none or too long to be finite).
inline std::optional<base::ScannedNumber> finiteNumberAt(std::string_view s, std::size_t i) {
  auto n = quickDecimal(s.substr(i));
  if (!n || !std::isfinite(n->value)) return std::nullopt;
  return n;
}

// The whole number of a word whose digits start at `p` (after optional
// blanks and leading zeros): G01 is 1, G0 is 0. Nothing when no digit
// follows, when a point follows (G12.1) or for runs too long to be a code.
inline std::optional<long long> wordInteger(std::string_view s, std::size_t p) {
  p = skipBlanks(s, p);
  const std::size_t d0 = p;
  long long v = 0;
  while (p < s.size() && base::isAsciiDigit(s[p])) {
    if (p - d0 >= 18) return std::nullopt;
    v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p == d0 || (p < s.size() && s[p] == '.')) return std::nullopt;
  return v;
}

// ---- Words --------------------------------------------------------------

// Case-insensitive match of an upper-case ASCII word at position i.
inline bool matchWordAt(std::string_view s, std::size_t i, std::string_view upperWord) {
  if (i + upperWord.size() > s.size()) return false;
  for (std::size_t k = 0; k < upperWord.size(); ++k) {
    if (base::asciiUpper(s[i + k]) != upperWord[k]) return false;
  }
  return true;
}

inline bool precededByLetter(std::string_view s, std::size_t i) { return i > 0 && base::isAsciiAlpha(s[i - 1]); }
inline bool atWordStart(std::string_view s, std::size_t i) { return i == 0 || !base::isWordChar(s[i - 1]); }
inline bool atWordEnd(std::string_view s, std::size_t i) { return i >= s.size() || !base::isWordChar(s[i]); }

// `letter` at a word start, optional \s blanks, `number` as a whole word:
// "G 96", "M5". Case-insensitive.
inline bool hasCodeWord(std::string_view s, char letter, std::string_view number) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (base::asciiUpper(s[i]) != letter || !atWordStart(s, i)) continue;
    const std::size_t j = skipSpace(s, i + 1);
    if (s.substr(j, number.size()) == number && atWordEnd(s, j + number.size())) return true;
  }
  return false;
}

// `upperWord` (at a word start unless `wordStart` is false), optional \s
// blanks, then `next` (case-insensitive).
inline bool hasWordThen(std::string_view s, std::string_view upperWord, char next, bool wordStart = true) {
  for (std::size_t i = 0; i + upperWord.size() <= s.size(); ++i) {
    if (!matchWordAt(s, i, upperWord) || (wordStart && !atWordStart(s, i))) continue;
    const std::size_t j = skipSpace(s, i + upperWord.size());
    if (j < s.size() && s[j] == next) return true;
  }
  return false;
}

// The letters `s` holds in either case, as bits (1 << (upper - 'A')): one
// quick test of a line for several letters before it is read closely.
inline std::uint32_t lettersHeld(std::string_view s) {
  static constexpr auto kBits = [] {
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 26; ++c) t['A' + c] = t['a' + c] = 1u << c;
    return t;
  }();
  std::uint32_t bits = 0;
  for (const char c : s) bits |= kBits[static_cast<unsigned char>(c)];
  return bits;
}
constexpr std::uint32_t letterBit(char upper) { return 1u << (upper - 'A'); }

// Whether `s` holds `upper` in either case: a quick test before a line is
// copied to be read closely.
inline bool holdsLetter(std::string_view s, char upper) {
  for (char c : s)
    if (base::asciiUpper(c) == upper) return true;
  return false;
}

// End of the quoted text that starts with the '"' at `i` (one past the
// closing quote, or the end of the line when there is none).
inline std::size_t quotedEnd(std::string_view s, std::size_t i) {
  const std::size_t close = s.find('"', i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

// A line that marks the program rather than a block: it begins (after
// blanks and tabs) with "%" or with an O program number.
inline bool isProgramMarkLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size()) return false;
  if (line[i] == '%') return true;
  return (line[i] == 'O' || line[i] == 'o') && i + 1 < line.size() && base::isAsciiDigit(line[i + 1]);
}

// ---- Comments -----------------------------------------------------------
// A "(" group ends at the first ")" (no nesting); an unclosed "(" is no
// comment, and since no later "(" closes either, the rest stays as written.

// The text with every "(" ... ")" group removed.
inline std::string stripParenGroups(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '(') {
      const std::size_t close = s.find(')', i + 1);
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

// The text before the first ';' (a ';' inside a "(...)" group cuts too).
inline std::string_view cutAtSemicolon(std::string_view s) {
  const std::size_t p = s.find(';');
  return p == std::string_view::npos ? s : s.substr(0, p);
}

// Into a reused buffer: `s` upper-cased, optionally without its "(...)"
// groups.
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
    out[k++] = base::asciiUpper(s[i]);
  }
  out.resize(k);
}

// Everything from the first ';' removed (read before the groups, so a ';'
// inside one cuts the line), "(...)" groups removed, upper-cased.
inline std::string cleanedLine(std::string_view line) {
  std::string out;
  upperInto(out, cutAtSemicolon(line), true);
  return out;
}

// A comment line as the dialect rule sets see it: first non-blank ';'.
inline bool isSemicolonComment(std::string_view line) {
  const std::size_t i = skipBlanks(line, 0);
  if (i < line.size() && static_cast<unsigned char>(line[i]) < 0x80) return line[i] == ';';
  const std::string_view t = base::jsTrimStart(line);
  return !t.empty() && t.front() == ';';
}

// The text of a whole-line comment, trimmed: ";..." or one "(...)", after
// an optional N block number. Nothing for any other line (and for "%").
inline std::optional<std::string> commentLineText(std::string_view line) {
  std::string_view s = base::jsTrim(line);
  if (!s.empty() && (s[0] == 'N' || s[0] == 'n')) {
    const std::size_t d = skipDigits(s, 1);
    if (d > 1) s = s.substr(skipSpace(s, d));
  }
  if (s.empty() || s == "%") return std::nullopt;
  if (s[0] == ';') return std::string(base::jsTrim(s.substr(1)));
  if (s[0] == '(' && s.back() == ')' && s.find(')') == s.size() - 1) return std::string(base::jsTrim(s.substr(1, s.size() - 2)));
  return std::nullopt;
}

// The trimmed text of a "(...)" that ends the line, "" when none.
inline std::string trailingParenComment(std::string_view line) {
  const std::string_view s = base::jsTrimEnd(line);
  if (s.empty() || s.back() != ')') return "";
  const std::size_t close = s.size() - 1;
  for (std::size_t k = close; k-- > 0;) {
    if (s[k] == ')') return "";
    if (s[k] == '(') return std::string(base::jsTrim(s.substr(k + 1, close - k - 1)));
  }
  return "";
}

using ::velquor::base::forEachLine;

}  // namespace velquor::gcode

