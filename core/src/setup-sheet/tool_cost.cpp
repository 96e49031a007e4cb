// Tooling cost per part of one tool from its cost inputs and its time.
#include "velquor/setup-sheet/tool_cost.h"

#include <cmath>
#include <string>

namespace velquor::setupsheet {

std::optional<double> finiteFigure(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Zero passes as usable, because a free insert is a valid price; the inputs that serve as divisors
// are tested for zero where the cost is computed.
std::optional<double> usableCostInput(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  return v;
}

namespace {

std::optional<double> finite(double v) { return finiteFigure(v); }
std::optional<double> usable(const std::optional<double>& v) { return usableCostInput(v); }

}  // namespace

ToolCost toolCostPerPart(const CostOverride& o, const ToolEntry& tool) {
  ToolCost c;
  c.numEdges = usable(o.numEdges);
  c.costPerInsert = usable(o.costPerInsert);
  c.toolLifePerEdge = usable(o.toolLifePerEdge);
  c.toolLifeUnit = o.toolLifeUnit.value_or(ToolLifeUnit::Parts);
  const auto& est = tool.estTimeMinutes;
  // The time estimate is required in both units, although only the minutes formula uses it.
  if (c.numEdges && *c.numEdges != 0 && c.costPerInsert && c.toolLifePerEdge && *c.toolLifePerEdge != 0 && est) {
    // An insert at 12 with 4 edges costs 3 per edge. A life of 100 parts gives 0.03 per part; a
    // life of 15 minutes with 1.5 minutes of cutting gives 3 * 0.1 = 0.3. A quotient that
    // overflows is dropped by finite.
    c.costPerPart = finite(c.toolLifeUnit == ToolLifeUnit::Parts
                               ? *c.costPerInsert / *c.numEdges / *c.toolLifePerEdge
                               : *c.costPerInsert / *c.numEdges * (*est / *c.toolLifePerEdge));
  }
  return c;
}

// A tool with no entry in the map is costed with a default-built override rather than treated as
// an error.
ToolCost toolCostPerPart(std::string_view toolCode, const CostOverrideMap& costs, const ToolEntry& tool) {
  const auto it = costs.find(std::string(toolCode));
  return toolCostPerPart(it == costs.end() ? CostOverride{} : it->second, tool);
}

}  // namespace velquor::setupsheet
