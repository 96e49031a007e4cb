// Number and text helpers that behave exactly like their JavaScript
// counterparts, so the core writes and reads numbers the way the documents do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::base {

// String(x): shortest round-trip digits laid out by the ECMAScript
// Number::toString rule (100000 -> "100000", 1e-7 -> "1e-7", 1e21 -> "1e+21",
// -0 -> "0", NaN -> "NaN", Infinity -> "Infinity").
std::string jsNumberToString(double x);

// x.toFixed(digits), 0 <= digits <= 100 (else std::invalid_argument): rounded
// from the exact binary value, ties away from zero (0.125 -> "0.13",
// 1.005 -> "1.00"); |x| >= 1e21 gives String(x); -0 gives "0.00", while
// -0.00001 gives "-0.0000".
std::string jsToFixed(double x, int digits);

// Math.round: floor(x + 0.5) without the double-rounding error
// (-2.5 -> -2, 0.49999999999999994 -> 0, -0.4 -> -0).
double jsRound(double x);

// parseFloat(s): leading white space skipped, longest decimal prefix
// ("1.2.3" -> 1.2, ".5" -> 0.5, "Infinity" -> Infinity), NaN when none.
double jsParseFloat(std::string_view s);

// parseInt(s, radix) for radix 0 (auto, "0x" prefix) or 2..36; NaN when no
// digit is read or the radix is out of range.
double jsParseInt(std::string_view s, int radix = 10);

// Number(s): the whole trimmed text must be a numeric literal ("" -> 0,
// "0x1F" -> 31, "1e3" -> 1000, "12px" -> NaN).
double jsNumber(std::string_view s);

// A decimal number at the front of `s` in the plain form the G-code words use:
// an optional '-' (and '+' only when allowPlus), then digits, digits '.',
// digits '.' digits or '.' digits, with no exponent. Returns the value and the
// count of characters read, or nothing when no number starts there. Very
// long digit runs give Infinity: callers treat a non-finite value as absent.
struct ScannedNumber {
  double value;
  std::size_t length;
};
std::optional<ScannedNumber> scanDecimal(std::string_view s, bool allowPlus = false);

// Unicode-aware white space as JavaScript's String.prototype.trim sees it
// (ASCII blanks, NBSP, BOM, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000), over UTF-8 text.
bool isJsWhitespace(char32_t c);
std::string_view jsTrim(std::string_view s);
std::string_view jsTrimStart(std::string_view s);
std::string_view jsTrimEnd(std::string_view s);

// Whether `t` is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF): the bytes a UTF-8 decoder keeps as they are.
bool wellFormedUtf8(std::string_view t);

// Locale-free ASCII classification and case mapping.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isAsciiAlnum(char c) { return isAsciiDigit(c) || isAsciiAlpha(c); }
// A character of \w in a JavaScript regular expression without the u flag.
constexpr bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }
constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);

// \b in a JavaScript regular expression: a word character on exactly one side
// of position `pos` (0..s.size()).
bool isWordBoundary(std::string_view s, std::size_t pos);

}  // namespace velquor::base
