// The address words of a block read in one pass into a reused buffer: the
// light reading of the setup sheet, which needs a block's words but not the
// interpreter's rules for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor::gcode {

struct BlockToken {
  char letter;           // upper case
  std::string_view raw;  // the number as written, into the buffer passed to tokenizeBlock
  double value;
};

// The words of `line`: "(...)" groups are removed first, so a ';' inside one
// does not cut the block; then everything from ';' and all \s white space.
// The rest is upper-cased into `buf`, and every letter followed by a number
// is a word; the Siemens spindle forms S1=1200 and M1=3 read as S and M.
// With allValues false only G, M, S, F and T words carry their values (the
// others are seen, with value 0), which is all the setup sheet's line
// classes need.
void tokenizeBlock(std::string_view line, std::string& buf, std::vector<BlockToken>& out, bool allValues = false);

}  // namespace velquor::gcode

