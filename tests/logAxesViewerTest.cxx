// The viewer's side of log axes: the dialog's toggles, the count of what
// they leave out in the status line, the Lasso and Rectangle judged in
// decades against a brute force here, a selection painted on them refused
// with the reason, and the regression line drawn as the curve it becomes.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "view/pixelMapping.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/plotOutline.h"

namespace {

// X from 10^-2 to 10^3 and Y from 1 to 10^4, both log-spaced and roughly
// rising together, with zeros and negatives on X and zeros on Y among them.
channelImage decadesImage(size_t& zeroOrLessX, size_t& zeroY) {
  const int w = 80, h = 50;
  channelImage image;
  image.width = w, image.height = h;
  std::vector<float> xs(w * h), ys(w * h);
  zeroOrLessX = zeroY = 0;
  for (int i = 0; i < w * h; i++) {
    const double u = (i * 37 % (w * h)) / (double)(w * h), v = (i * 11 % 97) / 97.0;
    xs[i] = (float)pow(10, -2 + 5 * u);
    ys[i] = (float)pow(10, 4 * (0.7 * u + 0.3 * v));
    if (i % 17 == 0) xs[i] = i % 2 ? -3.5f : 0.0f, zeroOrLessX++;
    if (i % 23 == 0) ys[i] = 0, zeroY++;
  }
  image.channels = {xs, ys};
  return image;
}

class LogAxesViewerTest : public viewerFixture {
protected:
  size_t leftX, leftY;
  void SetUp() {
    makeWindow([](const char*) {});
    window->show();
    window->openDialog();
    window->dialog->window->wait_for_expose();
    channelImage image = decadesImage(leftX, leftY);
    io.setImage(image);
    Fl::flush();
  }
  bivhist* dialog() { return window->dialog; }
  void computeWith(bool onX, bool onY) {
    dialog()->logXButton->value(onX);
    dialog()->logYButton->value(onY);
    ((dialogWindow*)dialog()->window)->computeButton->do_callback();
    Fl::flush();
  }
};

// The toggles are the dialog's, off at first; what a compute on them left
// out is told after the plot's count, per axis.
TEST_F(LogAxesViewerTest, TheStatusLineCountsWhatTheLogAxesLeaveOut) {
  ASSERT_TRUE(dialog()->logXButton && dialog()->logYButton);
  EXPECT_FALSE(dialog()->logXButton->value());
  EXPECT_FALSE(dialog()->logYButton->value());
  computeWith(false, false);
  EXPECT_EQ(window->statusText.find("Log axes"), std::string::npos) << window->statusText;
  EXPECT_FALSE(dialog()->histoBox->logAxes());

  size_t either = 0;
  for (const BHPoint& p : dialog()->histoBox->points) either += !(p.x > 0) || !(p.y > 0);
  computeWith(true, true);
  const std::string both = "Log axes: " + std::to_string(either) + " points left out, " +
                           std::to_string(leftX) + " at or below zero or not finite on X, " +
                           std::to_string(leftY) + " on Y.";
  EXPECT_NE(window->statusText.find("points."), std::string::npos) << window->statusText;
  EXPECT_NE(window->statusText.find(both), std::string::npos) << window->statusText;

  // A toggle alone tells its own count.
  dialog()->logYButton->value(0);
  dialog()->logYButton->do_callback();
  EXPECT_EQ(window->statusText,
            "Log axes: " + std::to_string(leftX) + " points left out at or below zero or not finite on X.");
  dialog()->logXButton->value(0);
  dialog()->logXButton->do_callback();
  EXPECT_EQ(window->statusText, "Linear axes: every point plotted.");
  EXPECT_FALSE(dialog()->histoBox->logAxes());
}

// Whether (x, y) lies inside the convex polygon, and how far from its edges
// in the same units, worked out directly.
bool insideConvex(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y,
                  double& nearest) {
  bool left = true, right = true;
  nearest = HUGE_VAL;
  for (size_t i = 0; i < xs.size(); i++) {
    const size_t j = (i + 1) % xs.size();
    const double ex = xs[j] - xs[i], ey = ys[j] - ys[i];
    const double cross = ex * (y - ys[i]) - ey * (x - xs[i]);
    nearest = std::min(nearest, fabs(cross) / hypot(ex, ey));
    left = left && cross >= 0, right = right && cross <= 0;
  }
  return left || right;
}

// A lasso drawn on log axes is straight on the screen: it holds the points
// inside it in decades, whichever axes are log, and none a log axis leaves
// out; a selection painted so is refused with the reason.
TEST_F(LogAxesViewerTest, TheLassoHoldsWhatItEnclosesInDecades) {
  for (int option = 1; option < 4; option++) {
    SCOPED_TRACE(option);
    computeWith(option & 1, option & 2);
    bivHistBox* plot = dialog()->histoBox;
    ASSERT_TRUE(plot->logAxes());
    // A triangle over most of the plot, in pixels, its vertices read out.
    const int px[] = {plot->x() + plot->w() / 30, plot->x() + 29 * plot->w() / 30, plot->x() + plot->w() / 2};
    const int py[] = {plot->y() + 99 * plot->h() / 100, plot->y() + 97 * plot->h() / 100, plot->y() + plot->h() / 50};
    std::vector<double> xs(3), ys(3), evenX(3), evenY(3);
    for (int i = 0; i < 3; i++) {
      plot->dataFromPointer(px[i], py[i], xs[i], ys[i]);
      evenX[i] = plot->logX ? log10(xs[i]) : xs[i];
      evenY[i] = plot->logY ? log10(ys[i]) : ys[i];
    }
    for (BHPoint& p : plot->points) p.colour = FL_BLACK;
    const size_t painted = plotOutline::paintInside(*plot, xs, ys, FL_RED, 2);
    size_t inside = 0, wrong = 0;
    for (const BHPoint& p : plot->points) {
      const bool shows = (!plot->logX || p.x > 0) && (!plot->logY || p.y > 0);
      double nearest;
      const bool in = shows && insideConvex(evenX, evenY, plot->logX ? log10(p.x) : p.x,
                                            plot->logY ? log10(p.y) : p.y, nearest);
      inside += in;
      if (shows && nearest < 1e-9) continue;  // on an edge, within a rounding
      if (in != (p.colour == FL_RED) && wrong++ == 0) ADD_FAILURE() << p.x << ", " << p.y;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 50u);
    EXPECT_NEAR((double)painted, (double)inside, 2.0);
  }

  // Through the tool as a user draws it, the stroke is no selection.
  dialogWindow* win = (dialogWindow*)dialog()->window;
  bivHistBox* plot = dialog()->histoBox;
  win->outline.begin(dialog(), plotOutline::box, plot->x() + 50, plot->y() + 50);
  win->outline.finish(plot->x() + 200, plot->y() + 200);
  std::vector<selectionStroke> strokes;
  std::string why;
  EXPECT_FALSE(io.marks.shapesLog.current(strokes, why));
  EXPECT_NE(why.find("logarithmic axes"), std::string::npos) << why;
}

// The brush on log axes paints, and the marks it makes are refused as a
// selection, naming the log axes; on linear axes after a clear, they are
// one again.
TEST_F(LogAxesViewerTest, ASelectionPaintedOnLogAxesIsRefused) {
  computeWith(true, true);
  bivHistBox* plot = dialog()->histoBox;
  dialog()->penWidthOutput->value(30);
  const BHPoint& middle = plot->points[plot->points.size() / 2];
  ASSERT_TRUE(middle.x > 0 && middle.y > 0);
  pointAtValue(plot, middle.x, middle.y);
  plot->handle(FL_PUSH);
  plot->handle(FL_RELEASE);
  size_t painted = 0;
  for (const BHPoint& p : plot->points) painted += p.colour == 1;
  EXPECT_GT(painted, 0u);
  std::vector<selectionStroke> strokes;
  std::string why;
  EXPECT_FALSE(io.marks.shapesLog.current(strokes, why));
  EXPECT_NE(why.find("logarithmic axes"), std::string::npos) << why;

  io.marks.shapesLog.forget();
  computeWith(false, false);
  plot = dialog()->histoBox;
  plot->handle(FL_PUSH);
  plot->handle(FL_RELEASE);
  EXPECT_TRUE(io.marks.shapesLog.current(strokes, why)) << why;
  EXPECT_FALSE(strokes.empty());
}

// The regression line y = a x + b, on log axes a curve: drawn in short
// segments whose ends lie where the plot maps points of the line.
TEST_F(LogAxesViewerTest, TheRegressionLineIsMappedAsThePointsAre) {
  window->plotOverlay.line = true;
  for (int option = 1; option < 4; option++) {
    SCOPED_TRACE(option);
    computeWith(option & 1, option & 2);
    const bivHistBox* plot = dialog()->histoBox;
    const colocalizationResult* r = window->plotOverlay.figures();
    ASSERT_TRUE(r && r->whole.slope && r->whole.intercept);
    const double a = *r->whole.slope, b = *r->whole.intercept;
    recordingDriver recorder;
    dialog()->window->make_current();
    window->plotOverlay.draw();
    recorder.stop();
    // The line's points densely, each where the plot puts a point's cell middle.
    const pixelMapping m(*plot);
    std::vector<double> curveX, curveY;
    for (int i = 0; i <= 20000; i++) {
      const double along = m.minX + m.rangeX * i / 20000;
      const double x = plot->logX ? pow(10, along) : along;
      curveX.push_back(m.columnOf(x) + plot->xCorrection / 2);
      curveY.push_back(m.rowOf(a * x + b) + plot->yCorrection / 2);
    }
    size_t segments = 0, off = 0;
    for (const drawCall& c : recorder.calls) {
      if (c.what != drawCall::LINE || c.a == c.c || c.b == c.d) continue;  // thresholds are straight
      segments++;
      for (int end = 0; end < 2; end++) {
        const int sx = end ? c.c : c.a, sy = end ? c.d : c.b;
        // An end cut at the viewport's edge lies on the chord, not the curve.
        if (sx <= plot->clipX || sx >= plot->clipX + plot->clipW - 1 || sy <= plot->clipY ||
            sy >= plot->clipY + plot->clipH - 1)
          continue;
        double nearest = HUGE_VAL;
        for (size_t i = 0; i < curveX.size(); i++)
          nearest = std::min(nearest, hypot(curveX[i] - sx, curveY[i] - sy));
        off += nearest > 1.5;
      }
    }
    EXPECT_GT(segments, 20u);
    EXPECT_EQ(off, 0u);
  }
}

}  // namespace
