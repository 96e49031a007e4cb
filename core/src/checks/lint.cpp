// The generic check of one channel: a light line model, whole-program rules
// and one pass with a modal state.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "checks/check_scan.h"
#include "checks/issue_text.h"
#include "velquor/base/lines.h"
#include "velquor/base/scan.h"
#include "velquor/interpreter/dialect.h"

namespace velquor::checks {

using base::asciiUpper;
using base::asciiLetterBits16;
using base::asciiUpperInPlace;
using base::findByte;
using base::forEachLine;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsParseFloat;
using base::jsToFixed;
using base::jsTrim;
using base::scanDecimal;
using base::splitLines;
using interpreter::normalizeDialect;

namespace {

// The position of a letter is its slot in `CheckLine::params`, so X is 0, Z is 1 and F is 2.
// Readers go through `ADDRESS_INDEX`, which makes the order free, but the string must not grow
// longer than `params`. G, M, T, N and O are absent because the parser handles them on their own.
constexpr std::string_view ADDRESS_LETTERS = "XZFSPIKRUWAQ";

}  // namespace

// Index of an address letter in ADDRESS_LETTERS, or -1.
constexpr std::array<signed char, 26> ADDRESS_INDEX = [] {
  // Built at compile time: each letter of the alphabet maps to its slot, and the rest keep -1. For
  // Z, entry 25 holds 1.
  std::array<signed char, 26> a{};
  a.fill(-1);
  for (std::size_t i = 0; i < ADDRESS_LETTERS.size(); ++i) a[ADDRESS_LETTERS[i] - 'A'] = static_cast<signed char>(i);
  return a;
}();

// Expects an upper-case letter. One without a slot, such as D, reads the same as one that is not
// on the line.
std::optional<double> CheckLine::param(char letter) const {
  const int i = letter >= 'A' && letter <= 'Z' ? ADDRESS_INDEX[static_cast<std::size_t>(letter - 'A')] : -1;
  return i < 0 ? std::nullopt : params[static_cast<std::size_t>(i)];
}
// Exact comparison, which works because whole codes are held exactly in a double.
bool CheckLine::hasG(double g) const { return std::find(gCodes.begin(), gCodes.end(), g) != gCodes.end(); }
bool CheckLine::hasM(double m) const { return std::find(mCodes.begin(), mCodes.end(), m) != mCodes.end(); }

namespace {

// Parses into `l`, reusing its storage and `body` (a long program is read
// without an allocation per line).
void parseInto(CheckLine& l, std::string_view raw, int lineNum, std::string& body) {
  // The caller passes the same object for line after line, so each field is reset here before the
  // first return. A field added to `CheckLine` needs a reset too, or it would carry over from the
  // previous line.
  l.lineNum = lineNum;
  l.raw.assign(raw);
  l.gCodes.clear();
  l.mCodes.clear();
  l.params.fill(std::nullopt);
  l.nNum.reset();
  l.oNum.reset();
  l.tCode.reset();
  l.empty = l.skip = l.comment = false;
  const std::string_view t = trimLine(raw);
  if (t.empty() || t == "%") {
    l.empty = true;
    return;
  }
  if (t.front() == '/') {
    l.skip = true;
    return;
  }
  // A parenthesis comment fills the line only if its first ")" is the last character. "(A) G0"
  // goes on to the word scan.
  if (t.front() == ';' || (t.front() == '(' && t.find(')') == t.size() - 1)) {
    l.comment = true;
    return;
  }
  // Comments become blanks, so words on either side stay apart; a line
  // without any, as most are, is copied whole.
  std::size_t k = 0;
  // Cleared once a "(" has no ")" after it. This saves searching to the end of the line again for
  // every further "(".
  bool closeAhead = true;
  std::size_t i = findByte(t, '(');
  if (i == std::string_view::npos) {
    body.assign(t);
    k = t.size();
    i = t.size();
  } else {
    // Each closed group shrinks to one blank, so the output never outgrows the trimmed line and
    // this size is enough. "G1(A)X5" becomes "G1 X5".
    body.resize(t.size());
    std::memcpy(body.data(), t.data(), i);
    k = i;
  }
  for (; i < t.size(); ++i) {
    if (t[i] == '(' && closeAhead) {
      const std::size_t close = t.find(')', i + 1);
      if (close != std::string_view::npos) {
        body[k++] = ' ';
        i = close;
        continue;
      }
      closeAhead = false;  // no later "(" closes either
    }
    body[k++] = t[i];
  }
  body.resize(k);
  // The semicolon cut comes after the parentheses are blanked. In "(A;B) G0" the semicolon is
  // already gone and G0 survives.
  const std::string_view cut = trimLine(cutAtSemicolon(body));
  // A line made up of several comments, such as "(A) (B)", gets past the earlier test and is
  // recognised here.
  if (cut.empty()) {
    l.comment = true;
    return;
  }
  // Upper-cased in place: the trimmed part of `body` is all that is read.
  const std::size_t from = static_cast<std::size_t>(cut.data() - body.data());
  asciiUpperInPlace(body.data() + from, body.data() + from + cut.size());
  std::string_view v(body.data() + from, cut.size());
  // A program number ends the reading: other words on an O line are not stored. An O without
  // digits after it falls through to the normal scan.
  if (v.front() == 'O') {
    const std::size_t j = skipSpace(v, 1);
    if (j < v.size() && isAsciiDigit(v[j])) {
      const double n = digitsValue(v.substr(j, skipDigits(v, j) - j));
      if (std::isfinite(n)) l.oNum = n;
      return;
    }
  }
  // The block number is cut off `v` before the word scan, blanks or not: "N10G71" stores 10 and
  // leaves "G71".
  if (v.front() == 'N') {
    const std::size_t j = skipSpace(v, 1);
    if (j < v.size() && isAsciiDigit(v[j])) {
      const std::size_t e = skipDigits(v, j);
      const double n = digitsValue(v.substr(j, e - j));
      if (std::isfinite(n)) l.nNum = n;
      v = v.substr(skipSpace(v, e));
    }
  }
  // Each letter that starts a word (one not preceded by a letter), in order,
  // the letters found 16 bytes at a time.
  const auto word = [&](std::size_t i) {
    // Handles the word starting at `i`. The character there must be an upper-case ASCII letter,
    // because it indexes a table of 26; both loops below test for a letter and `v` is already
    // upper-cased.
    const char c = v[i];
    const std::size_t j = skipSpace(v, i + 1);
    if (c == 'G' || c == 'M') {
      if (j >= v.size() || !isAsciiDigit(v[j])) return;
      std::size_t e = skipDigits(v, j);
      // Only G takes a fraction, so "G54.1" is passed on as "54.1", while an M code ends at its
      // last digit.
      if (c == 'G' && e < v.size() && v[e] == '.') e = skipDigits(v, e + 1);
      const double n = digitsValue(v.substr(j, e - j));
      if (std::isfinite(n)) (c == 'G' ? l.gCodes : l.mCodes).push_back(n);
      return;
    }
    if (c == 'T') {
      // The first T with at least four digits wins, and only its first four are kept. "T0101" is
      // stored, "T01" is ignored. The text is therefore five characters long, which `lintInto`
      // relies on when it splits tool and offset.
      if (!l.tCode && skipDigits(v, j) >= j + 4) l.tCode = "T" + std::string(v.substr(j, 4));
      return;
    }
    const int letter = ADDRESS_INDEX[static_cast<std::size_t>(c - 'A')];
    if (letter < 0) return;
    // A repeated letter keeps its last readable number; one without a number leaves the earlier
    // value.
    if (auto n = finiteNumberAt(v, j)) l.params[static_cast<std::size_t>(letter)] = n->value;
  };
  std::size_t at = 0;
  std::uint32_t letterBefore = 0;
  for (; at + 16 <= v.size(); at += 16) {
    // Bit k stands for character k of the block. Shifting left by one marks the characters that
    // follow a letter, and removing those leaves the word starts. "G1X2" has bits 0 and 2, both
    // kept; "IC" has bits 0 and 1, and only bit 0 remains. `starts & (starts - 1)` then clears the
    // lowest bit for the next round.
    const std::uint32_t letters = asciiLetterBits16(v.data() + at);
    for (std::uint32_t starts = letters & ~((letters << 1) | letterBefore); starts; starts &= starts - 1)
      word(at + static_cast<std::size_t>(std::countr_zero(starts)));
    // Carries whether character 15 is a letter into bit 0 of the next block. Without it a word
    // crossing the border would be taken for two.
    letterBefore = letters >> 15;
  }
  // The last characters, fewer than 16, are tested one at a time. `precededByLetter` gets the
  // whole of `v`, so it needs no carry.
  for (; at < v.size(); ++at)
    if (isAsciiAlpha(v[at]) && !precededByLetter(v, at)) word(at);
}

}  // namespace

// For a single line. A loop over a program should call `parseInto` with its own buffers, as
// `lintInto` does.
CheckLine parseCheckLine(std::string_view raw, int lineNum) {
  CheckLine l;
  std::string body;
  parseInto(l, raw, lineNum, body);
  return l;
}

// Rewrites named calls so the four-digit tool rules can read them. The first name becomes T0101,
// the second T0202, and a name seen before gets its old number again, whatever its case. The
// number serves as tool and offset alike, so the rewriting itself causes neither an offset 00 nor
// a mixed-offset finding.
std::string numberNamedTools(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::vector<std::string> names;  // upper-cased, by first appearance
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if ((c == 'T' || c == 't') && !checks::precededByLetter(text, i)) {
      std::size_t j = checks::skipSpace(text, i + 1);
      // A T that fails any of these tests, an empty name included, falls through and is copied
      // unchanged.
      if (j < text.size() && text[j] == '=') {
        j = checks::skipSpace(text, j + 1);
        if (j < text.size() && text[j] == '"') {
          const std::size_t close = text.find('"', j + 1);
          if (close != std::string_view::npos && close > j + 1) {
            const std::string name = asciiUpper(text.substr(j + 1, close - j - 1));
            auto it = std::find(names.begin(), names.end(), name);
            // For a new name the iterator is at the end, which gives the position the name is
            // about to take. The number has to be computed before `push_back`, since that may
            // invalidate `it`.
            std::size_t number = static_cast<std::size_t>(it - names.begin()) + 1;
            if (it == names.end()) names.push_back(name);
            std::string nn = std::to_string(number);
            if (nn.size() < 2) nn = "0" + nn;
            out += "T" + nn + nn;
            i = close + 1;
            continue;
          }
        }
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

using P = IssueParams;

// Both ends belong to the range.
bool inRange(double m, const CheckOptions& o) { return m >= o.syncMCodeRange[0] && m <= o.syncMCodeRange[1]; }

bool isKnownM(double m) {
  return std::find_if(KNOWN_M_CODES.begin(), KNOWN_M_CODES.end(), [m](int k) { return k == m; }) != KNOWN_M_CODES.end();
}
// The bounds come before the cast, so only values that fit an int are converted. It accepts M0 to
// M9, M17 and M30.
bool isSiemensSimulatedM(double m) { return (m >= 0 && m <= 9 && m == static_cast<int>(m)) || m == 17 || m == 30; }

bool hasMotionG(const CheckLine& l) {
  return std::any_of(l.gCodes.begin(), l.gCodes.end(), [](double g) { return g >= 0 && g <= 3; });
}

// Trimmed line without a leading "N<digits>" and the blanks after it.
std::string_view withoutBlockNumber(std::string_view line) {
  // "N10 SETMS(2)" gives "SETMS(2)". The number stays when no blank follows it.
  std::string_view t = jsTrim(line);
  if (!t.empty() && (t.front() == 'N' || t.front() == 'n')) {
    const std::size_t e = checks::skipDigits(t, 1);
    if (e > 1) {
      const std::size_t s = checks::skipSpace(t, e);
      if (s > e) return t.substr(s);
    }
  }
  return t;
}

// The Siemens remarks about statements the simulation does not follow.
void siemensRemarks(const CheckLine& l, std::string_view channel, const CheckOptions& o, std::vector<Issue>& out) {
  // Works on the raw text because these words are lost in parsing: `params` has one slot per
  // letter and none for an indexed axis.
  const std::string_view raw = l.raw;
  // Extra axes: X2=.., A3=IC(..).
  for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
    const char a = asciiUpper(raw[i]);
    if (std::string_view("XYZABC").find(a) == std::string_view::npos || !atWordStart(raw, i)) continue;
    // Only the digits 2 to 9 directly followed by "=" mark an extra axis, so "X1=" is passed over.
    // The loop bound keeps `i + 2` inside the text.
    if (raw[i + 1] < '2' || raw[i + 1] > '9' || raw[i + 2] != '=') continue;
    std::size_t e = i + 3;
    if (wordAt(raw, e, "IC") && e + 2 < raw.size() && raw[e + 2] == '(') {
      const std::size_t close = raw.find(')', e + 3);
      if (close == std::string_view::npos) continue;
      e = close + 1;
    } else {
      // Takes a signed number as the value: "X2=-15.5" is reported as a whole. A value that is
      // neither a number nor "IC(..)" gives no remark.
      std::size_t k = e;
      if (k < raw.size() && (raw[k] == '-' || raw[k] == '+')) ++k;
      auto n = scanDecimal(raw.substr(k));
      if (!n) continue;
      e = k + n->length;
    }
    out.push_back(finding("UNKNOWN_AXIS", Severity::Info, l.lineNum, channel,
                   "[UNKNOWN_AXIS] \"{word}\" — axis not simulated, motion on known axes only", "lint_UNKNOWN_AXIS",
                   P{{"word", std::string(raw.substr(i, e - i))}}));
    // The loop adds one, so the scan resumes right behind the reported word.
    i = e - 1;
  }
  // System variables written by the program.
  static constexpr std::string_view INDEXED[] = {"FXST", "FXSW", "FXS", "FDA", "ACC"};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!atWordStart(raw, i)) continue;
    std::size_t e = std::string_view::npos;
    // The order of the names does not matter: the bracket must follow the name directly, so "FXS"
    // fails on "FXST[X]=1" and only "FXST" fits.
    for (std::string_view w : INDEXED) {
      if (!wordAt(raw, i, w)) continue;
      std::size_t k = i + w.size();
      if (k >= raw.size() || raw[k] != '[') continue;
      const std::size_t close = raw.find(']', k + 1);
      if (close == std::string_view::npos) continue;
      e = close + 1;
      break;
    }
    // OVR takes no index, so its "=" is expected straight after the three letters.
    if (e == std::string_view::npos && wordAt(raw, i, "OVR")) e = i + 3;
    if (e == std::string_view::npos || e >= raw.size() || raw[e] != '=') continue;
    std::size_t k = e + 1;
    if (k < raw.size() && (raw[k] == '-' || raw[k] == '+')) ++k;
    auto n = scanDecimal(raw.substr(k));
    // Only an assigned number is reported, as in "FXS[X]=1". An expression on the right side is
    // passed over.
    if (!n) continue;
    const std::size_t end = k + n->length;
    out.push_back(finding("UNKNOWN_VAR", Severity::Info, l.lineNum, channel,
                   "[UNKNOWN_VAR] \"{word}\" — system variable assignment ignored", "lint_UNKNOWN_VAR",
                   P{{"word", std::string(raw.substr(i, end - i))}}));
    i = end - 1;
  }
  // Statements skipped by the simulation.
  static constexpr std::string_view COMMANDS[] = {"PENTA", "FNORM", "SOFT", "BRISK", "FFWON", "FFWOF", "SKOC"};
  const std::string_view stmt = withoutBlockNumber(raw);
  // The command must be the first word after the block number. One finding is enough for a line,
  // and it quotes the whole trimmed line.
  for (std::string_view w : COMMANDS) {
    if (wordAt(stmt, 0, w) && atWordEnd(stmt, w.size())) {
      out.push_back(finding("UNKNOWN_CMD", Severity::Medium, l.lineNum, channel,
                     "[UNKNOWN_CMD] \"{word}\" — unrecognized statement, skipped", "lint_UNKNOWN_CMD",
                     P{{"word", std::string(jsTrim(raw))}}));
      break;
    }
  }
  // Takes the place of the unknown M code rule in `lintInto`, which leaves this dialect out. Codes
  // in the sync range are exempt.
  for (double m : l.mCodes) {
    if (isSiemensSimulatedM(m) || inRange(m, o)) continue;
    out.push_back(finding("UNKNOWN_MCODE", Severity::Info, l.lineNum, channel,
                   "[UNKNOWN_MCODE] \"M{m}\" — machine M-code not simulated, skipped", "lint_UNKNOWN_MCODE",
                   P{{"m", m}}));
  }
}

// Bits of the whole codes 0..127 among `codes`: bit k set when a code equals k.
void codeBits(const std::vector<double>& codes, std::uint64_t (&bits)[2]) {
  // G71 lands in word 71 >> 6 = 1 at bit 71 & 63 = 7. The range is tested before the cast, because
  // converting a double that does not fit is undefined, and the comparison back drops codes with a
  // fraction.
  bits[0] = bits[1] = 0;
  for (double c : codes) {
    if (!(c >= 0 && c < 128)) continue;
    const auto k = static_cast<unsigned>(c);
    if (static_cast<double>(k) == c) bits[k >> 6] |= std::uint64_t{1} << (k & 63);
  }
}

// A tool change still waiting for coolant: `tool` is the new tool, `prev` the one before it that
// ran with coolant.
struct Pending {
  std::string tool;
  std::string prev;
};

}  // namespace

