// Text changes: each channel's new text against the one held, its macro
// extraction and the R parameters of the panel.
#include "pipeline/stages.h"

#include <utility>

#include "velquor/interpreter/dialect.h"

namespace velquor::pipeline {

using interpreter::parseRParameters;

void TextStage::end() {
  channel_ = 0;
  pass_ = Pass{};
}

bool TextStage::step(std::size_t& budget) {
  PipelineJob& j = *job_;
  while (budget > 0 && channel_ < 2) {
    const int c = channel_;
    Cache& cc = ch_[c];
    Pass& p = pass_;
    // Macro extraction and the R parameters of the panel, per text.
    const SharedText& shared = j.texts[c];
    const std::string& text = *shared;
    if (!p.planned) {
      p.planned = true;
      p.changed = !cc.primed || !sameText(cc.text, shared);
      p.rStale = p.changed || cc.rSiemens != j.siemens;
      if (p.changed && cc.primed) {
        // Lines without a '#' give the extraction nothing.
        p.change = changedLines(*cc.text, text);
        p.hashFree = !hasHash(std::string_view(*cc.text).substr(p.change.from, p.change.aTo - p.change.from)) &&
                     !hasHash(std::string_view(text).substr(p.change.from, p.change.bTo - p.change.from));
      }
      p.extract = p.changed && !p.hashFree;
      p.readR = p.rStale && j.siemens;
      chargeBytes(budget, text.size());
    }
    if ((p.extract || p.readR) &&
        !scanLines(p.runs, budget, text, budget::kScannedLinesPerUnit, [&](std::string_view lines, std::size_t) {
          if (p.extract) p.extractor.add(lines);
          // A later line wins.
          if (p.readR)
            for (const auto& [n, v] : parseRParameters(lines)) p.r[n] = v;
        }))
      continue;
    if (p.changed) {
      if (cc.primed) cc.lastChange = p.change;
      cc.text = shared;
      ++cc.textVersion;
      cc.hashFreeFrom = p.hashFree ? cc.textVersion - 1 : 0;
      if (p.extract) cc.extract = p.extractor.finish();
      cc.primed = true;
    } else {
      // The held text stands for the same one: later comparisons with
      // it end at once.
      j.texts[c] = cc.text;
    }
    if (p.rStale) {
      cc.rSiemens = j.siemens;
      cc.rParameters = std::move(p.r);
    }
    pass_ = Pass{};
    ++channel_;
  }
  return channel_ == 2;
}

}  // namespace velquor::pipeline
