// The fast sort against std::sort with cmpBHPoints: the same sequence of
// (x, y) values, every point kept, for sets that take each path and sets
// with values that do not fit the fast ones.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "tests/recordingHost.h"
#include "view/pointSort.h"

namespace {

// Builds sets of points, runs the sort and the partition on a fresh copy of each set under several
// plans, and compares the result with a reference that std::sort or std::partition makes once per
// set. The order among points of equal coordinates is left open, so sorted points are compared by
// x and y alone, while what a partition arranges is compared byte for byte. Each point carries its
// place in the set as its pixelIndex, which lets a lost or doubled point be found. Fixed seeds
// give the same sets on each run.
const double inf = std::numeric_limits<double>::infinity();

TEST(pointSortTest, GivesStdSortsOrderOnEverySet) {
  std::mt19937 rng(99);
  // Both helpers draw from the one generator, so adding, resizing or reordering a case changes the
  // random values of the cases after it.
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return (double)std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Case {
    const char* what;
    size_t size;
    // Called once for each index in rising order; the index must end up as the point's pixelIndex,
    // as the count of kept points below relies on it.
    std::function<BHPoint(int)> point;
  } cases[] = {
      {"8-bit", 200000, [&](int i) { return makePoint(integer(0, 255), integer(0, 255), i); }},
      {"16-bit", 200000, [&](int i) { return makePoint(integer(0, 65535), integer(0, 65535), i); }},
      // Most points in a few rows: stretches large enough to share again.
      {"16-bit, clustered", 200000, [&](int i) {
         // Nine points in ten get a y from 1000 to 1003, so about 180000 of the 200000 points
         // share four rows.
         return makePoint(integer(0, 65535), i % 10 ? 1000 + integer(0, 3) : integer(0, 65535), i);
       }},
      {"negative integers", 50000, [&](int i) { return makePoint(integer(-40, 3), integer(-9, -2), i); }},
      {"one row", 50000, [&](int i) { return makePoint(integer(0, 9), 7, i); }},
      {"floating", 200000, [&](int i) { return makePoint(uniform(0, 1), uniform(-1, 1), i); }},
      {"floating, clustered", 100000,
       [&](int i) { return makePoint(uniform(0, 1), i % 2 ? uniform(0, 1e-9) : uniform(1e6, 1e6 + 1), i); }},
      {"infinities and signed zeros", 60000, [&](int i) {
         const double ys[] = {-inf, inf, 0.0, -0.0, 1, -1};
         // Since i * 7 % 6 equals i % 6, x and y step together: the set is six distinct points,
         // 10000 times each, such as (-0.0, -inf) for i = 0 and (inf, 0.0) for i = 2.
         const double xs[] = {-0.0, 0.0, inf, -inf, 2.5, -2.5};
         return makePoint(xs[i * 7 % 6], ys[i % 6], i);
       }},
      {"integers with a fraction among them", 50000, [&](int i) {
         // One point in 50000 has a fraction, which is enough to make the whole set not integral.
         return makePoint(integer(0, 255) + (i == 4321 ? 0.5 : 0), integer(0, 255), i);
       }},
      {"huge values", 50000, [&](int i) { return makePoint(uniform(-1e300, 1e300), integer(0, 3) * 1e300, i); }},
      {"all equal", 20000, [&](int i) { return makePoint(3, 3, i); }},
      {"small", 100, [&](int i) { return makePoint(integer(0, 5), integer(0, 5), i); }},
  };
  // The default plan, then small ones that share small sets between
  // threads: blocks of one point, blocks larger than many stretches, more
  // threads than the stripes have blocks.
  const pointSortPlan plans[] = {defaultPointSortPlan(), {3, 500, 4}, {7, 1000, 1}, {2, 4096, 16}, {16, 5000, 64}, {1, 1 << 19, 3}};
  for (const Case& c : cases) {
    std::vector<BHPoint> original;
    for (size_t i = 0; i < c.size; i++) original.push_back(c.point((int)i));
    std::vector<BHPoint> expected = original;
    std::sort(expected.begin(), expected.end(), cmpBHPoints());
    // The flag is worked out apart from the sort, to check its survey. Infinity equals its own
    // floor, and doubles near 1e300 have no fraction, so the huge values count as integral, while
    // the set with infinities fails by its 2.5.
    const bool integral = std::all_of(original.begin(), original.end(), [](const BHPoint& p) {
      return floor(p.x) == p.x && floor(p.y) == p.y;
    });
    for (const pointSortPlan& plan : plans) {
      std::vector<BHPoint> points = original;
      const pointSurvey survey = sortBHPoints(points.data(), points.data() + points.size(), plan);
      const std::string what = std::string(c.what) + ", " + std::to_string(plan.threads) + " threads, blocks of " +
                               std::to_string(plan.blockPoints);
      // Compared with ==, which takes 0.0 and -0.0 as equal; a byte comparison would fail on
      // points that tie but come out in another order.
      bool sameValues = true;
      for (size_t i = 0; i < points.size() && sameValues; i++)
        sameValues = points[i].x == expected[i].x && points[i].y == expected[i].y;
      EXPECT_TRUE(sameValues) << what;
      EXPECT_EQ(survey.allIntegral, integral) << what;
      // Were point 5 there twice and point 6 gone, their counts would be 2 and 0, and the number
      // of ones would fall two short of the size.
      std::vector<int> seen(points.size(), 0);
      for (const BHPoint& p : points) seen[p.pixelIndex]++;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), (long)points.size()) << what;
    }
  }
}

