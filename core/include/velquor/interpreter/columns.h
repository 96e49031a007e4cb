// A move list as typed columns, so the canvas reads 100,000 moves without
// building 100,000 objects: one array per field, side tables for the texts.
//
// The WebAssembly fast path (core/wasm/interpreter_exports.cpp):
//
//   int  vq_moves_columns(const char* text, int textBytes, const char* dialect,
//                         int enableGoto, double rapidFeedRate, int mitsubishiGCodeList,
//                         double refX, double refZ, int refReturnOrder);
//        Interprets the UTF-8 text (refX/refZ NaN for none; refReturnOrder
//        0 simultaneous, 1 x-first, 2 z-first) and keeps the moves, their
//        columns, bounds and tool list under a handle (> 0); 0 on failure.
//   const int32_t* vq_moves_columns_header(int handle);
//        kColumnHeaderSize int32 words, indexed by ColumnSlot: the move
//        count, then for each column the byte offset of its first element in
//        the module's memory (Float64 columns 8-aligned, Int32 4-aligned,
//        Uint8 columns of `count` bytes), then the side table: the byte offset
//        and byte length of a UTF-8 JSON text
//          {"toolCodes":[...],"warnings":[...],"bounds":{minX,maxX,minZ,maxZ},
//           "tools":[{"code","index"},...]}.
//        Valid until the handle is freed.
//   char* vq_moves_columns_move(int handle, int index);
//        One move as its JSON record (rawLine and every field); free with
//        vq_result_free. Null when the index is out of range.
//   const int32_t* vq_moves_columns_rawlines(int handle);
//        Three int32 words, built on first call: the byte offset of an Int32
//        column (per move, the index of its rawLine), then the byte offset and
//        byte length of a UTF-8 JSON list of the distinct rawLine texts.
//   void vq_moves_columns_free(int handle);
//
// Absent optional numbers are NaN in their column; toolCode and warning are
// indexes into the side table's lists (-1: no warning).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {

enum ColumnSlot : int {
  kColCount = 0,
  // Float64
  kColFromX, kColFromZ, kColToX, kColToZ, kColCenterX, kColCenterZ, kColRadius,
  kColFeedRate, kColSpindleRpm, kColCssSpeed, kColDurationMs, kColDwellMs,
  // Int32
  kColLineNumber, kColToolIndex, kColToolCode, kColWarning,
  // Uint8
  kColType, kColFlags,
  // Side table
  kColSideJson, kColSideJsonBytes,
  kColumnHeaderSize
};

// Bits of the flags column.
enum MoveFlag : std::uint8_t {
  kFlagClockwise = 1,
  kFlagHasFeedMode = 2,
  kFlagPerMin = 4,            // feedMode "per_min" (else "per_rev")
  kFlagHasSpindleMode = 8,
  kFlagG96 = 16,              // spindleMode "G96" (else "G97")
  kFlagHasToolChangeDwell = 32,
  kFlagToolChangeDwell = 64,  // isToolChangeDwell true
};

namespace detail {
// The allocator of a column: growing a column leaves its new elements unset
// (a plain vector would zero them first), since each is written once right
// after, and zeroing megabytes of columns costs as much as filling them.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
}  // namespace detail

template <class T>
using Column = std::vector<T, detail::UnsetAllocator<T>>;

// Type column: 0 G0, 1 G1, 2 G2, 3 G3, 4 G4, 5 G28 (the MoveType values).
struct MoveColumns {
  Column<double> fromX, fromZ, toX, toZ, centerX, centerZ, radius, feedRate, spindleRpm, cssSpeed, durationMs, dwellMs;
  Column<std::int32_t> lineNumber, toolIndex, toolCode, warning;
  Column<std::uint8_t> type, flags;
  std::vector<std::string> toolCodes;  // distinct, in order of first appearance
  std::vector<std::string> warnings;   // distinct, in order of first appearance
  std::size_t size() const { return type.size(); }
};

MoveColumns toColumns(const MoveList& moves);
// The same with computeBounds and listTools of the moves, in one reading of
// the list.
MoveColumns toColumns(const MoveList& moves, Bounds& bounds, std::vector<ToolListItem>& tools);

// That reading a run of moves at a time: `add` takes moves [from, to) of the
// list, the runs in order; `finish` gives what toColumns(moves, bounds, tools)
// gives for all of them.
class ColumnsBuilder {
 public:
  explicit ColumnsBuilder(std::size_t expectedMoves);
  ~ColumnsBuilder();
  ColumnsBuilder(const ColumnsBuilder&) = delete;
  ColumnsBuilder& operator=(const ColumnsBuilder&) = delete;
  void add(const MoveList& moves, std::size_t from, std::size_t to);
  MoveColumns finish(Bounds& bounds, std::vector<ToolListItem>& tools);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// interpretProgram and toColumns(moves, bounds, tools) of its list, the
// columns read a slice of lines at a time while that slice's moves are still
// in the cache; the same list, columns, bounds and tools.
MoveList interpretToColumns(std::string_view text, const RefOptions& refOptions, std::string_view dialect,
                            bool enableGoto, double rapidFeedRate, int mitsubishiGCodeList, MoveColumns& columns,
                            Bounds& bounds, std::vector<ToolListItem>& tools);

}  // namespace velquor::interpreter
