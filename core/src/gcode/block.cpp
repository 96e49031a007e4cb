// The setup sheet's one-pass reading of a block's address words.
#include "velquor/gcode/block.h"

#include <cmath>

#include "velquor/base/jsnum.h"
#include "velquor/gcode/scan.h"

namespace velquor::gcode {

using base::asciiUpper;
using base::scanDecimal;

namespace {

// The letters whose values the scanner reads; the others only need to be seen.
constexpr bool valueNeeded(char c) { return c == 'G' || c == 'M' || c == 'S' || c == 'F' || c == 'T'; }

}  // namespace

void tokenizeBlock(std::string_view line, std::string& buf, std::vector<BlockToken>& out, bool allValues) {
  buf.clear();
  out.clear();
  // Comments go first, so a ';' inside one does not cut the block; white
  // space goes with them.
  bool closeAhead = true;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    const auto u = static_cast<unsigned char>(c);
    if (u > ' ' && u < 0x80 && c != '(' && c != ';') {
      buf.push_back(asciiUpper(c));
      ++i;
      continue;
    }
    if (c == '(' && closeAhead) {
      const std::size_t close = line.find(')', i + 1);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
      closeAhead = false;  // no later "(" closes either
    }
    if (c == ';') break;
    if (const std::size_t n = spaceLength(line, i)) {
      i += n;
      continue;
    }
    buf.push_back(c);
    ++i;
  }
  const std::string_view b = buf;
  for (std::size_t i = 0; i < b.size();) {
    const char c = b[i];
    if (c < 'A' || c > 'Z') {
      ++i;
      continue;
    }
    std::size_t p = i + 1;
    // The Siemens spindle forms S1=1200 and M1=3 address spindle 1.
    if (c == 'S' || c == 'M') {
      const std::size_t d = skipDigits(b, p);
      if (d > p && d < b.size() && b[d] == '=') p = d + 1;
    }
    if (!allValues && !valueNeeded(c)) {
      const std::size_t len = numberLength(b, p);
      if (len == 0) {
        ++i;
        continue;
      }
      out.push_back({c, b.substr(p, len), 0});
      i = p + len;
      continue;
    }
    const auto num = scanDecimal(b.substr(p));
    if (!num) {
      ++i;
      continue;
    }
    if (std::isfinite(num->value)) out.push_back({c, b.substr(p, num->length), num->value});
    i = p + num->length;
  }
}

}  // namespace velquor::gcode
