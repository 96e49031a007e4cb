// The one rule of reading export arguments (see args.h).
#include "args.h"

#include <cmath>
#include <stdexcept>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move_json.h"

using velquor::base::Json;
using velquor::base::jsNumber;
using velquor::base::jsNumberToString;
using velquor::interpreter::MoveList;
using velquor::interpreter::movesFromJson;

namespace velquor::wasm {

// Text is accepted only as one of the three exact names: "12" throws and is not converted,
// although jsNumber reads text.
double number(const Json& v, double fallback) {
  if (v.is_number()) return v.get<double>();
  if (v.is_null()) return fallback;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN" || s == "Infinity" || s == "-Infinity") return jsNumber(s);
  }
  throw std::invalid_argument("expected a number");
}

std::optional<double> optionalNumber(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return number(v);
}

// The range is tested before the cast because converting a double that int cannot hold is
// undefined. The fraction is dropped toward zero, so -2.7 gives -2.
int integer(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 2e9) throw std::invalid_argument("expected an integer");
  return static_cast<int>(v);
}

bool flag(const Json& v, bool fallback) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_null()) return fallback;
  throw std::invalid_argument("expected true or false");
}

std::string text(const Json& v, std::string_view fallback) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::string(fallback);
  throw std::invalid_argument("expected a text");
}

// The result refers into record or to the shared null, so it must not outlive the record it was
// read from.
const Json& member(const Json& record, const char* name) {
  static const Json none;
  if (!record.is_object()) return none;
  auto it = record.find(name);
  return it == record.end() ? none : *it;
}

MoveList moveList(const Json& v) { return v.is_null() ? MoveList{} : movesFromJson(v); }

// Left as a double, a NaN would be dumped as null by the JSON library and read back as a default;
// the name survives the trip through number().
Json numberResult(double v) {
  if (std::isfinite(v)) return v;
  return jsNumberToString(v);
}

}  // namespace velquor::wasm
