// The number and text helpers against values JavaScript itself gives
// (node 20), including the halfway and boundary cases where printf-style
// formatting differs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>

#include "velquor/base/jsnum.h"

namespace velquor::base {
namespace {

// Checks the helpers for number conversion, rounding, trimming, UTF-8 and ASCII text against
// tables of inputs and expected results. The table tests loop over a local array and name the
// failing case in the message. Numeric tables compare through expectSameDouble, because plain
// equality can neither match NaN nor see the sign of zero. The tests do not depend on each other;
// the locale test alone changes state for the whole process, and it puts that state back at its
// end.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same double, with -0 and +0 told apart and NaN equal to NaN.
void expectSameDouble(double expected, double actual, const std::string& what) {
  // NaN is unequal even to itself, so it needs its own branch before the equality check.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    return;
  }
  EXPECT_EQ(expected, actual) << what;
  // 0.0 == -0.0 is true, so the sign bit is compared as well.
  EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << what << " sign of zero";
}

// JavaScript prints the shortest digits that read back as the same double, and uses an exponent
// from 1e21 upwards and below 1e-6; the table has values on both sides of each limit.
// 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already ...992 before the
// call. Minus zero prints without its sign.
TEST(JsNumberToString, MatchesStringOfNumber) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {100000, "100000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-12.5, "-12.5"},
      {0.25, "0.25"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {9007199254740993.0, "9007199254740992"},
      {1e23, "1e+23"},
      {123e-20, "1.23e-18"},
      {1.005, "1.005"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsNumberToString(c.x), c.text) << c.text;
}

// Rounding looks at the exact binary value, not at the decimal literal: 0.125 is a true half and
// goes up to 0.13, while 1.005 is stored slightly below and gives 1.00. A small negative number
// keeps its sign when it rounds to zero, but minus zero itself does not. From 1e21 upwards the
// digit count is ignored and the exponent form appears.
TEST(JsToFixed, RoundsExactBinaryValueHalvesAwayFromZero) {
  const struct {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},      // exact half: away from zero, not to even
      {0.03125, 4, "0.0313"},  // exact half
      {-0.125, 2, "-0.13"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.005, 2, "1.00"},  // 1.00499999999999989...
      {1.45, 1, "1.4"},    // 1.4499999999999999556
      {-0.00001, 4, "-0.0000"},
      {-0.0, 2, "0.00"},
      {0, 0, "0"},
      {123.456, 20, "123.45600000000000306954"},
      {0.1, 100,
       "0.1000000000000000055511151231257827021181583404541015625000000000000000000000000000000000000000000000"},
      {5e-324, 100,
       "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {1e20, 2, "100000000000000000000.00"},
      {999999999999999900000.0, 1, "999999999999999868928.0"},
      {1e21, 2, "1e+21"},
      {-1e21, 2, "-1e+21"},
      {kNaN, 2, "NaN"},
      {kInf, 2, "Infinity"},
      {9007199254740993.0, 3, "9007199254740992.000"},
      {1.25e-5, 30, "0.000012500000000000000599021700"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsToFixed(c.x, c.digits), c.text) << c.text;
}

// A program-wide locale with a decimal comma and digit grouping must not
// reach the helpers.
TEST(JsNumberHelpers, IgnoreTheGlobalLocale) {
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3 asks for groups of three digits, so a stream using this locale would print
    // 1234567.5 as 1.234.567,5.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale takes ownership of the facet, so there is no delete. The call returns the old
  // global locale, which is kept for the restore below.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  EXPECT_EQ(jsNumberToString(1234567.5), "1234567.5");
  EXPECT_EQ(jsToFixed(1234.5678, 2), "1234.57");
  EXPECT_EQ(jsParseFloat("1234.5"), 1234.5);
  // The comma must not turn into a decimal point on reading either.
  EXPECT_TRUE(std::isnan(jsNumber("1,5")));
  // Later tests in the same process would otherwise run under the comma locale. The checks above
  // are EXPECT, not ASSERT, so a failed one still reaches this line.
  std::locale::global(previous);
}

// The values just outside the allowed 0 to 100; both ends of the range itself are used in the
// rounding table.
TEST(JsToFixed, RejectsDigitsOutsideTheRange) {
  EXPECT_THROW(jsToFixed(1, -1), std::invalid_argument);
  EXPECT_THROW(jsToFixed(1, 101), std::invalid_argument);
}

// Halves go towards positive infinity, so -2.5 gives -2 and not -3. Two cases rule out a plain
// floor(x + 0.5): for 0.49999999999999994 the sum rounds up to 1, and for 4503599627370497 it
// rounds to the even neighbour ...498. Results between -0.5 and zero must stay minus zero.
TEST(JsRound, RoundsHalvesUpAndKeepsNegativeZero) {
  const struct {
    double x;
    double expected;
  } cases[] = {
      {-2.5, -2},
      {2.5, 3},
      {0.49999999999999994, 0},
      {-0.4, -0.0},
      {-0.5, -0.0},
      {-0.0, -0.0},
      {0.4, 0},
      {-1.5, -1},
      {4503599627370495.5, 4503599627370496.0},
      {4503599627370497.0, 4503599627370497.0},
      {-4503599627370495.5, -4503599627370495.0},
      {kInf, kInf},
      {kNaN, kNaN},
  };
  // This table has no text column, so the input is printed through jsNumberToString.
  for (const auto& c : cases) expectSameDouble(c.expected, jsRound(c.x), jsNumberToString(c.x));
}

// Reading stops at the first character that cannot continue the number, and an unfinished exponent
// is dropped: "1e+" gives 1, and "0x10" gives 0 because the x ends it. Infinity is matched with
// its exact case. The split literals keep the digit after a hex escape from being read as part of
// it.
TEST(JsParseFloat, ReadsTheLongestDecimalPrefix) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"-.5e1x", -5},
      {"5.", 5},
      {"1e", 1},
      {"1e+", 1},
      {"1e-3", 0.001},
      {"  \t\n12px", 12},
      {"\xC2\xA0\xEF\xBB\xBF\xE3\x80\x80" "7", 7},  // NBSP, BOM, ideographic space
      {"-0", -0.0},
      {"+3", 3},
      {"Infinityx", kInf},
      {"-Infinity", -kInf},
      {"infinity", kNaN},
      {"", kNaN},
      {".", kNaN},
      {"-", kNaN},
      {"e5", kNaN},
      {"x1", kNaN},
      {"\xC2\x85" "1", kNaN},  // U+0085 is no JavaScript white space
      {"0x10", 0},
      {"1e400", kInf},
      {"1e-400", 0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
  };
  for (const auto& c : cases) expectSameDouble(c.expected, jsParseFloat(c.text), c.text);
  // Too many digits must overflow to infinity, not fail.
  expectSameDouble(kInf, jsParseFloat(std::string(400, '9')), "400 digits");
  // The digits alone are 1e-301 and the exponent brings them back to 1, so neither part may be cut
  // off before the two are combined.
  expectSameDouble(1, jsParseFloat("0." + std::string(300, '0') + "1e301"), "long zero run");
}

// Radix 0 means 10 unless a 0x prefix makes it 16. Radix 16 also skips that prefix, while radix 10
// stops at the x and gives 0. A radix outside 2 to 36 gives NaN. The long inputs exceed 53 bits
// and must be rounded once, on the whole value; rounding after each chunk of digits could end on a
// neighbouring double.
TEST(JsParseInt, ReadsIntegerPrefixInRadix) {
  const struct {
    const char* text;
    int radix;
    double expected;
  } cases[] = {
      {"42px", 10, 42},
      {"  -17.9", 10, -17},
      {"1e3", 10, 1},
      {"0x1F", 0, 31},
      {"0x1F", 16, 31},
      {"0x1F", 10, 0},
      {"1F", 16, 31},
      {"-0", 10, -0.0},
      {"101", 2, 5},
      {"z", 36, 35},
      {"12", 1, kNaN},
      {"12", 37, kNaN},
      {"", 10, kNaN},
      {"-", 10, kNaN},
      {"0x", 16, kNaN},
      {"0x1fffffffffffff1", 16, 144115188075855860.0},  // rounded once
      {"123456789012345678901234567890", 36, 1.4362876794323633e+45},
      {"zzzzzzzzzzzzzzzzzz", 36, 1.0314424798490537e+28},
      {"089451914395235695b9074150351293a2176a5b7b036bb352", 12, 5.549217237237233e+52},  // chunks after zeros
      {"123456789012345678901234567890", 10, 1.2345678901234568e+29},
  };
  for (const auto& c : cases) expectSameDouble(c.expected, jsParseInt(c.text, c.radix), c.text);
}

// Unlike jsParseFloat, leftover text makes the result NaN: "12px" gives 12 there and NaN here.
// Blank text gives 0. The 0x, 0o and 0b prefixes take no sign, and plain leading zeros stay
// decimal, so "007" is 7.
TEST(JsNumber, ReadsTheWholeTrimmedText) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},
      {" \n\t ", 0},
      {" 12 ", 12},
      {"1e3", 1000},
      {"+.5", 0.5},
      {"5.", 5},
      {"-0", -0.0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"Infinity", kInf},
      {"-Infinity", -kInf},
      {"007", 7},
      {"12px", kNaN},
      {"1e", kNaN},
      {".", kNaN},
      {"-", kNaN},
      {"0x", kNaN},
      {"-0x10", kNaN},
      {"0b2", kNaN},
      {"1 2", kNaN},
      {"infinity", kNaN},
      {"1_000", kNaN},
  };
  for (const auto& c : cases) expectSameDouble(c.expected, jsNumber(c.text), c.text);
}

