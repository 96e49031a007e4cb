// Step timing for playback and the tool-change dwells inserted into the move
// lists before anything downstream sees them.
#pragma once

#include <cstddef>

#include "velquor/interpreter/move.h"

namespace velquor::sync {

// A dwell of `ms` before the first move of every new tool (not before a
// reference leg or a dwell). With ms not above 0 the list comes back as it
// went in: the argument is moved through, never copied.
interpreter::MoveList insertToolChangeDwells(interpreter::MoveList moves, double ms);

// Real-time length of playback step `index` in milliseconds; `rapid` is the
// machine's rapid traverse in mm/min. An index outside the list gives 100 ms.
// A dwell never runs backwards: a negative dwell time lasts 0 ms.
double stepDurationMs(const interpreter::MoveList& moves, long long index, double rapid = 15000);

}  // namespace velquor::sync
