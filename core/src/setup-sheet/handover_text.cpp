// The hand-over text read straight into moves. A long pair of programs is
// megabytes of move records; building a general JSON tree of them first took
// most of the time between the main window's write and the painted sheet.
// This reader takes the records as JSON.stringify writes them; anything it
// does not expect (another shape, a wrong type, an escape in a key, a key
// twice) sends the whole text to the general reader, which gives the same
// result or the same error.
#include <cmath>
#include <string>
#include <string_view>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::setupsheet {

using base::Json;
using base::isAsciiDigit;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsonDepth;
using base::kMaxJsonDepth;
using interpreter::FeedMode;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::SpindleMode;
using interpreter::parseMoveType;

namespace {

// A cursor over the text: p is the index of the next unread byte and does not pass s.size(). The
// methods read forward and return false at the first surprise, leaving p and the output half done.
// Nothing rewinds, so a false has to travel up to readFast, which gives up on the fast path.
struct Reader {
  std::string_view s;
  std::size_t p = 0;

  void ws() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
  }
  bool eat(char c) {
    ws();
    if (p < s.size() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool peek(char c) {
    ws();
    return p < s.size() && s[p] == c;
  }
  // On a mismatch p stays where it was. That lets move() and point() try null first and then read
  // the same characters as a value. Just the prefix is compared, so "nullx" matches here and fails
  // later, when the caller looks for a comma or a closing brace.
  bool literal(std::string_view word) {
    if (s.substr(p, word.size()) != word) return false;
    p += word.size();
    return true;
  }

  // A key or a plain text without escapes (the view points into the text).
  bool plainString(std::string_view& out) {
    if (!eat('"')) return false;
    const std::size_t start = p;
    while (p < s.size() && s[p] != '"') {
      // A backslash ends the attempt because the view can hold just the raw bytes, not a decoded
      // text. Control characters below 0x20 must be escaped in JSON, so a bare one is refused too.
      if (s[p] == '\\' || static_cast<unsigned char>(s[p]) < 0x20) return false;
      ++p;
    }
    if (p >= s.size()) return false;
    out = s.substr(start, p - start);
    ++p;
    return true;
  }

  // A text with the escapes JSON allows, decoded to UTF-8.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    out.clear();
    for (;;) {
      const std::size_t start = p;
      while (p < s.size() && s[p] != '"' && s[p] != '\\' && static_cast<unsigned char>(s[p]) >= 0x20) ++p;
      // Characters between escapes are copied as one run, so a long program text without escapes
      // needs a single append.
      out.append(s.data() + start, p - start);
      if (p >= s.size() || static_cast<unsigned char>(s[p]) < 0x20) return false;
      if (s[p] == '"') {
        ++p;
        return true;
      }
      if (++p >= s.size()) return false;
      const char e = s[p++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            // A character above U+FFFF arrives as two escapes, and the second must follow at once.
            // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half without
            // its low half is refused.
            if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // a lone low surrogate: the general reader decides
          }
          utf8(cp, out);
          break;
        }
        default: return false;
      }
    }
  }
  // Reads exactly four hex digits, shifting four bits per digit: 00e9 gives 0xE9. The length is
  // checked first, so the loop can read without testing the end of the text.
  bool hex4(unsigned& v) {
    if (p + 4 > s.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[p++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Writes one code point as one to four bytes, the first byte telling the length: 0xE9 becomes C3
  // A9. The caller has already joined or refused surrogates, so cp is a real character of at most
  // 0x10FFFF.
  static void utf8(unsigned cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A JSON number. Up to 15 significant digits and a power of ten up to 22
  // give the correctly rounded value with one exact division or product;
  // others are read by the general decimal reader.
  bool number(double& out) {
    ws();
    const std::size_t start = p;
    const bool neg = p < s.size() && s[p] == '-';
    if (neg) ++p;
    if (p >= s.size() || !isAsciiDigit(s[p])) return false;
    std::uint64_t m = 0;
    int digits = 0;
    int exp10 = 0;
    // JSON allows no digit after a leading zero. For "01" the 1 stays unread, and the caller fails
    // on it when it expects a comma or a closing bracket.
    if (s[p] == '0') {
      ++p;
    } else {
      while (p < s.size() && isAsciiDigit(s[p])) {
        // Nineteen digits is the most that fits in 64 bits whatever the digits are. Later ones are
        // still counted, which keeps such a number off the exact path below.
        if (digits < 19) m = m * 10 + static_cast<unsigned>(s[p] - '0');
        else ++exp10;
        ++digits;
        ++p;
      }
    }
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (p >= s.size() || !isAsciiDigit(s[p])) return false;
      while (p < s.size() && isAsciiDigit(s[p])) {
        // In 0.005 the two zeros just lower exp10 to -2, then the 5 makes m = 5, digits = 1 and
        // exp10 = -3. Small values therefore keep their digit count low and stay on the exact
        // path.
        if (m == 0 && s[p] == '0') {
          --exp10;  // leading zeros of a fraction are no significant digits
        } else if (digits < 19) {
          m = m * 10 + static_cast<unsigned>(s[p] - '0');
          ++digits;
          --exp10;
        } else {
          ++digits;
        }
        ++p;
      }
    }
    bool plain = true;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      plain = false;
      ++p;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
      if (p >= s.size() || !isAsciiDigit(s[p])) return false;
      while (p < s.size() && isAsciiDigit(s[p])) ++p;
    }
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Both operands are exact doubles here: fifteen digits stay below 2^53, and powers of ten up
    // to 1e22 have no rounding. The one division or product is then the sole rounding step.
    // Raising either limit would break that.
    if (plain && digits <= 15 && exp10 >= -22 && exp10 <= 22) {
      const double v = static_cast<double>(m);
      out = exp10 < 0 ? v / kPow10[-exp10] : v * kPow10[exp10];
      if (neg) out = -out;
      return true;
    }
    // The slice starts at the sign and has already passed the grammar check, so the general reader
    // sees just this number. A result that is not finite is refused.
    out = jsParseFloat(s.substr(start, p - start));
    return std::isfinite(out);
  }

  bool boolean(bool& out) {
    ws();
    if (literal("true")) out = true;
    else if (literal("false")) out = false;
    else return false;
    return true;
  }
  bool null() {
    ws();
    return literal("null");
  }

  // Skips one value of any kind; its text for the general reader.
  bool skip(std::string_view& text) {
    ws();
    const std::size_t start = p;
    int depth = 0;
    do {
      ws();
      if (p >= s.size()) return false;
      const char c = s[p];
      if (c == '"') {
        // Strings go through the full string reader so that brackets, commas and escaped quotes
        // inside them do not disturb the count. The decoded text is dropped.
        std::string tmp;
        if (!string(tmp)) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++p;
      } else if (c == '}' || c == ']') {
        if (--depth < 0) return false;
        ++p;
      } else if (c == ',' || c == ':') {
        if (depth == 0) return false;
        ++p;
      } else {
        while (p < s.size() && s[p] != ',' && s[p] != '}' && s[p] != ']' && s[p] != ' ' && s[p] != '\n' &&
               s[p] != '\r' && s[p] != '\t')
          ++p;
      }
    } while (depth > 0);
    text = s.substr(start, p - start);
    return true;
  }

  // A missing or null coordinate leaves the value that out already had, and {} leaves both. A key
  // seen twice falls into the last branch, as an unknown key does, and returns false.
  bool point(LathePoint& out) {
    if (!eat('{')) return false;
    bool seenX = false, seenZ = false;
    if (eat('}')) return true;
    do {
      std::string_view key;
      if (!plainString(key) || !eat(':')) return false;
      double* target = nullptr;
      if (key == "x" && !seenX) {
        seenX = true;
        target = &out.x;
      } else if (key == "z" && !seenZ) {
        seenZ = true;
        target = &out.z;
      } else {
        return false;
      }
      if (!null() && !number(*target)) return false;
    } while (eat(','));
    return eat('}');
  }

  // Keys may come in any order, and absent ones leave the fields of m as they were. The position
  // of a key in kKeys is both its case number in the switch and its bit in seen, so a new key
  // needs a matching case, and the table must not outgrow the 32 bits of seen.
  bool move(Move& m) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    unsigned seen = 0;
    do {
      std::string_view key;
      if (!plainString(key) || !eat(':')) return false;
      static constexpr std::string_view kKeys[] = {
          "type",     "from",       "to",        "clockwise",  "toolIndex", "toolCode", "lineNumber",
          "rawLine",  "feedRate",   "feedMode",  "spindleRpm", "spindleMode", "cssSpeed", "durationMs",
          "center",   "radius",     "warning",   "dwellMs",    "isToolChangeDwell"};
      unsigned k = 0;
      while (k < std::size(kKeys) && kKeys[k] != key) ++k;
      if (k == std::size(kKeys) || (seen & (1u << k))) return false;
      // Marked before the null test, so a key that comes first as null and then with a value still
      // counts as a duplicate.
      seen |= 1u << k;
      if (null()) continue;  // a null field counts as absent
      double d = 0;
      std::string_view word;
      switch (k) {
        case 0: {
          if (!plainString(word)) return false;
          const auto t = parseMoveType(word);
          if (!t) return false;
          m.type = *t;
          break;
        }
        case 1: if (!point(m.from)) return false; break;
        case 2: if (!point(m.to)) return false; break;
        case 3: if (!boolean(m.clockwise)) return false; break;
        case 4:
        case 6:
          // The range is tested before the cast because converting a double that does not fit an
          // int is undefined in C++. A fraction within the range is cut toward zero: 3.7 becomes
          // 3.
          if (!number(d) || !(d >= -2147483648.0 && d <= 2147483647.0)) return false;
          (k == 4 ? m.toolIndex : m.lineNumber) = static_cast<int>(d);
          break;
        case 5: {
          std::string code;
          if (!string(code)) return false;
          m.toolCode = code;
          break;
        }
        case 7: {
          std::string line;
          if (!string(line)) return false;
          m.rawLine = line;
          break;
        }
        case 8: if (!number(d)) return false; m.feedRate = d; break;
        case 9:
          if (!plainString(word)) return false;
          if (word == "per_rev") m.feedMode = FeedMode::PerRev;
          else if (word == "per_min") m.feedMode = FeedMode::PerMin;
          else return false;
          break;
        case 10: if (!number(d)) return false; m.spindleRpm = d; break;
        case 11:
          if (!plainString(word)) return false;
          if (word == "G96") m.spindleMode = SpindleMode::G96;
          else if (word == "G97") m.spindleMode = SpindleMode::G97;
          else return false;
          break;
        case 12: if (!number(d)) return false; m.cssSpeed = d; break;
        case 13: if (!number(m.durationMs)) return false; break;
        case 14: {
          // The point is read aside and stored once complete; {} still sets center, to a default
          // LathePoint.
          LathePoint c;
          if (!point(c)) return false;
          m.center = c;
          break;
        }
        case 15: if (!number(d)) return false; m.radius = d; break;
        case 16: {
          std::string w;
          if (!string(w)) return false;
          m.warning = std::move(w);
          break;
        }
        case 17: if (!number(d)) return false; m.dwellMs = d; break;
        case 18: {
          bool b = false;
          if (!boolean(b)) return false;
          m.isToolChangeDwell = b;
          break;
        }
        default: return false;
      }
    } while (eat(','));
    return eat('}');
  }

  bool moves(MoveList& out) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      // The move is built in place at the end of the list, which avoids copying its texts. After a
      // failure the list keeps the unfinished move, so the caller has to discard it.
      out.emplace_back();
      if (!move(out.back())) return false;
    } while (eat(','));
    return eat(']');
  }
};

