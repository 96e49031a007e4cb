// The translate tool: absolute X (diameter) and Z positions of a program
// moved by fixed offsets, incremental words, U/W and relative centres kept.
#include "velquor/tools/translate.h"

#include <cmath>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/gcode/scan.h"

namespace velquor::tools {

using base::asciiUpper;
using base::editorLineEnds;
using base::forEachLine;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsParseFloat;
using base::jsToFixed;
using base::jsTrim;
using base::scanDecimal;

using gcode::isBlankChar;

std::optional<ArcType> arcTypeFromName(std::string_view name) {
  if (name == "auto") return ArcType::Auto;
  if (name == "relative_start") return ArcType::RelativeStart;
  if (name == "relative_end") return ArcType::RelativeEnd;
  if (name == "absolute") return ArcType::Absolute;
  return std::nullopt;
}

std::string_view arcTypeName(ArcType t) {
  switch (t) {
    case ArcType::RelativeStart: return "relative_start";
    case ArcType::RelativeEnd: return "relative_end";
    case ArcType::Absolute: return "absolute";
    case ArcType::Auto: break;
  }
  return "auto";
}

double parseDecimalInput(std::string_view text) {
  std::string s(text);
  if (const auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  const double v = jsParseFloat(s);
  return std::isfinite(v) ? v : 0;
}

std::string formatOffsetNumber(double value, int decimals, bool strip) {
  std::string s = jsToFixed(value, decimals < 0 ? 0 : decimals > 100 ? 100 : decimals);
  if (strip && s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
  }
  return s;
}

std::optional<AddressWord> findAddress(std::string_view line, char letter) {
  const char up = asciiUpper(letter);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (asciiUpper(line[i]) != up) continue;
    if (i > 0 && isAsciiAlpha(line[i - 1])) continue;
    std::size_t p = i + 1;
    while (p < line.size() && isBlankChar(line[p])) ++p;
    const auto n = scanDecimal(line.substr(p));
    if (!n || !std::isfinite(n->value)) continue;
    return AddressWord{n->value, p, n->length};
  }
  return std::nullopt;
}

std::optional<double> readAddressValue(std::string_view line, char letter) {
  if (auto w = findAddress(line, letter)) return w->value;
  return std::nullopt;
}

std::string replaceLastAddress(std::string_view line, char letter, std::string_view number) {
  const auto w = findAddress(line, letter);
  if (!w) return std::string(line);
  std::string out(line.substr(0, w->numberStart));
  out += number;
  out += line.substr(w->numberStart + w->numberLength);
  return out;
}

bool hasGCode(std::string_view line, std::initializer_list<int> numbers) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != 'G' && line[i] != 'g') continue;
    const auto v = gcode::wordInteger(line, i + 1);
    if (!v) continue;
    for (int num : numbers)
      if (*v == num) return true;
  }
  return false;
}

ArcCentreMode detectArcCentreMode(double startX, double startZ, double endX, double endZ, double i, double k) {
  auto fits = [&](double cx, double cz) {
    const double rs = std::hypot(startX - cx, startZ - cz);
    const double re = std::hypot(endX - cx, endZ - cz);
    return std::fabs(rs - re) < 0.001;
  };
  if (fits(startX + i, startZ + k)) return ArcCentreMode::RelativeStart;
  if (fits(endX + i, endZ + k)) return ArcCentreMode::RelativeEnd;
  if (fits(i, k)) return ArcCentreMode::Absolute;
  return ArcCentreMode::RelativeStart;
}

namespace {

// Comments and quoted text are set aside while a line is rewritten; each
// stands in the working copy as one marker character that no word reads.
// The working copy and the pieces live across lines, so a long program is
// rewritten without an allocation per line.
constexpr char kMarker = '\x01';

// Returns the working copy: the line itself when it has nothing to set aside.
std::string_view protect(std::string_view line, std::string& work, std::vector<std::string_view>& pieces) {
  work.clear();
  pieces.clear();
  std::size_t run = 0;
  std::size_t i = 0;
  bool closeAhead = true;
  while (i < line.size()) {
    const char c = line[i];
    std::size_t end = i;
    if (c == '(' && closeAhead) {
      const std::size_t close = line.find(')', i);
      if (close != std::string_view::npos) end = close + 1;
      else closeAhead = false;  // no later "(" closes either
    } else if (c == ';') {
      end = line.size();
    } else if (c == '"') {
      end = gcode::quotedEnd(line, i);
    } else if (c == kMarker) {
      end = i + 1;
    }
    if (end == i) {
      ++i;
      continue;
    }
    work.append(line, run, i - run);
    pieces.push_back(line.substr(i, end - i));
    work += kMarker;
    i = run = end;
  }
  if (pieces.empty()) return line;
  work.append(line, run, std::string_view::npos);
  return work;
}

void restoreInto(std::string& out, std::string_view work, const std::vector<std::string_view>& pieces) {
  std::size_t next = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < work.size() && next < pieces.size(); ++i) {
    if (work[i] != kMarker) continue;
    out.append(work, run, i - run);
    out += pieces[next++];
    run = i + 1;
  }
  out.append(work, run, std::string_view::npos);
}

