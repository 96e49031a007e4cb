// The turning cycle generator: roughing passes along Z or X on the outside or
// in a bore, optional groove roughing and a finishing pass with the nose
// radius compensated by the generator (G40) or by the control (G41/G42);
// the dialog's derived values (stock, corner checks, pass estimate) and the
// marker comments that delimit a generated block inside a program.
//
// Plane as in velquor/drawing/contour.h: z along the axis, x a radius; every
// X word written is a diameter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velquor/drawing/contour.h"
#include "velquor/interpreter/machine_config.h"

namespace velquor::cam {

using drawing::ContourChain;

// The dialog's values; numbers are held as the typed text.
struct CamParams {
  std::string camMode = "roughingAndFinal";  // "roughing", "finalOnly"
  std::string contourSide = "OD";            // "ID"
  std::string direction = "Z";               // "X"
  bool reverseDir = false;
  std::string stockXDia;
  std::string stockZ;
  std::string doc = "1";
  std::string docStrategy = "constant";  // "even"
  std::string noseRadius = "0.4";
  std::string feedrate = "0.2";
  bool finalFeedSame = true;
  std::string finalFeedrate = "0.2";
  std::string feedUnit = "mm/rev";  // "mm/min"
  int decimals = 3;                 // or 2
  std::string xAllow = "0";
  std::string zAllow = "0";
  std::string zClearance = "2";
  std::string xClearance = "1";
  bool angledEntry = false;
  std::string entryAngle = "45";
  std::string entryFeedrate;
  std::string uRetract = "1";
  std::string wRetract = "1";
  int tipCode = 3;
  std::string compMode = "G40";         // "G41G42"
  std::string compScope = "finishing";  // "all"
  std::string finalPassXOffset = "0";
  std::string finalPassZOffset = "0";
  bool finishPassReverse = false;
  bool allowRadialGrooving = false;
  bool allowAxialGrooving = false;
};

struct CamGeneratorParams {
  bool directionX = false;  // facing passes; else longitudinal
  bool reverseDir = false;
  bool feedPerMinute = false;
  int decimals = 3;
  int tipCode = 3;
  bool controllerComp = false;  // G41/G42
  bool compAll = false;         // G41/G42 on the roughing passes too
  bool isID = false;
  bool evenDoc = false;
  bool allowRadialGrooving = false;
  bool allowAxialGrooving = false;
  bool angledEntry = false;
  int channel = 1;
  double stockX = 0;  // radius
  double stockZ = 0;
  double depthOfCut = 0;
  double toolNoseRadius = 0;
  double xAllowance = 0;  // diameter
  double zAllowance = 0;
  double finalPassXOffset = 0;  // diameter
  double finalPassZOffset = 0;
  double feedrate = 0.2;
  std::optional<double> finalFeedrate;
  double uRetract = 1;
  double wRetract = 1;
  double zClearance = 2;
  double xClearance = 1;
  double entryAngle = 45;
  std::optional<double> entryFeedrate;
  bool includeFinalPass = true;
  bool finalPassOnly = false;
  bool finishPassReverse = false;
  std::optional<ContourChain> stockContour;
  int xSign = 1;
  int zSign = 1;
  std::string cncDialect = "fanuc";
};

// The leading decimal number of a text; NaN when there is none or it is not
// finite.
double numberOfText(const std::string& text);

CamGeneratorParams camGeneratorParams(const CamParams& params, int channel, const velquor::interpreter::MachineConfig* config,
                                      const ContourChain* restStock);

struct CamResult {
  std::string gcode;  // lines joined by LF, no final LF
  int passCount = 0;
  std::vector<std::string> warnings;
};

// Pure and cheap: run on every change of the dialog.
CamResult generateTurningCycle(const ContourChain& chain, const CamGeneratorParams& params);

struct DefaultStock {
  std::string xDia;
  std::string z;
  std::string chuckZ;
};
DefaultStock defaultStock(const ContourChain& chain, const std::string& side = "OD");

struct CornerFinding {
  int entityIndex = 0;
  double radius = 0;
  double noseRadius = 0;
  double compensated = 0;
};
struct CornerCheck {
  std::vector<CornerFinding> errors;    // compensated radius below 0
  std::vector<CornerFinding> warnings;  // below 0.05
};
CornerCheck cornerCheck(const ContourChain& chain, double noseRadius, bool isID);

int estimatePasses(const ContourChain& chain, const CamGeneratorParams& params);

// --- Marked blocks -----------------------------------------------------------

std::string wrapCamBlock(const std::string& gcode, const std::string& id);

struct CamBlockRange {
  std::optional<std::string> id;  // none: a block written before markers
  int startLine = 0;              // 1-based, inclusive, markers included
  int endLine = 0;
};
// The marked block holding `line` (1-based), else the legacy block holding
// it, else none.
std::optional<CamBlockRange> camBlockAtLine(const std::string& text, int line);
// The lines of the block with that id: its first start marker and the first
// matching end marker after it.
std::optional<CamBlockRange> camBlockById(const std::string& text, const std::string& id);

// `block` in place of the lines of `range` (none: appended at the end).
std::string spliceCamBlock(const std::string& text, const std::optional<CamBlockRange>& range,
                           const std::string& block);

}  // namespace velquor::cam
