// The ISO 286 limits calculator: limit deviations and limit sizes of one
// tolerance class of a hole or a shaft, from the ISO 286-1 tables of standard
// tolerances and fundamental deviations. Fits are not computed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::calculator {

// A nominal size range in mm: lower < size <= upper (the first takes 0 < size <= 3).
struct SizeRange {
  double lower;
  double upper;
};

inline constexpr std::size_t SIZE_RANGE_COUNT = 21;
inline constexpr std::size_t GRADE_COUNT = 20;
inline constexpr std::size_t LETTER_COUNT = 28;

extern const std::array<SizeRange, SIZE_RANGE_COUNT> SIZE_RANGES;
// IT01, IT0, IT1 ... IT18; a grade is referred to by its index (IT7 is 8).
extern const std::array<std::string_view, GRADE_COUNT> GRADE_NAMES;
// Standard tolerances in µm per range and grade; none where the standard
// defines none (IT01 and IT0 above 500 mm).
extern const std::array<std::array<std::optional<double>, GRADE_COUNT>, SIZE_RANGE_COUNT> IT_TABLE;
extern const std::array<std::string_view, LETTER_COUNT> SHAFT_LETTERS;  // a .. zc
extern const std::array<std::string_view, LETTER_COUNT> HOLE_LETTERS;   // A .. ZC

enum class PartType { Hole, Shaft };

// Deviations and the tolerance in µm, limit sizes in mm.
struct LimitsResult {
  double upperDeviation;
  double lowerDeviation;
  double itWidth;
  double upperLimit;
  double lowerLimit;
  double midpoint;
};

// The range index of a size, or -1 for a size of 0 or less, above 3150 or not a number.
int rangeIndex(double size);

// The class `letter` + GRADE_NAMES[gradeIndex] at `size` mm, or none where the
// standard defines no such class (also for a letter of the other type, a grade
// index outside 0..19 or a size without a range).
std::optional<LimitsResult> computeLimits(PartType type, double size, std::string_view letter, int gradeIndex);

// `value` with `decimals` fixed decimals, halves away from zero; with
// `plusSign` a "+" before values of 0 or more (-0 included); "—" for a value
// that is not finite.
std::string formatFixed(double value, int decimals, bool plusSign = false);

}  // namespace velquor::calculator
