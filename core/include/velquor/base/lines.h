// Program texts split at LF (the editors and files hold LF line ends).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/scan.h"

namespace velquor::base {

// The lines of `text`; n line feeds give n + 1 lines (an empty text is one
// empty line), so line i is the editor's line i + 1.
std::vector<std::string_view> splitLines(std::string_view text);

// `text` with CR LF and a lone CR made LF, as the editor reads a file's line
// ends; `text` itself when it has no CR, else a view of `buffer`.
std::string_view editorLineEnds(std::string_view text, std::string& buffer);

// Line feeds in `text`.
std::size_t countLineFeeds(std::string_view text);

// The length of the common start of `a` and `b`, and of their common end
// (at most `limit` bytes). Both compare eight bytes at a time: a program's
// texts are compared whole after every edit.
std::size_t commonPrefix(std::string_view a, std::string_view b);
std::size_t commonSuffix(std::string_view a, std::string_view b, std::size_t limit);

// Calls fn(line, index0) for each line of `text`, as splitLines counts them.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  std::size_t index = 0;
  while (true) {
    const std::size_t nl = findByte(text, '\n', start);
    if (nl == std::string_view::npos) {
      fn(text.substr(start), index);
      return;
    }
    fn(text.substr(start, nl - start), index);
    start = nl + 1;
    ++index;
  }
}

// A pass over a text a run of whole lines at a time, so a long text can be
// read in bounded steps: each `next` hands out up to `count` lines from where
// the last one stopped, without the line break after the last of them. The
// runs, joined with line breaks, are the text; an empty text is one run.
class LineRuns {
 public:
  bool done() const { return done_; }
  // Index of the first line of the next run.
  std::size_t line() const { return line_; }
  std::string_view next(std::string_view text, std::size_t count) {
    if (count == 0) count = 1;
    const std::size_t from = pos_;
    std::size_t at = from;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t nl = findByte(text, '\n', at);
      if (nl == std::string_view::npos) {
        done_ = true;
        line_ += k + 1;
        pos_ = text.size();
        return text.substr(from);
      }
      at = nl + 1;
    }
    line_ += count;
    pos_ = at;
    return text.substr(from, at - 1 - from);
  }

 private:
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  bool done_ = false;
};

}  // namespace velquor::base
