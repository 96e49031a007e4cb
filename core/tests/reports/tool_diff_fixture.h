// A comparison row built from the figures the documents show: each side the
// tool is on carries its time estimate, each known cost its cost per part.
#pragma once

#include <optional>
#include <string>

#include "velquor/reports/cost_model.h"

namespace velquor::reports {

inline ToolDiff toolDiff(std::string code, bool inOptimized, std::optional<double> origTime,
                         std::optional<double> optTime, std::optional<double> origCost,
                         std::optional<double> optCost, std::optional<double> timeChanged,
                         std::optional<double> costChanged) {
  ToolDiff d;
  d.toolCode = std::move(code);
  d.inOriginal = true;
  d.inOptimized = inOptimized;
  d.original = ToolEntry{};
  d.original->estTimeMinutes = origTime;
  if (inOptimized) {
    d.optimized = ToolEntry{};
    d.optimized->estTimeMinutes = optTime;
  }
  if (origCost) d.origCost = ToolCost{.costPerPart = origCost};
  if (optCost) d.optCost = ToolCost{.costPerPart = optCost};
  d.timeChangedMin = timeChanged;
  d.costChangedPerPart = costChanged;
  return d;
}

}  // namespace velquor::reports
