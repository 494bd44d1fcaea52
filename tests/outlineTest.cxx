// The closed outline's inside against a brute-force winding count in exact
// integer arithmetic, over integer positions and over doubles that are all
// multiples of one power of two (so that the brute force can scale them to
// integers): every point on an edge or a vertex, and every point one double
// beside one, decided as the exact arithmetic decides it.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "view/BHPoint.h"
#include "viewer/store/closedOutline.h"
#include "viewer/store/outlinedPixels.h"
#include "viewer/store/outlinedPoints.h"

namespace {

typedef __int128 wide;

// Positions scaled by 2^unitBits are integers: the tests' doubles are
// multiples of 2^-48 below 2^7, so their products stay within 2^127.
const int unitBits = 48;
wide scaled(double v) { return (wide)ldexp(v, unitBits); }

// Winding number of the polygon round (px, py) by the upward/downward
// crossing rule, every edge visited, exactly; on an edge or vertex: inside.
bool bruteHolds(const std::vector<double>& xs, const std::vector<double>& ys, double px, double py) {
  const size_t n = xs.size();
  if (n == 0) return false;
  const wide x = scaled(px), y = scaled(py);
  int winding = 0;
  for (size_t i = 0; i < n; i++) {
    const wide ax = scaled(xs[i]), ay = scaled(ys[i]);
    const wide bx = scaled(xs[(i + 1) % n]), by = scaled(ys[(i + 1) % n]);
    const wide cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (cross == 0 && x >= std::min(ax, bx) && x <= std::max(ax, bx) && y >= std::min(ay, by) &&
        y <= std::max(ay, by))
      return true;
    if (ay <= y && by > y && cross > 0) winding++;
    if (by <= y && ay > y && cross < 0) winding--;
  }
  return winding != 0;
}

struct shapeCase {
  const char* what;
  std::vector<double> xs, ys;
};

std::vector<shapeCase> shapes() {
  return {
      {"square", {0, 10, 10, 0}, {0, 0, 10, 10}},
      {"triangle", {1, 13, 4}, {2, 5, 17}},
      // Points within its middle are wound twice: inside by the non-zero rule.
      {"pentagram crossing itself", {10, 16, 0, 20, 4}, {20, 0, 13, 13, 0}},
      {"figure of eight", {0, 10, 10, 0}, {0, 10, 0, 10}},
      {"loop drawn twice round", {0, 10, 10, 0, 0, 10, 10, 0}, {0, 0, 10, 10, 0, 0, 10, 10}},
      {"zero area, a line", {0, 5, 10}, {0, 5, 10}},
      {"one point", {3}, {4}},
      {"two points", {2, 8}, {9, 3}},
      {"slanted thin sliver", {0, 17, 17.5}, {0, 11, 11.25}},
      {"spiral", {0, 12, 12, 2, 2, 10, 10, 4}, {0, 0, 12, 12, 2, 2, 10, 10}},
  };
}

// Integer positions over the shapes' box and around it.
TEST(OutlineTest, IntegerPositionsAgreeWithTheBruteForce) {
  for (const shapeCase& c : shapes()) {
    const closedOutline outline(c.xs, c.ys);
    int wrong = 0;
    for (int y = -3; y <= 23; y++)
      for (int x = -3; x <= 23; x++)
        if (outline.holds(x, y) != bruteHolds(c.xs, c.ys, x, y) && wrong++ == 0)
          ADD_FAILURE() << c.what << ": at " << x << ", " << y;
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(OutlineTest, TheRulesChoicesShowWhereTheyDiffer) {
  struct Case {
    const char* what;
    size_t shape;
    double x, y;
    bool inside;
  } cases[] = {
      {"pentagram's middle, wound twice", 2, 10, 9, true},
      {"figure of eight's crossing", 3, 5, 5, true},
      {"figure of eight's empty top", 3, 5, 8, false},
      {"figure of eight's left loop", 3, 1, 5, true},
      {"loop drawn twice: inside", 4, 5, 5, true},
      {"a vertex", 1, 13, 5, true},
      {"a line of no area: on it", 5, 7, 7, true},
      {"a line of no area: beside it", 5, 7, 8, false},
      {"one point: that point", 6, 3, 4, true},
      {"one point: next to it", 6, 3, 4.5, false},
      {"two points: the segment's middle", 7, 5, 6, true},
  };
  const std::vector<shapeCase> all = shapes();
  for (const Case& c : cases) {
    const shapeCase& s = all[c.shape];
    EXPECT_EQ(closedOutline(s.xs, s.ys).holds(c.x, c.y), c.inside) << c.what;
    EXPECT_EQ(bruteHolds(s.xs, s.ys, c.x, c.y), c.inside) << c.what;
  }
}

// Doubles with many bits: vertices at random, points on the edges, at the
// vertices and a double away from them in every direction.
TEST(OutlineTest, FloatingPositionsOnAndBesideTheEdgesAgreeWithTheBruteForce) {
  std::mt19937_64 random(7);
  // From 16 on, a double's neighbours are multiples of 2^-48 too.
  std::uniform_real_distribution<double> place(16, 100);
  auto onGrid = [](double v) { return ldexp(nearbyint(ldexp(v, 30)), -30); };
  for (int round = 0; round < 40; round++) {
    const int n = 3 + round % 9;
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; i++) xs[i] = onGrid(place(random)), ys[i] = onGrid(place(random));
    const closedOutline outline(xs, ys);
    std::vector<std::pair<double, double>> probes;
    for (int i = 0; i < n; i++) {
      const double ax = xs[i], ay = ys[i], bx = xs[(i + 1) % n], by = ys[(i + 1) % n];
      for (double t : {0.0, 0.25, 0.5, 0.75}) {
        const double x = ax + (bx - ax) * t, y = ay + (by - ay) * t;  // exact: quarters of grid values
        for (double dx : {-1.0, 0.0, 1.0})
          for (double dy : {-1.0, 0.0, 1.0})
            probes.push_back({dx == 0 ? x : nextafter(x, dx * HUGE_VAL),
                              dy == 0 ? y : nextafter(y, dy * HUGE_VAL)});
      }
    }
    for (int k = 0; k < 300; k++) probes.push_back({place(random), place(random)});
    int wrong = 0;
    for (const auto& p : probes)
      if (outline.holds(p.first, p.second) != bruteHolds(xs, ys, p.first, p.second) && wrong++ == 0)
        ADD_FAILURE() << "round " << round << ": at " << p.first << ", " << p.second;
    EXPECT_EQ(wrong, 0) << "round " << round;
  }
}

// A hand's path of 10^5 vertices: a wobbly circle, and a zigzag of tall
// teeth that every row crosses thousands of times.
TEST(OutlineTest, OutlinesOfAHundredThousandVerticesAgreeWithTheBruteForce) {
  const int n = 100000;
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> wobble(-0.5, 0.5), place(-60, 60);
  struct Case {
    const char* what;
    std::vector<double> xs, ys;
  } cases[2];
  cases[0].what = "wobbly circle";
  cases[1].what = "zigzag";
  for (int i = 0; i < n; i++) {
    const double a = 2 * M_PI * i / n, r = 50 + 3 * sin(40 * a) + wobble(random);
    cases[0].xs.push_back(ldexp(nearbyint(ldexp(r * cos(a), 20)), -20));
    cases[0].ys.push_back(ldexp(nearbyint(ldexp(r * sin(a), 20)), -20));
    cases[1].xs.push_back(-50 + 100.0 * i / n);
    cases[1].ys.push_back(i % 2 ? 50 : -50 + (i % 4) * 0.5);
  }
  for (const Case& c : cases) {
    const closedOutline outline(c.xs, c.ys);
    EXPECT_EQ(outline.vertexCount(), (size_t)n);
    int wrong = 0;
    for (int k = 0; k < 150; k++) {
      const double x = ldexp(nearbyint(ldexp(place(random), 20)), -20);
      const double y = ldexp(nearbyint(ldexp(place(random), 20)), -20);
      if (outline.holds(x, y) != bruteHolds(c.xs, c.ys, x, y) && wrong++ == 0)
        ADD_FAILURE() << c.what << ": at " << x << ", " << y;
    }
    // Its own vertices are on it.
    for (int i = 0; i < n; i += 997) EXPECT_TRUE(outline.holds(c.xs[i], c.ys[i])) << c.what;
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(OutlineTest, VerticesThatAreNotNumbersAreLeftOutAndNoOutlineHoldsNothing) {
  const closedOutline none(std::vector<double>{}, std::vector<double>{});
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.holds(0, 0));
  const closedOutline withNaN({0, NAN, 10, 10, HUGE_VAL, 0}, {0, 5, 0, 10, 3, 10});
  EXPECT_EQ(withNaN.vertexCount(), 4u);
  EXPECT_TRUE(withNaN.holds(5, 5));
  EXPECT_FALSE(withNaN.holds(NAN, 5));
  EXPECT_FALSE(withNaN.holds(5, NAN));
  // Vertices near the ends of the doubles: decided without overflow.
  const double big = 1e300;
  const closedOutline huge({-big, big, big, -big}, {-big, -big, big, big});
  EXPECT_TRUE(huge.holds(0, 0));
  EXPECT_TRUE(huge.holds(big, 0));
  EXPECT_FALSE(huge.holds(nextafter(big, HUGE_VAL), 0));
}

// The plot's points: sorted, with runs of one value pair (integer data)
// and a NaN tail, painted between threads as the brute force says.
TEST(OutlineTest, PointsOfASortedSetArePaintedExactlyWhereTheOutlineHoldsThem) {
  std::mt19937_64 random(3);
  for (bool integer : {true, false}) {
    std::vector<BHPoint> points;
    std::uniform_int_distribution<int> cell(-2, 22);
    std::uniform_real_distribution<double> anywhere(-2, 22);
    for (int i = 0; i < 300000; i++) {
      double x = integer ? cell(random) : ldexp(nearbyint(ldexp(anywhere(random), 30)), -30);
      double y = integer ? cell(random) : ldexp(nearbyint(ldexp(anywhere(random), 30)), -30);
      points.push_back(BHPoint{0u, i, x, y});
    }
    for (int i = 0; i < 10; i++) points.push_back(BHPoint{0u, 300000 + i, NAN, 5});
    std::sort(points.begin(), points.end() - 10, cmpBHPoints());
    for (const shapeCase& c : shapes()) {
      for (BHPoint& p : points) p.colour = 0;
      const closedOutline outline(c.xs, c.ys);
      std::vector<uint64_t> held((300010 + 63) / 64, 0);
      const size_t painted = paintOutlined(points, outline, 3, 4, held);
      const std::vector<int> pixels = pixelsOfBits(held);
      std::vector<int> expected;
      for (const BHPoint& p : points) {
        const bool held = !hasNaNCoordinate(p) && bruteHolds(c.xs, c.ys, p.x, p.y);
        if (held) expected.push_back(p.pixelIndex);
        if ((p.colour == 3) != held) {
          ADD_FAILURE() << c.what << (integer ? " integer" : " floating") << ": point " << p.x
                        << ", " << p.y;
          break;
        }
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(pixels, expected) << c.what;
      EXPECT_EQ(painted, expected.size()) << c.what;
    }
  }
}

// Image pixels by their centres: at any zoom the path is in image pixels.
TEST(OutlineTest, ImagePixelsAreTakenByTheirCentresWithinTheImage) {
  std::vector<int> pixels;
  // A box round pixels 2..4 x 1..2 of a 10 x 5 image, its sides between centres.
  pixelsInOutline(10, 5, closedOutline({2.2, 4.9, 4.9, 2.2}, {1.1, 1.1, 2.6, 2.6}), 3, pixels);
  EXPECT_EQ(pixels, (std::vector<int>{12, 13, 14, 22, 23, 24}));
  // A box past every edge: the whole image, once each.
  pixelsInOutline(10, 5, closedOutline({-40, 50, 50, -40}, {-9, -9, 90, 90}), 3, pixels);
  EXPECT_EQ(pixels.size(), 50u);
  for (int i = 0; i < 50; i++) EXPECT_EQ(pixels[i], i);
  // Wholly outside: nothing.
  pixelsInOutline(10, 5, closedOutline({11, 20, 20}, {0, 0, 4}), 3, pixels);
  EXPECT_TRUE(pixels.empty());
  // The brush: centres within the radius of the segment, rim included.
  pixelsNearSegment(10, 5, 0.5, 0.5, 0.5, 0.5, 1, pixels);
  EXPECT_EQ(pixels, (std::vector<int>{0, 1, 10}));
  pixelsNearSegment(10, 5, 1.5, 2.5, 7.5, 2.5, 0.4, pixels);
  EXPECT_EQ(pixels, (std::vector<int>{21, 22, 23, 24, 25, 26, 27}));
  pixelsNearSegment(10, 5, -5, -5, -4, -4, 2, pixels);
  EXPECT_TRUE(pixels.empty());
}

}  // namespace
