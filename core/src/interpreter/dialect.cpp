// Dialect rewrites into the Fanuc-like lathe language: Siemens 840D, Fagor,
// Okuma, Mitsubishi and Haas, each line kept in its place.
#include "velquor/interpreter/dialect.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/gcode/scan.h"

namespace velquor::interpreter {

using base::asciiUpper;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::isWordBoundary;
using base::isWordChar;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsParseInt;
using base::jsToFixed;
using base::jsTrim;
using base::jsTrimEnd;
using base::scanDecimal;

namespace {

using gcode::skipBlanks;
using gcode::skipDigits;
using gcode::isBlankChar;

bool eqCI(char a, char b) { return asciiUpper(a) == asciiUpper(b); }

// Case-insensitive literal at position p.
bool litCI(std::string_view s, std::size_t p, std::string_view t) {
  if (p + t.size() > s.size()) return false;
  for (std::size_t k = 0; k < t.size(); ++k)
    if (!eqCI(s[p + k], t[k])) return false;
  return true;
}
bool lit(std::string_view s, std::size_t p, std::string_view t) { return s.substr(p, t.size()) == t; }

bool letterBefore(std::string_view s, std::size_t p) { return p > 0 && isAsciiAlpha(s[p - 1]); }

// Digits and points (at least one character).
std::size_t skipDigitsPoints(std::string_view s, std::size_t p) {
  while (p < s.size() && (isAsciiDigit(s[p]) || s[p] == '.')) ++p;
  return p;
}

// The whole word `w` at p (word boundary on both sides).
bool wordAt(std::string_view s, std::size_t p, std::string_view w, bool caseInsensitive) {
  if (!(caseInsensitive ? litCI(s, p, w) : lit(s, p, w))) return false;
  return isWordBoundary(s, p) && isWordBoundary(s, p + w.size());
}
bool hasWord(std::string_view s, std::string_view w, bool caseInsensitive) {
  for (std::size_t p = 0; p + w.size() <= s.size(); ++p)
    if (wordAt(s, p, w, caseInsensitive)) return true;
  return false;
}

// Global left-to-right replacement: `m` returns the length matched at p (0
// for none) and fills the replacement.
template <class Matcher>
std::string replaceAll(std::string_view s, Matcher m, bool* replaced = nullptr) {
  std::string out;
  out.reserve(s.size());
  std::string rep;
  std::size_t kept = 0;  // the text since the last match goes over as one piece
  for (std::size_t p = 0; p < s.size();) {
    rep.clear();
    std::size_t len = m(s, p, rep);
    if (len > 0) {
      out.append(s.data() + kept, p - kept);
      out += rep;
      p += len;
      kept = p;
      if (replaced) *replaced = true;
    } else {
      ++p;
    }
  }
  out.append(s.data() + kept, s.size() - kept);
  return out;
}

std::string replaceWord(std::string_view s, std::string_view from, std::string_view to, bool caseInsensitive) {
  // Most lines hold none of the words a dialect renames.
  if (!caseInsensitive && !from.empty() && s.find(from) == std::string_view::npos) return std::string(s);
  return replaceAll(s, [&](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
    if (!wordAt(t, p, from, caseInsensitive)) return 0;
    rep = to;
    return from.size();
  });
}

std::string collapseBlanks(std::string_view s) {
  std::string out;
  for (std::size_t p = 0; p < s.size();) {
    if (s[p] == ' ' || s[p] == '\t') {
      std::size_t q = p;
      while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
      out += (q - p >= 2) ? std::string_view(" ") : s.substr(p, 1);
      p = q;
    } else {
      // Up to the next blank as one piece.
      const std::size_t q = s.find_first_of(" \t", p);
      const std::size_t e = q == std::string_view::npos ? s.size() : q;
      out.append(s.data() + p, e - p);
      p = e;
    }
  }
  return out;
}

std::string withoutParens(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t p = 0; p < s.size();) {
    const std::size_t q = s.find_first_of("()", p);
    const std::size_t e = q == std::string_view::npos ? s.size() : q;
    out.append(s.data() + p, e - p);
    p = e + 1;
  }
  return out;
}

template <class Fn>
void eachLine(std::string_view text, std::string& out, Fn fn) {
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    out += fn(line);
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
}

// The letter directly followed by an optional '-' and a number, upper case,
// first occurrence (the compact word reading of the Fagor and Okuma rules).
std::optional<double> compactValue(std::string_view s, char letter) {
  for (std::size_t p = 0; p < s.size(); ++p) {
    if (s[p] != letter) continue;
    if (auto n = scanDecimal(s.substr(p + 1)); n && std::isfinite(n->value)) return n->value;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- Siemens

struct SiemensState {
  double runX = 0;
  double runZ = 0;
  std::unordered_map<std::string, int> tools;
  int nextTool = 1;
};

// IC(...) with anything but ')' inside, at p; returns the length.
std::size_t icGroupAt(std::string_view s, std::size_t p) {
  if (!litCI(s, p, "IC(")) return 0;
  std::size_t close = s.find(')', p + 3);
  return close == std::string_view::npos ? 0 : close + 1 - p;
}

// A signed number of digits and points at p; returns the length.
std::size_t signedNumberAt(std::string_view s, std::size_t p) {
  std::size_t q = p;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
  std::size_t e = skipDigitsPoints(s, q);
  return e > q ? e - p : 0;
}

// A bracketed argument "[...]" at p; returns the length.
std::size_t bracketAt(std::string_view s, std::size_t p) {
  if (p >= s.size() || s[p] != '[') return 0;
  std::size_t close = s.find(']', p + 1);
  return close == std::string_view::npos ? 0 : close + 1 - p;
}

std::string twoDigits(int n) {
  std::string d = jsNumberToString(n);
  return d.size() < 2 ? "0" + d : d;
}

std::string siemensSubstitute(std::string_view line, SiemensState& st) {
  // Substitutions 1 to 7, 9 and 11 all rewrite assignments: a line without
  // "=" (most lines) skips them.
  const bool assigns = line.find('=') != std::string_view::npos;
  std::string s(line);
  bool incremental = false;
  if (assigns) {
    // 1. S<n>=<value> -> S<value>
    s = replaceAll(line, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
      if (!eqCI(t[p], 'S') || letterBefore(t, p)) return 0;
      std::size_t q = skipDigits(t, p + 1);
      if (q == p + 1 || q >= t.size() || t[q] != '=') return 0;
      std::size_t v = q + 1, e = skipDigits(t, v);
      if (e == v) return 0;
      if (e + 1 < t.size() && t[e] == '.' && isAsciiDigit(t[e + 1])) e = skipDigits(t, e + 1);
      rep = "S";
      rep += t.substr(v, e - v);
      return e - p;
    });
    // 2. M<n>=<m> -> M<m>
    s = replaceAll(s, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
      if (!eqCI(t[p], 'M') || letterBefore(t, p)) return 0;
      std::size_t q = skipDigits(t, p + 1);
      if (q == p + 1 || q >= t.size() || t[q] != '=') return 0;
      std::size_t e = skipDigits(t, q + 1);
      if (e == q + 1) return 0;
      rep = "M";
      rep += t.substr(q + 1, e - q - 1);
      return e - p;
    });
    // 3. Fixed-stop, drive and override assignments are not simulated.
    s = replaceAll(s, [](std::string_view t, std::size_t p, std::string&) -> std::size_t {
      auto bracketAssign = [&](std::size_t q, bool blanksFirst) -> std::size_t {
        if (blanksFirst) q = skipBlanks(t, q);
        std::size_t b = bracketAt(t, q);
        if (!b) return 0;
        q += b;
        if (q >= t.size() || t[q] != '=') return 0;
        std::size_t n = signedNumberAt(t, q + 1);
        return n ? q + 1 + n - p : 0;
      };
      for (std::string_view w : {"FXSW", "FXST", "FXS"})
        if (litCI(t, p, w))
          if (std::size_t len = bracketAssign(p + w.size(), true)) return len;
      for (std::string_view w : {"FDA", "ACC"})
        if (litCI(t, p, w))
          if (std::size_t len = bracketAssign(p + w.size(), false)) return len;
      if (litCI(t, p, "OVR=")) {
        std::size_t n = signedNumberAt(t, p + 4);
        if (n) return 4 + n;
      }
      return 0;
    });
    // 4. Axes of other channels and spindles.
    s = replaceAll(s, [](std::string_view t, std::size_t p, std::string&) -> std::size_t {
      char c = asciiUpper(t[p]);
      std::size_t q;
      if ((c == 'X' || c == 'Y' || c == 'Z' || c == 'A' || c == 'B' || c == 'C') && p + 2 < t.size() &&
          t[p + 1] >= '2' && t[p + 1] <= '9' && t[p + 2] == '=') {
        q = p + 3;
      } else if ((c == 'A' || c == 'B') && p + 1 < t.size() && t[p + 1] == '=') {
        q = p + 2;
      } else {
        return 0;
      }
      if (std::size_t ic = icGroupAt(t, q)) return q + ic - p;
      if (std::size_t n = signedNumberAt(t, q)) return q + n - p;
      return 0;
    });
    // 5. F=0.25 -> F0.25
    s = replaceAll(s, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
      if (!eqCI(t[p], 'F') || letterBefore(t, p)) return 0;
      std::size_t q = skipBlanks(t, p + 1);
      if (q >= t.size() || t[q] != '=') return 0;
      q = skipBlanks(t, q + 1);
      if (q >= t.size() || !isAsciiDigit(t[q])) return 0;
      rep = "F";
      return q - p;
    });
    // 6. CR=5 -> R5
    s = replaceAll(s, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
      if (!litCI(t, p, "CR") || letterBefore(t, p)) return 0;
      std::size_t q = skipBlanks(t, p + 2);
      if (q >= t.size() || t[q] != '=') return 0;
      rep = "R";
      return skipBlanks(t, q + 1) - p;
    });
    // 7. Incremental coordinates become absolute ones from the running value.
    s = replaceAll(
        s,
        [&](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
          char c = asciiUpper(t[p]);
          if (c != 'X' && c != 'Z') return 0;
          std::size_t q = skipBlanks(t, p + 1);
          if (q >= t.size() || t[q] != '=') return 0;
          q = skipBlanks(t, q + 1);
          if (!litCI(t, q, "IC")) return 0;
          q = skipBlanks(t, q + 2);
          if (q >= t.size() || t[q] != '(') return 0;
          ++q;
          std::size_t n = signedNumberAt(t, q);
          if (!n || q + n >= t.size() || t[q + n] != ')') return 0;
          // A number without digits ("IC(.)") is no increment.
          double inc = jsParseFloat(t.substr(q, n));
          if (!std::isfinite(inc)) return 0;
          double& run = c == 'X' ? st.runX : st.runZ;
          run += inc;
          rep = t[p];
          rep += jsToFixed(run, 4);
          return q + n + 1 - p;
        },
        &incremental);
  }
  // 8. Otherwise the first absolute X and Z words set the running values.
  if (!incremental) {
    std::string_view t = s;
    std::size_t lead = skipBlanks(t, 0);
    if (lead >= t.size() || t[lead] != ';') {
      for (char axis : {'X', 'Z'}) {
        for (std::size_t p = 0; p < t.size(); ++p) {
          if (t[p] != axis || !isWordBoundary(t, p)) continue;
          std::size_t q = skipBlanks(t, p + 1);
          std::size_t v = q < t.size() && t[q] == '-' ? q + 1 : q;
          std::size_t e = skipDigitsPoints(t, v);
          if (e == v) continue;
          // "X." has no digits: the running value stays as it was.
          double value = jsParseFloat(t.substr(q, e - q));
          if (std::isfinite(value)) (axis == 'X' ? st.runX : st.runZ) = value;
          break;
        }
      }
    }
  }
  // 9. Named tools get numbers in order of first appearance.
  if (assigns) s = replaceAll(s, [&](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
    const auto call = namedToolAt(t, p);
    if (!call) return 0;
    auto [it, added] = st.tools.emplace(asciiUpper(call->name), st.nextTool);
    if (added) ++st.nextTool;
    rep = namedToolCode(it->second);
    return call->length;
  });
  // 10. T<n> D<m> -> T<n>
  s = replaceAll(s, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
    if (!eqCI(t[p], 'T')) return 0;
    std::size_t d = skipDigits(t, p + 1);
    if (d == p + 1) return 0;
    std::size_t q = skipBlanks(t, d);
    if (q == d || q >= t.size() || !eqCI(t[q], 'D')) return 0;
    std::size_t e = skipDigits(t, q + 1);
    if (e == q + 1) return 0;
    rep = "T";
    rep += t.substr(p + 1, d - p - 1);
    return e - p;
  });
  // 11. R parameter assignments are shown elsewhere, not simulated.
  if (assigns) s = replaceAll(s, [](std::string_view t, std::size_t p, std::string&) -> std::size_t {
    if (t[p] != 'R') return 0;
    std::size_t q = skipDigits(t, p + 1);
    if (q == p + 1) return 0;
    q = skipBlanks(t, q);
    if (q >= t.size() || t[q] != '=') return 0;
    ++q;
    while (q < t.size() && t[q] != ',' && !isBlankChar(t[q])) ++q;
    return q - p;
  });
  // 12. A motion word without any coordinate is dropped with its line.
  bool motionWord = hasWord(s, "G0", true) || hasWord(s, "G1", true) || hasWord(s, "G2", true) ||
                    hasWord(s, "G3", true);
  if (motionWord) {
    bool coordinate = false;
    std::string_view t = s;
    for (std::size_t p = 0; p < t.size() && !coordinate; ++p) {
      char c = asciiUpper(t[p]);
      if (c != 'X' && c != 'Z' && c != 'I' && c != 'K') continue;
      std::size_t q = skipBlanks(t, p + 1);
      if (q < t.size() && t[q] == '-') ++q;
      coordinate = q < t.size() && (isAsciiDigit(t[q]) || t[q] == '.');
    }
    if (!coordinate) return "";
  }
  return s;
}

