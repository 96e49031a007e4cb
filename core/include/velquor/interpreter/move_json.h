// Moves as JSON records, fields in the record's order; absent optional
// fields are left out. Used at the export boundary and for stored hand-overs.
#pragma once

#include "velquor/base/json.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move.h"

namespace velquor::interpreter {

base::Json moveToJson(const Move& m);
base::Json movesToJson(const MoveList& moves);
// Reads a record written by moveToJson (or by the documents); missing fields
// take the record's defaults, a wrong type throws std::invalid_argument.
Move moveFromJson(const base::Json& j);
MoveList movesFromJson(const base::Json& j);

base::Json boundsToJson(const Bounds& b);

}  // namespace velquor::interpreter
