// Program texts split at LF (the editors and files hold LF line ends).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velquor {

// The lines of `text`; n line feeds give n + 1 lines (an empty text is one
// empty line), so line i is the editor's line i + 1.
std::vector<std::string_view> splitLines(std::string_view text);

// Calls fn(line, index0) for each line of `text`, as splitLines counts them.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  std::size_t index = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      fn(text.substr(start), index);
      return;
    }
    fn(text.substr(start, nl - start), index);
    start = nl + 1;
    ++index;
  }
}

}  // namespace velquor
