// Rules that compare the two channels' sync points, the Siemens barrier rule,
// and the driver that runs every check in report order.
#include <algorithm>
#include <map>
#include <set>

#include "checks/check_scan.h"
#include "checks/issue_text.h"
#include "velquor/base/lines.h"
#include "velquor/base/scan.h"

namespace velquor::checks {

using base::findEither;
using base::forEachLine;
using base::jsParseFloat;
using base::splitLines;

namespace {

using P = IssueParams;

// One program marker or M code, with the 1-based line it was read from. The code is a double
// because digitsValue returns one; codes are matched with ==, so they must come from that same
// parser.
struct Marker {
  double code;
  int line;
};

// Every "<keyword>(<digits>" (and, with `closed`, ")") of upper-cased `s`;
// `wordStart` asks for the keyword at a word start, `firstOnly` for one per line.
void collectMarkers(std::string_view s, std::string_view keyword, bool closed, bool wordStart, bool firstOnly, int line,
                    std::vector<Marker>& out) {
  // Each hit is tested on its own, and a rejected one only moves the search one character on.
  // Asking for "(" straight after the keyword keeps WAITM apart from WAITMC: in "WAITMC(5)" the
  // text after "WAITM" is "C", so the hit is dropped.
  for (std::size_t i = s.find(keyword); i != std::string_view::npos; i = s.find(keyword, i + 1)) {
    if (wordStart && !atWordStart(s, i)) continue;
    std::size_t j = skipSpace(s, i + keyword.size());
    if (j >= s.size() || s[j] != '(') continue;
    j = skipSpace(s, j + 1);
    const std::size_t e = skipDigits(s, j);
    if (e == j) continue;
    // Without `closed` only the first argument is read and the rest is ignored: "WAITM(12,2)"
    // gives 12. With it, "SETM(12,2)" gives nothing, since a comma follows the digits.
    if (closed) {
      const std::size_t k = skipSpace(s, e);
      if (k >= s.size() || s[k] != ')') continue;
    }
    const double code = digitsValue(s.substr(j, e - j));
    // A digit run too long for a double could become infinity, and two such codes would then
    // compare equal.
    if (!std::isfinite(code)) continue;
    out.push_back({code, line});
    // Reached only after an accepted marker, so malformed hits earlier on the line don't use up
    // the single result.
    if (firstOnly) return;
  }
}

bool holds(const std::vector<Marker>& list, double code) {
  return std::any_of(list.begin(), list.end(), [code](const Marker& m) { return m.code == code; });
}

// Markers of one channel by keyword, in program order with repeats kept.
struct SiemensMarkers {
  std::vector<Marker> setm, waitm, waitmc;
};

SiemensMarkers siemensMarkers(std::string_view text) {
  SiemensMarkers m;
  std::string u;
  int n = 0;
  forEachLine(text, [&](std::string_view raw, std::size_t) {
    ++n;
    // The "(...)" parts must stay in this copy, because the marker numbers stand inside them; the
    // M code scans strip them instead.
    upperInto(u, raw);
    collectMarkers(u, "SETM", true, false, false, n, m.setm);
    collectMarkers(u, "WAITM", false, false, false, n, m.waitm);
    collectMarkers(u, "WAITMC", false, false, false, n, m.waitmc);
  });
  return m;
}

// The first M word of each line within the sync range ("(...)" removed).
std::vector<Marker> syncCodes(std::string_view text, const CheckOptions& o) {
  std::vector<Marker> out;
  std::string s;
  int n = 0;
  forEachLine(text, [&](std::string_view raw, std::size_t) {
    ++n;
    // Cheap way out before the upper-cased copy is made. The line count has already moved on, so
    // later markers keep their right line.
    if (findEither(raw, 'M', 'm') == std::string_view::npos) return;
    upperInto(s, raw, true);
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != 'M' || precededByLetter(s, i)) continue;
      const std::size_t j = skipSpace(s, i + 1);
      const std::size_t e = skipDigits(s, j);
      if (e == j) continue;
      const double m = digitsValue(std::string_view(s).substr(j, e - j));
      if (std::isfinite(m) && m >= o.syncMCodeRange[0] && m <= o.syncMCodeRange[1]) out.push_back({m, n});
      // Ends this line at its first numbered M word, even when that is out of range. With a range
      // of 100 to 199, "M8 M100" adds nothing.
      return;
    }
  });
  return out;
}

// Gives the position in the list, not the line, so that callers can compare the order of sync
// points; empty when the code is absent.
std::optional<std::size_t> firstIndex(const std::vector<Marker>& list, double code) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].code == code) return i;
  return std::nullopt;
}

}  // namespace

