// The batch form of the number helpers used by the differential check and the
// benchmarks.
#include "base/number_batch.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velquor/base/jsnum.h"

namespace velquor::base::detail {
namespace {

// std::bit_cast is missing from the wasm toolchain's C++ library.
std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Copies the bytes instead of converting the value, so the bits 0x3ff0000000000000 become 1.0.
double doubleOf(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly 16 digits, most significant first and in either letter case; a prefix, a sign or
// padding makes it fail.
std::optional<double> readHexDouble(std::string_view h) {
  if (h.size() != 16) return std::nullopt;
  std::uint64_t bits = 0;
  for (char c : h) {
    const int v = hexValue(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 4) | static_cast<unsigned>(v);
  }
  return doubleOf(bits);
}

// An empty field is valid and gives an empty text; "4a" gives 4 * 16 + 10 = 74, the letter J.
std::optional<std::string> readHexText(std::string_view h) {
  if (h.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(h.size() / 2);
  for (std::size_t i = 0; i < h.size(); i += 2) {
    const int hi = hexValue(h[i]);
    const int lo = hexValue(h[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::optional<int> readSmallInt(std::string_view s) {
  // The cap of four characters counts the sign, so the range is -999 to 9999 and v cannot
  // overflow.
  if (s.empty() || s.size() > 4) return std::nullopt;
  bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (!isAsciiDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// NaNs collapse to one word whatever their bits, while -0 stays distinct from 0 as
// 8000000000000000. The top four bits go out first, the order readHexDouble expects.
void writeDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  const auto bits = bitsOf(v);
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(bits >> shift) & 0xf]);
}

void writeHexText(std::string& out, std::string_view s) {
  for (char c : s) {
    // Where char is signed, a byte above 0x7f would be negative and index before the table without
    // this cast.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  // The bound includes line.size() so that a trailing space still yields an empty last field: "p "
  // splits into "p" and "", which answer reads as parseFloat of an empty text. Doubled spaces give
  // an empty field too and so change the field count.
  while (i <= line.size()) {
    const std::size_t sp = line.find(' ', i);
    const std::size_t end = sp == std::string_view::npos ? line.size() : sp;
    fields.push_back(line.substr(i, end - i));
    if (sp == std::string_view::npos) break;
    i = sp + 1;
  }
  return fields;
}

// Answers one request into `out`; false when it is malformed.
bool answer(std::string& out, std::string_view line) {
  const auto f = splitFields(line);
  if (f.empty() || f[0].size() != 1) return false;
  const char op = f[0][0];
  if (op == 's' || op == 'r') {
    if (f.size() != 2) return false;
    const auto x = readHexDouble(f[1]);
    if (!x) return false;
    if (op == 's') {
      out += jsNumberToString(*x);
    } else {
      writeDouble(out, jsRound(*x));
    }
    return true;
  }
  if (op == 'f') {
    if (f.size() != 3) return false;
    const auto x = readHexDouble(f[1]);
    const auto d = readSmallInt(f[2]);
    // jsToFixed throws outside 0 to 100, so the range is checked first and one bad request cannot
    // end the batch.
    if (!x || !d || *d < 0 || *d > 100) return false;
    out += jsToFixed(*x, *d);
    return true;
  }
  if (op == 'p' || op == 'n' || op == 't') {
    if (f.size() != 2) return false;
    const auto t = readHexText(f[1]);
    if (!t) return false;
    if (op == 'p') writeDouble(out, jsParseFloat(*t));
    if (op == 'n') writeDouble(out, jsNumber(*t));
    if (op == 't') writeHexText(out, jsTrim(*t));
    return true;
  }
  if (op == 'i' || op == 'g') {
    if (f.size() != 3) return false;
    const auto n = readSmallInt(f[1]);
    const auto t = readHexText(f[2]);
    if (!n || !t) return false;
    // The radix is passed on unchecked: 1 or 37 is answered with jsParseInt's NaN, not refused as
    // malformed.
    if (op == 'i') {
      writeDouble(out, jsParseInt(*t, *n));
    } else {
      const auto r = scanDecimal(*t, *n == 1);
      if (!r) {
        out += "none";
      } else {
        // Writes the length without a formatting call: each digit, lowest first, is inserted at
        // mark and pushes the earlier ones right, so 12 grows from "2" to "12". The do loop would
        // also write a zero.
        const std::size_t mark = out.size();
        std::size_t n = r->length;
        do {
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(mark), static_cast<char>('0' + n % 10));
          n /= 10;
        } while (n != 0);
        out.push_back(':');
        writeDouble(out, r->value);
      }
    }
    return true;
  }
  return false;
}

}  // namespace

// Blank lines get no answer, so answers pair up with the non-empty requests in order, not with
// line numbers. A last line without a newline still counts, and a trailing carriage return is
// dropped.
std::string runNumberBatch(std::string_view requests) {
  std::string out;
  out.reserve(requests.size());
  std::size_t i = 0;
  while (i < requests.size()) {
    std::size_t nl = requests.find('\n', i);
    if (nl == std::string_view::npos) nl = requests.size();
    std::string_view line = requests.substr(i, nl - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    i = nl + 1;
    if (line.empty()) continue;
    const std::size_t mark = out.size();
    if (!answer(out, line)) {
      // Cuts off whatever answer wrote before failing, so "bad" stands alone on its line.
      out.resize(mark);
      out += "bad";
    }
    out.push_back('\n');
  }
  return out;
}

// Lines that are not 16 hex digits after trimming are skipped silently, so the result can be
// shorter than the input.
std::vector<double> readHexDoubles(std::string_view lines) {
  std::vector<double> values;
  std::size_t i = 0;
  while (i < lines.size()) {
    std::size_t nl = lines.find('\n', i);
    if (nl == std::string_view::npos) nl = lines.size();
    std::string_view line = jsTrim(lines.substr(i, nl - i));
    i = nl + 1;
    if (const auto x = readHexDouble(line)) values.push_back(*x);
  }
  return values;
}

double timeNumberHelper(const std::vector<double>& values, std::string_view op, int digits, int rounds,
                        double& sink) {
  // Also keeps the division by values.size() below from seeing zero; sink stays untouched and op
  // is not checked on this path.
  if (values.empty() || rounds < 1) return 0;
  std::vector<std::string> texts;
  // The texts are made before the clock starts, so the rounds time only the parsing.
  if (op == "parseFloat") {
    for (double v : values) texts.push_back(jsNumberToString(v));
  }
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    double acc = 0;
    const auto start = std::chrono::steady_clock::now();
    if (op == "string") {
      for (double v : values) acc += static_cast<double>(jsNumberToString(v).size());
    } else if (op == "fixed") {
      for (double v : values) acc += static_cast<double>(jsToFixed(v, digits).size());
    } else if (op == "round") {
      for (double v : values) acc += jsRound(v);
    } else if (op == "parseFloat") {
      for (const auto& t : texts) acc += jsParseFloat(t);
    } else {
      throw std::invalid_argument("unknown benchmark helper: " + std::string(op));
    }
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(values.size());
    // The first round must set best unconditionally, since no time could fall below its initial 0.
    if (round == 0 || ns < best) best = ns;
    // Adds to what sink already holds, so the caller has to initialise it.
    sink += acc;
  }
  return best;
}

}  // namespace velquor::base::detail
