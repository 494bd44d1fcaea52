// What the plot draws: every point at its jittered pixel, in its colour,
// inside the viewport, replayed exactly from a seeded random sequence.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/recordingDriver.h"
#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "view/randomStream.h"

namespace {

// The calls a draw must make: colour then point for each visible point, in
// vector order, two random values a point whether it shows or not.
// `drawsBefore` draws of the same points took their values first.
std::vector<drawCall> replay(const bivHistBox& v, unsigned seed, int drawsBefore = 0) {
  std::vector<drawCall> calls;
  calls.push_back(drawCall{drawCall::PUSH_CLIP, v.clipX, v.clipY, v.clipW, v.clipH});
  srandom(seed);
  for (size_t i = 0; i < 2 * v.points.size() * drawsBefore; i++) random();
  // Ranges too wide for a double are mapped at half their size, as the
  // brush's single point is.
  const pixelMapping halving(v);
  for (const BHPoint& p : v.points) {
    double jx = random() / 2147483647.0 * v.xCorrection;
    double jy = random() / 2147483647.0 * v.yCorrection;
    int hx, hy;
    if (halving.halved) {
      if (!halving.visiblePixel(p.x, p.y, jx, jy, hx, hy)) continue;
      calls.push_back(colourCall((int)p.colour));
      calls.push_back(pointCall(hx, hy));
      continue;
    }
    double fx = (v.w() - v.xCorrection) * ((p.x - v.minX) / (v.maxX - v.minX)) + v.x() + jx;
    double fy = (v.h() - v.yCorrection) * (1 - (p.y - v.minY) / (v.maxY - v.minY)) + v.y() + jy;
    if (!(fabs(fx) < 2e9 && fabs(fy) < 2e9)) continue;
    int px = (int)fx, py = (int)fy;
    if (px < v.clipX || px >= v.clipX + v.clipW || py < v.clipY || py >= v.clipY + v.clipH)
      continue;
    calls.push_back(colourCall((int)p.colour));
    calls.push_back(pointCall(px, py));
  }
  calls.push_back(drawCall{drawCall::POP_CLIP, 0, 0, 0, 0});
  return calls;
}

std::vector<drawCall> pointsOnly(const std::vector<drawCall>& calls) {
  std::vector<drawCall> points;
  for (const drawCall& c : calls)
    if (c.what == drawCall::POINT) points.push_back(c);
  return points;
}

struct rectangle {
  int x, y, w, h;
  bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  rectangle within(const rectangle& o) const {
    int l = std::max(x, o.x), t = std::max(y, o.y);
    int r = std::min(x + w, o.x + o.w), b = std::min(y + h, o.y + o.h);
    return rectangle{l, t, std::max(0, r - l), std::max(0, b - t)};
  }
};

// The calls of a draw whose points fall in `region`, colour and point alike.
std::vector<drawCall> restrictedTo(const std::vector<drawCall>& calls, const rectangle& region) {
  std::vector<drawCall> kept;
  for (size_t i = 0; i < calls.size(); i++) {
    if (calls[i].what == drawCall::COLOUR && i + 1 < calls.size() &&
        calls[i + 1].what == drawCall::POINT) {
      if (region.holds(calls[i + 1].a, calls[i + 1].b)) kept.push_back(calls[i]), kept.push_back(calls[i + 1]);
      i++;
    } else {
      kept.push_back(calls[i]);
    }
  }
  return kept;
}

// Each draw of the view in a recording: from the view's own clip push (the
// viewport's rectangle, with no push inside it) to its pop, and the region
// the toolkit drew it in, every clip pushed around it and the expose.
struct viewDraw {
  rectangle region;
  std::vector<drawCall> calls;
};
std::vector<viewDraw> viewDraws(const recordingDriver& r, const Fl_Widget* viewport,
                                const rectangle& exposed) {
  std::vector<viewDraw> draws;
  std::vector<rectangle> clips{exposed};
  for (size_t i = 0; i < r.calls.size(); i++) {
    const drawCall& c = r.calls[i];
    if (c.what == drawCall::POP_CLIP && clips.size() > 1) clips.pop_back();
    if (c.what != drawCall::PUSH_CLIP) continue;
    clips.push_back(clips.back().within(rectangle{c.a, c.b, c.c, c.d}));
    if (c.a != viewport->x() || c.b != viewport->y() || c.c != viewport->w() || c.d != viewport->h())
      continue;
    size_t j = i + 1;
    while (j < r.calls.size() && r.calls[j].what != drawCall::PUSH_CLIP &&
           r.calls[j].what != drawCall::POP_CLIP)
      j++;
    if (j == r.calls.size() || r.calls[j].what != drawCall::POP_CLIP) continue;
    draws.push_back(viewDraw{clips.back(), std::vector<drawCall>(r.calls.begin() + i, r.calls.begin() + j + 1)});
  }
  return draws;
}

// The value random() gives after `count` values from srandom(seed).
long randomAfter(unsigned seed, size_t count) {
  srandom(seed);
  for (size_t i = 0; i < count; i++) random();
  return random();
}

// The stream must be random() itself: the same values, and random() going on
// after it exactly where the stream stopped, for any state size.
TEST(randomStreamTest, DrawsRandomsOwnSequenceAndHandsTheStateBack) {
  const size_t stateSizes[] = {0, 8, 32, 64, 128, 256};  // 0: srandom's own state
  for (size_t size : stateSizes) {
    static char buffer[256];
    char* previous = size ? initstate(99, buffer, size) : 0;
    std::vector<long> expected, drawn;
    srandom(42);
    for (int i = 0; i < 1000; i++) expected.push_back(random());
    srandom(42);
    for (int round = 0; round < 4; round++) {
      {
        randomStream stream;
        for (int i = 0; i < 200; i++) drawn.push_back(stream.next());
      }
      for (int i = 0; i < 50; i++) drawn.push_back(random());
    }
    EXPECT_EQ(drawn, expected) << "state of " << size << " bytes";
    if (previous) setstate(previous);
  }
}

// A jump must leave random()'s state as the steps would, word for word, and
// random() going on from there; a skip too, which steps when it is short.
// Other kinds of state are stepped through random() itself.
TEST(randomStreamTest, AJumpLeavesTheStateAsItsStepsWould) {
  const uint64_t lengths[] = {0, 1, 2, 3, 27, 28, 29, 30, 31, 32, 33, 61, 62, 63, 93, 1000,
                              8191, 8192, 8193, 99991, 262144};
  static char stepped[128], jumped[128];  // glibc's default kind, as srandom's own
  char* previous = initstate(5, stepped, sizeof stepped);
  for (uint64_t n : lengths) {
    for (int skipping = 0; skipping < 2; skipping++) {
      initstate(5, stepped, sizeof stepped);
      for (uint64_t i = 0; i < n + 17; i++) random();  // off the state's first place
      initstate(5, jumped, sizeof jumped);
      for (uint64_t i = 0; i < 17; i++) random();
      {
        randomStream stream;
        if (skipping) stream.skip(n);
        else stream.jump(n);
      }
      setstate(stepped);  // which writes the jumped state's place into its first word
      EXPECT_EQ(memcmp(stepped, jumped, sizeof stepped), 0) << (skipping ? "skip " : "jump ") << n;
      std::vector<long> expected;
      for (int i = 0; i < 64; i++) expected.push_back(random());
      setstate(jumped);
      for (int i = 0; i < 64; i++) EXPECT_EQ(random(), expected[i]) << n << ", value " << i;
    }
  }
  setstate(previous);

  const size_t otherKinds[] = {8, 32, 64, 256};
  for (size_t size : otherKinds) {
    static char buffer[256];
    char* before = initstate(3, buffer, size);
    const long expected = randomAfter(3, 20000);
    srandom(3);
    {
      randomStream stream;
      stream.skip(20000);
    }
    EXPECT_EQ(random(), expected) << "state of " << size << " bytes";
    setstate(before);
  }
}

// A billion values on, against glibc's own generator stepped there without
// random()'s lock; the first values tie it to random().
TEST(randomStreamTest, AJumpOfABillionValues) {
  const uint64_t n = 1000000000;
  static char reference[128];
  random_data data;
  memset(&data, 0, sizeof data);
  initstate_r(11, reference, sizeof reference, &data);
  srandom(11);
  for (int i = 0; i < 40; i++) {
    int32_t value;
    random_r(&data, &value);
    ASSERT_EQ(value, random());
  }
  for (uint64_t i = 40; i < n; i++) {
    int32_t value;
    random_r(&data, &value);
  }
  srandom(11);
  for (int i = 0; i < 40; i++) random();
  {
    randomStream stream;
    stream.jump(n - 40);
  }
  for (int i = 0; i < 40; i++) {
    int32_t value;
    random_r(&data, &value);
    EXPECT_EQ(random(), value) << i;
  }
}

class DrawTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    showAndWait(bh);
  }
  // Draws the view as the toolkit does, into its window, and records it.
  std::vector<drawCall> draw(unsigned seed) {
    recordingDriver recorder;
    bh->window->make_current();
    srandom(seed);
    bh->histoBox->draw();
    recorder.stop();
    return recorder.fromClip();
  }
};

