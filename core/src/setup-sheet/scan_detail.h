// Line classes of the setup sheet's scanner, on words that point into a
// reused buffer so long programs are read without an allocation per word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::setupsheet::detail {

struct Word {
  char letter;
  std::string_view raw;  // into the buffer passed to tokenize
  double value;
};

void tokenize(std::string_view line, std::string& buf, std::vector<Word>& out);
const Word* firstWord(const std::vector<Word>& words, char letter);
bool hasG(const std::vector<Word>& words, double value);
// "T" + four digits of the first T word written with exactly four digits.
std::optional<std::string> toolCall(const std::vector<Word>& words);
// A G0..G3 word and an X or Z word.
bool isMotion(const std::vector<Word>& words);
// The text of a comment line (";..." or one "(...)", after an N number).
std::optional<std::string> commentText(std::string_view line);
// The name of the first T="name" on the line.
std::optional<std::string_view> firstNamedTool(std::string_view line);

}  // namespace velquor::setupsheet::detail
