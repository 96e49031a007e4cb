// Address words of a block as the interpreter reads them: the value of a
// letter's first word and the numbers of every G word. These run for every
// line of every program, so they scan the text in place, without copies.
#pragma once

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velquor::gcode {

// Largest magnitude a word's number may have. No control reads more than
// nine digits before the point, and beyond it lengths, durations and bounds
// would overflow to infinity (a 161-digit I squared, a 309-digit X times
// 60000 ms per minute); such a word is refused, the line warned.
inline constexpr double kMaxWordMagnitude = 1e9;
inline bool wordInRange(double v) { return std::fabs(v) <= kMaxWordMagnitude; }

// The value of the first word `letter` (either case) that is not preceded by
// a letter and is followed by optional blanks, an optional '-' and a number
// (digits, digits '.', digits '.' digits or '.' digits). A '+' is not
// accepted; a number beyond kMaxWordMagnitude counts as absent.
std::optional<double> addressValue(std::string_view line, char letter);

// True when the line has such a word (same rule as addressValue).
inline bool hasAddress(std::string_view line, char letter) { return addressValue(line, letter).has_value(); }

// The numbers of every G word in order: G not preceded by a letter, optional
// blanks, digits with an optional '.' and digits ("G01" -> 1, "G 71" -> 71).
std::vector<double> gWordList(std::string_view line);
// The same into a reused buffer (cleared first).
void gWordList(std::string_view line, std::vector<double>& out);

// The block number a line defines: after blanks, N or n and digits.
std::optional<double> blockNumber(std::string_view line);

}  // namespace velquor::gcode

