// Exports of the calculator windows: the machining data recomputation and the
// ISO 286 limits of one tolerance class.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "args.h"
#include "registry.h"
#include "velquor/base/jsnum.h"
#include "velquor/calculator/limits.h"
#include "velquor/calculator/machining.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::calculator::CALC_INITIAL_STATE;
using velquor::calculator::CalcState;
using velquor::calculator::PartType;
using velquor::calculator::computeLimits;
using velquor::calculator::formatFixed;
using velquor::calculator::rangeIndex;
using velquor::calculator::recomputeMachining;
using velquor::calculator::roundTo;

// A whole number: a grade index or a count of decimals is never cut from a
// fraction.
int intArg(const Json& v) {
  // A null argument arrives here as NaN, which is not equal to its own floor, so the negated
  // comparison refuses it. Infinity equals its floor and is stopped by the size test, which also
  // keeps the cast within int.
  const double d = number(v);
  if (!(d == std::floor(d)) || std::fabs(d) > 1e9) throw std::invalid_argument("expected a whole number");
  return static_cast<int>(d);
}

// The fields of a calculator state in their documented order.
template <class Fn>
void eachField(CalcState& s, Fn&& fn) {
  // Reading and writing both walk this table, so a field added here is taken in and sent out under
  // the same name. The pointers refer to the caller's state, so fn can change it in place.
  const std::pair<const char*, std::string*> fields[] = {
      {"dia", &s.dia}, {"vc", &s.vc}, {"n", &s.n},       {"f", &s.f},   {"vf", &s.vf},
      {"lm", &s.lm},   {"tc", &s.tc}, {"r", &s.r},       {"rmax", &s.rmax}, {"rz", &s.rz},
      {"ra", &s.ra},   {"lastSpeed", &s.lastSpeed},      {"lastFeed", &s.lastFeed},
  };
  for (const auto& [name, field] : fields) fn(name, *field);
}

// Starts from the initial state and overwrites only the fields the record brings. Null as a whole
// gives the initial state unchanged.
CalcState stateFromJson(const Json& j) {
  CalcState s = CALC_INITIAL_STATE;
  if (j.is_null()) return s;
  if (!j.is_object()) throw std::invalid_argument("expected a calculator state");
  eachField(s, [&](const char* name, std::string& field) {
    // A missing field keeps its initial value, but one present as null becomes an empty text, and
    // a number throws.
    if (j.contains(name)) field = text(j.at(name));
  });
  // Each of these holds one of two words; any other text, including an empty one, falls back to
  // "vc" or "f".
  if (s.lastSpeed != "n") s.lastSpeed = "vc";
  if (s.lastFeed != "vf") s.lastFeed = "f";
  return s;
}

// Taken by value because eachField hands out mutable references.
Json stateToJson(CalcState s) {
  Json j = Json::object();
  eachField(s, [&](const char* name, std::string& field) { j[name] = field; });
  return j;
}

Json recomputeMachiningExport(const Json& a) {
  return stateToJson(recomputeMachining(stateFromJson(arg(a, 0)), text(arg(a, 1)), text(arg(a, 2))));
}

// Null is refused as well, since intArg finds no whole number in it; a caller must always give the
// decimals.
int decimalsArg(const Json& v) {
  const int d = intArg(v);
  if (d < 0 || d > 100) throw std::invalid_argument("decimals must lie between 0 and 100");
  return d;
}

Json roundToExport(const Json& a) { return roundTo(number(arg(a, 0)), decimalsArg(arg(a, 1))); }

Json rangeIndexExport(const Json& a) { return rangeIndex(number(arg(a, 0))); }

// [type "hole" | "shaft", size, letter, grade index] -> result record or null.
Json computeLimitsExport(const Json& a) {
  const std::string type = text(arg(a, 0));
  if (type != "hole" && type != "shaft") throw std::invalid_argument("type must be \"hole\" or \"shaft\"");
  const auto r = computeLimits(type == "hole" ? PartType::Hole : PartType::Shaft, number(arg(a, 1)),
                               text(arg(a, 2)), intArg(arg(a, 3)));
  // No result is an ordinary answer, sent as a null value, while a wrong type word above is an
  // error reply.
  if (!r) return nullptr;
  Json j = Json::object();
  j["upperDeviation"] = r->upperDeviation;
  j["lowerDeviation"] = r->lowerDeviation;
  j["itWidth"] = r->itWidth;
  j["upperLimit"] = r->upperLimit;
  j["lowerLimit"] = r->lowerLimit;
  j["midpoint"] = r->midpoint;
  return j;
}

// The third argument may be left out and then counts as false; the first two follow number() and
// decimalsArg.
Json formatFixedExport(const Json& a) {
  return formatFixed(number(arg(a, 0)), decimalsArg(arg(a, 1)), flag(arg(a, 2)));
}

VQ_EXPORT("recomputeMachining", recomputeMachiningExport);
VQ_EXPORT("roundTo", roundToExport);
VQ_EXPORT("rangeIndex", rangeIndexExport);
VQ_EXPORT("computeLimits", computeLimitsExport);
VQ_EXPORT("formatFixed", formatFixedExport);

}  // namespace
}  // namespace velquor::wasm
