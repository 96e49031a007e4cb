// Syntax highlighting of program lines and the aligned two-channel view of
// the program editors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::workspace {

enum class TokenClass : std::uint8_t { Header, Comment, Gcode, Gcomp, Mcode, Tcode, Nblock, Feed, Coord, Num, Plain };
std::string_view tokenClassName(TokenClass c);  // "header", "comment", ...

struct Token {
  TokenClass cls;
  std::size_t start;   // byte offset in the line
  std::size_t length;  // bytes
};

// Splits one line into tokens whose texts, concatenated, give the line back.
std::vector<Token> tokenizeGcodeLine(std::string_view line);

// "&", "<", ">" escaped in this order; quotes are left alone.
std::string escapeHtml(std::string_view text);

// Width of the line-number gutter for a text of `rowCount` rows.
int gutterWidth(std::size_t rowCount);

// One paired sync point as the aligned view needs it: 1-based lines.
struct AlignedPair {
  int k1Line;
  int k2Line;
};

struct AlignedView {
  std::string displayCode1;
  std::string displayCode2;
  std::vector<std::optional<int>> lineMap1;  // per display row: program line, or none for a filler row
  std::vector<std::optional<int>> lineMap2;
  std::vector<int> syncNums1;  // sorted, unique
  std::vector<int> syncNums2;
};

// Lays K1 and K2 out row against row so that each pair's two lines share a
// row. `pairs` are the paired sync points with both sides; none -> no view.
std::optional<AlignedView> buildAlignedView(std::string_view k1, std::string_view k2, std::vector<AlignedPair> pairs);

}  // namespace velquor::workspace