bool startsWithWordCI(std::string_view u, std::string_view w) {
  return litCI(u, 0, w) && isWordBoundary(u, w.size());
}

std::string siemensLine(std::string_view line, SiemensState& st, const DialectOptions& opt) {
  std::string_view r = jsTrim(line);
  std::string upper = asciiUpper(r);
  std::string_view u = upper;
  if (!u.empty() && u[0] == 'N') {
    std::size_t q = skipDigits(u, 1);
    if (q > 1) u = u.substr(skipBlanks(u, q));
  }
  // 1. Program number lines.
  if (r.size() >= 2 && r[0] == '%' && isAsciiDigit(r[1])) return "";
  // 2. Synchronisation and channel control stay visible as comments.
  for (std::string_view p : {"SETMS(", "SETM(", "SETM ", "WAITMC(", "WAITM(", "WAITM ", "CLEARM(", "CLEARM ",
                             "WAITE(", "INIT(", "START("})
    if (lit(u, 0, p)) return "; " + std::string(r);
  if (u == "M17" || u == "RET") return "; " + std::string(r);
  // 3. Declarations.
  if (litCI(r, 0, "DEF") && r.size() > 3 && isBlankChar(r[3])) return "";
  // 4. Flow statements and labels, followed only with jumps enabled.
  bool flow = false;
  for (std::string_view p : {"GOTOF", "GOTOB", "IF"})
    if (litCI(r, 0, p) && r.size() > p.size() && isBlankChar(r[p.size()])) flow = true;
  if (!flow) {
    std::size_t q = 0;
    while (q < r.size() && isWordChar(r[q])) ++q;
    if (q > 0 && q < r.size() && r[q] == ':' && skipBlanks(r, q + 1) == r.size()) flow = true;
  }
  if (flow) return opt.enableGoto ? std::string(r) : "";
  // 5. Subprogram calls and measuring cycles.
  if (r.size() >= 4 && eqCI(r[0], 'L') && r[1] == '9' && r[2] >= '5' && r[2] <= '9' && isBlankChar(r[3])) return "";
  if (litCI(r, 0, "CYCLE")) {
    std::size_t q = skipDigits(r, 5);
    if (q > 5) {
      q = skipBlanks(r, q);
      if (q < r.size() && r[q] == '(') return "";
    }
  }
  // 6. Spindle speed limit.
  if (lit(u, 0, "LIMS")) {
    std::size_t q = skipBlanks(u, 4);
    if (q < u.size() && u[q] == '=') {
      q = skipBlanks(u, q + 1);
      std::size_t e = skipDigitsPoints(u, q);
      if (e > q) return "G50 S" + std::string(u.substr(q, e - q));
    }
  }
  // 7. Control settings with no effect on the path.
  for (std::string_view w : {"STOPRE", "WAITS", "FFWON", "FFWOF", "BRISK", "SOFT", "FNORM", "FLIN", "FCUB", "FPOS",
                             "SKOC", "PENTA"})
    if (startsWithWordCI(u, w)) return "";
  if (lit(u, 0, "SPOS")) {
    std::size_t q = skipBlanks(u, 4);
    if (q < u.size() && u[q] == '=') return "";
  }
  if (lit(u, 0, "FGROUP")) {
    std::size_t q = skipBlanks(u, 6);
    if (q < u.size() && u[q] == '(') return "";
  }
  // 8. Word substitutions.
  return siemensSubstitute(line, st);
}

