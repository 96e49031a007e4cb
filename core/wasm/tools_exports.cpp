// Exports of the text tools and the compare view's differences. Options come
// as records whose missing fields take their defaults.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "registry.h"
#include "velquor/tools/diff.h"
#include "velquor/tools/text_tools.h"
#include "velquor/tools/translate.h"

using velquor::base::Json;
using velquor::base::jsonDepth;
using velquor::base::kMaxJsonDepth;

namespace velquor::wasm {
namespace {

using namespace velquor::tools;

// A tool rewrites the user's program, so its options are read strictly and
// the reply names the bad one: an option of the wrong type never quietly
// becomes a default.
std::string text(const Json& v, const char* what) {
  if (v.is_string()) return v.get<std::string>();
  throw std::invalid_argument(std::string(what) + " must be a text");
}

// Missing, null and "not a record at all" all come back as nullptr, which the typed readers below
// turn into their fallback. The pointer goes into `o` itself, so it is good only while that record
// lives and is not changed.
const Json* field(const Json& o, const char* name) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

// Nothing is coerced: 0, 1 or the text "true" throws, and only a missing or null field gives the
// fallback.
bool boolField(const Json& o, const char* name, bool fallback) {
  const Json* v = field(o, name);
  if (!v) return fallback;
  if (!v->is_boolean()) throw std::invalid_argument(std::string(name) + " must be true or false");
  return v->get<bool>();
}

double numberField(const Json& o, const char* name, double fallback) {
  const Json* v = field(o, name);
  if (!v) return fallback;
  // The finite check also protects intField: a NaN would fail both of its range comparisons and
  // reach the cast to an integer, which is undefined for NaN.
  if (!v->is_number() || !std::isfinite(v->get<double>())) throw std::invalid_argument(std::string(name) + " must be a number");
  return v->get<double>();
}

// Drops the fraction towards zero, then clamps into lo..hi; a number out of range is no error,
// only a wrong type is. With bounds 1 and 4, 2.9 gives 2, 9 gives 4, and 0.5 becomes 0 and then 1.
// Bounds pass through double, so keep them below 2^53, where integers are exact.
long long intField(const Json& o, const char* name, long long fallback, long long lo, long long hi) {
  const double v = numberField(o, name, static_cast<double>(fallback));
  const double t = std::trunc(v);
  // The clamp is done in double, before the cast, because casting a value such as 1e300 to long
  // long is undefined.
  return static_cast<long long>(t < static_cast<double>(lo) ? lo : t > static_cast<double>(hi) ? hi : t);
}

std::string stringField(const Json& o, const char* name, const char* fallback) {
  const Json* v = field(o, name);
  if (!v) return fallback;
  return text(*v, name);
}

// A missing selection and an empty one stay apart: no field gives nullopt, while [] gives a set
// without lines. The first entry that is not a number throws, so no partial selection is returned.
std::optional<LineSet> linesField(const Json& o) {
  const Json* v = field(o, "selectedLines");
  if (!v) return std::nullopt;
  if (!v->is_array()) throw std::invalid_argument("selectedLines must be an array");
  LineSet set;
  for (const Json& n : *v) {
    if (!n.is_number()) throw std::invalid_argument("selectedLines holds line numbers");
    set.insert(static_cast<int>(n.get<double>()));
  }
  return set;
}

void checkOptions(const Json& o) {
  // Null passes and means all defaults. The check is needed because field() answers nullptr for
  // anything but a record, so an array or a text given as options would otherwise read as all
  // defaults without an error.
  if (!o.is_null() && !o.is_object()) throw std::invalid_argument("options must be a record");
}

TranslateOptions readTranslate(const Json& o) {
  checkOptions(o);
  TranslateOptions t;
  t.offsetX = numberField(o, "offsetX", 0);
  t.offsetZ = numberField(o, "offsetZ", 0);
  const std::string arc = stringField(o, "arcType", "auto");
  const auto type = arcTypeFromName(arc);
  // An unknown name stops the call here, before the optional is dereferenced below.
  if (!type) throw std::invalid_argument("unknown arcType: " + arc);
  t.arcType = *type;
  t.decimals = static_cast<int>(intField(o, "decimals", 3, 1, 4));
  t.strip = boolField(o, "strip", true);
  t.assumeG91 = boolField(o, "assumeG91", false);
  t.nonModalXZ = boolField(o, "nonModalXZ", false);
  t.selectionOnly = boolField(o, "selectionOnly", false);
  t.selectedLines = linesField(o);
  return t;
}
// C++ leaves open which of the two function arguments is evaluated first, so when both the text
// and the options are bad, either one may be the error reported.
Json translate(const Json& args) { return translateProgram(text(arg(args, 0), "text"), readTranslate(arg(args, 1))); }

Json parseDecimal(const Json& args) { return parseDecimalInput(text(arg(args, 0), "text")); }

Json formatOffset(const Json& args) {
  const Json& v = arg(args, 0);
  if (!v.is_number()) throw std::invalid_argument("value must be a number");
  const Json& d = arg(args, 1);
  // Read more loosely than the option records: a `decimals` that is not a number means 3, and a
  // third argument that is not a boolean means true. A number outside 0 to 20 throws instead of
  // being clamped, so 2.9 is used as 2 but 21 is refused.
  const int decimals = d.is_number() ? static_cast<int>(d.get<double>()) : 3;
  if (decimals < 0 || decimals > 20) throw std::invalid_argument("decimals out of range");
  const Json& s = arg(args, 2);
  return formatOffsetNumber(v.get<double>(), decimals, s.is_boolean() ? s.get<bool>() : true);
}

RenumberOptions readRenumber(const Json& o) {
  checkOptions(o);
  RenumberOptions r;
  r.start = intField(o, "start", 10, 0, 1000000000000LL);
  // The lower bound of 1 turns a step of 0 or -5 into 1, so the tool is not handed a sequence that
  // stands still or falls.
  r.step = intField(o, "step", 10, 1, 1000000000000LL);
  r.selectionOnly = boolField(o, "selectionOnly", false);
  r.selectedLines = linesField(o);
  r.numberCommentLines = boolField(o, "numberCommentLines", false);
  r.spaceAfterN = boolField(o, "spaceAfterN", true);
  r.toolBlockNumbering = boolField(o, "toolBlockNumbering", false);
  r.toolBase = intField(o, "toolBase", 1, 1, 1000000000LL);
  return r;
}
Json renumber(const Json& args) { return renumberProgram(text(arg(args, 0), "text"), readRenumber(arg(args, 1))); }

Json strip(const Json& args) {
  const Json& o = arg(args, 1);
  checkOptions(o);
  // runTextTool reads the same two options for this tool on its own, since there is no read
  // function to share; a new option has to be added in both places.
  const StripResult r = stripNNumbers(text(arg(args, 0), "text"), boolField(o, "selectionOnly", false), linesField(o));
  Json j = Json::object();
  j["text"] = r.text;
  j["keptReferenced"] = r.keptReferenced;
  return j;
}

RemoveSpacesOptions readRemoveSpaces(const Json& o) {
  checkOptions(o);
  RemoveSpacesOptions r;
  const std::string mode = stringField(o, "mode", "extra");
  // This must come before the choice below, which would take any text other than "all" for the
  // "extra" mode. readFormatter checks its two named options first for the same reason.
  if (mode != "extra" && mode != "all") throw std::invalid_argument("unknown mode: " + mode);
  r.mode = mode == "all" ? SpacesMode::All : SpacesMode::Extra;
  r.removeEmptyLines = boolField(o, "removeEmptyLines", false);
  r.applyInsideComments = boolField(o, "applyInsideComments", false);
  r.selectionOnly = boolField(o, "selectionOnly", false);
  r.selectedLines = linesField(o);
  r.dialect = stringField(o, "dialect", "fanuc");
  r.enableGoto = boolField(o, "enableGoto", false);
  // The clamp leaves only 2 or 3: 1 becomes 2, 7 becomes 3, and a missing field gives 3.
  r.mitsubishiGCodeList = intField(o, "mitsubishiGCodeList", 3, 2, 3) == 2 ? 2 : 3;
  return r;
}
// {text, refusedAt}: refusedAt is the program's first line whose moves the
// result would change (0: none; the text is then the program unchanged).
Json removeSpaces(const Json& args) {
  const RemoveSpacesResult r = removeProgramSpacesChecked(text(arg(args, 0), "text"), readRemoveSpaces(arg(args, 1)));
  Json j = Json::object();
  j["text"] = r.text;
  j["refusedAt"] = r.refusedAt;
  return j;
}

FormatterOptions readFormatter(const Json& o) {
  checkOptions(o);
  FormatterOptions f;
  f.uppercaseAddresses = boolField(o, "uppercaseAddresses", true);
  f.wordSpacing = boolField(o, "wordSpacing", true);
  f.trimLines = boolField(o, "trimLines", true);
  f.removeBlankLines = boolField(o, "removeBlankLines", false);
  f.decimalPlaces = static_cast<int>(intField(o, "decimalPlaces", 3, 0, 4));
  f.leadingZero = boolField(o, "leadingZero", false);
  const std::string gm = stringField(o, "gmPadding", "off");
  if (gm != "off" && gm != "pad" && gm != "unpad") throw std::invalid_argument("unknown gmPadding: " + gm);
  f.gmPadding = gm == "pad" ? GmPadding::Pad : gm == "unpad" ? GmPadding::Unpad : GmPadding::Off;
  const std::string cs = stringField(o, "commentSpacing", "off");
  if (cs != "off" && cs != "spaces" && cs != "compact") throw std::invalid_argument("unknown commentSpacing: " + cs);
  f.commentSpacing = cs == "spaces" ? CommentSpacing::Spaces : cs == "compact" ? CommentSpacing::Compact : CommentSpacing::Off;
  f.selectionOnly = boolField(o, "selectionOnly", false);
  f.selectedLines = linesField(o);
  return f;
}
Json format(const Json& args) { return formatProgram(text(arg(args, 0), "text"), readFormatter(arg(args, 1))); }

// Unlike boolField this never throws: anything but a true boolean counts as false, so the compare
// calls may leave the argument out.
bool flag(const Json& v) { return v.is_boolean() ? v.get<bool>() : false; }

// rows: [kind, leftLine, rightLine, ...] with 0-based lines, -1 for none;
// kind 0 unchanged, 1 removed, 2 added, 3 modified.
Json diffRows(const Json& args) {
  const DiffRows d = buildDiffRows(text(arg(args, 0), "left"), text(arg(args, 1), "right"), flag(arg(args, 2)));
  Json rows = Json::array();
  // The Json type has no reserve of its own, so the call goes to the array inside it. Each row
  // adds three plain numbers to one flat list: 1000 rows reserve 3000 entries.
  rows.get_ref<Json::array_t&>().reserve(d.rows.size() * 3);
  for (const DiffRow& r : d.rows) {
    // The order of kind, left line and right line is the same as in vq_diff_rows; change both
    // together.
    rows.push_back(static_cast<int>(r.kind));
    rows.push_back(r.leftLine);
    rows.push_back(r.rightLine);
  }
  Json j = Json::object();
  j["added"] = d.added;
  j["removed"] = d.removed;
  j["modified"] = d.modified;
  j["rows"] = std::move(rows);
  return j;
}

Json pathRows(const Json& args) {
  const PathCompareRows p = buildPathCompareRows(text(arg(args, 0), "left"), text(arg(args, 1), "right"), flag(arg(args, 2)));
  Json j = Json::object();
  j["left"] = p.left;
  j["right"] = p.right;
  return j;
}

Json spans(const Json& args) {
  Json out = Json::array();
  for (const Span& s : diffSpans(text(arg(args, 0), "old"), text(arg(args, 1), "new"))) {
    Json j = Json::object();
    j["text"] = s.text;
    j["type"] = s.type == SpanKind::Same ? "same" : s.type == SpanKind::Removed ? "removed" : "added";
    out.push_back(std::move(j));
  }
  return out;
}

// runTextTool compares against five of these names as literals (translate, renumber, strip, remove
// spaces and format), so renaming one of them here means renaming it there too.
VQ_EXPORT("translateProgram", translate);
VQ_EXPORT("parseDecimalInput", parseDecimal);
VQ_EXPORT("formatOffsetNumber", formatOffset);
VQ_EXPORT("renumberProgram", renumber);
VQ_EXPORT("stripNNumbers", strip);
VQ_EXPORT("removeProgramSpaces", removeSpaces);
VQ_EXPORT("formatProgram", format);
VQ_EXPORT("buildDiffRows", diffRows);
VQ_EXPORT("buildPathCompareRows", pathRows);
VQ_EXPORT("diffSpans", spans);

}  // namespace

// One text tool over a long program without JSON around the text: `tool` is
// the export's name, `text` its `textBytes` bytes of UTF-8 (a NUL in them is
// text), `optionsJson` its options record. The reply is one block: a 32-bit
// status (the kept-line count of stripNNumbers, the refused line of
// removeProgramSpaces, else 0; -1 when the tool failed), the 32-bit byte
// length of the UTF-8 result or error text, then that text and a NUL.
char* runTextTool(const char* tool, const char* text, int textBytes, const char* optionsJson) {
  std::int32_t status = 0;
  std::string out;
  try {
    // Null or empty options become the JSON null, which checkOptions accepts as all defaults.
    const std::string_view optionsText = optionsJson && *optionsJson ? optionsJson : "null";
    // The depth is measured on the raw text, so a record nested too deeply is refused before the
    // parser builds it.
    if (jsonDepth(optionsText) > kMaxJsonDepth) throw std::invalid_argument("the options nest too deeply");
    const Json o = Json::parse(optionsText);
    // The program is viewed in place, not copied, so the caller's buffer must stay alive until the
    // call returns. A null pointer or a length of 0 or less gives an empty program.
    const std::string_view t = text && textBytes > 0 ? std::string_view(text, static_cast<std::size_t>(textBytes)) : "";
    const std::string_view name = tool ? tool : "";
    if (name == "translateProgram") out = translateProgram(t, readTranslate(o));
    else if (name == "renumberProgram") out = renumberProgram(t, readRenumber(o));
    else if (name == "removeProgramSpaces") {
      // Not const, so that the long result text can be moved out below instead of copied.
      RemoveSpacesResult r = removeProgramSpacesChecked(t, readRemoveSpaces(o));
      status = r.refusedAt;
      out = std::move(r.text);
    }
    else if (name == "formatProgram") out = formatProgram(t, readFormatter(o));
    else if (name == "stripNNumbers") {
      checkOptions(o);
      StripResult r = stripNNumbers(t, boolField(o, "selectionOnly", false), linesField(o));
      status = r.keptReferenced;
      out = std::move(r.text);
    } else {
      throw std::invalid_argument("unknown text tool: " + std::string(name));
    }
  } catch (const std::exception& e) {
    // Bad options, malformed JSON and an unknown tool name all end here, and the message takes the
    // place of the result text.
    status = -1;
    out = e.what();
  }
  const auto bytes = static_cast<std::int32_t>(out.size());
  // Two 4-byte numbers, the text and its NUL: a 5-byte result takes 4 + 4 + 5 + 1 = 14 bytes. The
  // block comes from malloc and passes to the caller, who releases it with free(). Null means that
  // even this block could not be had, so there is no status to read.
  auto* block = static_cast<char*>(std::malloc(2 * sizeof(std::int32_t) + out.size() + 1));
  if (!block) return nullptr;
  std::memcpy(block, &status, sizeof status);
  std::memcpy(block + sizeof status, &bytes, sizeof bytes);
  // The text starts at byte 8. Copying by size keeps any NUL inside it, and the extra byte is the
  // closing NUL, which the stored length does not count.
  std::memcpy(block + 2 * sizeof status, out.c_str(), out.size() + 1);
  return block;
}

}  // namespace velquor::wasm

