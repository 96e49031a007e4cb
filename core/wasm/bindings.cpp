// The module's one entry point: vq_call(name, argsJson) dispatches to the
// export registered under that name and answers {"ok": value} or
// {"error": text}. No exception ever leaves the module.
#include <emscripten/emscripten.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry.h"
#include "velquor/base/jsnum.h"

using velquor::base::Json;
using velquor::base::jsNumberToString;

namespace velquor::wasm {
namespace {

std::map<std::string, ExportFn, std::less<>>& table() {
  static std::map<std::string, ExportFn, std::less<>> t;
  return t;
}

// Names registered more than once, in order of their second registration.
std::vector<std::string>& duplicates() {
  static std::vector<std::string> d;
  return d;
}

std::string errorReply(const std::string& message) {
  Json reply = Json::object();
  reply["error"] = message;
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

char* copyOut(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

void checkJsonMoves(std::size_t count) {
  if (count <= kMaxJsonMoves) return;
  throw std::invalid_argument("too many moves for a JSON reply: " + jsNumberToString(static_cast<double>(count)) +
                              " (at most " + jsNumberToString(static_cast<double>(kMaxJsonMoves)) + ")");
}

bool registerExport(std::string_view name, ExportFn fn) {
  if (!table().emplace(std::string(name), fn).second) duplicates().emplace_back(name);
  return true;
}

const Json& arg(const Json& args, std::size_t i) {
  static const Json null_value;
  if (args.is_array() && i < args.size()) return args[i];
  return null_value;
}

// Longest argument text a call reads: its JSON values take several times
// its length in the module, and running out of memory while they are built
// cannot be answered. Program texts of millions of lines fit; long move
// lists cross as columns.
constexpr std::size_t kMaxArgsBytes = 64u << 20;

}  // namespace velquor::wasm

extern "C" {

EMSCRIPTEN_KEEPALIVE char* vq_call(const char* name, const char* argsJson) {
  using namespace velquor::wasm;
  try {
    // Two exports under one name is a fault of the module's build: which one
    // a call reached would depend on the link order.
    if (!duplicates().empty()) return copyOut(errorReply("export registered twice: " + duplicates().front()));
    auto it = table().find(std::string_view(name));
    if (it == table().end()) return copyOut(errorReply(std::string("unknown export: ") + name));
    const std::string_view argsText = argsJson ? argsJson : "[]";
    if (argsText.size() > kMaxArgsBytes)
      return copyOut(errorReply("the arguments are too long for a JSON call: " +
                                velquor::base::jsNumberToString(static_cast<double>(argsText.size())) + " bytes (at most " +
                                velquor::base::jsNumberToString(static_cast<double>(kMaxArgsBytes)) + ")"));
    // Outside records (a hand-over, an imported file) come in here: one
    // nested tens of thousands deep would overflow the stack when copied.
    if (velquor::base::jsonDepth(argsText, velquor::base::kMaxJsonDepth + 1) > velquor::base::kMaxJsonDepth + 1)
      return copyOut(errorReply("the arguments nest deeper than " + velquor::base::jsNumberToString(static_cast<double>(velquor::base::kMaxJsonDepth)) + " levels"));
    velquor::base::Json args = velquor::base::Json::parse(argsText);
    velquor::base::Json reply = velquor::base::Json::object();
    reply["ok"] = it->second(args);
    return copyOut(reply.dump(-1, ' ', false, velquor::base::Json::error_handler_t::replace));
  } catch (const std::bad_alloc&) {
    // Whatever the export built is freed by now; the module goes on.
    return copyOut(errorReply(std::string("out of memory in ") + name));
  } catch (const std::exception& e) {
    return copyOut(errorReply(e.what()));
  } catch (...) {
    return copyOut(errorReply("internal error"));
  }
}

EMSCRIPTEN_KEEPALIVE void vq_result_free(char* p) { std::free(p); }

// The allocator's figures for the memory benchmarks: the bytes it has taken
// from the module's memory so far (the pages the module has touched, at
// most) and those of it in use now.
EMSCRIPTEN_KEEPALIVE double vq_heap_taken() { return static_cast<double>(mallinfo().arena); }
EMSCRIPTEN_KEEPALIVE double vq_heap_in_use() { return static_cast<double>(mallinfo().uordblks); }

}  // extern "C"
