// Rule checks of lathe programs: the generic check of one channel, the rule
// sets of the Fanuc and Siemens dialects, the rules that compare the two
// channels, and the driver that runs them all in report order.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velquor/base/json.h"

namespace velquor::checks {

enum class Severity { Critical, Severe, Medium, Info };  // also the display order
std::string_view severityName(Severity s);              // "critical" ..

// A placeholder value of a translated text: a number or a text.
using IssueParam = std::variant<double, std::string>;
using IssueParams = std::vector<std::pair<std::string, IssueParam>>;  // in insertion order

// One finding. `line` is 1-based over every line of the checked text.
struct Issue {
  std::string code;
  Severity severity = Severity::Info;
  int line = 1;
  std::string channel;  // "K1", "K2" or "BOTH"
  std::string message;  // built-in text
  std::optional<std::string> detail;
  std::optional<std::string> tKey;
  std::optional<std::string> tDetail;
  std::optional<IssueParams> tParams;
};

// tParams are `params`, followed by each detail parameter under "d_" + its name.
Issue makeIssue(std::string code, Severity severity, int line, std::string channel, std::string message,
                std::optional<std::string> tKey = std::nullopt, std::optional<IssueParams> params = std::nullopt,
                std::optional<std::string> detail = std::nullopt, std::optional<std::string> tDetail = std::nullopt,
                std::optional<IssueParams> detailParams = std::nullopt);

// Fields in order; absent fields are left out.
base::Json issueToJson(const Issue& issue);
base::Json issuesToJson(const std::vector<Issue>& issues);

struct CheckOptions {
  double maxFeed = 5000;         // mm/min
  double maxRpm = 8000;
  double maxDwellSeconds = 60;
  std::array<double, 2> syncMCodeRange{101, 199};  // inclusive
  double maxNegativeZ = -200;    // mm
  std::string dialect = "fanuc";  // fanuc, siemens, fagor, okuma, mitsubishi, haas
};
extern const CheckOptions DEFAULT_CHECK_OPTIONS;
// Missing fields keep their defaults; a field of the wrong type is an error.
CheckOptions checkOptionsFromJson(const base::Json& j);

extern const std::array<double, 40> KNOWN_G_CODES;
extern const std::array<int, 19> KNOWN_M_CODES;
// A G code is known when it is in KNOWN_G_CODES or when the interpreter
// runs it in that dialect (the drilling and boring cycles G80, G83..G89;
// Fagor's corner rounding G36 and chamfer G39, whose R word rounds the
// corner): a code the simulation executes is never reported as unknown.
bool isKnownGCode(double g, std::string_view dialect);

// One line as the checks see it (without running the interpreter).
struct CheckLine {
  int lineNum = 0;
  std::string raw;  // as it stands, not trimmed
  std::vector<double> gCodes;
  std::vector<double> mCodes;
  // X Z F S P I K R U W A Q, a later word of a letter replacing an earlier one.
  std::array<std::optional<double>, 12> params{};
  std::optional<double> nNum;
  std::optional<double> oNum;
  std::optional<std::string> tCode;  // "T" and four digits
  bool empty = false;
  bool skip = false;
  bool comment = false;

  bool effective() const { return !empty && !skip && !comment; }
  std::optional<double> param(char letter) const;
  bool hasG(double g) const;
  bool hasM(double m) const;
};
CheckLine parseCheckLine(std::string_view raw, int lineNum);

// T="name" -> T0101, T0202 .. by first appearance of the (upper-cased) name.
std::string numberNamedTools(std::string_view text);

using IssueSink = std::function<void(const Issue&)>;
// The generic check of one channel's program ("K1" or "K2").
void lintChannel(std::string_view text, std::string_view channel, const CheckOptions& options, const IssueSink& report);
std::vector<Issue> lintChannel(std::string_view text, std::string_view channel, const CheckOptions& options);

// Dialect rule sets. The Fanuc set takes the lines as written.
std::vector<Issue> fanucChecks(const std::vector<std::string_view>& lines, std::string_view channel);
std::vector<Issue> checkG71MixedFormat(const std::vector<std::string_view>& lines, std::string_view channel);
std::vector<Issue> siemensChecks(std::string_view text, std::string_view channel);

// Rules that compare the two channels (both variants) and the Siemens barrier rule.
std::vector<Issue> twoChannelSiemensChecks(std::string_view textK1, std::string_view textK2);
std::vector<Issue> twoChannelMCodeChecks(std::string_view textK1, std::string_view textK2, const CheckOptions& options);
std::vector<Issue> barrierChecks(std::string_view textK1, std::string_view textK2);

// Every check on the two texts ("" for a channel not checked), in report
// order. In optimise mode K2 is not a second channel, so the rules that
// compare channels are left out.
std::vector<Issue> runChecks(std::string_view textK1, std::string_view textK2, const CheckOptions& options,
                             bool optimizeMode);

}  // namespace velquor::checks
