// Line tools over program texts: renumbering N words, removing spaces and the
// formatter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/tools/translate.h"

namespace velquor::tools {

struct RenumberOptions {
  long long start = 10;
  long long step = 10;
  bool selectionOnly = false;
  std::optional<LineSet> selectedLines;
  bool numberCommentLines = false;
  bool spaceAfterN = true;
  bool toolBlockNumbering = false;
  long long toolBase = 1;
};

// Renumbers the N words; references to N numbers (P and Q of G70..G73, P of
// M97 and M99, GOTO n) follow their lines.
std::string renumberProgram(std::string_view text, const RenumberOptions& options);

// The tool number of a tool-change line (0 when it names none); named tools
// draw numbers from `names` in order of first appearance.
int toolBlockNumber(std::string_view line, std::vector<std::string>& names);

struct StripResult {
  std::string text;
  // Lines whose N word stayed because a reference names it.
  int keptReferenced = 0;
};
StripResult stripNNumbers(std::string_view text, bool selectionOnly, const std::optional<LineSet>& selectedLines);

enum class SpacesMode { Extra, All };

struct RemoveSpacesOptions {
  SpacesMode mode = SpacesMode::Extra;
  bool removeEmptyLines = false;
  bool applyInsideComments = false;
  bool selectionOnly = false;
  std::optional<LineSet> selectedLines;
  // How the program is read: "all" keeps one blank between two words where
  // the dialect tells words apart by blanks (Siemens DEF REAL, GOTOF LABEL,
  // X10 Z5), and the checked form interprets with these settings.
  std::string dialect = "fanuc";
  bool enableGoto = false;
  int mitsubishiGCodeList = 3;
};

std::string removeProgramSpaces(std::string_view text, const RemoveSpacesOptions& options);

// True for the dialects whose reading needs the blank between two words.
bool blanksSeparateWords(std::string_view dialect);

struct RemoveSpacesResult {
  std::string text;
  // 0 when the result moves as the program did; otherwise the 1-based line
  // of the program's first move that would change, and `text` is the
  // program as it was.
  int refusedAt = 0;
};
// removeProgramSpaces whose "all" result is interpreted against the program:
// a result that would move differently is refused.
RemoveSpacesResult removeProgramSpacesChecked(std::string_view text, const RemoveSpacesOptions& options);

// A line cut into code and comment pieces: "(" to the next ")" (or the end)
// and ";" to the end are comments; quoted text inside code stays code.
struct Segment {
  std::string_view text;
  bool comment;
};
std::vector<Segment> splitCommentSegments(std::string_view line);

// "all" removes every space, "extra" turns runs of spaces into one; tabs and
// quoted text stay. With `keepWordBlanks`, "all" leaves one blank where the
// characters on both sides are word characters.
std::string collapseSpaces(std::string_view s, SpacesMode mode, bool keepWordBlanks = false);

enum class GmPadding { Off, Pad, Unpad };
enum class CommentSpacing { Off, Spaces, Compact };

struct FormatterOptions {
  bool uppercaseAddresses = true;
  bool wordSpacing = true;
  bool trimLines = true;
  bool removeBlankLines = false;
  int decimalPlaces = 3;  // 0..4, 0 = numbers unchanged
  bool leadingZero = false;
  GmPadding gmPadding = GmPadding::Off;
  CommentSpacing commentSpacing = CommentSpacing::Off;
  bool selectionOnly = false;
  std::optional<LineSet> selectedLines;
};

std::string formatProgram(std::string_view text, const FormatterOptions& options);
std::string formatCodeSegment(std::string_view segment, const FormatterOptions& options);
std::string formatWordNumber(std::string_view number, char letter, const FormatterOptions& options);

}  // namespace velquor::tools
