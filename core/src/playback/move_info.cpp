// The move information of the status line, its feed and cutting-speed texts
// and the path length since a sync point.
#include "velquor/playback/move_info.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "detail.h"
#include "velquor/base/jsnum.h"
#include "velquor/sync/cycle_time.h"

namespace velquor::playback {

using base::Json;
using base::jsNumberToString;
using base::jsRound;
using base::jsToFixed;
using interpreter::FeedMode;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;
using interpreter::SpindleMode;

using velquor::sync::cuttingSpeed;

// Turns one move into the figures and texts for a status line, and sums path lengths between two
// move indexes. moveInfo fills the record from the move, formatFeed and formatCuttingSpeed then
// read only that record, and the JSON pair writes and reads it. moveInfoLength is the shared
// measure: syncPathLength adds it up afresh on each call, while SyncDistance stores the lengths
// and keeps a running sum between calls.
const std::string_view kToolPaletteK1Dark[8] = {"#00E5FF", "#76FF03", "#E040FB", "#FFD740",
                                                "#69F0AE", "#FF4081", "#40C4FF", "#B2FF59"};
const std::string_view kToolPaletteK2Dark[8] = {"#FF6D00", "#FF4081", "#FFD740", "#FF1744",
                                                "#F4511E", "#FF6E40", "#FFAB40", "#FF9100"};

namespace {

std::string_view infoTypeName(MoveType t) {
  switch (t) {
    case MoveType::G0: return "Rapid";
    case MoveType::G1: return "Feed";
    case MoveType::G2: return "Arc CW";
    case MoveType::G3: return "Arc CCW";
    case MoveType::G4: return "Dwell";
    case MoveType::G28: return "G28";
  }
  // A value that matches no case is also shown as G28.
  return "G28";
}

}  // namespace

double moveInfoLength(const Move& m) {
  // An arc is measured along its curve only when both center and radius are known; otherwise the
  // straight distance between the end points is used. A move from x 0, z 0 to x 3, z 4 measures 5.
  if ((m.type == MoveType::G2 || m.type == MoveType::G3) && m.center && m.radius) {
    return *m.radius * detail::arcSweep(m);
  }
  return std::hypot(m.to.x - m.from.x, m.to.z - m.from.z);
}

MoveInfo moveInfo(const Move& m, ToolPalette palette) {
  MoveInfo info;
  info.lineNumber = m.lineNumber;
  info.type = std::string(infoTypeName(m.type));
  info.length = moveInfoLength(m);
  info.z = m.to.z;
  // Moves hold x as a radius, the record as a diameter: 12.5 becomes 25, the value behind the
  // surface speed and the Ø texts.
  info.x = 2 * m.to.x;
  info.toolCode = m.toolCode;
  // The cancel color applies even with an empty palette. With a tool index of 0 or more and no
  // palette, toolColor keeps its default.
  if (m.toolIndex < 0) {
    info.toolColor = std::string(kToolCancelColor);
  } else if (!palette.empty()) {
    // The index wraps at 8 and then at the palette size, so tool index 9 takes entry 1 of eight
    // colors. The emptiness test above keeps the second modulo from dividing by zero.
    info.toolColor = std::string(palette[static_cast<std::size_t>(m.toolIndex) % 8 % palette.size()]);
  }
  info.feedRate = m.feedRate;
  info.feedMode = m.feedMode;
  info.spindleRpm = m.spindleRpm;
  info.spindleMode = m.spindleMode;
  info.cssSpeed = m.cssSpeed;
  info.surfaceSpeed = cuttingSpeed(info.x, m.spindleRpm);
  return info;
}

std::optional<std::string> formatFeed(const MoveInfo& info) {
  // The negated comparison also turns away NaN, so a missing, zero, negative or NaN feed gives no
  // text.
  if (!info.feedRate || !(*info.feedRate > 0)) return std::nullopt;
  if (info.feedMode == FeedMode::PerMin) return "F" + jsNumberToString(jsRound(*info.feedRate)) + " mm/min";
  // A record without a feed mode ends up here too and is shown per revolution.
  return "F" + jsToFixed(*info.feedRate, 3) + " mm/rev";
}

std::optional<std::string> formatCuttingSpeed(const MoveInfo& info) {
  // In G96 the programmed speed takes precedence over the computed one. G96 without a positive
  // cssSpeed falls through to surfaceSpeed below.
  if (info.spindleMode == SpindleMode::G96 && info.cssSpeed && *info.cssSpeed > 0) {
    std::string text = "Vc " + jsNumberToString(*info.cssSpeed) + " m/min (programmed)";
    if (info.spindleRpm && *info.spindleRpm > 0 && info.x > 0) {
      text += " → ~" + jsNumberToString(jsRound(*info.spindleRpm)) + " RPM @ Ø" + jsToFixed(info.x, 1);
    }
    return text;
  }
  if (!info.surfaceSpeed) return std::nullopt;
  return "Vc " + jsNumberToString(jsRound(*info.surfaceSpeed)) + " m/min @ Ø" + jsToFixed(info.x, 1);
}

double syncPathLength(const MoveList& moves, long long from, long long to) {
  const long long end = std::min<long long>(to, static_cast<long long>(moves.size()));
  double sum = 0;
  // The range is half-open and clamped to the list: from -2 to 3 on ten moves sums indexes 0, 1
  // and 2. An empty or reversed range gives 0.
  for (long long i = std::max(0LL, from); i < end; ++i) sum += moveInfoLength(moves[static_cast<std::size_t>(i)]);
  return sum;
}

SyncDistance::SyncDistance(const MoveList& moves) {
  std::vector<double> lengths;
  lengths.reserve(moves.size());
  for (const Move& m : moves) lengths.push_back(moveInfoLength(m));
  lengths_ = std::make_shared<const std::vector<double>>(std::move(lengths));
}

// Takes lengths that were measured elsewhere and shares them instead of walking the moves again. A
// null pointer is allowed, as get treats it as an empty list.
SyncDistance::SyncDistance(std::shared_ptr<const std::vector<double>> lengths)
    : lengths_(std::move(lengths)) {}

double SyncDistance::get(long long from, long long to) {
  from = std::max(0LL, from);
  static const std::vector<double> none;
  const std::vector<double>& lengths = lengths_ ? *lengths_ : none;
  to = std::min<long long>(to, static_cast<long long>(lengths.size()));
  // sum_ covers the indexes from from_ up to but not including to_. It can grow but not shrink, so
  // a new start or an earlier end begins again from zero. After get(2, 5), get(2, 7) adds only
  // indexes 5 and 6.
  if (from != from_ || to < to_) {
    from_ = from;
    to_ = from;
    sum_ = 0;
  }
  for (; to_ < to; ++to_) sum_ += lengths[static_cast<std::size_t>(to_)];
  return sum_;
}

namespace {

Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

std::optional<double> readOptionalNumber(const Json& j, const char* name) {
  auto it = j.find(name);
  // Missing and null both mean no value, but a value of another type throws. The text fields in
  // moveInfoFromJson are simply skipped when they are not strings.
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(std::string("move information field '") + name + "' is not a number");
  return it->get<double>();
}

}  // namespace

Json moveInfoToJson(const MoveInfo& info) {
  Json j = Json::object();
  j["lineNumber"] = info.lineNumber;
  j["type"] = info.type;
  j["length"] = info.length;
  j["z"] = info.z;
  j["x"] = info.x;
  j["toolCode"] = info.toolCode;
  j["toolColor"] = info.toolColor;
  j["feedRate"] = optionalNumber(info.feedRate);
  j["feedMode"] = info.feedMode ? Json(*info.feedMode == FeedMode::PerMin ? "per_min" : "per_rev") : Json(nullptr);
  j["spindleRpm"] = optionalNumber(info.spindleRpm);
  j["spindleMode"] = info.spindleMode ? Json(*info.spindleMode == SpindleMode::G96 ? "G96" : "G97") : Json(nullptr);
  j["cssSpeed"] = optionalNumber(info.cssSpeed);
  j["surfaceSpeed"] = optionalNumber(info.surfaceSpeed);
  return j;
}

MoveInfo moveInfoFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("move information is not an object");
  MoveInfo info;
  info.lineNumber = static_cast<int>(readOptionalNumber(j, "lineNumber").value_or(0));
  if (auto it = j.find("type"); it != j.end() && it->is_string()) info.type = it->get<std::string>();
  info.length = readOptionalNumber(j, "length").value_or(0);
  info.z = readOptionalNumber(j, "z").value_or(0);
  info.x = readOptionalNumber(j, "x").value_or(0);
  if (auto it = j.find("toolCode"); it != j.end() && it->is_string()) info.toolCode = it->get<std::string>();
  if (auto it = j.find("toolColor"); it != j.end() && it->is_string()) info.toolColor = it->get<std::string>();
  info.feedRate = readOptionalNumber(j, "feedRate");
  if (auto it = j.find("feedMode"); it != j.end() && it->is_string()) {
    // Any text other than per_min is read as per revolution, whereas an unknown spindleMode below
    // leaves that field unset.
    info.feedMode = it->get<std::string>() == "per_min" ? FeedMode::PerMin : FeedMode::PerRev;
  }
  info.spindleRpm = readOptionalNumber(j, "spindleRpm");
  if (auto it = j.find("spindleMode"); it != j.end() && it->is_string()) {
    const std::string mode = it->get<std::string>();
    if (mode == "G96") info.spindleMode = SpindleMode::G96;
    else if (mode == "G97") info.spindleMode = SpindleMode::G97;
  }
  info.cssSpeed = readOptionalNumber(j, "cssSpeed");
  info.surfaceSpeed = readOptionalNumber(j, "surfaceSpeed");
  return info;
}

}  // namespace velquor::playback