// The compare view's rows as one block of 32-bit integers, so a long file's
// rows cross once instead of as JSON: added, removed, modified, the row
// count, then kind, leftLine, rightLine per row. Freed by the caller with
// free(); null when the texts could not be compared.
extern "C" {

// The layout described above is that of vq_diff_rows; the block returned here is the one
// runTextTool lays out, also to be released with free().
EMSCRIPTEN_KEEPALIVE char* vq_text_tool(const char* tool, const char* text, int textBytes, const char* optionsJson) {
  return velquor::wasm::runTextTool(tool, text, textBytes, optionsJson);
}

// The texts are `leftBytes` and `rightBytes` bytes of UTF-8 (a NUL in them is
// text).
EMSCRIPTEN_KEEPALIVE std::int32_t* vq_diff_rows(const char* left, int leftBytes, const char* right, int rightBytes,
                                                int ignoreLineNumbers) {
  // Null or a length of 0 or less stands for an empty text, which is compared like any other and
  // is not a failure.
  auto view = [](const char* p, int n) {
    return p && n > 0 ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
  };
  try {
    const velquor::tools::DiffRows d =
        velquor::tools::buildDiffRows(view(left, leftBytes), view(right, rightBytes), ignoreLineNumbers != 0);
    // Four header numbers and three per row: 2 rows make 10 numbers, or 40 bytes. The reader finds
    // the row count in the fourth.
    const std::size_t n = 4 + d.rows.size() * 3;
    auto* out = static_cast<std::int32_t*>(std::malloc(n * sizeof(std::int32_t)));
    if (!out) return nullptr;
    out[0] = d.added;
    out[1] = d.removed;
    out[2] = d.modified;
    out[3] = static_cast<std::int32_t>(d.rows.size());
    std::int32_t* p = out + 4;
    for (const velquor::tools::DiffRow& r : d.rows) {
      *p++ = static_cast<std::int32_t>(r.kind);
      *p++ = r.leftLine;
      *p++ = r.rightLine;
    }
    return out;
  } catch (...) {
    // No exception may leave through the C interface, so each one becomes null, the same answer as
    // for a failed allocation. Nothing after the malloc throws, so the block cannot leak on this
    // path.
    return nullptr;
  }
}

}  // extern "C"
