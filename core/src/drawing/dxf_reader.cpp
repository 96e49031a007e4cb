// The ASCII DXF reader: group-code/value pairs, the first LAYER table and the
// LINE, ARC and CIRCLE entities of the ENTITIES section.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>

#include "velquor/base/jsnum.h"
#include "velquor/base/scan.h"
#include "velquor/drawing/dxf.h"

namespace velquor::drawing {

using base::asciiUpper;
using base::isAsciiDigit;
using base::jsNumber;
using base::jsTrim;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

// The integer a line begins with: optional sign and decimal digits, anything
// after them ignored. Long digit runs saturate, which no group code reaches.
bool leadingInteger(std::string_view s, long long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size() || !isAsciiDigit(s[i])) return false;
  long long v = 0;
  for (; i < s.size() && isAsciiDigit(s[i]); ++i)
    v = v > 1'000'000'000'000LL ? v : v * 10 + (s[i] - '0');
  out = negative ? -v : v;
  return true;
}

// A plain decimal of at most 15 significant digits and 22 decimals, without
// exponent: digits / 10^k with both exact doubles is the correctly rounded
// value (Clinger's fast path), the one jsNumber gives, at a fraction of its cost.
std::optional<double> exactDecimal(std::string_view s) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') ++i;
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (!isAsciiDigit(c)) return std::nullopt;  // an exponent
    if (mantissa != 0 || c != '0') ++digits;
    if (digits > 15) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++decimals;
  }
  if (decimals > 22) return std::nullopt;
  const double v = static_cast<double>(mantissa) / kPow10[decimals];
  return negative ? -v : v;
}

// A whole decimal literal (sign, digits with an optional point, optional
// exponent); "" is 0; anything else, and a value too large for a double, is
// NaN, so a drawing never carries an infinite coordinate.
double decimalValue(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  if (s[i] == '-' || s[i] == '+') ++i;
  std::size_t digits = 0;
  while (i < s.size() && isAsciiDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isAsciiDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return kNaN;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && isAsciiDigit(s[i])) ++i, ++exp;
    if (exp == 0) return kNaN;
  }
  if (i != s.size()) return kNaN;
  if (const auto fast = exactDecimal(s)) return *fast;
  const double v = jsNumber(s);
  return std::isfinite(v) ? v : kNaN;
}

// decimalValue in one pass for what drawings write almost always: a sign,
// digits and a point, at most 15 significant digits and 22 decimals (the
// value exactDecimal gives); anything else takes the whole road.
double coordinate(std::string_view s) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  std::uint64_t mantissa = 0;
  int significant = 0, decimals = 0, digits = 0;
  for (; p < end && isAsciiDigit(*p); ++p, ++digits) {
    if (mantissa != 0 || *p != '0') ++significant;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && isAsciiDigit(*p); ++p, ++digits, ++decimals) {
      if (mantissa != 0 || *p != '0') ++significant;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  }
  // (More than 19 digits may have wrapped the mantissa: those never take
  // this road, as they are more than 15 significant ones or 22 decimals.)
  if (p != end || digits == 0 || significant > 15 || decimals > 22) return decimalValue(s);
  const double v = static_cast<double>(mantissa) / kPow10[decimals];
  return negative ? -v : v;
}

constexpr bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Lines split at LF, CR LF or a lone CR, each trimmed as jsTrim does, read in
// place: the ASCII blanks at either end are stepped over on the way, and only
// a line that begins or ends with a byte beyond ASCII asks jsTrim. The line
// end is found 16 bytes at a time (base::findLineEnd), inlined here: a
// drawing's lines are a few bytes long, and a call per line would cost more
// than the scan saves.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  [[gnu::always_inline]] bool next(std::string_view& line) {
    if (done_) return false;
    const char* p = p_;
    const char* const end = end_;
    while (p < end && isLineBlank(*p)) ++p;
    const char* const begin = p;
    p = base::findLineEnd(p, end);
    const char* last = p;
    while (last > begin && isLineBlank(last[-1])) --last;
    line = std::string_view(begin, static_cast<std::size_t>(last - begin));
    if (last > begin && (static_cast<unsigned char>(*begin) >= 0x80 || static_cast<unsigned char>(last[-1]) >= 0x80))
      line = jsTrim(line);
    if (p >= end) done_ = true;
    else p_ = p + (*p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1);
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  bool done_ = false;
};

struct Pair {
  long long code = 0;
  std::string_view value;
};

// Group-code/value pairs with one pair of look-ahead. A line that does not
// begin with an integer is skipped, so the walk falls back into step after a
// stray line.
class PairReader {
 public:
  explicit PairReader(std::string_view text) : lines_(text) { advance(); }
  bool done() const { return !has_; }
  const Pair& peek() const { return cur_; }
  Pair take() {
    Pair p = cur_;
    advance();
    return p;
  }

 private:
  void advance() {
    has_ = false;
    std::string_view line;
    while (lines_.next(line))
      if (pairFrom(line)) return;
  }
  [[gnu::always_inline]] bool pairFrom(std::string_view line) {
    long long code = 0;
    if (!leadingInteger(line, code)) return false;
    std::string_view value;
    if (!lines_.next(value)) return false;
    cur_ = {code, value};
    has_ = true;
    return true;
  }

