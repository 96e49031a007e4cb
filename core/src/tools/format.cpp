// Removing spaces and the formatter: both work on the code pieces of a line
// and leave comments (unless asked) and quoted text as written.
#include <algorithm>
#include <cmath>

#include "velquor/base/lines.h"
#include "velquor/gcode/scan.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/tools/text_tools.h"

namespace velquor::tools {

using base::asciiUpper;
using base::editorLineEnds;
using base::forEachLine;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::isWordChar;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsToFixed;
using base::jsTrim;
using base::scanDecimal;
using interpreter::DEFAULT_REF_OPTIONS;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::interpretProgram;

namespace {

bool selected(bool selectionOnly, const std::optional<LineSet>& set, int n) {
  return !(selectionOnly && set && !set->count(n));
}

constexpr bool isDecimalLetter(char up) {
  switch (up) {
    case 'X': case 'Y': case 'Z': case 'I': case 'J': case 'K': case 'R': case 'F':
    case 'E': case 'A': case 'B': case 'C': case 'U': case 'V': case 'W':
      return true;
    default:
      return false;
  }
}

// The number of a word at `p`: optional sign, then digits with an optional
// point and fraction, or a point and digits. Its length, 0 when none.
std::size_t numberLength(std::string_view s, std::size_t p) {
  std::size_t i = p;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t d0 = i;
  while (i < s.size() && isAsciiDigit(s[i])) ++i;
  if (i > d0) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isAsciiDigit(s[i])) ++i;
    }
    return i - p;
  }
  if (i + 1 < s.size() && s[i] == '.' && isAsciiDigit(s[i + 1])) {
    i += 2;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    return i - p;
  }
  return 0;
}

struct Word {
  std::size_t start;   // the sign or the letter
  std::size_t letter;  // offset of the letter
  std::size_t end;
};

// The words of a code piece, quoted text skipped. A letter right after a
// letter is part of a name (CYCLE95), and a letter with its number next to
// "=" is a parameter name (R1=10, X=R1): neither is a word.
void findWords(std::string_view s, std::vector<Word>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      i = gcode::quotedEnd(s, i);
      continue;
    }
    if (!isAsciiAlpha(c) || (i > 0 && isAsciiAlpha(s[i - 1]))) {
      ++i;
      continue;
    }
    const std::size_t len = numberLength(s, i + 1);
    if (len == 0) {
      ++i;
      continue;
    }
    const std::size_t end = i + 1 + len;
    std::size_t start = i;
    if (start > 0 && (s[start - 1] == '+' || s[start - 1] == '-') && (out.empty() || out.back().end <= start - 1)) --start;
    const bool nextToEquals = (end < s.size() && s[end] == '=') || (start > 0 && s[start - 1] == '=');
    if (nextToEquals) {
      i = end;
      continue;
    }
    out.push_back({start, i, end});
    i = end;
  }
}

void collapseInto(std::string& out, std::string_view s, SpacesMode mode, bool keepWordBlanks = false) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      const std::size_t e = gcode::quotedEnd(s, i);
      out += s.substr(i, e - i);
      i = e;
      continue;
    }
    if (s[i] != ' ') {
      out += s[i++];
      continue;
    }
    std::size_t e = i;
    while (e < s.size() && s[e] == ' ') ++e;
    const bool joinsWords = i > 0 && e < s.size() && isWordChar(s[i - 1]) && isWordChar(s[e]);
    if (mode == SpacesMode::Extra || (keepWordBlanks && joinsWords)) out += ' ';
    i = e;
  }
}

