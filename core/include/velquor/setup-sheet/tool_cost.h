// Tooling cost per part of one tool from its cost inputs and time estimate,
// for the setup sheet's cost column.
#pragma once

#include <optional>
#include <string_view>

#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

struct ToolCost {
  std::optional<double> numEdges;
  std::optional<double> costPerInsert;
  std::optional<double> toolLifePerEdge;
  ToolLifeUnit toolLifeUnit = ToolLifeUnit::Parts;
  std::optional<double> costPerPart;
};

// `costs` maps bare tool codes to their inputs. The cost needs edges and a
// tool life other than 0, a price (0 counts) and the tool's time estimate,
// in both units.
ToolCost toolCostPerPart(std::string_view toolCode, const CostOverrideMap& costs, const ToolEntry& tool);
ToolCost toolCostPerPart(const CostOverride& inputs, const ToolEntry& tool);

}  // namespace velquor::setupsheet
