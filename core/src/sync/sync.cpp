// Siemens marker statements, wait M-codes and the pairing of both channels'
// synchronisation lines.
#include "velquor/sync/sync.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "velquor/gcode/scan.h"

namespace velquor::sync {

using base::Json;
using base::asciiUpper;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsParseInt;
using base::jsTrim;

namespace {

// A whole-number value as an int, or none when it does not fit (a code that
// large can be no marker or wait code of a real control).
std::optional<int> toInt(double v) {
  // The range test must precede the cast, as converting an out-of-range double to int is
  // undefined. NaN would pass both comparisons, so it is ruled out first.
  if (!std::isfinite(v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<int> digitsToInt(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  return toInt(jsParseInt(digits, 10));
}

// Position after an optional leading block number "N<digits><blanks>".
std::size_t skipBlockNumber(std::string_view s) {
  // The digit must follow the N directly. For "N10 SETM(1)" the result is 4, the position of the
  // S; a line without a block number gives 0.
  if (!s.empty() && asciiUpper(s[0]) == 'N' && s.size() > 1 && isAsciiDigit(s[1])) {
    return gcode::skipSpace(s, gcode::skipDigits(s, 1));
  }
  return 0;
}

// "<keyword>\s*(" at the start of the statement (after the block number);
// returns the position after "(".
std::optional<std::size_t> matchCall(std::string_view line, std::string_view keyword) {
  std::size_t i = skipBlockNumber(line);
  if (!gcode::matchWordAt(line, i, keyword)) return std::nullopt;
  i = gcode::skipSpace(line, i + keyword.size());
  // Requiring the bracket right after the optional blanks keeps a short keyword from matching a
  // longer one: WAITM fails on "WAITMC(1)" because a C follows.
  if (i >= line.size() || line[i] != '(') return std::nullopt;
  return i + 1;
}

// "<keyword>\s*(\s*(\d+)\s*)" at the start of the statement.
std::optional<int> matchNumberCall(std::string_view line, std::string_view keyword) {
  auto open = matchCall(line, keyword);
  if (!open) return std::nullopt;
  std::size_t i = gcode::skipSpace(line, *open);
  const std::size_t end = gcode::skipDigits(line, i);
  if (end == i) return std::nullopt;
  const std::size_t close = gcode::skipSpace(line, end);
  if (close >= line.size() || line[close] != ')') return std::nullopt;
  return digitsToInt(line.substr(i, end - i));
}

// The argument text of a WAITM-style call: the block number and everything
// up to the keyword and "(" removed, cut at the first ")".
std::string_view callArguments(std::string_view line, std::string_view keyword) {
  // Searches for the keyword instead of expecting it at the start, skipping occurrences without a
  // bracket. "N20 WAITMC (5, 1, 2)" yields "5, 1, 2". Without a closing bracket the text runs to
  // the end of the line. The result is a view into line and lives no longer than it.
  std::string_view rest = line.substr(skipBlockNumber(line));
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!gcode::matchWordAt(rest, i, keyword)) continue;
    const std::size_t j = gcode::skipSpace(rest, i + keyword.size());
    if (j < rest.size() && rest[j] == '(') {
      rest = rest.substr(j + 1);
      break;
    }
  }
  const std::size_t close = rest.find(')');
  return close == std::string_view::npos ? rest : rest.substr(0, close);
}

// Returns at least one part, even for empty text, so waitStatement may use front() without a
// check. Empty parts between commas are kept.
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
}

// A WAITM or WAITMC statement: the marker is the first argument, which must
// be a number.
std::optional<SyncStatement> waitStatement(std::string_view line, std::string_view keyword,
                                           SyncStatementType type, int lineNumber) {
  if (!matchCall(line, keyword)) return std::nullopt;
  const auto parts = splitCommas(callArguments(line, keyword));
  // A first argument that is no number, or one too large for an int, rejects the whole statement.
  auto marker = toInt(jsParseInt(jsTrim(parts.front()), 10));
  if (!marker) return std::nullopt;
  // For WAITM(5,1,2) the marker is 5 and syncArguments supplies the channels 1 and 2.
  return SyncStatement{type, *marker, syncArguments(line, keyword), lineNumber};
}

// First M word not preceded by a letter: M, blanks, digits.
std::optional<int> firstMWord(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a capital M is recognised, so the caller has to convert the line first. The letter test
    // keeps the M inside a word such as "COM1" from counting.
    if (s[i] != 'M' || (i > 0 && isAsciiAlpha(s[i - 1]))) continue;
    const std::size_t d = gcode::skipSpace(s, i + 1);
    const std::size_t end = gcode::skipDigits(s, d);
    // The search ends at the first M word with digits, even if its number does not fit an int; an
    // M without digits is passed over.
    if (end > d) return digitsToInt(s.substr(d, end - d));
  }
  return std::nullopt;
}

Json sideTypeJson(const std::optional<SyncSideType>& t) {
  return t ? Json(std::string(syncSideTypeName(*t))) : Json(nullptr);
}

// Callers are expected to have at least one side: with neither present the result is K2Only.
SyncStatus statusOf(bool k1, bool k2) {
  return k1 && k2 ? SyncStatus::Paired : (k1 ? SyncStatus::K1Only : SyncStatus::K2Only);
}

}  // namespace

