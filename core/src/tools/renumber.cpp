// Renumbering and removing N words. References to N numbers (the contour of
// G70..G73, the jump of M97/M99, GOTO) are rewritten to follow their lines.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "velquor/base/lines.h"
#include "velquor/gcode/scan.h"
#include "velquor/tools/text_tools.h"

namespace velquor::tools {

using base::asciiUpper;
using base::editorLineEnds;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::isWordChar;
using base::jsNumberToString;
using base::jsTrimStart;
using base::splitLines;

namespace {

bool selected(bool selectionOnly, const std::optional<LineSet>& set, int n) {
  return !(selectionOnly && set && !set->count(n));
}

constexpr bool isSpaceTab(char c) { return c == ' ' || c == '\t'; }

// Numbers of up to 18 digits; longer runs are no line numbers anyone refers to.
std::optional<long long> digitsValue(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  long long v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// The parts of a line for renumbering. `prefix` is everything before the N
// letter (leading blanks, a block-delete "/"), `letter` the N as written.
struct NLine {
  enum Kind { Blank, Kept, Numbered, CommentedN, Comment, Flow, Other } kind = Other;
  std::string_view prefix;
  std::string_view letter;
  std::string_view digits;
  std::string_view rest;
};

// A program flow statement: a label ("END:"), a variable assignment ("#1=5"),
// a jump ("GOTO 20", "GOTOF END") or a condition ("IF [#1 EQ 2] GOTO 200").
// The control and the simulation take these forms only at the start of the
// block, so a block number in front would turn the jump into a line that does
// nothing.
bool isFlowStatement(std::string_view t) {
  auto startsWith = [&](std::string_view w) {
    if (t.size() < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (asciiUpper(t[k]) != w[k]) return false;
    return true;
  };
  if (t.size() > 1 && t[0] == '#' && isAsciiDigit(t[1])) return true;
  if (startsWith("GOTO")) return true;
  if (startsWith("IF") && t.size() > 2 && (isSpaceTab(t[2]) || t[2] == '[')) return true;
  std::size_t q = 0;
  while (q < t.size() && isWordChar(t[q])) ++q;
  if (q == 0 || q >= t.size()) return false;
  std::size_t c = q;
  while (c < t.size() && isSpaceTab(t[c])) ++c;
  if (c >= t.size() || t[c] != ':') return false;
  ++c;
  while (c < t.size() && isSpaceTab(t[c])) ++c;
  return c == t.size() || t[c] == ';' || t[c] == '(';
}

NLine classify(std::string_view line) {
  NLine l;
  if (gcode::isBlankLine(line)) {
    l.kind = NLine::Blank;
    return l;
  }
  if (gcode::isProgramMarkLine(line)) {
    l.kind = NLine::Kept;
    return l;
  }
  std::size_t i = 0;
  while (i < line.size() && isSpaceTab(line[i])) ++i;
  std::size_t p = i;
  if (p < line.size() && line[p] == ';') {
    std::size_t q = p + 1;
    while (q < line.size() && isSpaceTab(line[q])) ++q;
    if (q + 1 < line.size() && (line[q] == 'N' || line[q] == 'n') && isAsciiDigit(line[q + 1])) {
      std::size_t e = q + 1;
      while (e < line.size() && isAsciiDigit(line[e])) ++e;
      return {NLine::CommentedN, line.substr(0, q), line.substr(q, 1), line.substr(q + 1, e - q - 1), line.substr(e)};
    }
  }
  if (p < line.size() && (line[p] == ';' || line[p] == '(')) {
    l.kind = NLine::Comment;
    l.prefix = line.substr(0, i);
    l.rest = line.substr(i);
    return l;
  }
  if (isFlowStatement(line.substr(p))) {
    l.kind = NLine::Flow;
    l.rest = line.substr(p);
    return l;
  }
  // A leading "/" skips the block; the number belongs after it.
  if (p < line.size() && line[p] == '/') ++p;
  if (p + 1 < line.size() && (line[p] == 'N' || line[p] == 'n') && isAsciiDigit(line[p + 1])) {
    std::size_t e = p + 1;
    while (e < line.size() && isAsciiDigit(line[e])) ++e;
    return {NLine::Numbered, line.substr(0, p), line.substr(p, 1), line.substr(p + 1, e - p - 1), line.substr(e)};
  }
  l.kind = NLine::Other;
  l.prefix = line.substr(0, p);
  l.rest = line.substr(p);
  return l;
}

std::string_view trimStartSpaceTab(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpaceTab(s[i])) ++i;
  return s.substr(i);
}

// Code of a line with comments and quoted text blanked out (same length), so
// reference words are only found where the control reads them.
void codeMaskInto(std::string_view line, std::string& m) {
  m.assign(line);
  std::size_t i = 0;
  while (i < m.size()) {
    std::size_t end = i;
    if (m[i] == '(') {
      const auto c = m.find(')', i);
      end = c == std::string::npos ? m.size() : c + 1;
    } else if (m[i] == ';') {
      end = m.size();
    } else if (m[i] == '"') {
      end = gcode::quotedEnd(line, i);
    }
    if (end > i) {
      for (std::size_t k = i; k < end; ++k) m[k] = ' ';
      i = end;
    } else {
      ++i;
    }
  }
}

// True when the masked code holds the word `letter` with the number `num`
// (leading zeros allowed, not followed by a digit or point).
bool hasWord(std::string_view code, char letter, int num) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (asciiUpper(code[i]) != letter) continue;
    if (i > 0 && isAsciiAlpha(code[i - 1])) continue;
    if (gcode::wordInteger(code, i + 1) == num) return true;
  }
  return false;
}

bool hasGRange(std::string_view code, int lo, int hi) {
  for (int g = lo; g <= hi; ++g)
    if (hasWord(code, 'G', g)) return true;
  return false;
}

// Only lines with a P word or a GOTO can name an N line.
bool mayReference(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = asciiUpper(line[i]);
    if (c == 'P') return true;
    if (c == 'G' && i + 3 < line.size() && asciiUpper(line[i + 1]) == 'O' && asciiUpper(line[i + 2]) == 'T' &&
        asciiUpper(line[i + 3]) == 'O')
      return true;
  }
  return false;
}

