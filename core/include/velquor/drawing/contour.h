// Picked contours and the plane geometry the turning cycle generator runs on:
// contour chains, offset segments, joins, intersections, undercut detection
// and bridging, crossing queries and the conversions between segment forms.
//
// Plane: the lathe plane (z, x), z along the spindle axis, x a radius in mm;
// "above" and "clockwise" are as seen with +z to the right and +x up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velquor/drawing/dxf.h"

namespace velquor::drawing {

struct TipFactors;  // velquor/drawing/compensation.h

struct ContourPoint {
  double z = 0;
  double x = 0;  // radius
};

// An angle of an offset segment: radians, growing clockwise (a point at φ is
// (cz + r·cos φ, cx − r·sin φ)). Nominal segments use AcwDegrees instead; the
// two never mix without an explicit conversion.
struct CwRadians {
  double value = 0;
};
// An angle of a nominal segment: degrees, growing anticlockwise (a point is
// (centerZ + r·cos, centerX + r·sin)).
struct AcwDegrees {
  double value = 0;
};

enum class ElementType { Line, Arc };

struct ContourElement {
  int entityIndex = 0;
  ElementType type = ElementType::Line;
  ContourPoint start;
  ContourPoint end;
  // ARC only.
  ContourPoint center;
  double radius = 0;
  bool acw = true;  // runs anticlockwise from start to end
};

using ContourChain = std::vector<ContourElement>;

enum class SegmentKind { Line, Arc };

struct OffsetSegment {
  SegmentKind kind = SegmentKind::Line;
  double z0 = 0, x0 = 0;  // start
  double z1 = 0, x1 = 0;  // end
  // Line: a zero-length placeholder, or a link made after one.
  bool isSynthetic = false;
  // Arc only.
  double cz = 0, cx = 0, r = 0;
  CwRadians phi0;
  CwRadians da;  // signed sweep: negative anticlockwise
  bool acw = false;
};

enum class NominalType { Zpar, Xpar, Chamfer45, Diag, Arc };

struct NominalSegment {
  NominalType type = NominalType::Zpar;
  // zpar: x, startZ, endZ. xpar: z, startX, endX.
  // chamfer45, diag: startZ, startX, endZ, endX.
  double x = 0, z = 0;
  double startZ = 0, startX = 0, endZ = 0, endX = 0;
  // arc
  double centerZ = 0, centerX = 0, rNom = 0;
  AcwDegrees startAngleDeg;
  AcwDegrees endAngleDeg;
  bool acw = true;
  // zpar, xpar: the imaginary tip's line moved across the segment (in x for
  // zpar, in z for xpar). 0 for a wall facing the nose direction; a wall
  // facing away is touched by the far side of the nose, 2R further on.
  double tipLineShift = 0;
};

struct GrooveRecord {
  ContourPoint bridgeStart;
  ContourPoint bridgeEnd;
  std::vector<OffsetSegment> innerSegs;
};

enum class Axis { X, Z };

// --- Chains ------------------------------------------------------------------

// The drawing entity at `entityIndex` mapped into the lathe plane; none for a
// circle (or an arc closing on itself), a missing index or a value that is not
// a finite number.
std::optional<ContourElement> entityToElement(int entityIndex, const DxfOverlay& overlay, bool reversed = false);

struct ChainExtension {
  ContourChain chain;
  bool connected = false;
};
// A click on an entity: removes it when already picked, else attaches it at
// either end of the chain when it lies within `tolerance` mm.
ChainExtension extendChain(const ContourChain& chain, int entityIndex, const DxfOverlay& overlay,
                           double tolerance = 0.5);

// --- Small helpers -------------------------------------------------------

CwRadians angleOf(double cz, double cx, double z, double x);
ContourPoint pointOnArc(double cz, double cx, double r, CwRadians phi);
CwRadians signedSweep(CwRadians phi0, CwRadians phi1, bool acw);
// Position of φ along an arc from φ0 over da: 0 at the start, 1 at the end.
double arcSweepParam(CwRadians phi0, CwRadians da, CwRadians phi);
struct Normal {
  double pz = 0;
  double px = 0;
};
// Unit normal of a line direction, on the side of xSign across x (lines along
// x: the side of zSign across z).
Normal normalFor(double dirZ, double dirX, double xSign, double zSign);

// --- Offset segments -----------------------------------------------------

std::vector<OffsetSegment> offsetContour(const ContourChain& chain, double distance, double xSign = 1,
                                         double zSign = 1, bool gapMode = false, const TipFactors* tip = nullptr,
                                         bool shortSweep = false);
std::vector<ContourElement> translateElements(const std::vector<ContourElement>& elements, double dx, double dz);
std::vector<OffsetSegment> translateSegments(const std::vector<OffsetSegment>& segments, double dx, double dz);

// With wide windows, for joining offsets that do not meet locally.
std::optional<ContourPoint> intersectSegments(const OffsetSegment& a, const OffsetSegment& b);
std::optional<ContourPoint> intersectLineArc(const OffsetSegment& line, const OffsetSegment& arc);
std::optional<ContourPoint> intersectArcs(const OffsetSegment& a, const OffsetSegment& b);

// --- Undercuts -------------------------------------------------------------

std::vector<bool> findUndercuts(const std::vector<OffsetSegment>& segments, bool upper, Axis axis);
std::vector<OffsetSegment> bridgeUndercuts(const std::vector<OffsetSegment>& segments, bool upper, Axis axis);
std::vector<GrooveRecord> grooveBridges(const std::vector<OffsetSegment>& segments, bool upper, Axis axis);
// direction: the roughing pass axis (Axis::Z: longitudinal, Axis::X: facing).
std::vector<OffsetSegment> applyGroovingRules(const std::vector<OffsetSegment>& segments, Axis direction, bool isID,
                                              bool reverse, bool allowRadial, bool allowAxial);

// --- Queries ---------------------------------------------------------------

std::vector<double> crossingsAtX(const OffsetSegment& segment, double X);
std::vector<double> crossingsAtZ(const OffsetSegment& segment, double Z);
std::vector<double> tipFloorCrossingsAtX(const OffsetSegment& segment, double X, double noseRadius,
                                         const TipFactors& tip, bool ascending);
// Lowest (or highest) x of the segments; NaN for none.
double extremeX(const std::vector<OffsetSegment>& segments, bool lowest);

// --- Conversions -----------------------------------------------------------

std::vector<OffsetSegment> mergeCollinear(const std::vector<OffsetSegment>& segments);
std::vector<ContourElement> segmentsToElements(const std::vector<OffsetSegment>& segments);
std::vector<NominalSegment> toNominalSegments(const std::vector<ContourElement>& elements);

std::string elementTypeName(ElementType t);        // "LINE", "ARC"
std::string nominalTypeName(NominalType t);        // "zpar", ...
std::optional<NominalType> nominalTypeFromName(const std::string& s);

}  // namespace velquor::drawing
