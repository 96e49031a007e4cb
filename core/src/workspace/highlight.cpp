// Program line tokenizer for the editors' highlighting, and the aligned view.
#include "velquor/workspace/highlight.h"

#include <algorithm>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"

namespace velquor::workspace {

using base::asciiUpper;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsParseFloat;
using base::jsTrim;
using base::jsTrimStart;
using base::splitLines;

namespace {

// Length of /\s*/ at `pos` (JavaScript's white space, over UTF-8).
std::size_t blanksAt(std::string_view s, std::size_t pos) {
  // substr throws when pos is beyond the end, so callers may pass at most s.size().
  std::string_view rest = s.substr(pos);
  return rest.size() - jsTrimStart(rest).size();
}

// Gives 0 at or past the end, so callers need no bounds check of their own.
std::size_t digitsAt(std::string_view s, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < s.size() && isAsciiDigit(s[pos + n])) ++n;
  return n;
}

// /-?(\d+\.?\d*|\.\d+)/ at pos (the sign only when allowed): length or 0.
std::size_t numberAt(std::string_view s, std::size_t pos, bool allowMinus) {
  std::size_t p = pos;
  if (allowMinus && p < s.size() && s[p] == '-') ++p;
  std::size_t d = digitsAt(s, p);
  if (d > 0) {
    p += d;
    if (p < s.size() && s[p] == '.') {
      // A trailing dot belongs to the number, so "5." has length 2.
      ++p;
      p += digitsAt(s, p);
    }
    return p - pos;
  }
  if (p < s.size() && s[p] == '.') {
    // With no digit before the dot there must be one after it; a lone "." or "-" is no number.
    std::size_t f = digitsAt(s, p + 1);
    if (f > 0) return p + 1 + f - pos;
  }
  return 0;
}

// /\s*\d+(\.\d+)?/ after a G or M letter: length (from after the letter) or 0.
std::size_t codeNumberAt(std::string_view s, std::size_t pos, double* value) {
  std::size_t p = pos + blanksAt(s, pos);
  std::size_t d = digitsAt(s, p);
  if (d == 0) return 0;
  std::size_t numStart = p;
  p += d;
  // The dot is taken only when a digit follows. "G54.1" reads as 54.1, but in "G1." the dot is
  // left for the next token.
  if (p + 1 < s.size() && s[p] == '.' && isAsciiDigit(s[p + 1])) {
    ++p;
    p += digitsAt(s, p);
  }
  *value = jsParseFloat(s.substr(numStart, p - numStart));
  return p - pos;
}

// T = "name" or T followed directly by digits: length after the letter or 0.
std::size_t toolWordAt(std::string_view s, std::size_t pos) {
  // Digits must touch the T, whereas the = form allows blanks around the sign: T0101 and T =
  // "DRILL" match, "T 1" does not.
  std::size_t d = digitsAt(s, pos);
  if (d > 0) return d;
  std::size_t p = pos + blanksAt(s, pos);
  if (p >= s.size() || s[p] != '=') return 0;
  ++p;
  p += blanksAt(s, p);
  if (p >= s.size() || s[p] != '"') return 0;
  std::size_t close = s.find('"', p + 1);
  // An unclosed name is no tool word, so the caller lets the T fall through to plain text.
  if (close == std::string_view::npos) return 0;
  return close + 1 - pos;
}

// Characters at which a plain run ends so that the main loop can try them as a token start. Each
// letter handled by the switch in tokenizeGcodeLine must be listed here, or its word would be
// swallowed by the plain text before it.
bool isPlainStop(char c) {
  switch (asciiUpper(c)) {
    case '(': case ')': case ';': case 'G': case 'N': case 'M': case 'T':
    case 'F': case 'X': case 'Z': case 'U': case 'W': case 'I': case 'K': case 'R': case 'S':
      return true;
    default:
      return false;
  }
}

// A header is a line starting with % or with O and a number, blanks allowed between: "O 1234"
// counts, "OFF" does not.
bool isHeaderLine(std::string_view line) {
  std::string_view t = jsTrim(line);
  if (t.empty()) return false;
  if (t[0] == '%') return true;
  if (t[0] != 'O' && t[0] != 'o') return false;
  std::size_t p = 1 + blanksAt(t, 1);
  return p < t.size() && isAsciiDigit(t[p]);
}

}  // namespace

