// Drawing support for the canvas: moves flattened into pixel polylines and
// gathered into one stroke list per style, so a large program costs a few
// strokes of plain segments instead of one canvas call per move or arc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "velquor/view/path.h"
#include "velquor/view/pick.h"
#include "velquor/view/transform.h"

namespace velquor::view {

// Largest distance in px between a flattened arc and the true circle.
constexpr double kFlattenTolerance = 0.25;

// Pixel points (px, py, px, py, …) of the path a move strokes: its arc in the
// drawing direction or its straight line. `f0`..`f1` selects a part of the
// move (the arc by angle, a line by length), as the move in progress is drawn.
std::vector<float> flattenMove(const PathMove& m, const ChannelTransform& t, const ViewTransform& view,
                               double f0 = 0, double f1 = 1, double tolerance = kFlattenTolerance);

// How a batch is painted; the canvas turns role, channel, rapid flag,
// palette slot and fading into its theme's colour.
enum class StrokeRole : std::uint8_t {
  Plain,          // moveColor of the move (faded or not)
  RefLeg,         // G28: amber, dashes [5, 4], width 1.5, arrow at the end
  HighlightHalo,  // rgba(250,180,40,0.18) width 8
  Highlight,      // #fab828 width 2.5
  Hover,          // rgba(250,204,21,0.8) width 2.8
  SelectedHalo,   // rgba(250,204,21,0.25) width 9
  Selected,       // #facc15 width 2.5
  Minimap,        // moveColor, not faded, dark; width 0.8
};
enum class StrokeDash : std::uint8_t {
  None,
  Move,     // [6, 5]
  RefLeg,   // [5, 4]
  Minimap,  // [3, 3]
};
// Palette slot: toolIndex mod 8, or kNeutralSlot for a move after a tool
// cancel (T0000, toolIndex −1), which has no palette colour and is drawn grey.
constexpr int kNeutralSlot = -1;
int paletteSlot(int toolIndex);

struct StrokeStyle {
  StrokeRole role = StrokeRole::Plain;
  int channel = 1;
  bool rapid = false;
  int slot = 0;
  bool faded = false;
  StrokeDash dash = StrokeDash::None;
  float width = 1.5f;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

struct StrokeBatch {
  StrokeStyle style;
  std::vector<float> points;              // pixel pairs of all polylines
  std::vector<std::uint32_t> polyStarts;  // first point (pair index) of each polyline
  // A build limited to a region only: the polylines (by index) that begin a
  // canvas path of their own, and the point count of the whole batch.
  std::vector<std::uint32_t> pathStarts;
  std::size_t batchPoints = 0;
};

struct StrokeList {
  std::vector<StrokeBatch> batches;  // in painting order
  std::vector<float> arrowTips;      // end pixel of every drawn G28 leg (its arrow head)
};

struct StrokeOptions {
  long step = 0;              // moves executed
  long selected = -1;         // selected move or −1
  long hovered = -1;          // hovered move or −1
  bool stepView = false;      // "step": only executed moves
  bool progressActive = false;  // the move at `step` is in progress; the canvas draws it partially
  std::unordered_set<int> highlightedLines;
  double cullMargin = 12;     // px around the canvas that still counts as visible
  // Only moves begin <= i < end (end < 0: to the last), so a layer can take
  // the moves a playback step has just executed without being rebuilt.
  long begin = 0;
  long end = -1;
  // The last executed move is wider; a layer that the canvas tops with that
  // move every frame keeps it at the executed width.
  bool widenLast = true;
};

// Points of one canvas path: the canvas strokes a batch's polylines in paths
// of at most this many points (a longer polyline goes on in the next path
// from its last point), as the page's painter does.
constexpr std::size_t kPathPoints = 16;

// A rectangle of canvas pixels.
struct PixelRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where a new version of a move list differs from the old one: the moves
// before `begin` are equal, new [begin, newEnd) replaced old [begin, oldEnd),
// and the moves after are equal but for line numbers shifted by `lineShift`
// (lines added or removed above them).
struct MoveChange {
  std::size_t begin = 0;
  std::size_t oldEnd = 0;
  std::size_t newEnd = 0;
  long lineShift = 0;
};
MoveChange changedMoves(std::span<const PathMove> before, std::span<const PathMove> after);

// The pixels to paint again when a layer painted from `before` is to show
// `after` (both painted as buildStrokes would with these arguments):
// the strokes of the changed moves, and the whole of a polyline of more than
// kPathPoints points running through the change (its paths split elsewhere).
// `exact` is false when only a whole repaint gives the right picture (a style
// first seen among the changed moves changes the order of the batches, moves
// after the change change their executed look) or is the better choice (more
// than kMaxRegionMoves changed).
// Changed moves (old and new together) beyond which a change is not worth
// painting by its region.
constexpr std::size_t kMaxRegionMoves = 20000;
struct ChangeRegion {
  MoveChange change;
  bool exact = true;
  std::optional<PixelRect> box;  // none when no visible stroke changed
};
ChangeRegion changeRegion(std::span<const PathMove> before, std::span<const PathMove> after, int channel,
                          const ChannelTransform& t, const ViewTransform& view, double w, double h,
                          const HiddenSets& hidden, const StrokeOptions& options);

// changeRegion over several calls: what it finds before the moves ahead of
// the change are walked (how the page's painter groups them in canvas paths),
// then that walk `count` moves a call. `before` and `after` must stay as they
// are until `finish`.
class ChangeRegionSearch {
 public:
  ChangeRegionSearch(std::span<const PathMove> before, std::span<const PathMove> after, int channel,
                     const ChannelTransform& t, const ViewTransform& view, double w, double h,
                     const HiddenSets& hidden, const StrokeOptions& options);
  ~ChangeRegionSearch();
  ChangeRegionSearch(const ChangeRegionSearch&) = delete;
  ChangeRegionSearch& operator=(const ChangeRegionSearch&) = delete;
  // Goes on by `count` moves; true once the walk is done.
  bool step(std::size_t count);
  // changeRegion's result (after the remaining steps).
  ChangeRegion finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// buildStrokes limited to what reaches into `region`: every stroke of a move
// within reach of it, grouped in canvas paths as the whole batch would be
// (`pathStarts`), and the arrow heads that reach into it, so that painting the
// result clipped to the region gives the pixels a whole painting gives there.
StrokeList buildRegionStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                              const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                              const StrokeOptions& options, const PixelRect& region);

// Batches of one channel's moves in the view's rules (hidden tools and types,
// dwells and unexecuted moves in "step" view are left out; moves wholly
// outside the canvas too). Emphasis roles are painted after the plain ones.
StrokeList buildStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                        const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                        const StrokeOptions& options);

// buildStrokes a number of moves at a time, so a long list is built over
// several calls; `moves` must stay as they are until `finish`.
class StrokeBuilder {
 public:
  StrokeBuilder(std::span<const PathMove> moves, int channel, const ChannelTransform& t, const ViewTransform& view,
                double w, double h, const HiddenSets& hidden, const StrokeOptions& options);
  // buildMinimapStrokes of these arguments (`options.step` and `.stepView`).
  struct Minimap {};
  StrokeBuilder(Minimap, std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                double w, double h, const HiddenSets& hidden, const StrokeOptions& options);
  ~StrokeBuilder();
  StrokeBuilder(const StrokeBuilder&) = delete;
  StrokeBuilder& operator=(const StrokeBuilder&) = delete;
  // Goes on by `count` moves; true once every move is taken.
  bool step(std::size_t count);
  // The batches of buildStrokes (after the remaining steps).
  StrokeList finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// buildRegionStrokes a number of moves at a time, as StrokeBuilder does for
// buildStrokes; `moves` must stay as they are until `finish`.
class RegionStrokeBuilder {
 public:
  RegionStrokeBuilder(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                      const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                      const StrokeOptions& options, const PixelRect& region);
  ~RegionStrokeBuilder();
  RegionStrokeBuilder(const RegionStrokeBuilder&) = delete;
  RegionStrokeBuilder& operator=(const RegionStrokeBuilder&) = delete;
  // Goes on by `count` moves; true once every move is taken.
  bool step(std::size_t count);
  // The strokes of buildRegionStrokes (after the remaining steps).
  StrokeList finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// K1's moves in the minimap: `view` is the minimap transform placed on the
// canvas (minimapCanvasTransform), clipped to the minimap box.
StrokeList buildMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, long step, bool stepView);

}  // namespace velquor::view
