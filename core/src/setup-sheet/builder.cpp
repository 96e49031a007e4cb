// The setup data of one or two channels: tools from the moves, their scanned
// fields, extents and times, the program name and the cycle-time statistics.
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

using base::isAsciiDigit;
using base::isWordChar;
using base::jsTrim;
using interpreter::LathePoint;
using interpreter::Move;
using interpreter::MoveList;
using interpreter::MoveType;
using interpreter::ShortText;

using velquor::sync::SyncPoint;
using velquor::sync::moveTime;
using velquor::sync::programStats;
using velquor::sync::timeDefaults;

namespace {

// One full turn, used to bring angle differences into the range from 0 up to 2π.
constexpr double kTwoPi = 2 * std::numbers::pi;

// The first point sets all four bounds, so the initial values of the box never count as a
// position. (10, -5) followed by (12, -30) gives X 10 to 12 and Z -30 to -5.
void addPoint(ToolExtents& e, bool& any, double x, double z) {
  if (!any) {
    e.minX = e.maxX = x;
    e.minZ = e.maxZ = z;
    any = true;
    return;
  }
  e.minX = std::min(e.minX, x);
  e.maxX = std::max(e.maxX, x);
  e.minZ = std::min(e.minZ, z);
  e.maxZ = std::max(e.maxZ, z);
}

}  // namespace

// Collects one box per tool over all its moves, even when the tool returns later in the program. X
// stays in the units of the moves; channelTools doubles it. A tool that never added a point is
// missing from the result, together with its opCount.
std::map<std::string, ToolExtents> toolExtents(const MoveList& moves) {
  struct State {
    ToolExtents box;
    bool any = false;
    // Set while the tool's latest move is a G28: the next start point is then the reference
    // position and not part of the work.
    bool fromReference = false;
  };
  std::unordered_map<std::string, State> tools;
  State* st = nullptr;
  // Consecutive moves mostly share a tool, so the map is searched only when the code changes. `st`
  // survives later insertions because unordered_map does not move its elements, and `last` points
  // into `moves`.
  const ShortText* last = nullptr;
  for (const Move& m : moves) {
    if (m.toolCode.empty() || m.type == MoveType::G4) continue;
    if (!last || *last != m.toolCode) {
      st = &tools[m.toolCode];
      last = &m.toolCode;
    }
    if (m.type == MoveType::G28) {
      st->fromReference = true;
      continue;
    }
    // Rapids add no points. They do end the effect of a G28, since the next cut starts where the
    // rapid stopped.
    if (m.type == MoveType::G0) {
      st->fromReference = false;
      continue;
    }
    // Counts each feed move and arc, including an arc without centre or radius, which adds nothing
    // to the box.
    ++st->box.opCount;
    if (m.type == MoveType::G2 || m.type == MoveType::G3) {
      if (m.center && m.radius) {
        const LathePoint c = *m.center;
        const double r = *m.radius;
        addPoint(st->box, st->any, m.from.x, m.from.z);
        addPoint(st->box, st->any, m.to.x, m.to.z);
        // G2 runs clockwise with Z to the right and X up.
        const double a0 = std::atan2(m.from.x - c.x, m.from.z - c.z);
        const double a1 = std::atan2(m.to.x - c.x, m.to.z - c.z);
        // The angle covered in the direction of travel. Counterclockwise from 3π/4 to -3π/4 gives
        // -3π/2, which the next line turns into π/2.
        double sweep = m.clockwise ? a0 - a1 : a1 - a0;
        if (sweep < 0) sweep += kTwoPi;
        if (sweep >= 1e-10) {
          // An arc can bulge past both its end points, but only at these four extremes. Entry q
          // must lie at angle q·π/2, because the loop derives the angle from the index.
          const double quadrants[4][2] = {{c.x, c.z + r}, {c.x + r, c.z}, {c.x, c.z - r}, {c.x - r, c.z}};
          for (int q = 0; q < 4; ++q) {
            const double a = q * std::numbers::pi / 2;
            double off = m.clockwise ? a0 - a : a - a0;
            off = std::fmod(off, kTwoPi);
            if (off < 0) off += kTwoPi;
            // `off` is how far along the travel the extreme lies. In the example above, the
            // extreme at π lies π/4 into a sweep of π/2 and is added. Offsets of 0 or the full
            // sweep are the end points, already in the box.
            if (off > 0 && off < sweep) addPoint(st->box, st->any, quadrants[q][0], quadrants[q][1]);
          }
        }
      }
    } else {
      if (!st->fromReference) addPoint(st->box, st->any, m.from.x, m.from.z);
      addPoint(st->box, st->any, m.to.x, m.to.z);
    }
    st->fromReference = false;
  }
  std::map<std::string, ToolExtents> out;
  for (auto& [code, s] : tools)
    if (s.any) out.emplace(code, s.box);
  return out;
}

// Lists the tools in order of first use: T0101, T0202, T0101 gives two entries. The comparison
// with `last` spares the set lookup within a run of one tool.
std::vector<std::string> distinctTools(const MoveList& moves) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  const ShortText* last = nullptr;
  for (const Move& m : moves) {
    if (last && *last == m.toolCode) continue;
    last = &m.toolCode;
    if (m.toolCode.empty() || m.toolCode == "T0000") continue;
    if (seen.insert(m.toolCode).second) out.push_back(m.toolCode);
  }
  return out;
}

