// Exports of the program checks: one channel's check, the dialect rule sets
// and the driver that runs them all.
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
