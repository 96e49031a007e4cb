// The workspace's program pipeline: a run goes through its stages in order
// (see pipeline/stages.h), each with a cache of its own, a slice of work at a
// time.
#include "velquor/pipeline/pipeline.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "pipeline/stages.h"

namespace velquor::pipeline {

using interpreter::ChannelMode;
using interpreter::MoveList;
using interpreter::optimizeModeConfig;
using interpreter::refOptionsOf;
using interpreter::supportsTwoChannels;

std::size_t roomFor(std::size_t length) {
  const std::size_t want = length + length / 16 + 1024;
  // 16 sizes per doubling: steps of a sixteenth of the power of two below.
  const std::size_t step = std::bit_floor(want) / 16;
  return (want + step - 1) / step * step;
}

const SharedMoves& emptyMoves() {
  static const SharedMoves empty = std::make_shared<const MoveList>();
  return empty;
}
const SharedPathMoves& emptyPathMoves() {
  static const SharedPathMoves empty = std::make_shared<const std::vector<view::PathMove>>();
  return empty;
}
const playback::SharedMoveDigest& emptyDigest() {
  static const playback::SharedMoveDigest empty = std::make_shared<const playback::MoveDigest>();
  return empty;
}

void RetiredLists::retire(SharedMoves old) {
  if (old.use_count() != 1 || old->size() < kFreedAtOnce) return;
  // Every list the pipeline lets go of it made itself, as a MoveList that
  // is not const.
  lists_.push_back(std::const_pointer_cast<MoveList>(std::move(old)));
}

void RetiredLists::free(std::size_t& budget) {
  while (budget > 0 && !lists_.empty()) {
    MoveList& list = *lists_.back();
    const std::size_t n = std::min(list.size(), itemsFor(budget, budget::kFreedMovesPerUnit));
    list.erase(list.end() - static_cast<std::ptrdiff_t>(n), list.end());
    budget -= std::min(budget, unitsOf(n, budget::kFreedMovesPerUnit));
    if (list.empty()) lists_.pop_back();
  }
}

struct ProgramPipeline::State {
  PipelineResult result;
  PipelineCounters counters;
  // Lists let go of, freed a slice at a time by the steps after.
  RetiredLists retired;
  StageContext ctx{result, counters, retired};
  TextStage texts;
  MacroStage macros{texts};
  InterpretStage interpretation{ctx, macros};
  FinalStage finals{ctx, texts, interpretation};
  SyncStage sync;
  PublishStage publication{ctx, texts, macros, finals, sync};
  // The stages in the order a run goes through them.
  static constexpr std::size_t kStages = 6;
  Stage* const order[kStages] = {&texts, &macros, &interpretation, &finals, &sync, &publication};

  std::optional<PipelineJob> job;
  void endRun() {
    for (Stage* stage : order) stage->end();
    job.reset();
  }
};

ProgramPipeline::ProgramPipeline() : state_(std::make_unique<State>()) {
  state_->result.k1.moves = emptyMoves();
  state_->result.k2.moves = emptyMoves();
  state_->result.k1.pathMoves = emptyPathMoves();
  state_->result.k2.pathMoves = emptyPathMoves();
  state_->result.k1.digest = emptyDigest();
  state_->result.k2.digest = emptyDigest();
}
ProgramPipeline::~ProgramPipeline() = default;

void ProgramPipeline::letGo(SharedMoves moves) { state_->retired.retire(std::move(moves)); }

const PipelineResult& ProgramPipeline::result() const { return state_->result; }
const PipelineCounters& ProgramPipeline::counters() const { return state_->counters; }
bool ProgramPipeline::running() const { return state_->job.has_value(); }

void ProgramPipeline::cancel() {
  dropInterpreterRuns();
  state_->endRun();
}

bool ProgramPipeline::prepare(std::size_t budget) {
  State& s = *state_;
  if (s.job) return true;  // the run in progress comes first
  return s.finals.prepare(std::min(std::max<std::size_t>(budget, 1), kMaxStepBudget));
}

void ProgramPipeline::dropInterpreterRuns() { state_->interpretation.dropRuns(); }

const PipelineResult& ProgramPipeline::run(const PipelineInput& in) {
  begin(in);
  while (!advance(static_cast<std::size_t>(-1) / 2)) {
  }
  state_->retired.clear();  // a run at once frees what it let go of at once
  return state_->result;
}

// However much a caller offers, a step stays short: a budget that grew over
// cheap steps must not meet the costliest work at once.
bool ProgramPipeline::step(std::size_t budget) { return advance(std::min(budget, kMaxStepBudget)); }

void ProgramPipeline::begin(PipelineInput input) {
  auto k1 = std::make_shared<const std::string>(std::move(input.textK1));
  auto k2 = std::make_shared<const std::string>(std::move(input.textK2));
  begin(std::move(input), std::move(k1), std::move(k2));
}

void ProgramPipeline::begin(PipelineInput input, std::shared_ptr<const std::string> textK1,
                            std::shared_ptr<const std::string> textK2) {
  State& s = *state_;
  // A run still in progress is dropped; the stages it finished stay valid.
  dropInterpreterRuns();
  s.finals.dropPrepared();
  PipelineJob& j = s.job.emplace();
  j.in = std::move(input);
  j.in.textK1.clear();
  j.in.textK2.clear();
  j.texts[0] = textK1 ? std::move(textK1) : std::make_shared<const std::string>();
  j.texts[1] = textK2 ? std::move(textK2) : std::make_shared<const std::string>();
  const PipelineInput& in = j.in;
  j.eff = in.optimizeMode ? optimizeModeConfig(in.config) : in.config;
  // A dialect without a second channel runs in one-channel mode whatever the
  // stored mode says (the optimise copy is always two-channel).
  j.twoChannel = j.eff.mode == ChannelMode::TwoChannel && (in.optimizeMode || supportsTwoChannels(j.eff.cncDialect));
  j.siemens = j.eff.cncDialect == "siemens";
  j.key.enabled = true;
  j.key.refs = refOptionsOf(j.eff);
  j.key.dialect = j.eff.cncDialect;
  j.key.enableGoto = j.eff.enableGoto;
  j.key.rapidFeedRate = j.eff.rapidFeedRate;
  j.key.mitsubishiGCodeList = j.eff.mitsubishiGCodeList.value_or(3);
  // Both channels' lists must fit the module's memory beside each other.
  if (j.twoChannel) j.key.maxMoves = in.twoChannelMoveCap;
  j.dwellMs = j.eff.toolChangeTimeEnabled ? 1000 * j.eff.toolChangeTimeSeconds : 0;
  for (Stage* stage : s.order) stage->begin(j);
}

bool ProgramPipeline::advance(std::size_t budget) {
  State& s = *state_;
  if (!s.job) return true;
  PipelineJob& j = *s.job;
  budget = std::max<std::size_t>(budget, 1);
  // The lists let go of before, first.
  s.retired.free(budget);
  while (budget > 0 && j.stage < State::kStages) {
    if (s.order[j.stage]->step(budget)) ++j.stage;
  }
  if (j.stage < State::kStages) return false;
  s.endRun();
  return true;
}

}  // namespace velquor::pipeline
