// The setup sheet's reading of a program: line classes over the shared
// scanner's block words, and what the text says about each tool (description, speeds,
// feeds, limit, direction, coolant, insert and nose radius).
#include <cmath>
#include <string>
#include <unordered_map>

#include "setup-sheet/scan_detail.h"
#include "velquor/base/lines.h"
#include "velquor/gcode/scan.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

using base::asciiUpper;
using base::isAsciiAlnum;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsTrim;
using base::scanDecimal;
using base::splitLines;
using interpreter::isG92SpindleClamp;
using interpreter::namedToolAt;
using interpreter::namedToolCode;

namespace detail {

const Word* firstWord(const std::vector<Word>& words, char letter) {
  for (const Word& w : words)
    if (w.letter == letter) return &w;
  return nullptr;
}

bool hasG(const std::vector<Word>& words, double value) {
  for (const Word& w : words)
    if (w.letter == 'G' && w.value == value) return true;
  return false;
}

std::optional<std::string> toolCall(const std::vector<Word>& words) {
  for (const Word& w : words) {
    if (w.letter != 'T' || w.raw.size() != 4) continue;
    bool digits = true;
    for (char c : w.raw) digits = digits && isAsciiDigit(c);
    if (digits) return "T" + std::string(w.raw);
  }
  return std::nullopt;
}

bool isMotion(const std::vector<Word>& words) {
  bool g = false;
  bool axis = false;
  for (const Word& w : words) {
    if (w.letter == 'G' && (w.value == 0 || w.value == 1 || w.value == 2 || w.value == 3)) g = true;
    if (w.letter == 'X' || w.letter == 'Z') axis = true;
  }
  return g && axis;
}

std::optional<std::string_view> firstNamedTool(std::string_view line) {
  if (line.find('=') == std::string_view::npos) return std::nullopt;
  for (std::size_t p = 0; p < line.size(); ++p)
    if (const auto call = namedToolAt(line, p)) return call->name;
  return std::nullopt;
}

}  // namespace detail

using namespace detail;

std::vector<BlockWord> tokenizeBlock(std::string_view line) {
  std::string buf;
  std::vector<Word> words;
  tokenize(line, buf, words, true);
  std::vector<BlockWord> out;
  out.reserve(words.size());
  for (const Word& w : words) out.push_back({w.letter, std::string(w.raw), w.value});
  return out;
}

namespace {

bool isAlnumAt(std::string_view s, std::size_t i) { return i < s.size() && isAsciiAlnum(s[i]); }

// 'R' standing alone ends or starts at start/end of text, a blank, '_' or '-'.
bool aloneEdge(std::string_view s, std::size_t i) {
  if (i >= s.size()) return true;
  const char c = s[i];
  return c == '_' || c == '-' || gcode::spaceLength(s, i) > 0;
}
bool aloneBefore(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  const char c = s[i - 1];
  if (c == '_' || c == '-' || c == ' ' || (c >= '\t' && c <= '\r')) return true;
  // A multi-byte blank ends in a continuation byte: find its start.
  std::size_t k = i - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return k < i - 1 && gcode::spaceLength(s, k) == i - k;
}

}  // namespace

std::string radiusFromDescription(std::string_view d) {
  // R0.8 or RE0.4: the number as written.
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (asciiUpper(d[i]) != 'R' || (i > 0 && isAsciiAlpha(d[i - 1]))) continue;
    std::size_t p = i + 1;
    if (p < d.size() && asciiUpper(d[p]) == 'E') ++p;
    for (std::size_t start : {i + 1, p}) {
      const std::size_t a = gcode::skipDigits(d, start);
      if (a == start || a >= d.size() || d[a] != '.') continue;
      const std::size_t b = gcode::skipDigits(d, a + 1);
      if (b == a + 1) continue;
      return "R" + std::string(d.substr(start, b - start));
    }
  }
  // R08 and R4 standing alone are tenths.
  for (std::size_t digits : {std::size_t{2}, std::size_t{1}}) {
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (asciiUpper(d[i]) != 'R' || !aloneBefore(d, i)) continue;
      const std::size_t e = gcode::skipDigits(d, i + 1);
      if (e - (i + 1) != digits || !aloneEdge(d, e)) continue;
      if (digits == 2) return "R" + std::string(1, d[i + 1]) + "." + std::string(1, d[i + 2]);
      return "R0." + std::string(1, d[i + 1]);
    }
  }
  return "";
}

