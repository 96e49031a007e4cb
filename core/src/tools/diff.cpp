// Line and character differences for the compare view. The search is Myers'
// linear-space refinement (section 4b of "An O(ND) Difference Algorithm and
// Its Variations"): the middle snake of each sub-problem is found by running
// the greedy search from both ends, then both halves are solved alone. The
// common head and tail are trimmed first; equal lines share one interned id.
#include "velquor/tools/diff.h"

#include <algorithm>
#include <cstdint>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"

namespace velquor::tools {

using base::editorLineEnds;
using base::isAsciiDigit;

namespace {

// The flag arrays link two phases: solve() marks changed positions in removed_ and added_, then
// run() reads them back as parts. A position whose flag stays 0 is matched.
class Differ {
 public:
  Differ(const std::vector<int>& a, const std::vector<int>& b, int cap)
      : a_(a), b_(b), cap_(cap < 0 ? 0 : cap), removed_(a.size(), 0), added_(b.size(), 0) {
    const long long n = static_cast<long long>(a.size()) + static_cast<long long>(b.size());
    // Sized for the rounds the cap allows, so that diagonals -d to d fit around off_. Ten elements
    // on each side with cap 4 give min(10, 3) + 2 = 5: the arrays hold 13 entries and d stops at
    // 3.
    const long long half = std::min<long long>((n + 1) / 2, cap_ / 2 + 1) + 2;
    off_ = static_cast<int>(half);
    vf_.assign(2 * half + 3, -1);
    vb_.assign(2 * half + 3, -1);
  }

  std::vector<DiffPart> run() {
    solve(0, static_cast<int>(a_.size()), 0, static_cast<int>(b_.size()), true);
    // Matched elements pair up in order, so walking both flag arrays side by
    // side gives the runs; each change run lists its removals first.
    std::vector<DiffPart> parts;
    auto push = [&parts](PartKind k, int count) {
      if (count == 0) return;
      if (!parts.empty() && parts.back().kind == k) parts.back().count += count;
      else parts.push_back({k, count});
    };
    const int n = static_cast<int>(a_.size());
    const int m = static_cast<int>(b_.size());
    int i = 0, j = 0;
    while (i < n || j < m) {
      int same = 0;
      while (i < n && j < m && !removed_[i] && !added_[j]) ++i, ++j, ++same;
      push(PartKind::Same, same);
      int r = 0, ad = 0;
      while (i < n && removed_[i]) ++i, ++r;
      while (j < m && added_[j]) ++j, ++ad;
      if (r == 0 && ad == 0 && same == 0) {
        // Only possible when one side ran out: the rest of the other is changed.
        while (i < n) ++i, ++r;
        while (j < m) ++j, ++ad;
      }
      push(PartKind::Removed, r);
      push(PartKind::Added, ad);
    }
    // Adjacent change runs separated by nothing merge into removed-then-added.
    std::vector<DiffPart> out;
    for (std::size_t p = 0; p < parts.size();) {
      if (parts[p].kind == PartKind::Same) {
        out.push_back(parts[p++]);
        continue;
      }
      int r = 0, ad = 0;
      // Summing by kind leaves at most one Removed and then one Added between Same parts;
      // buildDiffRows relies on that order to pair them.
      while (p < parts.size() && parts[p].kind != PartKind::Same) {
        (parts[p].kind == PartKind::Removed ? r : ad) += parts[p].count;
        ++p;
      }
      if (r) out.push_back({PartKind::Removed, r});
      if (ad) out.push_back({PartKind::Added, ad});
    }
    return out;
  }

 private:
  struct Snake {
    int xs, ys, xe, ye;
  };

  void changeAll(int a0, int a1, int b0, int b1) {
    for (int i = a0; i < a1; ++i) removed_[i] = 1;
    for (int j = b0; j < b1; ++j) added_[j] = 1;
  }

