// The lathe canned cycles: contour reading, stock removal, finishing, pattern
// repeating, grooving, threading, drilling and the simple cycles, each
// expanded into the straight moves the control would make.
//
// The line loop calls dispatchCannedCycle (declared in words.h) for every
// ordinary line; it is defined in cycles_dispatch.cpp. Every cycle starts at
// the interpreter's current point and leaves that point unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/modal_state.h"
#include "interpreter/words.h"
#include "velquor/interpreter/move.h"

namespace velquor::interpreter {

// One element of a finishing contour read from the blocks P..Q.
struct ContourStep {
  LathePoint from;
  LathePoint to;
  MoveType type = MoveType::G1;            // G0 .. G3
  std::optional<LathePoint> arcCenter;     // arcs with R, I or K only
  std::optional<double> arcR;
};
using Contour = std::vector<ContourStep>;

// Reads the contour blocks starting from the cycle line's point: G0..G3,
// G90/G91, X/U, Z/W, and R or I/K on arcs; every other word is ignored.
Contour parseContourBlocks(const std::vector<std::string_view>& lines, LathePoint start, bool diameterMode = true);

enum class RoughingSide { ID, OD };
// Boring (ID) when the start lies below the middle of the contour's x range.
RoughingSide roughingSide(double startX, double maxX, double minX);

LathePoint contourEnd(const Contour& steps);
double contourMinX(const Contour& steps);  // over every from and to, G0 included
double contourMaxX(const Contour& steps);

namespace detail {

// Bounds that keep one program line from growing without end. The stock
// removal and thread roughing limits are the control's own; the others stop
// a tiny step over a long distance from producing millions of moves.
inline constexpr int kStockRemovalPassLimit = 500;     // G71, G72
inline constexpr int kPatternDivisionLimit = 500;      // G73
inline constexpr int kPeckLimit = 100000;              // G74, G75, G83: pecks per cycle
inline constexpr int kColumnLimit = 100000;            // G74, G75: columns per cycle
inline constexpr int kThreadRoughPassLimit = 200;      // G76
inline constexpr int kThreadFinishPassLimit = 99;      // G76
inline constexpr int kArcSampleLimit = 10000;          // G71 profile samples per arc element

// Appends a cycle's moves, tracking the tool position inside the cycle.
class CycleWriter {
 public:
  CycleWriter(MoveList& moves, const CycleContext& ctx, LathePoint start)
      : moves_(moves), ctx_(ctx), start_(start), pos_(start) {}

  LathePoint at() const { return pos_; }
  LathePoint start() const { return start_; }
  const CycleContext& context() const { return ctx_; }
  // True once the channel's move list is full (kMaxMoves): loops stop there
  // and the line loop ends the list with its move-limit warning.
  bool full() const { return moves_.size() >= kMaxMoves; }

  void rapid(LathePoint to);
  void feed(LathePoint to);
  // A feed with its own context (a thread's pitch and mode).
  void feed(LathePoint to, const CycleContext& ctx);
  // Only when the end lies more than 1e-6 from the tool.
  void rapidWhenAway(LathePoint to);
  // The move that tells the user a cycle was cut short by one of its limits:
  // a zero-length G0 at the tool with no feed fields and no time.
  void limitWarning(std::string text);

 private:
  MoveList& moves_;
  const CycleContext& ctx_;
  LathePoint start_;
  LathePoint pos_;
};

// Word values of a cycle line (addressValue of the cleaned line).
struct CycleWords {
  std::optional<double> x, z, u, w, p, q, r, d, f;
  static CycleWords read(std::string_view cleaned);
};

// The cycles one by one. `start` is the interpreter's current point; `ctx`
// already carries the feed the line set.
void runG71(const CycleWords& wd, const Contour& contour, double depth, double escape, CycleWriter& out);
void runG72(const CycleWords& wd, const Contour& contour, double depth, double escape, CycleWriter& out);
void runG70(const Contour& contour, CycleWriter& out);
struct PatternValues {
  double xRelief, zRelief, divisions, allowanceU, allowanceW;
};
void runG73(const Contour& contour, const PatternValues& pv, CycleWriter& out);
void runG74(const CycleWords& wd, CycleWriter& out);
void runG75(const CycleWords& wd, CycleWriter& out);
struct ThreadValues {
  double targetX, endZ, height, firstDepth, pitch, minCut, finAllowance, finPasses;
};
void runG76(const ThreadValues& tv, CycleWriter& out);
void runG83(const CycleWords& wd, CycleWriter& out);
void runG84(const CycleWords& wd, CycleWriter& out);
void runBoring(const CycleWords& wd, CycleWriter& out);  // G85 .. G89
void runSimpleCycle(SimpleCycle kind, LathePoint target, std::optional<double> taper, CycleWriter& out);

// A text without "(...)" groups and everything from ";", trimmed, upper case.
std::string cleanBlock(std::string_view line);

}  // namespace detail
}  // namespace velquor::interpreter
