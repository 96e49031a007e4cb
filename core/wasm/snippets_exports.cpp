// Exports of the snippets module: the built-ins, placeholders, the stored
// list's check, the import merge and the drawings' frame.
#include <map>

#include "args.h"
#include "registry.h"
#include "velquor/snippets/snippets.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::snippets::PlaceholderFormat;
using velquor::snippets::PlaceholderMetaMap;
using velquor::snippets::Snippet;
using velquor::snippets::builtinSnippets;
using velquor::snippets::checkSnippetRecord;
using velquor::snippets::fillSnippetPlaceholders;
using velquor::snippets::formatPlaceholderValue;
using velquor::snippets::importUserSnippets;
using velquor::snippets::placeholderNames;
using velquor::snippets::readUserSnippets;
using velquor::snippets::snippetDiagram;
using velquor::snippets::snippetToJson;
using velquor::snippets::snippetTriggerOwner;
using velquor::snippets::xAxisArrow;
using velquor::snippets::zAxisLine;

// Starts from an explicit array, so an empty list is answered as [] and not as null.
Json listJson(const std::vector<Snippet>& list) {
  Json a = Json::array();
  for (const Snippet& s : list) a.push_back(snippetToJson(s));
  return a;
}

// Records from the documents pass the same check as stored ones.
std::vector<Snippet> listFrom(const Json& j) {
  std::vector<Snippet> out;
  // A missing argument arrives as null and, like any other value that is not an array, counts as
  // an empty list instead of an error.
  if (!j.is_array()) return out;
  // Records that fail the check are dropped without notice, so the result can be shorter than the
  // input; the rest keep their order.
  for (const Json& e : j)
    if (auto s = checkSnippetRecord(e)) out.push_back(std::move(*s));
  return out;
}

std::optional<PlaceholderFormat> formatFrom(const Json& j) {
  // A record's format goes through the record check's reading of it.
  Json meta = Json::object();
  meta["format"] = j;
  // The "x" values are fillers around the one field of interest. The JSON library turns a braced
  // list of pairs that start with a string into an object, so {{"x", meta}} becomes {"x": meta}:
  // one placeholder with one entry.
  Json rec = {{"id", "x"}, {"name", "x"}, {"code", "x"}, {"placeholderMeta", {{"x", meta}}}};
  auto s = checkSnippetRecord(rec);
  return s ? (*s->placeholderMeta)[0].second.format : std::nullopt;
}

Json builtins(const Json&) { return listJson(builtinSnippets()); }

Json names(const Json& args) { return placeholderNames(text(arg(args, 0))); }

Json format(const Json& args) { return formatPlaceholderValue(text(arg(args, 0)), formatFrom(arg(args, 1))); }

Json fill(const Json& args) {
  std::map<std::string, std::string> values;
  const Json& v = arg(args, 1);
  // Values that are not strings are left out, not converted: {"A": 12, "B": "30"} fills in only B.
  // Without an object the map stays empty.
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it.value().is_string()) values[it.key()] = it.value().get<std::string>();
  std::optional<PlaceholderMetaMap> meta;
  if (arg(args, 2).is_object()) {
    // The placeholder meta is read by the same record check as a stored snippet's, inside a filler
    // record; if the check refuses the record, the call goes on without meta.
    auto s = checkSnippetRecord({{"id", "x"}, {"name", "x"}, {"code", "x"}, {"placeholderMeta", arg(args, 2)}});
    if (s) meta = s->placeholderMeta;
  }
  // The pointer refers to the local optional, which outlives the call; null means that no meta
  // applies.
  return fillSnippetPlaceholders(text(arg(args, 0)), values, meta ? &*meta : nullptr);
}

Json readUser(const Json& args) {
  const Json& stored = arg(args, 0);
  // Only a string counts as a stored text. Null or another type becomes nullopt, which stays
  // distinct from an empty string.
  return listJson(readUserSnippets(stored.is_string() ? std::optional<std::string>(stored.get<std::string>())
                                                      : std::nullopt));
}

Json importUser(const Json& args) {
  // The present list passes the record check here, while the import goes in as raw JSON for
  // importUserSnippets to judge and count.
  auto r = importUserSnippets(listFrom(arg(args, 0)), arg(args, 1));
  // A refused import is returned, not thrown, so the caller finds this error inside a successful
  // reply.
  if (!r.ok) return Json{{"error", r.error}};
  Json j = Json::object();
  j["list"] = listJson(r.ok->list);
  j["imported"] = r.ok->imported;
  j["skipped"] = r.ok->skipped;
  j["skippedDuplicate"] = r.ok->skippedDuplicate;
  j["skippedIncomplete"] = r.ok->skippedIncomplete;
  j["skippedTrigger"] = r.ok->skippedTrigger;
  return j;
}

// The snippet (built-in or of the stored list) that already has the trigger, or null.
Json triggerOwner(const Json& args) {
  const Json& t = arg(args, 0);
  if (!t.is_string()) return nullptr;
  // The owner found below can point into this list, so it must stay a named local until the owner
  // has been turned into JSON; a temporary would leave the pointer dangling.
  const std::vector<Snippet> users = listFrom(arg(args, 1));
  const Snippet* owner = snippetTriggerOwner(t.get<std::string>(), users);
  return owner ? snippetToJson(*owner) : Json(nullptr);
}

Json diagram(const Json& args) { return snippetDiagram(text(arg(args, 0))); }
Json zAxis(const Json& args) { return zAxisLine(arg(args, 0).is_number() ? arg(args, 0).get<double>() : 178); }
// Both numbers are required: get<double>() throws on null, so leaving one out gives an error
// reply, where zAxisLine falls back to 178.
Json xAxis(const Json& args) { return xAxisArrow(arg(args, 0).get<double>(), arg(args, 1).get<double>()); }

// A function like the others despite its constant-style name: callers invoke it to get the list.
// VQ_EXPORT names its static after the line number, so each registration needs a line of its own.
VQ_EXPORT("BUILTIN_SNIPPETS", builtins);
VQ_EXPORT("placeholderNames", names);
VQ_EXPORT("formatPlaceholderValue", format);
VQ_EXPORT("fillSnippetPlaceholders", fill);
VQ_EXPORT("readUserSnippets", readUser);
VQ_EXPORT("importUserSnippets", importUser);
VQ_EXPORT("snippetTriggerOwner", triggerOwner);
VQ_EXPORT("snippetDiagram", diagram);
VQ_EXPORT("zAxisLine", zAxis);
VQ_EXPORT("xAxisArrow", xAxis);

}  // namespace
}  // namespace velquor::wasm
