// Tooling cost per part of one tool.
#include "velquor/setup-sheet/tool_cost.h"

#include <string>

namespace velquor::setupsheet {

ToolCost toolCostPerPart(const CostOverride& o, const ToolEntry& tool) {
  ToolCost c;
  c.numEdges = o.numEdges;
  c.costPerInsert = o.costPerInsert;
  c.toolLifePerEdge = o.toolLifePerEdge;
  c.toolLifeUnit = o.toolLifeUnit.value_or(ToolLifeUnit::Parts);
  const auto& est = tool.estTimeMinutes;
  if (c.numEdges && *c.numEdges != 0 && c.costPerInsert && c.toolLifePerEdge && *c.toolLifePerEdge != 0 && est) {
    c.costPerPart = c.toolLifeUnit == ToolLifeUnit::Parts
                        ? *c.costPerInsert / *c.numEdges / *c.toolLifePerEdge
                        : *c.costPerInsert / *c.numEdges * (*est / *c.toolLifePerEdge);
  }
  return c;
}

ToolCost toolCostPerPart(std::string_view toolCode, const CostOverrideMap& costs, const ToolEntry& tool) {
  const auto it = costs.find(std::string(toolCode));
  return toolCostPerPart(it == costs.end() ? CostOverride{} : it->second, tool);
}

}  // namespace velquor::setupsheet