  // Ranges are half-open and index the whole input, so sub-problems can share the flag arrays.
  void solve(int a0, int a1, int b0, int b1, bool top) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
    // With one side used up, what is left of the other is purely removed or added.
    if (a0 == a1 || b0 == b1) {
      changeAll(a0, a1, b0, b1);
      return;
    }
    Snake s;
    if (!middleSnake(a0, a1, b0, b1, s)) {
      // Only the whole problem can be over the cap: its halves are closer.
      (void)top;
      changeAll(a0, a1, b0, b1);
      return;
    }
    // The snake's own elements keep their zero flags. Trimming leaves at least two edits here, and
    // each half takes about half of them, so the recursion ends and stays shallow.
    solve(a0, a0 + s.xs, b0, b0 + s.ys, false);
    solve(a0 + s.xe, a1, b0 + s.ye, b1, false);
  }

  // False when the edit distance of the sub-problem is above the cap.
  bool middleSnake(int a0, int a1, int b0, int b1, Snake& out) {
    // From here positions are local: x counts elements of a, y elements of b, and diagonal k is x
    // - y. vf holds the furthest x counted from the front, vb the furthest counted from the back.
    const int n = a1 - a0;
    const int m = b1 - b0;
    const int delta = n - m;
    const bool odd = (delta & 1) != 0;
    const int* a = a_.data() + a0;
    const int* b = b_.data() + b0;
    const int maxD = (n + m + 1) / 2;
    const int dLimit = std::min(maxD, off_ - 2);
    auto vf = [this](int k) -> int& { return vf_[static_cast<std::size_t>(k + off_)]; };
    auto vb = [this](int k) -> int& { return vb_[static_cast<std::size_t>(k + off_)]; };
    for (int d = 0; d <= dLimit; ++d) {
      // A meeting in the forward pass of round d means 2d - 1 edits, in the backward pass 2d. With
      // cap 4, a distance of 4 is still found in round 2, and round 3 stops here because 5 > 4.
      if (2 * d - 1 > cap_) return false;
      for (int k = -d; k <= d; k += 2) {
        int x;
        if (d == 0) {
          x = 0;
        } else {
          // A step right removes an element of a, so diagonal k - 1 must have been reached and a
          // must have an element left.
          const int right = (k > -d && vf(k - 1) >= 0 && vf(k - 1) < n) ? vf(k - 1) + 1 : -1;
          // A step down adds an element of b: x stays, and the new y, x - k, must not pass m.
          const int down = (k < d && vf(k + 1) >= 0 && vf(k + 1) - k <= m) ? vf(k + 1) : -1;
          x = std::max(right, down);
        }
        if (x < 0 || x - k < 0 || x - k > m || x > n) {
          // Marks the diagonal unreachable, so the next round does not extend a path from outside
          // the grid.
          vf(k) = -1;
          continue;
        }
        // Kept before the run of equal elements, because the snake starts right after the edit. It
        // may be empty.
        const int xs = x;
        int y = x - k;
        while (x < n && y < m && a[x] == b[y]) ++x, ++y;
        vf(k) = x;
        const int kr = delta - k;
        // With an odd delta the matching backward diagonals were written in round d - 1, hence the
        // tighter bounds. vb counts from the end, so the paths overlap once x reaches n - vb(kr).
        if (odd && kr >= -(d - 1) && kr <= d - 1 && vb(kr) >= 0 && x + vb(kr) >= n) {
          out = {xs, xs - k, x, y};
          return true;
        }
      }
      if (2 * d > cap_) return false;
      for (int k = -d; k <= d; k += 2) {
        int x;
        if (d == 0) {
          x = 0;
        } else {
          const int right = (k > -d && vb(k - 1) >= 0 && vb(k - 1) < n) ? vb(k - 1) + 1 : -1;
          const int down = (k < d && vb(k + 1) >= 0 && vb(k + 1) - k <= m) ? vb(k + 1) : -1;
          x = std::max(right, down);
        }
        if (x < 0 || x - k < 0 || x - k > m || x > n) {
          vb(k) = -1;
          continue;
        }
        const int xs = x;
        int y = x - k;
        while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y]) ++x, ++y;
        vb(k) = x;
        const int kf = delta - k;
        // With an even delta the matching forward diagonals were written earlier in this same
        // round, so the bound is d.
        if (!odd && kf >= -d && kf <= d && vf(kf) >= 0 && x + vf(kf) >= n) {
          // Converts back-counted positions to front-counted ones. For a = {1, 2} and b = {2, 3},
          // round 1 meets at k = -1 with xs = 0, x = 1, y = 2. The snake runs from (1, 0) to (2,
          // 1): 1 is removed, 2 kept, 3 added.
          out = {n - x, m - y, n - xs, m - (xs - k)};
          return true;
        }
      }
    }
    return false;
  }

  // References, so both sequences must outlive the Differ.
  const std::vector<int>& a_;
  const std::vector<int>& b_;
  int cap_;
  int off_ = 0;
  // Reused by sub-problems without clearing: a round reads only diagonals written by the round
  // before or by its own forward pass, so stale values are never seen.
  std::vector<int> vf_, vb_;
  std::vector<unsigned char> removed_, added_;
};