std::vector<BHPoint> copies(int n, double x, double y, BHPColour colour = 56) {
  return std::vector<BHPoint>(n, makePoint(x, y, 0, colour));
}

TEST_F(DrawTest, IntegerValuesFillTheirCells) {
  bh->scroll->resize(0, 0, 204, 204);  // a view of 200 x 200 at (2, 2)
  std::vector<BHPoint> points = copies(60, 10, 0);
  std::vector<BHPoint> zeros = copies(60, 0, 10, FL_RED);
  points.insert(points.end(), zeros.begin(), zeros.end());
  bivHistBox* view = compute(points, 0, 10, 0, 10);
  std::vector<drawCall> calls = draw(1);
  const double cell = 200.0 / 11;  // eleven values share the 200 pixels
  EXPECT_EQ(view->xCorrection, cell);
  EXPECT_EQ(view->yCorrection, cell);
  EXPECT_EQ(calls, replay(*view, 1));
  std::set<int> columns;
  for (size_t i = 1; i + 1 < calls.size(); i += 2) {
    const drawCall& c = calls[i + 1];
    bool isTen = calls[i].a == 56;  // (10, 0): right column, bottom row
    double cellX = isTen ? 2 + 10 * cell : 2, cellY = isTen ? 2 + 10 * cell : 2;
    EXPECT_GE(c.a, (int)cellX);
    EXPECT_LE(c.a, cellX + cell);
    EXPECT_GE(c.b, (int)cellY);
    EXPECT_LE(c.b, cellY + cell);
    columns.insert(c.a);
  }
  EXPECT_EQ(calls.size(), 2 + 2 * 120u);  // all inside the viewport
  EXPECT_GE(columns.size(), 18u);         // spread, not stacked
}