// -------------------------------------------------------------- Mitsubishi

bool hasAxisDigit(std::string_view s, std::string_view letters, bool caseInsensitive = false) {
  for (std::size_t p = 0; p < s.size(); ++p) {
    char c = caseInsensitive ? asciiUpper(s[p]) : s[p];
    if (letters.find(c) == std::string_view::npos) continue;
    std::size_t q = p + 1;
    if (q < s.size() && s[q] == '-') ++q;
    if (q < s.size() && isAsciiDigit(s[q])) return true;
  }
  return false;
}

// G92 with an S value and no axis value: the spindle clamp where G92 is one.
bool g92ClampLine(std::string_view line) {
  if (!hasWord(line, "G92", false)) return false;
  bool speed = false;
  for (std::size_t p = 0; p + 1 < line.size(); ++p)
    if (line[p] == 'S' && isAsciiDigit(line[p + 1])) speed = true;
  return speed && !hasAxisDigit(line, "XZUW");
}

std::string mitsubishiLine(std::string_view line, int list) {
  if (list == 2) {
    std::string s = replaceWord(line, "G98", "G94", false);
    s = replaceWord(s, "G99", "G95", false);
    return replaceWord(s, "G32", "G33", false);
  }
  if (g92ClampLine(line)) return replaceWord(line, "G92", "G50", false);
  return std::string(line);
}

