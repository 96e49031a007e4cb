// Macro variables: extraction of what a program assigns and uses, the
// conditional assignments, the channel value maps and the substitution of
// known values into a copy of the program.
#include "velquor/macro/macro.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "velquor/base/jsnum.h"
#include "velquor/gcode/scan.h"

namespace velquor::macro {

using base::Json;
using base::isAsciiDigit;
using base::isWordChar;
using base::jsNumber;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsParseInt;
using base::jsToFixed;
using base::jsTrim;

namespace {

// Only a capital O counts. Callers pass the first character of a trimmed line and check first that
// the line is not empty.
bool skippedLineStart(char c) { return c == '%' || c == 'O'; }

// A numeric literal "-?[0-9.]+" at i; returns its end (i when none).
std::size_t literalEnd(std::string_view s, std::size_t i) {
  // Points are not counted: "1.2.3" is one literal, and "." alone has an end past i yet parses to
  // no number, so callers must test the value for NaN. A lone "-" is no literal, and a leading "+"
  // is not accepted.
  std::size_t j = i;
  if (j < s.size() && s[j] == '-') ++j;
  const std::size_t body = j;
  while (j < s.size() && (isAsciiDigit(s[j]) || s[j] == '.')) ++j;
  return j > body ? j : i;
}

// "#<digits>\s*=" at i; returns the position after "=".
std::optional<std::size_t> assignmentHead(std::string_view s, std::size_t i, std::size_t* digitsEnd = nullptr) {
  // Blanks may stand before "=" but not between "#" and its digits. digitsEnd is written only on a
  // match.
  if (i >= s.size() || s[i] != '#') return std::nullopt;
  const std::size_t d = gcode::skipDigits(s, i + 1);
  if (d == i + 1) return std::nullopt;
  const std::size_t eq = gcode::skipSpace(s, d);
  if (eq >= s.size() || s[eq] != '=') return std::nullopt;
  if (digitsEnd) *digitsEnd = d;
  return eq + 1;
}

// A literal ends its statement when nothing but blanks or the next
// assignment follows: in "#1 = 5 + #2" the 5 is only the start of an
// expression, not the value.
bool endsStatement(std::string_view s, std::size_t litEnd) {
  // In "#1=5 #2=7" the 5 ends its statement because another assignment head follows it.
  const std::size_t j = gcode::skipSpace(s, litEnd);
  return j == s.size() || assignmentHead(s, j).has_value();
}

// "THEN" as a word right before position i (blanks allowed between).
bool precededByThen(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && gcode::spaceLength(s, j - 1) == 1) --j;  // ASCII blanks suffice before "#"
  if (j < 4 || !gcode::matchWordAt(s, j - 4, "THEN")) return false;
  // The index j - 5 exists only when j is above 4. The test keeps a longer word that merely ends
  // in THEN from counting.
  return j == 4 || !isWordChar(s[j - 5]);
}

struct Assignment {
  MacroVarNumber number;
  double value;
  // Such an assignment depends on its condition, so MacroExtractor leaves it out of both its maps.
  bool afterThen;
};

// Every "#n = literal" of a statement whose literal parses and ends it.
template <typename Fn>
void forEachAssignment(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t digitsEnd = 0;
    auto head = s[i] == '#' ? assignmentHead(s, i, &digitsEnd) : std::nullopt;
    if (!head) {
      ++i;
      continue;
    }
    const std::size_t lit = gcode::skipSpace(s, *head);
    const std::size_t end = literalEnd(s, lit);
    // The right side starts with something other than a number. Stepping by one character, rather
    // than past the head, keeps any later "#n=" of the line within reach.
    if (end == lit) {
      ++i;
      continue;
    }
    const double value = jsParseFloat(s.substr(lit, end - lit));
    if (!std::isnan(value) && endsStatement(s, end)) {
      // The digits are read as a decimal number, so "#0101" and "#101" name the same variable.
      fn(Assignment{jsParseInt(s.substr(i + 1, digitsEnd - i - 1), 10), value, precededByThen(s, i)});
    }
    // The scan resumes after the literal whether or not it was reported: "#1=5 #2=7" gives 1 with
    // 5, then 2 with 7.
    i = end;
  }
}

// Every "#<digits>" of the text: calls fn(start, end, number).
template <typename Fn>
void forEachVariable(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '#') {
      const std::size_t d = gcode::skipDigits(s, i + 1);
      // A "#" without a digit right behind it is no variable; the scan passes over it.
      if (d > i + 1) {
        fn(i, d, jsParseInt(s.substr(i + 1, d - i - 1), 10));
        i = d;
        continue;
      }
    }
    ++i;
  }
}

