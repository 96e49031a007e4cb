// The units of a step's budget, shared by the incremental interpreter and the
// workspace pipeline: a budget counts lines interpreted, and every lighter
// pass is charged at about its cost in those.
#pragma once

#include <cstddef>

namespace velquor::interpreter::budget {

// How many items of work charged `per` to a unit fit in `budget` units, and
// the units `n` of them take.
inline std::size_t itemsFor(std::size_t budget, std::size_t per) {
  return budget > static_cast<std::size_t>(-1) / per ? static_cast<std::size_t>(-1) : budget * per;
}
inline std::size_t unitsOf(std::size_t n, std::size_t per) { return n / per + (n % per != 0); }

// The incremental interpreter's lighter work is taken where the memory is
// touched for the first time (a copied move then costs about as much as a
// line): this many old moves copied over (or final moves the pipeline
// builds), or lines rewritten from the dialect, take one unit.
constexpr std::size_t kMovesPerUnit = 1;
constexpr std::size_t kRewrittenLinesPerUnit = 1;
constexpr std::size_t kFagorUnitsPerRewrittenLine = 2;
constexpr std::size_t kEmptiedMovesPerUnit = 32;  // moved-from moves freed

// The pipeline's passes, at about their cost in a browser's first runs
// (lines with a '#' or a bracket make most of a scan's cost).
constexpr std::size_t kScannedLinesPerUnit = 4;  // extraction, conditionals, R parameters, sync and SETMS scans
constexpr std::size_t kSubstitutedLinesPerUnit = 2;
constexpr std::size_t kCountedMovesPerUnit = 32;  // moves read for one field (tool changes, speeds)
constexpr std::size_t kPatchedMovesPerUnit = 4;   // view moves and digest entries taken over
constexpr std::size_t kFreedMovesPerUnit = 2;     // moves of a list let go of freed
constexpr std::size_t kBytesPerUnit = 4096;       // comparing or copying a whole text

}  // namespace velquor::interpreter::budget
