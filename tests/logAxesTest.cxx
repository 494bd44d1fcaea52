// Logarithmic axes, an option of the plot: each data set drawn, read out and
// painted on linear, log X, log Y and log-log axes, against a direct
// computation here of where each value goes; with the option off, all as
// before.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/dialogFixture.h"
#include "tests/recordingDriver.h"
#include "view/bivHistBox.h"
#include "view/densityCount.h"

namespace {

struct dataSet {
  const char* name;
  std::vector<BHPoint> points;
  double minX, maxX, minY, maxY;
};

// The host's ranges: those of the finite values, as a host reports them.
dataSet makeSet(const char* name, const std::vector<BHPoint>& points) {
  dataSet s{name, points, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
  for (const BHPoint& p : points) {
    if (isfinite(p.x)) s.minX = std::min(s.minX, p.x), s.maxX = std::max(s.maxX, p.x);
    if (isfinite(p.y)) s.minY = std::min(s.minY, p.y), s.maxY = std::max(s.maxY, p.y);
  }
  return s;
}

std::vector<dataSet> dataSets() {
  std::vector<dataSet> sets;
  std::vector<BHPoint> p;
  const BHPColour colours[] = {FL_BLACK, FL_RED, FL_BLUE, FL_GREEN};
  auto add = [&](double x, double y) { p.push_back(makePoint(x, y, (int)p.size(), colours[p.size() % 4])); };
  for (int i = 0; i < 600; i++) add(i % 37, (i * 7) % 23);  // zeros on both axes
  sets.push_back(makeSet("integer", p)), p.clear();
  for (int i = 0; i < 600; i++) add(pow(10, -2 + 5 * ((i * 37) % 599) / 599.0), pow(10, (i * 53 % 101) / 25.0));
  sets.push_back(makeSet("float", p)), p.clear();
  for (int i = 0; i < 400; i++) add(i % 3 ? 0.0 : 1 + i * 0.37, i % 5 ? 2.5 + i : 0.0);
  sets.push_back(makeSet("zeros", p)), p.clear();
  for (int i = 0; i < 400; i++) add(-50 + (i * 31 % 401) / 4.0, -20.5 + (i * 17 % 97) * 0.7);
  sets.push_back(makeSet("negatives", p)), p.clear();
  for (int i = 0; i < 400; i++) add(i % 7 ? 0.5 + i : NAN, i % 11 ? 3.0 + (i % 13) * 1.5 : NAN);
  sets.push_back(makeSet("NaN", p)), p.clear();
  for (int i = 0; i < 200; i++) add(5, 0.25 + i);
  sets.push_back(makeSet("one value", p)), p.clear();
  for (int i = 0; i < 400; i++) add(pow(10, -300 + 600 * ((i * 37) % 401) / 400.0), pow(10, 300 - 600 * ((i * 11) % 397) / 396.0));
  sets.push_back(makeSet("1e-300 to 1e300", p)), p.clear();
  for (int i = 0; i < 100; i++) add(-i, i % 2 ? 0.0 : -1e-300);
  sets.push_back(makeSet("all at or below zero", p)), p.clear();
  return sets;
}

// One axis as this test works it out from the points, apart from the view.
struct axisExpected {
  bool log;
  double minimum, maximum;  // the host's range
  double logMin, logMax;
  double correction;
  size_t leftOut;

  axisExpected(bool onLog, const std::vector<BHPoint>& points, bool onX, double lo, double hi,
               bool integer, int length)
      : log(onLog), minimum(lo), maximum(hi), logMin(NAN), logMax(NAN), correction(1), leftOut(0) {
    double smallest = HUGE_VAL, largest = -HUGE_VAL;
    for (const BHPoint& p : points) {
      const double v = onX ? p.x : p.y;
      if (v > 0 && isfinite(v)) smallest = std::min(smallest, v), largest = std::max(largest, v);
      else leftOut++;
    }
    if (smallest <= largest) {
      logMin = log10(smallest), logMax = log10(largest);
      if (logMin == logMax) logMin -= 0.5, logMax += 0.5;
    }
    if (integer && !log) correction = length / (hi - lo + 1);
  }
  bool shows(double v) const { return !log || (v > 0 && isfinite(v)); }
  // How far along the axis a value lies, 0 at its start and 1 at its end;
  // and the value the pointer at `offset` pixels reads.
  double fraction(double v) const {
    if (log) return (log10(v) - logMin) / (logMax - logMin);
    return (v - minimum) / (maximum - minimum);
  }
  double read(double offset, int length) const {
    if (log) return pow(10, logMin + offset * (logMax - logMin) / (length - correction));
    return minimum + offset * (maximum - minimum) / (length - correction);
  }
};

class LogAxesTest : public dialogFixture {
protected:
  Fl_Check_Button *logX, *logY, *round, *noGaps;
  void SetUp() {
    dialogFixture::SetUp();
    bh->window->begin();
    logX = new Fl_Check_Button(430, 300, 80, 20, "Log X");
    logY = new Fl_Check_Button(430, 320, 80, 20, "Log Y");
    round = new Fl_Check_Button(430, 340, 80, 20, "Round");
    noGaps = new Fl_Check_Button(430, 360, 80, 20, "No gaps");
    bh->window->end();
    bh->logXButton = logX, bh->logYButton = logY, bh->roundBrushButton = round;
    bh->noGapsButton = noGaps;
    showAndWait(bh);
  }
  bivHistBox* computeSet(const dataSet& s, int option) {
    logX->value(option & 1), logY->value(option & 2);
    traceLog.clear();
    return compute(s.points, s.minX, s.maxX, s.minY, s.maxY);
  }
  axisExpected along(const bivHistBox& v, const dataSet& s, bool onX) const {
    return onX ? axisExpected(v.logX, v.points, true, s.minX, s.maxX, v.isInteger, v.w())
               : axisExpected(v.logY, v.points, false, s.minY, s.maxY, v.isInteger, v.h());
  }
  // The points a draw must send, in order, from the seeded jitter.
  std::vector<drawCall> expectedDraw(const bivHistBox& v, const dataSet& s, unsigned seed) const {
    const axisExpected ax = along(v, s, true), ay = along(v, s, false);
    std::vector<drawCall> calls;
    srandom(seed);
    for (const BHPoint& p : v.points) {
      const double jx = random() / 2147483647.0 * ax.correction;
      const double jy = random() / 2147483647.0 * ay.correction;
      if (!ax.shows(p.x) || !ay.shows(p.y)) continue;
      const double fx = (v.w() - ax.correction) * ax.fraction(p.x) + v.x() + jx;
      const double fy = (v.h() - ay.correction) * (1 - ay.fraction(p.y)) + v.y() + jy;
      if (!(fabs(fx) < 2e9 && fabs(fy) < 2e9)) continue;
      const int px = (int)fx, py = (int)fy;
      if (px < v.clipX || px >= v.clipX + v.clipW || py < v.clipY || py >= v.clipY + v.clipH) continue;
      calls.push_back(colourCall((int)p.colour));
      calls.push_back(pointCall(px, py));
    }
    return calls;
  }
  std::vector<drawCall> recordedDraw(unsigned seed) {
    recordingDriver recorder;
    bh->window->make_current();
    srandom(seed);
    bh->histoBox->draw();
    recorder.stop();
    std::vector<drawCall> shown;
    for (const drawCall& c : recorder.calls)
      if (c.what == drawCall::POINT || c.what == drawCall::COLOUR) shown.push_back(c);
    // Colours set and not followed by a point are the loop's own business.
    std::vector<drawCall> pairs;
    for (size_t i = 0; i + 1 < shown.size(); i++)
      if (shown[i].what == drawCall::COLOUR && shown[i + 1].what == drawCall::POINT)
        pairs.push_back(shown[i]), pairs.push_back(shown[i + 1]);
    return pairs;
  }
};

const char* optionName(int option) {
  const char* names[] = {"linear", "log X", "log Y", "log-log"};
  return names[option];
}

// Every point at its place, each left-out one nowhere, at the fitted size,
// zoomed in and scrolled; the count told in the trace; off, no word of it.
TEST_F(LogAxesTest, PointsGoWhereTheirLogsPlaceThem) {
  for (const dataSet& s : dataSets())
    for (int option = 0; option < 4; option++) {
      SCOPED_TRACE(std::string(s.name) + ", " + optionName(option));
      bivHistBox* view = computeSet(s, option);
      EXPECT_EQ(view->logX, (option & 1) != 0);
      EXPECT_EQ(view->logY, (option & 2) != 0);
      const axisExpected ax = along(*view, s, true), ay = along(*view, s, false);
      size_t either = 0;
      for (const BHPoint& p : view->points) either += !ax.shows(p.x) || !ay.shows(p.y);
      char told[160];
      snprintf(told, sizeof told, "Log axes: %d points left out, %d by X, %d by Y\n", (int)either,
               option & 1 ? (int)ax.leftOut : 0, option & 2 ? (int)ay.leftOut : 0);
      EXPECT_EQ(traceLog.find(told) != std::string::npos, option != 0) << traceLog;
      if (option == 0) {
        EXPECT_EQ(traceLog.find("Log axes"), std::string::npos);
      }
      for (int zoom = 0; zoom < 2; zoom++) {
        if (zoom) {
          bh->enlargeHisto();
          view->position(view->x() + 37, view->y() - 51);
        }
        const std::vector<drawCall> drawn = recordedDraw(5 + zoom);
        EXPECT_EQ(drawn, expectedDraw(*view, s, 5 + zoom)) << "zoomed " << zoom;
      }
    }
}

// The readout is the value at the pointer on each axis, a log axis's to
// five digits unfloored (it has no cells), a linear one's as before.
TEST_F(LogAxesTest, TheReadoutIsTheValueUnderThePointer) {
  for (const dataSet& s : dataSets())
    for (int option = 0; option < 4; option++) {
      SCOPED_TRACE(std::string(s.name) + ", " + optionName(option));
      bivHistBox* view = computeSet(s, option);
      bh->window->redraw();
      Fl::flush();
      const axisExpected ax = along(*view, s, true), ay = along(*view, s, false);
      for (int k = 0; k <= 4; k++) {
        Fl::e_x = view->x() + k * (view->w() - 1) / 4, Fl::e_y = view->y() + (4 - k) * view->h() / 4 + 1;
        view->handle(FL_MOVE);
        double x = ax.read(Fl::e_x - view->x(), view->w());
        double y = ay.read(view->h() - (Fl::e_y - view->y()), view->h());
        if (view->isInteger && !ax.log) x = floor(x);
        if (view->isInteger && !ay.log) y = floor(y);
        char text[64];
        snprintf(text, sizeof text, "X= %.5g , Y=%.5g", x, y);
        EXPECT_STREQ(bh->coordOutput->value(), text);
      }
    }
}

// The points a press paints are those within its shape in the axes' even
// units (log10 of the values on a log axis), by brute force over every
// point: the plain brush a disc of the shorter radius, Round brush an
// ellipse round on the screen. A point on the rim, within a rounding, may
// go either way; one left out of a log axis is never painted.
TEST_F(LogAxesTest, TheBrushTakesThePointsOfItsShapeInEvenUnits) {
  const double pens[] = {0, 6, 40};
  for (const dataSet& s : dataSets())
    for (int option = 1; option < 4; option++)
      for (int shape = 0; shape < 2; shape++) {
        SCOPED_TRACE(std::string(s.name) + ", " + optionName(option) + (shape ? ", round" : ", disc"));
        round->value(shape);
        bivHistBox* view = computeSet(s, option);
        bh->window->redraw();
        Fl::flush();
        const axisExpected ax = along(*view, s, true), ay = along(*view, s, false);
        auto even = [&](const axisExpected& a, double v) { return a.log ? (v > 0 ? log10(v) : -HUGE_VAL) : v; };
        const double rangeX = ax.log ? ax.logMax - ax.logMin : ax.maximum - ax.minimum;
        const double rangeY = ay.log ? ay.logMax - ay.logMin : ay.maximum - ay.minimum;
        for (double pen : pens) {
          bh->penWidthOutput->value(pen);
          for (int k = 1; k <= 3; k++) {
            for (BHPoint& p : view->points) p.colour = FL_BLACK;
            Fl::e_x = view->x() + k * view->w() / 4, Fl::e_y = view->y() + (4 - k) * view->h() / 4 + 3;
            view->handle(FL_PUSH);
            view->handle(FL_RELEASE);
            double mx = ax.read(Fl::e_x - view->x(), view->w());
            double my = ay.read(view->h() - (Fl::e_y - view->y()), view->h());
            if (view->isInteger && !ax.log) mx = floor(mx);
            if (view->isInteger && !ay.log) my = floor(my);
            const double rX = pen * rangeX / view->w(), rY = pen * rangeY / view->h();
            const double radius = std::min(rX, rY);
            for (const BHPoint& p : view->points) {
              const double dx = even(ax, p.x) - even(ax, mx), dy = even(ay, p.y) - even(ay, my);
              const double d = shape ? hypot(dx / rX, dy / rY) : hypot(dx, dy) / radius;
              const bool isPainted = p.colour == 1;
              const bool shown = ax.shows(p.x) && ay.shows(p.y);
              if (!shown) {
                EXPECT_FALSE(isPainted) << p.x << ", " << p.y;
              } else if (d < 1 - 1e-9 || (dx == 0 && dy == 0)) {
                EXPECT_TRUE(isPainted) << p.x << ", " << p.y << " pen " << pen;
              } else if (d > 1 + 1e-9) {
                EXPECT_FALSE(isPainted) << p.x << ", " << p.y << " pen " << pen;
              }
            }
          }
        }
      }
  round->value(0);
}

// A drag without gaps paints the whole path between its two positions: in
// the axes' even units, the points within the shorter radius of the
// segment (Round brush: within the pen's pixels on the screen).
TEST_F(LogAxesTest, ADragWithoutGapsPaintsThePathInEvenUnits) {
  noGaps->value(1);
  const std::vector<dataSet> sets = dataSets();
  for (const dataSet* s : {&sets[0], &sets[1], &sets[6]})
    for (int shape = 0; shape < 2; shape++) {
      SCOPED_TRACE(std::string(s->name) + (shape ? ", round" : ", disc"));
      round->value(shape);
      bivHistBox* view = computeSet(*s, 3);
      bh->window->redraw();
      Fl::flush();
      bh->penWidthOutput->value(12);
      const axisExpected ax = along(*view, *s, true), ay = along(*view, *s, false);
      const int ex[] = {view->x() + view->w() / 5, view->x() + 4 * view->w() / 5};
      const int ey[] = {view->y() + 4 * view->h() / 5, view->y() + view->h() / 3};
      double ends[2][2];
      for (int k = 0; k < 2; k++) {
        Fl::e_x = ex[k], Fl::e_y = ey[k];
        view->handle(k ? FL_DRAG : FL_PUSH);
        ends[k][0] = log10(ax.read(ex[k] - view->x(), view->w()));
        ends[k][1] = log10(ay.read(view->h() - (ey[k] - view->y()), view->h()));
      }
      view->handle(FL_RELEASE);
      const double rX = 12 * (ax.logMax - ax.logMin) / view->w(), rY = 12 * (ay.logMax - ay.logMin) / view->h();
      const double uX = shape ? rX : std::min(rX, rY), uY = shape ? rY : std::min(rX, rY);
      size_t painted = 0;
      for (const BHPoint& p : view->points) {
        const bool isPainted = p.colour == 1;
        painted += isPainted;
        if (!ax.shows(p.x) || !ay.shows(p.y)) {
          EXPECT_FALSE(isPainted);
          continue;
        }
        // Distance from the segment, x in uX and y in uY.
        const double px = (log10(p.x) - ends[0][0]) / uX, py = (log10(p.y) - ends[0][1]) / uY;
        const double sx = (ends[1][0] - ends[0][0]) / uX, sy = (ends[1][1] - ends[0][1]) / uY;
        const double t = std::max(0.0, std::min(1.0, (px * sx + py * sy) / (sx * sx + sy * sy)));
        const double d = hypot(px - t * sx, py - t * sy);
        if (d < 1 - 1e-9) {
          EXPECT_TRUE(isPainted) << p.x << ", " << p.y;
        } else if (d > 1 + 1e-9) {
          EXPECT_FALSE(isPainted) << p.x << ", " << p.y;
        }
      }
      EXPECT_GT(painted, 0u);
    }
  noGaps->value(0), round->value(0);
}

// Toggles turned before any plot, on an empty plot, and back and forth:
// nothing drawn that is not there, no count but of the points.
TEST_F(LogAxesTest, TogglesWithoutPointsChangeNothingButTheScale) {
  logX->value(1), logY->value(1);
  logaxes_cb(logX, bh);  // no plot yet
  EXPECT_EQ(bh->histoBox, nullptr);
  bivHistBox* view = compute({}, 0, 0, 0, 0);
  EXPECT_TRUE(view->logAxes());
  EXPECT_EQ(view->leftOut, 0u);
  EXPECT_NE(traceLog.find("Log axes: 0 points left out, 0 by X, 0 by Y\n"), std::string::npos) << traceLog;
  bh->window->redraw();
  Fl::flush();
  Fl::e_x = view->x() + 10, Fl::e_y = view->y() + 10;
  EXPECT_EQ(view->handle(FL_PUSH), 0);
  for (int i = 0; i < 4; i++) {
    logX->value(i % 2), logY->value(i / 2);
    logaxes_cb(logX, bh);
    EXPECT_EQ(view->logX, i % 2 != 0);
    EXPECT_EQ(view->logY, i / 2 != 0);
    EXPECT_TRUE(recordedDraw(3).empty());
  }
}

// Read back from the window: the picture the toolkit draws on log-log axes
// is the points at the places worked out here, on white; the linear plot
// likewise; turning the option on and off again gives the linear plot back.
TEST_F(LogAxesTest, TheWindowShowsThePointsAtTheirLogPlaces) {
  const std::vector<dataSet> sets = dataSets();
  for (const dataSet* s : {&sets[0], &sets[1]}) {
    bivHistBox* view = computeSet(*s, 0);
    for (int option : {0, 3, 0}) {
      SCOPED_TRACE(std::string(s->name) + ", " + optionName(option));
      logX->value(option & 1), logY->value(option & 2);
      logaxes_cb(logX, bh);
      bh->window->redraw();
      srandom(21);
      Fl::flush();
      const std::vector<drawCall> calls = expectedDraw(*view, *s, 21);
      const int X = view->x(), Y = view->y(), W = view->w(), H = view->h();
      std::vector<unsigned char> expected((size_t)W * H * 3, 255);
      for (size_t i = 0; i + 1 < calls.size(); i += 2) {
        const int px = calls[i + 1].a - X, py = calls[i + 1].b - Y;
        if (px < 0 || px >= W || py < 0 || py >= H) continue;
        unsigned char r, g, b;
        Fl::get_color((Fl_Color)calls[i].a, r, g, b);
        unsigned char* out = &expected[((size_t)py * W + px) * 3];
        out[0] = r, out[1] = g, out[2] = b;
      }
      bh->window->make_current();
      unsigned char* shown = fl_read_image(0, X, Y, W, H);
      int differing = 0;
      for (size_t i = 0; i < expected.size(); i++) differing += expected[i] != shown[i];
      EXPECT_EQ(differing, 0);
      delete[] shown;
    }
  }
}

// The Density shading counts each point at the pixel the log axes give it,
// on any number of threads, zoomed in too; those left out nowhere.
TEST_F(LogAxesTest, TheShadingCountsThePointsWhereTheLogsPlaceThem) {
  for (const dataSet& s : dataSets())
    for (int option = 1; option < 4; option++)
      for (int zoom = 0; zoom < 2; zoom++) {
        SCOPED_TRACE(std::string(s.name) + ", " + optionName(option) + (zoom ? ", zoomed" : ""));
        bivHistBox* view = computeSet(s, option);
        if (zoom) view->resize(-150, -300, 792, 792);
        view->clipX = bh->scroll->x(), view->clipY = bh->scroll->y();
        view->clipW = bh->scroll->w(), view->clipH = bh->scroll->h();
        view->workoutCorrection();
        const axisExpected ax = along(*view, s, true), ay = along(*view, s, false);
        std::vector<uint32_t> expected((size_t)view->clipW * view->clipH, 0);
        for (size_t i = 0; i < view->points.size(); i++) {
          const BHPoint& p = view->points[i];
          if (p.colour != FL_BLACK || !ax.shows(p.x) || !ay.shows(p.y)) continue;
          double fx, fy;
          densityJitter(i, fx, fy);
          const double px = (view->w() - ax.correction) * ax.fraction(p.x) + view->x() + fx * ax.correction;
          const double py = (view->h() - ay.correction) * (1 - ay.fraction(p.y)) + view->y() + fy * ay.correction;
          if (!(fabs(px) < 2e9 && fabs(py) < 2e9)) continue;
          const int column = (int)px - view->clipX, row = (int)py - view->clipY;
          if (column < 0 || column >= view->clipW || row < 0 || row >= view->clipH) continue;
          expected[(size_t)row * view->clipW + column]++;
        }
        for (unsigned threads : {1u, 3u}) {
          densityCount counted;
          countDensity(*view, densityPlan{threads, 50}, counted);
          EXPECT_TRUE(counted.counts == expected) << threads << " threads";
        }
      }
}

// With both toggles off, or none given, nothing of the option shows: the
// same trace, the same draw, and no pass over the points for it.
TEST_F(LogAxesTest, OffIsThePlotAsItWas) {
  const std::vector<dataSet> sets = dataSets();
  for (const dataSet& s : sets) {
    SCOPED_TRACE(s.name);
    computeSet(s, 0);
    const std::vector<drawCall> withToggles = recordedDraw(9);
    const std::string traceWith = traceLog;
    host.install();
    bh->logXButton = bh->logYButton = 0;
    compute(s.points, s.minX, s.maxX, s.minY, s.maxY);
    EXPECT_EQ(recordedDraw(9), withToggles);
    EXPECT_EQ(traceLog, traceWith.substr(traceWith.size() - traceLog.size()));
    EXPECT_FALSE(bh->histoBox->logAxes());
    EXPECT_EQ(bh->histoBox->leftOut, 0u);
    bh->logXButton = logX, bh->logYButton = logY;
  }
}

}  // namespace
