// Tool nose radius compensation of a finishing contour and the G-code text
// written for it: the imaginary tip's path (G40), the nominal contour inside
// a G41/G42 block for the control's own compensation, and the number formats
// of all generated blocks. Every X word is a diameter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velquor/drawing/contour.h"

namespace velquor::drawing {

// Where the nose centre lies from the imaginary tip point: +1 or −1 across x
// and across z.
struct TipFactors {
  double xParallel = 1;
  double zFacing = 1;
};

struct TipCodeEntry {
  int code;
  TipFactors factors;
};
// Nose direction codes 1 to 4; the edge codes 5 to 8 have no entry.
inline constexpr TipCodeEntry TIP_CODE_FACTORS[] = {
    {1, {-1, -1}},
    {2, {-1, 1}},
    {3, {1, 1}},
    {4, {1, -1}},
};
std::optional<TipFactors> tipCodeFactors(int code);

inline constexpr const char* COMP_ON_TAG = "( ;;COMP_ON )";
inline constexpr const char* COMP_OFF_TAG = "( ;;COMP_OFF )";

// --- Number formats --------------------------------------------------------

// Fixed dp decimals, trailing zeros cut, the point kept: 10 -> "10.".
std::string formatCoord(double value, int dp = 3);
std::string formatDiameter(double radius, int dp = 3);
// Fixed dp decimals, trailing zeros and a bare point cut: 200 -> "200".
std::string formatTrimmed(double value, int dp = 3);

// --- One segment -------------------------------------------------------------

struct ArcFlags {
  bool gouge = false;       // the tip path would turn inside out
  bool degenerate = false;  // the tip path shrinks to a point
};
struct CompensatedArc {
  double rProg = 0;
  double tipCenterZ = 0, tipCenterX = 0;
  double startZ = 0, startX = 0, endZ = 0, endX = 0;
  ArcFlags flags;
};
CompensatedArc compensateArc(double centerZ, double centerX, double rNom, AcwDegrees startAngle, AcwDegrees endAngle,
                             bool acw, double R, const TipFactors& f);

struct CompensatedLine {
  ContourPoint start;
  ContourPoint end;
};
CompensatedLine compensateDiagonal(double z0, double x0, double z1, double x1, double R, const TipFactors& f);
CompensatedLine compensateChamfer45(double z0, double x0, double z1, double x1, double R, const TipFactors& f);

std::optional<ContourPoint> compensatedStart(const std::vector<NominalSegment>& segments, double R,
                                             const TipFactors& f);
ContourPoint nominalStart(const NominalSegment& s);
ContourPoint nominalEnd(const NominalSegment& s);

// --- Whole paths -------------------------------------------------------------

struct CompensatedElement {
  SegmentKind kind = SegmentKind::Line;
  ContourPoint endpoint;
  // Arc only.
  double entryZ = 0, entryX = 0;
  double centerZ = 0, centerX = 0;  // centre of the tip path
  double rProg = 0;
  bool acwDxf = true;
  bool degenerate = false;
  // The way the tool travels round the arc from entry to endpoint.
  bool travelAcw = true;
};

// The tip path element by element. Neighbours join where their tip paths
// meet (lines at the crossing of their working lines, a line and an arc where
// the line crosses the tip circle, two arcs where their tip circles meet);
// where they miss, an arc of radius R about the contour corner moved by
// −R·(zFacing, xParallel) is inserted, and halves of a line split by CAD
// noise are linked. Lines that turn back on each other fail.
std::vector<CompensatedElement> compensateChain(const std::vector<NominalSegment>& segments, double R,
                                                const TipFactors& f);
std::string emitCompensatedPath(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                const std::string& feedWord = "F0.2", int dp = 4);
std::string emitCompensatedPathReversed(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                        const std::string& feedWord = "F0.2", int dp = 4);
std::optional<ContourPoint> leadInPoint(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                        double distance);
std::optional<ContourPoint> leadOutPoint(const std::vector<NominalSegment>& segments, double R, const TipFactors& f,
                                         double distance);

// "G41", "G42", or none (no factors for the code, or no side).
std::optional<std::string> compCode(double dirX, double dirZ, int tipCode);

struct ControllerCompInput {
  std::vector<NominalSegment> nomSegs;
  std::string compMode;  // "G41" or "G42"
  std::string feedStr;
  std::optional<std::string> finalFeedStr;
  int decimals = 3;
  double leadInDist = 0;
  std::string contourSide = "OD";  // or "ID"
};
std::vector<std::string> emitControllerCompBlock(const ControllerCompInput& in);

std::string keepFirstFeed(const std::string& text, bool feedAlreadyWritten,
                          const std::optional<std::string>& finalFeedWord);

// Arcs of a half turn or more are written by all three emitters as two
// arcs split at their middle angle.

// One arc as "G2"/"G3" X Z R by the chord rule (centre right of the chord or
// on it: G2), which names the arc's own direction up to a half turn.
std::string formatArcBlock(double fromZ, double fromX, double toZ, double toX, double centerZ, double centerX,
                           double r, const std::string& feedWord, int dp = 4);

}  // namespace velquor::drawing
