#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/lines.h"

namespace {

using velquor::base::commonPrefix;
using velquor::base::commonSuffix;
using velquor::base::countLineFeeds;
using velquor::base::forEachLine;
using velquor::base::splitLines;

// Long texts that are all or nearly all line feeds: a count kept per byte
// lane must be added up before it passes 255, at every length around the
// 255 blocks of 16 bytes it may take before that.
TEST(Lines, LineFeedCountOfLongDenseTexts) {
  for (std::size_t n : {4079u, 4080u, 4081u, 4095u, 4096u, 8160u, 8161u, 100000u}) {
    std::string all(n, '\n');
    EXPECT_EQ(countLineFeeds(all), n) << n;
    std::string most = all;
    for (std::size_t i = 0; i < n; i += 7) most[i] = 'X';
    EXPECT_EQ(countLineFeeds(most), static_cast<std::size_t>(std::count(most.begin(), most.end(), '\n'))) << n;
  }
}

// The word-at-a-time scans against byte-by-byte ones, on random texts whose
// breaks and differences fall on every position of an eight-byte word.
TEST(Lines, WordScansMatchBytewiseScans) {
  std::mt19937 rng(11);
  const std::string alphabet = "\nG1X0.5\n\n\x8a\x0b\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string a(rng() % 40, ' ');
    for (char& c : a) c = alphabet[rng() % alphabet.size()];
    std::vector<std::string_view> expected;
    forEachLine(a, [&](std::string_view line, std::size_t) { expected.push_back(line); });
    EXPECT_EQ(splitLines(a), expected) << round;
    EXPECT_EQ(countLineFeeds(a), static_cast<std::size_t>(std::count(a.begin(), a.end(), '\n'))) << round;

    std::string b = a;
    if (!b.empty()) b[rng() % b.size()] ^= 1;
    if (rng() % 2) b.insert(rng() % (b.size() + 1), 1 + rng() % 9, 'Z');
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t head = 0;
    while (head < n && a[head] == b[head]) ++head;
    EXPECT_EQ(commonPrefix(a, b), head) << round;
    const std::size_t limit = n - head;
    std::size_t tail = 0;
    while (tail < limit && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    EXPECT_EQ(commonSuffix(a, b, limit), tail) << round;
  }
}

}  // namespace