TEST_F(DrawTest, FloatingDataKeepsCorrectionsOfOneAtAnySize) {
  std::vector<BHPoint> points;
  // The first point alone is sampled: it must be fractional.
  for (int i = 0; i <= 100; i++) points.push_back(makePoint(i * 0.01, 0.995 - i * 0.0099, i));
  points.front().x = 0.001;
  const int sizes[][2] = {{404, 404}, {104, 54}, {300, 160}};
  for (const auto& size : sizes) {
    bh->scroll->resize(0, 0, size[0], size[1]);
    bivHistBox* view = compute(points, 0, 1, 0, 1);
    std::vector<drawCall> calls = draw(5);
    EXPECT_EQ(view->xCorrection, 1.0);
    EXPECT_EQ(view->yCorrection, 1.0);
    EXPECT_EQ(calls, replay(*view, 5));
    // minX on the left edge, maxX W - 1 to the right, each plus up to a pixel.
    std::vector<drawCall> drawn = pointsOnly(calls);
    ASSERT_EQ(drawn.size(), points.size());
    auto byX = [](const drawCall& a, const drawCall& b) { return a.a < b.a; };
    EXPECT_LE(std::min_element(drawn.begin(), drawn.end(), byX)->a, 2 + 1);
    EXPECT_GE(std::max_element(drawn.begin(), drawn.end(), byX)->a, 2 + view->w() - 1 - 1);
  }
}

