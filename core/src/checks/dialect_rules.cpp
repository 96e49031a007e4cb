// Rules that only one dialect runs: foreign syntax in a Fanuc or a Siemens
// program, mixed cycle formats, speed limits, tool offsets and groups.
#include <algorithm>
#include <cstdint>

#include "checks/check_scan.h"
#include "checks/issue_text.h"
#include "velquor/base/lines.h"

namespace velquor::checks {

using base::isAsciiDigit;
using base::jsTrim;
using base::splitLines;

namespace {

using P = IssueParams;

// The translation key is derived from the code, so "FC_LIMS" gets the key "check_FC_LIMS".
// Renaming a code therefore also renames the key under which its translated text is looked up.
Issue dialectIssue(std::string_view code, Severity sev, int line, std::string_view channel, std::string_view tpl,
                   IssueParams params = {}) {
  return finding(code, sev, line, channel, tpl, "check_" + std::string(code), std::move(params));
}

// `letter` not preceded by a letter, optional blanks, optional minus, a digit.
bool hasAddressWord(std::string_view s, char letter) {
  // Case-sensitive, so the caller passes an upper-cased line. "P10", "P 10" and "P-10" count,
  // while "P=10" and "P.5" do not, because a digit must follow the optional minus directly.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != letter || precededByLetter(s, i)) continue;
    std::size_t j = skipSpace(s, i + 1);
    if (j < s.size() && s[j] == '-') ++j;
    if (j < s.size() && isAsciiDigit(s[j])) return true;
  }
  return false;
}

// Upper-case `letter` at a word start, optional blanks, digits: the digits.
std::optional<std::string_view> letterDigits(std::string_view s, char letter) {
  // The result is a view into `s` and is valid only as long as that buffer. A letter without
  // digits does not end the search; a later one on the line may still match.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != letter || !atWordStart(s, i)) continue;
    const std::size_t j = skipSpace(s, i + 1);
    const std::size_t e = skipDigits(s, j);
    if (e > j) return s.substr(j, e - j);
  }
  return std::nullopt;
}

// Both arguments must already be upper-case. The search moves on by one character after a rejected
// hit, so the word is still found when it first appears inside a longer one.
bool hasWord(std::string_view upper, std::string_view word) {
  for (std::size_t i = upper.find(word); i != std::string_view::npos; i = upper.find(word, i + 1))
    if (atWordStart(upper, i) && atWordEnd(upper, i + word.size())) return true;
  return false;
}

// Compares the whole text, so the caller trims first and a line with anything after the percent
// sign does not count.
bool isFirstPercent(std::string_view t) { return t == "%"; }

// The first line that is neither blank nor a comment line (index), if any.
std::optional<std::size_t> firstContentLine(const std::vector<std::string_view>& lines) {
  // The index is zero-based, and callers add one when they report it. A program of blank and
  // comment lines yields nothing, which also silences the percent rules.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!isBlank(lines[i]) && !isSemicolonComment(lines[i])) return i;
  return std::nullopt;
}

// The number of a spindle speed on a cleaned line: S1=1200, S=800, S1200.
double spindleSpeed(std::string_view s) {
  // The "=" form is looked for on the whole line before the plain one. On "S1=1200" the digits
  // after S are skipped, "=" is found and 1200 is returned; the plain pass alone would read the
  // spindle number 1 as the speed.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 'S' || !atWordStart(s, i)) continue;
    std::size_t j = skipSpace(s, skipDigits(s, i + 1));
    if (j < s.size() && s[j] == '=') {
      j = skipSpace(s, j + 1);
      if (auto n = finiteNumberAt(s, j); n && n->value >= 0) return n->value;
    }
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 'S' || !atWordStart(s, i)) continue;
    // The number must touch the letter here: "S1200" and "S.5" are read, "S 1200" is not.
    if (i + 1 < s.size() && (isAsciiDigit(s[i + 1]) || s[i + 1] == '.'))
      if (auto n = finiteNumberAt(s, i + 1)) return n->value;
  }
  // Zero stands both for a line without a speed and for a programmed S0, so callers can only act
  // on values above zero.
  return 0;
}

