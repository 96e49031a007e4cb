// The model's results as JSON records in their documented field order, and
// readers for the records the documents hand back.
#include <cmath>
#include <stdexcept>

#include "velquor/base/json_read.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/reports/cost_model.h"

namespace velquor::reports {

using base::Json;
using base::jsonField;
using base::readFlagField;
using base::readListField;
using base::readNumberField;
using base::readTextField;

namespace {

using velquor::sync::ChannelStats;

// JSON has no notation for NaN or infinity, so an empty optional and a non-finite value both
// become null, and an unknown figure never turns into a number.
Json num(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }
// Overload for plain doubles. The writers below call num for both kinds of field, and the field's
// type picks the version.
Json num(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Minutes is the only unit tested for, so any other value writes "parts". toolCostFromJson
// compares against this same "minutes" spelling, so the two must change together.
const char* unitName(ToolLifeUnit u) { return u == ToolLifeUnit::Minutes ? "minutes" : "parts"; }

// A number that is not finite reads as unknown.
std::optional<double> readOpt(const Json& j, const char* key) {
  // readNumberField may hand back no number at all, and the finite test then covers a value that
  // was put into the Json in memory rather than parsed from text.
  const auto d = readNumberField(j, key);
  return d && std::isfinite(*d) ? d : std::nullopt;
}

// For fields that are plain doubles: an unknown figure becomes 0 and can no longer be told from a
// real zero. Where that difference matters, the readers below use readOpt instead.
double readNum(const Json& j, const char* key) { return readOpt(j, key).value_or(0); }

// Each record of the list under `key` through `read`; a member that is not a
// record throws.
template <typename T, typename F>
std::vector<T> rowsFromJson(const Json& j, const char* key, F read) {
  // The row type cannot be deduced from the arguments, so callers name it, as in
  // rowsFromJson<BatchToolRow>, while the type of the callback is deduced.
  std::vector<T> rows;
  // No list means no rows, not an error.
  if (const Json* list = readListField(j, key)) {
    for (const auto& r : *list) {
      // Checked before the callback runs, so the row readers may look up fields without testing
      // the shape themselves. One bad member abandons the whole list, and the key in the message
      // tells which list it was.
      if (!r.is_object()) throw std::invalid_argument(std::string("expected a record in ") + key);
      rows.push_back(read(r));
    }
  }
  return rows;
}

// Takes a pointer because the caller passes the result of a field lookup directly. A null pointer
// yields default statistics, while a value that is present but not an object throws.
ChannelStats channelStatsFromJson(const Json* j) {
  ChannelStats s;
  if (!j) return s;
  if (!j->is_object()) throw std::invalid_argument("expected channel statistics");
  s.timeG0 = readNum(*j, "timeG0");
  s.timeCutting = readNum(*j, "timeCutting");
  s.timeDwell = readNum(*j, "timeDwell");
  s.timeToolChange = readNum(*j, "timeToolChange");
  s.timeTotal = readNum(*j, "timeTotal");
  s.distanceG0 = readNum(*j, "distanceG0");
  s.distanceCutting = readNum(*j, "distanceCutting");
  s.blockCount = static_cast<long long>(readNum(*j, "blockCount"));
  s.toolChanges = static_cast<long long>(readNum(*j, "toolChanges"));
  return s;
}

// The pointer is null when the list was not found, which gives no tools. The shape of each entry
// is left to toolEntryFromJson, since no check is made here as rowsFromJson does.
std::vector<ToolEntry> toolsFromJson(const Json* list) {
  std::vector<ToolEntry> out;
  if (list)
    for (const auto& e : *list) out.push_back(setupsheet::toolEntryFromJson(e));
  return out;
}

// Keeps "no tool on this side" apart from a tool whose fields are blank: the first is an empty
// optional, the second a ToolEntry.
std::optional<ToolEntry> optEntry(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return std::nullopt;
  return setupsheet::toolEntryFromJson(*v);
}

// The same split for costs. A value that is present must be an object, because toolCostFromJson
// throws on anything else.
std::optional<ToolCost> optCost(const Json& j, const char* key) {
  const Json* v = jsonField(j, key);
  if (!v) return std::nullopt;
  return toolCostFromJson(*v);
}

}  // namespace

// All five keys are written whatever is known, with null for an unknown figure. toolDiffToJson and
// programCostSummaryToJson nest this record, so a key added here appears in both.
Json toolCostToJson(const ToolCost& c) {
  Json j = Json::object();
  j["numEdges"] = num(c.numEdges);
  j["costPerInsert"] = num(c.costPerInsert);
  j["toolLifePerEdge"] = num(c.toolLifePerEdge);
  j["toolLifeUnit"] = unitName(c.toolLifeUnit);
  j["costPerPart"] = num(c.costPerPart);
  return j;
}

// A tool may exist in just one of the two programs. The missing side is written as null instead of
// being left out, so every diff carries the same ten keys.
Json toolDiffToJson(const ToolDiff& d) {
  Json j = Json::object();
  j["toolCode"] = d.toolCode;
  j["inOriginal"] = d.inOriginal;
  j["inOptimized"] = d.inOptimized;
  // The optional is tested before it is dereferenced. Both branches are given as Json because a
  // conditional expression needs one common type.
  j["original"] = d.original ? setupsheet::toolEntryToJson(*d.original) : Json(nullptr);
  j["optimized"] = d.optimized ? setupsheet::toolEntryToJson(*d.optimized) : Json(nullptr);
  j["origCost"] = d.origCost ? toolCostToJson(*d.origCost) : Json(nullptr);
  j["optCost"] = d.optCost ? toolCostToJson(*d.optCost) : Json(nullptr);
  j["timeChangedMin"] = num(d.timeChangedMin);
  j["costChangedPerPart"] = num(d.costChangedPerPart);
  j["hasParamChange"] = d.hasParamChange;
  return j;
}

// The diffs are converted one by one in the order of the vector. The totals are copied from the
// model as they stand and are not summed again from the diffs.
Json toolComparisonToJson(const ToolComparison& c) {
  Json j = Json::object();
  Json diffs = Json::array();
  for (const auto& d : c.toolDiffs) diffs.push_back(toolDiffToJson(d));
  // The finished array is moved in, which spares a copy of every diff; diffs must not be used
  // after this.
  j["toolDiffs"] = std::move(diffs);
  j["origTotalTimeMins"] = num(c.origTotalTimeMins);
  j["optTotalTimeMins"] = num(c.optTotalTimeMins);
  j["timeSavedMins"] = num(c.timeSavedMins);
  j["timeSavedPct"] = num(c.timeSavedPct);
  j["origTotalCostPerPart"] = num(c.origTotalCostPerPart);
  j["optTotalCostPerPart"] = num(c.optTotalCostPerPart);
  j["costSavedPerPart"] = num(c.costSavedPerPart);
  j["costSavedPct"] = num(c.costSavedPct);
  return j;
}

// The result is a bare array with no enclosing object, and changeLogFromJson insists on that
// shape.
Json changeLogToJson(const std::vector<ChangeLogEntry>& log) {
  Json out = Json::array();
  for (const auto& e : log) {
    Json j = Json::object();
    j["toolCode"] = e.toolCode;
    j["lines"] = e.lines;
    j["hasChanges"] = e.hasChanges;
    out.push_back(std::move(j));
  }
  return out;
}

Json timeBreakdownToJson(const TimeBreakdown& b) {
  Json j = Json::object();
  j["cutting"] = num(b.cutting);
  j["rapid"] = num(b.rapid);
  j["toolChange"] = num(b.toolChange);
  j["other"] = num(b.other);
  j["total"] = num(b.total);
  return j;
}

Json energyEstimateToJson(const EnergyEstimate& e) {
  Json j = Json::object();
  j["powerKw"] = num(e.powerKw);
  j["origPerPartKwh"] = num(e.origPerPartKwh);
  j["optPerPartKwh"] = num(e.optPerPartKwh);
  j["savedPerPartKwh"] = num(e.savedPerPartKwh);
  j["savedPct"] = num(e.savedPct);
  j["origBatchKwh"] = num(e.origBatchKwh);
  j["optBatchKwh"] = num(e.optBatchKwh);
  j["savedBatchKwh"] = num(e.savedBatchKwh);
  return j;
}

// The case is written as its name, not as a number, so reordering the enum leaves stored records
// readable. Renaming a case in breakEvenCaseName does not: the reader matches against those names.
Json breakEvenToJson(const BreakEven& b) {
  Json j = Json::object();
  j["case"] = std::string(breakEvenCaseName(b.breakEvenCase));
  j["origTotalCostPerPart"] = num(b.origTotalCostPerPart);
  j["optTotalCostPerPart"] = num(b.optTotalCostPerPart);
  j["savedPerPart"] = num(b.savedPerPart);
  j["hourlyRate"] = num(b.hourlyRate);
  j["hasToolingData"] = b.hasToolingData;
  j["message"] = b.message;
  return j;
}

// With no batch the whole value is null, not an object of nulls. The test has to come first
// because everything below dereferences the optional.
Json batchComparisonToJson(const std::optional<BatchComparison>& b) {
  if (!b) return nullptr;
  Json j = Json::object();
  j["quantity"] = num(b->quantity);
  j["origBatchTimeMins"] = num(b->origBatchTimeMins);
  j["optBatchTimeMins"] = num(b->optBatchTimeMins);
  j["batchTimeSavedMins"] = num(b->batchTimeSavedMins);
  j["origBatchCost"] = num(b->origBatchCost);
  j["optBatchCost"] = num(b->optBatchCost);
  j["batchCostSaved"] = num(b->batchCostSaved);
  Json rows = Json::array();
  for (const auto& r : b->toolRows) {
    Json row = Json::object();
    row["toolCode"] = r.toolCode;
    // The number of inserts goes through num like the costs, so a tool with an unknown need gets
    // null here and still keeps its row.
    row["origInsertsNeeded"] = num(r.origInsertsNeeded);
    row["optInsertsNeeded"] = num(r.optInsertsNeeded);
    row["origBatchCost"] = num(r.origBatchCost);
    row["optBatchCost"] = num(r.optBatchCost);
    rows.push_back(std::move(row));
  }
  j["toolRows"] = std::move(rows);
  return j;
}

// The cost of a row is always written as an object, even when every figure in it is unknown. The
// reader is looser and accepts a row without one.
Json programCostSummaryToJson(const ProgramCostSummary& s) {
  Json j = Json::object();
  j["programName"] = s.programName;
  Json rows = Json::array();
  for (const auto& r : s.toolRows) {
    Json row = Json::object();
    row["toolCode"] = r.toolCode;
    row["estTimeMinutes"] = num(r.estTimeMinutes);
    row["cost"] = toolCostToJson(r.cost);
    rows.push_back(std::move(row));
  }
  j["toolRows"] = std::move(rows);
  j["totalTimeMins"] = num(s.totalTimeMins);
  j["totalCostPerPart"] = num(s.totalCostPerPart);
  return j;
}

// Counterpart of batchComparisonToJson for a single program: the same null for no batch, but one
// figure where the comparison has an original and an optimised one.
Json programBatchToJson(const std::optional<ProgramBatch>& b) {
  if (!b) return nullptr;
  Json j = Json::object();
  j["quantity"] = num(b->quantity);
  j["batchTimeMins"] = num(b->batchTimeMins);
  j["batchCost"] = num(b->batchCost);
  Json rows = Json::array();
  for (const auto& r : b->toolRows) {
    Json row = Json::object();
    row["toolCode"] = r.toolCode;
    row["insertsNeeded"] = num(r.insertsNeeded);
    row["batchCost"] = num(r.batchCost);
    rows.push_back(std::move(row));
  }
  j["toolRows"] = std::move(rows);
  return j;
}

// Only the outermost value has to be an object here; lists and statistics may be absent. isDual is
// taken from its own field and not worked out from whether ch2Tools has entries.
SetupSheetData setupSheetDataFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected setup data");
  SetupSheetData d;
  d.programName = readTextField(j, "programName");
  d.ch1Tools = toolsFromJson(readListField(j, "ch1Tools"));
  d.ch2Tools = toolsFromJson(readListField(j, "ch2Tools"));
  d.isDual = readFlagField(j, "isDual");
  // Without "stats" all three blocks keep their defaults. With it, each block may still be absent
  // on its own. The combined block is read like the others and not added up from the two channels.
  if (const Json* s = jsonField(j, "stats")) {
    if (!s->is_object()) throw std::invalid_argument("expected statistics");
    d.stats.ch1 = channelStatsFromJson(jsonField(*s, "ch1"));
    d.stats.ch2 = channelStatsFromJson(jsonField(*s, "ch2"));
    d.stats.combined = channelStatsFromJson(jsonField(*s, "combined"));
  }
  return d;
}

// Each figure stays optional, so a cost of 0 and an unknown cost remain different after reading.
ToolCost toolCostFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a tool cost");
  ToolCost c;
  c.numEdges = readOpt(j, "numEdges");
  c.costPerInsert = readOpt(j, "costPerInsert");
  c.toolLifePerEdge = readOpt(j, "toolLifePerEdge");
  // The match is exact. Any other text, such as "Minutes" with a capital, is taken as parts
  // without an error.
  c.toolLifeUnit = readTextField(j, "toolLifeUnit") == "minutes" ? ToolLifeUnit::Minutes : ToolLifeUnit::Parts;
  c.costPerPart = readOpt(j, "costPerPart");
  return c;
}

