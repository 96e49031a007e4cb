// What playback reads of a whole move list, gathered in one forward pass a
// move at a time: whoever builds a long list (the workspace pipeline, a slice
// at a time) can gather it while building, and playback then takes the list
// without a pass of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "velquor/interpreter/move.h"

namespace velquor::playback {

// Whether any number of the move is NaN (a bare NaN, or one inside an
// optional field or the centre).
bool moveHasNaN(const interpreter::Move& m);

struct MoveDigest {
  // moveInfoLength of each move, the figures the sync distance sums.
  std::vector<double> lengths;
  // The running maximum of the line numbers: the first move whose line is at
  // or past a line is the first at which this reaches it.
  std::vector<int> lineReach;
  // Index of the last move whose line is below the one before it (a program
  // flow loop going back); 0 when the lines never fall.
  std::size_t lastLineDrop = 0;
  bool anyNaN = false;

  void reserve(std::size_t n);
  // Takes in the next move of the list.
  void add(const interpreter::Move& m);
  std::size_t size() const { return lengths.size(); }

 private:
  int lastLine_ = 0;
};

// The digest of a whole list.
MoveDigest moveDigest(const interpreter::MoveList& moves);

using SharedMoveDigest = std::shared_ptr<const MoveDigest>;

}  // namespace velquor::playback