// Equal lines get one id. Open addressing over an FNV-1a hash: long
// programs intern hundreds of thousands of lines, and the standard map's
// nodes cost more than the search itself in wasm.
class LineIds {
 public:
  // A power of two at least twice `expected` lets a mask replace the modulo and leaves free slots
  // to end the probing, provided no more than `expected` distinct lines arrive. 20 lines give 64
  // slots.
  explicit LineIds(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    slots_.assign(cap, -1);
  }
  int id(std::string_view s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      const int slot = slots_[i];
      if (slot < 0) {
        slots_[i] = static_cast<int>(texts_.size());
        texts_.push_back(s);
        return slots_[i];
      }
      // Different lines can probe the same slot, so the text decides, not the hash.
      if (texts_[static_cast<std::size_t>(slot)] == s) return slot;
    }
  }

 private:
  std::vector<int> slots_;
  // Indexed by id. These are views, so the line text must outlive the table.
  std::vector<std::string_view> texts_;
};

// The parts of two line lists: the common head and tail are matched as text
// first, only the middle is interned and searched.
std::vector<DiffPart> lineParts(const std::vector<std::string_view>& l, const std::vector<std::string_view>& r,
                                bool ignoreN, int cap) {
  auto key = [ignoreN](std::string_view s) { return ignoreN ? stripLeadingN(s) : s; };
  std::size_t head = 0;
  while (head < l.size() && head < r.size() && key(l[head]) == key(r[head])) ++head;
  // The tail stops where the head ended, so no line is counted twice: "A", "A" against "A" gives
  // head 1 and tail 0.
  std::size_t tail = 0;
  while (tail < l.size() - head && tail < r.size() - head && key(l[l.size() - 1 - tail]) == key(r[r.size() - 1 - tail])) ++tail;
  LineIds ids(l.size() + r.size() - 2 * (head + tail));
  std::vector<int> a, b;
  a.reserve(l.size() - head - tail);
  b.reserve(r.size() - head - tail);
  for (std::size_t i = head; i < l.size() - tail; ++i) a.push_back(ids.id(key(l[i])));
  for (std::size_t i = head; i < r.size() - tail; ++i) b.push_back(ids.id(key(r[i])));
  std::vector<DiffPart> parts;
  if (head) parts.push_back({PartKind::Same, static_cast<int>(head)});
  for (const DiffPart& p : diffSequences(a, b, cap)) {
    if (!parts.empty() && parts.back().kind == p.kind) parts.back().count += p.count;
    else parts.push_back(p);
  }
  if (tail) {
    if (!parts.empty() && parts.back().kind == PartKind::Same) parts.back().count += static_cast<int>(tail);
    else parts.push_back({PartKind::Same, static_cast<int>(tail)});
  }
  return parts;
}

// Code points of UTF-8 text with the byte offset where each begins (and the
// text's length at the end).
void decodeUtf8(std::string_view s, std::vector<int>& cps, std::vector<std::size_t>& at) {
  std::size_t i = 0;
  while (i < s.size()) {
    at.push_back(i);
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps the loop
    // below in bounds.
    if (i + len > s.size()) len = 1;
    // The mask keeps the payload bits of the lead byte. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6)
    // | 0x29 gives 0xE9.
    int cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    cps.push_back(cp);
    i += len;
  }
  // The closing offset lets diffSpans read the end of a run that reaches the last character.
  at.push_back(s.size());
}

}  // namespace

// `cap` limits removals plus additions together. Above it, everything between the common head and
// tail comes back as changed.
std::vector<DiffPart> diffSequences(const std::vector<int>& a, const std::vector<int>& b, int cap) {
  return Differ(a, b, cap).run();
}