// Extends the table by G80, G83 to G89 and two codes of one dialect. The bounds stand before the
// cast to int.
bool isKnownGCode(double g, std::string_view dialect) {
  if (std::find(KNOWN_G_CODES.begin(), KNOWN_G_CODES.end(), g) != KNOWN_G_CODES.end()) return true;
  if (g == 80 || (g >= 83 && g <= 89 && g == static_cast<int>(g))) return true;
  return dialect == "fagor" && (g == 36 || g == 39);
}

namespace {

// The spindle limit written the dialect's own way: G50 S, or Fagor's G92 S
// (with S and no axis word; G92 X.. Z.. sets the coordinates).
bool limitsSpindle(const CheckLine& l, std::string_view dialect) {
  // G50 counts in any dialect and with or without an S word. For the other form, "G92 S2000"
  // counts and "G92 X100 S2000" does not.
  if (l.hasG(50)) return true;
  return dialect == "fagor" && l.hasG(92) && l.param('S') && !l.param('X') && !l.param('Z');
}

// SETMS makes another spindle the channel's master: its speed is set where
// that spindle is programmed, so feed per revolution has a turning spindle.
bool setsMasterSpindle(std::string_view raw) {
  // Compares a prefix, so "SETMS", "setms(3)" and "N20 SETMS(3)" all match.
  const std::string_view t = withoutBlockNumber(raw);
  return t.size() >= 5 && asciiUpper(t.substr(0, 5)) == "SETMS";
}

}  // namespace

