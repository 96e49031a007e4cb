// Word scanning, surface speed, durations and cycle moves shared by the line
// loop and the canned cycles.
#include "interpreter/words.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velquor/base/jsnum.h"

namespace velquor {

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The number of a word starting right after its letter at `pos`.
std::optional<double> numberAfter(std::string_view line, std::size_t pos) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  auto n = scanDecimal(line.substr(pos));
  if (!n || !wordInRange(n->value)) return std::nullopt;
  return n->value;
}

double straightLength(LathePoint a, LathePoint b) { return std::hypot(b.x - a.x, b.z - a.z); }

}  // namespace

std::optional<double> addressValue(std::string_view line, char letter) {
  const char up = asciiUpper(letter);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (asciiUpper(line[i]) != up) continue;
    if (i > 0 && isAsciiAlpha(line[i - 1])) continue;
    if (auto v = numberAfter(line, i + 1)) return v;
  }
  return std::nullopt;
}

void gWordList(std::string_view line, std::vector<double>& out) {
  out.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != 'G' && line[i] != 'g') continue;
    if (i > 0 && isAsciiAlpha(line[i - 1])) continue;
    std::size_t j = i + 1;
    while (j < line.size() && isBlank(line[j])) ++j;
    std::size_t start = j;
    while (j < line.size() && isAsciiDigit(line[j])) ++j;
    if (j == start) continue;
    std::size_t end = j;
    if (j + 1 < line.size() && line[j] == '.' && isAsciiDigit(line[j + 1])) {
      end = j + 1;
      while (end < line.size() && isAsciiDigit(line[end])) ++end;
    }
    out.push_back(jsParseFloat(line.substr(start, end - start)));
    i = end - 1;
  }
}

std::vector<double> gWordList(std::string_view line) {
  std::vector<double> out;
  gWordList(line, out);
  return out;
}

double rpmFromSurfaceSpeed(double diameter, double vc, double maxRpm) {
  return std::min(1000 * vc / (std::numbers::pi * std::max(0.001, std::fabs(diameter))), maxRpm);
}

double moveDurationMs(MoveType type, LathePoint from, LathePoint to, std::optional<LathePoint> center,
                      std::optional<double> radius, bool clockwise, double feedRate, FeedMode feedMode,
                      double spindleRpm, std::optional<double> dwellMs, double rapidFeedRate) {
  if (type == MoveType::G4) return dwellMs ? *dwellMs : 1000;
  double d = 0.01;
  if (type == MoveType::G0 || type == MoveType::G1) {
    d = straightLength(from, to);
  } else if ((type == MoveType::G2 || type == MoveType::G3) && center && radius && *radius != 0) {
    double a0 = std::atan2(from.x - center->x, from.z - center->z);
    double a1 = std::atan2(to.x - center->x, to.z - center->z);
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    d = *radius * sweep;
  }
  d = std::max(0.01, d);
  if (type == MoveType::G0) return std::max(5.0, 60000 * d / std::max(1.0, rapidFeedRate));
  double v = feedMode == FeedMode::PerRev ? feedRate * spindleRpm : feedRate;
  return std::max(10.0, 60000 * d / std::max(1.0, v));
}

std::optional<ArcFromRadius> arcCenterFromRadius(LathePoint from, LathePoint to, double rValue, bool clockwise) {
  double dx = to.x - from.x;
  double dz = to.z - from.z;
  double s = std::hypot(dx, dz);
  if (s < 1e-9 || std::isnan(rValue) || rValue == 0) return std::nullopt;
  double r = std::fabs(rValue);
  bool clamped = false;
  if (s > 2 * r) {
    r = s / 2 + 0.001;
    clamped = true;
  }
  double h = std::sqrt(std::max(0.0, r * r - (s / 2) * (s / 2)));
  double u = ((clockwise && rValue > 0) || (!clockwise && rValue < 0)) ? 1 : -1;
  double mx = (from.x + to.x) / 2;
  double mz = (from.z + to.z) / 2;
  return ArcFromRadius{{mx - u * h * dz / s, mz + u * h * dx / s}, r, clamped, s};
}

CycleContext makeCycleContext(const ModalState& state, int lineIndex, std::string_view rawLine,
                              double rapidFeedRate) {
  CycleContext c;
  c.toolIndex = state.toolIndex;
  c.toolCode = state.toolCode;
  c.lineNumber = lineIndex + 1;
  c.rawLine = rawLine;
  c.feedRate = state.feedRate;
  c.feedMode = state.feedMode;
  c.spindleRpm = state.spindleRpm;
  c.diameterMode = state.diameterMode;
  c.rapidFeedRate = rapidFeedRate;
  return c;
}

Move cycleMove(MoveType type, LathePoint from, LathePoint to, const CycleContext& ctx) {
  Move m;
  m.type = type;
  m.from = from;
  m.to = to;
  m.clockwise = false;
  m.toolIndex = ctx.toolIndex;
  m.toolCode = std::string(ctx.toolCode);
  m.lineNumber = ctx.lineNumber;
  m.rawLine = std::string(ctx.rawLine);
  m.feedRate = ctx.feedRate;
  m.feedMode = ctx.feedMode;
  m.spindleRpm = ctx.spindleRpm;
  m.durationMs = moveDurationMs(type, from, to, std::nullopt, std::nullopt, false, ctx.feedRate, ctx.feedMode,
                                ctx.spindleRpm, std::nullopt, ctx.rapidFeedRate);
  return m;
}

Move cycleRapid(LathePoint from, LathePoint to, const CycleContext& ctx) {
  return cycleMove(MoveType::G0, from, to, ctx);
}

Move cycleFeed(LathePoint from, LathePoint to, const CycleContext& ctx, std::optional<double> feedRate) {
  if (!feedRate) return cycleMove(MoveType::G1, from, to, ctx);
  CycleContext c = ctx;
  c.feedRate = *feedRate;
  return cycleMove(MoveType::G1, from, to, c);
}

std::optional<double> BlockMap::numberOf(std::string_view l) {
  std::size_t p = 0;
  while (p < l.size() && isBlank(l[p])) ++p;
  if (p >= l.size() || (l[p] != 'N' && l[p] != 'n')) return std::nullopt;
  std::size_t start = ++p;
  while (p < l.size() && isAsciiDigit(l[p])) ++p;
  if (p == start) return std::nullopt;
  return jsParseInt(l.substr(start, p - start));
}

void BlockMap::build() const {
  built_ = true;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto n = numberOf(lines_[i])) map_[*n] = static_cast<int>(i);
  }
}

std::optional<int> BlockMap::lineOf(double blockNumber) const {
  if (!built_) build();
  auto it = map_.find(blockNumber);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string_view> BlockMap::blockLines(double ns, double nf) const {
  auto a = lineOf(jsRound(ns));
  auto b = lineOf(jsRound(nf));
  const bool none = !a || !b || *b < *a;
  if (lookups) lookups->push_back({jsRound(ns), jsRound(nf), none ? -1 : *a, none ? -1 : *b});
  if (none) return {};
  return {lines_.begin() + *a, lines_.begin() + *b + 1};
}

}  // namespace velquor