namespace {

// Accepts two forms: "O 1234 (PART)" gives "O1234", and "%_N_SHAFT_MPF" gives "SHAFT". A lone "%"
// gives nothing, so the search goes on to the next line.
std::optional<std::string> nameOfLine(std::string_view line) {
  const std::string_view s = jsTrim(line);
  if (s.empty()) return std::nullopt;
  if (s[0] == 'O') {
    std::size_t p = 1;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < s.size() && isAsciiDigit(s[e])) ++e;
    if (e > p) return "O" + std::string(s.substr(p, e - p));
    return std::nullopt;
  }
  if (s[0] != '%') return std::nullopt;
  std::string_view n = s.substr(1);
  if (n.size() > 3 && n.substr(0, 3) == "_N_") n = n.substr(3);
  if (n.empty()) return std::nullopt;
  // A single character outside the word set rejects the whole line instead of cutting the name
  // short.
  for (char c : n)
    if (!isWordChar(c)) return std::nullopt;
  // The length test keeps a name that consists of the suffix alone from becoming empty.
  if (n.size() > 4 && (n.ends_with("_MPF") || n.ends_with("_SPF"))) n = n.substr(0, n.size() - 4);
  return std::string(n);
}

// Looks at no more than the first ten lines and takes the first that yields a name; a last line
// without a newline is still tried.
std::optional<std::string> nameOfText(std::string_view text) {
  std::size_t start = 0;
  for (int k = 0; k < 10; ++k) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (auto n = nameOfLine(line)) return n;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return std::nullopt;
}

// The sums of timePerTool (each tool's moveTime added in move order) without a
// hash lookup per move: runs of one tool share one slot.
std::unordered_map<std::string, double> toolTimes(const MoveList& moves) {
  std::unordered_map<std::string, double> out;
  double* slot = nullptr;
  const ShortText* last = nullptr;
  for (const Move& m : moves) {
    if (m.toolCode.empty()) continue;
    if (!last || *last != m.toolCode) {
      // The pointer stays valid while the map grows, as unordered_map keeps its elements in place.
      slot = &out[m.toolCode];
      last = &m.toolCode;
    }
    *slot += moveTime(m, timeDefaults);
  }
  return out;
}

// The tools `codes` of the moves with the fields the text scan found for them.
std::vector<ToolEntry> channelTools(const std::vector<std::string>& codes, std::map<std::string, ToolEntry> scanned,
                                    const MoveList& moves) {
  std::vector<ToolEntry> out;
  if (codes.empty()) return out;
  const auto extents = toolExtents(moves);
  const auto times = toolTimes(moves);
  out.reserve(codes.size());
  for (const std::string& code : codes) {
    ToolEntry e;
    // Moving out of `scanned` is fine because it is this function's own copy and `codes` holds
    // each code once.
    if (auto it = scanned.find(code); it != scanned.end()) e = std::move(it->second);
    // Set after the move above, which replaces the whole entry.
    e.toolCode = code;
    // The last two characters: "T0101" gives "01".
    e.offsetNum = code.size() >= 2 ? code.substr(code.size() - 2) : code;
    if (auto it = extents.find(code); it != extents.end()) {
      // The moves hold X as a radius and the sheet shows diameters, so 12.5 becomes 25. Z is taken
      // as it is.
      e.rangeMinX = it->second.minX * 2;
      e.rangeMaxX = it->second.maxX * 2;
      e.rangeMinZ = it->second.minZ;
      e.rangeMaxZ = it->second.maxZ;
      e.opCount = it->second.opCount;
    }
    if (auto it = times.find(code); it != times.end()) e.estTimeMinutes = it->second;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<ToolEntry> channelTools(std::string_view text, const MoveList& moves, const ProgramDialect& dialect) {
  const std::vector<std::string> codes = distinctTools(moves);
  if (codes.empty()) return {};
  return channelTools(codes, scanToolInfo(text, codes, dialect), moves);
}

}  // namespace

// The first channel's name wins; the second is tried only when the first has none, and the result
// is empty when neither has one.
std::string programName(std::string_view textK1, std::string_view textK2) {
  if (auto n = nameOfText(textK1)) return *n;
  if (auto n = nameOfText(textK2)) return *n;
  return "";
}

SetupSheetData buildSetupSheetData(std::string_view textK1, std::string_view textK2, const MoveList& movesK1,
                                   const MoveList& movesK2, bool isDual, const std::vector<SyncPoint>& syncPoints,
                                   const ProgramDialect& dialect) {
  SetupSheetData d;
  d.programName = programName(textK1, textK2);
  d.ch1Tools = channelTools(textK1, movesK1, dialect);
  // For a single channel the second tool list stays empty, and the statistics below get no sync
  // points.
  if (isDual) d.ch2Tools = channelTools(textK2, movesK2, dialect);
  d.isDual = isDual;
  d.stats = programStats(movesK1, movesK2, timeDefaults, isDual ? &syncPoints : nullptr);
  return d;
}

// Takes fields that the caller has already scanned, so the text serves only to find the program
// name.
SetupSheetData singleChannelSetupData(std::string_view text, const MoveList& moves,
                                      std::map<std::string, ToolEntry> scanned) {
  SetupSheetData d;
  d.programName = programName(text, "");
  d.ch1Tools = channelTools(distinctTools(moves), std::move(scanned), moves);
  d.stats = programStats(moves, MoveList{}, timeDefaults, nullptr);
  return d;
}

}  // namespace velquor::setupsheet