std::string_view trimEndBlanks(std::string_view s) {
  while (!s.empty() && gcode::isBlankChar(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view trimStartBlanks(std::string_view s) {
  while (!s.empty() && gcode::isBlankChar(s.front())) s.remove_prefix(1);
  return s;
}

// A "(" right after a name of two or more letters (CYCLE95, SIN) opens the
// arguments of a call, not a comment.
bool followsName(std::string_view s, std::size_t open) {
  std::size_t i = open;
  while (i > 0 && isAsciiDigit(s[i - 1])) --i;
  std::size_t letters = 0;
  while (i > 0 && (isAsciiAlpha(s[i - 1]) || s[i - 1] == '_')) --i, ++letters;
  return letters >= 2;
}

void splitCommentSegmentsInto(std::string_view line, std::vector<Segment>& out) {
  out.clear();
  std::size_t codeStart = 0;
  std::size_t i = 0;
  auto flushCode = [&](std::size_t end) {
    if (end > codeStart) out.push_back({line.substr(codeStart, end - codeStart), false});
  };
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      i = gcode::quotedEnd(line, i);
      continue;
    }
    if (c == '(' && followsName(line, i)) {
      ++i;
      continue;
    }
    if (c == '(' || c == ';') {
      flushCode(i);
      std::size_t end = line.size();
      if (c == '(') {
        const auto close = line.find(')', i);
        if (close != std::string_view::npos) end = close + 1;
      }
      out.push_back({line.substr(i, end - i), true});
      i = codeStart = end;
      continue;
    }
    ++i;
  }
  flushCode(line.size());
}

}  // namespace

std::vector<Segment> splitCommentSegments(std::string_view line) {
  std::vector<Segment> out;
  splitCommentSegmentsInto(line, out);
  return out;
}

std::string collapseSpaces(std::string_view s, SpacesMode mode, bool keepWordBlanks) {
  std::string out;
  out.reserve(s.size());
  collapseInto(out, s, mode, keepWordBlanks);
  return out;
}

// Siemens (DEF REAL, GOTOF LABEL, the running X of "G1 X10"), Okuma and
// Fagor (whole-word G71, G83, T010203) and Mitsubishi (whole-word G92, G98)
// read a word only where the one before it ends in something other than a
// letter, digit or underscore: a blank between two such characters stays.
bool blanksSeparateWords(std::string_view d) {
  return d == "siemens" || d == "siemens840d" || d == "okuma" || d == "fagor" || d == "mitsubishi";
}

std::string removeProgramSpaces(std::string_view text, const RemoveSpacesOptions& o) {
  std::string lf;
  text = editorLineEnds(text, lf);
  std::string out;
  out.reserve(text.size());
  bool first = true;
  std::vector<Segment> segs;
  const bool keepWordBlanks = blanksSeparateWords(o.dialect);
  forEachLine(text, [&](std::string_view line, std::size_t index) {
    const bool sel = selected(o.selectionOnly, o.selectedLines, static_cast<int>(index) + 1);
    if (sel && o.removeEmptyLines && gcode::isBlankLine(line)) return;
    if (!first) out += '\n';
    first = false;
    if (!sel || gcode::isProgramMarkLine(line)) {
      out += line;
    } else if (o.applyInsideComments) {
      collapseInto(out, line, o.mode, keepWordBlanks);
    } else {
      splitCommentSegmentsInto(line, segs);
      for (const Segment& s : segs) {
        if (s.comment) out += s.text;
        else collapseInto(out, s.text, o.mode, keepWordBlanks);
      }
    }
  });
  return out;
}

namespace {

// What a move does; its line number and text are left out, since dropped
// empty lines shift the one and the blanks are the other.
bool sameMotion(const Move& a, const Move& b) {
  return a.type == b.type && a.from == b.from && a.to == b.to && a.center == b.center && a.radius == b.radius &&
         a.clockwise == b.clockwise && a.feedRate == b.feedRate && a.feedMode == b.feedMode &&
         a.spindleRpm == b.spindleRpm && a.cssSpeed == b.cssSpeed && a.spindleMode == b.spindleMode &&
         a.dwellMs == b.dwellMs && a.toolCode == b.toolCode && a.toolIndex == b.toolIndex && a.warning == b.warning &&
         a.isToolChangeDwell == b.isToolChangeDwell;
}

}  // namespace

