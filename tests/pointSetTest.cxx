// The point set of a view: how it is collected, judged integral and sorted.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/recordingHost.h"
#include "view/bivHistBox.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Each test gets its own host, which SetUp installs before any view exists. A test fills
// host.fixture first and calls load() second, since setData fetches the points at once. The test
// then owns the view and deletes it.
class PointSetTest : public testing::Test {
protected:
  recordingHost host;
  void SetUp() { host.install(); }

  // Loads the fixture into a fresh view, as the dialog does.
  bivHistBox* load() {
    bivHistBox* view = new bivHistBox(0, 0, 100, 100, 0);
    view->setData(3, 4);
    return view;
  }
};

TEST(cmpBHPointsTest, OrdersByYThenXAndComparesXWheneverYIsNotOrdered) {
  struct Case { double ax, ay, bx, by; bool before; } cases[] = {
      {5, 1, 0, 2, true},     // smaller y first, whatever x
      {0, 2, 5, 1, false},
      {1, 3, 2, 3, true},     // equal y: by x
      {2, 3, 1, 3, false},
      {2, 3, 2, 3, false},    // equal points: neither first
      {1, NaN, 2, 0, true},   // y not ordered: x decides
      {2, 0, 1, NaN, false},
      {NaN, 1, 2, 1, false},  // NaN x never comes first
  };
  for (const Case& c : cases) {
    // Index and colour differ between the two points of each case, so the equal pair (2, 3) also
    // shows that neither of them breaks a tie.
    EXPECT_EQ(cmpBHPoints()(makePoint(c.ax, c.ay, 1, 2), makePoint(c.bx, c.by, 3, 4)), c.before)
        << "a=(" << c.ax << "," << c.ay << ") b=(" << c.bx << "," << c.by << ")";
  }
}

TEST_F(PointSetTest, TracesTheCollectionAndTheVerdict) {
  host.fixture = {makePoint(0.5, 20, 0), makePoint(10, 1.5, 1), makePoint(3, 7, 2)};
  // The host hands these bounds over as set, without working them out from the fixture. The
  // smallest x there is 0.5, so a view->minX of 0 shows that the view keeps the host's figure and
  // not one of its own.
  host.minX = 0, host.minY = 1.5, host.maxX = 10, host.maxY = 20;
  bivHistBox* view = load();
  EXPECT_EQ(traceLog,
            "Collected 3 points, minX = 0, minY = 1.5\n"
            "                     maxX = 10, maxY = 20\n"
            "Data is floating point\n");
  EXPECT_EQ(host.channelsAsked, (std::vector<std::pair<int, int>>{{3, 4}}));
  EXPECT_EQ(view->minX, 0);
  EXPECT_EQ(view->minY, 1.5);
  EXPECT_EQ(view->maxX, 10);
  EXPECT_EQ(view->maxY, 20);
  delete view;
}

TEST_F(PointSetTest, AnEmptySetIsIntegerAndStaysEmpty) {
  bivHistBox* view = load();
  EXPECT_EQ(traceLog,
            "Collected 0 points, minX = 0, minY = 0\n"
            "                     maxX = 0, maxY = 0\n"
            "Data is integer\n");
  EXPECT_TRUE(view->isInteger);
  EXPECT_TRUE(view->points.empty());
  delete view;
}

