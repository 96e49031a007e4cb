// Figures that the reports and the setup sheet take from the final moves the
// pipeline holds, so that no copy of a move list has to reach the page for
// them: one channel priced as a program of its own, and the setup sheet's
// hand-over written straight from the held lists.
#pragma once

#include <cstddef>
#include <memory>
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
setupsheet::SetupSheetData singleProgramData(std::string_view text, const interpreter::MoveList& moves,
                                             const setupsheet::ProgramDialect& dialect = {});

// The optimise comparison's two programs, each priced as singleProgramData
// prices it, a slice at a time, so that two long programs never hold the
// caller for long: a step scans about `budget` lines of a text or makes one
// pass over a program's moves. The texts and moves are shared with their
// holder (the workspace pipeline) and kept as they were when the build began.
class ProgramPairSetup {
 public:
  struct Program {
    std::shared_ptr<const std::string> text;  // never null
    std::shared_ptr<const interpreter::MoveList> moves;    // never null
  };
  ProgramPairSetup(Program original, Program optimized, setupsheet::ProgramDialect dialect = {});
  ~ProgramPairSetup();
  ProgramPairSetup(const ProgramPairSetup&) = delete;
  ProgramPairSetup& operator=(const ProgramPairSetup&) = delete;

  // True once both programs are priced.
  bool step(std::size_t budget);
  bool done() const;
  // Each program's setup data, once done.
  const setupsheet::SetupSheetData& original() const;
  const setupsheet::SetupSheetData& optimized() const;

 private:
  struct Side;
  std::unique_ptr<Side> sides_[2];
  setupsheet::ProgramDialect dialect_;
  int at_ = 0;  // the side being priced; 2 once both are
};

// The setup sheet's hand-over apart from its move lists, read by the setup
// sheet's one hand-over reader.
using setupsheet::HandoverFields;
using setupsheet::handoverFieldsFromJson;

// The hand-over record the setup sheet window reads (fields in the record's
// order), with `k1` as K1's moves and `k2` as K2's; K2's list is written
// empty unless two channels are shown.
std::string setupSheetHandoverText(const HandoverFields& f, const interpreter::MoveList& k1, const interpreter::MoveList& k2);

}  // namespace velquor::pipeline_figures