// Small integer ranges, a 0/1 mask above all: every value pair has a cell
// of its own, and the pointer over a cell reads and paints that pair.
TEST_F(DrawTest, EachIntegerValuePairHasItsOwnCell) {
  bh->scroll->resize(0, 0, 204, 204);  // a view of 200 x 200 at (2, 2)
  for (int range : {1, 2}) {
    const int values = range + 1;
    std::vector<BHPoint> points;
    for (int i = 0; i < values * values * 40; i++) {
      int pair = i % (values * values);  // its colour, and its pixels' numbers modulo the pairs
      points.push_back(makePoint(pair % values, pair / values, i, 1 + pair));
    }
    bivHistBox* view = compute(points, 0, range, 0, range);
    std::vector<drawCall> calls = draw(6);
    const double cell = 200.0 / values;
    EXPECT_EQ(view->xCorrection, cell) << range;
    for (size_t i = 1; i + 1 < calls.size(); i += 2) {
      int pair = calls[i].a - 1, x = pair % values, y = pair / values;
      const drawCall& p = calls[i + 1];
      // Within the cell's pixels: they start at its edge, truncated, and end before the next's.
      EXPECT_GE(p.a, (int)(2 + x * cell)) << range << ": " << x << "," << y;
      EXPECT_LT(p.a, 2 + (x + 1) * cell) << range << ": " << x << "," << y;
      EXPECT_GE(p.b, (int)(2 + (range - y) * cell)) << range << ": " << x << "," << y;
      EXPECT_LT(p.b, 2 + (range - y + 1) * cell) << range << ": " << x << "," << y;
    }
    EXPECT_EQ(pointsOnly(calls).size(), points.size()) << range;

    bh->penWidthOutput->value(0);  // the value pair under the pointer alone
    for (int pair = 0; pair < values * values; pair++) {
      int x = pair % values, y = pair / values;
      Fl::e_x = (int)(2 + (x + 0.5) * cell);
      Fl::e_y = (int)(2 + (range - y + 0.5) * cell);
      host.overlayWrites.clear();
      view->handle(FL_PUSH);
      char expected[64];
      snprintf(expected, sizeof expected, "X= %d , Y=%d", x, y);
      EXPECT_STREQ(bh->coordOutput->value(), expected) << range;
      ASSERT_EQ(host.overlayWrites.size(), 40u) << range << ": " << expected;
      for (const auto& w : host.overlayWrites) EXPECT_EQ(w.first % (values * values), pair) << expected;
    }
    // The view's edges read the ends of the ranges: the left edge and the
    // bottom edge, then the last column and the row below the top.
    const int edges[][4] = {{2, 2 + 200, 0, 0}, {2 + 199, 2 + 1, range, range}};
    for (const auto& edge : edges) {
      Fl::e_x = edge[0], Fl::e_y = edge[1];
      view->handle(FL_MOVE);
      char expected[64];
      snprintf(expected, sizeof expected, "X= %d , Y=%d", edge[2], edge[3]);
      EXPECT_STREQ(bh->coordOutput->value(), expected) << range;
    }
  }
}

TEST_F(DrawTest, PointsOutsideTheViewportAreNeitherColouredNorDrawn) {
  std::vector<BHPoint> points;
  for (int i = 0; i < 400; i++) points.push_back(makePoint(i % 20, i / 20, i, i % 3 ? 56 : 1));
  bivHistBox* view = compute(points, 0, 19, 0, 19);
  view->resize(-196, -196, 792, 792);  // zoomed in once
  std::vector<drawCall> calls = draw(3);
  EXPECT_EQ(calls, replay(*view, 3));
  EXPECT_EQ(calls.front(), (drawCall{drawCall::PUSH_CLIP, 0, 0, 400, 400}));
  EXPECT_EQ(calls.back().what, drawCall::POP_CLIP);
  size_t drawn = pointsOnly(calls).size();
  EXPECT_GT(drawn, 50u);
  EXPECT_LT(drawn, 250u);
  for (size_t i = 1; i + 1 < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].what, drawCall::COLOUR);
    EXPECT_EQ(calls[i + 1].what, drawCall::POINT);
  }
}

