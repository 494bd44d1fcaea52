// The plot's events and its brush, driven with real event numbers and
// positions on a view in a shown window.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/recordingDriver.h"
#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"

namespace {

size_t pointsOnlyCount(const std::vector<drawCall>& calls) {
  size_t n = 0;
  for (const drawCall& c : calls) n += c.what == drawCall::POINT;
  return n;
}

class BrushTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    showAndWait(bh);
  }

  // Computes and draws, so the corrections are those of a drawn view.
  bivHistBox* compute(const std::vector<BHPoint>& points, double minX, double maxX,
                      double minY, double maxY) {
    dialogFixture::compute(points, minX, maxX, minY, maxY);
    bh->window->redraw();
    Fl::flush();
    host.calls.clear();
    traceLog.clear();
    return bh->histoBox;
  }
  int send(int event, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    return bh->histoBox->handle(event);
  }
  std::string readout() { return bh->coordOutput->value(); }
};

TEST_F(BrushTest, AnEmptyPlotTakesNoEventAtAll) {
  compute({}, 0, 0, 0, 0);
  bh->coordOutput->value("before");
  for (int event : {FL_PUSH, FL_DRAG, FL_RELEASE, FL_ENTER, FL_LEAVE, FL_MOVE, FL_KEYDOWN,
                    FL_FOCUS, FL_MOUSEWHEEL})
    EXPECT_EQ(send(event, 100, 100), 0) << event;
  EXPECT_EQ(readout(), "before");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(BrushTest, TheEventTable) {
  compute({makePoint(1, 1, 0), makePoint(9, 9, 1)}, 0, 10, 0, 10);
  struct Case { int event, result; std::vector<std::string> calls; } cases[] = {
      {FL_ENTER, 1, {}},
      {FL_MOVE, 1, {}},
      {FL_PUSH, 1, {}},
      {FL_DRAG, 1, {}},
      {FL_RELEASE, 1, {"applyImageParameters(null, null, null, true)", "displayCurrentImage"}},
      {FL_LEAVE, 1, {}},
      {FL_KEYDOWN, 0, {}},
      {FL_FOCUS, 0, {}},
      {FL_UNFOCUS, 0, {}},
      {FL_MOUSEWHEEL, 0, {}},
      {FL_SHORTCUT, 0, {}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    bh->coordOutput->value("");
    EXPECT_EQ(send(c.event, 5, 5), c.result) << c.event;
    EXPECT_EQ(host.calls, c.calls) << c.event;
    bool readsOut = c.event == FL_MOVE || c.event == FL_PUSH || c.event == FL_DRAG;
    EXPECT_EQ(readout().empty(), !readsOut) << c.event;
  }
}

TEST_F(BrushTest, TheReadoutIsInDataUnits) {
  // The view is 396 x 396 at (2, 2).
  struct Case {
    bool integer;
    double minX, maxX, minY, maxY;
    int ex, ey;
    const char* text;
  } cases[] = {
      {true, 0, 10, 0, 10, 2, 398, "X= 0 , Y=0"},             // left and bottom edges
      {true, 0, 10, 0, 10, 2 - 20, 398, "X= -1 , Y=0"},       // -0.56 reads -1
      {true, 0, 10, 0, 10, 2 + 100, 2 + 100, "X= 2 , Y=8"},   // 2.81, 8.41
      // The last column lies in maxX's cell; the top edge is the upper bound of maxY's.
      {true, -5, 5, 100, 356, 2 + 395, 2, "X= 5 , Y=357"},
      {false, 0, 1, 0, 1, 2 + 99, 2 + 99, "X= 0.25063 , Y=0.7519"},
      {false, 0, 1, 0, 1, 2, 398, "X= 0 , Y=0"},
      {false, -1e6, 1e6, 0, 1e-3, 2 + 1, 2, "X= -9.9494e+05 , Y=0.0010025"},
  };
  for (const Case& c : cases) {
    double fraction = c.integer ? 0 : 0.5;
    compute({makePoint(c.minX + fraction, c.minY + fraction), makePoint(c.maxX, c.maxY)},
            c.minX, c.maxX, c.minY, c.maxY);
    ASSERT_EQ(bh->histoBox->isInteger, c.integer);
    EXPECT_EQ(send(FL_MOVE, c.ex, c.ey), 1);
    EXPECT_EQ(readout(), c.text) << c.ex << "," << c.ey;
  }
  // An empty integer range divides zero by zero, and the field shows what
  // "%.5g" makes of it.
  compute({makePoint(0, 3), makePoint(1, 3)}, 0, 1, 3, 3);
  send(FL_MOVE, 2 + 50, 2 + 50);
  EXPECT_EQ(readout().substr(0, 4), "X= 0");
  EXPECT_NE(readout().find("Y=-nan"), std::string::npos) << readout();
}

// The brush paints exactly the points within its radius, however the band
// search finds them: checked against every point, for random sets.
TEST_F(BrushTest, PaintsExactlyThePointsWithinTheRadius) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 72; round++) {
    bool integer = round % 3 != 2 || round >= 60;
    int spread = round % 3 == 0 ? 8 : 40;  // few values: many duplicates
    // Values near 2^52, where a unit is one step of a double.
    double offset = round >= 60 ? 4503599627370496.0 : 0;
    std::vector<BHPoint> points;
    std::uniform_real_distribution<double> value(0, spread);
    for (int i = 0; i < 2000; i++) {
      double x = value(rng), y = value(rng);
      if (integer) x = floor(x) + offset, y = floor(y) + offset;
      points.push_back(makePoint(x, y, i));
    }
    // Some rounds with points a host should not send: they go unsorted to
    // the back, and must neither be painted nor hide the others.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    if (round % 4 == 1)
      for (int i = 2000; i < 2100; i++) points.push_back(makePoint(i % 2 ? NaN : 2, i % 2 ? 3 : NaN, i));
    bivHistBox* view = compute(points, offset, offset + spread, offset, offset + spread);
    ASSERT_EQ(view->isInteger, integer);
    std::uniform_int_distribution<int> where(-20, 420), pen(0, 40);
    bh->penWidthOutput->value(pen(rng));
    bh->colourChoice->value(round % 6);
    Fl::e_x = where(rng), Fl::e_y = where(rng);
    double mx, my;
    view->handleMouseMoved(mx, my);
    host.overlayWrites.clear();
    view->handle(round % 2 ? FL_DRAG : FL_PUSH);

    double p = bh->penWidthOutput->value();
    double rY = (view->maxY - view->minY) * p / view->h();
    double rX = p * (view->maxX - view->minX) / view->w();
    double radius = rX < rY ? rX : rY;
    BHPColour paint = round % 6 + 1;
    std::multiset<int> expected, painted, written;
    for (const BHPoint& q : view->points) {
      if (hypot(q.x - mx, q.y - my) <= radius * (1 + 1e-12)) expected.insert(q.pixelIndex);
      if (q.colour == paint) painted.insert(q.pixelIndex);
    }
    for (const auto& w : host.overlayWrites) {
      written.insert(w.first);
      EXPECT_EQ(w.second, paint);
    }
    EXPECT_EQ(painted, expected) << "round " << round;
    EXPECT_EQ(written, expected) << "round " << round;
  }
}