// Contents of each "(...)" group of a line.
template <typename Fn>
void forEachComment(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '(') {
      // Groups do not nest: "(a (b) c)" yields "a (b", and the text after the first ")" is scanned
      // as if outside.
      const std::size_t close = s.find(')', i + 1);
      // No later "(" closes either: stop rather than search again for each.
      if (close == std::string_view::npos) return;
      fn(s.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    ++i;
  }
}

// Groups are removed before the cut, so a semicolon inside a comment does not end the line: "#1=5
// (a;b) #2=3" keeps both assignments. The result is an owned string, and views into it last only
// as long as the caller keeps it.
std::string codePart(std::string_view trimmedLine) {
  return std::string(jsTrim(gcode::cutAtSemicolon(gcode::stripParenGroups(trimmedLine))));
}

// ---- conditional assignments -------------------------------------------

struct Conditional {
  MacroVarNumber var;
  std::string_view op;
  double compared;
  MacroVarNumber target;
  double value;
};

// "IF\s*[\s*#a\s*OP\s*lit\s*]\s*THEN\s*#b\s*=\s*lit" at i (case-insensitive).
// `end` receives the match's end. Literals that do not parse make no match
// of use: the caller skips it.
std::optional<Conditional> matchConditional(std::string_view s, std::size_t i, std::size_t& end,
                                            bool& parsed) {
  static constexpr std::string_view kOps[] = {"EQ", "NE", "GT", "GE", "LT", "LE"};
  if (!gcode::matchWordAt(s, i, "IF")) return std::nullopt;
  std::size_t p = gcode::skipSpace(s, i + 2);
  if (p >= s.size() || s[p] != '[') return std::nullopt;
  p = gcode::skipSpace(s, p + 1);
  if (p >= s.size() || s[p] != '#') return std::nullopt;
  const std::size_t vEnd = gcode::skipDigits(s, p + 1);
  if (vEnd == p + 1) return std::nullopt;
  const std::string_view varDigits = s.substr(p + 1, vEnd - p - 1);
  p = gcode::skipSpace(s, vEnd);
  std::string_view op;
  for (auto o : kOps) {
    // Taking the name from kOps and not from s gives holds() one spelling to compare, and a view
    // that stays valid after the line's text is gone.
    if (gcode::matchWordAt(s, p, o)) op = o;
  }
  if (op.empty()) return std::nullopt;
  p = gcode::skipSpace(s, p + 2);
  const std::size_t cEnd = literalEnd(s, p);
  if (cEnd == p) return std::nullopt;
  const std::string_view compared = s.substr(p, cEnd - p);
  p = gcode::skipSpace(s, cEnd);
  if (p >= s.size() || s[p] != ']') return std::nullopt;
  p = gcode::skipSpace(s, p + 1);
  if (!gcode::matchWordAt(s, p, "THEN")) return std::nullopt;
  p = gcode::skipSpace(s, p + 4);
  std::size_t tDigitsEnd = 0;
  auto head = assignmentHead(s, p, &tDigitsEnd);
  if (!head) return std::nullopt;
  const std::string_view targetDigits = s.substr(p + 1, tDigitsEnd - p - 1);
  const std::size_t lit = gcode::skipSpace(s, *head);
  const std::size_t litEnd = literalEnd(s, lit);
  if (litEnd == lit) return std::nullopt;
  // Set only once the whole pattern has matched. The caller moves on by one character after a
  // failure and jumps to this position after a match, even an unparsed one.
  end = litEnd;
  Conditional c{jsParseInt(varDigits, 10), op, jsParseFloat(compared), jsParseInt(targetDigits, 10),
                jsParseFloat(s.substr(lit, litEnd - lit))};
  // A literal such as "." or "-." reads as no number: such a line sets
  // nothing, rather than writing "NaN" into the program.
  parsed = !std::isnan(c.compared) && !std::isnan(c.value) && endsStatement(s, litEnd);
  return c;
}

// Values are compared exactly, without a tolerance. op must be one of the six names in
// matchConditional, since whatever is left over is treated as LE.
bool holds(std::string_view op, double a, double b) {
  if (op == "EQ") return a == b;
  if (op == "NE") return a != b;
  if (op == "GT") return a > b;
  if (op == "GE") return a >= b;
  if (op == "LT") return a < b;
  return a <= b;  // LE
}

// ---- bracket expressions ----------------------------------------------

