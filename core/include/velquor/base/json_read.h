// Reading the fields of JSON records the documents hand back: a field that
// is missing or null is absent (the documents write a number that is not
// finite as null); a field of another type either throws, where a wrong
// record means a fault of the caller, or takes its default, where the
// record is stored state that may be old.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "velquor/base/json.h"

namespace velquor::base {

// The member `key` of a record; nullptr when it is missing or null, or when
// `j` is no record.
inline const Json* jsonField(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

// The member `key` of a record as it is (null included); a null value when
// it is missing or `j` is no record.
inline const Json& jsonMember(const Json& j, const char* key) {
  static const Json kNull;
  if (!j.is_object()) return kNull;
  const auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

// ---- Typed values: nothing when the value has another type ---------------

inline std::optional<double> jsonNumber(const Json& v) {
  return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}
inline std::optional<bool> jsonFlag(const Json& v) {
  return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
}
inline const std::string* jsonText(const Json& v) {
  return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

// ---- Stored state: another type takes the default ------------------------

inline double jsonNumberOr(const Json& j, const char* key, double fallback) {
  return jsonNumber(jsonMember(j, key)).value_or(fallback);
}
inline bool jsonFlagOr(const Json& j, const char* key, bool fallback) {
  return jsonFlag(jsonMember(j, key)).value_or(fallback);
}
inline std::string jsonTextOr(const Json& j, const char* key) {
  const std::string* s = jsonText(jsonMember(j, key));
  return s ? *s : std::string();
}

// ---- Records from the caller: another type throws ------------------------
// std::invalid_argument "expected a <kind> for <key>"; an absent field is
// nothing, "", false or nullptr.

[[noreturn]] inline void throwExpected(const char* kind, const char* key) {
  throw std::invalid_argument(std::string("expected a ") + kind + " for " + key);
}

inline std::optional<double> readNumberField(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throwExpected("number", key);
  return v->get<double>();
}
inline std::string readTextField(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return "";
  if (!v->is_string()) throwExpected("text", key);
  return v->get<std::string>();
}
inline bool readFlagField(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return false;
  if (!v->is_boolean()) throwExpected("flag", key);
  return v->get<bool>();
}
inline const Json* readListField(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (v && !v->is_array()) throwExpected("list", key);
  return v;
}

}  // namespace velquor::base