TEST_F(BrushTest, TracesTheBoundsAndPaintsInTheirOrder) {
  // Floating data 0..10 on 396 pixels: a pen of 396 / 10 makes rY = rX = 1.
  std::vector<BHPoint> points = {makePoint(1.5, 1.5, 0), makePoint(5.5, 5.25, 1),
                                 makePoint(5.25, 5.5, 2), makePoint(9.5, 9.5, 3)};
  bivHistBox* view = compute(points, 0, 10, 0, 10);
  bh->penWidthOutput->value(39.6);
  struct Case { int ex, ey; const char* trace; std::vector<int> painted; } cases[] = {
      {2 + 198, 398 - 207,  // (5.0127, 5.2405): the two middle points are within 1
       "Mouse coordinates: (5.01266, 5.24051)\nLower and upper bounds:\n"
       "    Lower: (5.5,5.25)\n    Upper: (9.5,9.5)\n", {1, 2}},
      {2 + 376, 398 - 376,  // near (9.5, 9.5): the band runs past the largest y
       "Mouse coordinates: (9.51899, 9.51899)\nLower and upper bounds:\n"
       "    Lower: (9.5,9.5)\n", {3}},
      {2, 398 + 100,  // below the smallest y by more than rY: nothing
       "Mouse coordinates: (0, -2.53165)\nLower and upper bounds:\n"
       "    Lower: (1.5,1.5)\n    Upper: (1.5,1.5)\n", {}},
      {2, 2 - 100,  // above everything
       "Mouse coordinates: (0, 12.557)\nLower and upper bounds:\n"
       " No upper or lower bounds !\n", {}},
  };
  for (const Case& c : cases) {
    for (BHPoint& q : view->points) q.colour = 56;
    traceLog.clear();
    host.calls.clear();
    host.overlayWrites.clear();
    recordingDriver recorder;
    send(FL_PUSH, c.ex, c.ey);
    recorder.stop();
    EXPECT_EQ(traceLog, c.trace);
    std::vector<int> written;
    for (const auto& w : host.overlayWrites) written.push_back(w.first);
    EXPECT_EQ(written, c.painted);
    // The paint colour is set once before the points, whether any is painted.
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front(), colourCall(1));
  }
}

