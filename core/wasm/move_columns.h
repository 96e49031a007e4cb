// A move list's columns as the page reads them: the header of
// vq_moves_columns_header (see velquor/interpreter/columns.h) and the line
// texts of vq_moves_columns_rawlines, for the interpreter's lists and the
// pipeline's final moves alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/interpret.h"

namespace velquor::wasm {

using velquor::interpreter::Bounds;
using velquor::interpreter::MoveColumns;
using velquor::interpreter::MoveList;
using velquor::interpreter::ToolListItem;
using velquor::interpreter::kColumnHeaderSize;

struct ColumnsOut {
  MoveColumns cols;
  std::string side;
  std::array<std::int32_t, kColumnHeaderSize> header{};
  // The line texts, built on first request (the canvas never needs them).
  bool linesBuilt = false;
  std::vector<std::int32_t> rawLineIndex;
  std::string rawLinesJson;
  std::array<std::int32_t, 3> rawLinesHeader{};

  // The columns of `moves` with their side table; the line texts are built
  // again on their next request.
  void build(const MoveList& moves, const Bounds& bounds, const std::vector<ToolListItem>& tools);
  // The same with the bounds and tools of `moves`, found in the same reading.
  void build(const MoveList& moves);
  // Columns already built, with the bounds and tools of their moves.
  void take(MoveColumns columns, const Bounds& bounds, const std::vector<ToolListItem>& tools);
  // The three words of the line texts of `moves` (the list build was given).
  const std::int32_t* rawLines(const MoveList& moves);

 private:
  void describe(const Bounds& bounds, const std::vector<ToolListItem>& tools);
};

}  // namespace velquor::wasm
