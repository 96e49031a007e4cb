// Helpers of the playback module that stand in for the timing and sync
// functions of the interpreter modules, so the engine builds and is tested
// on its own while those modules are being written.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velquor/interpreter/move.h"

namespace velquor::playback::detail {

// Real-time length of step `index` in ms (100 ms outside the list).
double stepDurationMs(const MoveList& moves, long long index, double rapid);

// π × diameter × rpm / 1000, none unless both are finite and above 0.
std::optional<double> cuttingSpeed(std::optional<double> diameter, std::optional<double> rpm);

// A Siemens "WAITE(n)" line: the channel it waits for.
struct WaiteLine {
  int channel = 0;
  int lineNumber = 0;
};
std::vector<WaiteLine> waiteStatements(std::string_view text);

// Sweep of an arc from start to end in its direction, within 0..2π.
double arcSweep(const Move& m);

}  // namespace velquor::playback::detail
