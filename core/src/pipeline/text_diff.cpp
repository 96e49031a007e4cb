// Where two texts differ, found by comparing bytes.
#include "pipeline/text_diff.h"

#include <algorithm>

#include "velquor/base/lines.h"

namespace velquor::pipeline {

using base::commonPrefix;
using base::commonSuffix;
using base::countLineFeeds;

ChangedLines changedLines(std::string_view a, std::string_view b) {
  ChangedLines d;
  const std::size_t m = commonPrefix(a, b);
  const std::size_t nl = m == 0 ? std::string_view::npos : a.rfind('\n', m - 1);
  d.from = nl == std::string_view::npos ? 0 : nl + 1;
  d.first = countLineFeeds(a.substr(0, d.from));
  const std::size_t k = commonSuffix(a, b, std::min(a.size(), b.size()) - d.from);
  const std::size_t idx = a.find('\n', a.size() - k);  // the first line break inside the equal tail
  if (idx == std::string_view::npos) {
    d.aTo = a.size();
    d.bTo = b.size();
  } else {
    d.same = countLineFeeds(a.substr(idx));
    d.aTo = idx;
    d.bTo = idx + b.size() - a.size();
  }
  return d;
}

// Equal texts, compared eight bytes at a time.
bool sameText(std::string_view a, std::string_view b) { return a.size() == b.size() && commonPrefix(a, b) == a.size(); }

const SharedText& emptyText() {
  static const SharedText empty = std::make_shared<const std::string>();
  return empty;
}
bool sameText(const SharedText& a, const SharedText& b) { return a == b || sameText(*a, *b); }

bool hasHash(std::string_view s) { return s.find('#') != std::string_view::npos; }

}  // namespace velquor::pipeline