TEST_F(DrawTest, PositionsThatAreNotFiniteOrBeyondAnIntAreNotDrawn) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* what; std::vector<BHPoint> points; double minX, maxX; } cases[] = {
      {"empty integer range", copies(10, 4, 4), 4, 4},
      {"empty floating range", copies(10, 0.5, 0.5), 0.5, 0.5},
      {"beyond an int", {makePoint(1e300, 1), makePoint(-1e300, 1), makePoint(3e9, 1)}, 0, 1.5},
      {"infinite", {makePoint(inf, 1), makePoint(-inf, 1)}, 0, 1.5},
  };
  for (const Case& c : cases) {
    bivHistBox* view = compute(c.points, c.minX, c.maxX, 0, 2);
    std::vector<drawCall> calls = draw(4);
    EXPECT_TRUE(pointsOnly(calls).empty()) << c.what;
    EXPECT_EQ(calls.size(), 2u) << c.what;  // just the clip, pushed and popped
    // Two random values were still drawn for every point.
    srandom(4);
    for (size_t i = 0; i < 2 * view->points.size(); i++) random();
    long next = random();
    srandom(4);
    draw(4);
    EXPECT_EQ(random(), next) << c.what;
  }
}

TEST_F(DrawTest, EachDrawPlacesIntegerPointsAfresh) {
  bivHistBox* view = compute(copies(50, 3, 3), 0, 10, 0, 10);
  (void)view;
  srandom(8);
  recordingDriver recorder;
  bh->window->make_current();
  bh->histoBox->draw();
  std::vector<drawCall> first = pointsOnly(recorder.calls);
  recorder.calls.clear();
  bh->histoBox->draw();
  std::vector<drawCall> second = pointsOnly(recorder.calls);
  ASSERT_EQ(first.size(), 50u);
  ASSERT_EQ(second.size(), 50u);
  EXPECT_NE(first, second);
}

// Through the toolkit's own redraw, read back from the window: a white plot
// with each point's pixel in its colour and nothing else.
TEST_F(DrawTest, TheWindowShowsExactlyThePointsOnWhite) {
  std::vector<BHPoint> points;
  const BHPColour colours[] = {FL_BLACK, FL_RED, FL_BLUE};
  for (int i = 0; i < 300; i++)
    points.push_back(makePoint((i * 37 % 101) / 10.0, (i * 53 % 97) / 9.7, i, colours[i % 3]));
  bivHistBox* view = compute(points, 0, 10, 0, 10);
  ASSERT_FALSE(view->isInteger);
  bh->window->redraw();
  srandom(21);
  Fl::flush();
  std::vector<drawCall> calls = replay(*view, 21);
  const int X = view->x(), Y = view->y(), W = view->w(), H = view->h();
  std::vector<unsigned char> expected((size_t)W * H * 3, 255);
  for (size_t i = 1; i + 1 < calls.size(); i += 2) {
    int px = calls[i + 1].a - X, py = calls[i + 1].b - Y;
    if (px < 0 || px >= W || py < 0 || py >= H) continue;
    unsigned char r, g, b;
    Fl::get_color((Fl_Color)calls[i].a, r, g, b);
    unsigned char* out = &expected[((size_t)py * W + px) * 3];
    out[0] = r, out[1] = g, out[2] = b;
  }
  bh->window->make_current();
  unsigned char* shown = fl_read_image(0, X, Y, W, H);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shown));
  int differing = 0;
  for (size_t i = 0; i < expected.size(); i++) differing += expected[i] != shown[i];
  EXPECT_EQ(differing, 0);
  delete[] shown;
}

}  // namespace

