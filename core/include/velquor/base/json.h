// JSON values for the export boundary: objects keep their members in insertion
// order, so records cross into the documents with their fields in the order
// the documents expect.
#pragma once

#include <nlohmann/json.hpp>

namespace velquor {

using Json = nlohmann::ordered_json;

}  // namespace velquor