// The flags and the optional records are read independently: inOriginal is not derived from
// whether "original" is there, and a mismatch between them is not reported.
ToolDiff toolDiffFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a tool diff");
  ToolDiff d;
  d.toolCode = readTextField(j, "toolCode");
  d.inOriginal = readFlagField(j, "inOriginal");
  d.inOptimized = readFlagField(j, "inOptimized");
  d.original = optEntry(j, "original");
  d.optimized = optEntry(j, "optimized");
  d.origCost = optCost(j, "origCost");
  d.optCost = optCost(j, "optCost");
  d.timeChangedMin = readOpt(j, "timeChangedMin");
  d.costChangedPerPart = readOpt(j, "costChangedPerPart");
  d.hasParamChange = readFlagField(j, "hasParamChange");
  return d;
}

// Nothing is recomputed: totals, savings and percentages are taken as the record states them, even
// if they do not match its list of diffs.
ToolComparison toolComparisonFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a tool comparison");
  ToolComparison c;
  // Plain loop instead of rowsFromJson, since toolDiffFromJson already rejects an entry that is
  // not an object.
  if (const Json* list = readListField(j, "toolDiffs"))
    for (const auto& d : *list) c.toolDiffs.push_back(toolDiffFromJson(d));
  c.origTotalTimeMins = readNum(j, "origTotalTimeMins");
  c.optTotalTimeMins = readNum(j, "optTotalTimeMins");
  c.timeSavedMins = readNum(j, "timeSavedMins");
  // From here the figures can be unknown and use readOpt. A missing percentage therefore stays
  // empty, whereas a missing time above becomes 0.
  c.timeSavedPct = readOpt(j, "timeSavedPct");
  c.origTotalCostPerPart = readOpt(j, "origTotalCostPerPart");
  c.optTotalCostPerPart = readOpt(j, "optTotalCostPerPart");
  c.costSavedPerPart = readOpt(j, "costSavedPerPart");
  c.costSavedPct = readOpt(j, "costSavedPct");
  return c;
}

