// Interpretation: each channel's substituted text into its interpreted moves,
// from the change on when the last list allows.
#include "pipeline/stages.h"

#include <utility>

namespace velquor::pipeline {

using interpreter::InterpretSettings;
using interpreter::MoveList;
using interpreter::kMoveCap;
using interpreter::kMoveLimitWarning;
using interpreter::kTwoChannelMoveLimitWarning;

InterpretStage::InterpretStage(StageContext ctx, const MacroStage& macros) : ctx_(ctx), macros_(macros) {
  for (Cache& cc : ch_) cc.raw = emptyMoves();
}

void InterpretStage::end() {
  channel_ = 0;
  interpreting = false;
  runKey = InterpretKey{};
}

// A run dropped while it builds its list in the old one's room leaves that
// list in pieces: they are freed a slice at a time and the next run
// interprets the whole text.
void InterpretStage::dropRuns() {
  for (Cache& cc : ch_) {
    if (cc.interpreter.takingApart()) {
      ctx_.retired.retire(std::make_shared<const MoveList>(cc.interpreter.abandon()));
      cc.raw = emptyMoves();
      cc.rawPrimed = false;
    }
    cc.interpreter.cancel();
  }
}

bool InterpretStage::step(std::size_t& budget) {
  PipelineJob& j = *job_;
  RetiredLists& retired = ctx_.retired;
  PipelineCounters& counters = ctx_.counters;
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Cache& cc = ch_[c];
    const SharedText& substituted = macros_.channel(c).substituted;
    bool joinedRun = false;
    InterpretKey k = j.key;
    if (c == 1 && (!j.twoChannel || substituted->empty())) k = InterpretKey{};  // K2 is not interpreted
    if (!interpreting) {
      if (cc.rawPrimed && k == cc.rawKey && sameText(substituted, cc.rawSource)) {
        ++channel_;
        continue;
      }
      if (!k.enabled) {
        retired.retire(std::exchange(cc.raw, emptyMoves()));
      } else {
        // The last interpreted list, when there is one, lets the run start
        // at the change.
        SharedMoves previous = cc.rawPrimed && cc.rawKey.enabled ? cc.raw : nullptr;
        try {
          InterpretSettings st{k.refs, k.dialect, k.enableGoto, k.rapidFeedRate, k.mitsubishiGCodeList, k.maxMoves,
                               k.maxMoves == kMoveCap ? kMoveLimitWarning : kTwoChannelMoveLimitWarning};
          // Nothing reads the interpreted list but the next run and the
          // stages after it, so the run may build its list in the old
          // one's room.
          cc.interpreter.start(substituted, st, std::move(previous), true);
          interpreting = true;
          runKey = k;
          // The run's first pass over the text begins a step of its own.
          budget = 0;
          continue;
        } catch (...) {
          cc.interpreter.reset();
          retired.retire(std::exchange(cc.raw, emptyMoves()));
          ++(c == 0 ? counters.interpretedK1 : counters.interpretedK2);
        }
      }
    } else {
      // A failure of the interpreter leaves the channel without moves; the
      // other channel and the editor stay as they are.
      try {
        const std::size_t slice = budget;
        budget = 0;
        if (!cc.interpreter.advance(slice)) continue;
        SharedMoves next = std::make_shared<MoveList>(cc.interpreter.take());
        retired.retire(std::exchange(cc.raw, std::move(next)));
        if (cc.interpreter.lastRun().reused) ++(c == 0 ? counters.resumedK1 : counters.resumedK2);
        cc.rawChange = cc.interpreter.lastRun();
        joinedRun = cc.rawChange.joined;
      } catch (...) {
        cc.interpreter.reset();
        retired.retire(std::exchange(cc.raw, emptyMoves()));
      }
      ++(c == 0 ? counters.interpretedK1 : counters.interpretedK2);
      interpreting = false;
      k = runKey;
    }
    if (!joinedRun) cc.rawChange = {};
    cc.rawPrimed = true;
    cc.rawKey = k;
    cc.rawSource = substituted;
    ++cc.rawGeneration;
    ++channel_;
  }
  return channel_ == 2;
}

}  // namespace velquor::pipeline