std::string haasLine(std::string_view line) {
  std::string s = replaceWord(line, "M143", "M3", false);
  s = replaceWord(s, "M144", "M4", false);
  return replaceWord(s, "M145", "M5", false);
}

// ------------------------------------------------------------------ Fagor

std::string fagorLine(std::string_view line) {
  std::string s;
  std::size_t lead = skipBlanks(line, 0);
  if (lead + 1 < line.size() && line[lead] == '%' && !isBlankChar(line[lead + 1])) {
    std::string_view t = jsTrim(line);
    s = "(" + withoutParens(t.substr(1)) + ")";
  } else if (std::size_t semi = line.find(';'); semi != std::string_view::npos) {
    s = std::string(jsTrimEnd(line.substr(0, semi)));
    std::string comment = withoutParens(jsTrim(line.substr(semi + 1)));
    if (!comment.empty()) {
      if (!jsTrim(s).empty()) s += ' ';
      s += "(" + comment + ")";
    }
  } else {
    s = std::string(line);
  }
  // Inch and metric selection is not simulated.
  s = replaceWord(s, "G70", "", true);
  s = replaceWord(s, "G71", "", true);
  s = std::string(jsTrimEnd(collapseBlanks(s)));
  // A feed from a parameter becomes a feed from a macro variable.
  s = replaceAll(s, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
    if (!litCI(t, p, "FP")) return 0;
    std::size_t e = skipDigits(t, p + 2);
    if (e == p + 2) return 0;
    rep = "F#";
    rep += t.substr(p + 2, e - p - 2);
    return e - p;
  });
  // Fagor's deep-hole drilling: I is the depth below Z, B the peck (0: tap).
  if (hasWord(s, "G83", true)) {
    if (auto i = compactValue(s, 'I')) {
      auto x = compactValue(s, 'X'), z = compactValue(s, 'Z'), b = compactValue(s, 'B'), d = compactValue(s, 'D');
      double depth = z ? *z - *i : -*i;
      std::string out;
      if (x) out += "X" + jsNumberToString(*x) + " ";
      if (b && *b == 0) {
        out += "G84 Z" + jsNumberToString(depth);
        if (d) out += " R" + jsNumberToString(*d);
      } else {
        out += "G83 Z" + jsNumberToString(depth);
        if (b) out += " Q" + jsNumberToString(std::fabs(*b));
        if (d) out += " R" + jsNumberToString(*d);
      }
      return out;
    }
  }
  // Fagor limits the spindle speed with G92 S.
  if (g92ClampLine(s)) return replaceWord(s, "G92", "G50", false);
  return s;
}