  LineReader lines_;
  Pair cur_;
  bool has_ = false;
};

bool isCode0(const Pair& p, std::string_view name) { return p.code == 0 && equalsNoCase(p.value, name); }

int layerColour(std::string_view v) {
  long long n = 0;
  if (!leadingInteger(v, n) || n == 0) return 7;
  n = n < 0 ? -n : n;
  return n > 1'000'000 ? 1'000'000 : static_cast<int>(n);
}

// The entries of one LAYER table; the reader stands after (2, "LAYER").
void readLayerTable(PairReader& in, std::vector<DxfLayer>& layers) {
  while (!in.done()) {
    const Pair& p = in.peek();
    if (isCode0(p, "ENDTAB") || isCode0(p, "ENDSEC") || isCode0(p, "SECTION")) return;
    if (!isCode0(p, "LAYER")) {
      in.take();
      continue;
    }
    in.take();
    DxfLayer layer{"0", 7};
    while (!in.done() && in.peek().code != 0) {
      const Pair q = in.take();
      if (q.code == 2) layer.name = std::string(q.value);
      if (q.code == 62) layer.aciColor = layerColour(q.value);
    }
    layers.push_back(std::move(layer));
  }
}

// The TABLES section up to its ENDSEC (or the next section, should a cut
// file lack it); only the first LAYER table is read.
void readTables(PairReader& in, std::vector<DxfLayer>& layers, bool& layerTableRead) {
  while (!in.done()) {
    if (isCode0(in.peek(), "ENDSEC") || isCode0(in.peek(), "SECTION")) return;
    const Pair p = in.take();
    if (p.code == 0 && equalsNoCase(p.value, "TABLE") && !in.done() && in.peek().code == 2 &&
        equalsNoCase(in.peek().value, "LAYER") && !layerTableRead) {
      in.take();
      layerTableRead = true;
      readLayerTable(in, layers);
    }
  }
}

// An entity's extrusion points along -Z (within AutoCAD's arbitrary-axis
// threshold): its object coordinates are the plane's seen from below.
constexpr double kAxisThreshold = 1.0 / 64;

double normaliseDegrees(double v) { return std::fmod(std::fmod(v, 360.0) + 360.0, 360.0); }

void readEntities(PairReader& in, std::vector<DxfEntity>& entities) {
  while (!in.done()) {
    const Pair& p = in.peek();
    if (p.code == 0 && (p.value == "ENDSEC" || p.value == "EOF")) return;
    const Pair head = in.take();
    if (head.code != 0) continue;
    DxfEntity e;
    if (equalsNoCase(head.value, "LINE")) e.type = DxfEntityType::Line;
    else if (equalsNoCase(head.value, "ARC")) e.type = DxfEntityType::Arc;
    else if (equalsNoCase(head.value, "CIRCLE")) e.type = DxfEntityType::Circle;
    else continue;
    double ex = 0, ey = 0, ez = 1;
    while (!in.done() && in.peek().code != 0) {
      const Pair q = in.take();
      switch (q.code) {
        case 8: e.layer.assign(q.value); break;
        case 10: (e.type == DxfEntityType::Line ? e.x1 : e.cx) = coordinate(q.value); break;
        case 20: (e.type == DxfEntityType::Line ? e.y1 : e.cy) = coordinate(q.value); break;
        case 11: if (e.type == DxfEntityType::Line) e.x2 = coordinate(q.value); break;
        case 21: if (e.type == DxfEntityType::Line) e.y2 = coordinate(q.value); break;
        case 40: if (e.type != DxfEntityType::Line) e.r = coordinate(q.value); break;
        case 50: if (e.type == DxfEntityType::Arc) e.startAngle = coordinate(q.value); break;
        case 51: if (e.type == DxfEntityType::Arc) e.endAngle = coordinate(q.value); break;
        case 210: ex = coordinate(q.value); break;
        case 220: ey = coordinate(q.value); break;
        case 230: ez = coordinate(q.value); break;
        default: break;
      }
    }
    // A LINE's points are world coordinates; an arc or circle written with a
    // flipped extrusion (a mirror in the CAD program) is seen from below.
    if (e.type != DxfEntityType::Line && ez < 0 && std::fabs(ex) < kAxisThreshold &&
        std::fabs(ey) < kAxisThreshold) {
      e.cx = -e.cx;
      if (e.type == DxfEntityType::Arc) {
        const double start = normaliseDegrees(180 - e.endAngle);
        const double end = normaliseDegrees(180 - e.startAngle);
        e.startAngle = start;
        e.endAngle = end;
      }
    }
    if (e.type == DxfEntityType::Line) {
      e.cx = e.cy = e.r = e.startAngle = 0;
      e.endAngle = 360;
    }
    entities.push_back(std::move(e));
  }
}

}  // namespace

