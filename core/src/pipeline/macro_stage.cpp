// Macro texts: each channel's value map and its text with the values
// substituted, the changed lines only when the values stayed.
#include "pipeline/stages.h"

#include <utility>

namespace velquor::pipeline {
namespace {

using velquor::macro::MacroScope;
using velquor::macro::MacroValueMap;
using velquor::macro::applyMacroConditionals;
using velquor::macro::substituteMacroVars;

// The substitution of `text` given the substitution `oldSub` of `oldText`
// under the same values: only the changed lines are substituted again, since
// each line's substitution depends on that line alone.
std::string resubstitute(const std::string& oldText, const std::string& oldSub, const std::string& text,
                         const MacroValueMap& values, const ChangedLines& d) {
  const std::string_view sub = oldSub;
  // The same lines in the old substitution: the first `first` lines and the
  // last `same`.
  std::size_t head = 0;
  for (std::size_t k = 0; k < d.first; ++k) {
    const std::size_t nl = sub.find('\n', head);
    if (nl == std::string_view::npos) return substituteMacroVars(text, values);
    head = nl + 1;
  }
  std::size_t tail = sub.size();  // the line break before the last `same` lines
  for (std::size_t k = 0; k < d.same; ++k) {
    const std::size_t nl = tail == 0 ? std::string_view::npos : sub.rfind('\n', tail - 1);
    if (nl == std::string_view::npos || nl + 1 < head) return substituteMacroVars(text, values);
    tail = nl;
  }
  std::string out;
  out.reserve(oldSub.size() + text.size() - std::min(text.size(), oldText.size()) + 64);
  out.append(sub.substr(0, head));
  out += substituteMacroVars(std::string_view(text).substr(d.from, d.bTo - d.from), values);
  if (d.same > 0) out.append(sub.substr(tail));
  return out;
}

MacroValueMap mapBaseOf(const MacroValueMap& own, const MacroValueMap* other, const MacroValueMap& user) {
  MacroValueMap base = own;
  if (other) {
    for (const auto& [n, v] : *other) base.emplace(n, v);
  }
  for (const auto& [n, v] : user) base[n] = v;
  return base;
}

}  // namespace

void MacroStage::end() {
  substituting = false;
  channel_ = 0;
  pass_ = Pass{};
}

bool MacroStage::step(std::size_t& budget) {
  if (!substituting) {
    if (!stepMap(budget)) return false;
    substituting = true;
    channel_ = 0;
  }
  return stepSubstitution(budget);
}

bool MacroStage::stepMap(std::size_t& budget) {
  PipelineJob& j = *job_;
  const bool global = j.in.macroScope == MacroScope::Global;
  // The conditionals read only lines with a '#': a map made from the text
  // before a change without one still stands.
  auto mapStale = [](Cache& cc, const TextStage::Cache& tc, const MacroValueMap& base) {
    if (!cc.mapPrimed || base != cc.mapBase) return true;
    if (cc.mapTextVersion != tc.textVersion && tc.hashFreeFrom != 0 && cc.mapTextVersion == tc.hashFreeFrom)
      cc.mapTextVersion = tc.textVersion;
    return cc.mapTextVersion != tc.textVersion;
  };
  auto next = [&] {
    pass_ = Pass{};
    ++channel_;
  };
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Cache& cc = ch_[c];
    const TextStage::Cache& tc = texts_.channel(c);
    Pass& p = pass_;
    // Value maps by scope: in "global" scope K2 shares K1's map.
    if (c == 1 && global) {
      cc.map = ch_[0].map;
      cc.mapPrimed = false;  // its own base is not what the map came from
      next();
      continue;
    }
    if (!p.planned) {
      p.planned = true;
      p.base = c == 0 ? mapBaseOf(tc.extract.assignments, global ? &texts_.channel(1).extract.assignments : nullptr,
                                  j.in.userValuesK1)
                      : mapBaseOf(tc.extract.assignments, nullptr, j.in.userValuesK2);
      p.stale = mapStale(cc, tc, p.base);
      p.map = p.base;
    }
    if (p.stale) {
      // The conditionals apply in program order, carried from run to run.
      if (!scanLines(p.runs, budget, *tc.text, budget::kScannedLinesPerUnit,
                     [&](std::string_view lines, std::size_t) { p.map = applyMacroConditionals(lines, p.map); }))
        continue;
      cc.mapPrimed = true;
      cc.mapTextVersion = tc.textVersion;
      cc.map = std::move(p.map);
      cc.mapBase = std::move(p.base);
    }
    next();
  }
  return channel_ == 2;
}

bool MacroStage::stepSubstitution(std::size_t& budget) {
  auto next = [&] {
    pass_ = Pass{};
    ++channel_;
  };
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Cache& cc = ch_[c];
    const TextStage::Cache& tc = texts_.channel(c);
    Pass& p = pass_;
    const bool textStale = cc.subTextVersion != tc.textVersion;
    if (cc.subPrimed && !textStale && cc.map == cc.subMap) {
      next();
      continue;
    }
    if (!p.planned) {
      p.planned = true;
      p.whole = true;
      chargeBytes(budget, tc.text->size());
      if (cc.map.empty()) {
        p.same = true;  // nothing to substitute
        p.whole = false;
      } else if (cc.subPrimed && cc.map == cc.subMap && textStale) {
        // Each line's substitution depends on that line alone: under the
        // same values only the changed lines are substituted again. The
        // change is known when the substitution is of the text just before.
        const ChangedLines d =
            cc.subTextVersion + 1 == tc.textVersion ? tc.lastChange : changedLines(*cc.subText, *tc.text);
        if (d.bTo - d.from <= kLargeChangeBytes) {
          p.out = resubstitute(*cc.subText, *cc.substituted, *tc.text, cc.map, d);
          p.whole = false;
        }
      }
      if (p.whole) p.out.reserve(tc.text->size() + tc.text->size() / 8);
    }
    if (p.whole &&
        !scanLines(p.runs, budget, *tc.text, budget::kSubstitutedLinesPerUnit, [&](std::string_view lines, std::size_t first) {
          if (first > 0) p.out.push_back('\n');
          p.out += substituteMacroVars(lines, cc.map);
        }))
      continue;
    cc.substituted = p.same ? tc.text : std::make_shared<const std::string>(std::move(p.out));
    cc.subPrimed = true;
    cc.subTextVersion = tc.textVersion;
    cc.subText = tc.text;
    cc.subMap = cc.map;
    next();
  }
  return channel_ == 2;
}

}  // namespace velquor::pipeline