std::string_view syncStatementTypeName(SyncStatementType t) {
  switch (t) {
    case SyncStatementType::SETM: return "SETM";
    case SyncStatementType::WAITM: return "WAITM";
    case SyncStatementType::WAITMC: return "WAITMC";
    case SyncStatementType::CLEARM: return "CLEARM";
    case SyncStatementType::WAITE: return "WAITE";
  }
  return "SETM";
}

// syncPointsFromJson compares against these same texts, so a change here must be made there too.
std::string_view syncStatusName(SyncStatus s) {
  switch (s) {
    case SyncStatus::Paired: return "paired";
    case SyncStatus::K1Only: return "k1-only";
    case SyncStatus::K2Only: return "k2-only";
  }
  return "paired";
}

// readSideType reads these texts back; both must change together.
std::string_view syncSideTypeName(SyncSideType t) {
  switch (t) {
    case SyncSideType::Setm: return "setm";
    case SyncSideType::Waitm: return "waitm";
    case SyncSideType::Waitmc: return "waitmc";
  }
  return "waitm";
}

SyncConfig syncConfigFromJson(const Json& config) {
  SyncConfig c;
  if (!config.is_object()) return c;
  auto dialect = config.find("cncDialect");
  if (dialect != config.end() && dialect->is_string()) c.dialect = dialect->get<std::string>();
  // Reads each bound separately, so one that is missing or not a number keeps its default.
  auto readRange = [&](const Json& obj, const char* lo, const char* hi) {
    auto a = obj.find(lo);
    auto b = obj.find(hi);
    if (a != obj.end() && a->is_number()) c.rangeMin = a->get<double>();
    if (b != obj.end() && b->is_number()) c.rangeMax = b->get<double>();
  };
  auto range = config.find("syncRange");
  // A syncRange record takes precedence as a whole: the flat keys are then not consulted, not even
  // for a bound the record lacks.
  if (range != config.end() && range->is_object()) {
    readRange(*range, "min", "max");
  } else {
    readRange(config, "syncCodeMin", "syncCodeMax");
  }
  return c;
}

std::optional<SetmsMatch> matchSetms(std::string_view line) {
  auto open = matchCall(line, "SETMS");
  if (!open) return std::nullopt;
  std::size_t i = gcode::skipSpace(line, *open);
  const std::size_t end = gcode::skipDigits(line, i);
  const std::size_t close = gcode::skipSpace(line, end);
  if (close >= line.size() || line[close] != ')') return std::nullopt;
  SetmsMatch m;
  // Empty brackets still count as a match, only without a spindle, as does a number too large for
  // an int. Anything else that is not digits, as in SETMS(A), is no match. coupleRange relies on
  // the difference: an entry without a spindle number ends the coupling from an earlier line.
  if (end > i) m.spindle = digitsToInt(line.substr(i, end - i));
  return m;
}

std::vector<int> syncArguments(std::string_view line, std::string_view keyword) {
  const std::string upperKeyword = asciiUpper(keyword);
  std::vector<int> values;
  for (std::string_view part : splitCommas(callArguments(line, upperKeyword))) {
    // Arguments that are not numbers are dropped without shifting anything else: WAITM(5,A,2)
    // leaves 5 and 2 here.
    if (auto v = toInt(jsParseInt(jsTrim(part), 10))) values.push_back(*v);
  }
  // Removes the first number found, which is the marker only if the first argument is numeric.
  // waitStatement checks that before it calls; other callers must take care of it themselves.
  if (!values.empty()) values.erase(values.begin());
  return values;
}