ProgramCostSummary programCostSummaryFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a cost summary");
  ProgramCostSummary s;
  s.programName = readTextField(j, "programName");
  s.toolRows = rowsFromJson<ProgramToolCostRow>(j, "toolRows", [](const Json& r) {
    ProgramToolCostRow row;
    row.toolCode = readTextField(r, "toolCode");
    row.estTimeMinutes = readOpt(r, "estTimeMinutes");
    // A row without a cost keeps a default ToolCost. When one is given, toolCostFromJson checks
    // it, so a cost of the wrong shape fails the whole summary.
    if (const Json* c = jsonField(r, "cost")) row.cost = toolCostFromJson(*c);
    return row;
  });
  s.totalTimeMins = readNum(j, "totalTimeMins");
  s.totalCostPerPart = readOpt(j, "totalCostPerPart");
  return s;
}

// Strict at every level: the log must be an array, each entry an object and each line a string.
// The first violation throws and no part of the log is returned.
std::vector<ChangeLogEntry> changeLogFromJson(const Json& j) {
  if (!j.is_array()) throw std::invalid_argument("expected a change log");
  std::vector<ChangeLogEntry> log;
  for (const auto& e : j) {
    if (!e.is_object()) throw std::invalid_argument("expected a change log entry");
    ChangeLogEntry c;
    c.toolCode = readTextField(e, "toolCode");
    if (const Json* lines = readListField(e, "lines")) {
      for (const auto& l : *lines) {
        // Tested before the conversion so that the caller gets the same invalid_argument as for
        // other malformed input, not an exception type of the JSON library.
        if (!l.is_string()) throw std::invalid_argument("expected a text for lines");
        c.lines.push_back(l.get<std::string>());
      }
    }
    c.hasChanges = readFlagField(e, "hasChanges");
    log.push_back(std::move(c));
  }
  return log;
}

