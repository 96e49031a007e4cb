// Snippet records, placeholders, the stored list's check and the import merge.
#include "velquor/snippets/snippets.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "velquor/base/jsnum.h"
#include "snippets/diagrams.h"

namespace velquor::snippets {

using base::Json;
using base::asciiLower;
using base::isAsciiAlpha;
using base::isAsciiDigit;
using base::jsNumberToString;
using base::jsParseFloat;
using base::jsParseInt;
using base::jsRound;
using base::jsTrim;
using base::parseOutsideJson;

namespace {

// zeroPad widths beyond this are taken as a broken record, not a wish for
// kilobytes of zeros.
constexpr int kMaxPadWidth = 32;

// The included file supplies the array's initializer, so the built-in records are compiled in and
// no file is read at run time.
const char kBuiltinJson[] =
#include "builtin-snippets.inc"
    ;

// A missing field and one of another type look the same to the caller. An empty result also
// compares unequal to every text, so callers can test it directly against a literal.
std::optional<std::string> textField(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An unknown or broken format gives nothing, and formatPlaceholderValue() then passes the value
// through as typed.
std::optional<PlaceholderFormat> readFormat(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto type = textField(j, "type");
  if (type == "x1000int") return PlaceholderFormat{"x1000int", 0};
  if (type == "zeroPad") {
    auto w = j.find("width");
    if (w == j.end() || !w->is_number()) return std::nullopt;
    double v = w->get<double>();
    // The negated range test also turns away NaN, and it comes before the cast, which is undefined
    // for a double outside int's range. 4 passes; 4.5, -1 and 33 do not.
    if (!(v >= 0 && v <= kMaxPadWidth) || v != std::floor(v)) return std::nullopt;
    return PlaceholderFormat{"zeroPad", static_cast<int>(v)};
  }
  return std::nullopt;
}

// Reads each field on its own, so one of the wrong type is dropped without losing the others.
PlaceholderMeta readMeta(const Json& j) {
  PlaceholderMeta m;
  m.label = textField(j, "label");
  m.hint = textField(j, "hint");
  auto type = textField(j, "inputType");
  // Other input types are left unset and not reported.
  if (type == "checkbox" || type == "select") m.inputType = type;
  m.checkedValue = textField(j, "checkedValue");
  m.uncheckedValue = textField(j, "uncheckedValue");
  auto opts = j.find("options");
  if (opts != j.end() && opts->is_array()) {
    std::vector<PlaceholderOption> list;
    for (const Json& o : *opts) {
      if (!o.is_object()) continue;
      auto label = textField(o, "label");
      auto value = textField(o, "value");
      if (label && value) list.push_back({*label, *value});
    }
    // An array without one usable option still gives an empty list, which is not the same as no
    // "options" at all.
    m.options = std::move(list);
  }
  m.defaultValue = textField(j, "defaultValue");
  auto f = j.find("format");
  if (f != j.end()) m.format = readFormat(*f);
  return m;
}

// The counterpart of readMeta(): fields that are not set are left out, so reading the result back
// leaves them unset again.
Json metaToJson(const PlaceholderMeta& m) {
  Json j = Json::object();
  if (m.label) j["label"] = *m.label;
  if (m.hint) j["hint"] = *m.hint;
  if (m.inputType) j["inputType"] = *m.inputType;
  if (m.checkedValue) j["checkedValue"] = *m.checkedValue;
  if (m.uncheckedValue) j["uncheckedValue"] = *m.uncheckedValue;
  if (m.options) {
    Json a = Json::array();
    for (const auto& o : *m.options) a.push_back(Json{{"label", o.label}, {"value", o.value}});
    j["options"] = std::move(a);
  }
  if (m.defaultValue) j["defaultValue"] = *m.defaultValue;
  if (m.format) {
    Json f = Json::object();
    f["type"] = m.format->type;
    if (m.format->type == "zeroPad") f["width"] = m.format->width;
    j["format"] = std::move(f);
  }
  return j;
}

const std::set<std::string>& builtinIds() {
  // Built once, on first use. The callers copy the set and add the users' ids to their copy.
  static const std::set<std::string> ids = [] {
    std::set<std::string> s;
    for (const Snippet& b : builtinSnippets()) s.insert(b.id);
    return s;
  }();
  return ids;
}

// A comma between two digits is a decimal point ("0,5"): keyboards of most of
// Europe type it so, and reading it as the end of the number would write 0.
std::string commaAsPoint(std::string_view v) {
  std::string s(v);
  // Starts at 1 and stops before the last character, so both neighbours exist; i + 1 < size also
  // holds for an empty string. "1,234" becomes 1.234, so a comma is never read as a thousands
  // separator.
  for (std::size_t i = 1; i + 1 < s.size(); ++i)
    if (s[i] == ',' && isAsciiDigit(s[i - 1]) && isAsciiDigit(s[i + 1])) s[i] = '.';
  return s;
}

// Where the address word of an empty placeholder starts in `out`: letters
// (and an optional "=") right before it, at a word start, with the
// placeholder ending the word. Nothing when the placeholder is no word's value.
std::optional<std::size_t> bareAddressStart(const std::string& out, std::string_view code, std::size_t after) {
  // For "G1 X{{x}} F1" `out` is "G1 X" when the placeholder is reached. The walk goes back over
  // the X, finds the blank before it and returns 3.
  std::size_t k = out.size();
  if (k > 0 && out[k - 1] == '=') --k;
  const std::size_t lettersEnd = k;
  while (k > 0 && isAsciiAlpha(out[k - 1])) --k;
  if (k == lettersEnd) return std::nullopt;
  const auto separates = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // In "G1X{{x}}" a digit stands before the X, so the letter is not at a word start and stays.
  if (k > 0 && !separates(out[k - 1])) return std::nullopt;
  // Text right after the placeholder, as in "X{{a}}{{b}}", means the word goes on and must not be
  // cut. A ";" or "(" may follow directly.
  if (after < code.size() && !separates(code[after]) && code[after] != ';' && code[after] != '(') return std::nullopt;
  return k;
}

// Triggers that differ only in outer blanks or ASCII case count as the same: " G71 " equals "g71".
std::string triggerKey(std::string_view t) { return asciiLower(jsTrim(t)); }

}  // namespace

const Snippet* snippetTriggerOwner(std::string_view trigger, const std::vector<Snippet>& users) {
  const std::string key = triggerKey(trigger);
  // A blank trigger belongs to nobody; without this it would match a record whose own trigger is
  // blank.
  if (key.empty()) return nullptr;
  // Built-ins come first and win over a user's snippet with the same trigger. A result from
  // `users` points into that vector, so it is good only while the vector is unchanged.
  for (const auto* list : {&builtinSnippets(), &users})
    for (const Snippet& s : *list)
      if (s.trigger && triggerKey(*s.trigger) == key) return &s;
  return nullptr;
}

const std::vector<Snippet>& builtinSnippets() {
  // Parsed once, on first use. The required fields use at(), which throws if one is missing. The
  // list then stays uninitialized and the next call tries again.
  static const std::vector<Snippet> list = [] {
    std::vector<Snippet> out;
    const Json all = Json::parse(kBuiltinJson);
    for (const Json& j : all) {
      Snippet s;
      s.id = j.at("id").get<std::string>();
      s.name = j.at("name").get<std::string>();
      s.description = j.at("description").get<std::string>();
      s.category = j.at("category").get<std::string>();
      s.dialect = j.at("dialect").get<std::string>();
      s.code = j.at("code").get<std::string>();
      // In the data file "diagram" is the name of a drawing, replaced here by its SVG text. In a
      // user's record the field is kept as it stands.
      if (auto d = textField(j, "diagram")) s.diagram = detail::builtinDiagram(*d);
      s.trigger = textField(j, "trigger");
      s.builtin = true;
      s.createdAt = 0;
      auto meta = j.find("placeholderMeta");
      if (meta != j.end()) {
        PlaceholderMetaMap m;
        for (auto it = meta->begin(); it != meta->end(); ++it) m.emplace_back(it.key(), readMeta(it.value()));
        s.placeholderMeta = std::move(m);
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return list;
}

std::vector<std::string> placeholderNames(std::string_view code) {
  std::vector<std::string> out;
  // Keeps the order of first appearance and drops repeats: "X{{a}} Z{{b}} X{{a}}" gives a, b.
  std::set<std::string> seen;
  for (std::size_t i = 0; i + 1 < code.size();) {
    if (code[i] == '{' && code[i + 1] == '{') {
      std::size_t end = code.find('}', i + 2);
      // A name has at least one character and no "}", and two braces must close it, so "{{}}" and
      // "{{a}b}}" are plain text. fillSnippetPlaceholders() uses the same test; the two must stay
      // alike, or a name would be listed but not filled.
      if (end != std::string_view::npos && end > i + 2 && end + 1 < code.size() && code[end + 1] == '}') {
        std::string name(code.substr(i + 2, end - i - 2));
        if (seen.insert(name).second) out.push_back(name);
        i = end + 2;
        continue;
      }
    }
    ++i;
  }
  return out;
}

std::string formatPlaceholderValue(std::string_view value, const std::optional<PlaceholderFormat>& format) {
  if (!format) return std::string(value);
  if (format->type == "zeroPad") {
    // Repeats the limit of readFormat(), since a format can also be built in code without passing
    // through it.
    if (format->width < 0 || format->width > kMaxPadWidth) return std::string(value);
    double n = jsParseInt(value, 10);
    if (std::isnan(n)) return std::string(value);
    std::string digits = jsNumberToString(std::fabs(n));
    // Only ever lengthens: with width 4, "71" becomes "0071" and "12345" stays.
    if (static_cast<int>(digits.size()) < format->width)
      digits.insert(0, static_cast<std::size_t>(format->width) - digits.size(), '0');
    return digits;
  }
  if (format->type == "x1000int") {
    // "0,5" is read as 0.5 and written as 500. Text that does not start with a number is returned
    // unchanged.
    double n = jsParseFloat(commaAsPoint(value));
    if (!std::isfinite(n)) return std::string(value);
    double r = jsRound(n * 1000);
    // A finite number can still overflow when multiplied: 1e308 passes the first test and fails
    // this one.
    if (!std::isfinite(r)) return std::string(value);
    return jsNumberToString(r);
  }
  return std::string(value);
}

std::string fillSnippetPlaceholders(std::string_view code, const std::map<std::string, std::string>& values,
                                    const PlaceholderMetaMap* meta) {
  auto formatOf = [&](const std::string& name) -> std::optional<PlaceholderFormat> {
    if (!meta) return std::nullopt;
    for (const auto& [n, m] : *meta)
      if (n == name) return m.format;
    return std::nullopt;
  };
  std::string out;
  out.reserve(code.size());
  std::size_t i = 0;
  while (i < code.size()) {
    if (i + 1 < code.size() && code[i] == '{' && code[i + 1] == '{') {
      std::size_t end = code.find('}', i + 2);
      if (end != std::string_view::npos && end > i + 2 && end + 1 < code.size() && code[end + 1] == '}') {
        std::string name(code.substr(i + 2, end - i - 2));
        auto v = values.find(name);
        if (v == values.end()) {
          // A name without a value keeps its braces in the text. That differs from a value that is
          // present but blank, which is handled below.
          out += code.substr(i, end + 2 - i);
          i = end + 2;
          continue;
        }
        const std::string value = formatPlaceholderValue(v->second, formatOf(name));
        // Must move past the closing braces first, because bareAddressStart() looks at the
        // character after the placeholder.
        i = end + 2;
        if (jsTrim(value).empty()) {
          if (const auto word = bareAddressStart(out, code, i)) {
            // The word goes, and the blank before it (or after it at a line start).
            std::size_t cut = *word;
            // With a blank x, "G1 X{{x}} F1" loses " X" and gives "G1 F1". At the start of the
            // text "X{{x}} F1" has no blank before the word, so the one after it goes and "F1"
            // remains.
            if (cut > 0 && (out[cut - 1] == ' ' || out[cut - 1] == '\t')) --cut;
            else if (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
            out.resize(cut);
            continue;
          }
        }
        // Only `code` is scanned, never `out`, so braces inside a value are not filled in turn.
        out += value;
        continue;
      }
    }
    out += code[i++];
  }
  return out;
}

Json snippetToJson(const Snippet& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["name"] = s.name;
  j["description"] = s.description;
  j["category"] = s.category;
  j["dialect"] = s.dialect;
  j["code"] = s.code;
  // Written as null when absent, which textField() reads back as absent. The placeholder data is
  // left out altogether instead.
  j["diagram"] = s.diagram ? Json(*s.diagram) : Json(nullptr);
  j["trigger"] = s.trigger ? Json(*s.trigger) : Json(nullptr);
  j["builtin"] = s.builtin;
  j["createdAt"] = s.createdAt;
  if (s.placeholderMeta) {
    Json m = Json::object();
    for (const auto& [name, meta] : *s.placeholderMeta) m[name] = metaToJson(meta);
    j["placeholderMeta"] = std::move(m);
  }
  return j;
}

std::optional<Snippet> checkSnippetRecord(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto id = textField(j, "id");
  auto name = textField(j, "name");
  auto code = textField(j, "code");
  // These three fields are required and must not be empty; the others fall back to a default or
  // stay unset.
  if (!id || id->empty() || !name || name->empty() || !code || code->empty()) return std::nullopt;
  Snippet s;
  s.id = *id;
  s.name = *name;
  s.code = *code;
  s.description = textField(j, "description").value_or("");
  s.category = textField(j, "category").value_or("custom");
  s.dialect = textField(j, "dialect").value_or("any");
  auto diagram = textField(j, "diagram");
  if (diagram && !diagram->empty()) s.diagram = diagram;
  auto trigger = textField(j, "trigger");
  if (trigger && !trigger->empty()) s.trigger = trigger;
  // Set whatever the record claims, so outside data cannot pass as built-in.
  s.builtin = false;
  auto created = j.find("createdAt");
  if (created != j.end() && created->is_number()) {
    double v = created->get<double>();
    // A missing or unusable date leaves the record's default in place and does not reject the
    // snippet.
    if (std::isfinite(v)) s.createdAt = v;
  }
  auto meta = j.find("placeholderMeta");
  if (meta != j.end() && meta->is_object()) {
    PlaceholderMetaMap m;
    for (auto it = meta->begin(); it != meta->end(); ++it)
      if (it.value().is_object()) m.emplace_back(it.key(), readMeta(it.value()));
    s.placeholderMeta = std::move(m);
  }
  return s;
}

std::vector<Snippet> readUserSnippets(const std::optional<std::string>& stored) {
  std::vector<Snippet> out;
  if (!stored) return out;
  Json parsed = parseOutsideJson(*stored);
  // Broken text, or JSON that is not an array, gives an empty list and no error.
  if (parsed.is_discarded() || !parsed.is_array()) return out;
  // Starts from the built-in ids, so a stored record cannot take one of them. Of two stored
  // records with the same id the first is kept.
  std::set<std::string> ids = builtinIds();
  for (const Json& e : parsed) {
    auto s = checkSnippetRecord(e);
    if (s && ids.insert(s->id).second) out.push_back(std::move(*s));
  }
  return out;
}

SnippetImportResult importUserSnippets(const std::vector<Snippet>& stored, const Json& parsed) {
  SnippetImportResult r;
  if (!parsed.is_array()) {
    r.error = "Invalid format: expected an array.";
    return r;
  }
  // Runs before anything is merged, so a single null turns down the whole import. Other elements
  // that are not objects are only counted as incomplete later. The message counts from 1.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (parsed[i].is_null()) {
      r.error = "Invalid format: element " + jsNumberToString(static_cast<double>(i + 1)) + " is null.";
      return r;
    }
  }
  SnippetImport imp;
  // Works on a copy, so the result holds the complete new list and `stored` is untouched.
  imp.list = stored;
  std::set<std::string> ids = builtinIds();
  for (const Snippet& s : stored) ids.insert(s.id);
  for (const Json& e : parsed) {
    auto s = checkSnippetRecord(e);
    if (!s) {
      ++imp.skippedIncomplete;
    } else if (ids.count(s->id)) {
      ++imp.skippedDuplicate;
    } else if (s->trigger && snippetTriggerOwner(*s->trigger, imp.list)) {
      // The search covers imp.list, which already holds the records accepted so far, so two
      // records in one import cannot share a trigger. A record counts under one reason only: with
      // a known id and a taken trigger it is a duplicate.
      ++imp.skippedTrigger;
    } else {
      // The id has to be stored before the record is moved into the list, as its strings are not
      // to be relied on afterwards.
      ids.insert(s->id);
      imp.list.push_back(std::move(*s));
      ++imp.imported;
    }
  }
  imp.skipped = imp.skippedDuplicate + imp.skippedIncomplete + imp.skippedTrigger;
  r.ok = std::move(imp);
  return r;
}

}  // namespace velquor::snippets