// Yields at most one statement per line, in text order, because each match is tied to the start of
// the line after the block number.
std::vector<SyncStatement> parseSyncStatements(std::string_view text) {
  std::vector<SyncStatement> out;
  gcode::forEachLine(text, [&](std::string_view raw, std::size_t index) {
    if (raw.find('(') == std::string_view::npos) return;  // every statement has its "("
    // This copy lives only for the current line. The matchers work on views into it, and the
    // statements stored in out keep numbers only, so nothing refers to it afterwards.
    const std::string line = asciiUpper(jsTrim(raw));
    const int lineNumber = static_cast<int>(index) + 1;
    if (auto m = matchNumberCall(line, "SETM")) {
      out.push_back({SyncStatementType::SETM, *m, {}, lineNumber});
    } else if (matchCall(line, "WAITMC")) {
      // The keyword alone selects the branch, so a WAITMC with an unusable marker adds nothing and
      // is not tried as another statement.
      if (auto s = waitStatement(line, "WAITMC", SyncStatementType::WAITMC, lineNumber)) out.push_back(*s);
    } else if (matchCall(line, "WAITM")) {
      if (auto s = waitStatement(line, "WAITM", SyncStatementType::WAITM, lineNumber)) out.push_back(*s);
    } else if (auto c = matchNumberCall(line, "CLEARM")) {
      out.push_back({SyncStatementType::CLEARM, *c, {}, lineNumber});
    } else if (auto w = matchNumberCall(line, "WAITE")) {
      out.push_back({SyncStatementType::WAITE, *w, {}, lineNumber});
    }
  });
  return out;
}

std::vector<SyncRef> findSyncMCodes(std::string_view text, const SyncConfig& config) {
  std::vector<SyncRef> out;
  gcode::forEachLine(text, [&](std::string_view raw, std::size_t index) {
    if (raw.find_first_of("Mm") == std::string_view::npos) return;
    // Bracketed comments go first, so the M200 in "(WAIT M200) G4" is not taken for a code.
    const std::string line = asciiUpper(gcode::stripParenGroups(jsTrim(raw)));
    auto code = firstMWord(line);
    // Both bounds are inclusive. Only the line's first M word is tested against them.
    if (code && *code >= config.rangeMin && *code <= config.rangeMax) {
      out.push_back({*code, static_cast<int>(index) + 1});
    }
  });
  return out;
}

std::vector<SyncPoint> pairSiemensStatements(const std::vector<SyncStatement>& k1,
                                             const std::vector<SyncStatement>& k2) {
  // First statement of each kind per marker; later repeats take no part.
  using First = std::map<int, int>;  // marker -> line
  First setm1, waitm1, waitmc1, waitm2, waitmc2;
  std::set<int> markers;
  auto note = [&](First& group, const SyncStatement& s) {
    // emplace leaves an existing entry alone, which is what makes the first statement of a marker
    // win.
    group.emplace(s.marker, s.lineNumber);
    markers.insert(s.marker);
  };
  for (const auto& s : k1) {
    if (s.type == SyncStatementType::SETM) note(setm1, s);
    if (s.type == SyncStatementType::WAITM) note(waitm1, s);
    if (s.type == SyncStatementType::WAITMC) note(waitmc1, s);
  }
  for (const auto& s : k2) {
    if (s.type == SyncStatementType::WAITM) note(waitm2, s);
    if (s.type == SyncStatementType::WAITMC) note(waitmc2, s);
    if (s.type == SyncStatementType::SETM) markers.insert(s.marker);
  }
  auto find = [](const First& g, int m) -> std::optional<int> {
    auto it = g.find(m);
    if (it == g.end()) return std::nullopt;
    return it->second;
  };
  std::vector<SyncPoint> out;
  // The set runs in ascending order, so points come out by marker number, not by line;
  // synchronisedTotal sorts them again for that reason.
  for (int m : markers) {
    auto t = find(setm1, m), w1 = find(waitm1, m), c1 = find(waitmc1, m);
    auto w2 = find(waitm2, m), c2 = find(waitmc2, m);
    if (!w1 && !c1 && !w2 && !c2) continue;  // a SETM alone makes no point
    SyncPoint p;
    p.mCode = m;
    // When a marker has several kinds of statement in K1, the SETM line is preferred, then WAITM,
    // then WAITMC. In K2 WAITM goes before WAITMC.
    if (auto l1 = t ? t : (w1 ? w1 : c1)) p.k1 = SyncRef{m, *l1};
    if (auto l2 = w2 ? w2 : c2) p.k2 = SyncRef{m, *l2};
    p.k1Type = t ? SyncSideType::Setm : SyncSideType::Waitm;
    // The types are filled in even for a side that has no statement, where Waitm stands. Use k1,
    // k2 or the status to learn whether a side exists.
    p.k2Type = (c2 && !w2) ? SyncSideType::Waitmc : SyncSideType::Waitm;
    p.status = statusOf(p.k1.has_value(), p.k2.has_value());
    out.push_back(p);
  }
  return out;
}

