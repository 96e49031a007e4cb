// The table of functions the WebAssembly module exports by name. Each export
// takes the JSON array of its arguments (in the documented parameter order)
// and returns one JSON value; a thrown exception becomes an error reply.
#pragma once

#include <string>
#include <string_view>

#include "velquor/base/json.h"

namespace velquor::wasm {

using velquor::base::Json;

using ExportFn = Json (*)(const Json& args);

// Registers `fn` under `name`; called from static initialisers in the
// per-module export files of this folder. A name registered twice keeps its
// first export and is remembered, and then every call answers with an error
// naming it (see vq_call), so the unit tests fail on the first call.
bool registerExport(std::string_view name, ExportFn fn);

// Argument i of an export's argument array, or null when the caller passed
// fewer arguments (so defaults can apply).
const Json& arg(const Json& args, std::size_t i);

// Most moves a JSON reply carries. A JSON record of a move takes about a
// kilobyte in the module, and a bad_alloc while one is built cannot be
// answered (freeing a JSON value needs memory), so a longer list is refused
// before it is built; long lists cross as columns.
inline constexpr std::size_t kMaxJsonMoves = 250000;
// Throws the error reply's text when `count` moves are too many for JSON.
void checkJsonMoves(std::size_t count);

// `s` with its terminating NUL in memory from malloc, for the page to read
// and free (vq_result_free); null when out of memory.
char* copyOut(const std::string& s);

}  // namespace velquor::wasm

#define VQ_CONCAT_INNER(a, b) a##b
#define VQ_CONCAT(a, b) VQ_CONCAT_INNER(a, b)
// VQ_EXPORT("formatMinutes", fn) at namespace scope in a core/wasm/*.cpp file.
#define VQ_EXPORT(name, fn) \
  static const bool VQ_CONCAT(vq_export_registered_, __LINE__) = ::velquor::wasm::registerExport(name, fn)
