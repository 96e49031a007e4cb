// Limit deviations and limit sizes of one ISO 286 tolerance class, read from
// the standard's tables (ISO 286-1:2010 Table 1 for the standard tolerances,
// its tables of fundamental deviations and Δ, whose limits ISO 286-2 prints).
#include "velquor/calculator/limits.h"

#include <cmath>

#include "calculator/iso286_model.h"
#include "velquor/base/jsnum.h"

namespace velquor::calculator {

using base::jsToFixed;

namespace {

using namespace detail::iso286;

template <std::size_t N>
constexpr std::array<std::string_view, N> letterNames(const std::array<LetterTable, N>& tables) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = tables[i].letter;
  return out;
}

std::array<std::array<std::optional<double>, GRADE_COUNT>, SIZE_RANGE_COUNT> itTable() {
  std::array<std::array<std::optional<double>, GRADE_COUNT>, SIZE_RANGE_COUNT> out{};
  for (std::size_t r = 0; r < SIZE_RANGE_COUNT; ++r)
    for (std::size_t g = 0; g < GRADE_COUNT; ++g)
      if (!std::isnan(kIt[r][g])) out[r][g] = kIt[r][g];
  return out;
}

// Row of the deviation tables holding `size` (> 0 and up to 3150).
std::size_t rowIndex(double size) {
  std::size_t i = 0;
  while (i + 1 < kRows.size() && size > kRows[i].upTo) ++i;
  return i;
}

// Δ added to ES of holes K..ZC in the fine grades. The standard tabulates it
// for IT3..IT8 up to 500 mm and gives none above 500 mm. Below IT3 it gives no
// number: there Δ is IT(n) - IT(n-1), which is what the tabulated values are,
// and 0 up to 3 mm (where every tabulated Δ is 0) and for IT01.
double delta(std::size_t range, int grade) {
  constexpr std::size_t rangesWithDelta = std::size(kDelta);
  if (range >= rangesWithDelta) return 0;
  if (grade >= kDeltaFirstGrade && grade < kDeltaFirstGrade + kDeltaGradeCount)
    return kDelta[range][grade - kDeltaFirstGrade];
  if (grade <= 0 || grade > kDeltaFirstGrade || range == 0) return 0;
  return kIt[range][grade] - kIt[range][grade - 1];
}

const DeviationOverride* overrideFor(std::string_view letter, int grade, const Row& row) {
  for (const auto& o : kOverrides)
    if (o.letter == letter && o.grade == grade && row.over >= o.over && row.upTo <= o.upTo) return &o;
  return nullptr;
}

}  // namespace

const std::array<SizeRange, SIZE_RANGE_COUNT> SIZE_RANGES = kSizeRanges;
const std::array<std::string_view, GRADE_COUNT> GRADE_NAMES = kGradeNames;
const std::array<std::array<std::optional<double>, GRADE_COUNT>, SIZE_RANGE_COUNT> IT_TABLE = itTable();
const std::array<std::string_view, LETTER_COUNT> SHAFT_LETTERS = letterNames(kShaftLetters);
const std::array<std::string_view, LETTER_COUNT> HOLE_LETTERS = letterNames(kHoleLetters);

int rangeIndex(double size) {
  if (!(size > 0)) return -1;
  for (std::size_t i = 0; i < kSizeRanges.size(); ++i)
    if (size <= kSizeRanges[i].upper) return static_cast<int>(i);
  return -1;
}

std::optional<LimitsResult> computeLimits(PartType type, double size, std::string_view letter, int gradeIndex) {
  if (gradeIndex < 0 || gradeIndex >= static_cast<int>(GRADE_COUNT)) return std::nullopt;
  const int range = rangeIndex(size);
  if (range < 0) return std::nullopt;
  const double it = kIt[range][gradeIndex];
  if (std::isnan(it)) return std::nullopt;

  const auto& tables = type == PartType::Hole ? kHoleLetters : kShaftLetters;
  const LetterTable* table = nullptr;
  for (const auto& t : tables)
    if (t.letter == letter) table = &t;
  if (!table) return std::nullopt;
  const DeviationRule* rule = nullptr;
  for (int i = 0; i < table->ruleCount; ++i)
    if (table->rules[i].gradeMask & (1u << gradeIndex)) rule = &table->rules[i];
  if (!rule) return std::nullopt;

  const std::size_t row = rowIndex(size);
  const double v = rule->values[row];
  double upper = 0;
  double lower = 0;
  switch (table->kind) {
    case DeviationKind::Symmetric:
      upper = it / 2;
      lower = -it / 2;
      break;
    case DeviationKind::Es:
      if (std::isnan(v)) return std::nullopt;
      upper = v;
      lower = v - it;
      break;
    case DeviationKind::Ei:
    case DeviationKind::HoleEI:
      if (std::isnan(v)) return std::nullopt;
      lower = v;
      upper = v + it;
      break;
    case DeviationKind::HoleES:
      if (std::isnan(v)) return std::nullopt;
      if (const auto* o = overrideFor(table->letter, gradeIndex, kRows[row])) upper = o->es;
      else upper = rule->addDelta ? v + delta(static_cast<std::size_t>(range), gradeIndex) : v;
      lower = upper - it;
      break;
  }
  LimitsResult r{};
  r.upperDeviation = upper;
  r.lowerDeviation = lower;
  r.itWidth = it;
  r.upperLimit = size + upper / 1000;
  r.lowerLimit = size + lower / 1000;
  r.midpoint = (r.upperLimit + r.lowerLimit) / 2;
  return r;
}

std::string formatFixed(double value, int decimals, bool plusSign) {
  if (!std::isfinite(value)) return "—";
  std::string text = jsToFixed(value, decimals);
  return plusSign && value >= 0 ? "+" + text : text;
}

}  // namespace velquor::calculator