// A caller's report of how far the sort has come: the order unchanged by
// it, the parts done only forward and ending at the whole; asked to stop,
// the sort reports no more and keeps every point, in whatever order.
TEST(pointSortTest, ReportsHowFarItHasComeAndStopsWhenAsked) {
  // What the callback shares with the test; the lock keeps reports from different threads from
  // changing the vector at once.
  struct reports {
    std::mutex lock;
    std::vector<double> seen;
    size_t stopAfter;
  };
  auto report = [](double fraction, void* data) {
    reports& r = *(reports*)data;
    std::lock_guard<std::mutex> one(r.lock);
    r.seen.push_back(fraction);
    // False asks the sort to stop: with stopAfter 2 the first report gives 1 < 2 and goes on, the
    // second 2 < 2 and stops.
    return r.seen.size() < r.stopAfter;
  };
  std::mt19937 rng(26);
  auto integer = [&](int lo, int hi) { return (double)std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<BHPoint> sixteen, floating, small;
  for (int i = 0; i < 200000; i++) sixteen.push_back(makePoint(integer(0, 65535), i % 10 ? 1000 : integer(0, 65535), i));
  // Sevenths and thirds give mostly fractional values that still repeat, as x has only 100
  // possible values.
  for (int i = 0; i < 100000; i++) floating.push_back(makePoint(integer(0, 99) / 7.0, integer(0, 9999) / 3.0, i));
  for (int i = 0; i < 1000; i++) small.push_back(makePoint(integer(0, 9), integer(0, 9), i));
  std::vector<BHPoint> inOrder = floating;
  std::sort(inOrder.begin(), inOrder.end(), cmpBHPoints());
  const struct {
    const char* what;
    const std::vector<BHPoint>* points;
  } sets[] = {{"16-bit, clustered", &sixteen}, {"floating", &floating}, {"small", &small}, {"in order", &inOrder}};
  const pointSortPlan plans[] = {defaultPointSortPlan(), {3, 500, 4}, {1, 1 << 19, 3}};
  for (const auto& set : sets) {
    std::vector<BHPoint> expected = *set.points;
    std::sort(expected.begin(), expected.end(), cmpBHPoints());
    // The plan is taken by copy, as the callback and its data are set on it below.
    for (pointSortPlan plan : plans) {
      const std::string what = std::string(set.what) + ", " + std::to_string(plan.threads) + " threads";
      reports whole;
      // The largest size_t, a count the reports cannot reach, so this run goes to its end.
      whole.stopAfter = (size_t)-1;
      plan.reportDone = report, plan.reportData = &whole;
      std::vector<BHPoint> points = *set.points;
      sortBHPoints(points.data(), points.data() + points.size(), plan);
      bool sameValues = true;
      for (size_t i = 0; i < points.size() && sameValues; i++)
        sameValues = points[i].x == expected[i].x && points[i].y == expected[i].y;
      EXPECT_TRUE(sameValues) << what;
      ASSERT_FALSE(whole.seen.empty()) << what;
      // With less_equal as the order, is_sorted also rejects equal neighbours: 0.5 followed by 0.5
      // fails, so each report must be greater than the last.
      EXPECT_TRUE(std::is_sorted(whole.seen.begin(), whole.seen.end(), std::less_equal<double>())) << what;
      EXPECT_GT(whole.seen.front(), 0) << what;
      EXPECT_EQ(whole.seen.back(), 1) << what;

      reports stopped;
      stopped.stopAfter = 2;
      plan.reportData = &stopped;
      // Starts again from the unsorted set, as the first run has put these points in order.
      points = *set.points;
      sortBHPoints(points.data(), points.data() + points.size(), plan);
      // At most two, not exactly two, since a sort may be done after a single report.
      EXPECT_LE(stopped.seen.size(), 2u) << what;
      std::vector<int> seen(points.size(), 0);
      for (const BHPoint& p : points) seen[p.pixelIndex]++;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), (long)points.size()) << what;
    }
  }
}