TEST_F(BrushTest, WithPaintOffTheBrushPaintsBlackAndOverlayKeepsTheLowByte) {
  std::vector<BHPoint> points;
  for (int i = 0; i < 3; i++) points.push_back(makePoint(5, 5, i, 3));
  for (int i = 0; i < 3; i++) points.push_back(makePoint(4 + i, 6 - 2 * (i % 2), 10 + i, 3));
  points.push_back(makePoint(0, 0, 20, 3));
  points.push_back(makePoint(10, 10, 21, 3));
  bivHistBox* view = compute(points, 0, 10, 0, 10);
  bh->penWidthOutput->value(0);  // only the value pair under the pointer
  bh->paintButton->value(0);
  send(FL_PUSH, 2 + 200, 398 - 200);  // floor(5.61), floor(5.61) for integer data
  ASSERT_EQ(host.overlayWrites.size(), 3u);
  for (const auto& w : host.overlayWrites) EXPECT_EQ(w.second, 56);
  for (const BHPoint& q : view->points)
    EXPECT_EQ(q.colour, q.x == 5 && q.y == 5 ? 56u : 3u) << q.x << "," << q.y;

  // An item far down a long list: the overlay takes the colour's low 8 bits.
  Fl_Choice* choice = (Fl_Choice*)bh->colourChoice;
  for (int i = 0; i < 300; i++) choice->add(("item " + std::to_string(i)).c_str());
  choice->value(299);  // colour 300
  bh->paintButton->value(1);
  host.overlayWrites.clear();
  send(FL_DRAG, 2 + 200, 398 - 200);
  ASSERT_EQ(host.overlayWrites.size(), 3u);
  for (const auto& w : host.overlayWrites) EXPECT_EQ(w.second, 300 & 0xff);
  for (const BHPoint& q : view->points)
    if (q.x == 5 && q.y == 5) {
      EXPECT_EQ(q.colour, 300u);
    }
}

TEST_F(BrushTest, ADragOutsideTheViewKeepsPaintingAndTheReleaseRedisplays) {
  std::vector<BHPoint> points;
  for (int i = 0; i <= 20; i++) points.push_back(makePoint(i * 0.5 + 0.25, 5, i));
  bivHistBox* view = compute(points, 0, 10.25, 0, 10);
  view->resize(2 - 396, 2, 2 * 396, 396);  // zoomed so the low x lie left of the viewport
  bh->window->redraw();
  Fl::flush();
  host.calls.clear();
  bh->penWidthOutput->value(50);
  recordingDriver recorder;
  EXPECT_EQ(send(FL_PUSH, -374, 200), 1);  // over x = 0.26, left of the window
  recorder.stop();
  std::set<int> written;
  for (const auto& w : host.overlayWrites) written.insert(w.first);
  EXPECT_EQ(written, (std::set<int>{0, 1}));  // x = 0.25 and 0.75: recoloured, written,
  EXPECT_EQ(pointsOnlyCount(recorder.calls), 0u);  // but outside the viewport, not drawn
  EXPECT_EQ(view->points[0].colour, 1u);
  EXPECT_EQ(send(FL_DRAG, -600, 200), 1);  // beyond the data's range
  EXPECT_EQ(readout(), "X= -2.6694 , Y=5.0127");
  EXPECT_EQ(send(FL_RELEASE, -300, 900), 1);
  EXPECT_EQ(host.calls.back(), "displayCurrentImage");
  EXPECT_EQ(host.calls[host.calls.size() - 2], "applyImageParameters(null, null, null, true)");
}