std::vector<SyncPoint> pairSyncCodes(const std::vector<SyncRef>& k1, const std::vector<SyncRef>& k2) {
  std::map<int, std::pair<std::optional<SyncRef>, std::optional<SyncRef>>> byCode;
  for (const auto& r : k1) {
    // Indexing creates the entry for a new code, and the test below keeps the first line when a
    // code repeats. Each entry thus has at least one side, as statusOf needs.
    auto& slot = byCode[r.mCode].first;
    if (!slot) slot = r;
  }
  for (const auto& r : k2) {
    auto& slot = byCode[r.mCode].second;
    if (!slot) slot = r;
  }
  std::vector<SyncPoint> out;
  out.reserve(byCode.size());
  for (const auto& [code, sides] : byCode) {
    SyncPoint p;
    p.mCode = code;
    p.k1 = sides.first;
    p.k2 = sides.second;
    // k1Type and k2Type stay unset for M-codes, so syncPointToJson leaves those keys out.
    p.status = statusOf(p.k1.has_value(), p.k2.has_value());
    out.push_back(p);
  }
  return out;
}

std::vector<SyncPoint> pairSyncPoints(std::string_view textK1, std::string_view textK2,
                                      const SyncConfig& config) {
  // The comparison is exact, including case; every other dialect uses the M-codes. The configured
  // range has no effect on the Siemens branch.
  if (config.dialect == "siemens") {
    return pairSiemensStatements(parseSyncStatements(textK1), parseSyncStatements(textK2));
  }
  return pairSyncCodes(findSyncMCodes(textK1, config), findSyncMCodes(textK2, config));
}

Json syncRefToJson(const SyncRef& r) {
  Json j = Json::object();
  j["mCode"] = r.mCode;
  j["lineNumber"] = r.lineNumber;
  return j;
}

Json syncStatementToJson(const SyncStatement& s) {
  Json j = Json::object();
  j["type"] = std::string(syncStatementTypeName(s.type));
  j["marker"] = s.marker;
  // The wait statements carry the key even when the list is empty; for the other kinds it is
  // absent.
  if (s.type == SyncStatementType::WAITM || s.type == SyncStatementType::WAITMC) j["channels"] = s.channels;
  j["lineNumber"] = s.lineNumber;
  return j;
}

Json syncPointToJson(const SyncPoint& p) {
  Json j = Json::object();
  j["mCode"] = p.mCode;
  // A missing side is written as null, whereas a missing side type below drops its key. readRef
  // and readSideType accept either form.
  j["k1"] = p.k1 ? syncRefToJson(*p.k1) : Json(nullptr);
  j["k2"] = p.k2 ? syncRefToJson(*p.k2) : Json(nullptr);
  j["status"] = std::string(syncStatusName(p.status));
  if (p.k1Type) j["k1Type"] = sideTypeJson(p.k1Type);
  if (p.k2Type) j["k2Type"] = sideTypeJson(p.k2Type);
  return j;
}

Json syncPointsToJson(const std::vector<SyncPoint>& points) {
  Json a = Json::array();
  for (const auto& p : points) a.push_back(syncPointToJson(p));
  return a;
}

namespace {

// Missing, non-numeric and out-of-range values all become 0, and fractions are cut off: 12.7 reads
// as 12.
int readInt(const Json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_number()) return 0;
  return toInt(it->get<double>()).value_or(0);
}

std::optional<SyncRef> readRef(const Json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_object()) return std::nullopt;
  return SyncRef{readInt(*it, "mCode"), readInt(*it, "lineNumber")};
}

std::optional<SyncSideType> readSideType(const Json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  const auto& s = it->get_ref<const std::string&>();
  if (s == "setm") return SyncSideType::Setm;
  if (s == "waitm") return SyncSideType::Waitm;
  if (s == "waitmc") return SyncSideType::Waitmc;
  return std::nullopt;
}

}  // namespace

std::vector<SyncPoint> syncPointsFromJson(const Json& j) {
  std::vector<SyncPoint> out;
  // Null means no points, but any other value that is not a list throws, as does a list element
  // that is not a record. One bad element discards the whole result.
  if (j.is_null()) return out;
  if (!j.is_array()) throw std::invalid_argument("sync points must be a list");
  for (const auto& e : j) {
    if (!e.is_object()) throw std::invalid_argument("a sync point must be a record");
    SyncPoint p;
    p.mCode = readInt(e, "mCode");
    p.k1 = readRef(e, "k1");
    p.k2 = readRef(e, "k2");
    auto st = e.find("status");
    const std::string status = (st != e.end() && st->is_string()) ? st->get<std::string>() : "";
    // A known status text wins over what the sides say, so "paired" can occur with a side missing;
    // synchronisedTotal therefore checks both sides as well. Only a missing or unknown text is
    // derived from the sides.
    p.status = status == "k1-only" ? SyncStatus::K1Only
               : status == "k2-only" ? SyncStatus::K2Only
               : status == "paired"  ? SyncStatus::Paired
                                     : statusOf(p.k1.has_value(), p.k2.has_value());
    p.k1Type = readSideType(e, "k1Type");
    p.k2Type = readSideType(e, "k2Type");
    out.push_back(p);
  }
  return out;
}

}  // namespace velquor::sync