// A reference: the digits of one number that names an N line.
struct RefSpan {
  std::size_t start, length;
};

// Where in `code` the numbers naming N lines stand.
void referenceSpansInto(std::string_view code, std::vector<RefSpan>& out) {
  out.clear();
  auto letterWords = [&](char letter) {
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (asciiUpper(code[i]) != letter) continue;
      if (i > 0 && isAsciiAlpha(code[i - 1])) continue;
      std::size_t p = i + 1;
      while (p < code.size() && isSpaceTab(code[p])) ++p;
      std::size_t e = p;
      while (e < code.size() && isAsciiDigit(code[e])) ++e;
      if (e == p || (e < code.size() && code[e] == '.')) continue;
      out.push_back({p, e - p});
    }
  };
  if (hasGRange(code, 70, 73)) {
    letterWords('P');
    letterWords('Q');
  } else if (hasWord(code, 'M', 97) || hasWord(code, 'M', 99)) {
    letterWords('P');
  }
  for (std::size_t i = 0; i + 4 <= code.size(); ++i) {
    if (asciiUpper(code[i]) != 'G' || asciiUpper(code[i + 1]) != 'O' || asciiUpper(code[i + 2]) != 'T' ||
        asciiUpper(code[i + 3]) != 'O')
      continue;
    if (i > 0 && isAsciiAlpha(code[i - 1])) continue;
    std::size_t p = i + 4;
    while (p < code.size() && isSpaceTab(code[p])) ++p;
    std::size_t e = p;
    while (e < code.size() && isAsciiDigit(code[e])) ++e;
    if (e > p) out.push_back({p, e - p});
  }
}

// Block index of every line: a new block starts at each O program number.
std::vector<int> blockIndices(const std::vector<std::string_view>& lines) {
  std::vector<int> out(lines.size());
  int block = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto t = jsTrimStart(lines[i]);
    if (t.size() > 1 && (t[0] == 'O' || t[0] == 'o') && isAsciiDigit(t[1])) ++block;
    out[i] = block;
  }
  return out;
}

using BlockKey = std::pair<int, long long>;
struct BlockKeyHash {
  std::size_t operator()(const BlockKey& k) const { return std::hash<long long>()(k.second * 1315423911LL + k.first); }
};

// A line number as the documents write it (String(n)): whole numbers below
// 2^53 are exact doubles whose shortest form is their plain digits.
void appendLineNumber(std::string& out, long long v) {
  if (v < 0 || v >= (1LL << 53)) {
    out += jsNumberToString(static_cast<double>(v));
    return;
  }
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += digits[--n];
}

}  // namespace