// ------------------------------------------------------------------ Okuma

std::size_t natAt(std::string_view s, std::size_t p) {
  if (!litCI(s, p, "NAT")) return 0;
  std::size_t e = skipDigits(s, p + 3);
  return e > p + 3 ? e - p : 0;
}

std::string okumaLine(std::string_view line) {
  // Okuma numbers the offset first: T010203 is tool 02, offset 01.
  std::string s = replaceAll(line, [](std::string_view t, std::size_t p, std::string& rep) -> std::size_t {
    if (!eqCI(t[p], 'T') || !isWordBoundary(t, p)) return 0;
    std::size_t e = skipDigits(t, p + 1);
    if (e - p - 1 != 6 || !isWordBoundary(t, e)) return 0;
    rep = "T";
    rep += t.substr(p + 3, 2);
    rep += t.substr(p + 1, 2);
    return 7;
  });
  if (hasWord(s, "G71", true) && hasAxisDigit(s, "XZ", true)) {
    std::string out = "G92";
    if (auto x = compactValue(s, 'X')) out += " X" + jsNumberToString(*x);
    if (auto z = compactValue(s, 'Z')) out += " Z" + jsNumberToString(*z);
    if (auto f = compactValue(s, 'F')) out += " F" + jsNumberToString(*f);
    return out;
  }
  bool nat = false;
  for (std::size_t p = 0; p < s.size() && !nat; ++p) nat = natAt(s, p) > 0;
  if (!nat) return s;
  if (hasWord(s, "G85", true)) {
    std::string out = "(OKUMA LAP ROUGH)";
    if (auto f = compactValue(s, 'F')) out += " F" + jsNumberToString(*f);
    return out;
  }
  std::string t = replaceAll(s, [](std::string_view v, std::size_t p, std::string&) { return natAt(v, p); });
  t = replaceWord(t, "G81", "", true);
  t = replaceWord(t, "G82", "", true);
  t = std::string(jsTrim(collapseBlanks(t)));
  return t.empty() ? "(OKUMA LAP CONTOUR)" : t;
}

}  // namespace

