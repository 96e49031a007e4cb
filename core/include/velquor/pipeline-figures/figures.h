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
#include "velquor/setup-sheet/setup_sheet.h"
#include "velquor/sync/sync.h"

namespace velquor {

// A channel's program as the cost report and the optimise comparison price
// it: the setup data of `text` over `moves` as one channel, no sync points,
// its words read as `dialect` reads them.
setupsheet::SetupSheetData singleProgramData(std::string_view text, const MoveList& moves,
                                             const setupsheet::ProgramDialect& dialect = {});

// The setup sheet's hand-over apart from its move lists.
struct HandoverFields {
  std::string rawK1;
  std::string rawK2;
  bool isDual = false;
  ChannelTransform k1t;
  ChannelTransform k2t;
  std::vector<SyncPoint> syncPoints;
  bool isOptimizeMode = false;
  bool isCostAnalysisMode = false;
  setupsheet::ProgramDialect dialect;
};
// Reads {rawK1, rawK2, isDual, k1t, k2t, syncPoints, isOptimizeMode,
// isCostAnalysisMode, dialect, mitsubishiGCodeList}; a missing text is empty, a missing flag false, a
// missing transform the identity; a field of the wrong type throws
// std::invalid_argument.
HandoverFields handoverFieldsFromJson(const Json& j);

// The hand-over record the setup sheet window reads (fields in the record's
// order), with `k1` as K1's moves and `k2` as K2's; K2's list is written
// empty unless two channels are shown.
std::string setupSheetHandoverText(const HandoverFields& f, const MoveList& k1, const MoveList& k2);

}  // namespace velquor
