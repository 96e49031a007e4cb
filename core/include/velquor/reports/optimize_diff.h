// Move-by-move comparison of an original program (K1) and its optimised
// version (K2), by position.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/move.h"

namespace velquor::reports {

enum class DiffStatus : std::uint8_t { Same = 0, Changed = 1, Removed = 2, Added = 3 };
// "same", "changed", "removed", "added"
const char* diffStatusName(DiffStatus s);

struct OptimizeDiff {
  std::vector<DiffStatus> original;   // one per K1 move
  std::vector<DiffStatus> optimized;  // one per K2 move
  bool hasDiff = false;
};

// Two values are the same when they differ by less than 0.001 mm as written:
// a written change of 0.001 always counts, 0.0005 never does.
bool sameCoordinate(double a, double b);
bool sameMove(const interpreter::Move& a, const interpreter::Move& b);

// None when either list is empty.
std::optional<OptimizeDiff> computeOptimizeDiff(const interpreter::MoveList& movesK1, const interpreter::MoveList& movesK2);

// {original: [{move, status}], optimized: [...], hasDiff}, or null.
base::Json optimizeDiffToJson(const std::optional<OptimizeDiff>& diff, const interpreter::MoveList& movesK1, const interpreter::MoveList& movesK2);

}  // namespace velquor::reports
