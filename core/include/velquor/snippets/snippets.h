// Snippets: the record, the 21 built-ins with their cycle drawings, the
// placeholder fill-in and the check that stored or imported records pass.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velquor/base/json.h"

namespace velquor::snippets {

// {type "zeroPad", width} or {type "x1000int"}.
struct PlaceholderFormat {
  std::string type;
  int width = 0;
};

struct PlaceholderOption {
  std::string label;
  std::string value;
};

// Every field optional; absent fields take the form's defaults.
struct PlaceholderMeta {
  std::optional<std::string> label;
  std::optional<std::string> hint;
  std::optional<std::string> inputType;  // "checkbox" or "select"
  std::optional<std::string> checkedValue;
  std::optional<std::string> uncheckedValue;
  std::optional<std::vector<PlaceholderOption>> options;
  std::optional<std::string> defaultValue;
  std::optional<PlaceholderFormat> format;
};

// Placeholder name -> meta, in the order of the record.
using PlaceholderMetaMap = std::vector<std::pair<std::string, PlaceholderMeta>>;

struct Snippet {
  std::string id;
  std::string name;
  std::string description;
  std::string category;  // "fanuc-cycles", "siemens-cycles", "templates", "custom"
  std::string dialect;   // "fanuc", "siemens", "any"
  std::string code;      // LF lines, placeholders "{{name}}"
  std::optional<std::string> diagram;  // SVG markup
  std::optional<std::string> trigger;
  bool builtin = false;
  double createdAt = 0;
  std::optional<PlaceholderMetaMap> placeholderMeta;
};

// The built-ins in library order, their drawings filled in; built once.
const std::vector<Snippet>& builtinSnippets();

// Names of the "{{name}}" placeholders, each once, in order of first occurrence.
std::vector<std::string> placeholderNames(std::string_view code);

// The entered value written as the format says; a value that does not read as
// a number (or reads as a non-finite one) stays as entered.
std::string formatPlaceholderValue(std::string_view value, const std::optional<PlaceholderFormat>& format);

// One pass over the code: each placeholder with a value becomes its formatted
// value (never scanned again), one without a value stays as written. A
// placeholder left empty that is the value of an address word ("F{{feed}}",
// "LIMS={{max}}") takes its word and one blank with it: a bare address would
// be a word without a number.
std::string fillSnippetPlaceholders(std::string_view code, const std::map<std::string, std::string>& values,
                                    const PlaceholderMetaMap* meta);

// The record as the documents and the storage hold it (fields in record order).
base::Json snippetToJson(const Snippet& s);

// The record check of stored and imported snippets: a record with a non-empty
// text id, name and code; wrong-typed optional fields take their defaults and
// `builtin` reads false. Nothing for anything else.
std::optional<Snippet> checkSnippetRecord(const base::Json& j);

// The stored text (or nothing when the key is missing) -> the user snippets:
// unreadable text or a value that is not an array gives none; records failing
// the check and repeated or built-in ids are left out, the others stay.
std::vector<Snippet> readUserSnippets(const std::optional<std::string>& stored);

// The snippet that already has this trigger (compared trimmed and in lower
// case, as the Tab reads it): a built-in first, then a user snippet of
// `users`; nothing for an empty trigger or a free one. Saving and importing
// both refuse a trigger that has an owner, since the first owner wins at Tab
// and the new snippet would never expand.
const Snippet* snippetTriggerOwner(std::string_view trigger, const std::vector<Snippet>& users);

struct SnippetImport {
  std::vector<Snippet> list;  // the stored list followed by the ones taken
  int imported = 0;
  int skipped = 0;            // all left out, for each of the reasons below
  int skippedDuplicate = 0;   // id of a stored or built-in snippet
  int skippedIncomplete = 0;  // not a record with an id, a name and code
  int skippedTrigger = 0;     // trigger already used
};
// An imported file's parsed value against the stored list: the error text
// when it is not an array or holds a null element, else the merged list.
struct SnippetImportResult {
  std::optional<SnippetImport> ok;
  std::string error;
};
SnippetImportResult importUserSnippets(const std::vector<Snippet>& stored, const base::Json& parsed);

// The drawings' frame and axes.
std::string snippetDiagram(std::string_view body);
std::string zAxisLine(double y = 178);
std::string xAxisArrow(double x, double y);

}  // namespace velquor::snippets