// The points a sort cannot order put last exactly as std::partition puts
// them, wherever the threads' pieces of the search meet (three pieces of
// 2000 points here) and however many there are.
TEST(pointSortTest, PartitionsNaNPointsLastAsStdPartitionDoes) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    size_t size;
    std::function<bool(size_t)> isNaN;
  } cases[] = {
      {"none", 6000, [](size_t) { return false; }},
      {"the first", 6000, [](size_t i) { return i == 0; }},
      {"the last", 6000, [](size_t i) { return i == 5999; }},
      {"either side of a piece's end", 6000, [](size_t i) { return i == 1999 || i == 2000; }},
      {"the third piece's first only", 6000, [](size_t i) { return i == 4000; }},
      {"every tenth", 6000, [](size_t i) { return i % 10 == 3; }},
      {"all", 6000, [](size_t) { return true; }},
      {"no points", 0, [](size_t) { return true; }},
  };
  const pointSortPlan plans[] = {defaultPointSortPlan(), {3, 500, 4}, {16, 100, 4}};
  for (const Case& c : cases) {
    std::vector<BHPoint> original;
    // A NaN point has its NaN in x where i divides by 3 and in y elsewhere, so both coordinates
    // are tried: of every tenth, point 3 is (NaN, 3) and point 13 is (13, NaN).
    for (size_t i = 0; i < c.size; i++)
      original.push_back(makePoint(c.isNaN(i) && i % 3 == 0 ? NaN : (double)(i % 17),
                                   c.isNaN(i) && i % 3 != 0 ? NaN : (double)(i % 5), (int)i));
    std::vector<BHPoint> expected = original;
    // The number of points without NaN, which is also the index where the NaN points begin: 6000
    // for none, 0 for all.
    const size_t expectedEnd =
        std::partition(expected.begin(), expected.end(), [](const BHPoint& p) { return !hasNaNCoordinate(p); }) -
        expected.begin();
    for (const pointSortPlan& plan : plans) {
      std::vector<BHPoint> points = original;
      const BHPoint* sortable = partitionNaNLast(points.data(), points.data() + points.size(), plan);
      EXPECT_EQ((size_t)(sortable - points.data()), expectedEnd) << c.what << ", " << plan.threads << " threads";
      // Bytes are compared because NaN is not equal to itself, so == would fail on matching
      // points. The empty set is let through first, as its data() may be null, which memcmp does
      // not allow.
      EXPECT_TRUE(points.empty() || memcmp(points.data(), expected.data(), points.size() * sizeof(BHPoint)) == 0)
          << c.what << ", " << plan.threads << " threads";
    }
  }
}

// In one call, the partition and the sort of what it leaves in front:
// the same points in front, in std::sort's order of their values, and the
// same points behind, in std::partition's order, with NaN coordinates or
// none.
TEST(pointSortTest, SortsWithNaNPointsLastInOneCall) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<bool(size_t)> isNaN;
  } cases[] = {
      {"none", [](size_t) { return false; }},
      {"the first", [](size_t i) { return i == 0; }},
      {"every hundredth", [](size_t i) { return i % 100 == 7; }},
      {"all", [](size_t) { return true; }},
  };
  const pointSortPlan plans[] = {defaultPointSortPlan(), {3, 500, 4}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<BHPoint> original;
    for (size_t i = 0; i < 50000; i++) {
      // 7919 and 613 share no factor, so y takes each value from 0 to 612 once in any 613 points
      // in a row. Both coordinates are whole numbers, which the check of allIntegral needs.
      const double x = (double)std::uniform_int_distribution<int>(0, 999)(rng), y = (double)(i * 7919 % 613);
      // Odd indices get their NaN in x and even ones in y, so the first point has it in y and
      // every hundredth, 7, 107 and so on, in x.
      original.push_back(makePoint(c.isNaN(i) && i % 2 ? NaN : x, c.isNaN(i) && i % 2 == 0 ? NaN : y, (int)i));
    }
    std::vector<BHPoint> expected = original;
    const size_t front =
        std::partition(expected.begin(), expected.end(), [](const BHPoint& p) { return !hasNaNCoordinate(p); }) -
        expected.begin();
    // Only the front is sorted: cmpBHPoints cannot order NaN, and the points behind must stay as
    // the partition left them.
    std::sort(expected.begin(), expected.begin() + front, cmpBHPoints());
    for (const pointSortPlan& plan : plans) {
      const std::string what = std::string(c.what) + ", " + std::to_string(plan.threads) + " threads";
      std::vector<BHPoint> points = original;
      BHPoint* sortable = 0;
      const pointSurvey survey = sortBHPointsNaNLast(points.data(), points.data() + points.size(), sortable, plan);
      // Checked with ASSERT, as the comparisons below split the points at front.
      ASSERT_EQ((size_t)(sortable - points.data()), front) << what;
      bool sameValues = true;
      for (size_t i = 0; i < front && sameValues; i++)
        sameValues = points[i].x == expected[i].x && points[i].y == expected[i].y;
      EXPECT_TRUE(sameValues) << what;
      EXPECT_EQ(memcmp(points.data() + front, expected.data() + front, (points.size() - front) * sizeof(BHPoint)), 0)
          << what;
      // With all points NaN the front is empty, and the survey must still call it integral.
      EXPECT_TRUE(survey.allIntegral) << what;  // of the points in front alone
      EXPECT_FALSE(survey.anyNaN) << what;
    }
  }
}

}  // namespace
