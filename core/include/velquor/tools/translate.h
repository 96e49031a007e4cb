// Shifting a lathe program along X and Z.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velquor::tools {

enum class ArcType { Auto, RelativeStart, RelativeEnd, Absolute };

// "auto", "relative_start", "relative_end", "absolute"; nothing for others.
std::optional<ArcType> arcTypeFromName(std::string_view name);
std::string_view arcTypeName(ArcType t);

// The set of 1-based line numbers a tool changes when selectionOnly is set.
using LineSet = std::unordered_set<int>;

struct TranslateOptions {
  double offsetX = 0;  // diameter
  double offsetZ = 0;
  ArcType arcType = ArcType::Auto;
  int decimals = 3;  // 1..4
  bool strip = true;
  bool assumeG91 = false;
  bool nonModalXZ = false;
  bool selectionOnly = false;
  std::optional<LineSet> selectedLines;
};

// The program with every absolute X (diameter) and Z moved by the offsets;
// the number of lines stays.
std::string translateProgram(std::string_view text, const TranslateOptions& options);

// The offset field's text: the first ',' is a decimal point; no number gives 0.
double parseDecimalInput(std::string_view text);

// Fixed notation with `decimals` decimals (halves away from zero); with
// `strip`, trailing zeros go and the point stays ("52.").
std::string formatOffsetNumber(double value, int decimals, bool strip);

// The first word of `letter` (any case) not preceded by a letter, read like
// the interpreter reads it (X5, X -5, X.5, X-.5); nothing when there is none.
struct AddressWord {
  double value;
  std::size_t numberStart;  // offset of the number's first character
  std::size_t numberLength;
};
std::optional<AddressWord> findAddress(std::string_view line, char letter);
std::optional<double> readAddressValue(std::string_view line, char letter);

// The word readAddressValue reads gets its number replaced by `number`; the
// letter as written and the blanks after it stay. A line without the word
// comes back unchanged.
std::string replaceLastAddress(std::string_view line, char letter, std::string_view number);

// True when the line holds "G" (any case), optional blanks, optional zeros and
// one of `numbers`, not followed by a digit or a point.
bool hasGCode(std::string_view line, std::initializer_list<int> numbers);

enum class ArcCentreMode { RelativeStart, RelativeEnd, Absolute };

// Which reading of I/K puts the centre at equal distance from both ends
// (X values as radii).
ArcCentreMode detectArcCentreMode(double startX, double startZ, double endX, double endZ, double i, double k);

}  // namespace velquor::tools
