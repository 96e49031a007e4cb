// Tools in order of first appearance and the view box of a move list.
#include <algorithm>
#include <cmath>
#include <utility>

#include "velquor/interpreter/interpret.h"

namespace velquor::interpreter {

void ToolListBuilder::add(const MoveList& moves, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) add(moves[i]);
}

void ToolListBuilder::add(const Move& m) {
  // Runs of moves share their tool: look the code up only when it changes.
  if (last_ && *last_ == m.toolCode) return;
  last_ = m.toolCode;
  if (m.toolCode == "T0000") return;
  for (const ToolListItem& t : out_)
    if (t.code == m.toolCode) return;
  out_.push_back({m.toolCode, m.toolIndex});
}

std::vector<ToolListItem> ToolListBuilder::finish() {
  std::stable_sort(out_.begin(), out_.end(), [](const ToolListItem& a, const ToolListItem& b) { return a.index < b.index; });
  last_.reset();
  return std::exchange(out_, {});
}

std::vector<ToolListItem> listTools(const MoveList& moves) {
  ToolListBuilder b;
  b.add(moves, 0, moves.size());
  return b.finish();
}

void BoundsBuilder::add(const MoveList& moves, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) add(moves[i]);
}

void BoundsBuilder::merge(const BoundsBuilder& later) {
  // On a tie the earlier side stays, as when the moves are added in order.
  if (!later.any_) return;
  any_ = true;
  if (later.minX_ < minX_) minX_ = later.minX_;
  if (later.maxX_ > maxX_) maxX_ = later.maxX_;
  if (later.minZ_ < minZ_) minZ_ = later.minZ_;
  if (later.maxZ_ > maxZ_) maxZ_ = later.maxZ_;
}

Bounds BoundsBuilder::finish() const {
  if (!any_) return {-5, 40, -40, 10};
  double mX = std::max(0.12 * (maxX_ - minX_), 2.0);
  double mZ = std::max(0.12 * (maxZ_ - minZ_), 5.0);
  return {std::min(0.0, minX_ - mX), maxX_ + mX, minZ_ - mZ, maxZ_ + mZ};
}

void PieceBounds::add(const MoveList& moves, std::size_t from, std::size_t to) {
  while (from < to) {
    if (pieces_.empty() || pieces_.back().end - pieces_.back().start >= kPiece) pieces_.push_back({from, from, {}});
    Piece& p = pieces_.back();
    const std::size_t end = std::min(to, p.start + kPiece);
    p.box.add(moves, from, end);
    p.end = from = end;
  }
}

void PieceBounds::splice(const MoveList& moves, std::size_t head, std::size_t oldTail, std::size_t newTail) {
  std::vector<Piece> before;
  std::vector<Piece> after;
  for (Piece& p : pieces_) {
    if (p.end <= head) {
      before.push_back(std::move(p));
    } else if (p.start >= oldTail) {
      p.start = p.start - oldTail + newTail;
      p.end = p.end - oldTail + newTail;
      after.push_back(std::move(p));
    }
  }
  // The pieces cut by the change are read again with the new moves.
  const std::size_t from = before.empty() ? 0 : before.back().end;
  const std::size_t to = after.empty() ? moves.size() : after.front().start;
  pieces_ = std::move(before);
  add(moves, from, to);
  // A short piece left at a cut goes into its neighbour, so that the
  // pieces stay near kPiece long however many edits come.
  for (Piece& p : after) {
    Piece& last = pieces_.empty() ? p : pieces_.back();
    if (&last != &p && (last.end - last.start) + (p.end - p.start) <= kPiece + kPiece / 8) {
      last.box.merge(p.box);
      last.end = p.end;
    } else {
      pieces_.push_back(std::move(p));
    }
  }
}

Bounds PieceBounds::finish() const {
  BoundsBuilder all;
  for (const Piece& p : pieces_) all.merge(p.box);
  return all.finish();
}

Bounds computeBounds(const MoveList& moves) {
  BoundsBuilder b;
  b.add(moves, 0, moves.size());
  return b.finish();
}

}  // namespace velquor::interpreter
