// Figures that the reports and the setup sheet take from the final moves the
// pipeline holds, so that no copy of a move list has to reach the page for
// them: one channel priced as a program of its own, and the setup sheet's
// hand-over written straight from the held lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move.h"
#include "velquor/setup-sheet/outputs.h"
#include "velquor/setup-sheet/setup_sheet.h"
#include "velquor/sync/sync.h"

namespace velquor::pipeline_figures {

// A channel's program as the cost report and the optimise comparison price
// it: the setup data of `text` over `moves` as one channel, no sync points,
// its words read as `dialect` reads them.
setupsheet::SetupSheetData singleProgramData(std::string_view text, const MoveList& moves,
                                             const setupsheet::ProgramDialect& dialect = {});

// The setup sheet's hand-over apart from its move lists, read by the setup
// sheet's one hand-over reader.
using setupsheet::HandoverFields;
using setupsheet::handoverFieldsFromJson;

// The hand-over record the setup sheet window reads (fields in the record's
// order), with `k1` as K1's moves and `k2` as K2's; K2's list is written
// empty unless two channels are shown.
std::string setupSheetHandoverText(const HandoverFields& f, const MoveList& k1, const MoveList& k2);

}  // namespace velquor::pipeline_figures