std::string insertFromDescription(std::string_view d) {
  static constexpr std::string_view kFirst = "CDSTNVWKRBFAPQGEHO";
  static constexpr std::string_view kSecond = "ABCDEFGNP";
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (!isAsciiAlnum(d[i]) || (i > 0 && isAsciiAlnum(d[i - 1]))) continue;
    std::size_t e = i;
    while (isAlnumAt(d, e)) ++e;
    const std::size_t len = e - i;
    bool shape = len >= 8 && len <= 14;
    for (std::size_t k = 0; shape && k < 4; ++k) shape = isAsciiAlpha(d[i + k]);
    if (shape) {
      // A long first word (ROUGHING) is passed over for the designation after it.
      std::string word = asciiUpper(d.substr(i, len));
      if (kFirst.find(word[0]) != std::string_view::npos && kSecond.find(word[1]) != std::string_view::npos) {
        return word;
      }
    }
    i = e;
  }
  return "";
}

namespace {

// The quoted second argument of GROUP_BEGIN(...) on the line, if any.
std::optional<std::string> groupBeginTitle(std::string_view line) {
  const std::size_t at = asciiUpper(line).find("GROUP_BEGIN");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t open = gcode::skipSpace(line, at + 11);
  if (open >= line.size() || line[open] != '(') return std::nullopt;
  const std::size_t comma = line.find(',', open + 1);
  if (comma == std::string_view::npos) return std::nullopt;
  const std::size_t q = gcode::skipSpace(line, comma + 1);
  if (q >= line.size() || line[q] != '"') return std::nullopt;
  const std::size_t close = line.find('"', q + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(q + 1, close - q - 1));
}

struct Scanner {
  std::vector<std::string_view> lines;
  std::string buf;
  std::vector<Word> words;

  void tokenizeLine(std::size_t i) { tokenize(lines[i], buf, words); }

  // Description of a tool called by a T word on line i.
  std::string calledDescription(std::size_t i) {
    std::string own = gcode::trailingParenComment(lines[i]);
    if (!own.empty()) return own;
    std::string b2;
    std::vector<Word> w2;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (const auto c = gcode::commentLineText(lines[j])) {
        if (!c->empty()) return *c;
        continue;
      }
      tokenize(lines[j], b2, w2);
      if (toolCall(w2) || isMotion(w2)) return "";
    }
    return "";
  }

  // Description of a named tool on line i.
  std::string namedDescription(std::size_t i, std::string_view name) {
    const std::string_view n = jsTrim(name);
    if (!n.empty()) return std::string(n);
    std::string b2;
    std::vector<Word> w2;
    for (std::size_t j = i; j-- > 0;) {
      const std::string_view l = lines[j];
      if (auto title = groupBeginTitle(l)) return *title;
      if (asciiUpper(l).find("GROUP_END") != std::string::npos || firstNamedTool(l)) break;
      tokenize(l, b2, w2);
      if (toolCall(w2)) break;
    }
    for (std::size_t j = i; j-- > 0;) {
      if (jsTrim(lines[j]).empty()) continue;
      if (const auto c = gcode::commentLineText(lines[j])) return *c;
      break;
    }
    return "";
  }
};

void widen(std::optional<ValueRange>& r, double v) {
  if (!r) {
    r = ValueRange{v, v};
    return;
  }
  if (v < r->min) r->min = v;
  if (v > r->max) r->max = v;
}

