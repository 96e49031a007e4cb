// Exports of the setup sheet: its data, the row value texts, the tool path
// drawing, the printout and the XLS workbook, as JSON calls.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "args.h"
#include "registry.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/sync/sync.h"
#include "velquor/setup-sheet/outputs.h"
#include "velquor/setup-sheet/setup_sheet.h"

using velquor::base::Json;
using velquor::interpreter::ChannelTransform;

namespace velquor::wasm {
namespace {

using velquor::sync::SyncPoint;
using velquor::sync::syncPointsFromJson;

using namespace velquor::setupsheet;

// The sheet's switches and sizes take a value of another type as their
// default: the printout is made from the window's stored settings, and a
// sheet is never refused over one of them.
bool flagArg(const Json& v, bool fallback) { return v.is_boolean() ? v.get<bool>() : fallback; }
double numberArg(const Json& v, double fallback) { return v.is_number() ? v.get<double>() : fallback; }

ChannelTransform transformArg(const Json& j) {
  if (!j.is_object()) return {};
  const auto sign = [&](const char* k) {
    const auto it = j.find(k);
    return it != j.end() && it->is_number() && it->get<double>() < 0 ? -1 : 1;
  };
  const auto add = j.find("zAdd");
  return {sign("xSign"), sign("zSign"), add != j.end() && add->is_number() ? add->get<double>() : 0.0};
}

Json buildSetupSheetDataExport(const Json& a) {
  const Json& sp = arg(a, 5);
  const std::vector<SyncPoint> points = sp.is_null() ? std::vector<SyncPoint>{} : syncPointsFromJson(sp);
  return setupSheetDataToJson(buildSetupSheetData(text(arg(a, 0)), text(arg(a, 1)), moveList(arg(a, 2)),
                                                  moveList(arg(a, 3)), flagArg(arg(a, 4), false), points));
}

// The hand-over as its JSON text or, from the window, as the record itself.
Json setupSheetViewExport(const Json& a) {
  const Json& h = arg(a, 0);
  if (h.is_string()) return sheetViewToJson(setupSheetView(h.get_ref<const std::string&>()));
  return sheetViewToJson(setupSheetView(handoverFromJson(h)));
}

Json rowTextsExport(const Json& a) {
  return rowTextsToJson(rowTexts(toolEntryFromJson(arg(a, 0)), costOverrideFromJson(arg(a, 1))));
}

Json toolpathSvgExport(const Json& a) {
  return toolpathSvg(moveList(arg(a, 0)), moveList(arg(a, 1)), transformArg(arg(a, 2)), transformArg(arg(a, 3)),
                     flagArg(arg(a, 4), false), numberArg(arg(a, 5), 900), numberArg(arg(a, 6), 260),
                     flagArg(arg(a, 7), false));
}

Json printPageCssExport(const Json& a) { return printPageCss(flagArg(arg(a, 0), false)); }
Json formatSheetDateExport(const Json& a) { return formatSheetDate(text(arg(a, 0))); }
Json printoutExport(const Json& a) { return setupSheetPrintout(arg(a, 0)); }
Json xlsExport(const Json& a) { return setupSheetXls(arg(a, 0)); }
Json xlsNameExport(const Json& a) { return setupSheetXlsName(text(arg(a, 0))); }

}  // namespace

VQ_EXPORT("buildSetupSheetData", buildSetupSheetDataExport);
VQ_EXPORT("setupSheetView", setupSheetViewExport);
VQ_EXPORT("setupSheetRowTexts", rowTextsExport);
VQ_EXPORT("toolpathSvg", toolpathSvgExport);
VQ_EXPORT("printPageCss", printPageCssExport);
VQ_EXPORT("formatSheetDate", formatSheetDateExport);
VQ_EXPORT("setupSheetPrintout", printoutExport);
VQ_EXPORT("setupSheetXls", xlsExport);
VQ_EXPORT("setupSheetXlsName", xlsNameExport);

}  // namespace velquor::wasm

extern "C" {

// The window's data and drawing of a hand-over text (UTF-8 bytes), read
// without wrapping it into an argument list: the same reply as vq_call's
// "setupSheetView" ({"ok": view} or {"error": text}), freed by vq_result_free.
EMSCRIPTEN_KEEPALIVE char* vq_setup_sheet_view(const char* text, int bytes) {
  using velquor::base::Json;
  Json reply = Json::object();
  try {
    if (bytes < 0 || (bytes > 0 && !text)) throw std::invalid_argument("the hand-over is not JSON");
    const std::string_view t(text ? text : "", static_cast<std::size_t>(bytes));
    reply["ok"] = velquor::setupsheet::sheetViewToJson(velquor::setupsheet::setupSheetView(t));
  } catch (const std::exception& e) {
    reply = Json::object();
    reply["error"] = e.what();
  } catch (...) {
    reply = Json::object();
    reply["error"] = "internal error";
  }
  const std::string out = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
  return velquor::wasm::copyOut(out);
}

}  // extern "C"