std::string_view tokenClassName(TokenClass c) {
  // Indexed by the enum's value, so the names must stay in the order of TokenClass.
  static constexpr std::string_view names[] = {"header", "comment", "gcode", "gcomp", "mcode", "tcode",
                                               "nblock", "feed",    "coord", "num",   "plain"};
  return names[static_cast<int>(c)];
}

// The tokens cover the line from start to end in order, without gaps or overlaps, and their
// positions and lengths are in bytes. An empty line gives none.
std::vector<Token> tokenizeGcodeLine(std::string_view line) {
  std::vector<Token> out;
  if (line.empty()) return out;
  if (isHeaderLine(line)) {
    out.push_back({TokenClass::Header, 0, line.size()});
    return out;
  }
  std::size_t pos = 0;
  const std::size_t n = line.size();
  while (pos < n) {
    const char c = line[pos];
    if (c == '(') {
      std::size_t close = line.find(')', pos + 1);
      // A comment that is not closed runs to the end of the line.
      std::size_t end = close == std::string_view::npos ? n : close + 1;
      out.push_back({TokenClass::Comment, pos, end - pos});
      pos = end;
      continue;
    }
    if (c == ';') {
      out.push_back({TokenClass::Comment, pos, n - pos});
      break;
    }
    // A letter right after another letter starts no word. "MAX5" gives the plain tokens "MA" and
    // "X5", not a coordinate.
    const bool previousLetter = pos > 0 && isAsciiAlpha(line[pos - 1]);
    if (!previousLetter) {
      const char u = asciiUpper(c);
      std::size_t len = 0;
      double value = 0;
      switch (u) {
        case 'G':
          if ((len = codeNumberAt(line, pos + 1, &value)) > 0) {
            // G40, G41 and G42 switch tool radius compensation. The test is on the number, so G041
            // counts too, while G41.1 does not.
            bool comp = value == 40 || value == 41 || value == 42;
            out.push_back({comp ? TokenClass::Gcomp : TokenClass::Gcode, pos, len + 1});
            pos += len + 1;
            continue;
          }
          break;
        case 'M':
          if ((len = codeNumberAt(line, pos + 1, &value)) > 0) {
            out.push_back({TokenClass::Mcode, pos, len + 1});
            pos += len + 1;
            continue;
          }
          break;
        case 'T':
          if ((len = toolWordAt(line, pos + 1)) > 0) {
            out.push_back({TokenClass::Tcode, pos, len + 1});
            pos += len + 1;
            continue;
          }
          break;
        case 'N': {
          std::size_t b = blanksAt(line, pos + 1);
          std::size_t d = digitsAt(line, pos + 1 + b);
          if (d > 0) {
            out.push_back({TokenClass::Nblock, pos, 1 + b + d});
            pos += 1 + b + d;
            continue;
          }
          break;
        }
        case 'F': {
          std::size_t b = blanksAt(line, pos + 1);
          std::size_t num = numberAt(line, pos + 1 + b, true);
          if (num > 0) {
            out.push_back({TokenClass::Feed, pos, 1 + b + num});
            pos += 1 + b + num;
            continue;
          }
          break;
        }
        case 'X': case 'Z': case 'U': case 'W': case 'I': case 'K': case 'R': case 'S': {
          std::size_t b = blanksAt(line, pos + 1);
          std::size_t num = numberAt(line, pos + 1 + b, true);
          if (num > 0) {
            // Letter and number become two tokens, and blanks between them go with the number:
            // "X-12.5" gives lengths 1 and 5.
            out.push_back({TokenClass::Coord, pos, 1});
            out.push_back({TokenClass::Num, pos + 1, b + num});
            pos += 1 + b + num;
            continue;
          }
          break;
        }
        default:
          break;
      }
    }
    // Starting one past pos takes at least one character, so the loop moves on even when that
    // character is itself a stop.
    std::size_t end = pos + 1;
    while (end < n && !isPlainStop(line[end])) ++end;
    out.push_back({TokenClass::Plain, pos, end - pos});
    pos = end;
  }
  return out;
}

// Quotes pass unchanged, so the result suits text between tags, not attribute values.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