// Whether (x, y) lies within radii (rX, rY) of the segment from a to b:
// within one unit of it once x is measured in rX and y in rY. A pen of zero
// has no radius to measure the path with: it takes its two ends.
bool withinSwept(double x, double y, double ax, double ay, double bx, double by, double rX,
                 double rY, double slack) {
  if (rX == 0 && rY == 0) return (x == ax && y == ay) || (x == bx && y == by);
  double u = (x - ax) / rX, v = (y - ay) / rY, su = (bx - ax) / rX, sv = (by - ay) / rY;
  double length2 = su * su + sv * sv;
  double t = length2 > 0 ? std::min(1.0, std::max(0.0, (u * su + v * sv) / length2)) : 0;
  return hypot(u - t * su, v - t * sv) <= 1 + slack;
}

class BrushOptionTest : public BrushTest {
protected:
  Fl_Check_Button roundButton{0, 0, 10, 10}, noGapsButton{0, 0, 10, 10};
  void SetUp() {
    BrushTest::SetUp();
    bh->roundBrushButton = &roundButton;
    bh->noGapsButton = &noGapsButton;
  }
  void TearDown() {
    bh->roundBrushButton = bh->noGapsButton = 0;
    BrushTest::TearDown();
  }
  std::vector<BHPoint> randomPoints(std::mt19937& rng, int n, bool integer, double spreadX,
                                    double spreadY) {
    std::uniform_real_distribution<double> xs(0, spreadX), ys(0, spreadY);
    std::vector<BHPoint> points;
    for (int i = 0; i < n; i++) {
      double x = xs(rng), y = ys(rng);
      if (integer) x = floor(x), y = floor(y);
      points.push_back(makePoint(x, y, i));
    }
    return points;
  }
  // Sends the event at (ex, ey) with every point unpainted, and checks what
  // it painted and wrote against a scan of the whole set for the path from
  // (ax, ay) to where the pointer then is, which it returns in mx, my.
  void expectAsScanned(bivHistBox* view, int event, int ex, int ey, double ax, double ay,
                       double& mx, double& my, const std::string& what) {
    for (BHPoint& q : view->points) q.colour = 56;
    host.overlayWrites.clear();
    send(event, ex, ey);
    view->handleMouseMoved(mx, my);
    if (event == FL_PUSH || !noGapsButton.value()) ax = mx, ay = my;
    double p = bh->penWidthOutput->value();
    double rX = p * (view->maxX - view->minX) / view->w();
    double rY = (view->maxY - view->minY) * p / view->h();
    if (!roundButton.value()) rX = rY = std::min(rX, rY);
    std::multiset<int> painted, written, surely, perhaps;
    for (const BHPoint& q : view->points) {
      if (q.colour != 56) painted.insert(q.pixelIndex);
      if (withinSwept(q.x, q.y, ax, ay, mx, my, rX, rY, -1e-9)) surely.insert(q.pixelIndex);
      if (withinSwept(q.x, q.y, ax, ay, mx, my, rX, rY, 1e-9)) perhaps.insert(q.pixelIndex);
    }
    for (const auto& w : host.overlayWrites) written.insert(w.first);
    EXPECT_TRUE(std::includes(painted.begin(), painted.end(), surely.begin(), surely.end()))
        << what << ": " << surely.size() << " within, " << painted.size() << " painted";
    EXPECT_TRUE(std::includes(perhaps.begin(), perhaps.end(), painted.begin(), painted.end()))
        << what << ": " << perhaps.size() << " within, " << painted.size() << " painted";
    EXPECT_EQ(written, painted) << what;
  }