// Reports each WAITM that the other channel leaves unanswered, once per occurrence, so a repeated
// marker gives repeated findings. SETM and WAITMC serve only as answers and are not reported
// themselves. With either channel blank there is nothing to compare.
std::vector<Issue> twoChannelSiemensChecks(std::string_view textK1, std::string_view textK2) {
  std::vector<Issue> out;
  if (isBlank(textK1) || isBlank(textK2)) return out;
  const SiemensMarkers k1 = siemensMarkers(textK1);
  const SiemensMarkers k2 = siemensMarkers(textK2);
  // A WAITM meets the other channel's SETM, WAITM or WAITMC of its marker,
  // as the playback pairs them.
  auto answered = [](const SiemensMarkers& other, double code) {
    return holds(other.setm, code) || holds(other.waitm, code) || holds(other.waitmc, code);
  };
  for (const Marker& m : k1.waitm)
    if (!answered(k2, m.code))
      out.push_back(finding("S4", Severity::Severe, m.line, "K1", "WAITM({code}) v K1 — chýba SETM({code}) v K2",
                            "lint_S4K1", P{{"code", m.code}}));
  for (const Marker& m : k2.waitm)
    if (!answered(k1, m.code))
      out.push_back(finding("S4", Severity::Severe, m.line, "K2", "WAITM({code}) v K2 — chýba SETM({code}) v K1",
                            "lint_S4K2", P{{"code", m.code}}));
  return out;
}

std::vector<Issue> twoChannelMCodeChecks(std::string_view textK1, std::string_view textK2, const CheckOptions& o) {
  std::vector<Issue> out;
  const bool both = !isBlank(textK1) && !isBlank(textK2);
  if (both) {
    const std::vector<Marker> c1 = syncCodes(textK1, o);
    const std::vector<Marker> c2 = syncCodes(textK2, o);
    // The set drops repeats and sorts, so findings come out by rising code rather than by line.
    std::set<double> codes;
    for (const auto& m : c1) codes.insert(m.code);
    for (const auto& m : c2) codes.insert(m.code);
    for (double code : codes) {
      const auto i1 = firstIndex(c1, code);
      const auto i2 = firstIndex(c2, code);
      if (i1 && !i2)
        out.push_back(finding("S4", Severity::Severe, c1[*i1].line, "K1", "Sync M{code} len v K1 — chýba v K2",
                              "lint_S4K1", P{{"code", code}}));
      else if (i2 && !i1)
        out.push_back(finding("S4", Severity::Severe, c2[*i2].line, "K2", "Sync M{code} len v K2 — chýba v K1",
                              "lint_S4K2", P{{"code", code}}));
    }
    if (c1.size() != c2.size())
      out.push_back(finding("M4", Severity::Medium, 1, "BOTH", "Rôzny počet sync bodov: K1 má {c1}, K2 má {c2}", "lint_M4",
                            P{{"c1", double(c1.size())}, {"c2", double(c2.size())}}));
    std::optional<double> prev;
    std::size_t prev1 = 0, prev2 = 0;
    for (double code : codes) {
      const auto i1 = firstIndex(c1, code);
      const auto i2 = firstIndex(c2, code);
      if (!i1 || !i2) continue;
      // Walking the shared codes upwards, their first positions must not go back in either
      // channel. If K1 has M101 then M100, and K2 has M100 then M101, code 100 leaves prev1 = 1;
      // code 101 has index 0 in K1, so M100→M101 is reported on K1's M101 line.
      if (prev && (*i1 < prev1 || *i2 < prev2)) {
        out.push_back(finding("M10", Severity::Medium, c1[*i1].line, "BOTH", "Sync kódy v nesprávnom poradí: M{prev}→M{cur}",
                              "lint_M10", P{{"prev", *prev}, {"cur", code}}));
        // One finding is enough: a single misplaced code could set off several more.
        break;
      }
      prev = code;
      prev1 = *i1;
      prev2 = *i2;
    }
  }
  // Needs only K2, so it runs even when K1 is blank.
  if (!isBlank(textK2)) {
    bool synced = false;
    std::string s;
    int n = 0;
    forEachLine(textK2, [&](std::string_view raw, std::size_t) {
      ++n;
      if (synced) return;
      upperInto(s, raw, true);
      // Unlike syncCodes, this looks at every M word up to the first sync code, so order within a
      // line counts: "M3 M100" is reported, "M100 M3" is not.
      for (std::size_t i = 0; i < s.size() && !synced; ++i) {
        if (s[i] != 'M' || precededByLetter(s, i)) continue;
        const std::size_t j = skipSpace(s, i + 1);
        const std::size_t e = skipDigits(s, j);
        if (e == j) continue;
        const double m = digitsValue(std::string_view(s).substr(j, e - j));
        if (!std::isfinite(m)) continue;
        // Tested before the spindle codes, so a range that includes 3 or 4 makes them sync points.
        if (m >= o.syncMCodeRange[0] && m <= o.syncMCodeRange[1])
          synced = true;
        else if (m == 3 || m == 4)
          out.push_back(finding("S8", Severity::Severe, n, "K2", "Vreteno K2 M{m} zapnuté pred prvým sync M kódom",
                                "lint_S8", P{{"m", m}}));
      }
    });
  }
  return out;
}

