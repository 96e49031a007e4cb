// Pointer work of the lathe view: which move lies under the pointer, object
// snapping on a grid index, and the measuring tool's record and read-out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velquor/view/dxf_source.h"
#include "velquor/view/path.h"
#include "velquor/view/transform.h"

namespace velquor::view {

// What the canvas hides: tools (K1 by toolIndex, K2 by toolIndex + 1000),
// move types and channels.
struct HiddenSets {
  std::unordered_set<int> tools;
  std::uint8_t typeMask = 0;     // bit (1 << MoveType)
  std::uint8_t channelMask = 0;  // bit 1 for K1, bit 2 for K2
  bool toolHidden(int channel, int toolIndex) const;
  bool typeHidden(interpreter::MoveType t) const { return (typeMask >> static_cast<unsigned>(t)) & 1u; }
  bool channelHidden(int channel) const { return (channelMask >> channel) & 1u; }
};
constexpr double kHoverTolerance = 10;
constexpr double kContextTolerance = 25;

struct Hit {
  long index = 0;
  int channel = 1;
  friend bool operator==(const Hit&, const Hit&) = default;
};
// K2 first, then K1, each from its last move to its first; a move is hit when
// the pointer lies within `tolerance` px across its drawn path, between its ends.
std::optional<Hit> hitTestMove(double px, double py, std::span<const PathMove> moves1,
                               std::span<const PathMove> moves2, const ViewTransform& view, const HiddenSets& hidden,
                               const ChannelTransform& t1, const ChannelTransform& t2,
                               double tolerance = kHoverTolerance);

enum class SnapType : std::uint8_t { Endpoint, Intersection, Midpoint, Center, Quadrant, Nearest };
std::string_view snapTypeName(SnapType t);  // "endpoint" ...
// Priority class, best first: endpoint 0, intersection 1, midpoint 2, center and quadrant 3, nearest 4.
int snapClass(SnapType t);

struct SnapCandidate {
  double z = 0;
  double x = 0;
  SnapType type = SnapType::Endpoint;
  long entityId = 0;
  int channel = 1;
  interpreter::MoveType entityType = interpreter::MoveType::G1;
};

struct SnapSegment {
  bool arc = false;  // kind "arc", else "line"
  int channel = 1;
  long entityId = 0;
  interpreter::MoveType entityType = interpreter::MoveType::G1;
  double z0 = 0, x0 = 0, z1 = 0, x1 = 0;
  double cz = 0, cx = 0, r = 0;
  double phi0 = 0, da = 0;
  // Its box (the ends of a line, the whole circle of an arc) is worked out
  // where needed: the index keeps tens of thousands of these.
};

struct CellKey {
  std::int64_t i = 0;
  std::int64_t j = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};
struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const noexcept {
    return std::hash<std::int64_t>()(k.i * 0x9E3779B97F4A7C15LL ^ k.j);
  }
};

// Entries (candidate or segment numbers) by grid cell. The cells over the
// index's extent sit in one block (a count per cell turned into offsets into a
// single array), so building and looking up cost no allocation and no hashing
// per cell; cells beyond it, reached only through coordinates that are not
// finite, go to a map. Each cell lists its entries in increasing order.
// Segments, which cover many cells each, are listed by squares of `step` x
// `step` cells, and a query checks which of them reach its own cells.
struct SnapGrid {
  std::int64_t i0 = 0;  // first cell of the block
  std::int64_t j0 = 0;
  std::uint32_t ni = 0;  // cells of the block along z and x
  std::uint32_t nj = 0;
  std::uint32_t step = 1;
  std::vector<std::uint32_t> offsets;  // one per square, and the end
  std::vector<std::uint32_t> entries;
  std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> outside;
  std::uint32_t squaresI() const { return (ni + step - 1) / step; }
  std::uint32_t squaresJ() const { return (nj + step - 1) / step; }
  bool inBlock(std::int64_t i, std::int64_t j) const {
    return static_cast<std::uint64_t>(i - i0) < ni && static_cast<std::uint64_t>(j - j0) < nj;
  }
  std::span<const std::uint32_t> square(std::uint32_t si, std::uint32_t sj) const {
    const std::size_t c = static_cast<std::size_t>(si) * squaresJ() + sj;
    return {entries.data() + offsets[c], entries.data() + offsets[c + 1]};
  }
  std::span<const std::uint32_t> at(std::int64_t i, std::int64_t j) const;  // the square holding cell (i, j)
};

struct SnapIndex {
  std::vector<SnapCandidate> candidates;
  std::vector<SnapSegment> segments;
  double cell = 0.5;  // mm
  SnapGrid candGrid;
  SnapGrid segGrid;
  std::vector<std::uint32_t> largeSegs;  // segments covering more than 400 cells
};

// K1 then K2 with their transforms; dwells and reference legs are skipped.
SnapIndex buildMoveSnapIndex(std::span<const PathMove> moves1, std::span<const PathMove> moves2,
                             const ChannelTransform& t1, const ChannelTransform& t2);
SnapIndex buildDxfSnapIndex(const DxfSnapSource& overlay);

struct SnapResult {
  double z = 0;
  double x = 0;
  SnapType type = SnapType::Endpoint;
  long entityId = 0;
  int channel = 1;
  interpreter::MoveType entityType = interpreter::MoveType::G1;
  double dist = 0;  // mm
};
// The best snap within `radius` mm (10 px at the view's scale): the closest
// point of the best class that has one.
std::optional<SnapResult> findSnap(const SnapIndex& index, double z, double x, double radius);

// "Endpoint · LINE", "Center · ARC", "Midpoint · RAPID".
std::string describeSnap(const SnapResult& s);

struct Measurement {
  DrawnPoint from;
  DrawnPoint to;
  double dz = 0;
  double dx = 0;  // difference of the drawn radii
  double dist = 0;
  double angleDeg = 0;
  bool live = false;
};
Measurement makeMeasurement(DrawnPoint a, DrawnPoint b, bool live);

// Values of the read-out panel ("ΔZ ", "ΔX ", "dist ", "∠ " go before them).
struct MeasurementTexts {
  std::string dz;     // "-30.000"
  std::string dx;     // "15.000"
  std::string dist;   // "33.541"
  std::string angle;  // "153.43°"
};
MeasurementTexts measurementTexts(const Measurement& m);

}  // namespace velquor::view
