// Tooling cost per part of one tool: the setup sheet's cost column, and the
// figure the reports' cost model and comparison sum over tools.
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
  friend bool operator==(const ToolCost&, const ToolCost&) = default;
};

// `costs` maps bare tool codes to their inputs. A negative edge count, price
// or tool life counts as absent; a cost that overflows is unknown.
ToolCost toolCostPerPart(std::string_view toolCode, const CostOverrideMap& costs, const ToolEntry& tool);
ToolCost toolCostPerPart(const CostOverride& inputs, const ToolEntry& tool);

// A figure that overflowed or lost its meaning is unknown.
std::optional<double> finiteFigure(double v);
// A cost input that is negative or not a number counts as absent.
std::optional<double> usableCostInput(const std::optional<double>& v);

}  // namespace velquor::setupsheet
