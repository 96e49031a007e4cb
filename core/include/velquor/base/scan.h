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

constexpr const char* findLineEndScalar(const char* p, const char* end) {
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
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

// The first line end, LF or CR, in [p, end), or end.
inline const char* findLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i v = detail::load16(p);
    const std::uint32_t bits = detail::bitsOf(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (bits != 0) return p + std::countr_zero(bits);
  }
#endif
  return detail::findLineEndScalar(p, end);
}

// The index of the first `c` in `s` at or after `from`, or npos, as
// std::string_view::find gives it.
inline std::size_t findByte(std::string_view s, char c, std::size_t from = 0) {
  if (from >= s.size()) return std::string_view::npos;
  const char* const end = s.data() + s.size();
  const char* const at = findByte(s.data() + from, end, c);
  return at == end ? std::string_view::npos : static_cast<std::size_t>(at - s.data());
}

}  // namespace velquor::base
