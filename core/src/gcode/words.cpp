// Address words and G word lists of a block, scanned in place.
#include "velquor/gcode/words.h"

#include "velquor/base/jsnum.h"
#include "velquor/gcode/scan.h"

namespace velquor::gcode {

using base::asciiUpper;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsParseFloat;
using base::jsParseInt;
using base::scanDecimal;

namespace {

// The number of a word starting right after its letter at `pos`.
std::optional<double> numberAfter(std::string_view line, std::size_t pos) {
  pos = skipBlanks(line, pos);
  auto n = scanDecimal(line.substr(pos));
  // A number out of range counts as no number, so addressValue goes on to the next match.
  if (!n || !wordInRange(n->value)) return std::nullopt;
  return n->value;
}

}  // namespace

// The first match with a readable number wins, in either case. A letter right after another letter
// is passed over, so the X in "MAX5" is not an address.
std::optional<double> addressValue(std::string_view line, char letter) {
  const char up = asciiUpper(letter);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (asciiUpper(line[i]) != up) continue;
    if (i > 0 && isAsciiAlpha(line[i - 1])) continue;
    if (auto v = numberAfter(line, i + 1)) return v;
  }
  return std::nullopt;
}

void gWordList(std::string_view line, std::vector<double>& out) {
  out.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != 'G' && line[i] != 'g') continue;
    if (i > 0 && isAsciiAlpha(line[i - 1])) continue;
    // Blanks may stand between the G and its digits.
    std::size_t j = skipBlanks(line, i + 1);
    std::size_t start = j;
    j = skipDigits(line, j);
    if (j == start) continue;
    std::size_t end = j;
    // The point belongs to the number only if a digit follows: "G54.1" gives 54.1, "G1." gives 1.
    if (j + 1 < line.size() && line[j] == '.' && isAsciiDigit(line[j + 1])) end = skipDigits(line, j + 1);
    out.push_back(jsParseFloat(line.substr(start, end - start)));
    // The loop's own increment then lands on the first character after the number, so the second
    // word of "G0G1" is found.
    i = end - 1;
  }
}

std::vector<double> gWordList(std::string_view line) {
  std::vector<double> out;
  gWordList(line, out);
  return out;
}

// Only an N that leads the block counts, and its digits must follow directly: "N10 G1" gives 10,
// "N 10" nothing.
std::optional<double> blockNumber(std::string_view l) {
  std::size_t p = skipBlanks(l, 0);
  if (p >= l.size() || (l[p] != 'N' && l[p] != 'n')) return std::nullopt;
  const std::size_t start = ++p;
  p = skipDigits(l, p);
  if (p == start) return std::nullopt;
  return jsParseInt(l.substr(start, p - start));
}

}  // namespace velquor::gcode
