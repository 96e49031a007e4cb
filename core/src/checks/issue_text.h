// Built-in finding texts: a template with "{name}" places filled from the
// finding's own parameters, the same names the translated texts use.
#pragma once

#include <string>
#include <string_view>

#include "velquor/checks/checks.h"

namespace velquor::checks {

std::string paramText(const IssueParam& v);
std::string fillTemplate(std::string_view tpl, const IssueParams& params);

struct DetailText {
  std::string_view tpl;
  std::string_view key;
  IssueParams params{};  // detail parameters (become "d_" + name)
};

// A finding whose message (and detail) are filled from the parameters; a
// detail template sees the message parameters and its own.
inline Issue finding(std::string_view code, Severity sev, int line, std::string_view channel, std::string_view tpl,
                     std::string_view key, IssueParams params = {}, std::optional<DetailText> detail = std::nullopt,
                     bool withParams = true) {
  std::string message = fillTemplate(tpl, params);
  std::optional<std::string> detailText, detailKey;
  std::optional<IssueParams> detailParams;
  if (detail) {
    IssueParams all = params;
    for (const auto& p : detail->params) all.push_back(p);
    detailText = fillTemplate(detail->tpl, all);
    detailKey = std::string(detail->key);
    if (!detail->params.empty()) detailParams = detail->params;
  }
  std::optional<IssueParams> tParams;
  if (withParams && !params.empty()) tParams = std::move(params);
  return makeIssue(std::string(code), sev, line, std::string(channel), std::move(message), std::string(key),
                   std::move(tParams), std::move(detailText), std::move(detailKey), std::move(detailParams));
}

}  // namespace velquor::checks
