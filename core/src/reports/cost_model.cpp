// The cost and time model: cost per part, comparison, change sentences,
// breakdown, energy, break-even and batch figures.
#include "velquor/reports/cost_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <limits>

#include "velquor/base/jsnum.h"

namespace velquor::reports {

using base::jsNumberToString;
using base::jsToFixed;

namespace {

// Compares an original and an optimized program tool by tool and derives costs, change sentences,
// energy, break-even and batch figures. compareTools builds the tool differences that
// buildChangeLog and compareBatch read, while programCostSummary and programBatch do similar sums
// for a single program. Unknown figures travel as empty optionals: KnownSum skips them, whereas
// minus and times return none if either operand is missing. Program times come from the channel 1
// statistics, not from adding up the tool estimates.
std::optional<double> finite(double v) { return setupsheet::finiteFigure(v); }
std::optional<double> usable(const std::optional<double>& v) { return setupsheet::usableCostInput(v); }

// Sum of the known members, or none when no member is known.
struct KnownSum {
  std::optional<double> sum;
  void add(const std::optional<double>& v) {
    // The sum starts at the first known member: none, 2 and 3 give 5, while none by itself stays
    // none and does not become 0.
    if (v) sum = sum.value_or(0) + *v;
  }
  std::optional<double> value() const { return sum ? finite(*sum) : std::nullopt; }
};

// Rounds up, but a quotient above a whole number by less than 1e-9 of its
// value is that number (0.1 * 3 / 0.3 is one edge, not two).
double ceilCount(double q) {
  const double whole = std::floor(q);
  // Below 1 the whole part is 0 and so is the tolerance, which means that even a tiny positive
  // quotient rounds up to 1.
  if (q > whole && q - whole < 1e-9 * std::fabs(whole)) return whole;
  return std::ceil(q);
}

// Change from a to b in percent of the size of a: 200 to 150 gives -25. Dividing by the absolute
// value keeps an increase positive for a negative a, and a base near zero gives no percentage.
std::optional<double> rel(double a, double b) {
  if (std::fabs(a) < 1e-9) return std::nullopt;
  return finite((b - a) / std::fabs(a) * 100);
}

// Only the plus sign is added here, as a negative number brings its own. The sign is chosen before
// rounding, so 0.3 reads "+0%".
std::string percentText(double v) { return (v > 0 ? "+" : "") + jsToFixed(v, 0) + "%"; }

std::optional<double> minus(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  return finite(*a - *b);
}

std::optional<double> times(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  return finite(*a * *b);
}

}  // namespace

std::string_view breakEvenCaseName(BreakEvenCase c) {
  switch (c) {
    case BreakEvenCase::NoData: return "no-data";
    case BreakEvenCase::SameCost: return "same-cost";
    case BreakEvenCase::CheaperImmediately: return "cheaper-immediately";
    case BreakEvenCase::NeverBreaksEven: return "never-breaks-even";
  }
  return "no-data";
}

// Presence is tested first, because compareTools sets hasParamChange only for tools found in both
// programs. That flag covers the speed and feed ranges, not the insert or the description.
std::string diffStatus(const ToolDiff& d) {
  if (!d.inOriginal) return "Added";
  if (!d.inOptimized) return "Removed";
  return d.hasParamChange ? "Changed" : "Same";
}

std::optional<double> origTime(const ToolDiff& d) {
  return d.original ? d.original->estTimeMinutes : std::nullopt;
}
std::optional<double> optTime(const ToolDiff& d) {
  return d.optimized ? d.optimized->estTimeMinutes : std::nullopt;
}
std::optional<double> origCostPerPart(const ToolDiff& d) {
  return d.origCost ? d.origCost->costPerPart : std::nullopt;
}
std::optional<double> optCostPerPart(const ToolDiff& d) {
  return d.optCost ? d.optCost->costPerPart : std::nullopt;
}

bool sameRange(const std::optional<ValueRange>& a, const std::optional<ValueRange>& b) {
  // Two unknown ranges are equal, and a known one differs from an unknown one. Known bounds are
  // compared exactly, without a tolerance.
  if (!a || !b) return !a && !b;
  return a->min == b->min && a->max == b->max;
}

ToolComparison compareTools(const SetupSheetData& original, const SetupSheetData& optimized,
                            const CostOverrideMap& costsOriginal, const CostOverrideMap& costsOptimized) {
  std::map<std::string, const ToolEntry*> orig;
  std::map<std::string, const ToolEntry*> opt;
  // emplace keeps the first entry for a code, so a tool listed twice in a sheet is compared by its
  // first entry. The maps hold pointers into the sheets, which must stay unchanged during the
  // call.
  for (const auto& t : original.ch1Tools) orig.emplace(t.toolCode, &t);
  for (const auto& t : optimized.ch1Tools) opt.emplace(t.toolCode, &t);

  // std::map orders by character codes, so each group comes out sorted.
  std::vector<std::string> codes;
  // The groups follow each other as shared, added, removed. T01 and T03 against T02 and T03 give
  // the order T03, T02, T01.
  for (const auto& [code, _] : orig)
    if (opt.count(code)) codes.push_back(code);
  for (const auto& [code, _] : opt)
    if (!orig.count(code)) codes.push_back(code);
  for (const auto& [code, _] : orig)
    if (!opt.count(code)) codes.push_back(code);

  ToolComparison c;
  KnownSum origSum;
  KnownSum optSum;
  for (const auto& code : codes) {
    ToolDiff d;
    d.toolCode = code;
    const auto o = orig.find(code);
    const auto p = opt.find(code);
    d.inOriginal = o != orig.end();
    d.inOptimized = p != opt.end();
    if (d.inOriginal) {
      d.original = *o->second;
      // Each side is priced with its own override map, so the same tool can have different cost
      // inputs in the two programs.
      d.origCost = toolCostPerPart(code, costsOriginal, *o->second);
      origSum.add(d.origCost->costPerPart);
    }
    if (d.inOptimized) {
      d.optimized = *p->second;
      d.optCost = toolCostPerPart(code, costsOptimized, *p->second);
      optSum.add(d.optCost->costPerPart);
    }
    if (d.original && d.optimized) {
      // The changes for a tool are optimized minus original, so going from 3 to 2 minutes gives
      // -1. The totals below count savings the other way round.
      d.timeChangedMin = minus(d.optimized->estTimeMinutes, d.original->estTimeMinutes);
      d.costChangedPerPart = minus(d.optCost->costPerPart, d.origCost->costPerPart);
      d.hasParamChange = !sameRange(d.original->speedG96, d.optimized->speedG96) ||
                         !sameRange(d.original->speedG97, d.optimized->speedG97) ||
                         !sameRange(d.original->feedG98, d.optimized->feedG98) ||
                         !sameRange(d.original->feedG99, d.optimized->feedG99);
    }
    c.toolDiffs.push_back(std::move(d));
  }
  c.origTotalTimeMins = original.stats.ch1.timeTotal;
  c.optTotalTimeMins = optimized.stats.ch1.timeTotal;
  c.timeSavedMins = c.origTotalTimeMins - c.optTotalTimeMins;
  // 10 against 8 minutes saves 2, or 20 percent. With an original time of zero the percentage
  // stays unset, as there is nothing to divide by.
  if (c.origTotalTimeMins > 0) c.timeSavedPct = finite(c.timeSavedMins / c.origTotalTimeMins * 100);
  c.origTotalCostPerPart = origSum.value();
  c.optTotalCostPerPart = optSum.value();
  // Each total covers the tools whose cost is known on that side. The saving exists only when both
  // totals do.
  c.costSavedPerPart = minus(c.origTotalCostPerPart, c.optTotalCostPerPart);
  if (c.origTotalCostPerPart && *c.origTotalCostPerPart > 0 && c.costSavedPerPart)
    c.costSavedPct = finite(*c.costSavedPerPart / *c.origTotalCostPerPart * 100);
  return c;
}

std::string formatRange(const std::optional<ValueRange>& r) {
  if (!r) return "—";
  // A range with equal bounds is written as one number, "120" and not "120–120".
  if (r->min == r->max) return jsNumberToString(r->min);
  return jsNumberToString(r->min) + "–" + jsNumberToString(r->max);
}

RangeChange describeChange(double origMin, double origMax, double optMin, double optMax) {
  RangeChange out;
  // The direction follows the midpoints of the two ranges: 100–200 to 120–200 moves the midpoint
  // from 150 to 160 and counts as increased, although the upper bound stays.
  const double mo = (origMin + origMax) / 2;
  const double mp = (optMin + optMax) / 2;
  const double d = mp - mo;
  out.dir = d > 1e-9 ? "increased" : d < -1e-9 ? "reduced" : "unchanged";
  const auto avg = rel(mo, mp);
  // No text results when the original midpoint is too close to zero for a percentage.
  const auto avgText = [&] { return avg ? " (" + percentText(*avg) + ")" : std::string(); };
  if (origMin != origMax || optMin != optMax) {
    const auto lo = rel(origMin, optMin);
    const auto hi = rel(origMax, optMax);
    // Separate figures appear only when the bounds moved by clearly different percentages. 100–200
    // to 120–200 gives "min +20%, max 0%", while 100–200 to 110–220 has +10% at both ends and
    // shows a single figure.
    if (lo && hi && std::fabs(*lo - *hi) > 0.5) {
      out.pct = " (min " + percentText(*lo) + ", max " + percentText(*hi) + ")";
    } else {
      out.pct = avgText();
    }
  } else {
    out.pct = avgText();
  }
  return out;
}

namespace {

struct RangeWords {
  const char* name;     // "cutting speed (G96)"
  const char* letter;   // "Vc"
  const char* unit;     // "m/min"
};

void rangeLine(std::vector<std::string>& lines, const RangeWords& w, const std::optional<ValueRange>& a,
               const std::optional<ValueRange>& b) {
  // Past this test at most one of the two ranges is missing, so the last branch can count on b
  // being set.
  if (sameRange(a, b)) return;
  const std::string name = w.name;
  const std::string letter = w.letter;
  const std::string unit = w.unit;
  if (a && b) {
    const RangeChange ch = describeChange(a->min, a->max, b->min, b->max);
    // A drop from 200 to 150 reads "cutting speed (G96) reduced from Vc200 to Vc150 m/min (-25%)".
    lines.push_back(name + " " + ch.dir + " from " + letter + formatRange(a) + " to " + letter + formatRange(b) + " " +
                    unit + ch.pct);
  } else if (a) {
    lines.push_back(name + " removed (was " + letter + formatRange(a) + " " + unit + ")");
  } else {
    lines.push_back(name + " added: " + letter + formatRange(b) + " " + unit);
  }
}

}  // namespace

std::vector<ChangeLogEntry> buildChangeLog(const std::vector<ToolDiff>& diffs) {
  std::vector<ChangeLogEntry> out;
  out.reserve(diffs.size());
  for (const auto& d : diffs) {
    ChangeLogEntry e;
    e.toolCode = d.toolCode;
    // Stays true unless no line has been written by the end, so each entry leaves the loop with at
    // least one line.
    e.hasChanges = true;
    // The flag and the optional are both tested, so the dereferences in the last branch hold even
    // for differences that were not built by compareTools.
    if (!d.inOriginal || !d.original) {
      e.lines.push_back("tool added in optimized program");
    } else if (!d.inOptimized || !d.optimized) {
      e.lines.push_back("tool removed in optimized program");
    } else {
      const ToolEntry& a = *d.original;
      const ToolEntry& b = *d.optimized;
      rangeLine(e.lines, {"cutting speed (G96)", "Vc", "m/min"}, a.speedG96, b.speedG96);
      rangeLine(e.lines, {"spindle speed (G97)", "S", "RPM"}, a.speedG97, b.speedG97);
      rangeLine(e.lines, {"feed rate (G98)", "F", "mm/min"}, a.feedG98, b.feedG98);
      rangeLine(e.lines, {"feed rate (G99)", "F", "mm/rev"}, a.feedG99, b.feedG99);
      if (a.insertPlate != b.insertPlate) {
        if (!a.insertPlate.empty() && !b.insertPlate.empty()) {
          e.lines.push_back("insert changed from " + a.insertPlate + " to " + b.insertPlate);
        } else if (!b.insertPlate.empty()) {
          e.lines.push_back("insert designation added: " + b.insertPlate);
        } else {
          e.lines.push_back("insert designation removed (was " + a.insertPlate + ")");
        }
      }
      // A new description is reported only when both texts exist and the insert is the same, so an
      // insert change does not bring a second line with it.
      if (a.description != b.description && !a.description.empty() && !b.description.empty() &&
          a.insertPlate == b.insertPlate) {
        e.lines.push_back("tool description changed: \"" + a.description + "\" → \"" + b.description + "\"");
      }
      if (e.lines.empty()) {
        e.lines.push_back("no changes");
        e.hasChanges = false;
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

TimeBreakdown timeBreakdown(double cutting, double rapid, double toolChange, double dwell, double total) {
  const double rest = total - cutting - rapid - toolChange - dwell;
  // Time that the parts do not explain is added to dwell: a total of 10 with 6 cutting, 1 rapid, 1
  // tool change and 0.5 dwell leaves 1.5, so dwell becomes 2. If the parts exceed the total, the
  // negative rest is dropped.
  return {cutting, rapid, toolChange, dwell + (rest > 0 ? rest : 0), total};
}

EnergyEstimate energyEstimate(double powerKw, double origMinutes, double optMinutes, double quantity) {
  EnergyEstimate e;
  e.powerKw = powerKw;
  // Minutes become hours before the power is applied: 30 minutes at 8 kW are 4 kWh.
  e.origPerPartKwh = origMinutes / 60 * powerKw;
  e.optPerPartKwh = optMinutes / 60 * powerKw;
  e.savedPerPartKwh = e.origPerPartKwh - e.optPerPartKwh;
  if (e.origPerPartKwh > 0) e.savedPct = finite(e.savedPerPartKwh / e.origPerPartKwh * 100);
  // A quantity that is zero, negative or NaN leaves the batch figures at their defaults.
  if (quantity > 0) {
    e.origBatchKwh = e.origPerPartKwh * quantity;
    e.optBatchKwh = e.optPerPartKwh * quantity;
    e.savedBatchKwh = e.savedPerPartKwh * quantity;
  }
  return e;
}

BreakEven breakEven(double origMinutes, double optMinutes, double hourlyRate, std::optional<double> origTooling,
                    std::optional<double> optTooling) {
  BreakEven b;
  b.hourlyRate = hourlyRate > 0 ? hourlyRate : 0;  // also for NaN
  // NaN stands in for a missing tooling cost, so the one test below covers missing and non-finite
  // inputs. Tooling counts only if both sides have it; a cost known on one side alone is left out
  // of both totals to keep them comparable.
  const double toolO = origTooling.value_or(std::numeric_limits<double>::quiet_NaN());
  const double toolP = optTooling.value_or(std::numeric_limits<double>::quiet_NaN());
  b.hasToolingData = std::isfinite(toolO) && std::isfinite(toolP);
  const std::string noData = "Enter a machine hourly rate or tooling costs to compute break-even.";
  if (b.hourlyRate == 0 && !b.hasToolingData) {
    b.message = noData;
    return b;
  }
  // 6 minutes at an hourly rate of 60 cost 6; with tooling of 0.5 the part costs 6.5.
  const double o = origMinutes / 60 * b.hourlyRate + (b.hasToolingData ? toolO : 0);
  const double p = optMinutes / 60 * b.hourlyRate + (b.hasToolingData ? toolP : 0);
  const double saved = o - p;
  if (!std::isfinite(o) || !std::isfinite(p) || !std::isfinite(saved)) {
    // Totals too large to compare are unknown.
    b.message = noData;
    return b;
  }
  b.origTotalCostPerPart = o;
  b.optTotalCostPerPart = p;
  b.savedPerPart = saved;
  // Near equality is tested before the sign, so a rounding difference is not announced as a saving
  // or a loss.
  if (std::fabs(saved) < 1e-9) {
    b.breakEvenCase = BreakEvenCase::SameCost;
    b.message = "Both variants cost " + jsToFixed(o, 4) + " €/part — same total cost per part.";
  } else if (saved > 0) {
    b.breakEvenCase = BreakEvenCase::CheaperImmediately;
    const auto pct = finite(saved / o * 100);
    b.message = "Optimized is cheaper from part 1 — saves " + jsToFixed(saved, 4) + " €/part (" +
                (pct ? jsToFixed(*pct, 1) + "%" : std::string("—")) + ").";
  } else {
    b.breakEvenCase = BreakEvenCase::NeverBreaksEven;
    b.message = "Optimized costs " + jsToFixed(std::fabs(saved), 4) + " €/part more — does not break even.";
  }
  // Added after any of the three outcomes above; the branches without data have already returned.
  if (!b.hasToolingData) b.message += " (Tooling cost not entered — comparing machine time only.)";
  return b;
}

std::optional<double> insertsNeeded(const std::optional<ToolCost>& cost, std::optional<double> est, double quantity) {
  if (!cost || !(quantity > 0)) return std::nullopt;
  const auto edges = usable(cost->numEdges);
  const auto life = usable(cost->toolLifePerEdge);
  // Edges and tool life are divisors below, so zero is turned away along with unknown values.
  if (!edges || *edges == 0 || !life || *life == 0) return std::nullopt;
  double used = 0;
  if (cost->toolLifeUnit == ToolLifeUnit::Parts) {
    // Here the tool life counts parts, so no time estimate is needed: 250 parts at 100 per edge
    // use 3 edges.
    used = ceilCount(quantity / *life);
  } else {
    if (!est) return std::nullopt;
    // Here the life is in minutes of the tool's estimated time: 0.5 minutes for 250 parts at 15
    // minutes per edge is 8.33, so 9 edges.
    used = ceilCount(*est * quantity / *life);
  }
  // Whole edges are counted first and whole inserts after that: 9 edges at 4 per insert need 3
  // inserts.
  return finite(ceilCount(used / *edges));
}

namespace {

std::optional<double> batchCost(const std::optional<double>& inserts, const std::optional<ToolCost>& cost) {
  if (!cost) return std::nullopt;
  // Full inserts are charged even if edges remain unused, so this can exceed the cost per part
  // times the quantity.
  return times(inserts, usable(cost->costPerInsert));
}

}  // namespace

std::optional<BatchComparison> compareBatch(const ToolComparison& c, double quantity) {
  // Written as a negation so that NaN is turned away together with zero and negative quantities.
  if (!(quantity > 0)) return std::nullopt;
  BatchComparison b;
  b.quantity = quantity;
  b.origBatchTimeMins = c.origTotalTimeMins * quantity;
  b.optBatchTimeMins = c.optTotalTimeMins * quantity;
  b.batchTimeSavedMins = b.origBatchTimeMins - b.optBatchTimeMins;
  KnownSum o;
  KnownSum p;
  for (const auto& d : c.toolDiffs) {
    BatchToolRow r;
    r.toolCode = d.toolCode;
    const auto oEst = d.original ? d.original->estTimeMinutes : std::nullopt;
    const auto pEst = d.optimized ? d.optimized->estTimeMinutes : std::nullopt;
    r.origInsertsNeeded = insertsNeeded(d.origCost, oEst, quantity);
    r.optInsertsNeeded = insertsNeeded(d.optCost, pEst, quantity);
    r.origBatchCost = batchCost(r.origInsertsNeeded, d.origCost);
    r.optBatchCost = batchCost(r.optInsertsNeeded, d.optCost);
    // A tool whose batch cost is unknown keeps its row but adds nothing to the total.
    o.add(r.origBatchCost);
    p.add(r.optBatchCost);
    b.toolRows.push_back(std::move(r));
  }
  b.origBatchCost = o.value();
  b.optBatchCost = p.value();
  b.batchCostSaved = minus(b.origBatchCost, b.optBatchCost);
  return b;
}

ProgramCostSummary programCostSummary(const SetupSheetData& data, const CostOverrideMap& costs) {
  ProgramCostSummary s;
  s.programName = data.programName;
  KnownSum sum;
  // Rows keep the order of the sheet, and a code listed twice gets two rows, unlike in
  // compareTools.
  for (const auto& t : data.ch1Tools) {
    ProgramToolCostRow r{t.toolCode, t.estTimeMinutes, toolCostPerPart(t.toolCode, costs, t)};
    sum.add(r.cost.costPerPart);
    s.toolRows.push_back(std::move(r));
  }
  s.totalTimeMins = data.stats.ch1.timeTotal;
  s.totalCostPerPart = sum.value();
  return s;
}

std::optional<ProgramBatch> programBatch(const ProgramCostSummary& s, double quantity) {
  if (!(quantity > 0)) return std::nullopt;
  ProgramBatch b;
  b.quantity = quantity;
  b.batchTimeMins = s.totalTimeMins * quantity;
  KnownSum sum;
  for (const auto& row : s.toolRows) {
    ProgramBatchRow r;
    r.toolCode = row.toolCode;
    // The rows already carry the cost inputs and the time estimate, so the batch is worked out
    // from the summary alone, without the setup sheet or the overrides.
    r.insertsNeeded = insertsNeeded(row.cost, row.estTimeMinutes, quantity);
    r.batchCost = batchCost(r.insertsNeeded, row.cost);
    sum.add(r.batchCost);
    b.toolRows.push_back(std::move(r));
  }
  b.batchCost = sum.value();
  return b;
}

}  // namespace velquor::reports