TimeBreakdown timeBreakdownFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a time breakdown");
  // The values are matched to the members of TimeBreakdown by position, not by name. All five are
  // plain numbers, so a changed order would still compile and silently swap, for example, cutting
  // and rapid.
  return {readNum(j, "cutting"), readNum(j, "rapid"), readNum(j, "toolChange"), readNum(j, "other"),
          readNum(j, "total")};
}

EnergyEstimate energyEstimateFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected an energy estimate");
  // Positional again, with plain and optional figures mixed. The first four fall back to 0; the
  // percentage and the three batch figures stay empty when unknown, because there may be no batch.
  return {readNum(j, "powerKw"),         readNum(j, "origPerPartKwh"), readNum(j, "optPerPartKwh"),
          readNum(j, "savedPerPartKwh"), readOpt(j, "savedPct"),       readOpt(j, "origBatchKwh"),
          readOpt(j, "optBatchKwh"),     readOpt(j, "savedBatchKwh")};
}

BreakEven breakEvenFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a break-even record");
  BreakEven b;
  // An empty name leaves the case at its default. Only a name that is given and not recognised is
  // an error.
  if (const std::string name = readTextField(j, "case"); !name.empty()) {
    bool known = false;
    // These are the cases a record may name. A new BreakEvenCase has to be added here as well, or
    // records that use it will throw below.
    for (BreakEvenCase c : {BreakEvenCase::NoData, BreakEvenCase::SameCost, BreakEvenCase::CheaperImmediately,
                            BreakEvenCase::NeverBreaksEven}) {
      // Compares with the writer's own function, so the spellings are kept in one place.
      if (breakEvenCaseName(c) == name) {
        b.breakEvenCase = c;
        known = true;
      }
    }
    if (!known) throw std::invalid_argument("unknown break-even case " + name);
  }
  b.origTotalCostPerPart = readOpt(j, "origTotalCostPerPart");
  b.optTotalCostPerPart = readOpt(j, "optTotalCostPerPart");
  b.savedPerPart = readOpt(j, "savedPerPart");
  b.hourlyRate = readNum(j, "hourlyRate");
  b.hasToolingData = readFlagField(j, "hasToolingData");
  b.message = readTextField(j, "message");
  return b;
}

