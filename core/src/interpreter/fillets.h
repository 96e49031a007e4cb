// Corner fillets: an R word on a straight move rounds its corner with the
// next straight move.
#pragma once

#include <cstddef>
#include <vector>

#include "velquor/interpreter/move.h"

namespace velquor::interpreter::detail {

struct CornerMark {
  std::size_t moveIndex;  // into the list given to applyCornerFillets
  double radius;
};

// Marks are in ascending move order. Each filleted corner shortens the move,
// inserts the arc after it and starts the next move at the arc's end.
void applyCornerFillets(MoveList& moves, const std::vector<CornerMark>& marks, double rapidFeedRate);

}  // namespace velquor::interpreter::detail
