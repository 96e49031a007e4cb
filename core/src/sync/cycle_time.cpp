// Cycle times in minutes from move lists: per channel, per tool, and the
// two-channel total in which the slower channel sets each synchronised
// interval.
#include "velquor/sync/cycle_time.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "velquor/base/jsnum.h"

namespace velquor::sync {

using base::Json;
using base::jsNumberToString;
using base::jsRound;
using base::jsToFixed;
using interpreter::FeedMode;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;
using interpreter::ShortText;

namespace {

// Feed in mm/min with the reader's defaults for missing fields (per_rev,
// feed 0, speed 0), or the fallback when that is not above 0.
double effectiveFeed(const Move& m, const TimingSettings& s) {
  const double f = m.feedRate.value_or(0);
  // A feed per revolution needs the speed to become mm/min: 0.2 at 1500 rpm gives 300. The floor
  // of 1 rpm keeps a missing or zero speed from wiping out a valid feed, so 0.2 without a speed
  // counts as 0.2 mm/min and the fallback stays unused.
  double v = m.feedMode == FeedMode::PerMin ? f : f * std::max(1.0, m.spindleRpm.value_or(0));
  // Written as a negated test so that NaN takes the fallback as well as zero and negative feeds.
  if (!(v > 0)) v = s.fallbackFeed;
  return v;
}

// A dwell written with a negative time counts as none, so it can never
// shorten a program.
double dwellMinutes(const Move& m) {
  const double ms = m.dwellMs.value_or(0);
  return ms > 0 ? ms / 60000 : 0;
}

// Time up to each line for one move list, so that every query costs O(1)
// (a dense table over the line span) or O(log n) when the lines are spread
// too far apart for a table.
class LineTimes {
 public:
  LineTimes(const MoveList& moves, const TimingSettings& s) {
    if (moves.empty()) return;
    int lo = moves.front().lineNumber, hi = lo;
    for (const Move& m : moves) {
      lo = std::min(lo, m.lineNumber);
      hi = std::max(hi, m.lineNumber);
    }
    // Computed in double because hi - lo can overflow an int when the lines lie far apart.
    const double span = static_cast<double>(hi) - lo + 1;
    // The table may cost memory in proportion to the moves plus a fixed allowance: 1000 moves
    // accept a span of up to 69536 lines, beyond which the sorted list is used.
    if (span <= 4.0 * static_cast<double>(moves.size()) + 65536) {
      first_ = lo;
      dense_.assign(static_cast<std::size_t>(span), 0.0);
      for (const Move& m : moves) dense_[static_cast<std::size_t>(m.lineNumber - lo)] += moveTime(m, s);
      // After this running sum an entry holds the time of all moves up to and including its line;
      // lines without moves repeat the value before them.
      for (std::size_t i = 1; i < dense_.size(); ++i) dense_[i] += dense_[i - 1];
    } else {
      sparse_.reserve(moves.size());
      for (const Move& m : moves) sparse_.push_back({m.lineNumber, moveTime(m, s)});
      std::stable_sort(sparse_.begin(), sparse_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // Moves on the same line keep separate entries here, and upTo takes the last of them, whose
      // sum includes the others.
      for (std::size_t i = 1; i < sparse_.size(); ++i) sparse_[i].second += sparse_[i - 1].second;
    }
  }

  // Inclusive of the line itself, as in timeUpToLine. Lines of zero or less give 0, which
  // synchronisedTotal uses as its starting position. An empty move list leaves both containers
  // empty and ends in the last return with 0.
  double upTo(int line) const {
    if (line <= 0) return 0;
    if (!dense_.empty()) {
      if (line < first_) return 0;
      // Widened before subtracting since first_ may be negative; a line past the end is clamped to
      // the last entry, which is the whole program's time.
      const long long idx = std::min<long long>(static_cast<long long>(line) - first_,
                                                static_cast<long long>(dense_.size()) - 1);
      return dense_[static_cast<std::size_t>(idx)];
    }
    auto it = std::upper_bound(sparse_.begin(), sparse_.end(), line,
                               [](int l, const auto& e) { return l < e.first; });
    return it == sparse_.begin() ? 0 : std::prev(it)->second;
  }

 private:
  int first_ = 0;
  std::vector<double> dense_;
  std::vector<std::pair<int, double>> sparse_;
};

// Cuts both programs at the paired lines and adds the longer side of each interval. If the pair is
// reached after 2 min in K1 and 3 min in K2, with totals of 5 and 4, the result is 3 + max(3, 1) =
// 7 minus nothing saved by waiting: 6 min, against 5 for the plain maximum.
double synchronisedTotal(const MoveList& k1, const MoveList& k2, double t1, double t2,
                         const TimingSettings& s, const std::vector<SyncPoint>& points) {
  std::vector<std::pair<int, int>> pairs;  // (K1 line, K2 line)
  for (const SyncPoint& p : points) {
    if (p.status == SyncStatus::Paired && p.k1 && p.k2) pairs.push_back({p.k1->lineNumber, p.k2->lineNumber});
  }
  if (pairs.empty()) return std::max(t1, t2);
  // Points arrive ordered by marker or code number, not by position, so they are put into K1's
  // program order before intervals are formed.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const LineTimes lt1(k1, s), lt2(k2, s);
  double sum = 0;
  int p1 = 0, p2 = 0;
  for (const auto& [l1, l2] : pairs) {
    sum += std::max(lt1.upTo(l1) - lt1.upTo(p1), lt2.upTo(l2) - lt2.upTo(p2));
    p1 = l1;
    p2 = l2;
  }
  // What remains after the last pair runs to the end of both programs. t1 and t2 must come from
  // the same time rules as moveTime, or this difference is off.
  sum += std::max(t1 - lt1.upTo(p1), t2 - lt2.upTo(p2));
  return std::max(0.0, sum);
}

}  // namespace

double moveLength(const Move& m) {
  switch (m.type) {
    case MoveType::G0:
    case MoveType::G1: {
      const double dx = m.to.x - m.from.x, dz = m.to.z - m.from.z;
      return std::sqrt(dx * dx + dz * dz);
    }
    case MoveType::G2:
    case MoveType::G3: {
      if (!m.center || !m.radius || *m.radius == 0) return 0;
      // Angles are measured from the Z axis towards X, hence x as the first argument.
      const double a0 = std::atan2(m.from.x - m.center->x, m.from.z - m.center->z);
      const double a1 = std::atan2(m.to.x - m.center->x, m.to.z - m.center->z);
      double sweep = m.clockwise ? a0 - a1 : a1 - a0;
      // Brings the sweep into the move's own direction: from 0 to 90 degrees is 90
      // counter-clockwise, but clockwise gives -90, which becomes 270.
      if (sweep < 0) sweep += 2 * std::numbers::pi;
      return *m.radius * sweep;
    }
    default: return 0;
  }
}

double moveTime(const Move& m, const TimingSettings& s) {
  switch (m.type) {
    case MoveType::G4: return dwellMinutes(m);
    case MoveType::G28: return 0;
    // The floor of 1 mm/min prevents a division by zero or a negative time when the rapid rate is
    // unusable.
    case MoveType::G0: return moveLength(m) / std::max(1.0, s.rapidRate);
    default: return moveLength(m) / effectiveFeed(m, s);
  }
}

// Scans the whole list without stopping early, so the moves need not be sorted by line. The
// negated test also returns 0 for NaN.
double timeUpToLine(const MoveList& moves, double line, const TimingSettings& s) {
  if (!(line > 0)) return 0;
  double t = 0;
  for (const Move& m : moves) {
    if (m.lineNumber <= line) t += moveTime(m, s);
  }
  return t;
}

std::vector<std::pair<std::string, double>> timePerTool(const MoveList& moves, const TimingSettings& s) {
  std::vector<std::pair<std::string, double>> out;
  std::unordered_map<std::string, std::size_t> slot;
  for (const Move& m : moves) {
    if (m.toolCode.empty()) continue;
    // Proposes the next free index; for a known tool emplace keeps the old one. The result
    // therefore lists tools in order of first use.
    auto [it, fresh] = slot.emplace(m.toolCode, out.size());
    if (fresh) out.push_back({m.toolCode, 0.0});
    out[it->second].second += moveTime(m, s);
  }
  return out;
}

// Splits the time by kind with the same formulas as moveTime. Keep both in step, because
// synchronisedTotal subtracts sums of moveTime from the timeTotal built here.
ChannelStats channelStats(const MoveList& moves, const TimingSettings& s) {
  ChannelStats st;
  const ShortText* last = nullptr;
  for (const Move& m : moves) {
    // Moves without a tool code neither count nor reset the comparison, and the first tool is no
    // change: T1, none, T1, T2 counts one. The pointer refers into moves, which stays untouched
    // during the loop.
    if (!m.toolCode.empty() && (!last || *last != m.toolCode)) {
      if (last) ++st.toolChanges;
      last = &m.toolCode;
    }
    switch (m.type) {
      case MoveType::G4:
        (m.isToolChangeDwell.value_or(false) ? st.timeToolChange : st.timeDwell) += dwellMinutes(m);
        break;
      case MoveType::G28: break;
      case MoveType::G0: {
        const double len = moveLength(m);
        st.distanceG0 += len;
        st.timeG0 += len / std::max(1.0, s.rapidRate);
        break;
      }
      default: {
        const double len = moveLength(m);
        st.distanceCutting += len;
        st.timeCutting += len / effectiveFeed(m, s);
        break;
      }
    }
  }
  st.timeTotal = st.timeG0 + st.timeCutting + st.timeDwell + st.timeToolChange;
  st.blockCount = static_cast<long long>(moves.size());
  return st;
}

ProgramStats programStats(const MoveList& k1, const MoveList& k2, const TimingSettings& s,
                          const std::vector<SyncPoint>* syncPoints) {
  ProgramStats ps;
  ps.ch1 = channelStats(k1, s);
  ps.ch2 = channelStats(k2, s);
  const ChannelStats &a = ps.ch1, &b = ps.ch2;
  ChannelStats& c = ps.combined;
  c.timeG0 = a.timeG0 + b.timeG0;
  c.timeCutting = a.timeCutting + b.timeCutting;
  c.timeDwell = a.timeDwell + b.timeDwell;
  c.timeToolChange = a.timeToolChange + b.timeToolChange;
  c.distanceG0 = a.distanceG0 + b.distanceG0;
  c.distanceCutting = a.distanceCutting + b.distanceCutting;
  c.blockCount = a.blockCount + b.blockCount;
  c.toolChanges = a.toolChanges + b.toolChanges;
  // Unlike the other combined fields this is no sum, since the channels run side by side; it can
  // be smaller than the combined parts added together.
  c.timeTotal = (syncPoints && !syncPoints->empty())
                    ? synchronisedTotal(k1, k2, a.timeTotal, b.timeTotal, s, *syncPoints)
                    : std::max(a.timeTotal, b.timeTotal);
  return ps;
}

std::string formatMinutes(double minutes) {
  if (!std::isfinite(minutes) || minutes < 0) return "0:00.0";
  // Rounding to tenths of a second comes before the split, so the carry reaches the minutes:
  // 0.99999 min becomes 60.0 s and prints 1:00.0, not 0:60.0.
  const double t = jsRound(minutes * 600) / 10;
  // From one hour on the minutes are padded too: 61.5 min is 3690 s and prints 1:01:30.0.
  if (t >= 3600) {
    const double h = std::floor(t / 3600);
    const double m = std::floor((t - 3600 * h) / 60);
    const double sec = t - 3600 * h - 60 * m;
    std::string mm = jsNumberToString(m);
    if (mm.size() < 2) mm.insert(0, "0");
    return jsNumberToString(h) + ":" + mm + ":" + (sec < 10 ? "0" : "") + jsToFixed(sec, 1);
  }
  const double m = std::floor(t / 60);
  const double sec = t - 60 * m;
  return jsNumberToString(m) + ":" + (sec < 10 ? "0" : "") + jsToFixed(sec, 1);
}

std::optional<double> cuttingSpeed(std::optional<double> diameter, std::optional<double> rpm) {
  if (!diameter || !rpm || !std::isfinite(*diameter) || !std::isfinite(*rpm) || !(*diameter > 0) ||
      !(*rpm > 0)) {
    return std::nullopt;
  }
  // The division turns mm into metres: 50 mm at 1000 rpm gives about 157 m/min.
  return std::numbers::pi * *diameter * *rpm / 1000;
}

Json timingSettingsToJson(const TimingSettings& s) {
  Json j = Json::object();
  j["rapidRate"] = s.rapidRate;
  j["fallbackFeed"] = s.fallbackFeed;
  return j;
}

TimingSettings timingSettingsFromJson(const Json& j) {
  // Each field falls back to its default on its own when missing or not a number. Numbers are
  // taken unchecked, including zero and negative ones.
  TimingSettings s = timeDefaults;
  if (!j.is_object()) return s;
  auto r = j.find("rapidRate");
  if (r != j.end() && r->is_number()) s.rapidRate = r->get<double>();
  auto f = j.find("fallbackFeed");
  if (f != j.end() && f->is_number()) s.fallbackFeed = f->get<double>();
  return s;
}

Json channelStatsToJson(const ChannelStats& s) {
  Json j = Json::object();
  j["timeG0"] = s.timeG0;
  j["timeCutting"] = s.timeCutting;
  j["timeDwell"] = s.timeDwell;
  j["timeToolChange"] = s.timeToolChange;
  j["timeTotal"] = s.timeTotal;
  j["distanceG0"] = s.distanceG0;
  j["distanceCutting"] = s.distanceCutting;
  j["blockCount"] = s.blockCount;
  j["toolChanges"] = s.toolChanges;
  return j;
}

Json programStatsToJson(const ProgramStats& s) {
  Json j = Json::object();
  j["ch1"] = channelStatsToJson(s.ch1);
  j["ch2"] = channelStatsToJson(s.ch2);
  j["combined"] = channelStatsToJson(s.combined);
  return j;
}

}  // namespace velquor::sync