  // Presses at one random place and drags to another, for random sets.
  void checkAgainstScan(bool round, bool noGaps, unsigned seed) {
    roundButton.value(round);
    noGapsButton.value(noGaps);
    std::mt19937 rng(seed);
    const double spreads[] = {8, 40, 1000};
    for (int round_ = 0; round_ < 36; round_++) {
      bool integer = round_ % 2 == 0;
      double spreadX = spreads[round_ % 3], spreadY = spreads[round_ / 3 % 3];
      bivHistBox* view = compute(randomPoints(rng, 3000, integer, spreadX, spreadY), 0, spreadX,
                                 0, spreadY);
      ASSERT_EQ(view->isInteger, integer);
      std::uniform_int_distribution<int> where(-20, 420), pen(1, 40);
      bh->penWidthOutput->value(pen(rng));
      double ax = 0, ay = 0;
      for (int event : {FL_PUSH, FL_DRAG}) {
        double mx, my;
        expectAsScanned(view, event, where(rng), where(rng), ax, ay, mx, my,
                        "round " + std::to_string(round_) + " event " + std::to_string(event));
        ax = mx, ay = my;
      }
    }
  }
};

// On unequal ranges the round brush takes an ellipse in data units, where
// the specified brush takes a circle of the smaller radius.
TEST_F(BrushOptionTest, TheRoundBrushPaintsThePointsWithinItsEllipse) {
  checkAgainstScan(true, false, 7);
  checkAgainstScan(true, true, 8);
}

// A drag paints the whole path from the last position, by either rule.
TEST_F(BrushOptionTest, NoGapsPaintsThePathBetweenPositions) {
  checkAgainstScan(false, true, 9);
}

// The path's reach along each row is worked out from the segment: drags
// of every slant and length, on long rows (integer data) and on rows of
// one point (floating), against the scan. The view is 396 x 396 at (2, 2).
TEST_F(BrushOptionTest, EachRowIsWalkedOverAllThePathCrosses) {
  noGapsButton.value(1);
  struct Case {
    const char* what;
    bool integer;
    double spreadX, spreadY, pen;
    int fromX, fromY, toX, toY;
  } cases[] = {
      {"corner to corner", true, 40, 40, 5, 2, 398, 398, 2},
      {"corner to corner, floating", false, 1000, 8, 3, 398, 398, 2, 2},
      {"steep: a pixel across, the plot up", true, 40, 40, 6, 200, 398, 201, 2},
      {"steep, floating", false, 8, 1000, 6, 200, 2, 199, 398},
      {"along a row", true, 8, 40, 4, 2, 200, 398, 200},
      {"along a row, floating", false, 40, 40, 4, 398, 120, 2, 120},
      {"up a column", true, 40, 8, 4, 150, 2, 150, 398},
      {"up a column, floating", false, 1000, 1000, 4, 150, 398, 150, 2},
      {"a DEM band against near infrared", true, 17000, 80, 50, 40, 300, 360, 100},
      {"the other way round", true, 80, 17000, 50, 300, 40, 100, 360},
      {"a million against one, floating", false, 1e6, 1, 10, 20, 20, 380, 300},
      {"no length", true, 40, 40, 30, 200, 200, 200, 200},
      {"from far outside the view", true, 40, 40, 8, -400, 100, 800, 300},
      {"a pen of zero along a row", true, 40, 40, 0, 10, 200, 390, 200},
      {"a pen of zero, slanted", true, 40, 40, 0, 10, 390, 390, 10},
      {"a pen of a fraction", true, 40, 40, 0.3, 10, 390, 390, 10},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    bivHistBox* view = compute(randomPoints(rng, 20000, c.integer, c.spreadX, c.spreadY), 0,
                               c.spreadX, 0, c.spreadY);
    ASSERT_EQ(view->isInteger, c.integer) << c.what;
    bh->penWidthOutput->value(c.pen);
    for (int round : {0, 1}) {
      roundButton.value(round);
      std::string what = std::string(c.what) + (round ? ", round" : "");
      double ax, ay;
      expectAsScanned(view, FL_PUSH, c.fromX, c.fromY, 0, 0, ax, ay, what + ", press");
      double mx, my;
      expectAsScanned(view, FL_DRAG, c.toX, c.toY, ax, ay, mx, my, what);
      send(FL_RELEASE, c.toX, c.toY);
    }
  }
}

