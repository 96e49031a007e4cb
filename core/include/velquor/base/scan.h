// Byte scans over program and drawing texts, 16 bytes at a time with 128-bit
// SIMD: SSE2 natively, and WebAssembly SIMD through the same intrinsics in
// the wasm build (compiled with -msimd128 -msse2), so the tests run natively
// the code the page runs. Other targets, and the last bytes of every text,
// take the byte-by-byte twins in `detail`; a load never reaches past `end`.
// Each scan gives exactly what its twin gives (the tests compare them).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquor::base {

namespace detail {

constexpr const char* findByteScalar(const char* p, const char* end, char c) {
  while (p < end && *p != c) ++p;
  return p;
}

constexpr const char* findEitherScalar(const char* p, const char* end, char a, char b) {
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

constexpr void asciiUpperScalar(char* p, char* end) {
  for (; p < end; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
}

#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline std::uint32_t bitsOf(__m128i eq) { return static_cast<std::uint32_t>(_mm_movemask_epi8(eq)); }
#endif

}  // namespace detail

// Whether the scans below take 16 bytes at a time on this target.
#if defined(__SSE2__)
inline constexpr bool kScan16 = true;
#else
inline constexpr bool kScan16 = false;
#endif

// Bit i set where p[i] == c, for the 16 bytes at p (all of them inside the
// text); one compare where kScan16 holds.
inline std::uint32_t byteBits16(const char* p, char c) {
#if defined(__SSE2__)
  return detail::bitsOf(_mm_cmpeq_epi8(detail::load16(p), _mm_set1_epi8(c)));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(p[i] == c) << i;
  return bits;
#endif
}

// Bit i set where p[i] is beyond ASCII (its top bit set), for the 16 bytes
// at p (all of them inside the text).
inline std::uint32_t nonAsciiBits16(const char* p) {
#if defined(__SSE2__)
  return detail::bitsOf(detail::load16(p));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]) >> 7) << i;
  return bits;
#endif
}

// Bit i set where p[i] is an ASCII letter (either case), for the 16 bytes at
// p (all of them inside the text).
inline std::uint32_t asciiLetterBits16(const char* p) {
#if defined(__SSE2__)
  // Lower-cased by the case bit, then one signed range test: the bytes beyond
  // ASCII stay negative, below 'a'.
  const __m128i v = _mm_or_si128(detail::load16(p), _mm_set1_epi8(0x20));
  return detail::bitsOf(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1))));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const char c = static_cast<char>(p[i] | 0x20);
    bits |= static_cast<std::uint32_t>(c >= 'a' && c <= 'z') << i;
  }
  return bits;
#endif
}

// The first `c` in [p, end), or end.
inline const char* findByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const std::uint32_t bits = detail::bitsOf(_mm_cmpeq_epi8(detail::load16(p), k));
    if (bits != 0) return p + std::countr_zero(bits);
  }
#endif
  return detail::findByteScalar(p, end, c);
}

// The first `a` or `b` in [p, end), or end.
inline const char* findEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i ka = _mm_set1_epi8(a), kb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i v = detail::load16(p);
    const std::uint32_t bits = detail::bitsOf(_mm_or_si128(_mm_cmpeq_epi8(v, ka), _mm_cmpeq_epi8(v, kb)));
    if (bits != 0) return p + std::countr_zero(bits);
  }
#endif
  return detail::findEitherScalar(p, end, a, b);
}

// The first line end, LF or CR, in [p, end), or end.
inline const char* findLineEnd(const char* p, const char* end) { return findEither(p, end, '\n', '\r'); }

// The ASCII letters of [p, end) upper-cased in place; every other byte as it is.
inline void asciiUpperInPlace(char* p, char* end) {
#if defined(__SSE2__)
  // Signed compares: the bytes beyond ASCII are negative, below 'a'.
  const __m128i below = _mm_set1_epi8('a' - 1), above = _mm_set1_epi8('z' + 1), caseBit = _mm_set1_epi8(0x20);
  for (; end - p >= 16; p += 16) {
    const __m128i v = detail::load16(p);
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(v, _mm_and_si128(lower, caseBit)));
  }
#endif
  detail::asciiUpperScalar(p, end);
}

// The index of the first `c` (or `a` or `b`) in `s` at or after `from`, or
// npos, as std::string_view::find gives it.
inline std::size_t findByte(std::string_view s, char c, std::size_t from = 0) {
  if (from >= s.size()) return std::string_view::npos;
  const char* const end = s.data() + s.size();
  const char* const at = findByte(s.data() + from, end, c);
  return at == end ? std::string_view::npos : static_cast<std::size_t>(at - s.data());
}
inline std::size_t findEither(std::string_view s, char a, char b, std::size_t from = 0) {
  if (from >= s.size()) return std::string_view::npos;
  const char* const end = s.data() + s.size();
  const char* const at = findEither(s.data() + from, end, a, b);
  return at == end ? std::string_view::npos : static_cast<std::size_t>(at - s.data());
}

}  // namespace velquor::base