// expression = term {("+"|"-") term}; term = factor {("*"|"/") factor};
// factor = "(" expression [")"] | [sign] digits-and-points. Reading stops at
// the first character that does not continue the expression.
class Evaluator {
 public:
  // Keeps a view, so the text must outlive the evaluator.
  explicit Evaluator(std::string_view s) : s_(s) {}
  // There is no error flag: a part that cannot be read becomes NaN, which carries through the
  // arithmetic to the result, where the caller tests for it.
  double run() { return expression(0); }

 private:
  // Brackets nest parentheses only as deep as a person writes them; a line
  // of thousands of "(" must not exhaust the stack.
  static constexpr int kMaxDepth = 200;

  void blanks() { pos_ = gcode::skipSpace(s_, pos_); }

  // Each operand is a whole term, so "2+3*4" adds 2 and 12. The loop works from left to right:
  // "10-4-3" is 6-3, thus 3.
  double expression(int depth) {
    double v = term(depth);
    while (true) {
      blanks();
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
        const char op = s_[pos_++];
        const double r = term(depth);
        v = op == '+' ? v + r : v - r;
      } else {
        return v;
      }
    }
  }

  // Also left to right: "8/2*4" is 4*4, thus 16. Division by zero is not tested here; it gives
  // infinity or NaN, which substituteBracket rejects.
  double term(int depth) {
    double v = factor(depth);
    while (true) {
      blanks();
      if (pos_ < s_.size() && (s_[pos_] == '*' || s_[pos_] == '/')) {
        const char op = s_[pos_++];
        const double r = factor(depth);
        v = op == '*' ? v * r : v / r;
      } else {
        return v;
      }
    }
  }

  double factor(int depth) {
    blanks();
    if (pos_ < s_.size() && s_[pos_] == '(') {
      // depth grows only with open parentheses, the one place where the parser recurses. Past the
      // limit the result is NaN, so the bracket stays as written.
      if (depth >= kMaxDepth) return std::nan("");
      ++pos_;
      const double v = expression(depth + 1);
      blanks();
      // The closing parenthesis may be missing: "(2+3" still gives 5.
      if (pos_ < s_.size() && s_[pos_] == ')') ++pos_;
      return v;
    }
    const std::size_t start = pos_;
    // The sign belongs to the number, which lets a negative value be put in after an operator:
    // "10-#1" with #1 at -5 becomes "10--5" and gives 15.
    if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
    bool digit = false;
    while (pos_ < s_.size() && (isAsciiDigit(s_[pos_]) || s_[pos_] == '.')) {
      digit = digit || isAsciiDigit(s_[pos_]);
      ++pos_;
    }
    // Also reached at the end of the text, so "5+" gives NaN and not 5.
    if (!digit) return std::nan("");
    return jsParseFloat(s_.substr(start, pos_ - start));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Letters are refused, so a function name, or a number whose text has an exponent, keeps the
// bracket as written. Without this check the evaluator would stop at the letter and return the
// part before it.
bool arithmeticOnly(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (isAsciiDigit(c) || c == '+' || c == '-' || c == '*' || c == '/' || c == '.' || c == '(' || c == ')') {
      ++i;
      continue;
    }
    const std::size_t n = gcode::spaceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// 2.5 becomes "2.5000".
std::string formatValue(double v) { return jsToFixed(v, 4); }

// One "[...]" group: its variables replaced (0 when unknown), evaluated, and
// written with 4 decimals; the original text when it does not evaluate.
std::string substituteBracket(std::string_view inner, const MacroValueMap& values, std::string_view original) {
  // With #1 at 10 and #2 unknown, "#1+#2" becomes "10+0" and the whole group, brackets included,
  // is replaced by "10.0000". Values go in unrounded; only the result is cut to 4 decimals.
  std::string expr;
  std::size_t last = 0;
  forEachVariable(inner, [&](std::size_t start, std::size_t end, MacroVarNumber n) {
    expr.append(inner.substr(last, start - last));
    auto it = values.find(n);
    expr += it == values.end() ? "0" : jsNumberToString(it->second);
    last = end;
  });
  expr.append(inner.substr(last));
  if (!arithmeticOnly(expr)) return std::string(original);
  const double v = Evaluator(expr).run();
  // NaN comes from a malformed expression, infinity from a division by zero. Neither may reach the
  // program text.
  return std::isfinite(v) ? formatValue(v) : std::string(original);
}

// Brackets come first, because inside them an unknown variable counts as 0, while outside it stays
// as written. The second pass also reaches variables in brackets that were left unevaluated.
std::string substituteLine(std::string_view line, const MacroValueMap& values) {
  std::string withBrackets;
  withBrackets.reserve(line.size() + 16);
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '[') {
      const std::size_t close = line.find_first_of("[]", i + 1);
      // If another "[" comes first, this one is copied and the inner group is tried next, so
      // "[[1+2]*3]" becomes "[3.0000*3]".
      if (close != std::string_view::npos && line[close] == ']') {
        withBrackets += substituteBracket(line.substr(i + 1, close - i - 1), values, line.substr(i, close - i + 1));
        i = close + 1;
        continue;
      }
    }
    withBrackets.push_back(line[i]);
    ++i;
  }
  std::string out;
  out.reserve(withBrackets.size() + 16);
  std::size_t last = 0;
  forEachVariable(withBrackets, [&](std::size_t start, std::size_t end, MacroVarNumber n) {
    auto it = values.find(n);
    // last stays where it is, so the unknown variable is copied along with the text around it by
    // the next append.
    if (it == values.end()) return;
    out.append(withBrackets, last, start - last);
    out += formatValue(it->second);
    last = end;
  });
  out.append(withBrackets, last, std::string::npos);
  return out;
}