// The length counts the bytes used, sign included, so that a caller can go on from there: "12.5X"
// uses 4. Leading blanks are not skipped, and a plus sign is accepted only on request.
TEST(ScanDecimal, ReadsPlainGcodeNumbers) {
  const struct {
    const char* text;
    bool allowPlus;
    bool found;
    double value;
    std::size_t length;
  } cases[] = {
      {"12.5X", false, true, 12.5, 4},
      {"-.5", false, true, -0.5, 3},
      {"7.", false, true, 7, 2},
      {"3e5", false, true, 3, 1},  // no exponent in G-code words
      {"-0", false, true, -0.0, 2},
      {"1.2.3", false, true, 1.2, 3},
      {"+5", false, false, 0, 0},
      {"+5", true, true, 5, 2},
      {".", false, false, 0, 0},
      {"-", false, false, 0, 0},
      {"-.", false, false, 0, 0},
      {"X1", false, false, 0, 0},
      {"", false, false, 0, 0},
      {" 1", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = scanDecimal(c.text, c.allowPlus);
    // ASSERT ends the test here on a mismatch, so the optional is not read below when it is
    // unexpectedly empty.
    ASSERT_EQ(r.has_value(), c.found) << c.text;
    if (!r) continue;
    expectSameDouble(c.value, r->value, c.text);
    EXPECT_EQ(r->length, c.length) << c.text;
  }
  // A number too large for a double still counts as found and uses all its digits; only the value
  // becomes infinite.
  const auto huge = scanDecimal(std::string(400, '9'));
  ASSERT_TRUE(huge.has_value());
  EXPECT_TRUE(std::isinf(huge->value));
  EXPECT_EQ(huge->length, 400u);
}

// Each row gives the text trimmed on both sides, at the start only and at the end only. White
// space is matched as whole UTF-8 sequences, so a lone A0 byte stays although it is the second
// byte of an encoded NBSP.
TEST(JsTrim, StripsJavaScriptWhiteSpaceOnly) {
  const struct {
    const char* text;
    const char* trimmed;
    const char* start;
    const char* end;
  } cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\n\v\f\ra\r\n", "a", "a\r\n", "\t\n\v\f\ra"},
      {"\xC2\xA0x\xC2\xA0", "x", "x\xC2\xA0", "\xC2\xA0x"},               // NBSP
      {"\xEF\xBB\xBFx\xE2\x80\xA8", "x", "x\xE2\x80\xA8", "\xEF\xBB\xBFx"},  // BOM, U+2028
      {"\xE2\x80\x8Ax\xE2\x80\x8B", "x\xE2\x80\x8B", "x\xE2\x80\x8B", "\xE2\x80\x8Ax\xE2\x80\x8B"},  // U+200B is not
      {"\xC3\xA1", "\xC3\xA1", "\xC3\xA1", "\xC3\xA1"},  // á stays
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // a lone byte is no NBSP
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsTrim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(jsTrimStart(c.text), c.start) << c.text;
    EXPECT_EQ(jsTrimEnd(c.text), c.end) << c.text;
  }
  for (char32_t c : {U'\u1680', U'\u2000', U'\u200A', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(isJsWhitespace(c)) << static_cast<unsigned>(c);
  }
  // U+0085 is white space in Unicode but not in JavaScript, so a general Unicode test would fail
  // here.
  for (char32_t c : {U'\u0085', U'\u180E', U'\u200B', U'\u0000', U'a'}) {
    EXPECT_FALSE(isJsWhitespace(c)) << static_cast<unsigned>(c);
  }
}

// The edges of each sequence length, the forms a decoder must replace, and
// a bad byte after a run long enough for the ASCII skip.
TEST(WellFormedUtf8, KeepsWhatADecoderKeepsAsItIs) {
  const struct {
    std::string bytes;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"LINE\n  8\n0\n", true},
      {"\x7F", true},
      {"\xC2\x80\xDF\xBF", true},                   // two bytes, lowest and highest
      {"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", true},   // three bytes, around the surrogates
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},       // four bytes, up to U+10FFFF
      {"\x80", false},                                // a lone continuation byte
      {"\xC0\xAF", false},                            // overlong slash
      {"\xE0\x9F\xBF", false},                        // overlong three bytes
      {"\xED\xA0\x80", false},                        // a surrogate
      {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},                            // cut short at the end
      {"\xE2\x28\xA1", false},                        // a continuation byte missing
      {"0123456789abcdef\xFF", false},
      {"0123456789abcdef\xC3\xA1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wellFormedUtf8(c.bytes), c.wellFormed) << c.bytes.size() << " bytes";
  // Each case after ASCII runs that end before, on and after the ends of the
  // 16- and eight-byte skips, and followed by more ASCII.
  for (const auto& c : cases) {
    // Lengths 0 to 34 pass two full 16-byte blocks, so each sequence starts at every offset within
    // a block and also straddles block ends.
    for (std::size_t before = 0; before < 35; ++before) {
      for (std::size_t after : {0, 1, 15, 16, 17}) {
        // The z bytes cannot complete a sequence that was cut short, so the expected answer stays
        // the same with text behind it.
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        EXPECT_EQ(wellFormedUtf8(text), c.wellFormed) << c.bytes.size() << " bytes, " << before << " before";
      }
    }
  }
}

TEST(AsciiText, MapsCaseAndFindsWordBoundaries) {
  // Only ASCII letters change; the two bytes of á must come through untouched, or the text would
  // no longer be the same character.
  EXPECT_EQ(asciiUpper("g1 x\xC3\xA1z"), "G1 X\xC3\xA1Z");
  EXPECT_EQ(asciiLower("G1 X\xC3\x81Z"), "g1 x\xC3\x81z");
  const std::string s = "G1 M30_a;";
  const struct {
    std::size_t pos;
    // True where exactly one of the two neighbours is a word character, the text's ends counting
    // as none. Position 6 lies between 0 and the underscore, both word characters; position 9 is
    // the end after a semicolon; 20 is past the end and gives false.
    bool boundary;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {6, false}, {8, true}, {9, false}, {20, false}};
  for (const auto& c : cases) EXPECT_EQ(isWordBoundary(s, c.pos), c.boundary) << c.pos;
  EXPECT_FALSE(isWordBoundary("", 0));
  EXPECT_TRUE(isWordBoundary("a", 1));
  // Where char is signed this byte is negative, and it must still not pass for a letter.
  EXPECT_FALSE(isAsciiAlpha('\xC3'));
  EXPECT_TRUE(isWordChar('_'));
}

}  // namespace
}  // namespace velquor::base
