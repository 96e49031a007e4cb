// The program pipeline of the workspace: for each channel macro
// substitution, interpretation (with the dialect rewrite), the Siemens
// spindle coupling of K2, tool-change dwells, bounds and tools, and the sync
// points of both texts. Every stage keeps its last inputs and result per
// channel, so a change of K1 does not reinterpret K2.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/macro/macro.h"
#include "velquor/interpreter/move.h"
#include "velquor/playback/move_digest.h"
#include "velquor/sync/spindles.h"
#include "velquor/sync/sync.h"
#include "velquor/view/fit_box.h"
#include "velquor/view/path.h"

namespace velquor::pipeline {

struct PipelineInput {
  std::string textK1;  // the interpreter texts (after the quiet time)
  std::string textK2;
  interpreter::MachineConfig config;  // the configuration in use, not its optimise copy
  bool optimizeMode = false;
  macro::MacroScope macroScope = macro::MacroScope::Global;
  macro::MacroValueMap userValuesK1;
  macro::MacroValueMap userValuesK2;
  // Most moves of each channel's list when both channels run (tests take a
  // smaller one); not part of the JSON record.
  std::size_t twoChannelMoveCap = interpreter::kTwoChannelMoveCap;
};

using SharedMoves = std::shared_ptr<const interpreter::MoveList>;
using SharedPathMoves = std::shared_ptr<const std::vector<view::PathMove>>;

struct PipelineChannel {
  macro::MacroExtract macroExtract;
  macro::MacroValueMap macroMap;
  std::map<double, double> rParameters;  // Siemens only, for the panel
  SharedMoves moves;                      // final moves, never null
  // `moves` as the lathe view keeps them (view::pathMoves of them), built
  // beside them, so the view takes the list without a pass of its own;
  // never null.
  SharedPathMoves pathMoves;
  // The view list published before `pathMoves` and how `pathMoves` differs
  // from it, when the run patched the one from the other (else `pathFrom` is
  // empty), so the view finds the change without reading every move.
  std::weak_ptr<const std::vector<view::PathMove>> pathFrom;
  view::MoveChange pathChange;
  // What playback reads of `moves`, gathered while they were built; never
  // null.
  playback::SharedMoveDigest digest;
  interpreter::Bounds bounds;
  std::vector<interpreter::ToolListItem> tools;
  // Grows by one whenever `moves` is replaced, so callers can tell whether
  // they must fetch the list again.
  std::uint64_t generation = 0;
};

struct PipelineResult {
  bool twoChannel = false;
  PipelineChannel k1;
  PipelineChannel k2;
  std::vector<sync::SetmsEntry> setmsEntries;
  std::optional<int> lastSpindle;
  std::vector<sync::SyncPoint> syncPoints;
  interpreter::Bounds viewBounds;
};

// How often each costly stage ran, for tests and benchmarks.
struct PipelineCounters {
  int interpretedK1 = 0;
  int interpretedK2 = 0;
  int coupledK2 = 0;
  // Interpretations that took over the old moves after the change.
  int resumedK1 = 0;
  int resumedK2 = 0;
  // Final lists made in the room (the storage) of an older one instead of
  // copied whole.
  int finalsInRoom = 0;
};

class ProgramPipeline {
 public:
  ProgramPipeline();
  ~ProgramPipeline();
  ProgramPipeline(const ProgramPipeline&) = delete;
  ProgramPipeline& operator=(const ProgramPipeline&) = delete;

  // Brings every value up to date with `in`, recomputing only the stages
  // whose inputs changed since the last run.
  const PipelineResult& run(const PipelineInput& in);

  // The same run in slices, so a long program never holds its caller for
  // long: `begin` takes the input (dropping a run still in progress, whose
  // finished stages stay valid), each `step` goes on by about `budget` lines
  // interpreted, or their share of lighter work (lines scanned, moves
  // copied), at most `kMaxStepBudget`, and answers true once the run is
  // done. `result` stays the last finished run's until then and changes all
  // at once; the result equals `run`'s on the same input.
  static constexpr std::size_t kMaxStepBudget = 4096;
  void begin(PipelineInput in);
  // The same with the texts shared instead of in `in` (whose own are not
  // read), for a caller that keeps them: nothing is copied.
  void begin(PipelineInput in, std::shared_ptr<const std::string> textK1, std::shared_ptr<const std::string> textK2);
  bool step(std::size_t budget);
  // Work of the next edit's run done ahead while no run is in progress, a
  // slice of about `budget` units at a time (as `step`): a long final list
  // without an older one beside it (after a load, or a run of a whole
  // channel) is copied, so that the next edit makes its list in the copy's
  // room instead of copying the list then. True once nothing is left; a run
  // begun drops a copy not yet complete.
  bool prepare(std::size_t budget);
  bool running() const;
  // Drops the run in progress; the last finished result stands.
  void cancel();

  // One of this pipeline's final lists a holder has let go of: if nothing
  // else holds it any more, the next steps free it a slice at a time instead
  // of the holder freeing it whole. The list published before the last one
  // is kept: once nothing else holds it, the next edit makes its final list
  // in that list's room rather than copying the last one whole.
  void letGo(SharedMoves moves);

  const PipelineResult& result() const;
  const PipelineCounters& counters() const;

 private:
  bool advance(std::size_t budget);
  void dropInterpreterRuns();
  struct State;
  std::unique_ptr<State> state_;
};

base::Json setmsEntryToJson(const sync::SetmsEntry& e);
// Everything but the move lists (their counts and generations instead).
base::Json pipelineSummaryToJson(const PipelineResult& r);
// A record {textK1, textK2, config, optimizeMode, macroScope, userValuesK1,
// userValuesK2}; missing fields take their defaults.
PipelineInput pipelineInputFromJson(const base::Json& j);

}  // namespace velquor::pipeline
