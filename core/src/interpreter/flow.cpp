// Program flow: label lines, variable assignments and the three jump forms.
#include "interpreter/flow.h"

#include "velquor/base/jsnum.h"
#include "velquor/gcode/scan.h"

namespace velquor::interpreter::detail {

using base::asciiUpper;
using base::isAsciiDigit;
using base::isWordChar;
using base::jsNumber;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsParseInt;
using base::jsTrim;

namespace {

using gcode::isBlankChar;

// A tiny cursor over a line for the fixed statement forms.
struct Cursor {
  std::string_view s;
  std::size_t p = 0;
  bool end() const { return p >= s.size(); }
  void blanks() {
    while (p < s.size() && isBlankChar(s[p])) ++p;
  }
  // True only when at least one blank was skipped, which is how a caller demands a gap rather than
  // merely allowing one.
  bool blanks1() {
    std::size_t q = p;
    blanks();
    return p > q;
  }
  // Moves the cursor only on a match, so alternatives can be tried one after another from the same
  // place. At the end of the line substr gives an empty view and the test fails; p must not pass
  // s.size(), where substr throws.
  bool lit(std::string_view t) {
    if (s.substr(p, t.size()) != t) return false;
    p += t.size();
    return true;
  }
  std::string_view digits() {
    std::size_t q = p;
    while (p < s.size() && isAsciiDigit(s[p])) ++p;
    return s.substr(q, p - q);
  }
  std::string_view word() {
    std::size_t q = p;
    while (p < s.size() && isWordChar(s[p])) ++p;
    return s.substr(q, p - q);
  }
};

// The longest decimal number at the start after blanks: optional sign,
// digits, optional fraction, optional exponent.
std::optional<double> leadingNumber(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size() && isBlankChar(s[p])) ++p;
  std::size_t start = p;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  std::size_t d = p;
  while (p < s.size() && isAsciiDigit(s[p])) ++p;
  // A sign alone or a fraction without a leading digit, such as ".5", is no number here.
  if (p == d) return std::nullopt;
  // The dot is taken only with a digit behind it: "12.X" reads as 12.
  if (p + 1 < s.size() && s[p] == '.' && isAsciiDigit(s[p + 1])) {
    p += 2;
    while (p < s.size() && isAsciiDigit(s[p])) ++p;
  }
  if (p < s.size() && (s[p] == 'E' || s[p] == 'e')) {
    std::size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    std::size_t e = q;
    while (q < s.size() && isAsciiDigit(s[q])) ++q;
    // The exponent counts only if it has digits: "3E+" reads as 3, "1E3" as 1000.
    if (q > e) p = q;
  }
  return jsNumber(s.substr(start, p - start));
}

}  // namespace

// The whole line must be the label, so "A1 :" gives "A1" but "A1: G0" gives nothing. The returned
// view points into the argument's text.
std::optional<std::string_view> labelOf(std::string_view trimmed) {
  Cursor c{trimmed};
  std::string_view w = c.word();
  if (w.empty()) return std::nullopt;
  c.blanks();
  if (!c.lit(":")) return std::nullopt;
  c.blanks();
  if (!c.end()) return std::nullopt;
  return w;
}

ProgramFlow::ProgramFlow(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Keys are upper case because statement() looks them up with words from an upper-case line.
    // When a label occurs twice, the later line replaces the earlier one.
    if (auto w = labelOf(jsTrim(lines[i]))) labels_[asciiUpper(*w)] = static_cast<int>(i);
  }
}

std::optional<int> ProgramFlow::labelLine(std::string_view word) const {
  auto it = labels_.find(std::string(word));
  if (it == labels_.end()) return std::nullopt;
  return it->second;
}

// A variable that was not assigned reads as 0 and is not added to the map.
double ProgramFlow::variable(double n) const {
  auto it = vars_.find(n);
  return it == vars_.end() ? 0 : it->second;
}

