// A move list brought from one state to the next in its own room, a slice
// at a time: after an edit only the changed part of a long list is touched,
// instead of the whole list being copied. The interpreter and the pipeline's
// final lists both splice their lists so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {

namespace detail {
// How many items of work charged `per` to a unit fit in `budget` units, and
// the units `n` of them take.
inline std::size_t roomItemsFor(std::size_t budget, std::size_t per) {
  return budget > static_cast<std::size_t>(-1) / per ? static_cast<std::size_t>(-1) : budget * per;
}
inline std::size_t roomUnitsOf(std::size_t n, std::size_t per) { return n / per + (n % per != 0); }
}  // namespace detail

// How one list became the next: its first `head` moves stayed, its last
// `suffix` moves stayed with their line numbers shifted by `shift`, and the
// moves between are new; `from` and `length` are the lengths before and
// after.
struct RoomChange {
  bool known = false;
  std::size_t head = 0, suffix = 0, from = 0, length = 0;
  int shift = 0;
};

// A list brought from one state to the next in its own room, a slice at a
// time: the last `suffix` moves go to the end of the new length with their
// line numbers shifted (or only shift), the room past it goes, and the moves
// between the head and them are taken from the pieces in order (copied, or
// moved out of a list of new moves). The list must have room for the new
// length.
struct RoomPiece {
  const MoveList* copied = nullptr;
  MoveList* moved = nullptr;
  std::size_t at = 0, count = 0;
  int shift = 0;
};
struct RoomSplice {
  RoomChange change;
  std::vector<RoomPiece> pieces;
  bool begun = false;
  std::size_t cursor = 0, filled = 0;
  std::size_t piece = 0, inPiece = 0;

  // True once the list is in its new state.
  bool step(MoveList& v, std::size_t& budget) {
    constexpr std::size_t kMovedPerUnit = 8, kShiftedPerUnit = 64, kDroppedPerUnit = 2, kGrownPerUnit = 8;
    const RoomChange& c = change;
    const std::size_t from = c.from - c.suffix;  // where the kept moves start before
    if (!begun) {
      begun = true;
      cursor = c.length > c.from ? c.from : from;
      budget -= std::min<std::size_t>(budget, 1);
      return false;
    }
    if (c.length > c.from && v.size() < c.length) {
      // The list grows to its new length a slice at a time: a list that grows
      // by a whole new text's moves (a short list in a long one's room) took
      // tens of milliseconds in one step.
      const std::size_t n = std::min(detail::roomItemsFor(budget, kGrownPerUnit), c.length - v.size());
      v.resize(v.size() + n);
      budget -= std::min(budget, detail::roomUnitsOf(n, kGrownPerUnit));
      return false;
    }
    if (c.length > c.from && cursor > from) {
      // Back by the growth, from the end.
      const std::size_t g = c.length - c.from;
      const std::size_t n = std::min(detail::roomItemsFor(budget, kMovedPerUnit), cursor - from);
      for (std::size_t k = cursor; k > cursor - n; --k) {
        v[k - 1 + g] = std::move(v[k - 1]);
        v[k - 1 + g].lineNumber += c.shift;
      }
      cursor -= n;
      budget -= std::min(budget, detail::roomUnitsOf(n, kMovedPerUnit));
      return false;
    }
    if (c.length < c.from && cursor < c.from) {
      // Forward by the shrink, from the start of the kept moves.
      const std::size_t d = c.from - c.length;
      const std::size_t n = std::min(detail::roomItemsFor(budget, kMovedPerUnit), c.from - cursor);
      for (std::size_t k = cursor; k < cursor + n; ++k) {
        v[k - d] = std::move(v[k]);
        v[k - d].lineNumber += c.shift;
      }
      cursor += n;
      budget -= std::min(budget, detail::roomUnitsOf(n, kMovedPerUnit));
      return false;
    }
    if (c.length == c.from && c.shift != 0 && cursor < c.from) {
      const std::size_t n = std::min(detail::roomItemsFor(budget, kShiftedPerUnit), c.from - cursor);
      for (std::size_t k = cursor; k < cursor + n; ++k) v[k].lineNumber += c.shift;
      cursor += n;
      budget -= std::min(budget, detail::roomUnitsOf(n, kShiftedPerUnit));
      return false;
    }
    if (v.size() > c.length) {
      const std::size_t n = std::min(detail::roomItemsFor(budget, kDroppedPerUnit), v.size() - c.length);
      v.erase(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
      budget -= std::min(budget, detail::roomUnitsOf(n, kDroppedPerUnit));
      return false;
    }
    while (piece < pieces.size() && inPiece == pieces[piece].count) {
      ++piece;
      inPiece = 0;
    }
    if (piece < pieces.size()) {
      const RoomPiece& r = pieces[piece];
      const std::size_t n = std::min(detail::roomItemsFor(budget, r.moved ? kMovedPerUnit : 1), r.count - inPiece);
      for (std::size_t k = inPiece; k < inPiece + n; ++k) {
        Move& m = v[c.head + filled + (k - inPiece)];
        if (r.moved) {
          m = std::move((*r.moved)[r.at + k]);
        } else {
          m = (*r.copied)[r.at + k];
          m.lineNumber += r.shift;
        }
      }
      inPiece += n;
      filled += n;
      budget -= std::min(budget, detail::roomUnitsOf(n, r.moved ? kMovedPerUnit : 1));
      return false;
    }
    return true;
  }
};

}  // namespace velquor::interpreter