// A pen of 0 takes the value pair under the pointer, as the specified brush
// does, whichever option is on: a drag's path of no width is its two ends.
TEST_F(BrushOptionTest, APenOfZeroPaintsTheCellUnderThePointerWithEitherOption) {
  std::vector<BHPoint> points;
  for (int i = 0; i < 400; i++) points.push_back(makePoint(i % 10, i / 10 % 10, i));
  bivHistBox* view = compute(points, 0, 9, 0, 9);
  bh->penWidthOutput->value(0);
  Fl_Check_Button roundButton(0, 0, 10, 10), noGapsButton(0, 0, 10, 10);
  bh->roundBrushButton = &roundButton;
  bh->noGapsButton = &noGapsButton;
  struct Case { bool round, noGaps; } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    roundButton.value(c.round);
    noGapsButton.value(c.noGaps);
    const int at[][2] = {{2 + 30, 2 + 300}, {2 + 250, 2 + 100}, {2 + 250, 2 + 140}};
    for (int k = 0; k < 3; k++) {
      for (BHPoint& q : view->points) q.colour = 56;
      send(k == 0 ? FL_PUSH : FL_DRAG, at[k][0], at[k][1]);
      double mx, my;
      view->handleMouseMoved(mx, my);
      size_t underPointer = 0, paintedThere = 0;
      for (const BHPoint& q : view->points)
        if (q.x == mx && q.y == my) underPointer++, paintedThere += q.colour != 56;
      EXPECT_EQ(underPointer, 4u);
      EXPECT_EQ(paintedThere, underPointer) << "round " << c.round << " no gaps " << c.noGaps
                                            << " event " << k;
    }
    send(FL_RELEASE, at[2][0], at[2][1]);
  }
  bh->roundBrushButton = bh->noGapsButton = 0;
}

// Points with a NaN coordinate, which a host may deliver, sit unsorted
// behind the rest: the brush's searches must not take them for part of
// the order, however many there are.
TEST_F(BrushTest, PointsWithANaNCoordinateDoNotMisleadTheSearch) {
  std::vector<BHPoint> points;
  for (int i = 0; i < 100; i++) points.push_back(makePoint(i % 10, i / 10, i));
  for (int i = 100; i < 400; i++) points.push_back(makePoint(0, NAN, i));
  bivHistBox* view = compute(points, 0, 9, 0, 9);
  bh->penWidthOutput->value(0);
  for (int ex : {2 + 100, 2 + 200, 2 + 300}) {
    for (BHPoint& q : view->points) q.colour = 56;
    send(FL_PUSH, ex, 2 + 200);
    double mx, my;
    view->handleMouseMoved(mx, my);
    int painted = 0;
    for (const BHPoint& q : view->points) painted += q.colour != 56 && q.x == mx && q.y == my;
    EXPECT_EQ(painted, 1) << "at " << mx << ", " << my;
    send(FL_RELEASE, ex, 2 + 200);
  }
}

// A NaN pointer position, or a negative pen, can put the lower bound past
// the upper one; nothing is painted and nothing is read off the set.
TEST_F(BrushTest, ABandTurnedInsideOutPaintsNothing) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> wide(0, 30);
  std::vector<BHPoint> points;
  for (int i = 0; i < 3000; i++) points.push_back(makePoint(wide(rng), 1, i));
  bivHistBox* view = compute(points, 0, 30, 1, 1);  // an empty Y range: H - yCorrection = 0
  ASSERT_EQ(view->h() - view->yCorrection, 0);
  struct Case { const char* what; double pen; int ex, ey; } cases[] = {
      {"NaN y: 0 / 0", 3, 2 + 100, 2 + view->h()},
      {"negative pen", -3, 2 + 100, 2 + 100},
  };
  for (const Case& c : cases) {
    bh->penWidthOutput->value(c.pen);
    for (int ex = c.ex - 60; ex <= c.ex + 60; ex += 7) {
      host.overlayWrites.clear();
      traceLog.clear();
      EXPECT_EQ(send(FL_PUSH, ex, c.ey), 1) << c.what;
      EXPECT_TRUE(host.overlayWrites.empty()) << c.what;
      EXPECT_EQ(traceLog.rfind("Mouse coordinates: (", 0), 0u) << c.what;
    }
  }
}

}  // namespace