// Returns a plain BatchComparison, not an optional. The null that batchComparisonToJson writes for
// no batch would throw here, so a caller has to test for an object first.
BatchComparison batchComparisonFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a batch comparison");
  BatchComparison b;
  b.quantity = readNum(j, "quantity");
  b.origBatchTimeMins = readNum(j, "origBatchTimeMins");
  b.optBatchTimeMins = readNum(j, "optBatchTimeMins");
  b.batchTimeSavedMins = readNum(j, "batchTimeSavedMins");
  b.origBatchCost = readOpt(j, "origBatchCost");
  b.optBatchCost = readOpt(j, "optBatchCost");
  b.batchCostSaved = readOpt(j, "batchCostSaved");
  b.toolRows = rowsFromJson<BatchToolRow>(j, "toolRows", [](const Json& r) {
    // Filled by position: code, two insert counts, two costs. The last four are all read as
    // optional numbers, so an exchanged pair would not be caught by the compiler.
    return BatchToolRow{readTextField(r, "toolCode"), readOpt(r, "origInsertsNeeded"), readOpt(r, "optInsertsNeeded"),
                        readOpt(r, "origBatchCost"), readOpt(r, "optBatchCost")};
  });
  return b;
}

// As with batchComparisonFromJson, the caller decides whether there is a batch at all before
// calling this.
ProgramBatch programBatchFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("expected a batch");
  ProgramBatch b;
  b.quantity = readNum(j, "quantity");
  b.batchTimeMins = readNum(j, "batchTimeMins");
  b.batchCost = readOpt(j, "batchCost");
  b.toolRows = rowsFromJson<ProgramBatchRow>(j, "toolRows", [](const Json& r) {
    return ProgramBatchRow{readTextField(r, "toolCode"), readOpt(r, "insertsNeeded"), readOpt(r, "batchCost")};
  });
  return b;
}

}  // namespace velquor::reports