// The number after "LIMS=" in a block already upper-cased and without blanks
// or comments.
std::optional<double> limsValue(std::string_view block) {
  for (std::size_t p = block.find("LIMS="); p != std::string_view::npos; p = block.find("LIMS=", p + 1)) {
    const auto num = scanDecimal(block.substr(p + 5));
    if (num && std::isfinite(num->value)) return num->value;
  }
  return std::nullopt;
}

}  // namespace

// The scan's state between slices: everything the loop over the lines
// carries from one line to the next.
struct ToolInfoScan::State {
  State(std::string_view text, std::vector<std::string> codes, ProgramDialect d)
      : toolCodes(std::move(codes)), dialect(std::move(d)) {
    sc.lines = splitLines(text);
  }

  Scanner sc;
  std::vector<std::string> toolCodes;
  ProgramDialect dialect;
  std::size_t next = 0;
  struct Found {
    ToolEntry entry;
    // The coolant seen on the tool's feed moves, and on its rapids, which
    // count only for a tool that never feeds.
    bool coolantOn = false;
    bool coolantOff = false;
    bool rapidCoolantOn = false;
    bool rapidCoolantOff = false;
    // The limit came with the call from an earlier line; a limit the tool's
    // own block sets before its first cut replaces it.
    bool limitInherited = false;
    bool cut = false;
  };
  std::unordered_map<std::string, Found> found;
  std::unordered_map<std::string, int> names;
  bool known(const std::string& code) const {
    for (const auto& c : toolCodes)
      if (c == code) return true;
    return false;
  }

  Found* currentFound = nullptr;
  ToolEntry* current = nullptr;
  std::optional<double> lastLimit;
  bool g96 = false;         // spindle mode; G97 otherwise
  bool g98 = false;         // feed mode; G99 otherwise
  bool firstCut = false;
  bool coolantOn = false;
  std::string upperName;

  void scanLine(std::size_t i) {
    const std::string_view line = sc.lines[i];
    // Named tools are numbered on every line, as the dialect rewrite does.
    std::optional<std::string> namedCode;
    std::string_view namedName;
    if (line.find('=') != std::string_view::npos) {
      for (std::size_t p = 0; p < line.size(); ++p) {
        const auto call = namedToolAt(line, p);
        if (!call) continue;
        upperName = asciiUpper(call->name);
        auto [it, added] = names.emplace(upperName, static_cast<int>(names.size()) + 1);
        if (!namedCode) {
          namedCode = namedToolCode(it->second);
          namedName = call->name;
        }
        p += call->length - 1;
      }
    }
    const std::string_view trimmed = jsTrim(line);
    if (trimmed.empty() || trimmed[0] == '/' || trimmed == "%") return;
    sc.tokenizeLine(i);
    const auto& words = sc.words;
    // The spindle limit of the line: G50 S, LIMS=, or G92 S where the
    // dialect clamps the spindle with it.
    const bool g50 = hasG(words, 50) || (hasG(words, 92) && isG92SpindleClamp(line, dialect.name, dialect.options));
    const bool g4 = hasG(words, 4);

    std::optional<double> limit;
    if (g50) {
      if (const Word* s = firstWord(words, 'S')) limit = s->value;
    }
    if (!limit && sc.buf.find('L') != std::string::npos) limit = limsValue(sc.buf);

    // A block's M9 stops the coolant once its move is done, so the move
    // itself still runs with it.
    const bool coolantBefore = coolantOn;
    bool coolantOnHere = false;
    for (const Word& w : words) {
      if (w.letter == 'G') {
        if (w.value == 96) g96 = true;
        else if (w.value == 97) g96 = false;
        else if (w.value == 98) g98 = true;
        else if (w.value == 99) g98 = false;
      } else if (w.letter == 'M') {
        if (w.value == 7 || w.value == 8) coolantOn = coolantOnHere = true;
        else if (w.value == 9) coolantOn = false;
      }
    }

    std::optional<std::string> code = toolCall(words);
    const bool byName = !code && namedCode;
    if (byName) code = namedCode;
    if (code && known(*code)) {
      auto [it, added] = found.try_emplace(*code);
      currentFound = &it->second;
      current = &currentFound->entry;
      if (added) current->toolCode = *code;
      firstCut = false;
      if (current->description.empty()) {
        std::string d = byName ? sc.namedDescription(i, namedName) : sc.calledDescription(i);
        if (!d.empty()) {
          if (current->radius.empty()) current->radius = radiusFromDescription(d);
          if (current->insertPlate.empty()) current->insertPlate = insertFromDescription(d);
          current->description = std::move(d);
        }
      }
      if (!current->g50S && lastLimit) {
        current->g50S = lastLimit;
        currentFound->limitInherited = true;
      }
    }
    // Applied after the line's tool call: a limit on the call's own line or
    // in the block before the first cut is the called tool's.
    if (limit) {
      lastLimit = limit;
      if (current && (!current->g50S || (currentFound->limitInherited && !currentFound->cut))) {
        current->g50S = limit;
        currentFound->limitInherited = false;
      }
    }
    if (!current) return;

    const bool motion = isMotion(words);
    if (!g50 && !g4) {
      if (const Word* s = firstWord(words, 'S'); s && s->value > 0) widen(g96 ? current->speedG96 : current->speedG97, s->value);
    }
    if (!g4) {
      if (const Word* f = firstWord(words, 'F'); f && f->value > 0) widen(g98 ? current->feedG98 : current->feedG99, f->value);
    }
    if (!firstCut && g96 && motion) {
      firstCut = true;
      if (!current->g50S && !lastLimit) current->noG50Warning = true;
    }
    for (const Word& w : words) {
      if (w.letter != 'M') continue;
      auto& dir = current->spindleDir;
      if (w.value == 3) {
        if (!dir) dir = "CW";
        else if (*dir == "CCW") dir = "CW/CCW";
      } else if (w.value == 4) {
        if (!dir) dir = "CCW";
        else if (*dir == "CW") dir = "CW/CCW";
      }
    }
    if (motion) {
      const bool on = coolantBefore || coolantOnHere;
      if (hasG(words, 1) || hasG(words, 2) || hasG(words, 3)) {
        (on ? currentFound->coolantOn : currentFound->coolantOff) = true;
        currentFound->cut = true;
      } else {
        (on ? currentFound->rapidCoolantOn : currentFound->rapidCoolantOff) = true;
      }
    }
  }

