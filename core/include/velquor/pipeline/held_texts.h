// A channel's program text as the page last handed it in: replaced whole or
// spliced by the page's UTF-16 offsets, counted in revisions, and shared
// with pipeline runs from a small pool of storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::pipeline {

class HeldText {
 public:
  // The text (UTF-8).
  const std::string& text() const { return text_; }
  // Grows with every change of the text, so the page can tell whether the
  // text it last handed in is still the one held before sending only a part.
  // Kept to 31 bits: the page reads it as a non-negative int.
  std::uint32_t revision() const { return revision_ & 0x7FFFFFFFu; }

  // Replaces the whole text.
  void assign(std::string_view text);
  void take(std::string&& text);

  // Replaces the text between its first `headUnits` and its last `tailUnits`
  // UTF-16 units (the editor's offsets) by `inserted`, only while the text is
  // still at `revision`. The new revision, or nullopt when nothing changed
  // (another revision, an offset inside a character or past the text, or
  // head and tail overlapping).
  std::optional<std::uint32_t> splice(std::uint32_t revision, std::size_t headUnits, std::size_t tailUnits,
                                      std::string_view inserted);

  // The text as a run of the pipeline holds it: the same storage while the
  // text has not changed, else a copy into storage an earlier run has let go
  // of (a fresh allocation of a long text costs its first touch of memory,
  // many times the copy).
  std::shared_ptr<const std::string> share();

 private:
  std::string text_;
  std::uint32_t revision_ = 0;
  // Whether the text is ASCII only (its UTF-16 offsets are then its byte
  // offsets), known for the revision it was found at.
  bool asciiKnown_ = false;
  std::uint32_t asciiRevision_ = 0;
  bool ascii_ = false;
  // The storage last shared, the revision it holds, and the pool of storage
  // shared before.
  std::shared_ptr<std::string> last_;
  std::uint32_t lastRevision_ = 0;
  std::vector<std::shared_ptr<std::string>> pool_;
};

namespace detail {
inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
// The byte offset of the first `units` UTF-16 units of UTF-8 `s`; kNoOffset
// when that falls inside a character or past the end.
std::size_t byteOffsetFromStart(std::string_view s, std::size_t units);
// The byte offset where the last `units` UTF-16 units of UTF-8 `s` begin;
// kNoOffset when that falls inside a character or before the start.
std::size_t byteOffsetFromEnd(std::string_view s, std::size_t units);
bool isAscii(std::string_view s);
}  // namespace detail

}  // namespace velquor::pipeline