// The number is dropped only when blanks and more text follow it. "N10 GROUP_END" gives
// "GROUP_END", while "N10G0" and a bare "N10" come back whole. The result is a view into `line`.
std::string_view withoutBlockNumber(std::string_view line) {
  std::string_view t = jsTrim(line);
  if (!t.empty() && (t.front() == 'N' || t.front() == 'n')) {
    const std::size_t e = skipDigits(t, 1);
    if (e > 1) {
      const std::size_t s = skipSpace(t, e);
      if (s > e) return t.substr(s);
    }
  }
  return t;
}

}  // namespace

// The percent finding comes first and the others follow in line order. `upper` is one buffer
// overwritten for each line that needs it, so nothing may keep a view into it across iterations.
std::vector<Issue> fanucChecks(const std::vector<std::string_view>& lines, std::string_view channel) {
  std::vector<Issue> out;
  std::string upper;
  if (auto first = firstContentLine(lines); first && !isFirstPercent(jsTrim(lines[*first])))
    out.push_back(dialectIssue("FC_PERCENT", Severity::Medium, 1, channel, "Fanuc program must start with %"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (isSemicolonComment(line)) continue;
    const int ln = static_cast<int>(i) + 1;
    const std::uint32_t held = lettersHeld(line);
    bool tname = false;
    // Without a T on the line the index starts at the end and the loop body never runs. Blanks
    // around "=" are accepted, and the opening quote is enough for a match; the closing one is not
    // looked for.
    for (std::size_t k = (held & letterBit('T')) ? 0 : line.size(); k < line.size() && !tname; ++k) {
      if (line[k] != 'T' || !atWordStart(line, k)) continue;
      std::size_t j = skipSpace(line, k + 1);
      if (j >= line.size() || line[j] != '=') continue;
      j = skipSpace(line, j + 1);
      tname = j < line.size() && line[j] == '"';
    }
    if (tname)
      out.push_back(dialectIssue("FC_TNAME", Severity::Medium, ln, channel,
                                 "Siemens tool call syntax in Fanuc program — use T01 format"));
    // WAITM needs a W and LIMS needs an L, so a line with neither is left before the cost of
    // upper-casing it. A rule added below for another word must add one of its letters to this
    // mask.
    if (!(held & (letterBit('W') | letterBit('L')))) continue;
    upperInto(upper, line);
    if (hasWordThen(upper, "WAITM", '(', false))
      out.push_back(dialectIssue("FC_WAITM", Severity::Medium, ln, channel,
                                 "Siemens WAITM sync in Fanuc program — use M1xx sync codes"));
    if (hasWordThen(upper, "LIMS", '='))
      out.push_back(dialectIssue("FC_LIMS", Severity::Medium, ln, channel,
                                 "Siemens LIMS= in Fanuc program — use G50 Sxxxx for CSS speed limit"));
  }
  return out;
}

// Gives at most one finding. A cycle line with a D word counts as the one-line format and one
// without D as the two-line format, and only the first line of each is remembered.
std::vector<Issue> checkG71MixedFormat(const std::vector<std::string_view>& lines, std::string_view channel) {
  std::optional<int> firstLegacy, firstModern;
  std::string buffer;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (isSemicolonComment(line)) continue;
    // A cycle line holds P and Q words, whatever its comments.
    constexpr std::uint32_t pq = letterBit('P') | letterBit('Q');
    // Only a cheap filter: both letters may still stand in a comment or inside a word. The real
    // test for P and Q words follows once the comments are cut.
    if ((lettersHeld(line) & pq) != pq) continue;
    std::string_view t = jsTrim(line);
    // Drops a leading block-skip slash and the blanks after it. A line holding nothing else
    // becomes an empty view, so the search below finds no cycle.
    if (!t.empty() && t.front() == '/') t = skipSpace(t, 1) < t.size() ? t.substr(skipSpace(t, 1)) : std::string_view{};
    upperInto(buffer, jsTrim(t), true);
    const std::string_view s = cutAtSemicolon(buffer);
    bool cycle = false;
    for (std::size_t k = 0; k < s.size() && !cycle; ++k) {
      if (s[k] != 'G' || precededByLetter(s, k)) continue;
      // `substr` at the very end of the text gives an empty view and does not throw, so a G as the
      // last character simply fails the comparison.
      const std::size_t j = skipSpace(s, k + 1);
      cycle = s.substr(j, 2) == "71" || s.substr(j, 2) == "72";
    }
    if (!cycle || !hasAddressWord(s, 'P') || !hasAddressWord(s, 'Q')) continue;
    // The reference selects which of the two slots this line may fill, and the test below keeps an
    // earlier line in place.
    auto& first = hasAddressWord(s, 'D') ? firstLegacy : firstModern;
    if (!first) first = static_cast<int>(i) + 1;
  }
  if (!firstLegacy || !firstModern) return {};
  return {dialectIssue("FC_G71_MIXED_FORMAT", Severity::Medium, std::max(*firstLegacy, *firstModern), channel,
                       "Mixed G71/G72 format: legacy 1-line (D address) and modern 2-line cycles found in the same "
                       "program — likely copy-pasted from a different post-processor or control generation")};
}

