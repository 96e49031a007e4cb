// Word scanning and move building shared by the line loop and the canned
// cycles: address values and G word lists (from the shared scanner,
// velquor/gcode/words.h), surface speed, move durations and the straight
// moves a cycle expands into.
//
// Contract with the canned cycles (cycles.h / cycles*.cpp):
//
//   bool dispatchCannedCycle(const CycleLine& line, ModalState& state,
//                            CycleMemory& memory, MoveList& moves,
//                            const CycleContext& ctx);
//
// is called for an ordinary line, after the G28, G4 and G50 tests, when the
// line has one of the G words 70..76, 80, 83..89, 90, 92, 94 or a simple
// cycle is in force (the interpreter checks this first). It
// first clears the simple cycle on G80 (the line then goes on), then tries
// the canned cycles G70..G76, G83..G89 in their order, then the simple
// cycles G90, G92, G94 (setting and repetition). It returns true when a
// cycle took the line (the line ends there), false to let the line go on as
// ordinary motion. `ctx` is built before the line's own F is applied: a cycle
// that takes an F sets state.feedRate and builds its moves from a context
// with that feed. A cycle never changes state.x/state.z. The interpreter
// clears its first-position flag itself when `moves` grew during the call.
// The cycles define it in cycles_dispatch.cpp.
// A cycle stops appending once moves.size() reaches kMaxMoves (a tiny peck or
// step over a long distance must not exhaust memory); the interpreter then
// ends the list with its move-limit warning.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/modal_state.h"
#include "velquor/gcode/words.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move.h"

namespace velquor::interpreter {

// Most moves one channel may produce; the list then ends with a warning move.
inline constexpr std::size_t kMaxMoves = kMoveCap;

// The address words come from the shared scanner.
using gcode::addressValue;
using gcode::gWordList;
using gcode::hasAddress;
using gcode::kMaxWordMagnitude;
using gcode::wordInRange;

// Spindle speed for a cutting speed vc (m/min) at a diameter (mm).
double rpmFromSurfaceSpeed(double diameter, double vc, double maxRpm);

// Simulated time of a G0 or G1 move in ms, as moveDurationMs gives it; here
// so that the line loop, which makes these moves by the hundred thousand,
// has it inline.
inline double straightMoveDurationMs(MoveType type, LathePoint from, LathePoint to, double feedRate,
                                     FeedMode feedMode, double spindleRpm, double rapidFeedRate) {
  const double dx = to.x - from.x, dz = to.z - from.z;
  // hypot(v, ±0) is |v| exactly (C's Annex F, kept by every libm the core is
  // built with), and most moves of a lathe program run along one axis.
  double d = dx == 0 ? std::fabs(dz) : dz == 0 ? std::fabs(dx) : std::hypot(dx, dz);
  d = std::max(0.01, d);
  if (type == MoveType::G0) return std::max(5.0, 60000 * d / std::max(1.0, rapidFeedRate));
  double v = feedMode == FeedMode::PerRev ? feedRate * spindleRpm : feedRate;
  return std::max(10.0, 60000 * d / std::max(1.0, v));
}

// Simulated time of a move in ms.
double moveDurationMs(MoveType type, LathePoint from, LathePoint to, const OptionalPoint& center,
                      OptionalNumber radius, bool clockwise, double feedRate, FeedMode feedMode,
                      double spindleRpm, OptionalNumber dwellMs, double rapidFeedRate = 15000);

// Centre and radius of an arc given by R (positive: shorter arc, negative:
// longer arc). A chord longer than 2|R| enlarges the radius to chord/2 +
// 0.001 and sets `clamped`. None for a chord under 1e-9, R 0 or R NaN.
struct ArcFromRadius {
  LathePoint center;
  double radius;
  bool clamped;
  double chord;
};
std::optional<ArcFromRadius> arcCenterFromRadius(LathePoint from, LathePoint to, double r, bool clockwise);

// What a cycle's moves inherit from the line being interpreted.
// The tool code is a view of the interpreter's state, valid while the cycle
// runs; the line's text is the one its moves share.
struct CycleContext {
  int toolIndex = 0;
  std::string_view toolCode;
  int lineNumber = 0;  // 1-based
  LineText rawLine;
  double feedRate = 0.2;
  FeedMode feedMode = FeedMode::PerRev;
  double spindleRpm = 200;
  bool diameterMode = true;
  double rapidFeedRate = 15000;
};
CycleContext makeCycleContext(const ModalState& state, int lineIndex, LineText rawLine,
                              double rapidFeedRate);

// A straight G0 or G1 move of a cycle with the context's tool, line, feed,
// mode and speed, clockwise false, and its duration.
Move cycleMove(MoveType type, LathePoint from, LathePoint to, const CycleContext& ctx);
Move cycleRapid(LathePoint from, LathePoint to, const CycleContext& ctx);
Move cycleFeed(LathePoint from, LathePoint to, const CycleContext& ctx,
               std::optional<double> feedRate = std::nullopt);

// Block number -> line index of the rewritten text, from every line that
// begins (after blanks) with N or n and digits; a later duplicate wins.
// Built on first use, since most programs never look a block up.
class BlockMap {
 public:
  explicit BlockMap(const std::vector<std::string_view>& lines) : lines_(lines) {}
  // The block number a line defines, if any.
  static std::optional<double> numberOf(std::string_view line);
  std::optional<int> lineOf(double blockNumber) const;
  // Lines from block ns to block nf, both included; empty when either is
  // missing or nf lies before ns. Numbers are rounded first.
  std::vector<std::string_view> blockLines(double ns, double nf) const;

  // What one blockLines call looked up and the lines it returned (lo, hi
  // -1 when it returned none).
  struct Lookup {
    double ns, nf;
    int lo, hi;
  };
  // When set, every blockLines call is written down here, so a caller can
  // tell which lines a cycle read besides its own.
  std::vector<Lookup>* lookups = nullptr;

 private:
  void build() const;
  const std::vector<std::string_view>& lines_;
  mutable bool built_ = false;
  mutable std::unordered_map<double, int> map_;
};

// One ordinary line as the cycles see it.
struct CycleLine {
  const std::vector<double>& gWords;           // gWordList of `cleaned`
  std::string_view cleaned;                    // comments removed, trimmed, upper case
  const std::vector<std::string_view>& lines;  // the rewritten text, split at LF
  const BlockMap& blocks;
  int lineIndex;                               // 0-based index into `lines`
};

bool dispatchCannedCycle(const CycleLine& line, ModalState& state, CycleMemory& memory, MoveList& moves,
                         const CycleContext& ctx);

}  // namespace velquor::interpreter
