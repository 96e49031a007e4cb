// Synchronisation statements of two-channel programs and their pairing into
// the sync points that playback waits on and the cycle time divides at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"

namespace velquor::sync {

// One channel's synchronisation line: the wait M-code (or Siemens marker)
// and its 1-based line.
struct SyncRef {
  int mCode = 0;
  int lineNumber = 0;
  friend bool operator==(const SyncRef&, const SyncRef&) = default;
};

enum class SyncStatementType { SETM, WAITM, WAITMC, CLEARM, WAITE };
std::string_view syncStatementTypeName(SyncStatementType t);  // "SETM" ..

// A Siemens marker statement. For WAITE the marker is the channel waited for.
struct SyncStatement {
  SyncStatementType type = SyncStatementType::SETM;
  int marker = 0;
  std::vector<int> channels;  // WAITM and WAITMC only
  int lineNumber = 0;
  friend bool operator==(const SyncStatement&, const SyncStatement&) = default;
};

enum class SyncStatus { Paired, K1Only, K2Only };  // "paired", "k1-only", "k2-only"
enum class SyncSideType { Setm, Waitm, Waitmc };   // "setm", "waitm", "waitmc"
std::string_view syncStatusName(SyncStatus s);
std::string_view syncSideTypeName(SyncSideType t);

struct SyncPoint {
  int mCode = 0;
  std::optional<SyncRef> k1;
  std::optional<SyncRef> k2;
  SyncStatus status = SyncStatus::Paired;
  std::optional<SyncSideType> k1Type;  // Siemens only
  std::optional<SyncSideType> k2Type;  // Siemens only
  friend bool operator==(const SyncPoint&, const SyncPoint&) = default;
};

// What the pairing reads from the machine configuration.
struct SyncConfig {
  std::string dialect = "fanuc";
  double rangeMin = 100;  // wait M-codes, both ends included
  double rangeMax = 199;
};
// From a MachineConfig record: `cncDialect`, `syncRange` {min, max}, else the
// older `syncCodeMin`/`syncCodeMax`, else 100..199.
SyncConfig syncConfigFromJson(const base::Json& config);

// The Siemens spindle selection "SETMS(n)" with an optional block number,
// tested on the trimmed, upper-cased line.
inline constexpr std::string_view SETMS_PATTERN = "^(?:N\\d+\\s*)?SETMS\\s*\\(\\s*(\\d*)\\s*\\)";
struct SetmsMatch {
  std::optional<int> spindle;  // none when the parentheses hold no digits
};
std::optional<SetmsMatch> matchSetms(std::string_view trimmedUpperLine);

// Siemens marker statements of a program, in line order.
std::vector<SyncStatement> parseSyncStatements(std::string_view text);
// The integers after the first argument of a WAITM-style call:
// "WAITM(1,1,2)" gives [1, 2].
std::vector<int> syncArguments(std::string_view line, std::string_view keyword = "WAITM");
// The lines whose first M word is a wait code of the configured range.
std::vector<SyncRef> findSyncMCodes(std::string_view text, const SyncConfig& config);

// Both programs' sync lines paired by code (Siemens: by marker).
std::vector<SyncPoint> pairSyncPoints(std::string_view textK1, std::string_view textK2,
                                      const SyncConfig& config);
// The two pairings from lists already read per channel, so a caller that
// keeps them per text re-reads only the text that changed.
std::vector<SyncPoint> pairSiemensStatements(const std::vector<SyncStatement>& k1,
                                             const std::vector<SyncStatement>& k2);
std::vector<SyncPoint> pairSyncCodes(const std::vector<SyncRef>& k1, const std::vector<SyncRef>& k2);

base::Json syncRefToJson(const SyncRef& r);
base::Json syncStatementToJson(const SyncStatement& s);
base::Json syncPointToJson(const SyncPoint& p);
base::Json syncPointsToJson(const std::vector<SyncPoint>& points);
// Reads points written by syncPointToJson (or by the documents); a record
// that is not an object throws std::invalid_argument.
std::vector<SyncPoint> syncPointsFromJson(const base::Json& j);

}  // namespace velquor::sync
