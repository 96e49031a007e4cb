// JSON values for the export boundary: objects keep their members in insertion
// order, so records cross into the documents with their fields in the order
// the documents expect.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velquor::base {

using Json = nlohmann::ordered_json;

// Deepest nesting of JSON text from outside the core that its readers take:
// no record they read nests a tenth as deep, and copying, comparing or
// writing a value recurses once a level, so a text of tens of thousands of
// nested brackets would overflow the stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// How deep the arrays and objects of a JSON text nest (brackets inside
// strings do not count); counting stops once past `limit`.
std::size_t jsonDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// `text` read as JSON, or a discarded value when it is none or nests deeper
// than kMaxJsonDepth.
Json parseOutsideJson(std::string_view text);

}  // namespace velquor::base
