// Numbers read the way JavaScript reads them: parseFloat, parseInt, Number()
// and the plain decimal form of G-code words. The grammar is checked here;
// fast_float only turns an already validated decimal text into the correctly
// rounded double.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <fast_float/fast_float.h>

#include "velquor/base/jsnum.h"

namespace velquor::base {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::string_view kInfinity = "Infinity";

std::size_t digitRun(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && isAsciiDigit(s[j])) ++j;
  return j - i;
}

// Length of the longest unsigned decimal literal at the front of `s`
// (digits [. digits] or . digits, then an exponent only when it has digits),
// or 0 when there is none.
std::size_t unsignedDecimalLength(std::string_view s) {
  std::size_t i = digitRun(s, 0);
  bool any = i > 0;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = digitRun(s, i + 1);
    if (frac > 0 || any) {
      any = true;
      i += 1 + frac;
    }
  }
  if (!any) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expDigits = digitRun(s, j);
    if (expDigits > 0) i = j + expDigits;
  }
  return i;
}

// The value of a validated decimal text (optional '-' and an unsigned
// decimal literal); many digits and huge exponents give Infinity or 0 as the
// exact value rounds.
double readDecimal(std::string_view text) {
  double v = 0;
  fast_float::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

int digitValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

std::size_t radixDigitRun(std::string_view s, int radix) {
  std::size_t i = 0;
  while (i < s.size() && digitValue(s[i]) < radix) ++i;
  return i;
}

// Digits in a power-of-two radix, rounded once to the nearest double (ties
// to even), as engines do for hexadecimal, octal and binary literals.
double readPowerOfTwoDigits(std::string_view digits, int radix) {
  const int bitsPerDigit = radix == 2 ? 1 : radix == 4 ? 2 : radix == 8 ? 3 : radix == 16 ? 4 : 5;
  std::uint64_t number = 0;
  int exponent = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    number = number * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digitValue(digits[i]));
    std::uint64_t overflow = number >> 53;
    if (overflow == 0) continue;
    int dropped = 1;
    while (overflow > 1) {
      ++dropped;
      overflow >>= 1;
    }
    const std::uint64_t droppedMask = (std::uint64_t{1} << dropped) - 1;
    const std::uint64_t droppedBits = number & droppedMask;
    number >>= dropped;
    exponent = dropped;
    bool zeroTail = true;
    for (std::size_t j = i + 1; j < digits.size(); ++j) {
      zeroTail = zeroTail && digits[j] == '0';
      exponent += bitsPerDigit;
    }
    const std::uint64_t middle = std::uint64_t{1} << (dropped - 1);
    if (droppedBits > middle || (droppedBits == middle && ((number & 1) != 0 || !zeroTail))) ++number;
    if (number & (std::uint64_t{1} << 53)) {
      ++exponent;
      number >>= 1;
    }
    break;
  }
  return std::ldexp(static_cast<double>(number), exponent);
}

// Digits in any other radix but 10: summed in 32-bit chunks counted from the
// first non-zero digit, the approximation engines use (exact up to about
// 2^53, a few ulps off beyond).
double readGenericDigits(std::string_view digits, int radix) {
  constexpr std::uint32_t kMaxMultiplier = 0xFFFFFFFFu / 36;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  double result = 0;
  std::size_t i = 0;
  while (i < digits.size()) {
    std::uint32_t part = 0;
    std::uint32_t multiplier = 1;
    while (i < digits.size()) {
      const std::uint32_t m = multiplier * static_cast<std::uint32_t>(radix);
      if (m > kMaxMultiplier) break;
      part = part * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digitValue(digits[i]));
      multiplier = m;
      ++i;
    }
    result = result * multiplier + part;
  }
  return result;
}

double readRadixDigits(std::string_view digits, int radix) {
  if (radix == 10) return readDecimal(digits);
  if ((radix & (radix - 1)) == 0) return readPowerOfTwoDigits(digits, radix);
  return readGenericDigits(digits, radix);
}

}  // namespace

double jsParseFloat(std::string_view s) {
  s = jsTrimStart(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (rest.starts_with(kInfinity)) return negative ? -kInf : kInf;
  const std::size_t n = unsignedDecimalLength(rest);
  if (n == 0) return kNaN;
  const double v = readDecimal(rest.substr(0, n));
  return negative ? -v : v;
}

double jsParseInt(std::string_view s, int radix) {
  s = jsTrimStart(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool stripPrefix = true;
  if (radix != 0) {
    if (radix < 2 || radix > 36) return kNaN;
    if (radix != 16) stripPrefix = false;
  } else {
    radix = 10;
  }
  if (stripPrefix && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    radix = 16;
  }
  const std::string_view rest = s.substr(i);
  const std::size_t n = radixDigitRun(rest, radix);
  if (n == 0) return kNaN;
  const double v = readRadixDigits(rest.substr(0, n), radix);
  return negative ? -v : v;
}

double jsNumber(std::string_view s) {
  s = jsTrim(s);
  if (s.empty()) return 0;
  if (s.size() > 2 && s[0] == '0') {
    const char p = asciiLower(s[1]);
    const int radix = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    if (radix != 0) {
      const std::string_view digits = s.substr(2);
      if (radixDigitRun(digits, radix) != digits.size()) return kNaN;
      return readPowerOfTwoDigits(digits, radix);
    }
  }
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (rest == kInfinity) return negative ? -kInf : kInf;
  if (unsignedDecimalLength(rest) != rest.size() || rest.empty()) return kNaN;
  const double v = readDecimal(rest);
  return negative ? -v : v;
}

std::optional<ScannedNumber> scanDecimal(std::string_view s, bool allowPlus) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || (allowPlus && s[i] == '+'))) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  const std::size_t whole = digitRun(s, i);
  i += whole;
  std::size_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    frac = digitRun(s, i + 1);
    if (whole > 0 || frac > 0) i += 1 + frac;
  }
  if (whole == 0 && frac == 0) return std::nullopt;
  const double v = readDecimal(s.substr(start, i - start));
  return ScannedNumber{negative ? -v : v, i};
}

}  // namespace velquor::base
