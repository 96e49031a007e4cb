// Arc geometry shared by the move information and the path lengths.
#pragma once

#include "velquor/interpreter/move.h"

namespace velquor::playback::detail {

using interpreter::Move;

// Sweep of an arc with a centre from start to end in its direction, within
// 0..2π (a closed circle sweeps 0).
double arcSweep(const Move& m);

}  // namespace velquor::playback::detail
