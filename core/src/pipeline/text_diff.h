// Texts as the pipeline's stages hold them (shared, never copied) and where
// two of them differ, found by comparing bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velquor::pipeline {

// Where two texts differ, in whole lines, found by comparing bytes (no line
// list is built): lines [0, first) and the last `same` lines are equal; the
// lines between are bytes [from, aTo) of `a` and [from, bTo) of `b` (each at
// least one line, possibly empty). The range may take in a few equal lines
// next to the change.
struct ChangedLines {
  std::size_t first = 0, same = 0;
  std::size_t from = 0, aTo = 0, bTo = 0;
};

ChangedLines changedLines(std::string_view a, std::string_view b);

// Equal texts, compared eight bytes at a time.
bool sameText(std::string_view a, std::string_view b);

// Texts are shared between the stages that keep them, never copied: a copy
// of a long text is a pass of its own.
using SharedText = std::shared_ptr<const std::string>;
const SharedText& emptyText();
bool sameText(const SharedText& a, const SharedText& b);

bool hasHash(std::string_view s);

}  // namespace velquor::pipeline