std::optional<NamedToolCall> namedToolAt(std::string_view t, std::size_t p) {
  if (p >= t.size() || !eqCI(t[p], 'T') || letterBefore(t, p)) return std::nullopt;
  std::size_t q = skipBlanks(t, p + 1);
  if (q >= t.size() || t[q] != '=') return std::nullopt;
  q = skipBlanks(t, q + 1);
  if (q >= t.size() || t[q] != '"') return std::nullopt;
  const std::size_t close = t.find('"', q + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return NamedToolCall{t.substr(q + 1, close - q - 1), close + 1 - p};
}

bool isG92SpindleClamp(std::string_view line, std::string_view dialect, const DialectOptions& options) {
  const bool g92Clamp = (dialect == "mitsubishi" && options.mitsubishiGCodeList != 2) || dialect == "fagor";
  return g92Clamp && g92ClampLine(line);
}

std::string namedToolCode(int number) {
  const std::string nn = twoDigits(number);
  return "T" + nn + nn;
}

namespace {

enum class DialectKind { Unchanged, Siemens, Mitsubishi, Haas, Fagor, Okuma };

DialectKind dialectKind(std::string_view dialect) {
  if (dialect == "siemens" || dialect == "siemens840d") return DialectKind::Siemens;
  if (dialect == "mitsubishi") return DialectKind::Mitsubishi;
  if (dialect == "haas") return DialectKind::Haas;
  if (dialect == "fagor") return DialectKind::Fagor;
  if (dialect == "okuma") return DialectKind::Okuma;
  return DialectKind::Unchanged;
}

}  // namespace

struct DialectRewriter::State {
  DialectKind kind = DialectKind::Unchanged;
  DialectOptions options;
  SiemensState siemens;
  bool first = true;
};

DialectRewriter::DialectRewriter(std::string_view dialect, const DialectOptions& options)
    : s_(std::make_unique<State>()) {
  s_->kind = dialectKind(dialect);
  s_->options = options;
}
DialectRewriter::~DialectRewriter() = default;

bool DialectRewriter::rewrites() const { return s_->kind != DialectKind::Unchanged; }

void DialectRewriter::add(std::string_view text, std::string& out) {
  State& st = *s_;
  if (!st.first) out += '\n';
  st.first = false;
  switch (st.kind) {
    case DialectKind::Siemens:
      eachLine(text, out, [&](std::string_view l) { return siemensLine(l, st.siemens, st.options); });
      break;
    case DialectKind::Mitsubishi:
      eachLine(text, out, [&](std::string_view l) { return mitsubishiLine(l, st.options.mitsubishiGCodeList); });
      break;
    case DialectKind::Haas: eachLine(text, out, haasLine); break;
    case DialectKind::Fagor: eachLine(text, out, fagorLine); break;
    case DialectKind::Okuma: eachLine(text, out, okumaLine); break;
    case DialectKind::Unchanged: out.append(text); break;
  }
}

std::string normalizeDialect(std::string_view text, std::string_view dialect, const DialectOptions& options) {
  DialectRewriter r(dialect, options);
  if (!r.rewrites()) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  r.add(text, out);
  return out;
}

std::map<double, double> parseRParameters(std::string_view text) {
  std::map<double, double> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = jsTrim(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    std::size_t p = 0;
    if (p < line.size() && eqCI(line[p], 'N')) {
      std::size_t q = skipDigits(line, 1);
      if (q > 1) p = skipBlanks(line, q);
    }
    if (p < line.size() && eqCI(line[p], 'R')) {
      std::size_t d = skipDigits(line, p + 1);
      if (d > p + 1) {
        std::size_t q = skipBlanks(line, d);
        if (q < line.size() && line[q] == '=') {
          q = skipBlanks(line, q + 1);
          std::size_t n = signedNumberAt(line, q);
          double key = jsParseInt(line.substr(p + 1, d - p - 1));
          double value = n ? jsParseFloat(line.substr(q, n)) : NAN;
          if (n && !std::isnan(key) && !std::isnan(value)) out[key] = value;
        }
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace velquor::interpreter
