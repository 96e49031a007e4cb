// The line loop's kept states and the loop itself as the incremental
// interpreter drives it (interpret.cpp holds the loop, incremental.cpp the
// runs from a change).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/interpret_detail.h"
#include "interpreter/modal_state.h"
#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter::detail {

// The interpreter's state before one line: all a run needs to go on from
// there.
struct Checkpoint {
  std::size_t line = 0;
  ModalState state;
  CycleMemory memory;
  std::size_t toolCount = 0;
  std::size_t moveCount = 0;
  bool firstPosition = true;
};

// Lines a cycle on `line` read through block numbers: [lo, hi] includes the
// cycle's own line.
struct BlockRead {
  std::size_t line;
  std::size_t lo, hi;
  double ns, nf;
};

// A run that keeps checkpoints and may start at one and stop where it meets
// an old one again (program flow off only).
struct RunPlan {
  std::size_t every = 2000;  // lines between checkpoints
  const Checkpoint* start = nullptr;
  std::vector<std::string> startTools;
  // New line index and the old checkpoint it matches, ascending.
  std::vector<std::pair<std::size_t, const Checkpoint*>> targets;
  const std::vector<std::string>* oldTools = nullptr;

  std::vector<Checkpoint> checkpoints;
  std::vector<BlockRead> reads;
  std::optional<std::size_t> met;  // index into targets
  std::size_t linesRun = 0;
  bool corners = false;
  std::vector<std::string> tools;
};

// The interpreter over `lines`, run a slice at a time: `runSome` runs at most
// `budget` lines and answers true once the loop has ended; `moves` is the
// list built so far (only its room may change between calls), `finish` the
// list once the loop has ended.
class LineLoop {
 public:
  LineLoop(const RefOptions& ref, bool enableGoto, double rapid, const std::vector<std::string_view>& lines,
           const InterpretLimits& limits, RunPlan* plan = nullptr, std::size_t keptBefore = 0, MoveList room = {});
  ~LineLoop();
  LineLoop(const LineLoop&) = delete;
  LineLoop& operator=(const LineLoop&) = delete;
  bool runSome(std::size_t budget);
  MoveList& moves();
  MoveList finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::interpreter::detail
