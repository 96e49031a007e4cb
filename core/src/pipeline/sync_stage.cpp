// Sync points: the sync statements (Siemens) or wait M codes of both
// interpreter texts, scanned again only where a text changed, and paired.
#include "pipeline/stages.h"

#include <utility>

namespace velquor::pipeline {

using base::countLineFeeds;
using interpreter::supportsTwoChannels;

using velquor::sync::SyncConfig;
using velquor::sync::SyncRef;
using velquor::sync::SyncStatement;
using velquor::sync::findSyncMCodes;
using velquor::sync::pairSiemensStatements;
using velquor::sync::pairSyncCodes;
using velquor::sync::parseSyncStatements;

bool SyncStage::Cache::stale(const SharedText& t, const SyncConfig& c) const {
  const bool siem = c.dialect == "siemens";
  return !(primed && sameText(t, text) && siem == siemens && (siem || (lo == c.rangeMin && hi == c.rangeMax)));
}

// Whether a stale scan of `t` is brought up to date by reading only its
// changed lines again (M codes under the same range, a change of modest
// size); otherwise the whole text is scanned and `replace` takes the scan.
bool SyncStage::Cache::rescans(const SharedText& t, const SyncConfig& c, ChangedLines& d) const {
  if (c.dialect == "siemens" || !primed || siemens || lo != c.rangeMin || hi != c.rangeMax) return false;
  d = changedLines(*text, *t);
  return d.aTo - d.from <= kLargeChangeBytes && d.bTo - d.from <= kLargeChangeBytes;
}

// `d` is where `t` differs from the text of the scan.
void SyncStage::Cache::update(const SharedText& t, const SyncConfig& c, const ChangedLines& d) {
  const SharedText old = std::exchange(text, t);
  rescanChangedLines(*old, c, d);
}

void SyncStage::Cache::replace(const SharedText& t, const SyncConfig& c, std::vector<SyncStatement> st,
                               std::vector<SyncRef> cs) {
  primed = true;
  text = t;
  siemens = c.dialect == "siemens";
  lo = c.rangeMin;
  hi = c.rangeMax;
  statements = std::move(st);
  codes = std::move(cs);
}

// Each line's M code depends on that line alone: only the changed lines
// are read again, the codes after them move with their lines.
void SyncStage::Cache::rescanChangedLines(const std::string& oldText, const SyncConfig& c, const ChangedLines& d) {
  const std::string_view b = *text;
  const int lo = static_cast<int>(d.first);
  const int oldEnd = static_cast<int>(d.first + countLineFeeds(std::string_view(oldText).substr(d.from, d.aTo - d.from)) + 1);
  const int newEnd = static_cast<int>(d.first + countLineFeeds(b.substr(d.from, d.bTo - d.from)) + 1);
  std::vector<SyncRef> out;
  for (const SyncRef& r : codes) {
    if (r.lineNumber <= lo) out.push_back(r);
  }
  for (SyncRef r : findSyncMCodes(b.substr(d.from, d.bTo - d.from), c)) {
    r.lineNumber += lo;
    out.push_back(r);
  }
  for (SyncRef r : codes) {
    if (r.lineNumber > oldEnd) {
      r.lineNumber += newEnd - oldEnd;
      out.push_back(r);
    }
  }
  codes = std::move(out);
}

void SyncStage::end() {
  channel_ = 0;
  pass_ = Pass{};
  syncPoints_.clear();
}

bool SyncStage::step(std::size_t& budget) {
  PipelineJob& j = *job_;
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Pass& p = pass_;
    // Sync points from the interpreter texts (not the substituted ones).
    if (j.twoChannel && !j.in.optimizeMode && supportsTwoChannels(j.eff.cncDialect)) {
      const SyncConfig sc{j.eff.cncDialect, static_cast<double>(j.eff.syncRange.min),
                          static_cast<double>(j.eff.syncRange.max)};
      Cache& sy = ch_[c];
      const SharedText& shared = j.texts[c];
      const std::string& text = *shared;
      if (!p.planned) {
        p.planned = true;
        p.stale = sy.stale(shared, sc);
        if (p.stale) p.full = !sy.rescans(shared, sc, p.change);
        chargeBytes(budget, text.size());
      }
      if (p.stale && p.full) {
        const bool siem = sc.dialect == "siemens";
        if (!scanLines(p.runs, budget, text, budget::kScannedLinesPerUnit, [&](std::string_view lines, std::size_t first) {
              const int shift = static_cast<int>(first);
              if (siem) {
                for (SyncStatement st : parseSyncStatements(lines)) {
                  st.lineNumber += shift;
                  p.statements.push_back(std::move(st));
                }
              } else {
                for (SyncRef r : findSyncMCodes(lines, sc)) {
                  r.lineNumber += shift;
                  p.codes.push_back(r);
                }
              }
            }))
          continue;
        sy.replace(shared, sc, std::move(p.statements), std::move(p.codes));
      } else if (p.stale) {
        sy.update(shared, sc, p.change);  // its changed lines only
      }
      if (c == 1) {
        syncPoints_ = j.siemens ? pairSiemensStatements(ch_[0].statements, ch_[1].statements)
                                : pairSyncCodes(ch_[0].codes, ch_[1].codes);
      }
    } else {
      syncPoints_.clear();
    }
    pass_ = Pass{};
    ++channel_;
  }
  return channel_ == 2;
}

}  // namespace velquor::pipeline