RemoveSpacesResult removeProgramSpacesChecked(std::string_view text, const RemoveSpacesOptions& o) {
  RemoveSpacesResult r{removeProgramSpaces(text, o), 0};
  // Runs of blanks turned into one never join two words; removing them may.
  if (o.mode != SpacesMode::All || r.text == text) return r;
  const MoveList before = interpretProgram(text, DEFAULT_REF_OPTIONS, o.dialect, o.enableGoto, 15000, o.mitsubishiGCodeList);
  const MoveList after = interpretProgram(r.text, DEFAULT_REF_OPTIONS, o.dialect, o.enableGoto, 15000, o.mitsubishiGCodeList);
  std::size_t k = 0;
  while (k < before.size() && k < after.size() && sameMotion(before[k], after[k])) ++k;
  if (k == before.size() && k == after.size()) return r;
  // The program's line of the first move that differs (or of its last move
  // when the result only adds moves after it).
  const std::size_t at = k < before.size() ? k : before.size() - (before.empty() ? 0 : 1);
  r.refusedAt = before.empty() ? 1 : std::max(1, before[at].lineNumber);
  r.text = std::string(text);
  return r;
}

namespace {

// The value of a word's number as parseFloat reads it; a plain decimal
// (all a word's number can be) is read without parseFloat's preamble.
double wordValue(std::string_view number) {
  const auto n = scanDecimal(number, true);
  return n && n->length == number.size() ? n->value : jsParseFloat(number);
}

// x.toFixed(places) of a word's number written with at most `places`
// decimals and at most ten whole digits, straight from its digits: the
// nearest double is then within far less than half a unit of the last
// place, so rounding it gives the written number back, padded with zeros.
// Writes to buf (at least 24 chars) and returns the length, 0 for any other
// number.
std::size_t shortFixed(std::string_view s, int places, char* buf) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t w0 = i;
  while (i < s.size() && isAsciiDigit(s[i])) ++i;
  const std::size_t w1 = i;
  std::size_t f0 = i, f1 = i;
  if (i < s.size() && s[i] == '.') {
    f0 = ++i;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    f1 = i;
  }
  if (i != s.size() || (w1 == w0 && f1 == f0) || f1 - f0 > static_cast<std::size_t>(places)) return 0;
  while (w0 < w1 && s[w0] == '0') ++w0;
  if (w1 - w0 > 10) return 0;
  bool zero = w1 == w0;
  for (std::size_t k = f0; k < f1 && zero; ++k) zero = s[k] == '0';
  char* p = buf;
  // -0 is not below zero: toFixed writes no sign for it.
  if (negative && !zero) *p++ = '-';
  if (w1 == w0) *p++ = '0';
  for (std::size_t k = w0; k < w1; ++k) *p++ = s[k];
  *p++ = '.';
  for (std::size_t k = f0; k < f1; ++k) *p++ = s[k];
  for (std::size_t k = f1 - f0; k < static_cast<std::size_t>(places); ++k) *p++ = '0';
  return static_cast<std::size_t>(p - buf);
}

// The formatted number of a word, appended to `out`.
void appendWordNumber(std::string& out, std::string_view number, char letter, const FormatterOptions& o) {
  const char up = asciiUpper(letter);
  if ((up == 'G' || up == 'M') && o.gmPadding != GmPadding::Off) {
    if (number.find('.') != std::string_view::npos) {
      out += number;
      return;
    }
    const double v = wordValue(number);
    if (!std::isfinite(v)) {
      out += number;
      return;
    }
    if (o.gmPadding == GmPadding::Pad && v >= 0 && v < 10) out += '0';
    out += jsNumberToString(v);
    return;
  }
  if (o.decimalPlaces <= 0 || !isDecimalLetter(up)) {
    out += number;
    return;
  }
  const int places = o.decimalPlaces > 4 ? 4 : o.decimalPlaces;
  char buf[24];
  std::string fixed;
  std::string_view s;
  if (const std::size_t n = shortFixed(number, places, buf)) {
    s = std::string_view(buf, n);
  } else {
    const double v = wordValue(number);
    if (!std::isfinite(v)) {
      out += number;
      return;
    }
    fixed = jsToFixed(v, places);
    s = fixed;
  }
  if (o.leadingZero) {
    const std::size_t digits0 = (s[0] == '-') ? 1 : 0;
    const std::size_t point = s.find('.');
    if (point != std::string_view::npos && point - digits0 == 1) {
      out += s.substr(0, digits0);
      out += '0';
      out += s.substr(digits0);
      return;
    }
  }
  out += s;
}