  std::map<std::string, ToolEntry> result() {
    std::map<std::string, ToolEntry> out;
    for (auto& [code, f] : found) {
      if (!f.coolantOn && !f.coolantOff) {
        f.coolantOn = f.rapidCoolantOn;
        f.coolantOff = f.rapidCoolantOff;
      }
      f.entry.coolant = f.coolantOn && f.coolantOff ? Coolant::Partial : f.coolantOn ? Coolant::On : Coolant::Off;
      out.emplace(code, std::move(f.entry));
    }
    return out;
  }
};

ToolInfoScan::ToolInfoScan(std::string_view text, std::vector<std::string> toolCodes, ProgramDialect dialect)
    : state_(std::make_unique<State>(text, std::move(toolCodes), std::move(dialect))) {}
ToolInfoScan::~ToolInfoScan() = default;
ToolInfoScan::ToolInfoScan(ToolInfoScan&&) noexcept = default;
ToolInfoScan& ToolInfoScan::operator=(ToolInfoScan&&) noexcept = default;

bool ToolInfoScan::step(std::size_t lines) {
  State& s = *state_;
  const std::size_t end = s.sc.lines.size() - s.next > lines ? s.next + lines : s.sc.lines.size();
  for (; s.next < end; ++s.next) s.scanLine(s.next);
  return s.next == s.sc.lines.size();
}

std::map<std::string, ToolEntry> ToolInfoScan::result() { return state_->result(); }

std::map<std::string, ToolEntry> scanToolInfo(std::string_view text, const std::vector<std::string>& toolCodes,
                                              const ProgramDialect& dialect) {
  ToolInfoScan scan(text, toolCodes, dialect);
  scan.step(static_cast<std::size_t>(-1));
  return scan.result();
}

}  // namespace velquor::setupsheet