// Lines that keep their variables as written: assignments and conditionals
// are read by the value maps, not rewritten.
bool keepsVariables(std::string_view line) {
  const std::string_view t = jsTrim(line);
  if (t.empty() || skippedLineStart(t[0]) || t[0] == '/') return true;
  // The tests run on the code part, so a comment in front of an assignment does not hide it.
  const std::string code = codePart(t);
  if (assignmentHead(code, 0)) return true;
  if (gcode::matchWordAt(code, 0, "IF")) {
    const std::size_t p = gcode::skipSpace(code, 2);
    if (p < code.size() && code[p] == '[') return true;
  }
  return false;
}

}  // namespace

// May be called several times before finish(); results add up. Each call splits its own text into
// lines, so a line must not be spread over two calls.
void MacroExtractor::add(std::string_view text) {
  auto see = [&](MacroVarNumber n) {
    if (seen_.insert(n).second) e_.varNumbers.push_back(n);
  };
  gcode::forEachLine(text, [&](std::string_view raw, std::size_t) {
    if (raw.find('#') == std::string_view::npos) return;  // most lines use no variable
    std::string_view t = jsTrim(raw);
    if (t.empty() || skippedLineStart(t[0])) return;
    // A line behind "/" still counts here, although applyMacroConditionals skips it and
    // substituteMacroVars leaves it unchanged.
    if (t[0] == '/') t = jsTrim(t.substr(1));
    forEachComment(t, [&](std::string_view comment) {
      forEachAssignment(comment, [&](const Assignment& a) {
        if (!a.afterThen) e_.commentedAssignments.emplace(a.number, a.value);
      });
    });
    const std::string code = codePart(t);
    if (code.empty()) return;
    forEachVariable(code, [&](std::size_t, std::size_t, MacroVarNumber n) { see(n); });
    // "IF [...] THEN #n = v" takes effect only through the conditionals.
    forEachAssignment(code, [&](const Assignment& a) {
      // emplace keeps the first value: "#1=5" followed later by "#1=7" leaves 5. The map of
      // commented assignments works the same way.
      if (!a.afterThen) e_.assignments.emplace(a.number, a.value);
    });
  });
}

MacroExtract MacroExtractor::finish() {
  // Variables only assigned in comments come after every used one.
  for (const auto& [n, v] : e_.commentedAssignments) {
    if (seen_.insert(n).second) e_.varNumbers.push_back(n);
  }
  // Clearing the set and swapping in an empty extract leaves the object ready for another program.
  seen_.clear();
  return std::exchange(e_, MacroExtract{});
}

MacroExtract extractMacroVars(std::string_view text) {
  MacroExtractor x;
  x.add(text);
  return x.finish();
}

// An assignment in the code wins over one in a comment, whichever comes first in the text.
std::optional<MacroValue> macroValueOf(MacroVarNumber number, const MacroExtract& extract) {
  if (auto it = extract.assignments.find(number); it != extract.assignments.end()) {
    return MacroValue{it->second, MacroValueSource::Active};
  }
  if (auto it = extract.commentedAssignments.find(number); it != extract.commentedAssignments.end()) {
    return MacroValue{it->second, MacroValueSource::Commented};
  }
  return std::nullopt;
}

