// Findings, their JSON form, and the check options.
#include <stdexcept>

#include "checks/issue_text.h"
#include "velquor/base/jsnum.h"
#include "velquor/checks/checks.h"

namespace velquor::checks {

using base::Json;
using base::isWordChar;
using base::jsNumberToString;

const CheckOptions DEFAULT_CHECK_OPTIONS{};

// `isKnownGCode` accepts further codes beyond this table, so look there too before adding one. The
// array size must match the list: missing entries would silently become 0.
const std::array<double, 40> KNOWN_G_CODES{0,  1,  2,  3,  4,  17, 18, 19, 20, 21, 28, 29, 32, 33,
                                           40, 41, 42, 50, 54, 55, 56, 57, 58, 59, 70, 71, 72, 73,
                                           74, 75, 76, 90, 91, 92, 94, 95, 96, 97, 98, 99};
const std::array<int, 19> KNOWN_M_CODES{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 17, 18, 19, 30, 41, 42, 98, 99};

std::string_view severityName(Severity s) {
  switch (s) {
    case Severity::Critical: return "critical";
    case Severity::Severe: return "severe";
    case Severity::Medium: return "medium";
    case Severity::Info: return "info";
  }
  // Reached only by a value outside the enumeration.
  return "info";
}

// Message and detail share one parameter list. Detail names get the prefix "d_", so a detail's
// `line` becomes `d_line` and cannot overwrite a message parameter called `line`.
Issue makeIssue(std::string code, Severity severity, int line, std::string channel, std::string message,
                std::optional<std::string> tKey, std::optional<IssueParams> params, std::optional<std::string> detail,
                std::optional<std::string> tDetail, std::optional<IssueParams> detailParams) {
  Issue i;
  i.code = std::move(code);
  i.severity = severity;
  i.line = line;
  i.channel = std::move(channel);
  i.message = std::move(message);
  i.detail = std::move(detail);
  i.tKey = std::move(tKey);
  i.tDetail = std::move(tDetail);
  i.tParams = std::move(params);
  if (detailParams) {
    // A detail may have parameters when the message has none, so the list is created on demand.
    if (!i.tParams) i.tParams.emplace();
    for (auto& [name, value] : *detailParams) i.tParams->emplace_back("d_" + name, std::move(value));
  }
  return i;
}

// Optional parts that are unset are left out of the object and not written as null.
Json issueToJson(const Issue& issue) {
  Json j = Json::object();
  j["code"] = issue.code;
  j["severity"] = severityName(issue.severity);
  j["line"] = issue.line;
  j["channel"] = issue.channel;
  j["message"] = issue.message;
  if (issue.detail) j["detail"] = *issue.detail;
  if (issue.tKey) j["tKey"] = *issue.tKey;
  if (issue.tDetail) j["tDetail"] = *issue.tDetail;
  if (issue.tParams) {
    Json p = Json::object();
    // A name that occurs twice keeps its last value, the same choice `fillTemplate` makes.
    for (const auto& [name, value] : *issue.tParams) {
      if (const double* d = std::get_if<double>(&value)) {
        // Whole numbers cross as integers; the rules never pass non-finite ones.
        if (*d == static_cast<double>(static_cast<long long>(*d)) && *d > -9e15 && *d < 9e15)
          p[name] = static_cast<long long>(*d);
        else
          p[name] = *d;
      } else {
        p[name] = std::get<std::string>(value);
      }
    }
    j["tParams"] = std::move(p);
  }
  return j;
}

Json issuesToJson(const std::vector<Issue>& issues) {
  Json a = Json::array();
  for (const auto& i : issues) a.push_back(issueToJson(i));
  return a;
}

namespace {
// Missing and null both mean the fallback. A value of another type throws and names the option.
double numberField(const Json& j, const char* name, double fallback) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::invalid_argument(std::string("check option ") + name + " must be a number");
  return it->get<double>();
}
}  // namespace

// Null gives the defaults, and keys not read here are ignored. Values are collected in a local
// copy, so a throw hands no half-filled options to the caller.
CheckOptions checkOptionsFromJson(const Json& j) {
  CheckOptions o = DEFAULT_CHECK_OPTIONS;
  if (j.is_null()) return o;
  if (!j.is_object()) throw std::invalid_argument("check options must be an object");
  o.maxFeed = numberField(j, "maxFeed", o.maxFeed);
  o.maxRpm = numberField(j, "maxRpm", o.maxRpm);
  o.maxDwellSeconds = numberField(j, "maxDwellSeconds", o.maxDwellSeconds);
  o.maxNegativeZ = numberField(j, "maxNegativeZ", o.maxNegativeZ);
  if (auto it = j.find("syncMCodeRange"); it != j.end() && !it->is_null()) {
    // The array type and size are tested before the elements are indexed; the order of these
    // conditions matters.
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      throw std::invalid_argument("check option syncMCodeRange must be [min, max]");
    o.syncMCodeRange = {(*it)[0].get<double>(), (*it)[1].get<double>()};
  }
  if (auto it = j.find("dialect"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("check option dialect must be a text");
    o.dialect = it->get<std::string>();
  }
  return o;
}

std::string paramText(const IssueParam& v) {
  if (const double* d = std::get_if<double>(&v)) return jsNumberToString(*d);
  return std::get<std::string>(v);
}

// "T{base}xx" with base "01" becomes "T01xx". Braces around an unknown name, or around nothing,
// are copied as they stand. Inserted values are not scanned again, so a tool name containing
// braces cannot trigger another replacement.
std::string fillTemplate(std::string_view tpl, const IssueParams& params) {
  std::string out;
  out.reserve(tpl.size() + 16);
  std::size_t i = 0;
  while (i < tpl.size()) {
    if (tpl[i] == '{') {
      std::size_t j = i + 1;
      while (j < tpl.size() && isWordChar(tpl[j])) ++j;
      if (j < tpl.size() && tpl[j] == '}' && j > i + 1) {
        const std::string_view name = tpl.substr(i + 1, j - i - 1);
        const IssueParam* found = nullptr;
        // The loop runs on after a hit, so the last parameter of a name wins. `finding` appends
        // detail parameters after the message ones, which lets a detail override a shared name.
        for (const auto& [n, v] : params)
          if (n == name) found = &v;
        if (found) {
          out += paramText(*found);
          i = j + 1;
          continue;
        }
      }
    }
    out.push_back(tpl[i]);
    ++i;
  }
  return out;
}

}  // namespace velquor::checks