namespace {

// Ranges as wide as the doubles go, and as narrow: the plot draws, reads
// out and paints them as it does ordinary ones.
TEST_F(DrawTest, ExtremeRangesDrawReadOutAndPaint) {
  const double M = std::numeric_limits<double>::max();
  struct Case { const char* what; double lo, hi; } cases[] = {
      {"-DBL_MAX to DBL_MAX", -M, M},
      {"0 to DBL_MAX", 0, M},
      {"-DBL_MAX to 0", -M, 0},
      {"0 to a denormal", 0, 1e-310},
      {"denormals either side of 0", -3e-320, 3e-320},
      {"a large offset, a tiny range", 1e15, 1e15 + 3},
  };
  // A grid of fractions of the range, denser around the middle where the brush falls.
  const double fractions[] = {0, 0.25, 0.4, 0.45, 0.5, 0.55, 0.6, 0.75, 1};
  for (const Case& c : cases) {
    const long double range = (long double)c.hi - c.lo;
    std::vector<BHPoint> points;
    for (double fy : fractions)
      for (double fx : fractions)
        points.push_back(makePoint((double)(c.lo + range * fx), (double)(c.lo + range * fy),
                                   (int)points.size()));
    if (c.lo == 1e15)  // integers: one point a value pair
      for (BHPoint& p : points) p.x = floor(p.x), p.y = floor(p.y);
    bivHistBox* view = compute(points, c.lo, c.hi, c.lo, c.hi);
    std::vector<drawCall> drawn = pointsOnly(draw(12));
    EXPECT_EQ(drawn.size(), points.size()) << c.what;
    const double spanX = view->w() - view->xCorrection, spanY = view->h() - view->yCorrection;
    for (size_t i = 0; i < drawn.size() && drawn.size() == points.size(); i++) {
      const BHPoint& p = view->points[i];
      double along = (double)(((long double)p.x - c.lo) / range * spanX);
      double up = (double)(((long double)p.y - c.lo) / range * spanY);
      EXPECT_GE(drawn[i].a, (int)(2 + along) - 1) << c.what << " x " << p.x;
      EXPECT_LE(drawn[i].a, 2 + along + view->xCorrection + 1) << c.what << " x " << p.x;
      EXPECT_GE(drawn[i].b, (int)(2 + spanY - up) - 1) << c.what << " y " << p.y;
      EXPECT_LE(drawn[i].b, 2 + spanY - up + view->yCorrection + 1) << c.what << " y " << p.y;
    }

    // The ends of the mapping read the ends of the ranges.
    char low[64], high[64];
    snprintf(low, sizeof low, "X= %.5g , Y=%.5g", c.lo, c.lo);
    snprintf(high, sizeof high, "X= %.5g , Y=%.5g", c.hi, c.hi);
    Fl::e_x = 2, Fl::e_y = 2 + view->h();
    view->handle(FL_MOVE);
    EXPECT_STREQ(bh->coordOutput->value(), low) << c.what;
    Fl::e_x = 2 + (int)spanX, Fl::e_y = 2 + view->h() - (int)spanY;
    view->handle(FL_MOVE);
    EXPECT_STREQ(bh->coordOutput->value(), high) << c.what;

    // The brush, in the middle, paints what lies within its radius and nothing else.
    bh->penWidthOutput->value(40);
    Fl::e_x = 2 + (int)(spanX / 2), Fl::e_y = 2 + view->h() - (int)(spanY / 2);
    double mx, my;
    view->handleMouseMoved(mx, my);
    const long double radius = std::min(40 * range / view->w(), range * 40 / view->h());
    std::set<int> expected, painted;
    for (const BHPoint& p : view->points)
      if (sqrtl(powl(p.x - (long double)mx, 2) + powl(p.y - (long double)my, 2)) <= radius)
        expected.insert(p.pixelIndex);
    host.overlayWrites.clear();
    view->handle(FL_PUSH);
    for (const auto& w : host.overlayWrites) painted.insert(w.first);
    EXPECT_EQ(painted, expected) << c.what;
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_LT(expected.size(), points.size() / 2) << c.what;  // far from everything
  }
}

}  // namespace