// The hand-over by the fast reader; false when the text needs the general one.
bool readFast(std::string_view text, Handover& h) {
  Reader r{text};
  if (!r.eat('{')) return false;
  // Everything but the move lists goes through the general checks, as a small record.
  Json rest = Json::object();
  bool haveK1 = false, haveK2 = false;
  if (!r.eat('}')) {
    do {
      std::string_view key;
      if (!r.plainString(key) || !r.eat(':')) return false;
      const std::string name(key);
      // The stored names in rest reveal a repeated key. Such a text is left to the general parser,
      // which settles what a duplicate means.
      if (rest.contains(name) || (name == "movesK1" && haveK1) || (name == "movesK2" && haveK2)) return false;
      if (name == "movesK1" || name == "movesK2") {
        if (!r.moves(name == "movesK1" ? h.movesK1 : h.movesK2)) return false;
        (name == "movesK1" ? haveK1 : haveK2) = true;
        // An empty list stands in for the moves, since handoverFromJson throws when a required
        // field is missing. The real list waits in h.
        rest[name] = Json::array();
      } else {
        std::string_view value;
        if (!r.skip(value)) return false;
        const Json v = Json::parse(value.begin(), value.end(), nullptr, false);
        if (v.is_discarded()) return false;
        rest[name] = v;
      }
    } while (r.eat(','));
    if (!r.eat('}')) return false;
  }
  r.ws();
  // Text after the closing brace, or a missing move list, is left to the general path, which
  // reports it.
  if (r.p != text.size() || !haveK1 || !haveK2) return false;
  // The next assignment replaces the whole of h, so the lists are moved out first and put back
  // afterwards. An exception from handoverFromJson passes straight through handoverFromText
  // without a second try.
  MoveList k1 = std::move(h.movesK1), k2 = std::move(h.movesK2);
  h = handoverFromJson(rest);
  h.movesK1 = std::move(k1);
  h.movesK2 = std::move(k2);
  return true;
}

}  // namespace

// Depth is checked before either reader runs, so it also bounds the slices readFast parses. When
// readFast returns false, its partly filled h is dropped and the text is parsed again from the
// start. Empty text fails both ways and ends as "not JSON".
Handover handoverFromText(std::string_view text) {
  if (jsonDepth(text) > kMaxJsonDepth)
    throw std::invalid_argument("the hand-over nests deeper than " + jsNumberToString(static_cast<double>(kMaxJsonDepth)) + " levels");
  Handover h;
  if (readFast(text, h)) return h;
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument("the hand-over is not JSON");
  return handoverFromJson(j);
}

}  // namespace velquor::setupsheet
