// Publication: the run's values reach the result all at once, so until then
// the last finished result stands.
#include "pipeline/stages.h"

#include <utility>

namespace velquor::pipeline {

using interpreter::Bounds;
using interpreter::channelTransform;
using view::combinedBounds;

// Does all its work in one call and leaves the budget alone, so no caller sees a half-written
// result between two steps. As the last stage it answers true, and `advance` then ends the run.
bool PublishStage::step(std::size_t&) {
  PipelineJob& j = *job_;
  PipelineResult& out = ctx_.result;
  out.twoChannel = j.twoChannel;
  PipelineChannel* results[2] = {&out.k1, &out.k2};
  for (int d = 0; d < 2; ++d) {
    const TextStage::Cache& tc = texts_.channel(d);
    PipelineChannel& r = *results[d];
    r.macroExtract = tc.extract;
    r.macroMap = macros_.channel(d).map;
    r.rParameters = tc.rParameters;
    finals_.publish(d, r);
  }
  out.setmsEntries = std::move(finals_.entries());
  // Reads the published entries, since the stage's own list was moved from just above.
  out.lastSpindle = out.setmsEntries.empty() ? std::nullopt : out.setmsEntries.back().spindleN;
  out.syncPoints = std::move(sync_.points());
  // Needs the loop above to have updated `out.k2`. In one-channel mode, or with an empty K2 list,
  // no K2 box is passed on.
  const bool k2Drawn = j.twoChannel && !out.k2.moves->empty();
  out.viewBounds = combinedBounds(out.k1.bounds, channelTransform(j.eff, 1),
                                  k2Drawn ? std::optional<Bounds>(out.k2.bounds) : std::nullopt,
                                  channelTransform(j.eff, 2));
  return true;
}

}  // namespace velquor::pipeline
