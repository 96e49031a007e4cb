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

// With allValues false only G, M, S, F and T words carry their values (the
// others are seen, with value 0), which is all the line classes need.
void tokenize(std::string_view line, std::string& buf, std::vector<Word>& out, bool allValues = false);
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