// Each rule makes its own pass over the lines, so findings come out grouped by rule and not sorted
// by line. `lines` and the views taken from it point into `text`.
std::vector<Issue> siemensChecks(std::string_view text, std::string_view channel) {
  const std::vector<std::string_view> lines = splitLines(text);
  const std::size_t n = lines.size();
  std::vector<bool> comment(n);
  std::vector<std::string> upper(n), cleaned(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A comment line leaves its `upper` and `cleaned` entries empty. The passes below test
    // `comment` first and skip such lines.
    comment[i] = isSemicolonComment(lines[i]);
    if (comment[i]) continue;
    upperInto(upper[i], lines[i]);
    cleaned[i] = cleanedLine(lines[i]);
  }
  std::vector<Issue> out;
  auto ln = [](std::size_t i) { return static_cast<int>(i) + 1; };

  // A LIMS= limit counts from its own line on.
  bool lims = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (comment[i]) continue;
    // Once set, the flag stays set to the end of the program. It is updated before the G96 test,
    // so a line carrying both words passes.
    if (hasWordThen(upper[i], "LIMS", '=', false)) lims = true;
    if (!lims && hasCodeWord(upper[i], 'G', "96"))
      out.push_back(dialectIssue("SC_C1", Severity::Critical, ln(i), channel,
                                 "G96 (CSS mode) without LIMS=xxxx — dangerous spindle overspeed. Add LIMS=Sxxxx before "
                                 "G96 (Siemens equivalent of Fanuc G50)"));
  }
  // The speed last programmed and not yet cancelled. M5 clears it, so a restart needs a new S
  // word: "S800 M3", "M5", "M3" reports the last line.
  double speed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (comment[i]) continue;
    const std::string& c = cleaned[i];
    const double s = spindleSpeed(c);
    // Read before the M codes, so a speed on the same line as M3 counts. S0 leaves an earlier
    // speed in place.
    if (s > 0) speed = s;
    if (hasCodeWord(c, 'M', "5")) speed = 0;
    if ((hasCodeWord(c, 'M', "3") || hasCodeWord(c, 'M', "4")) && speed == 0)
      out.push_back(dialectIssue("SC_C3", Severity::Critical, ln(i), channel,
                                 "Spindle start (M3/M4) with no S speed defined — spindle starts at undefined speed"));
  }
  if (auto first = firstContentLine(lines); first && jsTrim(lines[*first]) == "%")
    out.push_back(dialectIssue("SS_PERCENT", Severity::Severe, ln(*first), channel,
                               "% is Fanuc syntax — not used in Siemens 840D programs, remove it"));
  static constexpr std::string_view SUBPROGRAM =
      "M98/M99 are Fanuc subprogram calls — Siemens uses L<name> / RET. Replace with Siemens subroutine syntax";
  for (std::size_t i = 0; i < n; ++i) {
    if (comment[i]) continue;
    const std::string_view t = jsTrim(lines[i]);
    const std::string& c = cleaned[i];
    // For "O1234" `skipDigits` stops at 5, so four characters from position 1 give "1234" for the
    // text.
    if (t.size() > 1 && t.front() == 'O' && isAsciiDigit(t[1]))
      out.push_back(dialectIssue("SS_ONUM", Severity::Severe, ln(i), channel,
                                 "O-number (O{num}) is Fanuc syntax — Siemens program name is the filename, remove "
                                 "O-number from code",
                                 P{{"num", std::string(t.substr(1, skipDigits(t, 1) - 1))}}));
    if (hasCodeWord(c, 'G', "28"))
      out.push_back(dialectIssue("SS_G28", Severity::Severe, ln(i), channel,
                                 "G28 is Fanuc reference point command — Siemens uses G74 or SUPA. Replace G28 with G74 "
                                 "or verify intent"));
    if (hasCodeWord(c, 'M', "98")) out.push_back(dialectIssue("SS_M98", Severity::Severe, ln(i), channel, SUBPROGRAM));
    if (hasCodeWord(c, 'M', "99")) out.push_back(dialectIssue("SS_M99", Severity::Severe, ln(i), channel, SUBPROGRAM));
    // G50 alone is no finding here; an S with digits must be on the line too. Those digits go into
    // the advice, so "G50 S2500" suggests LIMS=2500.
    if (hasCodeWord(c, 'G', "50"))
      if (auto sp = letterDigits(c, 'S'))
        out.push_back(dialectIssue("SS_G50S", Severity::Severe, ln(i), channel,
                                   "G50 Sxxxx is Fanuc CSS speed limit — Siemens uses LIMS=xxxx. Replace with "
                                   "LIMS={speed} before G96",
                                   P{{"speed", std::string(*sp)}}));
    // Semicolon comments and parenthesis groups are removed first, so a "#" that only appears in a
    // remark is not reported.
    if (stripParenGroups(cutAtSemicolon(lines[i])).find('#') != std::string::npos)
      out.push_back(dialectIssue("SS_HASH", Severity::Severe, ln(i), channel,
                                 "# variables are Fanuc Macro B syntax — Siemens uses R parameters (R1, R2...) or DEF "
                                 "variables"));
    // The whole trimmed line must be T and two to four digits. "T01" and "T0101" match; "T1" and
    // "T0101 M6" do not.
    if (t.size() >= 3 && t.size() <= 5 && t.front() == 'T' && skipDigits(t, 1) == t.size())
      out.push_back(dialectIssue("SS_TCALL", Severity::Severe, ln(i), channel,
                                 "Fanuc tool call format {tcall} in Siemens program — use T=\"name\" format for Siemens "
                                 "840D",
                                 P{{"tcall", std::string(t)}}));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (comment[i]) continue;
    auto tool = namedToolCall(lines[i], false);
    if (!tool || letterDigits(cleaned[i], 'D')) continue;
    bool found = false;
    // Looks ahead for a D word up to the first line with G0 to G3. D is tested before the motion
    // codes, so an offset on the move itself still counts. Reaching the end of the program without
    // one is reported as well.
    for (std::size_t k = i + 1; k < n; ++k) {
      if (comment[k]) continue;
      if (letterDigits(cleaned[k], 'D')) {
        found = true;
        break;
      }
      const std::string& c = cleaned[k];
      if (hasCodeWord(c, 'G', "0") || hasCodeWord(c, 'G', "1") || hasCodeWord(c, 'G', "2") || hasCodeWord(c, 'G', "3"))
        break;
    }
    if (!found)
      out.push_back(dialectIssue("SS_TNAMED", Severity::Severe, ln(i), channel,
                                 "Tool T=\"{tool}\" called without tool offset D word — no offset will be applied. Add "
                                 "D1 (or appropriate D number) after tool call",
                                 P{{"tool", std::string(*tool)}}));
  }
  {
    // `args` is unset when the begin line has no closed parenthesis pair, and may also be empty
    // for "()". Both cases print nothing in the text.
    struct Group {
      int line;
      std::optional<std::string> args;
    };
    std::vector<Group> stack;
    for (std::size_t i = 0; i < n; ++i) {
      if (comment[i]) continue;
      const std::string_view s = withoutBlockNumber(lines[i]);
      if (wordAt(s, 0, "GROUP_BEGIN")) {
        Group g{ln(i), std::nullopt};
        // 11 is the length of "GROUP_BEGIN", so the search for the parenthesis starts right behind
        // the word.
        const std::size_t j = skipSpace(s, 11);
        if (j < s.size() && s[j] == '(') {
          const std::size_t close = s.find(')', j + 1);
          if (close != std::string_view::npos) g.args = std::string(s.substr(j + 1, close - j - 1));
        }
        stack.push_back(std::move(g));
      } else if (wordAt(s, 0, "GROUP_END") && atWordEnd(s, 9)) {
        // An end closes the innermost open group. With none open it is reported at once on its own
        // line, and the stack stays empty.
        if (stack.empty())
          out.push_back(dialectIssue("SI_GROUP_END", Severity::Info, ln(i), channel, "GROUP_END without matching GROUP_BEGIN"));
        else
          stack.pop_back();
      }
    }
    // What is left was never closed. It is reported from the outermost group inwards, after the
    // unmatched ends, with the parentheses put back around the arguments.
    for (const Group& g : stack)
      out.push_back(dialectIssue("SI_GROUP_BEGIN", Severity::Info, g.line, channel,
                                 "GROUP_BEGIN{args} has no matching GROUP_END — unclosed group",
                                 P{{"args", g.args && !g.args->empty() ? "(" + *g.args + ")" : std::string()}}));
  }
  bool g96 = false;
  // One G96 anywhere, even ahead of the limit, is enough to silence this rule.
  for (std::size_t i = 0; i < n && !g96; ++i) g96 = !comment[i] && hasCodeWord(upper[i], 'G', "96");
  if (!g96) {
    for (std::size_t i = 0; i < n; ++i) {
      if (comment[i]) continue;
      const std::string& u = upper[i];
      // Goes on to the next LIMS on the line when one has no plain number after "=", as in
      // "LIMS=R10". The first with a number is reported and ends the line.
      for (std::size_t k = u.find("LIMS"); k != std::string::npos; k = u.find("LIMS", k + 1)) {
        std::size_t j = skipSpace(u, k + 4);
        if (j >= u.size() || u[j] != '=') continue;
        j = skipSpace(u, j + 1);
        std::size_t e = j;
        while (e < u.size() && (isAsciiDigit(u[e]) || u[e] == '.')) ++e;
        if (e == j) continue;
        out.push_back(dialectIssue("SI_LIMS", Severity::Info, ln(i), channel,
                                   "LIMS={val} defined but G96 (CSS mode) never used — LIMS has no effect without G96",
                                   P{{"val", u.substr(j, e - j)}}));
        break;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (comment[i]) continue;
    auto tool = namedToolCall(lines[i], true);
    if (!tool) continue;
    bool stopre = false;
    int looked = 0;
    // `k` runs one ahead of the line it looks at, so the unsigned index never drops below zero.
    // Comment lines are passed without counting, blank ones use up one of the three looks. STOPRE
    // on the tool line itself is not seen.
    for (std::size_t k = i; k > 0 && looked < 3 && !stopre; --k) {
      if (comment[k - 1]) continue;
      ++looked;
      stopre = hasWord(upper[k - 1], "STOPRE");
    }
    if (!stopre)
      out.push_back(dialectIssue("SI_STOPRE", Severity::Info, ln(i), channel,
                                 "Consider adding STOPRE before tool change T=\"{tool}\" — ensures preprocessing buffer "
                                 "is flushed before tool change",
                                 P{{"tool", std::string(*tool)}}));
  }
  return out;
}

}  // namespace velquor::checks