namespace {

// Clustered values over lo..hi (floored for integer data), and points that
// are never drawn: a NaN either way, infinite ys. Enough of them that the
// rows outside a zoomed viewport are jumped over, not stepped through.
const int clusteredPoints = 30000;
std::vector<BHPoint> clustered(double lo, double hi, bool integral) {
  std::vector<BHPoint> points;
  unsigned state = 99;
  auto uniform = [&] { return (state = state * 1664525u + 1013904223u) >> 8 & 0xffff; };
  for (int i = 0; i < clusteredPoints; i++) {
    double fx = uniform() / 65536.0, fy = uniform() / 65536.0;
    if (i % 3) fx = 0.4 + fx / 8, fy = 0.55 + fy / 10;  // a cluster in the middle
    double x = lo * (1 - fx) + hi * fx, y = lo * (1 - fy) + hi * fy;
    if (integral) x = floor(x), y = floor(y);
    points.push_back(makePoint(x, y, i, i % 4 ? 56 : 1 + i % 3));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  points.push_back(makePoint(lo, nan, clusteredPoints));
  points.push_back(makePoint(nan, hi, clusteredPoints + 1));
  points.push_back(makePoint(lo, inf, clusteredPoints + 2));
  points.push_back(makePoint(hi, -inf, clusteredPoints + 3));
  return points;
}

// The draw a flush makes, zoomed, scrolled, exposed or scrolled by a step,
// is the specified draw of the points that fall in the region drawn, and
// the random sequence goes on after it as after the specified draw.
TEST_F(DrawTest, EachDrawIsTheSpecifiedOneInTheRegionDrawn) {
  const double M = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    double lo, hi, loY, hiY;
    bool integral;
    int zoomIns;
    int scrollX, scrollY;      // then scrolled by as much
    rectangle exposed;         // an expose of this, when it has a size
    int stepX, stepY;          // else a scroll by this step, when it is one
    size_t fewestDrawn;
  } cases[] = {
      {"integer, fitted", 0, 60, 0, 60, true, 0, 0, 0, {}, 0, 0, 3000},
      {"integer, fitted, a 20 x 20 expose", 0, 60, 0, 60, true, 0, 0, 0, {170, 130, 20, 20}, 0, 0, 20},
      {"integer, zoomed 4x and scrolled", 0, 60, 0, 60, true, 2, 150, -100, {}, 0, 0, 200},
      {"integer, zoomed 4x and scrolled, an expose", 0, 60, 0, 60, true, 2, 150, -100,
       {50, 310, 30, 20}, 0, 0, 1},
      {"integer, zoomed 8x, a scroll step", 0, 60, 0, 60, true, 3, 0, 0, {}, 25, -17, 1},
      {"floating, zoomed 8x", 0, 1, -1, 1, false, 3, 0, 0, {}, 0, 0, 50},
      {"floating, zoomed 4x, an expose", 0, 1, -1, 1, false, 2, -80, 60, {200, 40, 60, 25}, 0, 0, 1},
      {"halved ranges (integral at that size), zoomed 4x", -M, M, -M, M, true, 2, 0, 0, {}, 0, 0, 50},
      {"an empty Y range, zoomed 2x", 0, 1, 0.5, 0.5, false, 1, 0, 0, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<BHPoint> points = clustered(c.lo, c.hi, c.integral);
    if (c.loY != c.lo) {
      for (BHPoint& p : points)
        if (isfinite(p.y)) p.y = c.loY == c.hiY ? c.loY : p.y * (c.hiY - c.loY) + c.loY;
    }
    bh->scroll->type(0);
    bivHistBox* view = compute(points, c.lo, c.hi, c.loY, c.hiY);
    ASSERT_EQ(view->isInteger, c.integral) << c.what;
    Fl::flush();
    for (int i = 0; i < c.zoomIns; i++) bh->enlargeHisto(), Fl::flush();
    if (c.scrollX || c.scrollY) {
      bh->scroll->scroll_to(bh->scroll->xposition() + c.scrollX, bh->scroll->yposition() + c.scrollY);
      Fl::flush();
    }
    rectangle everywhere{0, 0, bh->window->w(), bh->window->h()};
    rectangle exposed = c.exposed.w ? c.exposed : everywhere;
    if (c.exposed.w) bh->window->damage(FL_DAMAGE_EXPOSE, c.exposed.x, c.exposed.y, c.exposed.w, c.exposed.h);
    else if (c.stepX || c.stepY)
      bh->scroll->scroll_to(bh->scroll->xposition() + c.stepX, bh->scroll->yposition() + c.stepY);
    else bh->scroll->redraw();
    srandom(31);
    recordingDriver recorder;
    Fl::flush();
    recorder.stop();
    const long next = random();

    std::vector<viewDraw> draws = viewDraws(recorder, bh->scroll, exposed);
    const bool step = c.stepX || c.stepY;
    EXPECT_EQ(draws.size(), step ? 2u : 1u) << c.what;  // a step uncovers a strip on each axis
    if (draws.size() != (step ? 2u : 1u)) continue;
    size_t drawn = 0;
    for (size_t k = 0; k < draws.size(); k++) {
      EXPECT_EQ(draws[k].calls, restrictedTo(replay(*view, 31, (int)k), draws[k].region))
          << c.what << ", draw " << k;
      drawn += pointsOnly(draws[k].calls).size();
    }
    EXPECT_GE(drawn, c.fewestDrawn) << c.what;
    if (c.exposed.w) {
      EXPECT_EQ(draws[0].region.w * draws[0].region.h, c.exposed.w * c.exposed.h) << c.what;
    }
    EXPECT_EQ(next, randomAfter(31, 2 * view->points.size() * draws.size())) << c.what;
  }
}

// Each zoom, and a reset after any, draws the plot once, the whole of what
// shows: Fl_Scroll would draw it again over each scrollbar it hides.
TEST_F(DrawTest, AZoomOrAResetDrawsThePlotOnce) {
  struct Case {
    const char* before;  // buttons pressed first: in, out, reset, and s to scroll
    char pressed;
  } cases[] = {
      {"", 'i'}, {"i", 'i'}, {"i", 'o'}, {"ii", 'o'}, {"", 'o'}, {"o", 'i'},
      {"i", 'r'}, {"ii", 'r'}, {"iis", 'r'}, {"iso", 'r'}, {"o", 'r'}, {"", 'r'},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.before) + " then " + c.pressed;
    bh->scroll->type(0);
    bivHistBox* view = compute(clustered(0, 60, true), 0, 60, 0, 60);
    Fl::flush();
    auto press = [&](char b) {
      if (b == 'i') zoominbutton_cb(0, bh);
      if (b == 'o') zoomoutbutton_cb(0, bh);
      if (b == 'r') resetbutton_cb(0, bh);
      if (b == 's') bh->scroll->scroll_to(bh->scroll->xposition() + 90, bh->scroll->yposition() + 40);
    };
    for (const char* b = c.before; *b; b++) press(*b), Fl::flush();
    press(c.pressed);
    srandom(17);
    recordingDriver recorder;
    Fl::flush();
    recorder.stop();
    const long next = random();

    rectangle everywhere{0, 0, bh->window->w(), bh->window->h()};
    std::vector<viewDraw> draws = viewDraws(recorder, bh->scroll, everywhere);
    EXPECT_EQ(draws.size(), 1u) << what;
    if (draws.size() != 1) continue;
    EXPECT_EQ(draws[0].calls, restrictedTo(replay(*view, 17), draws[0].region)) << what;
    EXPECT_EQ(next, randomAfter(17, 2 * view->points.size())) << what;
    // The whole of the viewport that shows the plot.
    Fl_Scroll* s = bh->scroll;
    rectangle shown{s->x(), s->y(), s->scrollbar.visible() ? s->scrollbar.x() - s->x() : s->w(),
                    s->hscrollbar.visible() ? s->hscrollbar.y() - s->y() : s->h()};
    EXPECT_EQ(shown.within(draws[0].region).w * shown.within(draws[0].region).h, shown.w * shown.h) << what;
    if (c.pressed == 'r') {
      EXPECT_FALSE(s->scrollbar.visible()) << what;
      EXPECT_FALSE(s->hscrollbar.visible()) << what;
      EXPECT_EQ(view->x(), 2) << what;
      EXPECT_EQ(view->w(), 396) << what;
    }
  }
}

}  // namespace
