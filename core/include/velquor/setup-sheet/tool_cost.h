// Tooling cost per part of one tool, for the setup sheet's cost column. The
// cost model of the reports owns it; the sheet uses the same function.
#pragma once

#include "velquor/reports/cost_model.h"

namespace velquor::setupsheet {

using reports::ToolCost;
using reports::toolCostPerPart;

}  // namespace velquor::setupsheet
