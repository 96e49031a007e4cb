// The shapes of the generated ISO 286-1 tables (iso286_tables.inc).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "velquor/calculator/limits.h"

namespace velquor::calculator::detail::iso286 {

// A cell the standard leaves undefined.
inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// One row of the deviation tables: the main ranges split into the standard's
// intermediate steps (10-14/14-18, 18-24/24-30, ...).
struct Row {
  double over;
  double upTo;
  int mainRange;
};

// es / ei of shafts, EI / ES of holes, or ±IT/2 (js, JS).
enum class DeviationKind { Es, Ei, HoleEI, HoleES, Symmetric };

// The values of a letter for the grades of `gradeMask` (bit i = grade index i).
struct DeviationRule {
  std::uint32_t gradeMask;
  bool addDelta;
  double values[41];
};

struct LetterTable {
  std::string_view letter;
  DeviationKind kind;
  int ruleCount;
  std::array<DeviationRule, 3> rules;
};

// A cell the standard sets apart from its column's rule (ES replaced outright).
struct DeviationOverride {
  std::string_view letter;
  int grade;
  double over;
  double upTo;
  double es;
};

#include "iso286_tables.inc"

static_assert(kRows.size() == std::size(DeviationRule{}.values), "every rule holds one value per row");

}  // namespace velquor::calculator::detail::iso286
