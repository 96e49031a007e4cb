// Numbers written the way JavaScript writes them: String(x), toFixed and
// Math.round, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velquor/base/jsnum.h"

namespace velquor {
namespace detail {
namespace {

// std::bit_cast is missing from the wasm toolchain's C++ library.
std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Decimal text of an unsigned integer, appended to `out`.
template <typename U>
void appendUnsigned(std::string& out, U v) {
  char buf[48];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

constexpr std::uint64_t kPow10[20] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

// 10^d for d <= 22 as a 128-bit integer.
unsigned __int128 pow10Wide(int d) {
  if (d <= 19) return kPow10[d];
  return static_cast<unsigned __int128>(kPow10[19]) * kPow10[d - 19];
}

// Decimal text of a 128-bit integer; 64-bit steps where the value allows.
void appendUnsigned128(std::string& out, unsigned __int128 v) {
  if ((v >> 64) == 0) {
    appendUnsigned(out, static_cast<std::uint64_t>(v));
    return;
  }
  // Split off the low 19 digits so only one 128-bit division is needed.
  const unsigned __int128 high = v / kPow10[19];
  const auto low = static_cast<std::uint64_t>(v - high * kPow10[19]);
  appendUnsigned128(out, high);
  std::string tail;
  appendUnsigned(tail, low);
  out.append(19 - tail.size(), '0');
  out += tail;
}

// A double as M * 2^e with M < 2^53 (M is 0 for zero).
struct BinaryValue {
  std::uint64_t m;
  int e;
};

BinaryValue decompose(double a) {
  const auto bits = bitsOf(a);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0) return {frac, -1074};
  return {frac | (std::uint64_t{1} << 52), biased - 1075};
}

// The little unsigned big integer toFixed needs when more than 22 decimals
// are asked for: M * 10^d can reach about 2^400, and a subnormal's 2^-1074
// scale about 1500 bits.
class BigUint {
 public:
  explicit BigUint(std::uint64_t v) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    limbs_.push_back(static_cast<std::uint32_t>(v >> 32));
    trim();
  }

  void mulSmall(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t p = std::uint64_t{limb} * f + carry;
      limb = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void shiftLeft(int bits) {
    if (limbs_.empty() || bits <= 0) return;
    const int words = bits / 32;
    const int rest = bits % 32;
    if (rest) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(words), 0u);
  }

  void shiftRight(int bits) {
    const auto words = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    if (words >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
    if (rest) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t hi = i + 1 < limbs_.size() ? limbs_[i + 1] : 0u;
        limbs_[i] = (limbs_[i] >> rest) | (hi << (32 - rest));
      }
    }
    trim();
  }

  bool bit(int i) const {
    const auto word = static_cast<std::size_t>(i / 32);
    if (i < 0 || word >= limbs_.size()) return false;
    return (limbs_[word] >> (i % 32)) & 1u;
  }

  void addOne() {
    for (auto& limb : limbs_) {
      if (++limb != 0) return;
    }
    limbs_.push_back(1);
  }

  bool isZero() const { return limbs_.empty(); }

  // Divides in place and returns the remainder.
  std::uint32_t divSmall(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }

