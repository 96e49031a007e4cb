// The program interpreter: one channel's text into its ordered move list, and
// the two small functions over a finished list (tools and bounds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/interpreter/move.h"

namespace velquor::interpreter {

enum class RefReturnOrder : std::uint8_t { Simultaneous, XFirst, ZFirst };  // "simultaneous", "x-first", "z-first"
std::string_view refReturnOrderName(RefReturnOrder o);
std::optional<RefReturnOrder> parseRefReturnOrder(std::string_view s);

// Where G28 returns to: refX is a diameter (mm), refZ in mm; none means the
// fallback point above and beyond the current position.
struct RefOptions {
  std::optional<double> refX;
  std::optional<double> refZ;
  RefReturnOrder refReturnOrder = RefReturnOrder::Simultaneous;
};
inline const RefOptions DEFAULT_REF_OPTIONS{};

// Box of a move list for fitting the view; x as a radius.
struct Bounds {
  double minX = 0;
  double maxX = 0;
  double minZ = 0;
  double maxZ = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct ToolListItem {
  std::string code;
  int index = 0;
  friend bool operator==(const ToolListItem&, const ToolListItem&) = default;
};

// Text after the dialect rewrite, one pass with a Fanuc-style modal state.
// Never throws on program text: what it does not understand moves nothing.
MoveList interpretProgram(std::string_view text, const RefOptions& refOptions = DEFAULT_REF_OPTIONS,
                          std::string_view dialect = "fanuc", bool enableGoto = false,
                          double rapidFeedRate = 15000, int mitsubishiGCodeList = 3);

// Tool codes other than "T0000" with the toolIndex of their first move,
// ordered by index.
std::vector<ToolListItem> listTools(const MoveList& moves);

// Extremes of the feed and arc moves with margins; a default box when there
// are none.
Bounds computeBounds(const MoveList& moves);

// The same two a run of moves at a time, for long lists: `add` takes moves
// [from, to) of the list, the runs in order; `finish` gives what listTools or
// computeBounds gives for all of them.
class ToolListBuilder {
 public:
  void add(const MoveList& moves, std::size_t from, std::size_t to);
  // The next move, for a reader that goes over the moves itself.
  void add(const Move& m);
  std::vector<ToolListItem> finish();

 private:
  std::vector<ToolListItem> out_;
  std::optional<std::string> last_;
};
class BoundsBuilder {
 public:
  void add(const MoveList& moves, std::size_t from, std::size_t to);
  // The next move, for a reader that goes over the moves itself.
  void add(const Move& m) {
    if (m.type != MoveType::G1 && m.type != MoveType::G2 && m.type != MoveType::G3) return;
    any_ = true;
    take(m.from.x, m.from.z);
    take(m.to.x, m.to.z);
    if (m.center && m.radius && *m.radius != 0) {
      double r = *m.radius;
      take(m.center->x + r, m.center->z + r);
      take(m.center->x - r, m.center->z - r);
    }
  }
  Bounds finish() const;
  // Takes in the points `later` took, as if its moves were added after
  // these: the box of both runs of moves, read from their two boxes.
  void merge(const BoundsBuilder& later);

 private:
  // A point beyond a side moves it; a point on it leaves it as first taken
  // (the sign of a zero included).
  void take(double x, double z) {
    if (x < minX_) minX_ = x;
    if (x > maxX_) maxX_ = x;
    if (z < minZ_) minZ_ = z;
    if (z > maxZ_) maxZ_ = z;
  }
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  double minX_ = kInf, maxX_ = -kInf, minZ_ = kInf, maxZ_ = -kInf;
  bool any_ = false;
};

// The bounds of a long list kept as the boxes of its pieces (runs of moves
// in order), so that after an edit the kept pieces' boxes stand for their
// moves and only the changed stretch, with the pieces it cuts, is read.
class PieceBounds {
 public:
  // Adds moves [from, to), the ones after those added so far.
  void add(const MoveList& moves, std::size_t from, std::size_t to);
  // The moves [head, oldTail) of the list added were replaced: in `moves`,
  // the list now, the kept tail starts at `newTail`.
  void splice(const MoveList& moves, std::size_t head, std::size_t oldTail, std::size_t newTail);
  Bounds finish() const;

 private:
  struct Piece {
    std::size_t start = 0, end = 0;
    BoundsBuilder box;
  };
  static constexpr std::size_t kPiece = 4096;  // moves of a piece as it is added
  std::vector<Piece> pieces_;
};

// The warning texts the interpreter attaches to moves.
inline constexpr std::string_view kInvalidIkWarning = "Neplatný I/K parameter oblúka";
inline constexpr std::string_view kGotoLimitWarning = "GOTO limit reached (50000) — possible infinite loop";
inline constexpr std::string_view kMoveLimitWarning = "Move limit reached (2000000) — program truncated";
// Two channels share the module's memory, which holds one channel at the
// full cap but not two: each of them stops at half of it.
inline constexpr std::size_t kMoveCap = 2000000;
inline constexpr std::size_t kTwoChannelMoveCap = kMoveCap / 2;
inline constexpr std::string_view kTwoChannelMoveLimitWarning =
    "Move limit reached (1000000 per channel with two channels) — program truncated";
inline constexpr std::string_view kWordRangeWarning = "Word out of range (over 1000000000) — ignored";
inline constexpr std::string_view kNegativeDwellWarning = "Negative dwell — taken as 0 ms";
inline constexpr std::string_view kLineLimitWarning = "Line limit reached (10000000) — possible infinite loop";
inline constexpr int kGotoLimit = 50000;
// Lines run again after jumps, at most (beyond one pass over the text).
inline constexpr std::size_t kMaxLineRevisits = 10000000;

}  // namespace velquor::interpreter
