// The held program texts: splices by the editor's UTF-16 offsets, revisions
// and the storage shared with the pipeline's runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velquor/pipeline/held_texts.h"

namespace velquor::pipeline {
namespace {

HeldText held(const std::string& text) {
  HeldText h;
  h.assign(text);
  return h;
}

struct SpliceCase {
  const char* name;
  std::string text;
  std::size_t head, tail;
  std::string inserted;
  std::optional<std::string> result;  // nullopt: refused, the text stays
};

TEST(HeldText, SplicesByUtf16Offsets) {
  // "😀" is 4 bytes and 2 UTF-16 units, "é" 2 bytes and 1 unit, "€" 3 bytes and 1 unit.
  const SpliceCase cases[] = {
      {"ascii middle", "G1 X10\nG1 Z5\n", 4, 7, "20", "G1 X20\nG1 Z5\n"},
      {"insert at start", "G1", 0, 2, "N1 ", "N1 G1"},
      {"insert at end", "G1", 2, 0, " X1", "G1 X1"},
      {"whole text", "G0 X1", 0, 0, "G1", "G1"},
      {"empty text", "", 0, 0, "G1", "G1"},
      {"empty insertion deletes", "G1 X1", 2, 0, "", "G1"},
      {"nothing replaced nothing inserted", "G1", 1, 1, "", "G1"},
      {"CRLF counts both units", "G1\r\nG2\r\n", 4, 2, "G3", "G1\r\nG3\r\n"},
      {"between CR and LF", "G1\r\nG2", 3, 2, "", "G1\rG2"},
      {"after a two-byte character", "(é) G1", 3, 3, "X", "(é)X G1"},
      {"after a three-byte character", "(€) G1", 4, 0, "", "(€) "},
      {"around a surrogate pair", "(😀)", 1, 1, "ok", "(ok)"},
      {"surrogate pair kept whole", "a😀b", 3, 1, "-", "a😀-b"},
      {"from the end across a pair", "😀😀", 2, 2, "", "😀😀"},
      {"inside a surrogate pair from the start", "(😀)", 2, 0, "", std::nullopt},
      {"inside a surrogate pair from the end", "(😀)", 0, 2, "", std::nullopt},
      {"head past the end", "G1", 3, 0, "", std::nullopt},
      {"tail past the start", "G1", 0, 3, "", std::nullopt},
      {"head and tail overlap", "G1 X1", 4, 4, "", std::nullopt},
      {"past the end of a non-ASCII text", "é", 2, 0, "", std::nullopt},
      {"offsets into an empty text", "", 1, 0, "x", std::nullopt},
  };
  for (const SpliceCase& c : cases) {
    HeldText h = held(c.text);
    const std::uint32_t before = h.revision();
    const auto rev = h.splice(before, c.head, c.tail, c.inserted);
    if (c.result) {
      ASSERT_TRUE(rev) << c.name;
      EXPECT_EQ(h.text(), *c.result) << c.name;
      EXPECT_EQ(*rev, before + 1) << c.name;
      EXPECT_EQ(h.revision(), *rev) << c.name;
    } else {
      EXPECT_FALSE(rev) << c.name;
      EXPECT_EQ(h.text(), c.text) << c.name;
      EXPECT_EQ(h.revision(), before) << c.name;
    }
  }
}

TEST(HeldText, SpliceNeedsTheCurrentRevision) {
  HeldText h = held("G1 X1");
  const std::uint32_t r = h.revision();
  EXPECT_FALSE(h.splice(r + 1, 0, 0, "x"));
  EXPECT_FALSE(h.splice(r - 1, 0, 0, "x"));
  EXPECT_EQ(h.text(), "G1 X1");
  ASSERT_TRUE(h.splice(r, 5, 0, " Z2"));
  // The page's copy of the old revision no longer fits the text.
  EXPECT_FALSE(h.splice(r, 0, 0, "x"));
  EXPECT_EQ(h.text(), "G1 X1 Z2");
}

TEST(HeldText, SplicesKeepCountingAfterTheTextStopsBeingAscii) {
  // Long runs of ASCII go a word at a time; the characters after them must
  // still be counted one by one.
  const std::string ascii(40, 'a');
  HeldText h = held(ascii + ascii);
  auto rev = h.splice(h.revision(), 40, 40, "😀é");
  ASSERT_TRUE(rev);
  EXPECT_EQ(h.text(), ascii + "😀é" + ascii);
  rev = h.splice(*rev, 42, 40, "");
  ASSERT_TRUE(rev);
  EXPECT_EQ(h.text(), ascii + "😀" + ascii);
  EXPECT_FALSE(h.splice(*rev, 41, 41, ""));
  rev = h.splice(*rev, 42, 40, "\r\n");
  ASSERT_TRUE(rev);
  EXPECT_EQ(h.text(), ascii + "😀\r\n" + ascii);
}

TEST(HeldText, EveryChangeGrowsTheRevision) {
  HeldText h;
  EXPECT_EQ(h.revision(), 0u);
  h.assign("G1");
  EXPECT_EQ(h.revision(), 1u);
  h.take(std::string("G2"));
  EXPECT_EQ(h.revision(), 2u);
  EXPECT_EQ(h.text(), "G2");
  h.assign("G2");  // the same text handed in again is still a change
  EXPECT_EQ(h.revision(), 3u);
}

TEST(HeldText, SharesOneCopyPerRevisionAndReusesStorageLetGo) {
  HeldText h = held("G1 X1");
  auto a = h.share();
  EXPECT_EQ(*a, "G1 X1");
  EXPECT_EQ(h.share(), a);
  ASSERT_TRUE(h.splice(h.revision(), 5, 0, " Z1"));
  auto b = h.share();
  EXPECT_NE(b, a);
  EXPECT_EQ(*a, "G1 X1");  // a run still holding the old text keeps it
  EXPECT_EQ(*b, "G1 X1 Z1");
  const std::string* storage = a.get();
  a.reset();
  h.assign("G2");
  auto c = h.share();
  EXPECT_EQ(c.get(), storage);  // the storage let go of is used again
  EXPECT_EQ(*c, "G2");
}

}  // namespace
}  // namespace velquor::pipeline