// Appends to `out` in a fixed order: whole-program findings, then those of the modal pass by line,
// then the one for code after the program end. Blank text adds nothing.
void lintInto(std::string_view text, std::string_view channel, const CheckOptions& o, std::vector<Issue>& out) {
  if (jsTrim(text).empty()) return;
  const bool siemens = o.dialect == "siemens";
  std::string rewritten;
  const bool normalized =
      o.dialect == "fagor" || o.dialect == "okuma" || o.dialect == "mitsubishi" || o.dialect == "haas";
  // `prepared` may be a view into `rewritten`, so that string must stay alive and unchanged until
  // the reading is done.
  if (siemens) rewritten = numberNamedTools(text);
  else if (normalized) rewritten = normalizeDialect(text, o.dialect);
  const std::string_view prepared = siemens || normalized ? std::string_view(rewritten) : text;
  // The Siemens tool-word remark reads the lines as written.
  const std::vector<std::string_view> written = siemens ? splitLines(text) : std::vector<std::string_view>{};

  // ---- whole-program rules: one pass gathers what they need ----
  struct Cycle {
    // A P or Q missing from the cycle line stays unset and is not checked.
    int line;
    std::optional<double> p, q;
  };
  struct Block {
    // `lastLine` and `m99` are overwritten by each effective line of the block, so in the end they
    // describe its last one.
    double oNum;
    int lastLine;
    bool m99;
  };
  // Filled for the whole program before it is used. P and Q usually point to blocks after the
  // cycle line, so they cannot be judged while reading.
  std::unordered_set<double> nNumbers;
  std::vector<Cycle> cycles;  // G71/G72 lines
  std::vector<int> g96Lines;
  std::vector<std::pair<int, std::string>> writtenTools;
  std::vector<Block> blocks;  // the O blocks after the first
  bool anyG50 = false, anyG70 = false, anyMotion = false, ends = false, ret = false;
  int lastEffective = 0, oLines = 0;
  int firstNonBlank = 0, lastNonBlank = 0;
  bool firstIsPercent = false, lastIsPercent = false;
  // ---- modal pass, in the same reading; its findings follow the whole-program ones ----
  std::vector<Issue> pass;
  // Collects findings of the modal pass separately, because the whole-program ones must come first
  // but are known only at the end.
  auto later = [&](Issue&& i) { pass.push_back(std::move(i)); };
  int motionMode = 0;
  // A program that selects no feed mode is treated as feed per revolution, so the missing-speed
  // rule applies to it from the first cut.
  int feedMode = 95;
  int compMode = 40;
  // Holds the last of M3, M4 and M5. The rule for moves after a stop asks for 5, so a program that
  // has not programmed the spindle at all does not trigger it.
  int spindleState = 0;  // 0 = none
  int coolantState = 0;  // 0 = none
  bool cssActive = false;
  bool incrMode = false;
  std::optional<double> feedRate, spindleRpm;
  std::optional<std::string> activeTool;
  bool programEnded = false;
  std::unordered_map<double, int> firstLineOfN;
  std::map<std::string, std::vector<std::string>> offsetsOfTool;
  // Tells whether coolant was switched on since the last tool change, while `coolantState` holds
  // the last coolant code. Both are needed to see that the previous tool had coolant and it is now
  // off.
  bool coolantFlag = false;
  // Set at a tool change and settled by whichever comes first: coolant on, a feed move, the next
  // tool or the program end.
  std::optional<Pending> pending;
  int g91Line = 0;  // 0 = none
  std::vector<int> unreachable;
  bool firstMove = true;
  bool masterSpindle = false;  // Siemens: the speed comes with SETMS from another spindle

  // Reads `pending` without a test, so callers must check that it is set and reset it afterwards.
  auto reportM1 = [&](int line) {
    later(finding("M1", Severity::Medium, line, channel,
                   "Nový nástroj {tool} bez chladenia (predchádzajúci nástroj {prev} mal M8/M7)", "lint_M1",
                   P{{"tool", pending->tool}, {"prev", pending->prev}},
                   DetailText{"Možná chýbajúca aktivácia chladenia pre nový nástroj", "lint_M1d"}));
  };

  CheckLine l;
  std::string scratch;
  // The whole G and M codes below 128 of the current line as bits: the
  // rules ask for a dozen codes on every line.
  std::uint64_t gBits[2] = {0, 0}, mBits[2] = {0, 0};
  // `k` must lie between 0 and 127. The bits are refilled for each effective line, so the answer
  // is about the line being read.
  auto G = [&](int k) { return ((gBits[k >> 6] >> (k & 63)) & 1u) != 0; };
  auto M = [&](int k) { return ((mBits[k >> 6] >> (k & 63)) & 1u) != 0; };
  {
    CheckLine w;
    int n = 0;
    forEachLine(prepared, [&](std::string_view raw, std::size_t) {
      ++n;
      const std::string_view trimmed = trimLine(raw);
      if (!trimmed.empty()) {
        // Noted before the effective-line test, because a lone "%" is parsed as an empty line and
        // would be missed below it.
        if (firstNonBlank == 0) {
          firstNonBlank = n;
          firstIsPercent = trimmed == "%";
        }
        lastNonBlank = n;
        lastIsPercent = trimmed == "%";
      }
      // RET is accepted as an ending only when it stands alone on its line.
      if (siemens && trimmed.size() == 3 && asciiUpper(trimmed) == "RET") ret = true;
      parseInto(l, raw, n, scratch);
      // Returns from the lambda, so only this line is left out. The line count has already moved
      // on and stays in step with the text.
      if (!l.effective()) return;
      codeBits(l.gCodes, gBits);
      codeBits(l.mCodes, mBits);
      lastEffective = n;
      if (l.nNum) nNumbers.insert(*l.nNum);
      if (G(71) || G(72)) cycles.push_back({n, l.param('P'), l.param('Q')});
      if (G(96)) g96Lines.push_back(n);
      anyG50 = anyG50 || limitsSpindle(l, o.dialect);
      anyG70 = anyG70 || G(70);
      anyMotion = anyMotion || hasMotionG(l);
      ends = ends || M(30) || M(2) || (siemens && M(17));
      if (l.oNum) {
        // The first O number opens the main program and gets no block. From the second on each O
        // starts a block that must end with M99.
        if (++oLines >= 2) blocks.push_back({*l.oNum, n, false});
      } else if (!blocks.empty()) {
        blocks.back().lastLine = n;
        blocks.back().m99 = M(99);
      }
      if (siemens && static_cast<std::size_t>(n) <= written.size()) {
        // The prepared text already holds four-digit calls made from names, so the original line
        // is parsed again to find those really written that way. `scratch` can be shared because
        // `l` keeps its own copies of what it read.
        parseInto(w, written[n - 1], n, scratch);
        if (w.tCode) writtenTools.emplace_back(n, *w.tCode);
      }

      // modal pass
    const int ln = l.lineNum;
    if (siemens && setsMasterSpindle(l.raw)) masterSpindle = true;
    // After the end code a line is only collected, and the modal rules below no longer see it. A
    // line with nothing but M30 or M2 does not count as code. The whole-program facts gathered
    // above still include these lines.
    if (programEnded) {
      const bool code = !l.gCodes.empty() ||
                        std::any_of(l.mCodes.begin(), l.mCodes.end(), [](double m) { return m != 30 && m != 2; });
      if (code) unreachable.push_back(ln);
      return;
    }
    if (l.nNum) {
      // The first line of a number is kept, so a third use also refers back to it. Numbers reused
      // after the program end are not compared, as those lines have left already.
      auto it = firstLineOfN.find(*l.nNum);
      if (it != firstLineOfN.end())
        later(finding("M8", Severity::Medium, ln, channel, "Duplicitné N číslo: N{n}", "lint_M8", P{{"n", *l.nNum}},
                       DetailText{"Prvý výskyt na riadku {line}", "lint_M8d", P{{"line", double(it->second)}}}));
      else
        firstLineOfN.emplace(*l.nNum, ln);
    }
    // Codes act in written order. With G41 active, "G40 G55" is accepted because the compensation
    // is off by then, while "G55 G40" is reported.
    for (double g : l.gCodes) {
      if (g == 0 || g == 1 || g == 2 || g == 3) motionMode = static_cast<int>(g);
      else if (g == 40 || g == 41 || g == 42) compMode = static_cast<int>(g);
      else if (g == 90) {
        incrMode = false;
        g91Line = 0;
      } else if (g == 91) {
        incrMode = true;
        g91Line = ln;
      } else if (g == 94) feedMode = 94;
      else if (g == 95 || g == 99) feedMode = 95;
      else if (g == 96) cssActive = true;
      else if (g == 97) cssActive = false;
      else if (g >= 54 && g <= 59 && g == static_cast<int>(g) && compMode != 40)
        later(finding("C5", Severity::Critical, ln, channel, "Zmena WCS G{g} s aktívnou kompenzáciou rádiusu G{comp}",
                       "lint_C5", P{{"g", g}, {"comp", double(compMode)}}));
    }
    const auto F = l.param('F');
    const auto S = l.param('S');
    // F0 and S0 do not erase the value in force; only positive numbers replace it.
    if (F && *F > 0) feedRate = F;
    if (S && *S > 0) spindleRpm = S;
    if (F && *F > o.maxFeed)
      later(finding("I2", Severity::Info, ln, channel, "Feed F{feed} presahuje maximum {max} mm/min", "lint_I2",
                     P{{"feed", *F}, {"max", o.maxFeed}}));
    if (S && *S > o.maxRpm)
      later(finding("I3", Severity::Info, ln, channel, "Otáčky S{rpm} presahujú limit {max} RPM", "lint_I3",
                     P{{"rpm", *S}, {"max", o.maxRpm}}));
    // Order counts here too: "M9 M30" ends with the coolant off, while "M30 M9" is reported as
    // still on.
    for (double m : l.mCodes) {
      if (m == 3) {
        if (spindleState == 4)
          later(finding("S7", Severity::Severe, ln, channel, "Zmena smeru vretena M4→M3 bez M5 medzi nimi", "lint_S7a"));
        spindleState = 3;
      } else if (m == 4) {
        if (spindleState == 3)
          later(finding("S7", Severity::Severe, ln, channel, "Zmena smeru vretena M3→M4 bez M5 medzi nimi", "lint_S7b"));
        spindleState = 4;
      } else if (m == 5) {
        spindleState = 5;
      } else if (m == 7 || m == 8) {
        coolantState = static_cast<int>(m);
        coolantFlag = true;
        // Coolant has come on, so the waiting tool change is settled without a finding.
        pending.reset();
      } else if (m == 9) {
        coolantState = 9;
      } else if (m == 30 || m == 2) {
        if (pending && !coolantFlag) reportM1(ln);
        pending.reset();
        if (incrMode && g91Line > 0)
          later(finding("M9", Severity::Medium, ln, channel, "G91 nebol vrátený na G90 pred koncom programu", "lint_M9", {},
                         DetailText{"G91 aktivovaný na riadku {line}", "lint_M9d", P{{"line", double(g91Line)}}}));
        if (compMode != 40)
          later(finding("S1", Severity::Severe, ln, channel,
                         "Kompenzácia rádiusu G{comp} aktívna na konci programu — chýba G40", "lint_S1",
                         P{{"comp", double(compMode)}}));
        if (coolantState == 7 || coolantState == 8)
          later(finding("M13", Severity::Medium, ln, channel, "Chladenie M{coolant} aktívne na konci programu — chýba M9",
                         "lint_M13", P{{"coolant", double(coolantState)}}));
        // Takes effect from the next line; the rest of this one is still checked.
        programEnded = true;
      }
    }
    // Runs after the G and M codes of the same line have been applied, so "G40 T0202" and "M9
    // T0202" raise no finding about compensation or coolant left on.
    if (l.tCode) {
      const std::string& tool = *l.tCode;
      if (compMode != 40)
        later(finding("C1", Severity::Critical, ln, channel, "Výmena nástroja {tool} s aktívnou kompenzáciou rádiusu G{comp}",
                       "lint_C1", P{{"tool", tool}, {"comp", double(compMode)}}));
      if (coolantState == 7 || coolantState == 8)
        later(finding("M2", Severity::Medium, ln, channel, "Chladenie M{coolant} aktívne pred výmenou nástroja {tool}",
                       "lint_M2", P{{"coolant", double(coolantState)}, {"tool", tool}}));
      // The previous tool was replaced before it cut or got coolant. It is reported now, before
      // its entry can be overwritten.
      if (pending) {
        reportM1(ln);
        pending.reset();
      }
      // Needs coolant used by the old tool, switched off by M9, and a known old tool.
      // `coolantFlag` and `activeTool` still describe that tool here, so both must be updated
      // after this line.
      if (coolantFlag && coolantState == 9 && activeTool) pending = Pending{tool, *activeTool};
      // "T0103" splits into tool "01" and offset "03".
      const std::string base = tool.substr(1, 2);
      const std::string offset = tool.substr(3, 2);
      if (offset == "00")
        later(finding("S6", Severity::Severe, ln, channel, "Nástroj {tool} volaný s offsetom 00 — korekcia deaktivovaná",
                       "lint_S6", P{{"tool", tool}}));
      auto& seen = offsetsOfTool[base];
      if (std::find(seen.begin(), seen.end(), offset) == seen.end()) seen.push_back(offset);
      // From the second offset on, every call of the tool is reported with the list so far, for
      // example "T0101, T0103".
      if (seen.size() > 1) {
        std::string list;
        for (const auto& off : seen) list += (list.empty() ? "T" : ", T") + base + off;
        later(finding("M3", Severity::Medium, ln, channel, "Nástroj T{base}xx s rôznymi offsetmi: {offsets}", "lint_M3",
                       P{{"base", base}, {"offsets", list}}));
      }
      coolantFlag = false;
      activeTool = tool;
    }
    // A feed move cuts: dwells, setting and reference-return lines carry
    // X/Z/U/W words that are no motion under the modal G1.
    const bool hasAxis = l.param('X') || l.param('Z') || l.param('U') || l.param('W');
    const bool nonMotion = G(4) || G(10) || G(28) || G(50);
    // The line's own G1 to G3 or the modal one counts. After G1, "X50" is a feed move, while "G0
    // X50" and "G4 X2" are not.
    const bool feedMove = hasAxis && !G(0) && !nonMotion &&
                          (G(1) || G(2) || G(3) || (motionMode >= 1 && motionMode <= 3));
    if (feedMove) {
      // The first cut decides: without coolant the change is reported, and either way the entry is
      // cleared so that it cannot be reported twice.
      if (pending && !coolantFlag) reportM1(ln);
      pending.reset();
      if (spindleState == 5)
        later(finding("C3", Severity::Critical, ln, channel, "Pohyb G1/G2/G3 po M5 bez opätovného M3/M4", "lint_C3"));
      // Only the first feed move is judged, so a missing feed gives one finding and not one per
      // block.
      if (firstMove) {
        if ((!feedRate || *feedRate == 0) && !F)
          later(finding("S2", Severity::Severe, ln, channel, "Prvý pohybový blok G1/G2/G3 bez nastaveného feed (F)", "lint_S2"));
        firstMove = false;
      }
      // An S word on this line has already been stored and counts. Unlike the feed rule above,
      // this one repeats for each affected move.
      if (feedMode == 95 && (!spindleRpm || *spindleRpm == 0) && !masterSpindle)
        later(finding("S3", Severity::Severe, ln, channel, "G95 (feed per rev) aktívne s S=0 — efektívny feed = 0 mm/min",
                       "lint_S3"));
      auto thread = std::find_if(l.gCodes.begin(), l.gCodes.end(), [](double g) { return g == 32 || g == 33 || g == 76; });
      if (thread != l.gCodes.end() && cssActive)
        later(finding("C6", Severity::Critical, ln, channel, "Závitovanie G{g} s aktívnym G96 (CSS) — nestabilné otáčky",
                       "lint_C6", P{{"g", *thread}}, DetailText{"Použite G97 pred závitovaním", "lint_C6d"}));
      const auto K = l.param('K');
      // One nonzero value is enough, whether it comes from F or K.
      if (G(76) && (!F || *F == 0) && (!K || *K == 0))
        later(finding("M11", Severity::Medium, ln, channel,
                       "G76 závitovanie: chýba alebo je 0 parameter stúpania (F alebo K)", "lint_M11"));
    }
    if (G(4)) {
      const auto X = l.param('X');
      const auto Pv = l.param('P');
      if ((X && *X == 0) || (Pv && *Pv == 0) || (F && *F == 0))
        later(finding("M7", Severity::Medium, ln, channel, "G4 dwell s hodnotou 0", "lint_M7"));
      // X is preferred over F and F over P. X and F are taken as seconds and P as milliseconds, so
      // P1500 gives 1.5.
      const double sec = X ? *X : F ? *F : Pv ? *Pv / 1000 : 0;
      if (sec > o.maxDwellSeconds)
        later(finding("I7", Severity::Info, ln, channel, "G4 dwell {sec}s presahuje limit {max}s", "lint_I7",
                       P{{"sec", jsToFixed(sec, 1)}, {"max", o.maxDwellSeconds}}));
    }
    {
      // Searches the raw line, since parsing has already replaced the comments. Blanks between the
      // parentheses still count as empty, and one finding per line is enough.
      for (std::size_t i = findByte(l.raw, '('); i != std::string::npos; i = findByte(l.raw, '(', i + 1)) {
        const std::size_t j = checks::skipSpace(l.raw, i + 1);
        if (j < l.raw.size() && l.raw[j] == ')') {
          later(finding("I4", Severity::Info, ln, channel, "Prázdny komentár ()", "lint_I4"));
          break;
        }
      }
    }
    // Writes straight into `pass`, so the remarks keep their place among the findings of this
    // line.
    if (siemens) siemensRemarks(l, channel, o, pass);
    for (double g : l.gCodes)
      if (!isKnownGCode(g, o.dialect))
        later(finding("I8", Severity::Info, ln, channel, "Neznámy G kód: G{g}", "lint_I8G", P{{"g", g}}));
    if (!siemens)
      for (double m : l.mCodes)
        if (!inRange(m, o) && !isKnownM(m))
          later(finding("I8", Severity::Info, ln, channel, "Neznámy M kód: M{m}", "lint_I8M", P{{"m", m}}));
    const auto Z = l.param('Z');
    const auto X = l.param('X');
    // A Z equal to the limit passes. The rule looks at any Z word on the line, whether or not it
    // belongs to a move.
    if (Z && *Z < o.maxNegativeZ)
      later(finding("M12", Severity::Medium, ln, channel, "Veľmi záporná Z: Z{z}mm (limit {limit}mm)", "lint_M12",
                     P{{"z", jsToFixed(*Z, 3)}, {"limit", o.maxNegativeZ}},
                     DetailText{"Možný náraz do skľučovadla", "lint_M12d"}));
    if (X && *X < 0)
      later(finding("I9", Severity::Info, ln, channel, "Pohyb na záporné X: X{x} (pod stred v diameter mode)", "lint_I9",
                     P{{"x", *X}}));
    });
  }
  // P and Q are checked apart, so a cycle with two wrong targets gives two findings on the same
  // line.
  for (const Cycle& c : cycles) {
    for (char letter : {'P', 'Q'}) {
      const auto& v = letter == 'P' ? c.p : c.q;
      if (!v || nNumbers.count(*v)) continue;
      const bool p = letter == 'P';
      out.push_back(finding("C7", Severity::Critical, c.line, channel,
                     p ? "Canned cycle G71/G72: P odkazuje na neexistujúce N{n}"
                       : "Canned cycle G71/G72: Q odkazuje na neexistujúce N{n}",
                     p ? "lint_C7P" : "lint_C7Q", P{{"n", *v}}));
    }
  }
  // A limit anywhere in the program satisfies this rule, even after the G96. Without one, each G96
  // line is reported.
  if (!siemens && !anyG50)
    for (int line : g96Lines)
      out.push_back(finding("C2", Severity::Critical, line, channel,
                     "G96 (CSS mód) bez G50 (limit otáčok) — nebezpečné pretočenie vretena", "lint_C2", {},
                     DetailText{"Pridajte G50 Sxxxxx pred G96", "lint_C2d"}));
  // Reported on the last effective line. An end code anywhere satisfies it, since only its
  // presence was recorded.
  if (lastEffective > 0 && !ends && !ret)
    out.push_back(finding("C4", Severity::Critical, lastEffective, channel, "Program nekončí M30 alebo M02", "lint_C4"));
  // Several cycles without a finishing pass give one finding, on the first of them.
  if (!siemens && !cycles.empty() && !anyG70)
    out.push_back(finding("S5", Severity::Severe, cycles.front().line, channel,
                   "G71/G72 hrubovací cyklus bez následného G70 (dokončovací cyklus)", "lint_S5"));
  if (!siemens && firstNonBlank > 0) {
    if (!firstIsPercent) out.push_back(finding("I1", Severity::Info, 1, channel, "Chýba % na začiatku programu", "lint_I1s"));
    if (!lastIsPercent)
      out.push_back(finding("I1", Severity::Info, lastNonBlank, channel, "Chýba % na konci programu", "lint_I1e"));
  }
  for (const auto& [line, tool] : writtenTools)
    out.push_back(finding("I8", Severity::Info, line, channel, "Fanuc formát T-kódu {tool} — Siemens používa \"T1 D1\" formát",
                   "lint_I8_siemens_tcode", P{{"tool", tool}}));
  // A program with no effective line is left out here, as in the end-code rule.
  if (lastEffective > 0 && !anyMotion)
    out.push_back(finding("I6", Severity::Info, 1, channel, "Program neobsahuje žiadny pohybový blok (G0/G1/G2/G3)", "lint_I6"));
  for (const Block& b : blocks)
    if (!b.m99)
      out.push_back(finding("M6", Severity::Medium, b.lastLine, channel, "Subprogram O{oNum} bez M99 na konci", "lint_M6",
                     P{{"oNum", b.oNum}}));

  out.insert(out.end(), std::make_move_iterator(pass.begin()), std::make_move_iterator(pass.end()));
  // All lines after the end share one finding, placed on the first of them, with their number in
  // `n`. The detail has no parameters of its own; its "{n}" is filled from the message ones, which
  // `finding` also passes to the detail template.
  if (!unreachable.empty())
    out.push_back(finding("M5", Severity::Medium, unreachable.front(), channel, "Nedosiahnuteľný kód za M30/M02", "lint_M5",
                   P{{"n", double(unreachable.size())}}, DetailText{"{n} riadok(ov) za koncom programu", "lint_M5d"}));
}

// The sink is called after the whole text has been checked, so it receives the findings in final
// report order and not while lines are being read.
void lintChannel(std::string_view text, std::string_view channel, const CheckOptions& o, const IssueSink& report) {
  std::vector<Issue> out;
  checks::lintInto(text, channel, o, out);
  for (const Issue& i : out) report(i);
}

std::vector<Issue> lintChannel(std::string_view text, std::string_view channel, const CheckOptions& options) {
  std::vector<Issue> out;
  checks::lintInto(text, channel, options, out);
  return out;
}

}  // namespace velquor::checks
