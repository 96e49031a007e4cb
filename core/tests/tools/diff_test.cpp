#include <gtest/gtest.h>

#include <random>
#include <string>

#include "velquor/tools/diff.h"

namespace velquor::tools {
namespace {

// Words separated by blanks become lines.
std::string lines(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == ' ') c = '\n';
  return out;
}

// Rows written as u/r/a/m, e.g. "uuau".
std::string kinds(const DiffRows& d) {
  std::string out;
  for (const DiffRow& r : d.rows) out += "uram"[static_cast<int>(r.kind)];
  return out;
}

TEST(DiffRows, Cases) {
  struct Case {
    const char* left;
    const char* right;
    const char* rows;
  } cases[] = {
      {"A B C D E", "A X B C D E", "uauuuu"},
      {"A B C D E", "A B C D E", "uuuuu"},
      {"A B C X Y Z", "A B C P Q R", "uuummm"},   // three removed then three added pair up
      {"A X Y Z B", "A P Q B", "urrraau"},        // 3 against 2 do not
      {"A X B", "A B", "uru"},
      {"", "A B", "aa"},
      {"A B", "", "rr"},
      {"A B C", "C B A", "rruaa"},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(buildDiffRows(lines(c.left), lines(c.right), false)), c.rows) << c.left << " / " << c.right;
  const DiffRows d = buildDiffRows(lines("A X Y Z B"), lines("A P Q B"), false);
  EXPECT_EQ(d.removed, 3);
  EXPECT_EQ(d.added, 2);
  EXPECT_EQ(d.modified, 0);
}

TEST(DiffRows, LineEndsAndLineNumbers) {
  // A final line break adds no line, so it is no difference.
  EXPECT_EQ(kinds(buildDiffRows("G1 X5\nM30", "G1 X5\nM30\n", false)), "uu");
  EXPECT_EQ(kinds(buildDiffRows("N10 G1 X5", "N20 G1 X5", false)), "m");
  const DiffRows ignored = buildDiffRows("N10 G1 X5\nN20 M30", "N20 G1 X5\nN30 M30", true);
  EXPECT_EQ(kinds(ignored), "uu");
  // Each side keeps its own line.
  EXPECT_EQ(ignored.rows[1].leftLine, 1);
  EXPECT_EQ(ignored.rows[1].rightLine, 1);
  // CR and CR LF end lines as in the editor; a NUL is text.
  EXPECT_EQ(kinds(buildDiffRows("G1 X5\rG1 X6\rM30", "G1 X5\r\nG1 X7\nM30", false)), "umu");
  EXPECT_EQ(buildPathCompareRows("A\rB\rC", "A\nC", false).left, std::vector<int>{2});
  EXPECT_EQ(kinds(buildDiffRows(std::string("A\nB\0C\nD", 7), std::string("A\nB\0D\nD", 7), false)), "umu");
  // Only an upper-case N at the very start is a line number.
  EXPECT_EQ(kinds(buildDiffRows("n10 X1", "n20 X1", true)), "m");
  EXPECT_EQ(stripLeadingN("N0010  \tG1"), "G1");
  EXPECT_EQ(stripLeadingN(" N10 G1"), " N10 G1");
  EXPECT_EQ(stripLeadingN("NX"), "NX");
}

TEST(DiffRows, CapTurnsTheMiddleIntoOneBlockEach) {
  // Head and tail stay matched; the middle, too far apart, is removed then added.
  const DiffRows d = buildDiffRows(lines("H A B C D E T"), lines("H P A Q B R T"), false, 2);
  EXPECT_EQ(kinds(d), "ummmmmu");
  const DiffRows under = buildDiffRows(lines("H A B C D E T"), lines("H P A Q B R T"), false, 100);
  EXPECT_EQ(under.added + under.removed, 6);  // P Q R added, C D E removed
}

TEST(PathCompareRows, LineNumbersOfBothSides) {
  const PathCompareRows p = buildPathCompareRows(lines("A X C  D Y"), lines("A C  D Z"), false);
  EXPECT_EQ(p.left, (std::vector<int>{2, 6}));
  EXPECT_EQ(p.right, (std::vector<int>{5}));
}

TEST(DiffSpans, CodePoints) {
  auto show = [](std::string_view a, std::string_view b) {
    std::string out;
    for (const Span& s : diffSpans(a, b)) out += std::string("=-+").substr(static_cast<int>(s.type), 1) + s.text + "|";
    return out;
  };
  EXPECT_EQ(show("N10 G1 X5", "N20 G1 X5"), "=N|-1|+2|=0 G1 X5|");
  EXPECT_EQ(show("Ø5", "Ø6"), "=Ø|-5|+6|");
  EXPECT_EQ(show("", "AB"), "+AB|");
  EXPECT_EQ(show("AB", "AB"), "=AB|");
}

// Minimal edit distance by dynamic programming, for checking the search.
int lcsDistance(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i)
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 || j == 0) t[i][j] = static_cast<int>(i + j);
      else if (a[i - 1] == b[j - 1]) t[i][j] = t[i - 1][j - 1];
      else t[i][j] = 1 + std::min(t[i - 1][j], t[i][j - 1]);
    }
  return t[a.size()][b.size()];
}

TEST(DiffSequences, MinimalAndConsistentOnRandomInputs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<int> a(rng() % 30), b(rng() % 30);
    const int alphabet = 2 + static_cast<int>(rng() % 5);
    for (int& v : a) v = static_cast<int>(rng() % alphabet);
    for (int& v : b) v = static_cast<int>(rng() % alphabet);
    const auto parts = diffSequences(a, b);
    // The parts rebuild both sides.
    std::vector<int> ra, rb;
    std::size_t i = 0, j = 0;
    int edits = 0;
    for (const DiffPart& p : parts) {
      for (int k = 0; k < p.count; ++k) {
        if (p.kind != PartKind::Added) ra.push_back(a[i++]);
        if (p.kind != PartKind::Removed) rb.push_back(b[j++]);
        if (p.kind == PartKind::Same) ASSERT_EQ(a[i - 1], b[j - 1]);
        else ++edits;
      }
    }
    ASSERT_EQ(ra, a);
    ASSERT_EQ(rb, b);
    ASSERT_EQ(edits, lcsDistance(a, b)) << "round " << round;
  }
}

}  // namespace
}  // namespace velquor::tools
