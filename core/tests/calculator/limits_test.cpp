// The limits calculator against the ISO 286-1 data kept in core/data/iso286,
// read here by the data's own rule, and its written results.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/calculator/limits.h"

using velquor::base::Json;

namespace velquor::calculator {
namespace {

// A file that cannot be opened leaves the text empty, so a wrong name or VQ_REPO_DIR first shows
// at the parse.
Json readData(const char* name) {
  std::ifstream in(std::string(VQ_REPO_DIR) + "/core/data/iso286/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// Index of the entry with over < size <= upTo (the first also takes 0 < size).
std::size_t entryOf(const Json& entries, double size) {
  // The first upper bound not below the size wins, so the entries must stand in ascending order:
  // 18 belongs to the range ending at 18, 18.001 to the next.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (size <= entries[i]["upTo"].get<double>()) return i;
  // One past the last entry, also for a NaN size. expected() indexes with the result unchecked, so
  // its sizes must lie within both tables.
  return entries.size();
}

bool contains(const Json& list, const std::string& v) {
  for (const auto& e : list)
    if (e == v) return true;
  return false;
}

// All three are in micrometres, while sizes are in millimetres; the comparison below divides by
// 1000 before adding them to a size.
struct Limits {
  double upper, lower, it;
};

// The data's reading rule; Δ below IT3 (which the standard does not give) is
// IT(n) - IT(n-1) from 3 to 500 mm and 0 up to 3 mm and for IT01.
std::optional<Limits> expected(const Json& it, const Json& dev, const std::string& side, const std::string& letter,
                               std::size_t g, double size) {
  // The tolerance ranges and the deviation rows are separate lists, and a row can be narrower than
  // a range: 20 mm takes its u value from row 18 to 24. Hence two indices, never to be swapped.
  const std::size_t ri = entryOf(it["ranges"], size);
  const std::size_t wi = entryOf(dev["rows"], size);
  const Json& itValue = it["ranges"][ri]["values"][g];
  // A null tolerance means the grade is not defined for this size, as IT01 at 600 mm, so no letter
  // has a result there.
  if (itValue.is_null()) return std::nullopt;
  const double t = itValue.get<double>();
  const std::string grade = it["grades"][g];
  const Json& entry = dev[side][letter];
  // Stays null when no rule of the letter lists the grade, and the class then has no result. It
  // points into dev, which outlives the call.
  const Json* rule = nullptr;
  for (const auto& r : entry["rules"])
    if (contains(r["grades"], grade)) rule = &r;
  if (!rule) return std::nullopt;
  const std::string kind = entry["deviation"];
  // Answered before a cell is read, since the tolerance alone decides it: js IT7 at 25 mm has t =
  // 21 and gives +10.5 and -10.5.
  if (kind == "symmetric") return Limits{t / 2, -t / 2, t};
  const Json& cell = (*rule)["values"][wi];
  if (cell.is_null()) return std::nullopt;
  const double v = cell.get<double>();
  // The value is the upper deviation and the tolerance hangs below it: g IT6 at 25 mm is -7 and -7
  // - 13 = -20.
  if (kind == "es") return Limits{v, v - t, t};
  // The value is the lower deviation, of a shaft or a hole, and the tolerance stands on top: k IT6
  // at 25 mm is +2 and 2 + 13 = +15.
  if (kind == "ei" || kind == "EI") return Limits{v + t, v, t};
  const std::size_t main = dev["rows"][wi]["mainRange"];
  // What remains is a hole letter whose value is the upper deviation, perhaps still without its Δ:
  // K IT7 at 25 mm is -2 + 8 = +6, and the lower one 6 - 21 = -15.
  double es = v;
  if (rule->value("addDelta", false)) {
    const Json& delta = dev["delta"];
    // The Δ ranges end before the deviation rows do, so a large size keeps the plain value: P IT7
    // at 600 mm stays at -78.
    if (main < delta["ranges"].size()) {
      for (std::size_t k = 0; k < delta["grades"].size(); ++k)
        if (delta["grades"][k] == grade) es += delta["ranges"][main]["values"][k].get<double>();
      // Grade indices 1 to 3 are IT0, IT1 and IT2, as index 8 is IT7. Index 0 has no finer grade
      // to subtract, and main 0 is the range up to 3 mm.
      if (g >= 1 && g <= 3 && main > 0)
        es += t - it["ranges"][ri]["values"][g - 1].get<double>();
    }
  }
  // An override replaces the finished value, so it has to come after Δ, which would otherwise be
  // added on top of it. M IT6 at 300 mm takes -9 this way. It is matched by the tolerance range,
  // not by the deviation row.
  for (const auto& o : entry.value("overrides", Json::array()))
    if (o["grade"] == grade && o["over"] == it["ranges"][ri]["over"] && o["upTo"] == it["ranges"][ri]["upTo"])
      es = o["ES"];
  return Limits{es, es - t, t};
}

TEST(Limits, EveryClassOfEveryRowEqualsTheData) {
  const Json it = readData("iso286-it.json");
  const Json dev = readData("iso286-deviations.json");
  // Differences are collected instead of expected one by one, so that one wrong table column does
  // not print thousands of failures.
  std::vector<std::string> mismatches;
  int results = 0;
  for (const std::string side : {"shaft", "hole"}) {
    const PartType type = side == "hole" ? PartType::Hole : PartType::Shaft;
    for (const auto& [letter, _] : dev[side].items()) {
      for (std::size_t g = 0; g < GRADE_COUNT; ++g) {
        for (const auto& row : dev["rows"]) {
          const double over = row["over"], upTo = row["upTo"];
          // The middle of the row and its upper bound, which still belongs to the row: 18 to 24 is
          // tried at 21 and 24.
          std::vector<double> sizes = {(over + upTo) / 2, upTo};
          if (over == 0) sizes.push_back(1);  // the footnotes on sizes up to 1 mm suppress nothing
          for (double size : sizes) {
            const auto want = expected(it, dev, side, letter, g, size);
            const auto got = computeLimits(type, size, letter, static_cast<int>(g));
            const std::string where = letter + std::string(GRADE_NAMES[g]) + " at " + std::to_string(size);
            // Having a result is itself compared, so a class that should be undefined cannot pass
            // by returning numbers.
            if (want.has_value() != got.has_value()) {
              mismatches.push_back(where + (want ? ": no result" : ": a result the data does not define"));
              continue;
            }
            if (!got) continue;
            ++results;
            // Compared exactly, without a tolerance: computeLimits has to add deviation / 1000 to
            // the size and halve the sum of the limits just as here, or the last bits may differ.
            const bool same = got->upperDeviation == want->upper && got->lowerDeviation == want->lower &&
                              got->itWidth == want->it && got->upperLimit == size + want->upper / 1000 &&
                              got->lowerLimit == size + want->lower / 1000 &&
                              got->midpoint == (got->upperLimit + got->lowerLimit) / 2;
            if (!same)
              mismatches.push_back(where + ": " + std::to_string(got->upperDeviation) + "/" +
                                   std::to_string(got->lowerDeviation) + " instead of " + std::to_string(want->upper) +
                                   "/" + std::to_string(want->lower));
          }
        }
      }
    }
  }
  // Keeps the test from passing on nothing: with few or no classes read, the list of mismatches
  // would be empty too.
  EXPECT_GT(results, 40000);
  std::string shown;
  for (std::size_t i = 0; i < mismatches.size() && i < 20; ++i) shown += mismatches[i] + "\n";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first:\n" << shown;
}

TEST(Limits, TablesFollowTheData) {
  const Json it = readData("iso286-it.json");
  const Json dev = readData("iso286-deviations.json");
  // Asserted, because the loop below indexes the data with the table's own length.
  ASSERT_EQ(it["ranges"].size(), SIZE_RANGES.size());
  for (std::size_t r = 0; r < SIZE_RANGES.size(); ++r) {
    EXPECT_EQ(SIZE_RANGES[r].lower, it["ranges"][r]["over"].get<double>());
    EXPECT_EQ(SIZE_RANGES[r].upper, it["ranges"][r]["upTo"].get<double>());
    for (std::size_t g = 0; g < GRADE_COUNT; ++g) {
      const Json& v = it["ranges"][r]["values"][g];
      // A null in the data must be an empty optional in the table, not a zero tolerance.
      EXPECT_EQ(IT_TABLE[r][g], v.is_null() ? std::nullopt : std::optional<double>(v.get<double>())) << r << " " << g;
    }
  }
  for (std::size_t g = 0; g < GRADE_COUNT; ++g) EXPECT_EQ(GRADE_NAMES[g], it["grades"][g].get<std::string>());
  // The letter arrays must have the order in which the parsed object yields its keys.
  std::size_t i = 0;
  for (const auto& [letter, _] : dev["shaft"].items()) EXPECT_EQ(SHAFT_LETTERS[i++], letter);
  i = 0;
  for (const auto& [letter, _] : dev["hole"].items()) EXPECT_EQ(HOLE_LETTERS[i++], letter);
  // Pins the offset between index and grade number, on which the grade index conditions in
  // expected() rest.
  EXPECT_EQ(GRADE_NAMES[8], "IT7");
}

TEST(Limits, RangeIndex) {
  // The upper bound belongs to its range, so 3 gives 0 and 3.001 gives 1. Zero, negative, too
  // large and NaN sizes all give -1.
  const struct {
    double size;
    int index;
  } cases[] = {{3, 0}, {3.001, 1}, {0.001, 0}, {18, 3}, {3150, 20}, {3150.5, -1}, {0, -1}, {-1, -1}, {std::nan(""), -1}};
  for (const auto& c : cases) EXPECT_EQ(rangeIndex(c.size), c.index) << c.size;
}

// The six written fields: upper and lower deviation, upper and lower limit,
// mean size, tolerance; "none" for no result.
std::string written(PartType type, double size, const char* letter, const char* grade) {
  // An unknown name leaves g at GRADE_COUNT, one past the last grade, and computeLimits must
  // answer that with no result, as for IT19.
  int g = 0;
  while (g < static_cast<int>(GRADE_COUNT) && GRADE_NAMES[g] != grade) ++g;
  const auto r = computeLimits(type, size, letter, g);
  if (!r) return "none";
  return formatFixed(r->upperDeviation, 1, true) + " " + formatFixed(r->lowerDeviation, 1, true) + " " +
         formatFixed(r->upperLimit, 4) + " " + formatFixed(r->lowerLimit, 4) + " " + formatFixed(r->midpoint, 4) +
         " " + formatFixed(r->itWidth, 1);
}

TEST(Limits, WrittenResults) {
  const PartType H = PartType::Hole, S = PartType::Shaft;
  // In the g IT6 row, -7 and -20 µm on 25 mm give 24.9930 and 24.9800, with 24.9865 halfway
  // between.
  const struct {
    PartType type;
    double size;
    const char* letter;
    const char* grade;
    const char* fields;
  } cases[] = {
      {H, 25, "H", "IT7", "+21.0 +0.0 25.0210 25.0000 25.0105 21.0"},
      {S, 25, "g", "IT6", "-7.0 -20.0 24.9930 24.9800 24.9865 13.0"},
      {S, 8, "d", "IT9", "-40.0 -76.0 7.9600 7.9240 7.9420 36.0"},
      {S, 2, "g", "IT6", "-2.0 -8.0 1.9980 1.9920 1.9950 6.0"},
      {S, 40, "e", "IT8", "-50.0 -89.0 39.9500 39.9110 39.9305 39.0"},
      {H, 25, "N", "IT9", "+0.0 -52.0 25.0000 24.9480 24.9740 52.0"},  // N above IT8 has its own values
      {H, 25, "K", "IT7", "+6.0 -15.0 25.0060 24.9850 24.9955 21.0"},  // -2 + Δ 8
      {S, 25, "js", "IT7", "+10.5 -10.5 25.0105 24.9895 25.0000 21.0"},  // not rounded to ±10
      {S, 25, "h", "IT6", "+0.0 -13.0 25.0000 24.9870 24.9935 13.0"},
      {H, 25, "F", "IT7", "+41.0 +20.0 25.0410 25.0200 25.0305 21.0"},
      {S, 25, "k", "IT6", "+15.0 +2.0 25.0150 25.0020 25.0085 13.0"},
      {H, 25, "M", "IT7", "+0.0 -21.0 25.0000 24.9790 24.9895 21.0"},
      {H, 25, "N", "IT7", "-7.0 -28.0 24.9930 24.9720 24.9825 21.0"},
      {H, 300, "M", "IT6", "-9.0 -41.0 299.9910 299.9590 299.9750 32.0"},  // the standard's special cell
      {H, 600, "P", "IT7", "-78.0 -148.0 599.9220 599.8520 599.8870 70.0"},  // no Δ above 500 mm
      {S, 20, "u", "IT6", "+54.0 +41.0 20.0540 20.0410 20.0475 13.0"},  // row 18-24
      {H, 600, "H", "IT01", "none"},
      {S, 25, "cd", "IT7", "none"},  // cd is tabulated only up to 10 mm
      {S, 20, "t", "IT6", "none"},   // t starts above 24 mm
      {H, 25, "h", "IT7", "none"},   // a shaft letter for a hole
      {S, 25, "h", "IT19", "none"},  // no such grade
  };
  for (const auto& c : cases)
    EXPECT_EQ(written(c.type, c.size, c.letter, c.grade), c.fields) << c.letter << c.grade << " at " << c.size;
}

TEST(Limits, FormatFixed) {
  const double inf = std::numeric_limits<double>::infinity();
  // A zero is written with a plus even when its sign bit is set, so a deviation of nothing reads
  // the same however it was computed.
  EXPECT_EQ(formatFixed(-0.0, 1, true), "+0.0");
  EXPECT_EQ(formatFixed(1.25, 1, true), "+1.3");  // halves away from zero
  EXPECT_EQ(formatFixed(-1.25, 1, true), "-1.3");
  EXPECT_EQ(formatFixed(39.93055, 4), "39.9305");  // from the binary value, just below the half
  EXPECT_EQ(formatFixed(std::nan(""), 1, true), "—");
  EXPECT_EQ(formatFixed(inf, 4), "—");
}

}  // namespace
}  // namespace velquor::calculator
