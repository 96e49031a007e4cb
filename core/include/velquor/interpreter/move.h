// The move record: one simulated motion of a channel, as the interpreter
// produces it and every view, playback, statistic and report reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velquor/interpreter/move_fields.h"

namespace velquor::interpreter {

enum class MoveType : std::uint8_t { G0, G1, G2, G3, G4, G28 };
std::string_view moveTypeName(MoveType t);            // "G0" .. "G28"
std::optional<MoveType> parseMoveType(std::string_view s);

enum class FeedMode : std::uint8_t { PerRev, PerMin };  // "per_rev", "per_min"
enum class SpindleMode : std::uint8_t { G96, G97 };

// The text of a move's line. The moves of a run share the text they were
// read from: the run copies its lines once, a stretch of lines into each
// block, and a move holds a view into a block and counts among its holders,
// so making or copying a move allocates nothing and copies no line. A text
// set from elsewhere gets a block of its own. The count is not atomic: the
// core runs on one thread (the module has none besides), and a list whose
// texts share a block must not be copied or freed on two at once.
class LineText {
 public:
  LineText() noexcept = default;
  // Implicit both ways, so that code which sets or reads the text as a
  // string stays as it is: a text set so is copied into a block of its own.
  LineText(std::string_view s);
  LineText(const LineText& o) noexcept : data_(o.data_), size_(o.size_), offset_(o.offset_) { hold(); }
  LineText(LineText&& o) noexcept : data_(o.data_), size_(o.size_), offset_(o.offset_) { o.forget(); }
  LineText& operator=(const LineText& o) noexcept {
    o.hold();
    release();
    data_ = o.data_;
    size_ = o.size_;
    offset_ = o.offset_;
    return *this;
  }
  LineText& operator=(LineText&& o) noexcept {
    if (this != &o) {
      release();
      data_ = o.data_;
      size_ = o.size_;
      offset_ = o.offset_;
      o.forget();
    }
    return *this;
  }
  LineText& operator=(std::string_view s) { return *this = LineText(s); }
  ~LineText() { release(); }

  // `size` bytes at `offset` of this text, sharing its block.
  LineText part(std::size_t offset, std::size_t size) const noexcept {
    LineText t(*this);
    t.data_ += offset;
    t.size_ = static_cast<std::uint32_t>(size);
    t.offset_ += static_cast<std::uint32_t>(offset);
    return t;
  }

  std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept { return view().find(s, pos); }

  friend bool operator==(const LineText& a, const LineText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const LineText& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::string operator+(std::string a, const LineText& b) { return a.append(b.view()); }
  friend std::string operator+(const LineText& a, std::string_view b) { return std::string(a.view()).append(b); }

 private:
  // The count of holders, followed by the bytes of the text.
  struct Block {
    std::size_t holders;
  };
  // A text with bytes is always in a block, which starts `offset_` bytes
  // and the count before them: the record keeps no pointer of its own to it
  // and stays 16 bytes. A block holds one text or a stretch of lines, far
  // below 4 GiB, which its constructor checks.
  Block* block() const noexcept {
    return data_ ? reinterpret_cast<Block*>(const_cast<char*>(data_) - offset_ - sizeof(Block)) : nullptr;
  }
  void hold() const noexcept {
    if (Block* b = block()) ++b->holders;
  }
  void release() noexcept {
    if (Block* b = block(); b && --b->holders == 0) freeBlock(b);
  }
  void forget() noexcept {
    data_ = nullptr;
    size_ = 0;
    offset_ = 0;
  }
  static void freeBlock(Block* b) noexcept;

  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t offset_ = 0;  // of data_ in its block's text
};

// Fields are laid out by size, not in the record's order (moveToJson writes
// that order), and the optional and text fields are the compact ones of
// move_fields.h, so a list of 100,000 moves stays small. The three fields a
// record frees come first, side by side, so that freeing a list reads as
// little of each record as it can.
struct Move {
  // Each field from its own initialiser and no more: a `Move()` or an
  // `emplace_back()` would otherwise zero the whole record before that, a
  // second write of every byte of every move the interpreter makes.
  Move() noexcept {}
  // The fields an ordinary line's move sets, each written once (the rest
  // keep their initialisers): the line loop makes a hundred thousand.
  Move(MoveType type_, LathePoint from_, LathePoint to_, bool clockwise_, int toolIndex_, const ShortText& toolCode_,
       int lineNumber_, LineText&& rawLine_, double feedRate_, FeedMode feedMode_, double spindleRpm_,
       SpindleMode spindleMode_, OptionalNumber cssSpeed_, double durationMs_)
      : rawLine(std::move(rawLine_)), toolCode(toolCode_), from(from_), to(to_), durationMs(durationMs_),
        feedRate(feedRate_), spindleRpm(spindleRpm_), cssSpeed(cssSpeed_), toolIndex(toolIndex_),
        lineNumber(lineNumber_), type(type_), clockwise(clockwise_), feedMode(feedMode_), spindleMode(spindleMode_) {}

  LineText rawLine;               // that line as rewritten, untrimmed
  OptionalText warning;
  ShortText toolCode;             // "T" and the digits as written
  LathePoint from;
  LathePoint to;
  OptionalPoint center;           // arcs only
  double durationMs = 0;
  // The move that reports the jump limit carries no feed or speed fields.
  OptionalNumber feedRate;
  OptionalNumber spindleRpm;
  OptionalNumber cssSpeed;        // m/min, while G96 is in force
  OptionalNumber radius;          // arcs only
  OptionalNumber dwellMs;         // G4 only
  int toolIndex = 0;              // order of first appearance from 0; -1 for T0000
  int lineNumber = 0;             // 1-based line of the interpreted text
  MoveType type = MoveType::G0;
  bool clockwise = false;
  std::optional<FeedMode> feedMode;
  std::optional<SpindleMode> spindleMode;  // ordinary motion lines only
  std::optional<bool> isToolChangeDwell;   // only on inserted tool-change dwells
};

using MoveList = std::vector<Move>;

}  // namespace velquor::interpreter