int toolBlockNumber(std::string_view line, std::vector<std::string>& names) {
  // Without the leading N word, comments and ";" text.
  const NLine c = classify(line);
  std::string_view body = c.kind == NLine::Numbered ? c.rest : line;
  if (const auto semi = body.find(';'); semi != std::string_view::npos) body = body.substr(0, semi);
  std::string s;
  bool closeAhead = true;
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] == '(' && closeAhead) {
      const auto close = body.find(')', i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
      closeAhead = false;  // no later "(" closes either
    }
    s += body[i++];
  }
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (asciiUpper(s[i]) != 'T' || (i > 0 && isAsciiAlpha(s[i - 1])) || s[i + 1] != '=' || s[i + 2] != '"') continue;
    const auto close = s.find('"', i + 3);
    if (close == std::string::npos) break;
    const std::string_view name = std::string_view(s).substr(i + 3, close - i - 3);
    std::size_t d = 0;
    while (d < name.size() && isAsciiDigit(name[d])) ++d;
    if (d > 0) {
      const auto v = digitsValue(name.substr(0, d));
      return v && *v < 1000000 ? static_cast<int>(*v) : 0;
    }
    const std::string up = asciiUpper(name);
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == up) return static_cast<int>(k) + 1;
    names.push_back(up);
    return static_cast<int>(names.size());
  }
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != 'T' || (i > 0 && isAsciiAlpha(s[i - 1])) || !isAsciiDigit(s[i + 1])) continue;
    std::size_t e = i + 1;
    while (e < s.size() && isAsciiDigit(s[e])) ++e;
    const std::string_view digits = std::string_view(s).substr(i + 1, e - i - 1);
    const auto v = digitsValue(digits.size() == 4 ? digits.substr(0, 2) : digits);
    return v && *v < 1000000 ? static_cast<int>(*v) : 0;
  }
  return 0;
}

namespace {

// Old N numbers and the numbers their lines got, in line order. References
// look them up by (block, old number); the last line with the number wins,
// as the program's jumps and cycles find it.
// The index is sorted on the first lookup only, so a program without
// references never pays for it.
class Renamed {
 public:
  void add(int block, long long oldN, long long newN) { entries_.push_back({block, oldN, newN}); }

  const long long* find(int block, long long oldN) {
    if (!sorted_) {
      std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.block != b.block ? a.block < b.block : a.oldN < b.oldN;
      });
      sorted_ = true;
    }
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), Entry{block, oldN, 0}, [](const Entry& a, const Entry& b) {
      return a.block != b.block ? a.block < b.block : a.oldN < b.oldN;
    });
    if (it == entries_.begin()) return nullptr;
    const Entry& last = *std::prev(it);
    if (last.block != block || last.oldN != oldN) return nullptr;
    return &last.newN;
  }

 private:
  struct Entry {
    int block;
    long long oldN;
    long long newN;
  };
  std::vector<Entry> entries_;
  bool sorted_ = false;
};

}  // namespace

