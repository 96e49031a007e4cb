// The optimise comparison's two programs priced a slice at a time: per
// program the tools of its moves, the scan of its text in slices of lines,
// then its tools' extents, times and the statistics in one pass each.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velquor/pipeline-figures/figures.h"

namespace velquor::pipeline_figures {

using interpreter::MoveList;

struct ProgramPairSetup::Side {
  Program program;
  std::optional<setupsheet::ToolInfoScan> scan;  // from the first step on
  bool scanned = false;
  setupsheet::SetupSheetData data;
};

ProgramPairSetup::ProgramPairSetup(Program original, Program optimized, setupsheet::ProgramDialect dialect)
    : dialect_(std::move(dialect)) {
  Program programs[2] = {std::move(original), std::move(optimized)};
  for (int i = 0; i < 2; ++i) {
    if (!programs[i].text || !programs[i].moves) throw std::invalid_argument("a program without its text or moves");
    sides_[i] = std::make_unique<Side>();
    sides_[i]->program = std::move(programs[i]);
  }
}

ProgramPairSetup::~ProgramPairSetup() = default;

bool ProgramPairSetup::step(std::size_t budget) {
  if (at_ == 2) return true;
  Side& s = *sides_[at_];
  const MoveList& moves = *s.program.moves;
  if (!s.scan) {
    // A program without tools has nothing for the scan to find (as
    // buildSetupSheetData, which then skips it).
    std::vector<std::string> codes = setupsheet::distinctTools(moves);
    const std::string_view text = codes.empty() ? std::string_view() : std::string_view(*s.program.text);
    s.scan.emplace(text, std::move(codes), dialect_);
    return false;
  }
  if (!s.scanned) {
    s.scanned = s.scan->step(budget > 0 ? budget : 1);
    return false;
  }
  s.data = setupsheet::singleChannelSetupData(*s.program.text, moves, s.scan->result());
  s.scan.reset();
  ++at_;
  return at_ == 2;
}

bool ProgramPairSetup::done() const { return at_ == 2; }

const setupsheet::SetupSheetData& ProgramPairSetup::original() const {
  if (!done()) throw std::logic_error("the programs are not priced yet");
  return sides_[0]->data;
}

const setupsheet::SetupSheetData& ProgramPairSetup::optimized() const {
  if (!done()) throw std::logic_error("the programs are not priced yet");
  return sides_[1]->data;
}

}  // namespace velquor::pipeline_figures