// replaceLastAddress without a new string: the word's number is replaced in
// place.
void replaceAddressInPlace(std::string& work, char letter, std::string_view number) {
  if (const auto w = findAddress(work, letter)) work.replace(w->numberStart, w->numberLength, number);
}

// The whole-number G codes of a line (G01 is 1; G12.1 is none), read once.
struct GCodes {
  int list[16];
  int count = 0;
  bool overflow = false;
  explicit GCodes(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != 'G' && line[i] != 'g') continue;
      const auto v = gcode::wordInteger(line, i + 1);
      if (!v || *v > 1000000) continue;
      if (count == 16) {
        overflow = true;
        break;
      }
      list[count++] = static_cast<int>(*v);
    }
  }
  bool has(std::string_view line, int n) const {
    if (overflow) return hasGCode(line, {n});
    for (int k = 0; k < count; ++k)
      if (list[k] == n) return true;
    return false;
  }
};

// The first word of each letter the translate tool reads, in one pass, with
// where its number stands.
struct Words {
  enum Letter { X, Z, I, K, R, U, W, Count };
  std::optional<double> value[Count];
  std::size_t start[Count] = {};
  std::size_t length[Count] = {};
  explicit Words(std::string_view line) {
    for (std::size_t p = 0; p < line.size(); ++p) {
      Letter slot;
      switch (asciiUpper(line[p])) {
        case 'X': slot = X; break;
        case 'Z': slot = Z; break;
        case 'I': slot = I; break;
        case 'K': slot = K; break;
        case 'R': slot = R; break;
        case 'U': slot = U; break;
        case 'W': slot = W; break;
        default: continue;
      }
      if (value[slot].has_value() || (p > 0 && isAsciiAlpha(line[p - 1]))) continue;
      std::size_t q = p + 1;
      while (q < line.size() && isBlankChar(line[q])) ++q;
      const auto n = scanDecimal(line.substr(q));
      if (n && std::isfinite(n->value)) {
        value[slot] = n->value;
        start[slot] = q;
        length[slot] = n->length;
      }
    }
  }
};

// New numbers for some of a line's words. Numbers made of digits, sign and
// point cannot change which word of another letter a reader finds, so all
// of them go in one pass at the places found first; anything else (a huge
// value written with an exponent) is replaced word by word.
struct Replacements {
  struct Item {
    std::size_t start, length;
    std::string text;
    char letter;
  };
  Item items[4];
  int count = 0;
  bool plain = true;

  void add(const Words& words, Words::Letter slot, char letter, std::string text) {
    for (char c : text)
      if (!isAsciiDigit(c) && c != '.' && c != '-') plain = false;
    items[count++] = {words.start[slot], words.length[slot], std::move(text), letter};
  }

  // The line with its comments and quoted text put back, appended to `out`;
  // `working` is what protect() returned, `work` its buffer.
  void write(std::string& out, std::string_view working, std::string& work, const std::vector<std::string_view>& pieces) {
    if (!plain) {
      if (pieces.empty()) work.assign(working);
      for (int k = 0; k < count; ++k) replaceAddressInPlace(work, items[k].letter, items[k].text);
      if (pieces.empty()) out += work;
      else restoreInto(out, work, pieces);
      return;
    }
    Item* order[4];
    for (int k = 0; k < count; ++k) {
      int j = k;
      while (j > 0 && order[j - 1]->start > items[k].start) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = &items[k];
    }
    std::size_t next = 0;
    std::size_t at = 0;
    const std::string_view w = working;
    for (int k = 0; k < count; ++k) {
      appendRestored(out, w.substr(at, order[k]->start - at), pieces, next);
      out += order[k]->text;
      at = order[k]->start + order[k]->length;
    }
    appendRestored(out, w.substr(at), pieces, next);
  }

  static void appendRestored(std::string& out, std::string_view part, const std::vector<std::string_view>& pieces,
                             std::size_t& next) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < part.size() && next < pieces.size(); ++i) {
      if (part[i] != kMarker) continue;
      out.append(part, run, i - run);
      out += pieces[next++];
      run = i + 1;
    }
    out.append(part, run, std::string_view::npos);
  }
};

