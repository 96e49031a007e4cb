// The one-pass digest of a move list that playback reads.
#include "velquor/playback/move_digest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velquor/playback/move_info.h"

namespace velquor::playback {

using interpreter::Move;
using interpreter::MoveList;

// Condenses a move list in one pass into path lengths, a running maximum of line numbers, the
// index of the last backward line jump and a NaN flag. moveDigest feeds the moves to add in list
// order, which the running values depend on.
bool moveHasNaN(const Move& m) {
  auto nan = [](const std::optional<double>& v) { return v && std::isnan(*v); };
  return std::isnan(m.durationMs) || nan(m.feedRate) || nan(m.spindleRpm) || nan(m.cssSpeed) || nan(m.radius) ||
         nan(m.dwellMs) || (m.center && (std::isnan(m.center->x) || std::isnan(m.center->z)));
}

void MoveDigest::reserve(std::size_t n) {
  lengths.reserve(n);
  lineReach.reserve(n);
}

void MoveDigest::add(const Move& m) {
  const std::size_t i = lengths.size();
  lengths.push_back(moveInfoLength(m));
  const int top = i == 0 ? std::numeric_limits<int>::min() : lineReach.back();
  lineReach.push_back(std::max(top, m.lineNumber));
  // Line numbers 5, 9, 7, 8 give lineReach 5, 9, 9, 9 and lastLineDrop 2.
  if (i > 0 && m.lineNumber < lastLine_) lastLineDrop = i;
  lastLine_ = m.lineNumber;
  anyNaN = anyNaN || moveHasNaN(m);
}

MoveDigest moveDigest(const MoveList& moves) {
  MoveDigest d;
  d.reserve(moves.size());
  for (const Move& m : moves) d.add(m);
  return d;
}

}  // namespace velquor::playback
