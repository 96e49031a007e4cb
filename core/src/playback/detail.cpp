// Step timing, cutting speed and WAITE statements for the playback engine.
#include "detail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velquor/base/jsnum.h"

namespace velquor::playback::detail {

double arcSweep(const Move& m) {
  const LathePoint c = *m.center;
  const double a0 = std::atan2(m.from.x - c.x, m.from.z - c.z);
  const double a1 = std::atan2(m.to.x - c.x, m.to.z - c.z);
  double sweep = m.clockwise ? a0 - a1 : a1 - a0;
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  return sweep;
}

double stepDurationMs(const MoveList& moves, long long index, double rapid) {
  if (index < 0 || index >= static_cast<long long>(moves.size())) return 100;
  const Move& m = moves[static_cast<std::size_t>(index)];
  if (m.durationMs > 0) return m.durationMs;
  if (m.type == MoveType::G4) return std::max(0.0, m.dwellMs.value_or(1000));
  double length = 0.1;
  if (m.type == MoveType::G0 || m.type == MoveType::G1) {
    length = std::hypot(m.to.x - m.from.x, m.to.z - m.from.z);
  } else if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    length = *m.radius * arcSweep(m);
  }
  length = std::max(length, 0.01);
  if (m.type == MoveType::G0) return std::max(5.0, 60000 * length / std::max(1.0, rapid));
  double feed;
  if (m.feedMode == FeedMode::PerMin) {
    feed = m.feedRate.value_or(300);
  } else {
    feed = m.feedRate.value_or(0.2) * std::max(1.0, m.spindleRpm.value_or(200));
  }
  return std::max(10.0, 60000 * length / std::max(1.0, feed));
}

std::optional<double> cuttingSpeed(std::optional<double> diameter, std::optional<double> rpm) {
  if (!diameter || !rpm || !std::isfinite(*diameter) || !std::isfinite(*rpm)) return std::nullopt;
  if (!(*diameter > 0) || !(*rpm > 0)) return std::nullopt;
  return std::numbers::pi * *diameter * *rpm / 1000;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// "^(?:N\d+\s*)?WAITE\s*\(\s*(\d+)\s*\)" on a trimmed, upper-cased line.
std::optional<int> matchWaite(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == 'N') {
    std::size_t j = i + 1;
    while (j < s.size() && isAsciiDigit(s[j])) ++j;
    if (j > i + 1) i = skipBlanks(s, j);
  }
  if (s.substr(i, 5) != "WAITE") return std::nullopt;
  i = skipBlanks(s, i + 5);
  if (i >= s.size() || s[i] != '(') return std::nullopt;
  i = skipBlanks(s, i + 1);
  const std::size_t d0 = i;
  double value = 0;
  while (i < s.size() && isAsciiDigit(s[i])) value = value * 10 + (s[i++] - '0');
  if (i == d0) return std::nullopt;
  i = skipBlanks(s, i);
  if (i >= s.size() || s[i] != ')') return std::nullopt;
  return static_cast<int>(std::min(value, 2147483647.0));
}

}  // namespace

std::vector<WaiteLine> waiteStatements(std::string_view text) {
  std::vector<WaiteLine> out;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    ++lineNumber;
    const std::string upper = asciiUpper(jsTrim(text.substr(start, nl - start)));
    if (auto ch = matchWaite(upper)) out.push_back({*ch, lineNumber});
    start = nl + 1;
  }
  return out;
}

}  // namespace velquor::playback::detail
