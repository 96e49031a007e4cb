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

namespace velquor::base {
namespace detail {
namespace {

// std::bit_cast is missing from the wasm toolchain's C++ library.
std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The hot paths write into stack buffers through these noexcept writers and
// build the std::string once at the end: a function holding std::string
// locals needs exception cleanups, and each call it makes then costs a
// round trip through JavaScript in the wasm build.

// Decimal digits of an unsigned integer at p; returns the end.
char* writeUnsigned(char* p, std::uint64_t v) noexcept {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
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

// Decimal digits of a 128-bit integer; 64-bit steps where the value allows.
char* writeUnsigned128(char* p, unsigned __int128 v) noexcept {
  if ((v >> 64) == 0) return writeUnsigned(p, static_cast<std::uint64_t>(v));
  // Split off the low 19 digits so only one 128-bit division is needed.
  const unsigned __int128 high = v / kPow10[19];
  const auto low = static_cast<std::uint64_t>(v - high * kPow10[19]);
  p = writeUnsigned128(p, high);
  char tmp[20];
  const auto len = static_cast<std::size_t>(writeUnsigned(tmp, low) - tmp);
  std::memset(p, '0', 19 - len);
  std::memcpy(p + 19 - len, tmp, len);
  return p + 19;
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
    char buf[20];
    std::string out(buf, writeUnsigned(buf, chunks.back()));
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
      const auto len = static_cast<std::size_t>(writeUnsigned(buf, chunks[i]) - buf);
      out.append(9 - len, '0');
      out.append(buf, len);
    }
    return out;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// round(a * 10^digits) with exact halves rounded up, for a finite a >= 0.
// The low `k` bits dropped by the scale 2^-k decide the rounding: the
// value's fraction is at least one half exactly when bit k-1 is set, so no
// comparison of remainders is needed.
//
// For digits <= 22 the digits go to p (at most 43 of them) and the end is
// returned.
char* writeScaledRounded(char* p, BinaryValue v, int digits) noexcept {
  using U128 = unsigned __int128;
  if (v.e >= 0) {
    // An integer below 1e21 (< 2^70): its digits, then `digits` zeros.
    p = writeUnsigned128(p, static_cast<U128>(v.m) << v.e);
    std::memset(p, '0', static_cast<std::size_t>(digits));
    return p + digits;
  }
  const int k = -v.e;
  // The usual case (a few decimals of a modest number) stays in 64 bits,
  // which wasm does natively; 128-bit arithmetic is emulated there.
  if (digits <= 19 && k < 64 && v.m <= UINT64_MAX / kPow10[digits]) {
    const std::uint64_t prod = v.m * kPow10[digits];
    return writeUnsigned(p, (prod >> k) + ((prod >> (k - 1)) & 1));
  }
  const U128 prod = static_cast<U128>(v.m) * pow10Wide(digits);  // < 2^53 * 10^22 < 2^127
  // k >= 128: prod < 2^127 is below one half of 2^k, so the result is 0.
  const U128 n = k < 128 ? (prod >> k) + ((prod >> (k - 1)) & 1) : 0;
  return writeUnsigned128(p, n);
}

// The same for any digits up to 100, through a big integer.
std::string scaledRoundedWide(BinaryValue v, int digits) {
  BigUint prod(v.m);
  for (int i = 0; i < digits; ++i) prod.mulSmall(10);
  if (v.e >= 0) {
    prod.shiftLeft(v.e);
  } else {
    const int k = -v.e;
    const bool roundUp = prod.bit(k - 1);
    prod.shiftRight(k);
    if (roundUp) prod.addOne();
  }
  return prod.toDecimal();
}

// Lays out the digits n of round(|x| * 10^digits) as toFixed writes them:
// at least one digit before the point, `digits` after it.
char* writeFixedLayout(char* p, const char* n, std::size_t len, std::size_t digits) noexcept {
  if (digits == 0) {
    std::memcpy(p, n, len);
    return p + len;
  }
  if (len <= digits) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', digits - len);
    p += digits - len;
    std::memcpy(p, n, len);
    return p + len;
  }
  std::memcpy(p, n, len - digits);
  p += len - digits;
  *p++ = '.';
  std::memcpy(p, n + len - digits, digits);
  return p + digits;
}

char* writeExponent(char* p, int e) noexcept {
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  return writeUnsigned(p, static_cast<std::uint64_t>(e < 0 ? -e : e));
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

  char buf[40];
  char* p = buf;
  if (x < 0) {
    *p++ = '-';
    x = -x;
  }
  const auto dec = fmt::detail::dragonbox::to_decimal(x);
  std::uint64_t sig = dec.significand;
  int exp = dec.exponent;
  while (sig % 10 == 0) {
    sig /= 10;
    ++exp;
  }
  char s[20];
  const int k = static_cast<int>(detail::writeUnsigned(s, sig) - s);
  const int n = exp + k;  // x = 0.s * 10^n
  const auto uk = static_cast<std::size_t>(k);

  if (k <= n && n <= 21) {
    std::memcpy(p, s, uk);
    p += k;
    std::memset(p, '0', static_cast<std::size_t>(n - k));
    p += n - k;
  } else if (0 < n && n <= 21) {
    std::memcpy(p, s, static_cast<std::size_t>(n));
    p += n;
    *p++ = '.';
    std::memcpy(p, s + n, static_cast<std::size_t>(k - n));
    p += k - n;
  } else if (-6 < n && n <= 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-n));
    p += -n;
    std::memcpy(p, s, uk);
    p += k;
  } else {
    *p++ = s[0];
    if (k > 1) {
      *p++ = '.';
      std::memcpy(p, s + 1, uk - 1);
      p += k - 1;
    }
    p = detail::writeExponent(p, n - 1);
  }
  return std::string(buf, p);
}

std::string jsToFixed(double x, int digits) {
  if (digits < 0 || digits > 100) {
    throw std::invalid_argument("toFixed() digits argument must be between 0 and 100");
  }
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return jsNumberToString(x);

  // -0 is not below zero, so (-0).toFixed(2) is "0.00"; -0.00001 keeps its
  // sign even though every written digit is zero.
  const bool negative = x < 0;
  const detail::BinaryValue v = detail::decompose(std::fabs(x));
  const auto d = static_cast<std::size_t>(digits);
  if (digits <= 22) {
    char n[48];
    const auto len = static_cast<std::size_t>(detail::writeScaledRounded(n, v, digits) - n);
    char buf[72];
    char* p = buf;
    if (negative) *p++ = '-';
    p = detail::writeFixedLayout(p, n, len, d);
    return std::string(buf, p);
  }
  const std::string n = detail::scaledRoundedWide(v, digits);
  std::string out(n.size() + d + 3, '\0');
  char* p = out.data();
  if (negative) *p++ = '-';
  p = detail::writeFixedLayout(p, n.data(), n.size(), d);
  out.resize(static_cast<std::size_t>(p - out.data()));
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

}  // namespace velquor::base
