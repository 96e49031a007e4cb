// The module's one entry point: vq_call(name, argsJson) dispatches to the
// export registered under that name and answers {"ok": value} or
// {"error": text}. No exception ever leaves the module.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "registry.h"
#include "velquor/base/jsnum.h"

namespace velquor::wasm {
namespace {

std::map<std::string, ExportFn, std::less<>>& table() {
  static std::map<std::string, ExportFn, std::less<>> t;
  return t;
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

bool registerExport(std::string_view name, ExportFn fn) {
  table().emplace(std::string(name), fn);
  return true;
}

const Json& arg(const Json& args, std::size_t i) {
  static const Json null_value;
  if (args.is_array() && i < args.size()) return args[i];
  return null_value;
}

}  // namespace velquor::wasm

extern "C" {

EMSCRIPTEN_KEEPALIVE char* vq_call(const char* name, const char* argsJson) {
  using namespace velquor::wasm;
  try {
    auto it = table().find(std::string_view(name));
    if (it == table().end()) return copyOut(errorReply(std::string("unknown export: ") + name));
    const std::string_view argsText = argsJson ? argsJson : "[]";
    // Outside records (a hand-over, an imported file) come in here: one
    // nested tens of thousands deep would overflow the stack when copied.
    if (velquor::jsonDepth(argsText) > velquor::kMaxJsonDepth + 1)
      return copyOut(errorReply("the arguments nest deeper than " + velquor::jsNumberToString(static_cast<double>(velquor::kMaxJsonDepth)) + " levels"));
    velquor::Json args = velquor::Json::parse(argsText);
    velquor::Json reply = velquor::Json::object();
    reply["ok"] = it->second(args);
    return copyOut(reply.dump(-1, ' ', false, velquor::Json::error_handler_t::replace));
  } catch (const std::exception& e) {
    return copyOut(errorReply(e.what()));
  } catch (...) {
    return copyOut(errorReply("internal error"));
  }
}

EMSCRIPTEN_KEEPALIVE void vq_result_free(char* p) { std::free(p); }

}  // extern "C"
