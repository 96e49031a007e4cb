// The check of the pipeline tests: a held pipeline's result equals a fresh
// one's on the same input, move for move, and the view's list and playback's
// digest each channel holds equal a pass over its final moves.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "velquor/interpreter/move_json.h"
#include "velquor/pipeline/pipeline.h"
#include "velquor/playback/move_digest.h"

namespace velquor::pipeline {

using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::moveToJson;

// The tuple holds references into m, so it is good only while m lives. Only the members listed
// here are compared: a member added to Move goes unchecked until it is tied in as well. They
// compare with ==, so a plain double that is NaN in both moves still counts as a difference.
inline auto fields(const Move& m) {
  return std::tie(m.from, m.to, m.center, m.durationMs, m.feedRate, m.spindleRpm, m.cssSpeed, m.radius, m.dwellMs,
                  m.toolCode, m.rawLine, m.warning, m.toolIndex, m.lineNumber, m.type, m.clockwise, m.feedMode,
                  m.spindleMode, m.isToolChangeDwell);
}

// The size check comes first because the loop indexes both lists by inc's size. A failed ASSERT_EQ
// or FAIL leaves this function alone, so the caller runs on and has to ask HasFailure if it wants
// to stop.
inline void expectSameMoves(const MoveList& inc, const MoveList& full, const std::string& what) {
  ASSERT_EQ(inc.size(), full.size()) << what;
  for (std::size_t i = 0; i < inc.size(); ++i) {
    // The JSON is built only for the first move that differs, which keeps long equal lists cheap
    // and the report short.
    if (fields(inc[i]) != fields(full[i])) {
      FAIL() << what << ": move " << i << "\n  held  " << moveToJson(inc[i]).dump() << "\n  fresh "
             << moveToJson(full[i]).dump();
    }
  }
}

inline auto pathFields(const view::PathMove& m) {
  return std::tie(m.type, m.from, m.to, m.clockwise, m.hasArc, m.center, m.radius, m.toolIndex, m.lineNumber);
}

// The view's list a channel holds is its final moves converted, whatever
// shifted, reused or rebuilt them.
inline void expectViewMoves(const PipelineChannel& c, const std::string& what) {
  ASSERT_NE(c.pathMoves, nullptr) << what;
  // The wanted list comes from the channel's own moves, so this shows that the two lists agree,
  // not that the moves are right; expectSameMoves covers that.
  const std::vector<view::PathMove> want = view::pathMoves(*c.moves);
  ASSERT_EQ(c.pathMoves->size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const view::PathMove& m = (*c.pathMoves)[i];
    if (pathFields(m) != pathFields(want[i]))
      FAIL() << what << ": view move " << i << " of line " << m.lineNumber << ", wanted line " << want[i].lineNumber;
  }
}

// What playback reads of a channel's moves, gathered while they were built,
// equals a pass over the finished list (lengths to the bit).
inline void expectDigest(const PipelineChannel& c, const std::string& what) {
  ASSERT_NE(c.digest, nullptr) << what;
  const playback::MoveDigest want = playback::moveDigest(*c.moves);
  const playback::MoveDigest& got = *c.digest;
  ASSERT_EQ(got.lengths.size(), want.lengths.size()) << what;
  for (std::size_t i = 0; i < want.lengths.size(); ++i) {
    // Comparing the bits lets a NaN match the same NaN and tells 0.0 from -0.0, where == would do
    // the reverse in both cases.
    if (std::bit_cast<std::uint64_t>(got.lengths[i]) != std::bit_cast<std::uint64_t>(want.lengths[i]))
      FAIL() << what << ": length of move " << i << " is " << got.lengths[i] << ", wanted " << want.lengths[i];
  }
  EXPECT_EQ(got.lineReach, want.lineReach) << what;
  EXPECT_EQ(got.lastLineDrop, want.lastLineDrop) << what;
  EXPECT_EQ(got.anyNaN, want.anyNaN) << what;
}

// The two results must come from different pipelines: run returns a reference to a result that the
// next run updates, so one pipeline's result would be compared with itself. The channels'
// generation is left out, since it goes up when a held pipeline redoes a channel and may differ
// from a fresh one's.
inline void expectSameResult(const PipelineResult& inc, const PipelineResult& full, const std::string& what) {
  expectSameMoves(*inc.k1.moves, *full.k1.moves, what + " K1");
  expectSameMoves(*inc.k2.moves, *full.k2.moves, what + " K2");
  expectViewMoves(inc.k1, what + " K1");
  expectViewMoves(inc.k2, what + " K2");
  // The fresh side is checked too, because an error that both pipelines share would pass a
  // comparison between them.
  expectViewMoves(full.k1, what + " fresh K1");
  expectViewMoves(full.k2, what + " fresh K2");
  expectDigest(inc.k1, what + " K1");
  expectDigest(inc.k2, what + " K2");
  expectDigest(full.k1, what + " fresh K1");
  expectDigest(full.k2, what + " fresh K2");
  EXPECT_EQ(inc.k1.bounds, full.k1.bounds) << what;
  EXPECT_EQ(inc.k2.bounds, full.k2.bounds) << what;
  EXPECT_EQ(inc.k1.tools, full.k1.tools) << what;
  EXPECT_EQ(inc.k2.tools, full.k2.tools) << what;
  EXPECT_EQ(inc.syncPoints, full.syncPoints) << what;
  EXPECT_EQ(inc.viewBounds, full.viewBounds) << what;
  EXPECT_EQ(inc.setmsEntries, full.setmsEntries) << what;
  EXPECT_EQ(inc.lastSpindle, full.lastSpindle) << what;
  // Pointers keep the channels from being copied into the pairs.
  const std::pair<const PipelineChannel*, const PipelineChannel*> channels[] = {{&inc.k1, &full.k1}, {&inc.k2, &full.k2}};
  for (const auto& [a, b] : channels) {
    EXPECT_EQ(a->macroExtract.varNumbers, b->macroExtract.varNumbers) << what;
    EXPECT_EQ(a->macroExtract.assignments, b->macroExtract.assignments) << what;
    EXPECT_EQ(a->macroExtract.commentedAssignments, b->macroExtract.commentedAssignments) << what;
    EXPECT_EQ(a->macroMap, b->macroMap) << what;
    EXPECT_EQ(a->rParameters, b->rParameters) << what;
  }
}

}  // namespace velquor::pipeline
