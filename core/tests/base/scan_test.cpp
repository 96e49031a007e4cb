// The 16-byte scans against their byte-by-byte twins, and the line splits
// built on them against a split written out here, on texts whose breaks fall
// on every position of a 16-byte block, scanned from every start.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/base/lines.h"
#include "velquor/base/scan.h"

namespace velquor::base {
namespace {

// Splits at LF, one byte at a time.
std::vector<std::string> splitBytewise(std::string_view text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back().push_back(c);
  }
  return lines;
}

std::vector<std::string> copies(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Texts whose line ends sit before, on and after the end of a 16-byte block,
// whatever the start: lines of 15, 16 and 17 bytes, CR LF across a block's
// end, a last line without a line end, NULs and bytes beyond ASCII (0x8A and
// 0x8D are LF and CR with the top bit set), every byte value.
std::vector<std::string> edgeTexts() {
  std::vector<std::string> t = {
      "",
      "\n",
      "\r",
      "\r\n",
      "no line end at all, and longer than one block",
      repeat('a', 15) + "\n",
      repeat('a', 16) + "\n",
      repeat('a', 17) + "\n",
      repeat('b', 15) + "\n" + repeat('b', 16) + "\n" + repeat('b', 17) + "\n" + "last",
      repeat('c', 15) + "\r\n" + repeat('c', 14) + "\r\n" + repeat('c', 16) + "\r\n",
      repeat('d', 31) + "\r" + "\n" + repeat('d', 30) + "\r",
      std::string("NUL\0inside\0\0\n", 13) + repeat('\0', 20) + "\n",
      "\x8a\x8d\xff\x80\x0a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8d\r\x8a",
      "\xc3\xa9t\xc3\xa9 G1 X\xe2\x80\x83" "5\n\xe2\x80\xa8\n",
      repeat('\n', 40),
      repeat('\r', 33),
      repeat('e', 64),
  };
  std::string every;  // each byte value, '@' and '[' beside the letters among them
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  t.push_back(every);
  std::mt19937 rng(5);
  const std::string alphabet = "G1X0.5 \n\n\r\t\x8a\x8d\xff";
  for (int i = 0; i < 200; ++i) {
    std::string s(rng() % 70, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    t.push_back(std::move(s));
  }
  return t;
}

// Each scan from every start of every text, the text set in a buffer with
// line ends before and after it: a scan that looked outside [p, end) would
// find them.
TEST(Scan, SixteenByteScansMatchBytewiseOnes) {
  for (const std::string& text : edgeTexts()) {
    for (std::size_t shift = 0; shift < 16; ++shift) {
      std::string buffer = repeat('\n', shift) + text + "\n\r\n\r" + repeat('\n', 16);
      const char* const begin = buffer.data() + shift;
      const char* const end = begin + text.size();
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " shift " << shift);
      for (const char* p = begin; p <= end; ++p) {
        const auto from = p - begin;
        EXPECT_EQ(findByte(p, end, '\n'), detail::findByteScalar(p, end, '\n')) << from;
        EXPECT_EQ(findByte(p, end, '\0'), detail::findByteScalar(p, end, '\0')) << from;
        EXPECT_EQ(findByte(p, end, '\x8a'), detail::findByteScalar(p, end, '\x8a')) << from;
        EXPECT_EQ(findLineEnd(p, end), detail::findEitherScalar(p, end, '\n', '\r')) << from;
        EXPECT_EQ(findEither(p, end, 'M', 'm'), detail::findEitherScalar(p, end, 'M', 'm')) << from;
        EXPECT_EQ(findEither(p, end, '\x8d', '\0'), detail::findEitherScalar(p, end, '\x8d', '\0')) << from;
        if (end - p >= 16) {
          std::uint32_t lineFeeds = 0, letters = 0, nonAscii = 0;
          for (int i = 0; i < 16; ++i) {
            lineFeeds |= static_cast<std::uint32_t>(p[i] == '\n') << i;
            letters |= static_cast<std::uint32_t>(isAsciiAlpha(p[i])) << i;
            nonAscii |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]) >= 0x80) << i;
          }
          EXPECT_EQ(byteBits16(p, '\n'), lineFeeds) << from;
          EXPECT_EQ(asciiLetterBits16(p), letters) << from;
          EXPECT_EQ(nonAsciiBits16(p), nonAscii) << from;
        }
      }
      const std::string_view view(begin, text.size());
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        EXPECT_EQ(findByte(view, '\r', from), view.find('\r', from)) << from;
        EXPECT_EQ(findEither(view, '\r', 'X', from), view.find_first_of("\rX", from)) << from;
      }
    }
  }
}

// Upper-casing in place touches only [p, end): the bytes around it stay.
TEST(Scan, AsciiUpperInPlaceMatchesBytewise) {
  std::vector<std::string> texts = edgeTexts();
  texts.push_back("g1 x-12.5 z0 f0.2 (ab\xc3\xa1" "c) ; pass t0101 m08 @`{[z");
  for (const std::string& text : texts) {
    for (std::size_t shift = 0; shift < 16; ++shift) {
      for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 17); ++from) {
        std::string got = repeat('a', shift) + text + repeat('z', 16), want = got;
        char* const begin = got.data() + shift;
        asciiUpperInPlace(begin + from, begin + text.size());
        for (std::size_t i = shift + from; i < shift + text.size(); ++i) want[i] = asciiUpper(want[i]);
        EXPECT_EQ(got, want) << testing::PrintToString(text) << " shift " << shift << " from " << from;
      }
    }
  }
}

TEST(Scan, LineSplitsMatchBytewiseSplit) {
  for (const std::string& text : edgeTexts()) {
    for (std::size_t shift = 0; shift < 16; ++shift) {
      const std::string buffer = repeat('\n', shift) + text + repeat('\n', 16);
      const std::string_view view(buffer.data() + shift, text.size());
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " shift " << shift);
      const std::vector<std::string> expected = splitBytewise(text);
      EXPECT_EQ(copies(splitLines(view)), expected);
      EXPECT_EQ(countLineFeeds(view), expected.size() - 1);
      std::vector<std::string_view> each;
      forEachLine(view, [&](std::string_view line, std::size_t index) {
        EXPECT_EQ(index, each.size());
        each.push_back(line);
      });
      EXPECT_EQ(copies(each), expected);
      // Runs of one, two and three lines, joined, are the text.
      for (std::size_t count : {1, 2, 3}) {
        LineRuns runs;
        std::string joined;
        std::size_t lines = 0;
        while (!runs.done()) {
          EXPECT_EQ(runs.line(), lines);
          if (lines > 0) joined.push_back('\n');
          joined.append(runs.next(view, count));
          lines = std::min(lines + count, expected.size());
        }
        EXPECT_EQ(runs.line(), expected.size()) << count;
        EXPECT_EQ(joined, text) << count;
      }
    }
  }
}

}  // namespace
}  // namespace velquor::base
