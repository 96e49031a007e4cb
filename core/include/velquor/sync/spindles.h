// Siemens spindle selection of K2: the SETMS lines of its text and the
// coupling of its moves to K1's highest programmed speed under them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "velquor/interpreter/move.h"

namespace velquor::sync {

// One Siemens spindle selection line of K2.
struct SetmsEntry {
  int lineNumber = 0;
  std::optional<int> spindleN;  // none when the parentheses are empty
  friend bool operator==(const SetmsEntry&, const SetmsEntry&) = default;
};
std::vector<SetmsEntry> findSetmsEntries(std::string_view text);

// K2's moves under the spindles selected by SETMS: the moves governed by a
// selection of a spindle other than 2 run at `k1MaxRpm` with their feed
// durations recomputed. Returns none when nothing changes.
std::optional<interpreter::MoveList> coupleSpindles(const interpreter::MoveList& k2, const std::vector<SetmsEntry>& entries, double k1MaxRpm);
// The same for moves [from, to) of a list, in place (the
// pipeline couples its final lists a move at a time as it builds them).
void coupleRange(interpreter::MoveList& moves, std::size_t from, std::size_t to, const std::vector<SetmsEntry>& entries, double r);
// Largest programmed spindle speed of a move list (0 when none).
double maxSpindleRpm(const interpreter::MoveList& moves);

}  // namespace velquor::sync
