// The interpreter's modal state and the cycle memory: what one call of
// interpretProgram carries from line to line.
#pragma once

#include <optional>
#include <string>

#include "velquor/interpreter/move.h"

namespace velquor::interpreter {

// Modal state of a Fanuc-style lathe control. x is a radius; X words are
// diameters and are halved when read (diameterMode never changes).
struct ModalState {
  double x = 0;
  double z = 0;
  MoveType motionMode = MoveType::G0;   // G0 .. G3 only
  bool absMode = true;
  bool diameterMode = true;
  int toolIndex = 0;                    // 0 before the first T word, -1 for T0000
  ShortText toolCode = "T0000";     // as the moves hold it, copied into each
  double feedRate = 0.2;
  FeedMode feedMode = FeedMode::PerRev;
  double spindleRpm = 200;
  SpindleMode spindleMode = SpindleMode::G97;
  double cssSpeed = 0;                  // m/min under G96
  double cssMaxRPM = 9999;              // set by G50 S
  friend bool operator==(const ModalState&, const ModalState&) = default;
};

// The simple cycle that stays in force for later lines until G80.
enum class SimpleCycle { G90, G92, G94 };

// What the canned cycles remember between lines of one program.
struct CycleMemory {
  double g71Depth = 0;
  double g71Escape = 0;
  double g72Depth = 0;
  double g72Escape = 0;
  double lastNs = 0;
  double lastNf = 0;
  // G73 first line: U, W and R as written (none until one is given).
  std::optional<double> g73XRelief;
  std::optional<double> g73ZRelief;
  std::optional<double> g73Divisions;
  double g76MinCut = 0.05;
  double g76FinAllowance = 0.1;
  double g76FinPasses = 1;
  std::optional<SimpleCycle> simpleCycle;
  std::optional<double> simpleTaper;
  friend bool operator==(const CycleMemory&, const CycleMemory&) = default;
};

}  // namespace velquor::interpreter
