// The machining data calculator: cutting speed and spindle speed, feed per
// revolution and per minute, cut time and theoretical surface roughness, all
// recomputed from the texts of the fields on every edit.
#pragma once

#include <string>
#include <string_view>

namespace velquor::calculator {

// The texts of the eleven fields (as typed, or as the computation wrote them)
// and which speed and which feed the user typed last. Units: dia, lm, r in
// mm; vc m/min; n rpm; f mm/rev; vf mm/min; tc s; rmax, rz, ra µm.
struct CalcState {
  std::string dia, vc, n, f, vf, lm, tc, r, rmax, rz, ra;
  std::string lastSpeed = "vc";  // "vc" or "n"
  std::string lastFeed = "f";    // "f" or "vf"

  bool operator==(const CalcState&) const = default;
};

inline const CalcState CALC_INITIAL_STATE{};

// `field` took `text` (one of dia, vc, n, f, vf, lm, r; anything else throws
// std::invalid_argument); returns the state with every computed field
// rewritten. Each step works on unrounded values: only the written texts are
// rounded.
CalcState recomputeMachining(CalcState state, std::string_view field, std::string text);

// `value` rounded to `decimals` places (halves upward) in shortest form:
// 1273.2, 0.15, 12; "" for a value that is not finite.
std::string roundTo(double value, int decimals);

}  // namespace velquor::calculator
