// Moves written compactly for tables of cases:
//   G1 (25,5)->(25,-20) L2 37500ms
//   G2 (10,0)->(20,-10) C(15.084,-4.916) R7.072 L2 1234.5ms !R clamped: ...
// Points are (x radius, z); numbers rounded to 3 decimals.
#pragma once

#include <string>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/interpreter/move.h"

namespace velquor::testing {

using velquor::base::jsNumberToString;
using velquor::base::jsRound;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::moveTypeName;

inline std::string num(double v) {
  double r = jsRound(v * 1000) / 1000;
  return jsNumberToString(r == 0 ? 0 : r);
}

inline std::string notation(const Move& m) {
  std::string s(moveTypeName(m.type));
  s += " (" + num(m.from.x) + "," + num(m.from.z) + ")->(" + num(m.to.x) + "," + num(m.to.z) + ")";
  if (m.center) s += " C(" + num(m.center->x) + "," + num(m.center->z) + ")";
  if (m.radius) s += " R" + num(*m.radius);
  s += " L" + std::to_string(m.lineNumber) + " " + jsNumberToString(jsRound(m.durationMs * 10) / 10) + "ms";
  if (m.warning) s += " !" + *m.warning;
  return s;
}

inline std::string notation(const MoveList& moves) {
  std::string s;
  for (const Move& m : moves) {
    if (!s.empty()) s += "\n";
    s += notation(m);
  }
  return s;
}

inline std::string lines(std::initializer_list<const char*> l) {
  std::string s;
  bool first = true;
  for (const char* x : l) {
    if (!first) s += "\n";
    first = false;
    s += x;
  }
  return s;
}

}  // namespace velquor::testing
