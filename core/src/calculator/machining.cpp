// Recomputation of the machining data calculator's fields.
#include "velquor/calculator/machining.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "velquor/base/jsnum.h"

namespace velquor::calculator {

using base::jsNumberToString;
using base::jsParseFloat;
using base::jsRound;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number at the start of a field's text; NaN when there is none.
double read(const std::string& text) { return jsParseFloat(text); }

}  // namespace

// A value that is not finite becomes empty text, so a result that can't be computed clears its
// field. Otherwise the value is scaled, rounded and scaled back: 3.14159 with 2 decimals goes
// through 314 to "3.14".
std::string roundTo(double value, int decimals) {
  if (!std::isfinite(value)) return "";
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return jsNumberToString(jsRound(value * scale) / scale);
}

CalcState recomputeMachining(CalcState s, std::string_view field, std::string text) {
  if (field == "dia") {
    s.dia = std::move(text);
  } else if (field == "vc") {
    s.vc = std::move(text);
    s.lastSpeed = "vc";
  } else if (field == "n") {
    s.n = std::move(text);
    s.lastSpeed = "n";
  } else if (field == "f") {
    s.f = std::move(text);
    s.lastFeed = "f";
  } else if (field == "vf") {
    s.vf = std::move(text);
    s.lastFeed = "vf";
  } else if (field == "lm") {
    s.lm = std::move(text);
  } else if (field == "r") {
    s.r = std::move(text);
  } else {
    throw std::invalid_argument("not an input field of the calculator: " + std::string(field));
  }

  const double pi = std::numbers::pi;
  const double d = read(s.dia);
  // Any value but "n" counts as "vc", so a state without a recorded choice derives n from vc; the
  // feed pair likewise falls back to f.
  const bool speedFromVc = s.lastSpeed != "n";
  const bool feedFromF = s.lastFeed != "vf";

  double vc = read(s.vc);
  double n = read(s.n);
  // With vc 200 and d 50 this gives about 1273.24, shown as "1273.2".
  if (speedFromVc) n = d > 0 && !std::isnan(vc) ? 1000 * vc / (pi * d) : kNaN;
  else vc = d > 0 && !std::isnan(n) ? pi * d * n / 1000 : kNaN;

  double f = read(s.f);
  double vf = read(s.vf);
  // Needs n settled above, and uses it unrounded so that the rounding of the displayed text does
  // not carry into the feed.
  if (feedFromF) vf = !std::isnan(n) && !std::isnan(f) ? n * f : kNaN;
  else f = n > 0 && !std::isnan(vf) ? vf / n : kNaN;

  const double lm = read(s.lm);
  const double tc = vf > 0 && !std::isnan(lm) ? lm / vf * 60 : kNaN;

  const double r = read(s.r);
  // With f 0.2 and r 0.8: 0.04 / 6.4 * 1000 = 6.25; ra below is a quarter of it.
  const double rmax = !std::isnan(f) && r > 0 ? f * f / (8 * r) * 1000 : kNaN;

  // Only the derived half of each pair is rewritten; the half entered last keeps its text exactly
  // as typed.
  if (speedFromVc) s.n = roundTo(n, 1);
  else s.vc = roundTo(vc, 1);
  if (feedFromF) s.vf = roundTo(vf, 1);
  else s.f = roundTo(f, 4);
  s.tc = roundTo(tc, 2);
  s.rmax = roundTo(rmax, 3);
  s.rz = roundTo(rmax, 3);
  s.ra = roundTo(rmax / 4, 3);
  return s;
}

}  // namespace velquor::calculator
