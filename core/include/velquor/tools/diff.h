// Line and character differences for the compare view: Myers' O(ND)
// difference algorithm ("An O(ND) Difference Algorithm and Its Variations",
// E. W. Myers, 1986) in its linear-space form, with the edit distance capped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::tools {

// Above this edit distance a difference is no longer searched: the changed
// middle becomes one removed block followed by one added block.
inline constexpr int kDiffCap = 10000;

enum class PartKind : std::uint8_t { Same, Removed, Added };
struct DiffPart {
  PartKind kind;
  int count;
};

// The parts of the difference of two id sequences, in order; in each change
// run the removals come before the additions.
std::vector<DiffPart> diffSequences(const std::vector<int>& a, const std::vector<int>& b, int cap = kDiffCap);

// Lines of a text for comparing: split at LF, a final line break adds no
// line, an empty text has none.
std::vector<std::string_view> compareLines(std::string_view text);

// A leading upper-case "N" number at the very start and the blanks after it removed.
std::string_view stripLeadingN(std::string_view line);

enum class RowKind : std::uint8_t { Unchanged = 0, Removed = 1, Added = 2, Modified = 3 };
struct DiffRow {
  RowKind kind;
  int leftLine;   // 0-based, -1 for none
  int rightLine;  // 0-based, -1 for none
};
struct DiffRows {
  int added = 0;
  int removed = 0;
  int modified = 0;
  std::vector<DiffRow> rows;
};
DiffRows buildDiffRows(std::string_view left, std::string_view right, bool ignoreLineNumbers, int cap = kDiffCap);

// 1-based line numbers of the removed left lines and the added right lines.
struct PathCompareRows {
  std::vector<int> left;
  std::vector<int> right;
};
PathCompareRows buildPathCompareRows(std::string_view left, std::string_view right, bool ignoreLineNumbers, int cap = kDiffCap);

enum class SpanKind : std::uint8_t { Same, Removed, Added };
struct Span {
  std::string text;
  SpanKind type;
};
// The character spans of two lines over code points, removals before
// additions in each change run.
std::vector<Span> diffSpans(std::string_view oldLine, std::string_view newLine, int cap = kDiffCap);

}  // namespace velquor::tools
