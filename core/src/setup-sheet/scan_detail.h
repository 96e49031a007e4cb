// Line classes of the setup sheet's scanner, on the shared scanner's block
// words, which point into a reused buffer so long programs are read without
// an allocation per word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/gcode/block.h"

namespace velquor::setupsheet::detail {

// The words of a block, from the shared scanner.
using Word = gcode::BlockToken;
inline void tokenize(std::string_view line, std::string& buf, std::vector<Word>& out, bool allValues = false) {
  gcode::tokenizeBlock(line, buf, out, allValues);
}

const Word* firstWord(const std::vector<Word>& words, char letter);
bool hasG(const std::vector<Word>& words, double value);
// "T" + four digits of the first T word written with exactly four digits.
std::optional<std::string> toolCall(const std::vector<Word>& words);
// A G0..G3 word and an X or Z word.
bool isMotion(const std::vector<Word>& words);
// The name of the first T="name" on the line.
std::optional<std::string_view> firstNamedTool(std::string_view line);

}  // namespace velquor::setupsheet::detail
