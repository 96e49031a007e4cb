// The move-by-move comparison of the original and the optimised program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velquor/reports/optimize_diff.h"

using velquor::base::Json;
using velquor::interpreter::LathePoint;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;

namespace velquor::reports {
namespace {

// Sets the type and the two ends only; centre and radius are left for the arc test to fill in.
Move line(double x0, double z0, double x1, double z1, MoveType t = MoveType::G1) {
  Move m;
  m.type = t;
  m.from = {x0, z0};
  m.to = {x1, z1};
  return m;
}

// Shortens each status to its first letter: s for same, c changed, a added, r removed.
std::string statuses(const std::vector<DiffStatus>& v) {
  std::string s;
  for (auto d : v) s += diffStatusName(d)[0];
  return s;
}

TEST(OptimizeDiff, Statuses) {
  const MoveList base = {line(0, 0, 10, 0, MoveType::G0), line(10, 0, 10, -10)};
  struct Case {
    const char* what;
    MoveList k2;
    const char* original;
    const char* optimized;
    bool hasDiff;
  };
  // Each expected string has one letter per move of its own program, so the lengths differ when a
  // move is added or removed. A changed move is marked on both sides, and the moves after it still
  // pair up, as "cs" shows.
  const std::vector<Case> cases = {
      {"identical", base, "ss", "ss", false},
      {"one extra move", {base[0], base[1], line(10, -10, 12, -10)}, "ss", "ssa", true},
      {"one move fewer", {base[0]}, "sr", "s", true},
      {"end 0.0005 away", {base[0], line(10, 0, 10, -10.0005)}, "ss", "ss", false},
      {"end 0.001 away", {base[0], line(10, 0, 10, -10.001)}, "sc", "sc", true},
      {"other type", {line(0, 0, 10, 0, MoveType::G1), base[1]}, "cs", "cs", true},
  };
  for (const auto& c : cases) {
    const auto d = computeOptimizeDiff(base, c.k2);
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(statuses(d->original), c.original) << c.what;
    EXPECT_EQ(statuses(d->optimized), c.optimized) << c.what;
    EXPECT_EQ(d->hasDiff, c.hasDiff) << c.what;
  }
  // With either program empty there is nothing to compare, and the result is absent rather than a
  // list of added or removed moves.
  EXPECT_FALSE(computeOptimizeDiff(base, {}));
  EXPECT_FALSE(computeOptimizeDiff({}, base));
}

TEST(OptimizeDiff, WrittenThousandthAlwaysCounts) {
  struct Case {
    double a, b;
    bool same;
  };
  // The difference of two doubles written 0.001 apart can come out slightly below 0.001, so a bare
  // comparison with that limit could miss it. Half a thousandth must still count as equal.
  const std::vector<Case> cases = {
      {10, 10.001, false}, {-20, -20.001, false}, {0, 0.001, false},
      {10, 10.0005, true}, {-20, -20.0005, true}, {5, 5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(sameCoordinate(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(OptimizeDiff, ArcsCompareCentreAndRadiusWhenBothHaveThem) {
  Move a = line(10, 0, 12, -2, MoveType::G2);
  a.center = LathePoint{10, -2};
  a.radius = 2;
  Move b = a;
  EXPECT_TRUE(sameMove(a, b));
  b.radius = 2.01;
  EXPECT_FALSE(sameMove(a, b));
  // A radius on one side only is ignored, so the arcs match again; the centre, which both have,
  // still decides below.
  b.radius.reset();
  EXPECT_TRUE(sameMove(a, b));
  b.center = LathePoint{10, -2.01};
  EXPECT_FALSE(sameMove(a, b));
}

TEST(OptimizeDiff, Json) {
  const MoveList k1 = {line(0, 0, 10, 0)};
  const MoveList k2 = {line(0, 0, 10, 0), line(10, 0, 10, -5)};
  // Both move lists are passed along with the diff because the diff itself holds statuses, while
  // the JSON pairs each status with its move.
  const Json j = optimizeDiffToJson(computeOptimizeDiff(k1, k2), k1, k2);
  EXPECT_EQ(j["optimized"][1]["status"], "added");
  EXPECT_EQ(j["original"][0]["move"]["type"], "G1");
  EXPECT_EQ(j["hasDiff"], true);
  EXPECT_TRUE(optimizeDiffToJson(std::nullopt, k1, {}).is_null());
}

}  // namespace
}  // namespace velquor::reports
