// Readers of the cost model's JSON records for the workbook and the printouts.
#include "velquor/reports/report_figures.h"

namespace velquor::reports {
namespace {

// A missing key and a non-object parent both give the same shared null, so lookups can be chained:
// with no "cost" object, optNum(field(e, "cost"), "costPerPart") simply finds nothing. Otherwise
// the result refers into j, so j must outlive it.
const Json& field(const Json& j, const char* key) {
  static const Json kNull;
  if (!j.is_object()) return kNull;
  const auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

// Only a JSON number counts. Null or a string such as "12" gives nullopt, which keeps an unknown
// figure distinct from a real 0.
std::optional<double> optNum(const Json& j, const char* key) {
  const Json& v = field(j, key);
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}
// Here the distinction is dropped and a missing figure becomes 0. Choosing between num and optNum
// for a field therefore decides whether later code can tell that it was absent.
double num(const Json& j, const char* key) { return optNum(j, key).value_or(0); }
std::string text(const Json& j, const char* key) {
  const Json& v = field(j, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}
// Only a real boolean is accepted; 1 or "true" yields the fallback.
bool flag(const Json& j, const char* key, bool fallback) {
  const Json& v = field(j, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}
// The element type is deduced from what read returns. A null key means j itself is the array.
// Anything but an array gives an empty vector, and elements are not skipped, so a malformed one
// still yields a record filled with defaults.
template <typename F>
auto list(const Json& j, const char* key, F read) {
  std::vector<decltype(read(j))> out;
  const Json& v = key ? field(j, key) : j;
  if (v.is_array()) {
    for (const Json& e : v) out.push_back(read(e));
  }
  return out;
}

}  // namespace

// The order of the tests matters: hasParamChange counts only when the tool is on both sides, and a
// record with both flags false is "Added".
std::string diffStatus(const DiffFigures& d) {
  if (!d.inOriginal) return "Added";
  if (!d.inOptimized) return "Removed";
  return d.hasParamChange ? "Changed" : "Same";
}

ComparisonFigures comparisonFiguresFromJson(const Json& j) {
  ComparisonFigures c;
  c.toolDiffs = list(j, "toolDiffs", [](const Json& e) {
    DiffFigures d;
    d.toolCode = text(e, "toolCode");
    // Presence defaults to true, so a record without any flags comes out of diffStatus as "Same"
    // rather than "Added".
    d.inOriginal = flag(e, "inOriginal", true);
    d.inOptimized = flag(e, "inOptimized", true);
    d.hasParamChange = flag(e, "hasParamChange", false);
    d.origTime = optNum(field(e, "original"), "estTimeMinutes");
    d.optTime = optNum(field(e, "optimized"), "estTimeMinutes");
    d.origCostPerPart = optNum(field(e, "origCost"), "costPerPart");
    d.optCostPerPart = optNum(field(e, "optCost"), "costPerPart");
    d.timeChangedMin = optNum(e, "timeChangedMin");
    d.costChangedPerPart = optNum(e, "costChangedPerPart");
    return d;
  });
  // Savings are taken as stored, not recomputed from the two totals.
  c.origTotalTimeMins = num(j, "origTotalTimeMins");
  c.optTotalTimeMins = num(j, "optTotalTimeMins");
  c.timeSavedMins = num(j, "timeSavedMins");
  c.timeSavedPct = optNum(j, "timeSavedPct");
  c.origTotalCostPerPart = optNum(j, "origTotalCostPerPart");
  c.optTotalCostPerPart = optNum(j, "optTotalCostPerPart");
  c.costSavedPerPart = optNum(j, "costSavedPerPart");
  c.costSavedPct = optNum(j, "costSavedPct");
  return c;
}

std::vector<ChangeLogFigures> changeLogFiguresFromJson(const Json& j) {
  return list(j, nullptr, [](const Json& e) {
    ChangeLogFigures c;
    c.toolCode = text(e, "toolCode");
    // A line that is not a string becomes an empty one, so the count and positions of the lines
    // are kept.
    c.lines = list(e, "lines", [](const Json& l) { return l.is_string() ? l.get<std::string>() : std::string(); });
    return c;
  });
}

BreakdownFigures breakdownFiguresFromJson(const Json& j) {
  // The values are matched to the struct's members by position. Swapping two of the same type
  // still compiles, so this order must follow the declaration.
  return {num(j, "cutting"), num(j, "rapid"), num(j, "toolChange"), num(j, "other"), num(j, "total")};
}

EnergyFigures energyFiguresFromJson(const Json& j) {
  return {num(j, "powerKw"),          num(j, "origPerPartKwh"),     num(j, "optPerPartKwh"),
          num(j, "savedPerPartKwh"),  optNum(j, "savedPct"),        optNum(j, "origBatchKwh"),
          optNum(j, "optBatchKwh"),   optNum(j, "savedBatchKwh")};
}

BreakEvenFigures breakEvenFiguresFromJson(const Json& j) {
  return {text(j, "case"),         optNum(j, "origTotalCostPerPart"), optNum(j, "optTotalCostPerPart"),
          optNum(j, "savedPerPart"), num(j, "hourlyRate"),            text(j, "message")};
}

BatchFigures batchFiguresFromJson(const Json& j) {
  BatchFigures b;
  b.quantity = num(j, "quantity");
  b.origBatchTimeMins = num(j, "origBatchTimeMins");
  b.optBatchTimeMins = num(j, "optBatchTimeMins");
  b.batchTimeSavedMins = num(j, "batchTimeSavedMins");
  b.origBatchCost = optNum(j, "origBatchCost");
  b.optBatchCost = optNum(j, "optBatchCost");
  b.batchCostSaved = optNum(j, "batchCostSaved");
  b.toolRows = list(j, "toolRows", [](const Json& e) {
    return BatchRowFigures{text(e, "toolCode"), optNum(e, "origInsertsNeeded"), optNum(e, "optInsertsNeeded"),
                           optNum(e, "origBatchCost"), optNum(e, "optBatchCost")};
  });
  return b;
}

ProgramSummaryFigures programSummaryFiguresFromJson(const Json& j) {
  ProgramSummaryFigures s;
  s.programName = text(j, "programName");
  s.toolRows = list(j, "toolRows", [](const Json& e) {
    // The cost sits in a nested "cost" object, while the time is read from the row itself.
    return ProgramToolFigures{text(e, "toolCode"), optNum(e, "estTimeMinutes"), optNum(field(e, "cost"), "costPerPart")};
  });
  s.totalTimeMins = num(j, "totalTimeMins");
  s.totalCostPerPart = optNum(j, "totalCostPerPart");
  return s;
}

ProgramBatchFigures programBatchFiguresFromJson(const Json& j) {
  ProgramBatchFigures b;
  b.quantity = num(j, "quantity");
  b.batchTimeMins = num(j, "batchTimeMins");
  b.batchCost = optNum(j, "batchCost");
  b.toolRows = list(j, "toolRows", [](const Json& e) {
    return ProgramBatchRowFigures{text(e, "toolCode"), optNum(e, "insertsNeeded"), optNum(e, "batchCost")};
  });
  return b;
}

}  // namespace velquor::reports
