// Drawing support for the canvas: moves flattened into pixel polylines and
// gathered into one stroke list per style, so a large program costs a few
// strokes of plain segments instead of one canvas call per move or arc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Batches of one channel's moves in the view's rules (hidden tools and types,
// dwells and unexecuted moves in "step" view are left out; moves wholly
// outside the canvas too). Emphasis roles are painted after the plain ones.
StrokeList buildStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                        const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                        const StrokeOptions& options);

// What buildStrokes paints, a move at a time, for moves [options.begin,
// options.end): `stroke` gets each stroke's style and pixel points (px, py,
// …), `arrow` the end point of every drawn reference leg.
class StrokeVisitor {
 public:
  virtual ~StrokeVisitor() = default;
  virtual void stroke(const StrokeStyle& style, std::span<const float> points) = 0;
  virtual void arrow(float x, float y) = 0;
};
void visitMoveStrokes(std::span<const PathMove> moves, int channel, const ChannelTransform& t,
                      const ViewTransform& view, double w, double h, const HiddenSets& hidden,
                      const StrokeOptions& options, StrokeVisitor& visitor);
// The same for what buildMinimapStrokes paints (`options.step`, `.stepView`,
// `.begin` and `.end`).
void visitMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                         double w, double h, const HiddenSets& hidden, const StrokeOptions& options,
                         StrokeVisitor& visitor);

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

// K1's moves in the minimap: `view` is the minimap transform placed on the
// canvas (minimapCanvasTransform), clipped to the minimap box.
StrokeList buildMinimapStrokes(std::span<const PathMove> moves, const ChannelTransform& t, const ViewTransform& view,
                               double w, double h, const HiddenSets& hidden, long step, bool stepView);

}  // namespace velquor::view