ProgramFlow::Result ProgramFlow::statement(std::string_view cleaned, const BlockMap& blocks) {
  auto jumpTo = [](std::optional<int> line) {
    return line ? Result{Kind::Jump, *line} : Result{Kind::Done, 0};
  };
  // Tested before the other forms, so "GOTO5:" counts as a label and does not jump.
  if (labelOf(cleaned)) return {Kind::Done, 0};

  Cursor c{cleaned};
  if (c.lit("#")) {
    std::string_view n = c.digits();
    c.blanks();
    if (!n.empty() && c.lit("=")) {
      c.blanks();
      // Every #m on the right side reads the variable's current value.
      std::string rhs;
      // Values are put in as text before the number is read: with #2 at 3, "-#2" becomes "-3". The
      // store comes after the loop, so a variable may appear on its own right side.
      std::string_view r = cleaned.substr(c.p);
      for (std::size_t i = 0; i < r.size();) {
        if (r[i] == '#' && i + 1 < r.size() && isAsciiDigit(r[i + 1])) {
          std::size_t j = i + 1;
          while (j < r.size() && isAsciiDigit(r[j])) ++j;
          rhs += jsNumberToString(variable(jsParseInt(r.substr(i + 1, j - i - 1))));
          i = j;
        } else {
          rhs += r[i++];
        }
      }
      // Without a leading number the variable keeps its old value, yet the line still counts as
      // handled. The key is numeric, so #01 and #1 are the same variable.
      if (auto v = leadingNumber(rhs)) vars_[jsParseInt(n)] = *v;
      return {Kind::Done, 0};
    }
    return {};
  }

  c.p = 0;
  if (c.lit("GOTO")) {
    std::size_t afterGoto = c.p;
    c.blanks();
    std::string_view n = c.digits();
    c.blanks();
    if (!n.empty() && c.end()) return jumpTo(blocks.lineOf(jsParseInt(n)));
    // Back to just after GOTO, since the blanks were skipped for the number form: the F or B must
    // follow directly, as in "GOTOF END".
    c.p = afterGoto;
    if (c.lit("F") || c.lit("B")) {
      if (c.blanks1()) {
        std::string_view w = c.word();
        c.blanks();
        if (!w.empty() && c.end()) return jumpTo(labelLine(w));
      }
    }
    return {};
  }

  c.p = 0;
  if (c.lit("IF")) {
    c.blanks();
    if (!c.lit("[")) return {};
    c.blanks();
    if (!c.lit("#")) return {};
    std::string_view var = c.digits();
    if (var.empty()) return {};
    c.blanks();
    // The order must match the case numbers of the switch below.
    static constexpr std::string_view ops[] = {"EQ", "NE", "GT", "GE", "LT", "LE"};
    int op = -1;
    for (int k = 0; k < 6; ++k) {
      if (c.lit(ops[k])) {
        op = k;
        break;
      }
    }
    if (op < 0) return {};
    c.blanks();
    std::size_t ls = c.p;
    if (c.p < cleaned.size() && cleaned[c.p] == '-') ++c.p;
    std::size_t ds = c.p;
    while (c.p < cleaned.size() && (isAsciiDigit(cleaned[c.p]) || cleaned[c.p] == '.')) ++c.p;
    // Compared with the position after the sign, so a lone "-" is refused.
    if (c.p == ds) return {};
    double literal = jsParseFloat(cleaned.substr(ls, c.p - ls));
    c.blanks();
    if (!c.lit("]")) return {};
    c.blanks();
    if (!c.lit("GOTO")) return {};
    bool toLabel = false;
    std::size_t beforeDir = c.p;
    // The direction letter is taken when the rest still forms a word;
    // otherwise the letter belongs to the target word.
    for (int attempt = 0; attempt < 2; ++attempt) {
      c.p = beforeDir;
      toLabel = false;
      if (attempt == 0) {
        if (!(c.lit("F") || c.lit("B"))) continue;
        toLabel = true;
      }
      c.blanks();
      std::string_view w = c.word();
      // In "GOTOF END" the first attempt takes F and leaves END as a label; "GOTO 100" has no
      // direction letter, so the second attempt reads 100 as a block number.
      if (w.empty() || !c.end()) continue;
      double v = variable(jsParseInt(var));
      bool holds = false;
      switch (op) {
        case 0: holds = v == literal; break;
        case 1: holds = v != literal; break;
        case 2: holds = v > literal; break;
        case 3: holds = v >= literal; break;
        case 4: holds = v < literal; break;
        default: holds = v <= literal; break;
      }
      // Reached only once the whole line has parsed, so a malformed IF gives None whatever the
      // variable holds.
      if (!holds) return {Kind::Done, 0};
      if (toLabel) return jumpTo(labelLine(w));
      return jumpTo(blocks.lineOf(jsParseInt(w)));
    }
    return {};
  }
  return {};
}

}  // namespace velquor::interpreter::detail