std::string_view dxfEntityTypeName(DxfEntityType t) {
  switch (t) {
    case DxfEntityType::Line: return "LINE";
    case DxfEntityType::Arc: return "ARC";
    case DxfEntityType::Circle: return "CIRCLE";
  }
  return "LINE";
}

bool isBinaryDxf(std::string_view text) { return text.substr(0, 18) == "AutoCAD Binary DXF"; }

DxfDocument parseDxf(std::string_view text, std::string_view filename) {
  DxfDocument doc;
  doc.filename = std::string(filename);
  try {
    if (!isBinaryDxf(text)) {
      PairReader in(text);
      bool tablesRead = false, entitiesRead = false, layerTableRead = false;
      while (!in.done()) {
        const Pair p = in.take();
        // A section opens only with (0, SECTION) directly followed by its
        // name: a layer or block named ENTITIES is not a section.
        if (!(p.code == 0 && equalsNoCase(p.value, "SECTION")) || in.done() || in.peek().code != 2) continue;
        const Pair name = in.take();
        if (equalsNoCase(name.value, "TABLES") && !tablesRead) {
          tablesRead = true;
          readTables(in, doc.layers, layerTableRead);
        } else if (equalsNoCase(name.value, "ENTITIES") && !entitiesRead) {
          entitiesRead = true;
          // Drawings spend about 150 bytes of text on an entity: one guess
          // spares most of the copies a growing list makes of a big drawing.
          doc.entities.reserve(text.size() / 160);
          readEntities(in, doc.entities);
          if (doc.entities.capacity() > 2 * doc.entities.size() + 64) doc.entities.shrink_to_fit();
        }
      }
    }
    const bool hasZero = std::any_of(doc.layers.begin(), doc.layers.end(), [](const DxfLayer& l) { return l.name == "0"; });
    if (!hasZero) doc.layers.insert(doc.layers.begin(), DxfLayer{"0", 7});
    // Entities on layers no table declares would never be shown: such layers
    // follow the declared ones, in order of first use.
    // (The set views names held by the declared copy and by the entities,
    // neither of which moves while layers are appended.)
    std::vector<std::string> declared;
    for (const DxfLayer& l : doc.layers) declared.push_back(l.name);
    std::unordered_set<std::string_view> known(declared.begin(), declared.end());
    for (const DxfEntity& e : doc.entities)
      if (known.insert(e.layer).second) doc.layers.push_back({e.layer, 7});
  } catch (...) {
    // Out of memory on a huge text: an empty drawing rather than a failure.
    doc.layers.assign(1, DxfLayer{"0", 7});
    doc.entities.clear();
  }
  return doc;
}

std::string aciToHex(int aci) {
  switch (aci) {
    case 1: return "#FF4040";
    case 2: return "#FFFF00";
    case 3: return "#00FF00";
    case 4: return "#00FFFF";
    case 5: return "#4488FF";
    case 6: return "#FF00FF";
    case 7: return "#CCCCCC";
    case 8: return "#808080";
    case 9: return "#C0C0C0";
    case 30: return "#FF7F00";
    case 40: return "#BF5F00";
    case 50: return "#BFBF00";
    default: return "#888888";
  }
}

view::DxfPlacement placementOf(const DxfOverlay& o) {
  view::DxfPlacement p;
  p.zeroX = o.zeroPoint.x;
  p.zeroY = o.zeroPoint.y;
  p.offsetZ = o.offsetZ;
  p.offsetX = o.offsetX;
  p.mirrorZ = o.mirrorZ;
  p.mirrorX = o.mirrorX;
  p.scale = o.scale;
  p.diameterMode = o.diameterMode;
  return p;
}

view::DxfLathePoint dxfToLathe(double x, double y, const DxfOverlay& o) {
  return view::detail::dxfToLathe(x, y, placementOf(o));
}

bool layerVisible(std::span<const std::string> visible, std::string_view layer) {
  return std::find(visible.begin(), visible.end(), layer) != visible.end();
}

view::DxfSnapSource snapSource(const DxfDocument& doc, const view::DxfPlacement& placement,
                               std::span<const std::string> visibleLayers) {
  view::DxfSnapSource s;
  s.placement = placement;
  std::unordered_set<std::string_view> visible(visibleLayers.begin(), visibleLayers.end());
  for (std::size_t i = 0; i < doc.entities.size(); ++i) {
    const DxfEntity& e = doc.entities[i];
    if (!visible.count(e.layer)) continue;
    view::DxfShape shape;
    shape.entityIndex = static_cast<int>(i);
    shape.kind = e.type == DxfEntityType::Line  ? view::DxfShapeKind::Line
                 : e.type == DxfEntityType::Arc ? view::DxfShapeKind::Arc
                                                : view::DxfShapeKind::Circle;
    shape.x1 = e.x1;
    shape.y1 = e.y1;
    shape.x2 = e.x2;
    shape.y2 = e.y2;
    shape.cx = e.cx;
    shape.cy = e.cy;
    shape.r = e.r;
    shape.startAngle = e.startAngle;
    shape.endAngle = e.endAngle;
    s.shapes.push_back(shape);
  }
  return s;
}

}  // namespace velquor::drawing
