// Text helpers with JavaScript's idea of white space and ASCII-only letters,
// independent of any C locale.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/base/scan.h"

namespace velquor::base {
namespace {

// Length in bytes of the UTF-8 white space character starting at s[i], or 0.
std::size_t whitespaceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  const std::size_t left = s.size() - i;
  const unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c < 0xc2 || left < 2) return 0;
  if (c == 0xc2) return b(i + 1) == 0xa0 ? 2 : 0;  // U+00A0
  if (left < 3) return 0;
  char32_t cp = 0;
  if ((c & 0xf0) == 0xe0 && (b(i + 1) & 0xc0) == 0x80 && (b(i + 2) & 0xc0) == 0x80) {
    cp = (char32_t(c & 0x0f) << 12) | (char32_t(b(i + 1) & 0x3f) << 6) | char32_t(b(i + 2) & 0x3f);
  }
  return (cp >= 0x800 && isJsWhitespace(cp)) ? 3 : 0;
}

// Length in bytes of the white space character that ends s[0..end), or 0.
// Every white space character is a complete sequence whose first byte is not
// a continuation byte, so matching the tail is enough.
std::size_t whitespaceBefore(std::string_view s, std::size_t end) {
  if (end >= 1 && whitespaceAt(s.substr(0, end), end - 1) == 1) return 1;
  if (end >= 2 && whitespaceAt(s.substr(0, end), end - 2) == 2) return 2;
  if (end >= 3 && whitespaceAt(s.substr(0, end), end - 3) == 3) return 3;
  return 0;
}

}  // namespace

bool isJsWhitespace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20:
    case 0xa0: case 0x1680: case 0x2028: case 0x2029: case 0x202f:
    case 0x205f: case 0x3000: case 0xfeff:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

std::string_view jsTrimStart(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = whitespaceAt(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view jsTrimEnd(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = whitespaceBefore(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view jsTrim(std::string_view s) { return jsTrimEnd(jsTrimStart(s)); }

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool isWordBoundary(std::string_view s, std::size_t pos) {
  const bool before = pos > 0 && pos <= s.size() && isWordChar(s[pos - 1]);
  const bool after = pos < s.size() && isWordChar(s[pos]);
  return before != after;
}

}  // namespace velquor::base

namespace velquor::base {

namespace {

std::uint64_t word8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0Aull, kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each byte of the word at `p` that is a line feed (the scans
// of targets without SIMD).
[[maybe_unused]] std::uint64_t lineFeedBits(const char* p) {
  const std::uint64_t x = word8(p) ^ kLineFeeds;  // zero bytes where the breaks are
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The set bits of a 16-bit mask. std::popcount is one instruction in
// WebAssembly and where the target has one, but a call into the compiler's
// library on a plain x86-64 target, once per 16 bytes of every split.
[[maybe_unused]] std::uint32_t bitCount16(std::uint32_t x) {
#if defined(__POPCNT__) || defined(__wasm__)
  return static_cast<std::uint32_t>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0f0fu;
  return (x + (x >> 8)) & 0x1fu;
#endif
}

}  // namespace

std::string_view editorLineEnds(std::string_view text, std::string& buffer) {
  std::size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return text;
  buffer.assign(text.substr(0, cr));
  for (std::size_t i = cr; i < text.size(); ++i) {
    if (text[i] != '\r') {
      buffer.push_back(text[i]);
      continue;
    }
    buffer.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return buffer;
}

std::size_t countLineFeeds(std::string_view s) {
  std::size_t c = 0, i = 0;
#if defined(__SSE2__) && !defined(__POPCNT__) && !defined(__wasm__)
  // Without a popcount instruction: each byte lane counts its own line feeds
  // (a match is -1, taken off), for at most 255 blocks before a lane could
  // overflow, and one sum of absolute differences adds the lanes up.
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (i + 16 <= s.size()) {
    __m128i lanes = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= s.size(); ++k, i += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)), lineFeed));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    c += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#else
  if constexpr (kScan16) {
    for (; i + 16 <= s.size(); i += 16) c += bitCount16(byteBits16(s.data() + i, '\n'));
  } else {
    for (; i + 8 <= s.size(); i += 8) c += static_cast<std::size_t>(std::popcount(lineFeedBits(s.data() + i)));
  }
#endif
  for (; i < s.size(); ++i) c += s[i] == '\n';
  return c;
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 8 <= n && word8(a.data() + i) == word8(b.data() + i)) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t commonSuffix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t k = 0;
  while (k + 8 <= limit && word8(a.data() + a.size() - k - 8) == word8(b.data() + b.size() - k - 8)) k += 8;
  while (k < limit && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

// Finds the breaks 16 (or, without SIMD, eight) bytes at a time: long
// programs are split after every edit.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if constexpr (!kScan16 && std::endian::native != std::endian::little) {
    lines.reserve(text.size() / 16 + 1);
    forEachLine(text, [&](std::string_view line, std::size_t) { lines.push_back(line); });
    return lines;
  }
  lines.reserve(countLineFeeds(text) + 1);
  std::size_t start = 0, i = 0;
  const auto breakAt = [&](std::size_t at) {
    lines.emplace_back(text.data() + start, at - start);
    start = at + 1;
  };
  if constexpr (kScan16) {
    for (; i + 16 <= text.size(); i += 16)
      for (std::uint32_t t = byteBits16(text.data() + i, '\n'); t; t &= t - 1)
        breakAt(i + static_cast<std::size_t>(std::countr_zero(t)));
  } else {
    for (; i + 8 <= text.size(); i += 8)
      for (std::uint64_t t = lineFeedBits(text.data() + i); t; t &= t - 1)
        breakAt(i + static_cast<std::size_t>(std::countr_zero(t) >> 3));
  }
  for (; i < text.size(); ++i)
    if (text[i] == '\n') breakAt(i);
  lines.push_back(text.substr(start));
  return lines;
}

bool wellFormedUtf8(std::string_view t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    // 16 (and then eight) ASCII bytes at a time: a drawing is nearly all ASCII.
    if constexpr (kScan16)
      while (i + 16 <= n && nonAsciiBits16(t.data() + i) == 0) i += 16;
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else return false;
    if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace velquor::base
