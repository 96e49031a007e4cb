// Re-interpretation of a changed text from the change instead of the top.
// The interpreter's state is kept every few thousand lines; after an edit the
// run starts at the last kept state before the changed lines and, once its
// state after them equals the old state at the matching old line, the old
// moves from there are taken over with their line numbers shifted. The list
// is always the one interpretProgram returns for the same text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/step_budget.h"

namespace velquor::interpreter {

// Everything interpretProgram takes besides the text.
struct InterpretSettings {
  RefOptions refs;
  std::string dialect = "fanuc";
  bool enableGoto = false;
  double rapidFeedRate = 15000;
  int mitsubishiGCodeList = 3;
  // Most moves of the list, and the warning that ends a list cut there.
  std::size_t maxMoves = kMoveCap;
  std::string_view moveLimitWarning = kMoveLimitWarning;
};

class IncrementalInterpreter {
 public:
  // Lines between two kept states: a change reruns about twice as many.
  static constexpr std::size_t kCheckpointEvery = 2000;
  // A budget counts lines interpreted; the lighter work of a run is charged
  // at about its cost in those, taken where the memory is touched for the
  // first time (a copied move then costs about as much as a line): this many
  // old moves copied over, or lines rewritten from the dialect, take one.
  static constexpr std::size_t kMovesPerUnit = budget::kMovesPerUnit;
  static constexpr std::size_t kRewrittenLinesPerUnit = budget::kRewrittenLinesPerUnit;
  static constexpr std::size_t kFagorUnitsPerRewrittenLine = budget::kFagorUnitsPerRewrittenLine;

  // A state is kept every `checkpointEvery` lines.
  explicit IncrementalInterpreter(std::size_t checkpointEvery = kCheckpointEvery);
  ~IncrementalInterpreter();
  IncrementalInterpreter(const IncrementalInterpreter&) = delete;
  IncrementalInterpreter& operator=(const IncrementalInterpreter&) = delete;

  // The moves of `text`. `previous` is the list the last call returned,
  // unchanged (it is taken apart); anything else, an empty list included,
  // makes the whole text run again.
  MoveList interpret(std::string_view text, const InterpretSettings& settings, MoveList previous);
  // Forgets the held text, so the next call runs the whole text.
  void reset();

  // The same run in slices: `start` takes the text, `advance`
  // rewrites it from its dialect, compares it with the held one, plans and
  // runs, by about `budget` lines (or their share of lighter work) per call,
  // and answers whether the list is ready, `take` finishes what
  // is left and hands the list over. Until then the held state is the last
  // finished run's, so `cancel` (or a new `start`) drops the run and nothing
  // else. `previous` is the list the last finished run returned; it is only
  // read.
  void start(std::string_view text, const InterpretSettings& settings, std::shared_ptr<const MoveList> previous);
  // The same without a copy of the text, which must not change (it is held
  // until the next finished run).
  // With `mayTakeApart`, `previous` is the caller's to give up: nothing else
  // reads it from now on, and once the loop has ended the run builds the new
  // list in its room (the moves before the change stay where they are, the
  // ones after it move or only shift their line numbers) instead of copying
  // it; from then on `takingApart` is true and the list is in pieces until
  // `take`. A run dropped by then leaves it so: `abandon` hands the pieces
  // back (to be freed at leisure) and forgets the held text.
  void start(std::shared_ptr<const std::string> text, const InterpretSettings& settings,
             std::shared_ptr<const MoveList> previous, bool mayTakeApart = false);
  bool advance(std::size_t budget);
  MoveList take();
  void cancel();
  bool running() const;
  bool takingApart() const;
  MoveList abandon();

  struct Report {
    bool resumed = false;      // started at a kept state instead of the top
    bool reused = false;       // took over the old moves after the change
    std::size_t linesRun = 0;  // lines the loop went through
    bool inPlace = false;      // built in the old list's room
    // When `joined`, how the list came from the last one: its first
    // `keptHead` moves are the old ones, and from `newTailFrom` on it holds
    // the old moves from `oldTailFrom` on with their line numbers shifted
    // by `lineShift` (an empty tail when the run met none of the old one).
    bool joined = false;
    std::size_t keptHead = 0, oldTailFrom = 0, newTailFrom = 0;
    int lineShift = 0;
  };
  const Report& lastRun() const;

 private:
  struct Held;
  struct Job;
  void startWhole(Job& j);
  void plan(Job& j);
  void splice(Job& j, std::size_t& budget);
  std::unique_ptr<Held> held_;
  std::unique_ptr<Job> job_;
};

}  // namespace velquor::interpreter
