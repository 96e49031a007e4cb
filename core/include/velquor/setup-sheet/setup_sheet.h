// The setup sheet's tool list: what the program text says about every tool
// the moves use (description, speeds, feeds, limit, direction, coolant,
// insert, nose radius), where each tool cuts and how long it runs, plus the
// program name and the cycle-time statistics of one or two channels.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/interpreter/dialect.h"
#include "velquor/interpreter/move.h"
#include "velquor/sync/sync.h"

namespace velquor::setupsheet {

// A single value has min == max.
struct ValueRange {
  double min = 0;
  double max = 0;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

enum class Coolant { Off, On, Partial };  // JSON false, true, "partial"

struct ToolEntry {
  std::string toolCode;   // "T0101"
  std::string offsetNum;  // last two characters of the code
  std::string description;
  std::optional<ValueRange> speedG96;  // m/min
  std::optional<ValueRange> speedG97;  // rev/min
  std::optional<ValueRange> feedG98;   // mm/min
  std::optional<ValueRange> feedG99;   // mm/rev
  std::optional<double> g50S;          // spindle limit that applies to the tool
  bool noG50Warning = false;
  std::optional<std::string> spindleDir;  // "CW", "CCW", "CW/CCW"
  Coolant coolant = Coolant::Off;
  std::string insertPlate;
  std::string radius;  // 'R0.8'
  std::optional<double> rangeMinX;  // diameters
  std::optional<double> rangeMaxX;
  std::optional<double> rangeMinZ;
  std::optional<double> rangeMaxZ;
  std::optional<double> estTimeMinutes;
  int opCount = 0;
  friend bool operator==(const ToolEntry&, const ToolEntry&) = default;
};

struct SetupSheetData {
  std::string programName;
  std::vector<ToolEntry> ch1Tools;
  std::vector<ToolEntry> ch2Tools;  // empty unless two channels
  bool isDual = false;
  sync::ProgramStats stats;
};

enum class ToolLifeUnit { Parts, Minutes };  // "parts", "minutes"

// Per-tool cost inputs; every field optional.
struct CostOverride {
  std::optional<double> numEdges;
  std::optional<double> costPerInsert;
  std::optional<double> toolLifePerEdge;
  std::optional<ToolLifeUnit> toolLifeUnit;  // "parts" when absent
  friend bool operator==(const CostOverride&, const CostOverride&) = default;
};
// Stored form: keys "ch1:" / "ch2:" + tool code. Also used with bare tool
// codes once split per channel.
using CostOverrideMap = std::map<std::string, CostOverride>;

// The control the texts are written for, where it changes what a word means
// to the scanner (G92 S is the spindle limit of some dialects).
struct ProgramDialect {
  std::string name = "fanuc";
  interpreter::DialectOptions options;
};

SetupSheetData buildSetupSheetData(std::string_view textK1, std::string_view textK2, const interpreter::MoveList& movesK1,
                                   const interpreter::MoveList& movesK2, bool isDual, const std::vector<sync::SyncPoint>& syncPoints,
                                   const ProgramDialect& dialect = {});

// buildSetupSheetData of one program over `moves` alone (one channel, no
// sync points) with its tools' fields scanned already: `scanned` is
// scanToolInfo of the text over distinctTools(moves), for a caller that
// scans the text in slices (ToolInfoScan).
SetupSheetData singleChannelSetupData(std::string_view text, const interpreter::MoveList& moves,
                                      std::map<std::string, ToolEntry> scanned);

// ---- the scanner's parts ----------------------------------------------------

// One address word of a block: 'X' "-12.5" -12.5.
struct BlockWord {
  char letter = 0;
  std::string raw;
  double value = 0;
  friend bool operator==(const BlockWord&, const BlockWord&) = default;
};
// Upper-cased, comments and everything from ';' dropped, "S1=1200" read as
// "S1200", white space removed; then every letter directly followed by a number.
std::vector<BlockWord> tokenizeBlock(std::string_view line);

// The scanned fields of the tools in `toolCodes` that the text mentions
// (description .. radius); tools the text never calls are missing.
std::map<std::string, ToolEntry> scanToolInfo(std::string_view text, const std::vector<std::string>& toolCodes,
                                              const ProgramDialect& dialect = {});

// The same scan a number of lines at a time, for a caller that must not be
// held for the whole of a long text: `step` scans up to `lines` more lines
// and answers true once every line is scanned; `result` then gives what
// scanToolInfo gives (once). `text` must outlive the scan.
class ToolInfoScan {
 public:
  ToolInfoScan(std::string_view text, std::vector<std::string> toolCodes, ProgramDialect dialect = {});
  ~ToolInfoScan();
  ToolInfoScan(ToolInfoScan&&) noexcept;
  ToolInfoScan& operator=(ToolInfoScan&&) noexcept;
  bool step(std::size_t lines);
  std::map<std::string, ToolEntry> result();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct ToolExtents {
  double minX = 0;  // radius
  double maxX = 0;
  double minZ = 0;
  double maxZ = 0;
  int opCount = 0;  // cutting moves counted
};
// Per tool code with at least one point: the box of its cutting moves.
std::map<std::string, ToolExtents> toolExtents(const interpreter::MoveList& moves);

// Tool codes in order of first appearance, without empty codes and "T0000".
std::vector<std::string> distinctTools(const interpreter::MoveList& moves);

// The program name from the first ten lines of K1, then of K2: "O1234" or the
// Siemens "%_N_SHAFT_MPF" as "SHAFT"; empty when none.
std::string programName(std::string_view textK1, std::string_view textK2);

// Nose radius and insert designation read from a tool description.
std::string radiusFromDescription(std::string_view description);
std::string insertFromDescription(std::string_view description);

// ---- JSON, fields in the records' order ----------------------------------------

base::Json valueRangeToJson(const std::optional<ValueRange>& r);
base::Json toolEntryToJson(const ToolEntry& e);
base::Json setupSheetDataToJson(const SetupSheetData& d);
base::Json costOverrideToJson(const CostOverride& c);
// Readers for records the documents send back. A field of the wrong type
// throws std::invalid_argument; missing fields keep their defaults.
ToolEntry toolEntryFromJson(const base::Json& j);
// Cost inputs as the window stores them: a value that is not a finite number
// (or a unit other than "parts"/"minutes") counts as absent; a record that is
// not an object is skipped.
CostOverride costOverrideFromJson(const base::Json& j);
CostOverrideMap costOverrideMapFromJson(const base::Json& j);

}  // namespace velquor::setupsheet
