// The interpreter with a chosen move cap, so the cap's behaviour can be shown
// on a small program.
#pragma once

#include <cstddef>

#include "velquor/interpreter/interpret.h"

namespace velquor::detail {

MoveList interpretWithMoveCap(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                              bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList, std::size_t maxMoves);

}  // namespace velquor::detail