int gutterWidth(std::size_t rowCount) {
  int digits = 1;
  for (std::size_t r = rowCount; r >= 10; r /= 10) ++digits;
  // 99 rows need 32 and get the minimum of 36; 100 rows get 40 and 1000 rows get 48.
  return std::max(36, 8 * digits + 16);
}

namespace {

// One editor's half of the aligned view. rows and map grow together, one entry per displayed row;
// map holds the 1-based source line, or nothing for a filler. The views point into the caller's
// text, which must outlive this object.
struct Side {
  std::vector<std::string_view> lines;
  std::vector<std::string_view> rows;
  std::vector<std::optional<int>> map;
};

// lineIndex counts from 0. A line beyond the end of the text shows as an empty row but keeps its
// number in the map.
void pushRow(Side& s, std::size_t lineIndex) {
  s.rows.push_back(lineIndex < s.lines.size() ? s.lines[lineIndex] : std::string_view());
  s.map.push_back(static_cast<int>(lineIndex) + 1);
}

void pushFiller(Side& s) {
  s.rows.push_back(std::string_view());
  s.map.push_back(std::nullopt);
}

// Copies lines [from, to) of both sides row against row, filling the shorter.
void copyBoth(Side& a, std::size_t aFrom, std::size_t aTo, Side& b, std::size_t bFrom, std::size_t bTo) {
  // The comparison comes first because the unsigned difference would wrap when a range ends before
  // it starts.
  std::size_t na = aTo > aFrom ? aTo - aFrom : 0;
  std::size_t nb = bTo > bFrom ? bTo - bFrom : 0;
  std::size_t rows = std::max(na, nb);
  for (std::size_t r = 0; r < rows; ++r) {
    if (r < na) pushRow(a, aFrom + r); else pushFiller(a);
    if (r < nb) pushRow(b, bFrom + r); else pushFiller(b);
  }
}

std::string joinRows(const std::vector<std::string_view>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    out += rows[i];
  }
  return out;
}

}  // namespace

std::optional<AlignedView> buildAlignedView(std::string_view k1, std::string_view k2, std::vector<AlignedPair> pairs) {
  if (pairs.empty()) return std::nullopt;
  // Walking in K1 order keeps that side moving forward; the stable sort leaves pairs with the same
  // K1 line in the order given.
  std::stable_sort(pairs.begin(), pairs.end(), [](const AlignedPair& l, const AlignedPair& r) { return l.k1Line < r.k1Line; });
  Side a{splitLines(k1), {}, {}};
  Side b{splitLines(k2), {}, {}};
  // Zero-based index of the next line to copy on each side.
  std::size_t ca = 0, cb = 0;
  AlignedView view;
  for (const AlignedPair& p : pairs) {
    // Line numbers count from 1; raising smaller ones to 1 keeps la - 1 from wrapping.
    const std::size_t la = static_cast<std::size_t>(std::max(1, p.k1Line));
    const std::size_t lb = static_cast<std::size_t>(std::max(1, p.k2Line));
    // A K2 line before the K2 cursor copies no K2 lines; its sync line is shown
    // again and the cursor moves back to just after it.
    copyBoth(a, ca, la - 1, b, cb, lb - 1 >= cb ? lb - 1 : cb);
    // copyBoth adds equally many rows to both sides, so the two sync lines land on the same row.
    pushRow(a, la - 1);
    pushRow(b, lb - 1);
    // The 1-based number of the sync line is also the zero-based index of the line after it.
    ca = la;
    cb = lb;
    view.syncNums1.push_back(static_cast<int>(la));
    view.syncNums2.push_back(static_cast<int>(lb));
  }
  // The rest after the last pair; a cursor at or past the end copies nothing from its side.
  copyBoth(a, ca, a.lines.size(), b, cb, b.lines.size());
  view.displayCode1 = joinRows(a.rows);
  view.displayCode2 = joinRows(b.rows);
  view.lineMap1 = std::move(a.map);
  view.lineMap2 = std::move(b.map);
  for (auto* nums : {&view.syncNums1, &view.syncNums2}) {
    // The pairs were ordered by K1 only, so the K2 numbers may be out of order, and std::unique
    // removes only neighbouring duplicates.
    std::sort(nums->begin(), nums->end());
    nums->erase(std::unique(nums->begin(), nums->end()), nums->end());
  }
  return view;
}

}  // namespace velquor::workspace