// Stricter than the S4 rule: a SETM does not count as a partner here. WAITM(1) in K1 against only
// SETM(1) in K2 passes S4 but is reported by this check.
std::vector<Issue> barrierChecks(std::string_view textK1, std::string_view textK2) {
  std::vector<Issue> out;
  if (isBlank(textK1) || isBlank(textK2)) return out;
  struct Waits {
    std::vector<Marker> own;    // WAITM, first line of each marker
    std::vector<Marker> waits;  // WAITM and WAITMC: what the other channel can meet
  };
  auto scanText = [](std::string_view text) {
    Waits w;
    std::string u;
    int n = 0;
    forEachLine(text, [&](std::string_view raw, std::size_t) {
      ++n;
      if (isSemicolonComment(raw)) return;
      upperInto(u, raw);
      std::vector<Marker> found;
      collectMarkers(u, "WAITM", false, true, true, n, found);
      for (const Marker& m : found) {
        // Keeping just the first line of each marker limits the report to one finding per marker
        // and channel.
        if (!holds(w.own, m.code)) w.own.push_back(m);
        w.waits.push_back(m);
      }
      // WAITMC goes into `waits` alone, so it can answer the other channel's WAITM but never
      // raises a finding of its own.
      collectMarkers(u, "WAITMC", false, true, false, n, w.waits);
    });
    return w;
  };
  const Waits k1 = scanText(textK1);
  const Waits k2 = scanText(textK2);
  static constexpr std::string_view MSG =
      "WAITM({marker}) has no matching barrier in the other channel — simulation will deadlock";
  for (const Marker& m : k1.own)
    if (!holds(k2.waits, m.code))
      out.push_back(finding("SC_C2", Severity::Critical, m.line, "K1", MSG, "check_SC_C2", P{{"marker", m.code}}));
  for (const Marker& m : k2.own)
    if (!holds(k1.waits, m.code))
      out.push_back(finding("SC_C2", Severity::Critical, m.line, "K2", MSG, "check_SC_C2", P{{"marker", m.code}}));
  return out;
}

// The order of the calls is the order of the report, as nothing is sorted afterwards.
// `optimizeMode` leaves out the checks that compare the channels and keeps those that look at one
// channel at a time.
std::vector<Issue> runChecks(std::string_view textK1, std::string_view textK2, const CheckOptions& options,
                             bool optimizeMode) {
  std::vector<Issue> out;
  auto append = [&](std::vector<Issue>&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  lintInto(textK1, "K1", options, out);
  lintInto(textK2, "K2", options, out);
  const bool siemens = options.dialect == "siemens";
  // Any dialect other than "siemens" gets the M code rules. Both functions handle blank channels
  // themselves, so no guard is needed here.
  if (!optimizeMode)
    append(siemens ? twoChannelSiemensChecks(textK1, textK2) : twoChannelMCodeChecks(textK1, textK2, options));
  if (options.dialect == "fanuc") {
    // Split once per channel, as both Fanuc checks below read the same lines.
    const auto lines1 = splitLines(textK1);
    const auto lines2 = splitLines(textK2);
    if (!isBlank(textK1)) append(fanucChecks(lines1, "K1"));
    if (!isBlank(textK2)) append(fanucChecks(lines2, "K2"));
    if (!isBlank(textK1)) append(checkG71MixedFormat(lines1, "K1"));
    if (!isBlank(textK2)) append(checkG71MixedFormat(lines2, "K2"));
  } else if (siemens) {
    if (!isBlank(textK1)) append(siemensChecks(textK1, "K1"));
    if (!isBlank(textK2)) append(siemensChecks(textK2, "K2"));
    if (!optimizeMode) append(barrierChecks(textK1, textK2));
  }
  return out;
}

}  // namespace velquor::checks
