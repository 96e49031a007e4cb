// Program flow statements followed when jumps are enabled: labels, numbered
// variables, GOTO to a block, GOTOF/GOTOB to a label and IF [...] GOTO.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/words.h"

namespace velquor::interpreter::detail {

class ProgramFlow {
 public:
  // Labels are read from every line of the rewritten text.
  explicit ProgramFlow(const std::vector<std::string_view>& lines);

  enum class Kind { None, Done, Jump };
  struct Result {
    Kind kind = Kind::None;
    int target = 0;  // line index, for Jump
  };
  // Tests a cleaned line (comments removed, trimmed, upper case) against the
  // flow forms. Done: the line was a flow statement and ends here (also a
  // jump whose target does not exist or a condition that does not hold).
  Result statement(std::string_view cleaned, const BlockMap& blocks);

 private:
  std::optional<int> labelLine(std::string_view word) const;
  double variable(double n) const;

  std::unordered_map<std::string, int> labels_;
  std::unordered_map<double, double> vars_;
};

// A label line: a word of letters, digits or underscores, optional blanks, a
// colon, optional blanks. Returns the word.
std::optional<std::string_view> labelOf(std::string_view trimmed);

}  // namespace velquor::interpreter::detail
