// Exports of the macro variables: their extraction from a program, the
// values they take per channel and their substitution into a line.
#include <string>

#include "args.h"
#include "registry.h"
#include "velquor/macro/macro.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::macro::MacroExtract;
using velquor::macro::MacroMaps;
using velquor::macro::applyMacroConditionals;
using velquor::macro::channelMacroMaps;
using velquor::macro::extractMacroVars;
using velquor::macro::macroExtractToJson;
using velquor::macro::macroScopeFromJson;
using velquor::macro::macroValueMapFromJson;
using velquor::macro::macroValueMapToJson;
using velquor::macro::macroValueOf;
using velquor::macro::macroValueToJson;
using velquor::macro::substituteMacroVars;

// Rebuilds an extract from the record the page sends. It is lenient: a non-object gives an empty
// extract, and a missing field leaves that part empty.
MacroExtract extractArg(const Json& j) {
  MacroExtract e;
  if (!j.is_object()) return e;
  if (auto it = j.find("varNumbers"); it != j.end() && it->is_array()) {
    for (const auto& n : *it) {
      // Entries that are not numbers are skipped, so the list can come out shorter than the array;
      // order and duplicates are kept.
      if (n.is_number()) e.varNumbers.push_back(n.get<double>());
    }
  }
  if (auto it = j.find("assignments"); it != j.end()) e.assignments = macroValueMapFromJson(*it);
  if (auto it = j.find("commentedAssignments"); it != j.end()) e.commentedAssignments = macroValueMapFromJson(*it);
  return e;
}

Json extractMacroVarsExport(const Json& a) { return macroExtractToJson(extractMacroVars(text(arg(a, 0)))); }

// Works on the extract handed in as the second argument and does not read a program text. A
// variable number that is missing falls back to 0.
Json macroValueOfExport(const Json& a) {
  return macroValueToJson(macroValueOf(number(arg(a, 0), 0), extractArg(arg(a, 1))));
}

// Takes the program text and a map of values, and returns the resulting map; the map passed in by
// the page is not altered.
Json applyMacroConditionalsExport(const Json& a) {
  return macroValueMapToJson(applyMacroConditionals(text(arg(a, 0)), macroValueMapFromJson(arg(a, 1))));
}

Json substituteMacroVarsExport(const Json& a) {
  return substituteMacroVars(text(arg(a, 0)), macroValueMapFromJson(arg(a, 1)));
}

// [textK1, textK2, scope, userK1, userK2] -> {k1, k2} value maps.
Json channelMacroMapsExport(const Json& a) {
  // Each text is used twice below, once for its extraction and once for the maps, so both are held
  // as local strings.
  const std::string k1 = text(arg(a, 0)), k2 = text(arg(a, 1));
  // The extracts are made here from the same texts that are passed beside them, so a text and its
  // extract cannot disagree. User values come last, channel 1 before channel 2.
  const MacroMaps maps = channelMacroMaps(k1, extractMacroVars(k1), k2, extractMacroVars(k2), macroScopeFromJson(arg(a, 2)),
                                          macroValueMapFromJson(arg(a, 3)), macroValueMapFromJson(arg(a, 4)));
  Json j = Json::object();
  j["k1"] = macroValueMapToJson(maps.k1);
  j["k2"] = macroValueMapToJson(maps.k2);
  return j;
}

}  // namespace

// The quoted names are the ones these calls are registered under, so renaming a C++ function
// leaves the page unaffected while changing a string does not.
VQ_EXPORT("extractMacroVars", extractMacroVarsExport);
VQ_EXPORT("macroValueOf", macroValueOfExport);
VQ_EXPORT("applyMacroConditionals", applyMacroConditionalsExport);
VQ_EXPORT("substituteMacroVars", substituteMacroVarsExport);
VQ_EXPORT("channelMacroMaps", channelMacroMapsExport);

}  // namespace velquor::wasm