// Works on a copy in a single pass from top to bottom, so a condition sees what earlier ones set:
// with #1 at 2, "IF [#1 EQ 2] THEN #3=10" makes a later "IF [#3 GT 5] THEN #4=1" hold. Plain
// assignments in the text are not read here; they must already be in values.
MacroValueMap applyMacroConditionals(std::string_view text, const MacroValueMap& values) {
  MacroValueMap map = values;
  gcode::forEachLine(text, [&](std::string_view raw, std::size_t) {
    if (raw.find('#') == std::string_view::npos) return;
    const std::string_view t = jsTrim(raw);
    if (t.empty() || skippedLineStart(t[0]) || t[0] == '/') return;
    const std::string code = codePart(t);
    std::size_t i = 0;
    while (i < code.size()) {
      std::size_t end = 0;
      bool parsed = false;
      auto c = matchConditional(code, i, end, parsed);
      if (!c) {
        ++i;
        continue;
      }
      if (parsed) {
        auto it = map.find(c->var);
        // An unknown variable counts as 0, as it does in substituteBracket.
        const double current = it == map.end() ? 0 : it->second;
        if (holds(c->op, current, c->compared)) map[c->target] = c->value;
      }
      i = end;
    }
  });
  return map;
}

std::string substituteMacroVars(std::string_view text, const MacroValueMap& values) {
  // Without values nothing is rewritten, not even a bracket of plain numbers.
  if (values.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  gcode::forEachLine(text, [&](std::string_view line, std::size_t index) {
    // The separator goes before each line but the first, so the copy keeps the line count and a
    // line index means the same line in both texts.
    if (index > 0) out.push_back('\n');
    if (line.find_first_of("#[") == std::string_view::npos || keepsVariables(line)) {
      out.append(line);
    } else {
      out += substituteLine(line, values);
    }
  });
  return out;
}

MacroMaps channelMacroMaps(std::string_view textK1, const MacroExtract& extractK1, std::string_view textK2,
                           const MacroExtract& extractK2, MacroScope scope, const MacroValueMap& userK1,
                           const MacroValueMap& userK2) {
  // The order sets the precedence: program assignments, then the user's values over them, then the
  // conditionals, which can overwrite either.
  MacroMaps maps;
  maps.k1 = extractK1.assignments;
  if (scope == MacroScope::Global) {
    // emplace only fills gaps: with #1=5 in the first program and #1=7, #2=3 in the second, the
    // shared map holds 5 and 3.
    for (const auto& [n, v] : extractK2.assignments) maps.k1.emplace(n, v);
  }
  for (const auto& [n, v] : userK1) maps.k1[n] = v;
  maps.k1 = applyMacroConditionals(textK1, maps.k1);
  if (scope == MacroScope::Global) {
    maps.k2 = maps.k1;
  } else {
    maps.k2 = extractK2.assignments;
    for (const auto& [n, v] : userK2) maps.k2[n] = v;
    maps.k2 = applyMacroConditionals(textK2, maps.k2);
  }
  return maps;
}

Json macroValueMapToJson(const MacroValueMap& m) {
  Json j = Json::object();
  for (const auto& [n, v] : m) j[jsNumberToString(n)] = v;
  return j;
}

Json macroExtractToJson(const MacroExtract& e) {
  Json j = Json::object();
  Json numbers = Json::array();
  for (double n : e.varNumbers) {
    // Whole numbers are stored as integers so that they are written as 100 and not 100.0. The
    // bound, 2 to the power 53, also keeps the cast within the range of long long; NaN and
    // infinity fail the test and take the other branch.
    if (n == std::floor(n) && std::fabs(n) < 9007199254740992.0) {
      numbers.push_back(static_cast<long long>(n));
    } else {
      numbers.push_back(n);
    }
  }
  j["varNumbers"] = std::move(numbers);
  j["assignments"] = macroValueMapToJson(e.assignments);
  j["commentedAssignments"] = macroValueMapToJson(e.commentedAssignments);
  return j;
}

// Takes an object keyed by number, such as {"1":5}, or an array of pairs, such as [[1,5]]. Entries
// of another shape are skipped, and any other JSON gives an empty map.
MacroValueMap macroValueMapFromJson(const Json& j) {
  MacroValueMap m;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const double n = jsNumber(it.key());
      if (!std::isnan(n) && it.value().is_number()) m[n] = it.value().get<double>();
    }
  } else if (j.is_array()) {
    for (const auto& e : j) {
      // A repeated number takes the value of its last pair.
      if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number()) m[e[0].get<double>()] = e[1].get<double>();
    }
  }
  return m;
}

Json macroValueToJson(const std::optional<MacroValue>& v) {
  // No value is written as JSON null.
  if (!v) return nullptr;
  Json j = Json::object();
  j["value"] = v->value;
  j["source"] = v->source == MacroValueSource::Active ? "active" : "commented";
  return j;
}

// Anything but the exact string "independent", a missing or non-string value included, means the
// global scope.
MacroScope macroScopeFromJson(const Json& j) {
  return j.is_string() && j.get<std::string>() == "independent" ? MacroScope::Independent : MacroScope::Global;
}

}  // namespace velquor::macro
