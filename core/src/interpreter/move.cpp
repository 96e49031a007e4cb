// The move record's type names and its JSON form in both directions.
#include "velquor/interpreter/move.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "velquor/base/json_read.h"
#include "velquor/interpreter/move_json.h"

namespace velquor::interpreter {

using base::Json;
using base::jsonField;
using base::jsonFlag;
using base::jsonNumber;
using base::jsonText;

// A block is its count of holders followed by the bytes of its text.
LineText::LineText(std::string_view s) {
  // An empty text allocates no block, and data_ and size_ stay as they were initialised.
  if (s.empty()) return;
  // The record counts a text's bytes in 32 bits.
  if (static_cast<std::uint64_t>(s.size()) > UINT32_MAX) throw std::length_error("line text longer than 4 GiB");
  // One allocation holds both the block and the text after it, so a single delete releases the two
  // together.
  void* raw = ::operator new(sizeof(Block) + s.size());
  // The count starts at 1 because the object being built is the first holder.
  new (raw) Block{1};
  char* text = static_cast<char*>(raw) + sizeof(Block);
  std::memcpy(text, s.data(), s.size());
  // data_ points at the text, not at the start of the allocation; the block lies sizeof(Block)
  // bytes before it. No terminating zero is stored, so the length must come from size_.
  data_ = text;
  size_ = static_cast<std::uint32_t>(s.size());
}

void LineText::freeBlock(Block* b) noexcept {
  // The block was made with placement new, so its destructor is called by hand before the raw
  // memory goes back. The text goes with it, so no holder may remain at this point.
  b->~Block();
  ::operator delete(static_cast<void*>(b));
}

std::string_view moveTypeName(MoveType t) {
  switch (t) {
    case MoveType::G0: return "G0";
    case MoveType::G1: return "G1";
    case MoveType::G2: return "G2";
    case MoveType::G3: return "G3";
    case MoveType::G4: return "G4";
    case MoveType::G28: return "G28";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new type is missing above.
  return "G0";
}

// The inverse of moveTypeName, matched exactly: "G00" and "g1" give no result. A new move type
// must be added to both functions, or written moves could not be read back.
std::optional<MoveType> parseMoveType(std::string_view s) {
  if (s == "G0") return MoveType::G0;
  if (s == "G1") return MoveType::G1;
  if (s == "G2") return MoveType::G2;
  if (s == "G3") return MoveType::G3;
  if (s == "G4") return MoveType::G4;
  if (s == "G28") return MoveType::G28;
  return std::nullopt;
}

namespace {

Json pointToJson(const LathePoint& p) {
  Json j = Json::object();
  j["x"] = p.x;
  j["z"] = p.z;
  return j;
}

// It never returns, which is why the readers below can dereference their value right after the
// check.
[[noreturn]] void wrongType(const char* field) {
  throw std::invalid_argument(std::string("move field '") + field + "' has the wrong type");
}

double readNumber(const Json& v, const char* name) {
  const auto d = jsonNumber(v);
  if (!d) wrongType(name);
  return *d;
}

// A missing coordinate keeps the initial value of LathePoint. A wrong one is reported under the
// name of the whole point, so a bad x inside "from" names "from".
LathePoint readPoint(const Json& v, const char* name) {
  if (!v.is_object()) wrongType(name);
  LathePoint p;
  if (const Json* x = jsonField(v, "x")) p.x = readNumber(*x, name);
  if (const Json* z = jsonField(v, "z")) p.z = readNumber(*z, name);
  return p;
}

std::string readString(const Json& v, const char* name) {
  const std::string* s = jsonText(v);
  if (!s) wrongType(name);
  return *s;
}

bool readBool(const Json& v, const char* name) {
  const auto b = jsonFlag(v);
  if (!b) wrongType(name);
  return *b;
}

int readInt(const Json& v, const char* name) {
  double d = readNumber(v, name);
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too. This
  // must come before the cast, which drops the fraction: 12.7 becomes 12.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) wrongType(name);
  return static_cast<int>(d);
}

}  // namespace

Json moveToJson(const Move& m) {
  Json j = Json::object();
  j["type"] = std::string(moveTypeName(m.type));
  j["from"] = pointToJson(m.from);
  j["to"] = pointToJson(m.to);
  j["clockwise"] = m.clockwise;
  j["toolIndex"] = m.toolIndex;
  j["toolCode"] = m.toolCode;
  j["lineNumber"] = m.lineNumber;
  j["rawLine"] = m.rawLine.str();
  // Optional values get a key only when they are held, so moveFromJson can tell "not given" from 0
  // or false.
  if (m.feedRate) j["feedRate"] = *m.feedRate;
  if (m.feedMode) j["feedMode"] = *m.feedMode == FeedMode::PerRev ? "per_rev" : "per_min";
  if (m.spindleRpm) j["spindleRpm"] = *m.spindleRpm;
  if (m.spindleMode) j["spindleMode"] = *m.spindleMode == SpindleMode::G96 ? "G96" : "G97";
  if (m.cssSpeed) j["cssSpeed"] = *m.cssSpeed;
  j["durationMs"] = m.durationMs;
  if (m.center) j["center"] = pointToJson(*m.center);
  if (m.radius) j["radius"] = *m.radius;
  if (m.warning) j["warning"] = *m.warning;
  if (m.dwellMs) j["dwellMs"] = *m.dwellMs;
  if (m.isToolChangeDwell) j["isToolChangeDwell"] = *m.isToolChangeDwell;
  return j;
}

Json movesToJson(const MoveList& moves) {
  Json j = Json::array();
  for (const Move& m : moves) j.push_back(moveToJson(m));
  return j;
}

// Stricter than the configuration reader: a missing key keeps the initial value of Move, but a
// present one of the wrong type throws std::invalid_argument. Keys not looked up here are ignored.
Move moveFromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("a move must be an object");
  Move m;
  if (const Json* v = jsonField(j, "type")) {
    auto t = parseMoveType(readString(*v, "type"));
    // A string that names no known type is reported in the same way as a value that is not a
    // string.
    if (!t) wrongType("type");
    m.type = *t;
  }
  if (const Json* v = jsonField(j, "from")) m.from = readPoint(*v, "from");
  if (const Json* v = jsonField(j, "to")) m.to = readPoint(*v, "to");
  if (const Json* v = jsonField(j, "clockwise")) m.clockwise = readBool(*v, "clockwise");
  if (const Json* v = jsonField(j, "toolIndex")) m.toolIndex = readInt(*v, "toolIndex");
  if (const Json* v = jsonField(j, "toolCode")) m.toolCode = readString(*v, "toolCode");
  if (const Json* v = jsonField(j, "lineNumber")) m.lineNumber = readInt(*v, "lineNumber");
  if (const Json* v = jsonField(j, "rawLine")) m.rawLine = readString(*v, "rawLine");
  if (const Json* v = jsonField(j, "feedRate")) m.feedRate = readNumber(*v, "feedRate");
  if (const Json* v = jsonField(j, "feedMode")) {
    std::string s = readString(*v, "feedMode");
    if (s == "per_rev") m.feedMode = FeedMode::PerRev;
    else if (s == "per_min") m.feedMode = FeedMode::PerMin;
    else wrongType("feedMode");
  }
  if (const Json* v = jsonField(j, "spindleRpm")) m.spindleRpm = readNumber(*v, "spindleRpm");
  if (const Json* v = jsonField(j, "spindleMode")) {
    std::string s = readString(*v, "spindleMode");
    if (s == "G96") m.spindleMode = SpindleMode::G96;
    else if (s == "G97") m.spindleMode = SpindleMode::G97;
    else wrongType("spindleMode");
  }
  if (const Json* v = jsonField(j, "cssSpeed")) m.cssSpeed = readNumber(*v, "cssSpeed");
  if (const Json* v = jsonField(j, "durationMs")) m.durationMs = readNumber(*v, "durationMs");
  if (const Json* v = jsonField(j, "center")) m.center = readPoint(*v, "center");
  if (const Json* v = jsonField(j, "radius")) m.radius = readNumber(*v, "radius");
  if (const Json* v = jsonField(j, "warning")) m.warning = readString(*v, "warning");
  if (const Json* v = jsonField(j, "dwellMs")) m.dwellMs = readNumber(*v, "dwellMs");
  if (const Json* v = jsonField(j, "isToolChangeDwell")) m.isToolChangeDwell = readBool(*v, "isToolChangeDwell");
  return m;
}

MoveList movesFromJson(const Json& j) {
  if (!j.is_array()) throw std::invalid_argument("a move list must be an array");
  MoveList out;
  out.reserve(j.size());
  // One bad move throws out of the loop, so the caller gets the complete list in its original
  // order or none of it.
  for (const Json& m : j) out.push_back(moveFromJson(m));
  return out;
}

Json boundsToJson(const Bounds& b) {
  Json j = Json::object();
  j["minX"] = b.minX;
  j["maxX"] = b.maxX;
  j["minZ"] = b.minZ;
  j["maxZ"] = b.maxZ;
  return j;
}

}  // namespace velquor::interpreter