bool keptUnchanged(std::string_view work) {
  // The usual line starts with a printable ASCII character: no trimming to do.
  if (!work.empty() && work[0] > ' ' && static_cast<unsigned char>(work[0]) < 0x80) {
    const char c = work[0];
    return c == '%' || ((c == 'O' || c == 'o') && work.size() > 1 && isAsciiDigit(work[1]));
  }
  const std::string_view t = jsTrim(work);
  if (t.empty() || t[0] == '%') return true;
  if ((t[0] == 'O' || t[0] == 'o') && t.size() > 1 && isAsciiDigit(t[1])) return true;
  for (char c : t)
    if (c != kMarker && !isBlankChar(c)) return false;
  return true;
}

}  // namespace

std::string translateProgram(std::string_view text, const TranslateOptions& o) {
  std::string lf;
  text = editorLineEnds(text, lf);
  // -1: no motion word seen yet.
  int motion = -1;
  bool incremental = o.assumeG91;
  double trackX = 0, trackZ = 0;
  bool known = false;
  const int decimals = o.decimals < 1 ? 1 : o.decimals > 4 ? 4 : o.decimals;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::string work;
  std::vector<std::string_view> pieces;
  forEachLine(text, [&](std::string_view line, std::size_t index) {
    if (index > 0) out += '\n';
    const int n = static_cast<int>(index) + 1;
    const bool copyOnly = o.selectionOnly && o.selectedLines && !o.selectedLines->count(n);
    const std::string_view w = protect(line, work, pieces);
    if (keptUnchanged(w)) {
      out += line;
      return;
    }
    // Everything read from the line is read before its words are rewritten.
    const GCodes g(w);
    if (g.has(w, 90)) incremental = false;
    if (g.has(w, 91)) incremental = true;
    bool motionWord = false;
    for (int m = 0; m <= 3; ++m)
      if (g.has(w, m)) motion = m, motionWord = true;
    if (g.has(w, 4)) {
      out += line;
      return;
    }
    const Words words(w);
    const auto& x = words.value[Words::X];
    const auto& z = words.value[Words::Z];
    const auto& i = words.value[Words::I];
    const auto& k = words.value[Words::K];
    const auto& r = words.value[Words::R];
    const bool hasU = words.value[Words::U].has_value();
    const bool hasW = words.value[Words::W].has_value();
    const bool xz = x || z;
    const bool g92 = g.has(w, 92);
    const bool g10 = g.has(w, 10);
    // A modal rapid carries X/Z-only lines just like a modal feed does: left
    // unshifted they would run into the moved stock.
    const bool shifted = motionWord || g92 || g10 || g.has(w, 76) || (o.nonModalXZ && xz) || (xz && (i || k)) ||
                         (xz && motion >= 0);
    const bool arc = motion == 2 || motion == 3 || g.has(w, 2) || g.has(w, 3);
    double endX = trackX, endZ = trackZ;
    if (x && !hasU) endX = incremental ? trackX + *x / 2 : *x / 2;
    if (z && !hasW) endZ = incremental ? trackZ + *z : *z;
    if (!shifted) {
      if ((x && !hasU) || (z && !hasW)) known = true;
      trackX = endX;
      trackZ = endZ;
      out += line;
      return;
    }
    if (copyOnly) {
      trackX = endX;
      trackZ = endZ;
      known = true;
      out += line;
      return;
    }
    const bool moveWords = !incremental || g92 || g10;
    Replacements edits;
    if (x && !hasU) edits.add(words, Words::X, 'X', formatOffsetNumber(moveWords ? *x + o.offsetX : *x, decimals, o.strip));
    if (z && !hasW) edits.add(words, Words::Z, 'Z', formatOffsetNumber(moveWords ? *z + o.offsetZ : *z, decimals, o.strip));
    if (arc && (i || k) && !r) {
      ArcType mode = o.arcType;
      if (mode == ArcType::Auto) {
        mode = ArcType::RelativeStart;
        if (known && i && k) {
          const auto d = detectArcCentreMode(trackX, trackZ, endX, endZ, *i, *k);
          mode = d == ArcCentreMode::Absolute ? ArcType::Absolute
                 : d == ArcCentreMode::RelativeEnd ? ArcType::RelativeEnd
                                                    : ArcType::RelativeStart;
        }
      }
      if (mode == ArcType::Absolute) {
        if (i) edits.add(words, Words::I, 'I', formatOffsetNumber(*i + o.offsetX / 2, decimals, o.strip));
        if (k) edits.add(words, Words::K, 'K', formatOffsetNumber(*k + o.offsetZ, decimals, o.strip));
      }
    }
    trackX = endX;
    trackZ = endZ;
    known = true;
    edits.write(out, w, work, pieces);
  });
  return out;
}

}  // namespace velquor::tools
