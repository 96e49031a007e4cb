// Numbered macro variables (#1 = 25.): what a program sets and uses, the
// value maps of both channels, and the substituted copy of a program that the
// interpreter reads. The program text itself is never changed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "velquor/base/json.h"

namespace velquor::macro {

// "#", the variable number, blanks, "=", blanks and a numeric literal.
inline constexpr std::string_view MACRO_ASSIGNMENT_PATTERN = "#(\\d+)\\s*=\\s*(-?[\\d.]+)";

// Variable numbers are read like the documents read them (parseInt of the
// digits), so "#01" and "#1" are one variable and no digit run overflows.
using MacroVarNumber = double;
using MacroValueMap = std::map<MacroVarNumber, double>;

struct MacroExtract {
  std::vector<MacroVarNumber> varNumbers;  // in order of first sight
  MacroValueMap assignments;               // first value assigned in code
  MacroValueMap commentedAssignments;      // first value assigned inside "(...)"
};

enum class MacroValueSource { Active, Commented };  // "active", "commented"
struct MacroValue {
  double value = 0;
  MacroValueSource source = MacroValueSource::Active;
};

enum class MacroScope { Global, Independent };  // "global", "independent"

MacroExtract extractMacroVars(std::string_view text);
// The same extraction a run of lines at a time: `add` takes the text's next
// whole lines (in order), `finish` gives what extractMacroVars gives for all
// of them.
class MacroExtractor {
 public:
  void add(std::string_view lines);
  MacroExtract finish();

 private:
  MacroExtract e_;
  std::unordered_set<MacroVarNumber> seen_;
};
std::optional<MacroValue> macroValueOf(MacroVarNumber number, const MacroExtract& extract);
// The map with the simple conditional assignments "IF [#a op n] THEN #b = m"
// of the program applied in program order.
MacroValueMap applyMacroConditionals(std::string_view text, const MacroValueMap& values);
// A copy of the text with known variables and evaluable "[...]" expressions
// written as numbers with 4 decimals; same number of lines.
std::string substituteMacroVars(std::string_view text, const MacroValueMap& values);

// The value maps the interpreter texts of K1 and K2 are substituted with.
struct MacroMaps {
  MacroValueMap k1;
  MacroValueMap k2;
};
MacroMaps channelMacroMaps(std::string_view textK1, const MacroExtract& extractK1, std::string_view textK2,
                           const MacroExtract& extractK2, MacroScope scope, const MacroValueMap& userK1,
                           const MacroValueMap& userK2);

base::Json macroExtractToJson(const MacroExtract& e);
base::Json macroValueMapToJson(const MacroValueMap& m);
// An object {"<number>": value} (or a list of [number, value] pairs); entries
// that are not numbers are ignored.
MacroValueMap macroValueMapFromJson(const base::Json& j);
base::Json macroValueToJson(const std::optional<MacroValue>& v);
MacroScope macroScopeFromJson(const base::Json& j);  // "independent", else global

}  // namespace velquor::macro
