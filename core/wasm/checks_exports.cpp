// Exports of the program checks: one channel's check, the dialect rule sets
// and the driver that runs them all, which also takes its two texts as UTF-8
// bytes (vq_checks_run): two whole programs read as one JSON text cost more
// than their checks.
#include <emscripten/emscripten.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "args.h"
#include "registry.h"
#include "velquor/checks/checks.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::checks::checkG71MixedFormat;
using velquor::checks::checkOptionsFromJson;
using velquor::checks::fanucChecks;
using velquor::checks::issuesToJson;
using velquor::checks::lintChannel;
using velquor::checks::runChecks;
using velquor::checks::siemensChecks;

std::string channelArg(const Json& v) {
  std::string c = text(v, "K1");
  if (c != "K1" && c != "K2") throw std::invalid_argument("channel must be K1 or K2");
  return c;
}

// The lines as texts; they stay alive in `store` while the views are used.
std::vector<std::string_view> linesArg(const Json& v, std::vector<std::string>& store) {
  if (v.is_null()) return {};
  if (!v.is_array()) throw std::invalid_argument("expected a list of lines");
  store.reserve(v.size());
  for (const Json& l : v) store.push_back(text(l));
  return {store.begin(), store.end()};
}

Json lintChannelExport(const Json& a) {
  return issuesToJson(lintChannel(text(arg(a, 0)), channelArg(arg(a, 1)), checkOptionsFromJson(arg(a, 2))));
}

Json fanucChecksExport(const Json& a) {
  std::vector<std::string> store;
  return issuesToJson(fanucChecks(linesArg(arg(a, 0), store), channelArg(arg(a, 1))));
}

Json checkG71MixedFormatExport(const Json& a) {
  std::vector<std::string> store;
  return issuesToJson(checkG71MixedFormat(linesArg(arg(a, 0), store), channelArg(arg(a, 1))));
}

Json siemensChecksExport(const Json& a) {
  return issuesToJson(siemensChecks(text(arg(a, 0)), channelArg(arg(a, 1))));
}

Json runChecksExport(const Json& a) {
  const Json& mode = arg(a, 3);
  if (!mode.is_null() && !mode.is_boolean()) throw std::invalid_argument("optimizeMode must be true or false");
  return issuesToJson(runChecks(text(arg(a, 0)), text(arg(a, 1)), checkOptionsFromJson(arg(a, 2)),
                                mode.is_boolean() && mode.get<bool>()));
}

}  // namespace

VQ_EXPORT("lintChannel", lintChannelExport);
VQ_EXPORT("fanucChecks", fanucChecksExport);
VQ_EXPORT("checkG71MixedFormat", checkG71MixedFormatExport);
VQ_EXPORT("siemensChecks", siemensChecksExport);
VQ_EXPORT("runChecks", runChecksExport);

}  // namespace velquor::wasm

extern "C" {

// runChecks over two UTF-8 texts in the module's memory, the options as a
// JSON text (null or empty for the defaults): the reply of vq_call,
// {"ok": [findings]} or {"error": text}, to free with vq_result_free.
EMSCRIPTEN_KEEPALIVE char* vq_checks_run(const char* k1, int k1Bytes, const char* k2, int k2Bytes,
                                         const char* optionsJson, int optimizeMode) {
  using namespace velquor;
  auto reply = [](const char* field, Json value) {
    Json r = Json::object();
    r[field] = std::move(value);
    return wasm::copyOut(r.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  try {
    if (k1Bytes < 0 || k2Bytes < 0 || (k1Bytes > 0 && !k1) || (k2Bytes > 0 && !k2))
      return reply("error", "runChecks: a text is missing");
    const std::string_view options = optionsJson ? optionsJson : "";
    if (base::jsonDepth(options, base::kMaxJsonDepth + 1) > base::kMaxJsonDepth + 1)
      return reply("error", "runChecks: the options nest too deep");
    const Json o = options.empty() ? Json(nullptr) : Json::parse(options);
    return reply("ok", checks::issuesToJson(checks::runChecks(std::string_view(k1 ? k1 : "", static_cast<std::size_t>(k1Bytes)),
                                                              std::string_view(k2 ? k2 : "", static_cast<std::size_t>(k2Bytes)),
                                                              checks::checkOptionsFromJson(o), optimizeMode != 0)));
  } catch (const std::bad_alloc&) {
    return reply("error", "out of memory in runChecks");
  } catch (const std::exception& e) {
    return reply("error", e.what());
  } catch (...) {
    return reply("error", "internal error");
  }
}

}  // extern "C"
