// The interpreter with chosen limits, so their behaviour can be shown on
// small programs.
#pragma once

#include <cstddef>

#include "interpreter/words.h"
#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter::detail {

struct InterpretLimits {
  std::size_t maxMoves = kMaxMoves;
  std::size_t maxLineVisits = kMaxLineRevisits;
  std::string_view moveLimitWarning = kMoveLimitWarning;
};

MoveList interpretWithLimits(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                             bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList,
                             const InterpretLimits& limits);

}  // namespace velquor::interpreter::detail