std::string renumberProgram(std::string_view text, const RenumberOptions& o) {
  std::string lf;
  text = editorLineEnds(text, lf);
  const auto lines = splitLines(text);
  const long long step = o.step < 1 ? 1 : o.step;
  const long long toolBase = o.toolBase < 1 ? 1 : o.toolBase;
  std::vector<NLine> parts(lines.size());
  std::vector<bool> sel(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    parts[i] = classify(lines[i]);
    sel[i] = selected(o.selectionOnly, o.selectedLines, static_cast<int>(i) + 1);
  }

  std::vector<long long> reserved;
  std::unordered_set<long long> reservedSet;
  if (o.toolBlockNumbering) {
    reserved.assign(lines.size(), -1);
    std::vector<std::string> names;
    std::unordered_map<int, long long> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto kind = parts[i].kind;
      if (!sel[i] || kind == NLine::Kept || kind == NLine::CommentedN || kind == NLine::Comment || kind == NLine::Blank ||
          kind == NLine::Flow)
        continue;
      const int tool = toolBlockNumber(lines[i], names);
      if (tool <= 0) continue;
      const long long k = ++seen[tool];
      const long long base = tool * toolBase;
      long long num = base;
      if (k > 1) {
        const auto v = digitsValue(jsNumberToString(static_cast<double>(k)) + jsNumberToString(static_cast<double>(base)));
        if (!v) continue;
        num = *v;
      }
      reserved[i] = num;
      reservedSet.insert(num);
    }
  }
  auto reservedAt = [&](std::size_t i) { return reserved.empty() ? -1 : reserved[i]; };

  long long running = o.start < 0 ? 0 : o.start;
  auto take = [&]() {
    if (!reservedSet.empty())
      while (reservedSet.count(running)) running += step;
    const long long v = running;
    running += step;
    return v;
  };

  // The new number of each line (-1: the line stays as written), and the old
  // numbers they replace, per O block.
  std::vector<long long> numbers(lines.size(), -1);
  std::vector<int> blocks(lines.size());
  Renamed renamed;
  int block = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto t = jsTrimStart(lines[i]);
    if (t.size() > 1 && (t[0] == 'O' || t[0] == 'o') && isAsciiDigit(t[1])) ++block;
    blocks[i] = block;
    const NLine& l = parts[i];
    std::optional<long long> oldN;
    if (l.kind == NLine::Numbered) oldN = digitsValue(l.digits);
    if (!sel[i] || l.kind == NLine::Kept || l.kind == NLine::Blank || l.kind == NLine::Flow) {
      if (oldN) renamed.add(block, *oldN, *oldN);
      continue;
    }
    switch (l.kind) {
      case NLine::Numbered:
      case NLine::CommentedN: {
        const long long v = l.kind == NLine::Numbered && reservedAt(i) >= 0 ? reservedAt(i) : take();
        numbers[i] = v;
        if (oldN) renamed.add(block, *oldN, v);
        break;
      }
      case NLine::Comment:
        if (o.numberCommentLines) numbers[i] = take();
        break;
      default:
        numbers[i] = reservedAt(i) >= 0 ? reservedAt(i) : take();
        break;
    }
  }

  // The lines written out, references following the lines they name,
  // wherever they stand. A line goes straight into the result; only one that
  // may hold a reference is taken back out and rewritten.
  const std::string_view sep = o.spaceAfterN ? " " : "";
  std::string joined;
  joined.reserve(text.size() + lines.size() * 4);
  std::string line;
  std::string code;
  std::vector<RefSpan> refs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    const NLine& l = parts[i];
    const long long v = numbers[i];
    const std::size_t lineStart = joined.size();
    if (v < 0) {
      joined += lines[i];
    } else {
      switch (l.kind) {
        case NLine::Numbered:
        case NLine::CommentedN: {
          const auto rest = trimStartSpaceTab(l.rest);
          joined.append(l.prefix).append(l.letter);
          appendLineNumber(joined, v);
          if (!rest.empty()) joined.append(sep).append(rest);
          break;
        }
        case NLine::Comment:
          joined.append(l.prefix).append("N");
          appendLineNumber(joined, v);
          joined.append(l.rest);
          break;
        default:
          joined.append(l.prefix).append("N");
          appendLineNumber(joined, v);
          joined.append(sep).append(l.rest);
          break;
      }
    }
    if (l.kind == NLine::Kept || l.kind == NLine::Blank || l.kind == NLine::CommentedN ||
        !mayReference(std::string_view(joined).substr(lineStart)))
      continue;
    line.assign(joined, lineStart, std::string::npos);
    joined.resize(lineStart);
    codeMaskInto(line, code);
    referenceSpansInto(code, refs);
    std::size_t at = 0;
    for (const RefSpan& r : refs) {
      const auto old = digitsValue(std::string_view(line).substr(r.start, r.length));
      const long long* hit = old ? renamed.find(blocks[i], *old) : nullptr;
      if (!hit) continue;
      joined.append(line, at, r.start - at);
      appendLineNumber(joined, *hit);
      at = r.start + r.length;
    }
    joined.append(line, at, std::string::npos);
  }
  return joined;
}

StripResult stripNNumbers(std::string_view text, bool selectionOnly, const std::optional<LineSet>& selectedLines) {
  std::string lf;
  text = editorLineEnds(text, lf);
  const auto lines = splitLines(text);
  const auto blocks = blockIndices(lines);
  // N numbers named by a reference in the same block keep their line's N word.
  std::unordered_set<BlockKey, BlockKeyHash> referenced;
  std::string code;
  std::vector<RefSpan> refs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (gcode::isProgramMarkLine(lines[i]) || !mayReference(lines[i])) continue;
    codeMaskInto(lines[i], code);
    referenceSpansInto(code, refs);
    for (const RefSpan& r : refs)
      if (const auto v = digitsValue(lines[i].substr(r.start, r.length))) referenced.insert({blocks[i], *v});
  }
  StripResult res;
  res.text.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) res.text += '\n';
    const std::string_view line = lines[i];
    const NLine l = classify(line);
    if (!selected(selectionOnly, selectedLines, static_cast<int>(i) + 1) || l.kind != NLine::Numbered) {
      res.text += line;
      continue;
    }
    if (const auto v = digitsValue(l.digits); v && referenced.count({blocks[i], *v})) {
      ++res.keptReferenced;
      res.text += line;
      continue;
    }
    res.text += l.prefix;
    std::string_view rest = l.rest;
    if (!rest.empty() && isSpaceTab(rest[0])) rest.remove_prefix(1);
    res.text += rest;
  }
  return res;
}

}  // namespace velquor::tools