// Every point is judged, in sets small and large, in order or not; the
// points come as a host collects an image 101 pixels wide, row by row.
TEST_F(PointSetTest, OneFractionAnywhereMakesTheSetFloatingAndNaNPointsDoNot) {
  struct Case {
    const char* what;
    int rows;
    bool inOrder;
    // A position in the fixture is row * 101 + column. Position 150 is row 1, column 49, and 5049
    // is row 49, column 100, the last of 5050 points, so 49.25 and 100.5 leave their sets in
    // order.
    std::vector<std::pair<int, BHPoint>> changed;  // position, point
    bool isInteger;
  } cases[] = {
      {"all integral", 5, false, {}, true},
      {"a fractional x at 5", 5, false, {{5, makePoint(2.5, 3)}}, false},
      {"a fractional y at 303, a large set", 50, false, {{303 + 1, makePoint(2, 3.5)}}, false},
      {"a fraction at the end of a large set in order", 50, true, {{5049, makePoint(100.5, 49)}}, false},
      {"a fraction in a small set in order", 2, true, {{150, makePoint(49.25, 1)}}, false},
      {"NaN points among integers", 50, false,
       {{7, makePoint(NaN, 1)}, {808, makePoint(0.5, NaN)}, {4000, makePoint(NaN, NaN)}}, true},
      {"a NaN point alone", 0, false, {{0, makePoint(NaN, 0.5)}}, true},
      {"infinities are integral", 50, false, {{0, makePoint(Inf, -Inf)}, {2020, makePoint(-Inf, 2)}}, true},
  };
  for (const Case& c : cases) {
    host.fixture.clear();
    // std::max gives the case with 0 rows its single point. Out of order, y runs 0, 7, 1, 8 and so
    // on through i * 7 % 13, so it goes up and down between neighbours.
    for (int i = 0; i < std::max(1, c.rows * 101); i++)
      host.fixture.push_back(c.inOrder ? makePoint(i % 101, i / 101, i) : makePoint(i % 101, i * 7 % 13, i));
    for (const auto& change : c.changed) host.fixture[change.first] = change.second;
    // install() cleared the trace just once, in SetUp. Without this the search below could find
    // the verdict of an earlier case.
    traceLog.clear();
    bivHistBox* view = load();
    EXPECT_EQ(view->isInteger, c.isInteger) << c.what;
    EXPECT_NE(traceLog.find(c.isInteger ? "Data is integer\n" : "Data is floating point\n"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(view->points.size(), host.fixture.size()) << c.what;
    delete view;
  }

  // A whole image of fractions but for column 0, which every 101st point falls in.
  host.fixture.clear();
  // Points 0, 101, 202 and so on have x = 0 and the others end in .5, so a check that looked at
  // every 101st point from the first would call the set integer.
  for (int i = 0; i < 101 * 40; i++) host.fixture.push_back(makePoint(i % 101 ? i % 101 + 0.5 : 0, i / 101, i));
  bivHistBox* view = load();
  EXPECT_FALSE(view->isInteger);
  delete view;
}

// Sorted by y then x, with every point (duplicates too) still there.
void expectSortedPermutation(const std::vector<BHPoint>& before,
                             const std::vector<BHPoint>& after) {
  ASSERT_EQ(before.size(), after.size());
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end(), cmpBHPoints()));
  std::vector<int> a, b;
  for (const BHPoint& p : before) a.push_back(p.pixelIndex);
  for (const BHPoint& p : after) b.push_back(p.pixelIndex);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  for (const BHPoint& p : after) {
    // Relies on before[i].pixelIndex being i, which the caller ensures by numbering the fixture as
    // it fills it. NaN needs isnan on both sides because it is not equal to itself.
    const BHPoint& q = before[p.pixelIndex];
    EXPECT_TRUE((p.x == q.x || (isnan(p.x) && isnan(q.x))) && p.colour == q.colour);
  }
}

TEST_F(PointSetTest, SortsByYThenXKeepingDuplicates) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(0, 15);
  // Only 256 different (x, y) pairs exist, so 3000 points must contain duplicates; the index i
  // tells them apart.
  for (int i = 0; i < 3000; i++) host.fixture.push_back(makePoint(value(rng), value(rng), i, i % 7));
  bivHistBox* view = load();
  expectSortedPermutation(host.fixture, view->points);
  delete view;
}

TEST_F(PointSetTest, PointsWithNaNCoordinatesGoLastAndTheRestIsSorted) {
  // Enough points for std::sort's unguarded insertion passes, where a
  // comparator that is no strict weak order walks off the vector.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> value(-1, 1);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int i = 0; i < 5000; i++) {
    // Kind 0 puts the NaN in x and kind 1 in y, two kinds of ten, so about 1000 of the 5000 points
    // have one. The bound of 500 below leaves room for chance.
    int k = kind(rng);
    double x = k == 0 ? NaN : value(rng), y = k == 1 ? NaN : value(rng);
    host.fixture.push_back(makePoint(x, y, i));
  }
  bivHistBox* view = load();
  const std::vector<BHPoint>& points = view->points;
  auto firstNaN = std::find_if(points.begin(), points.end(), [](const BHPoint& p) {
    return isnan(p.x) || isnan(p.y);
  });
  EXPECT_TRUE(std::all_of(firstNaN, points.end(),
                          [](const BHPoint& p) { return isnan(p.x) || isnan(p.y); }));
  // Only the front part can be checked with cmpBHPoints. Among (1, 5), (2, NaN) and (3, 1) the
  // first comes before the second by x, the second before the third by x, and the third before the
  // first by y: a circle with no sorted order.
  EXPECT_TRUE(std::is_sorted(points.begin(), firstNaN, cmpBHPoints()));
  EXPECT_GT(points.end() - firstNaN, 500);
  std::vector<int> seen(points.size(), 0);
  for (const BHPoint& p : points) seen[p.pixelIndex]++;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), (long)points.size());
  delete view;
}

TEST_F(PointSetTest, ConstructionDefaults) {
  // No setData here, so these are the values that the constructor alone leaves.
  bivHistBox view(5, 6, 70, 80, 0);
  EXPECT_EQ(view.box(), FL_FLAT_BOX);
  EXPECT_EQ(view.color(), FL_WHITE);
  EXPECT_TRUE(view.isInteger);
  EXPECT_EQ(view.xCorrection, 1.0);
  EXPECT_EQ(view.yCorrection, 1.0);
  EXPECT_EQ(view.owner, (bivhist*)0);
  EXPECT_TRUE(view.points.empty());
  EXPECT_EQ(view.x(), 5);
  EXPECT_EQ(view.h(), 80);
}

}  // namespace