// formatCodeSegment appended to `out`, with the word list reused.
void appendCodeSegment(std::string& out, std::string_view seg, const FormatterOptions& o, std::vector<Word>& words) {
  findWords(seg, words);
  if (words.empty()) {
    out += seg;
    return;
  }
  const std::size_t begin = out.size();
  std::size_t at = 0;
  for (const Word& w : words) {
    const std::string_view before = seg.substr(at, w.start - at);
    if (!o.wordSpacing) {
      out += before;
    } else if (gcode::isBlankLine(before)) {
      if (out.size() > begin) out += ' ';
    } else {
      out += before;
    }
    out += seg.substr(w.start, w.letter - w.start);
    out += o.uppercaseAddresses ? asciiUpper(seg[w.letter]) : seg[w.letter];
    appendWordNumber(out, seg.substr(w.letter + 1, w.end - w.letter - 1), seg[w.letter], o);
    at = w.end;
  }
  out += seg.substr(at);
}

}  // namespace

std::string formatWordNumber(std::string_view number, char letter, const FormatterOptions& o) {
  std::string out;
  appendWordNumber(out, number, letter, o);
  return out;
}

std::string formatCodeSegment(std::string_view seg, const FormatterOptions& o) {
  std::string out;
  out.reserve(seg.size() + 16);
  std::vector<Word> words;
  appendCodeSegment(out, seg, o, words);
  return out;
}

std::string formatProgram(std::string_view text, const FormatterOptions& o) {
  std::string lf;
  text = editorLineEnds(text, lf);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool first = true;
  // Reused from line to line, so a long program needs no allocation a line.
  std::vector<Segment> segs;
  std::vector<Word> words;
  std::string code;
  forEachLine(text, [&](std::string_view line, std::size_t index) {
    const bool sel = selected(o.selectionOnly, o.selectedLines, static_cast<int>(index) + 1);
    const bool blank = gcode::isBlankLine(line);
    if (sel && blank && o.removeBlankLines) return;
    if (!first) out += '\n';
    first = false;
    if (!sel || blank || gcode::isProgramMarkLine(line)) {
      out += line;
      return;
    }
    const std::string_view body = o.trimLines ? jsTrim(line) : line;
    splitCommentSegmentsInto(body, segs);
    // Pieces meet with exactly one blank, whatever blanks stood there, so a
    // second run changes nothing.
    bool firstPiece = true;
    auto piece = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
      if (!firstPiece) out += ' ';
      firstPiece = false;
      out += a;
      out += b;
      out += c;
    };
    for (std::size_t k = 0; k < segs.size(); ++k) {
      const Segment& s = segs[k];
      if (s.comment) {
        const std::string_view c = s.text;
        if (o.commentSpacing != CommentSpacing::Off && c.size() >= 2 && c.front() == '(' && c.back() == ')') {
          const std::string_view inner = jsTrim(c.substr(1, c.size() - 2));
          if (o.commentSpacing == CommentSpacing::Spaces) piece("( ", inner, " )");
          else piece("(", inner, ")");
        } else {
          piece(c);
        }
        continue;
      }
      if (segs.size() == 1) {
        if (!firstPiece) out += ' ';
        firstPiece = false;
        appendCodeSegment(out, s.text, o, words);
        continue;
      }
      code.clear();
      appendCodeSegment(code, s.text, o, words);
      std::string_view v = code;
      if (k + 1 < segs.size()) v = trimEndBlanks(v);
      if (k > 0) v = trimStartBlanks(v);
      if (v.empty()) continue;
      piece(v);
    }
  });
  return out;
}

}  // namespace velquor::tools