  std::string toDecimal() const {
    if (isZero()) return "0";
    BigUint tmp = *this;
    std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
    while (!tmp.isZero()) chunks.push_back(tmp.divSmall(1000000000u));
    std::string out;
    appendUnsigned(out, chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
      std::string part;
      appendUnsigned(part, chunks[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// round(a * 10^digits) with exact halves rounded up, as decimal text, for a
// finite a >= 0. The low `k` bits dropped by the scale 2^-k decide the
// rounding: the value's fraction is at least one half exactly when bit k-1 is
// set, so no comparison of remainders is needed.
std::string scaledRoundedDigits(double a, int digits) {
  const BinaryValue v = decompose(a);
  std::string out;
  if (digits <= 22) {
    using U128 = unsigned __int128;
    if (v.e >= 0) {
      // An integer below 1e21 (< 2^70): its digits, then `digits` zeros.
      appendUnsigned128(out, static_cast<U128>(v.m) << v.e);
      out.append(static_cast<std::size_t>(digits), '0');
      return out;
    }
    const int k = -v.e;
    // The usual case (a few decimals of a modest number) stays in 64 bits,
    // which wasm does natively; 128-bit arithmetic is emulated there.
    if (digits <= 19 && k < 64 && v.m <= UINT64_MAX / kPow10[digits]) {
      const std::uint64_t p = v.m * kPow10[digits];
      appendUnsigned(out, (p >> k) + ((p >> (k - 1)) & 1));
      return out;
    }
    const U128 p = static_cast<U128>(v.m) * pow10Wide(digits);  // < 2^53 * 10^22 < 2^127
    U128 n = 0;
    if (k < 128) {
      n = (p >> k) + ((p >> (k - 1)) & 1);
    }
    // k >= 128: p < 2^127 is below one half of 2^k, so the result is 0.
    appendUnsigned128(out, n);
    return out;
  }
  BigUint p(v.m);
  for (int i = 0; i < digits; ++i) p.mulSmall(10);
  if (v.e >= 0) {
    p.shiftLeft(v.e);
  } else {
    const int k = -v.e;
    const bool roundUp = p.bit(k - 1);
    p.shiftRight(k);
    if (roundUp) p.addOne();
  }
  return p.toDecimal();
}

void appendExponent(std::string& out, int e) {
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  appendUnsigned(out, static_cast<unsigned>(e < 0 ? -e : e));
}

}  // namespace
}  // namespace detail

// The ECMAScript Number::toString rule (radix 10) over the shortest digits
// that read back to the same double; Dragonbox picks those digits, and the
// closest of them when more than one string of that length would do.
std::string jsNumberToString(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";  // both zeros
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";

  std::string out;
  if (x < 0) {
    out.push_back('-');
    x = -x;
  }
  auto dec = fmt::detail::dragonbox::to_decimal(x);
  std::uint64_t sig = dec.significand;
  int exp = dec.exponent;
  while (sig % 10 == 0) {
    sig /= 10;
    ++exp;
  }
  std::string s;
  detail::appendUnsigned(s, sig);
  const int k = static_cast<int>(s.size());
  const int n = exp + k;  // x = 0.s * 10^n

  if (k <= n && n <= 21) {
    out += s;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(s, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(s, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += s;
  } else {
    out.push_back(s[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(s, 1);
    }
    detail::appendExponent(out, n - 1);
  }
  return out;
}

std::string jsToFixed(double x, int digits) {
  if (digits < 0 || digits > 100) {
    throw std::invalid_argument("toFixed() digits argument must be between 0 and 100");
  }
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return jsNumberToString(x);

  std::string out;
  // -0 is not below zero, so (-0).toFixed(2) is "0.00"; -0.00001 keeps its
  // sign even though every written digit is zero.
  if (x < 0) {
    out.push_back('-');
    x = -x;
  }
  std::string n = detail::scaledRoundedDigits(x, digits);
  const auto d = static_cast<std::size_t>(digits);
  if (d == 0) return out + n;
  if (n.size() <= d) n.insert(0, d + 1 - n.size(), '0');
  out.append(n, 0, n.size() - d);
  out.push_back('.');
  out.append(n, n.size() - d);
  return out;
}

// Math.round: the integer closest to x, halves towards +Infinity. Adding 0.5
// before flooring would round 0.49999999999999994 up and lose precision
// above 2^52, so the fraction is taken exactly instead.
double jsRound(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  if (std::fabs(x) >= 4503599627370496.0) return x;  // 2^52: already whole
  const double f = std::floor(x);
  double r = (x - f >= 0.5) ? f + 1 : f;  // x - f is exact below 2^52
  if (r == 0 && x < 0) r = -0.0;
  return r;
}

}  // namespace velquor
