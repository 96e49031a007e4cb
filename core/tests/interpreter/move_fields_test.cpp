// The compact fields of the move record hold every value of the type they
// stand for, to the bit, and compare as it does.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move.h"

namespace velquor::interpreter {
namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Values a computation or a reader may give, NaNs with payloads of either
// sign and both NaN kinds among them.
std::vector<double> edgeValues() {
  const double inf = std::numeric_limits<double>::infinity();
  volatile double zero = 0;
  return {0.0,
          -0.0,
          1.0,
          -2.5,
          inf,
          -inf,
          std::numeric_limits<double>::denorm_min(),
          -std::numeric_limits<double>::max(),
          std::numeric_limits<double>::quiet_NaN(),
          -std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::signaling_NaN(),
          zero * inf,  // the NaN the hardware makes
          std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0001}),
          std::bit_cast<double>(std::uint64_t{0xfff4'5651'0e5a'11ed}),  // the empty bits with the sign set
          std::bit_cast<double>(std::uint64_t{0x7ffc'5651'0e5a'11ed}),  // ... and quiet
          std::bit_cast<double>(std::uint64_t{0x7ff0'0000'0000'0001})};
}

TEST(MoveFields, OptionalNumberKeepsEveryValueAndComparesAsStdOptional) {
  const std::vector<double> values = edgeValues();
  std::vector<std::optional<double>> all = {std::nullopt};
  for (double v : values) all.emplace_back(v);
  for (const std::optional<double>& a : all) {
    const OptionalNumber n = a;
    ASSERT_EQ(n.has_value(), a.has_value());
    ASSERT_EQ(static_cast<bool>(n), a.has_value());
    if (a) {
      EXPECT_EQ(bitsOf(*n), bitsOf(*a));
      EXPECT_EQ(bitsOf(n.value()), bitsOf(*a));
      EXPECT_EQ(bitsOf(n.value_or(7)), bitsOf(*a));
      const std::optional<double> back = n;
      EXPECT_EQ(bitsOf(*back), bitsOf(*a));
    } else {
      EXPECT_EQ(n.value_or(7), 7);
      EXPECT_THROW((void)n.value(), std::bad_optional_access);
      EXPECT_FALSE(static_cast<std::optional<double>>(n).has_value());
    }
    EXPECT_EQ(n == std::nullopt, a == std::nullopt);
    for (const std::optional<double>& b : all) {
      EXPECT_EQ(n == OptionalNumber(b), a == b);
      EXPECT_EQ(n == b, a == b);
      if (b) {
        EXPECT_EQ(n == *b, a == *b);
      }
    }
  }
  OptionalNumber n = 3.0;
  n.reset();
  EXPECT_FALSE(n.has_value());
  n = -0.0;
  EXPECT_EQ(bitsOf(*n), bitsOf(-0.0));
  n = std::nullopt;
  EXPECT_FALSE(n.has_value());
  EXPECT_FALSE(OptionalNumber().has_value());
}

TEST(MoveFields, OptionalPointKeepsEveryCoordinate) {
  const std::vector<double> values = edgeValues();
  for (double x : values) {
    for (double z : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
      const OptionalPoint p = LathePoint{x, z};
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(bitsOf(p->x), bitsOf(x));
      EXPECT_EQ(bitsOf(p->z), bitsOf(z));
      const std::optional<LathePoint> back = p;
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(bitsOf(back->x), bitsOf(x));
      EXPECT_FALSE(p == std::nullopt);
    }
  }
  OptionalPoint p;
  EXPECT_FALSE(p.has_value());
  EXPECT_TRUE(p == std::nullopt);
  EXPECT_TRUE(p == OptionalPoint(std::optional<LathePoint>()));
  EXPECT_FALSE(p == LathePoint{});
  p = LathePoint{1, 2};
  EXPECT_TRUE(p == (LathePoint{1, 2}));
  EXPECT_FALSE(p == OptionalPoint());
  p.reset();
  EXPECT_FALSE(p.has_value());
}

// Short texts live in the record, long ones apart: every length across the
// boundary, copied, moved and assigned between the two kinds.
TEST(MoveFields, ShortTextKeepsTextsOfEveryLength) {
  std::vector<std::string> texts = {"", "T", "T0101", std::string(14, '7'), std::string(15, '8'),
                                    std::string(16, '9'), std::string("T\0\xff" "1", 4), std::string(300, 'x')};
  texts.push_back(std::string(15, '\xff'));
  for (const std::string& a : texts) {
    ShortText t(a);
    EXPECT_EQ(t.view(), a);
    EXPECT_EQ(t.size(), a.size());
    ShortText copy(t);
    EXPECT_EQ(copy.view(), a);
    ShortText moved(std::move(copy));
    EXPECT_EQ(moved.view(), a);
    EXPECT_EQ(t, moved);
    for (const std::string& b : texts) {
      ShortText u(b);
      u = t;
      EXPECT_EQ(u.view(), a);
      ShortText v(b);
      v = ShortText(a);
      EXPECT_EQ(v.view(), a);
      ShortText w(b);
      w = a;
      EXPECT_EQ(w.view(), a);
      // Equal texts compare equal whatever each held before.
      EXPECT_TRUE(u == t && v == t && w == t && w == u);
      EXPECT_EQ(t == ShortText(b), a == b);
    }
    EXPECT_EQ(t.view(), a);  // the copies left the original alone
  }
}

// The texts on either side of what the record holds in place, with the mark
// byte's value inside the text, and many texts kept apart at once (each
// found again from the address the record keeps of it).
TEST(MoveFields, ShortTextAtTheInPlaceBoundary) {
  const std::vector<std::string> texts = {"T01010", "T010101", "T0101010", std::string(6, '\xff'),
                                          std::string(7, '\xff'), std::string(8, '\xff'), std::string("\0\0\0\0\0\0\0\0", 8)};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      ShortText t(a), u(b);
      EXPECT_EQ(t.view(), a);
      EXPECT_EQ(t == u, a == b) << a.size() << " " << b.size();
      u = t;
      EXPECT_EQ(u.view(), a);
    }
  }
  std::vector<ShortText> many;
  for (int i = 0; i < 1000; ++i) many.emplace_back("T" + std::to_string(1000000 + i));
  std::vector<ShortText> copies = many;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(many[static_cast<std::size_t>(i)].view(), "T" + std::to_string(1000000 + i));
    EXPECT_EQ(copies[static_cast<std::size_t>(i)], many[static_cast<std::size_t>(i)]);
  }
}

TEST(MoveFields, OptionalTextCopiesAreItsOwn) {
  OptionalText a;
  EXPECT_FALSE(a.has_value());
  EXPECT_TRUE(a == std::nullopt);
  EXPECT_EQ(a.value_or("none"), "none");
  a = std::string("R clamped");
  OptionalText b = a;
  *b += "!";
  EXPECT_EQ(*a, "R clamped");
  EXPECT_EQ(*b, "R clamped!");
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  OptionalText c = std::move(b);
  EXPECT_EQ(c, std::string("R clamped"));
  c = std::nullopt;
  EXPECT_FALSE(c.has_value());
  EXPECT_TRUE(c == OptionalText());
  const std::optional<std::string> back = a;
  EXPECT_EQ(back, std::optional<std::string>("R clamped"));
}

// A tool code as long as hostile input makes it is kept whole on every move
// and in the tool list.
TEST(MoveFields, LongToolCodeSurvivesTheInterpreter) {
  const std::string code = "T" + std::string(40, '3');
  const MoveList moves = interpretProgram(code + "\nG0 X10 Z10\nG1 X20 F0.1\nG1 Z-5\nT0101\nG1 X30\n");
  ASSERT_GE(moves.size(), 3u);
  for (const Move& m : moves) EXPECT_EQ(m.toolCode, m.lineNumber < 5 ? std::string_view(code) : "T0101");
  EXPECT_EQ(moves.back().lineNumber, 6);
  const std::vector<ToolListItem> tools = listTools(moves);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].code, code);
}

}  // namespace
}  // namespace velquor::interpreter
