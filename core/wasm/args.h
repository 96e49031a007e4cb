// The readers of an export's arguments and the writer of its numbers, with
// one rule for every export file:
//  - a number is a JSON number or one of the JavaScript names "NaN",
//    "Infinity" and "-Infinity" (JSON has no non-finite numbers, so the
//    page's typed wrappers send those names);
//  - null, a missing argument and a missing record field take the default
//    the export gives;
//  - a value of any other type is an error reply naming what was expected;
//  - a number result that is not finite travels as its JavaScript name.
// An export that reads or writes otherwise says why beside it.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "registry.h"
#include "velquor/base/json.h"
#include "velquor/interpreter/move.h"

namespace velquor::wasm {

using velquor::base::Json;
using velquor::interpreter::MoveList;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double number(const Json& v, double fallback = kNaN);
// A number, or nullopt for null.
std::optional<double> optionalNumber(const Json& v);
// A number read for an int (a handle, an index, a count): cut to a whole
// one, and an error reply when it is not finite or beyond 2e9 in size.
int integer(double v);
bool flag(const Json& v, bool fallback = false);
std::string text(const Json& v, std::string_view fallback = "");

// A field of a record (a value that is not a record has no fields).
const Json& member(const Json& record, const char* name);
inline double field(const Json& record, const char* name, double fallback = 0) {
  return number(member(record, name), fallback);
}
inline bool flagField(const Json& record, const char* name, bool fallback = false) {
  return flag(member(record, name), fallback);
}
inline std::string textField(const Json& record, const char* name, std::string_view fallback = "") {
  return text(member(record, name), fallback);
}

// A move list in its JSON records; null is no moves.
MoveList moveList(const Json& v);

Json numberResult(double v);

}  // namespace velquor::wasm
