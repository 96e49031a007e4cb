// The machining data calculator: sequences of edits and the field texts they
// leave, and the rounding of written values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "velquor/calculator/machining.h"

namespace velquor::calculator {
namespace {

// "dia=50 vc=200 f=" -> the edits in order (a text may be empty).
CalcState apply(const std::string& edits) {
  // Each edit works on the state the one before it left, so the order of the edits is part of a
  // case: the last speed and feed typed decide what is computed.
  CalcState s = CALC_INITIAL_STATE;
  std::size_t at = 0;
  while (at < edits.size()) {
    // The last edit has no blank after it and ends with the text; stepping past that end stops the
    // loop.
    std::size_t end = edits.find(' ', at);
    if (end == std::string::npos) end = edits.size();
    const std::string edit = edits.substr(at, end - at);
    // Split at the first equals sign. Nothing after it, as in "f=", is an edit to the empty text,
    // which is how a case clears a field.
    const std::size_t eq = edit.find('=');
    s = recomputeMachining(s, edit.substr(0, eq), edit.substr(eq + 1));
    at = end + 1;
  }
  return s;
}

// Every non-empty field as name=text, then the driving speed and feed.
std::string notation(const CalcState& s) {
  // Empty fields are left out, so a field that should have been cleared fails the comparison by
  // appearing.
  std::string out;
  const std::pair<const char*, const std::string*> fields[] = {
      {"dia", &s.dia}, {"vc", &s.vc}, {"n", &s.n},   {"f", &s.f},       {"vf", &s.vf}, {"lm", &s.lm},
      {"tc", &s.tc},   {"r", &s.r},   {"rmax", &s.rmax}, {"rz", &s.rz}, {"ra", &s.ra},
  };
  for (const auto& [name, text] : fields)
    if (!text->empty()) out += std::string(name) + "=" + *text + " ";
  return out + "[" + s.lastSpeed + " " + s.lastFeed + "]";
}

TEST(Machining, EditSequences) {
  struct Case {
    const char* name;
    const char* edits;
    const char* fields;
  };
  // With D 50 and vc 200, n is 1000 * 200 / (π * 50) = 1273.24, and f 0.2 makes vf 254.65, written
  // 254.6. With f 0.2 and r 0.8, rmax is 1000 * 0.04 / (8 * 0.8) = 6.25, and ra a quarter of it,
  // 1.5625, written 1.563. The brackets name the drivers: typing n or vf replaces vc or f there,
  // and the other one of the pair is then computed.
  const Case cases[] = {
      {"n from D and vc", "dia=50 vc=200", "dia=50 vc=200 n=1273.2 [vc f]"},
      {"vf from the unrounded n", "dia=50 vc=200 f=0.2", "dia=50 vc=200 n=1273.2 f=0.2 vf=254.6 [vc f]"},
      {"typed n drives: vc computed, vf still from f", "dia=50 vc=200 f=0.2 n=1000",
       "dia=50 vc=157.1 n=1000 f=0.2 vf=200 [n f]"},
      {"typed vf drives the feed", "dia=50 vc=200 f=0.2 n=1000 vf=300", "dia=50 vc=157.1 n=1000 f=0.3 vf=300 [n vf]"},
      {"a new D recomputes only vc", "dia=50 vc=200 f=0.2 n=1000 vf=300 dia=60",
       "dia=60 vc=188.5 n=1000 f=0.3 vf=300 [n vf]"},
      {"tc from the unrounded vf (rounded vf would give 28.28)", "dia=50 vc=200 f=0.2 lm=120",
       "dia=50 vc=200 n=1273.2 f=0.2 vf=254.6 lm=120 tc=28.27 [vc f]"},
      {"vf of 0 empties tc", "n=1000 vf=0 lm=120", "n=1000 f=0 vf=0 lm=120 [n vf]"},
      {"empty vf empties f and tc", "n=1000 vf=300 lm=120 vf=", "n=1000 lm=120 [n vf]"},
      {"roughness from f and r", "f=0.2 r=0.8", "f=0.2 r=0.8 rmax=6.25 rz=6.25 ra=1.563 [vc f]"},
      {"r of 0 empties the roughness", "f=0.2 r=0.8 r=0", "f=0.2 r=0 [vc f]"},
      {"roughness from the unrounded computed f (f 0.1429 would give 3.191)", "n=700 vf=100 r=0.8",
       "n=700 f=0.1429 vf=100 r=0.8 rmax=3.189 rz=3.189 ra=0.797 [n vf]"},
      {"clearing D empties n and what follows from it", "dia=50 vc=200 f=0.2 lm=120 r=0.8 dia=",
       "vc=200 f=0.2 lm=120 r=0.8 rmax=6.25 rz=6.25 ra=1.563 [vc f]"},
      {"the number at the start of a text counts", "dia=50mm vc=200abc", "dia=50mm vc=200abc n=1273.2 [vc f]"},
      {"an unreadable speed computes nothing", "dia=50 vc=abc f=0.2", "dia=50 vc=abc f=0.2 [vc f]"},
      {"D of 0 gives no speed", "dia=0 n=1000", "dia=0 n=1000 [n f]"},
      {"without n a typed vf gives no f", "dia=50 vf=300", "dia=50 vf=300 [vc vf]"},
  };
  for (const auto& c : cases) EXPECT_EQ(notation(apply(c.edits)), c.fields) << c.name;
}

// Computed fields, a member that is no field and an empty name must throw, not be ignored, so that
// a misspelt field name cannot pass as an edit without effect.
TEST(Machining, OnlyInputFieldsCanBeEdited) {
  for (const char* field : {"tc", "rmax", "rz", "ra", "lastSpeed", ""})
    EXPECT_THROW(recomputeMachining(CALC_INITIAL_STATE, field, "1"), std::invalid_argument) << field;
}

TEST(Machining, RoundTo) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Zeros at the end are dropped, so 12 with one decimal is "12". A value that is not finite
  // becomes the empty text, the same as an empty field.
  const Case cases[] = {
      {1273.2395447351628, 1, "1273.2"},
      {0.15, 2, "0.15"},
      {12, 1, "12"},
      {2.5, 0, "3"},     // halves upward
      {-2.5, 0, "-2"},   // also below zero
      {-0.04, 1, "0"},   // no "-0"
      {1.005, 2, "1"},   // 1.005 * 100 is just below 100.5
      {0.00001, 4, "0"},
      {std::nan(""), 1, ""},
      {inf, 1, ""},
      {-inf, 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTo(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
}  // namespace velquor::calculator