std::vector<std::string_view> compareLines(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  // A final line break opens no further line: "a\n" gives one line, "a\n\n" gives two.
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::string_view stripLeadingN(std::string_view line) {
  // Only a capital N in the first column counts. "N10 G1" becomes "G1", while " N10 G1" and "n10
  // G1" stay whole.
  if (line.size() < 2 || line[0] != 'N' || !isAsciiDigit(line[1])) return line;
  std::size_t i = 1;
  while (i < line.size() && isAsciiDigit(line[i])) ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

DiffRows buildDiffRows(std::string_view left, std::string_view right, bool ignoreLineNumbers, int cap) {
  // Declared at function level because the line views below may point into these strings.
  std::string lfLeft, lfRight;
  left = editorLineEnds(left, lfLeft);
  right = editorLineEnds(right, lfRight);
  const auto l = compareLines(left);
  const auto r = compareLines(right);
  const auto parts = lineParts(l, r, ignoreLineNumbers, cap);
  DiffRows out;
  out.rows.reserve(std::max(l.size(), r.size()));
  int li = 0, ri = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const DiffPart& part = parts[p];
    if (part.kind == PartKind::Same) {
      // Both indices are stored since, with line numbers ignored, the two lines may still differ
      // in their N word.
      for (int k = 0; k < part.count; ++k) out.rows.push_back({RowKind::Unchanged, li++, ri++});
    } else if (part.kind == PartKind::Removed && p + 1 < parts.size() && parts[p + 1].kind == PartKind::Added &&
               parts[p + 1].count == part.count) {
      // Equal counts pair line by line: two removed and two added give two Modified rows, but two
      // and three give two Removed and then three Added.
      for (int k = 0; k < part.count; ++k) out.rows.push_back({RowKind::Modified, li++, ri++});
      out.modified += part.count;
      ++p;
    } else if (part.kind == PartKind::Removed) {
      for (int k = 0; k < part.count; ++k) out.rows.push_back({RowKind::Removed, li++, -1});
      out.removed += part.count;
    } else {
      for (int k = 0; k < part.count; ++k) out.rows.push_back({RowKind::Added, -1, ri++});
      out.added += part.count;
    }
  }
  return out;
}

PathCompareRows buildPathCompareRows(std::string_view left, std::string_view right, bool ignoreLineNumbers, int cap) {
  std::string lfLeft, lfRight;
  left = editorLineEnds(left, lfLeft);
  right = editorLineEnds(right, lfRight);
  const auto l = compareLines(left);
  const auto r = compareLines(right);
  PathCompareRows out;
  int li = 0, ri = 0;
  for (const DiffPart& part : lineParts(l, r, ignoreLineNumbers, cap)) {
    for (int k = 0; k < part.count; ++k) {
      // Incrementing first makes the listed numbers start at 1, unlike the zero-based indices in
      // DiffRows.
      if (part.kind == PartKind::Same) ++li, ++ri;
      else if (part.kind == PartKind::Removed) out.left.push_back(++li);
      else out.right.push_back(++ri);
    }
  }
  return out;
}

std::vector<Span> diffSpans(std::string_view oldLine, std::string_view newLine, int cap) {
  std::vector<int> a, b;
  std::vector<std::size_t> atA, atB;
  decodeUtf8(oldLine, a, atA);
  decodeUtf8(newLine, b, atB);
  std::vector<Span> out;
  std::size_t i = 0, j = 0;
  // Same and Removed spans together spell the old line, Same and Added the new one. "X10" to "X12"
  // gives Same "X1", Removed "0", Added "2".
  for (const DiffPart& part : diffSequences(a, b, cap)) {
    const auto count = static_cast<std::size_t>(part.count);
    if (part.kind == PartKind::Added) {
      out.push_back({std::string(newLine.substr(atB[j], atB[j + count] - atB[j])), SpanKind::Added});
      j += count;
    } else {
      out.push_back({std::string(oldLine.substr(atA[i], atA[i + count] - atA[i])),
                     part.kind == PartKind::Same ? SpanKind::Same : SpanKind::Removed});
      i += count;
      if (part.kind == PartKind::Same) j += count;
    }
  }
  return out;
}

}  // namespace velquor::tools
